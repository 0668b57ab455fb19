#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVector>

// FIR coefficients of a "fir" element. Known to the meta-type system as
// "FloatVector", iterable as floats through QSequentialIterable.
using FloatVector = QVector<float>;

// Registers the name "FloatVector"; safe to call any number of times.
// Answers the meta-type id.
int registerFloatVectorMetaType();

// The meta-type id of FloatVector (registers it on first use).
int floatVectorMetaTypeId();

QVariant floatVectorToVariant(const FloatVector &vector);

// The vector held by (or convertible from) the value: a FloatVector, or a
// list whose every entry converts to a number. Empty when it does not convert.
FloatVector variantToFloatVector(const QVariant &value);
