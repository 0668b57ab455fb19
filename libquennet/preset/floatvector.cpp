/*
 * Registers the float vector type with Qt's meta-type system once and converts it to and from
 * QVariant.
 */
#include "floatvector.h"

#include <QVariantList>

int registerFloatVectorMetaType()
{
    // The static initialiser runs on the first call only; later calls just return the id.
    static const int id = [] {
        const int typeId = qRegisterMetaType<FloatVector>("FloatVector");
        // Without a comparator QVariant compares the vectors' data pointers,
        // so equal taps held in two vectors would count as a change.
        QMetaType::registerEqualsComparator<FloatVector>();
        return typeId;
    }();
    return id;
}

int floatVectorMetaTypeId()
{
    return registerFloatVectorMetaType();
}

QVariant floatVectorToVariant(const FloatVector &vector)
{
    registerFloatVectorMetaType();
    return QVariant::fromValue(vector);
}

FloatVector variantToFloatVector(const QVariant &value)
{
    const int id = registerFloatVectorMetaType();
    if (value.userType() == id)
        return value.value<FloatVector>();
    if (value.canConvert(id)) {
        // convert() changes the variant it is called on, so it works on a copy.
        QVariant copy(value);
        if (copy.convert(id))
            return copy.value<FloatVector>();
    }
    if (value.canConvert<QVariantList>()) {
        const QVariantList list = value.toList();
        FloatVector result;
        result.reserve(list.size());
        for (const QVariant &entry : list) {
            bool ok = false;
            const float f = entry.toFloat(&ok);
            // One entry that is not a number discards the whole list: 0.5 followed by "x" gives an
            // empty vector, not a vector of one coefficient.
            if (!ok)
                return {};
            result.append(f);
        }
        return result;
    }
    return {};
}
