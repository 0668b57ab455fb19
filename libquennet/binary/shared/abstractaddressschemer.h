#pragma once

#include <QtGlobal>

// The layout of one image family, computed once from counts while an image is
// written. Readers never need it: every offset is stored in the image.
class AbstractAddressSchemer
{
public:
    AbstractAddressSchemer() = default;
    explicit AbstractAddressSchemer(quint32 imageSize) : imageSize(imageSize) {}
    virtual ~AbstractAddressSchemer();

    virtual quint8 inputCount() const = 0;
    virtual quint8 outputCount() const = 0;
    virtual quint8 spareCount1() const = 0;
    virtual quint8 hardwareOutputCount() const;
    virtual quint8 inputEqCount() const = 0;
    virtual quint8 outputEqCount() const = 0;
    virtual quint8 spareCount2() const = 0;
    // Band limiter records per output (peak plus RMS).
    virtual quint8 limiterCount() const = 0;
    virtual quint32 deviceOffset() const = 0;
    virtual quint32 nameOffset() const = 0;
    virtual quint32 spareOffset() const = 0;
    virtual quint32 inputEqOffset(quint8 input) const = 0;
    // Reserved slots of the layout interface; no layout of ours uses them.
    virtual quint32 spareIndexedOffset1(quint8 index) const = 0;
    virtual quint32 spareIndexedOffset2(quint8 index) const = 0;
    virtual quint32 spareIndexedOffset3(quint8 index) const;

    // Total size of the image in bytes.
    quint32 imageSize = 0;
};
