#pragma once

// Presets for the binary image tests: a registry of the amplifier families,
// presets with chosen counts whose every value is set to a legal point of its
// binary grid, and a flat view of the values an image carries.

#include "deviceconfigrepo.h"
#include "devicepreset.h"
#include "floatvector.h"
#include "presetbinaryfilemapper.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "treeitemdescription.h"

#include <QMap>
#include <QSet>
#include <QtMath>

#include <cmath>
#include <memory>

namespace Fixture {

constexpr int OrvType = 6500;
constexpr int WmbrType = 6401;
constexpr int TRowType = 6503;

// The registry's mapper choice for the amplifier families, on the built-in
// descriptions with the generic rules.
class AmplifierRepo : public DeviceConfigRepo
{
public:
    AmplifierRepo()
        : m_orv(std::make_unique<PresetDescription>(QStringLiteral(":/config"))),
          m_wmbr(std::make_unique<PresetDescription>(QStringLiteral(":/wmbrconfig")))
    {
    }

    PresetDescription *presetDescription(int presetTypeId) const override
    {
        if (presetTypeId == OrvType || presetTypeId == TRowType)
            return m_orv.get();
        if (presetTypeId == WmbrType)
            return m_wmbr.get();
        return nullptr;
    }

    std::unique_ptr<PresetBinaryFileMapperInterface> createMapper(int presetTypeId) const override
    {
        if (const PresetDescription *description = presetDescription(presetTypeId))
            return std::make_unique<OrvBin::PresetBinaryFileMapper>(*description);
        throw TreeImportFailure(QStringLiteral("Preset has unsupported type id: %1").arg(presetTypeId));
    }

    AbstractPresetPreprocessor *presetPreprocessor(DeviceTypeId) const override { return nullptr; }

private:
    std::unique_ptr<PresetDescription> m_orv;
    std::unique_ptr<PresetDescription> m_wmbr;
};

// Width in bits of the image field that holds an element.
inline int fieldBits(const QString &tag)
{
    static const QSet<QString> bytes = {"samplerate", "inputtype", "filtertype", "characteristic", "order",
                                        "max-order", "smoothing-oct-fraction", "target-spl", "algorithm-id",
                                        "output-map"};
    static const QSet<QString> nibbles = {"eqtype", "xover-type", "limiter-type"};
    if (nibbles.contains(tag))
        return 4;
    if (bytes.contains(tag))
        return 8;
    if (tag == QLatin1String("quality"))
        return 31;
    return 16;
}

// A small deterministic generator, so that every run builds the same presets.
class Sequence
{
public:
    explicit Sequence(quint32 seed) : m_state(seed) {}
    quint32 next()
    {
        m_state = m_state * 1103515245u + 12345u;
        return m_state >> 8;
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % quint32(n)); }

private:
    quint32 m_state;
};

// Sets a value-carrying item to a legal value on its binary grid that fits
// its image field.
inline void setLegalValue(TreeItem *item, Sequence &seq)
{
    const TreeItemDescription *d = item->description();
    const QString &tag = d->xmlTag();
    if (d->hasValueList()) {
        int n = d->valueList().size();
        if (tag == QLatin1String("inputtype"))
            n = qMin(n, 16); // "Off" (16) makes a silent output
        item->setValue(d->valueList().at(seq.below(n)));
        return;
    }
    if (tag == QLatin1String("target-spl")) {
        // Its byte holds whole decibels.
        item->setValue(double(seq.below(int(d->max()) + 1)));
        return;
    }
    switch (d->type()) {
    case QMetaType::Bool:
        item->setValue(seq.below(2) == 1);
        return;
    case QMetaType::Int:
    case QMetaType::Double: {
        const double f = d->transformFactor();
        const double o = d->transformOffset();
        const qint64 fieldMax = (qint64(1) << fieldBits(tag)) - 1;
        const qint64 lo = qMax<qint64>(0, qint64(std::ceil(qMax(d->min(), -1e9) * f + o)));
        const qint64 hi = qMin<qint64>(fieldMax, qint64(std::floor(qMin(d->max(), 1e9) * f + o)));
        const qint64 binary = lo + seq.below(int(qMin<qint64>(hi - lo + 1, 1 << 30)));
        const double value = (double(binary) - o) / f;
        item->setValue(d->type() == QMetaType::Int ? QVariant(int(std::lround(value))) : QVariant(value));
        return;
    }
    default:
        return;
    }
}

inline void fillTree(TreeItem *item, Sequence &seq)
{
    if (item->value().isValid() || item->description()->type() == QMetaType::Bool)
        setLegalValue(item, seq);
    for (TreeItem *child : item->allChildren())
        fillTree(child, seq);
}

struct Shape
{
    int inputs = 1;
    int outputs = 1;
    int hardwareOutputs = 0;
    int stereoLinks = 0;
    int inputEqs = 0;
    int outputEqs = 0;
    int filters = 0;
    int taps = 0;
};

// Names of presets used by the fixtures: word characters only.
inline QString presetName(quint32 seed)
{
    return QStringLiteral("Preset %1").arg(seed);
}

// A preset of the shape whose every value is set from the seed. Delays keep
// post-FIR delay <= delay (the image derives the pre-FIR delay); filters stay
// within the EQ records of an output.
inline std::unique_ptr<DevicePreset> makePreset(const DeviceConfigRepo &repo, int type, const Shape &shape,
                                                quint32 seed)
{
    std::unique_ptr<DevicePreset> preset(repo.createPreset(type));
    const TreeItemAddress device{QStringLiteral("device")};
    preset->setChildCount(device, QStringLiteral("input"), shape.inputs);
    preset->setOutputCount(shape.outputs);
    if (shape.hardwareOutputs || preset->deviceItem()->hasChild(QStringLiteral("hardwareoutput")))
        preset->setChildCount(device, QStringLiteral("hardwareoutput"), shape.hardwareOutputs);
    if (preset->deviceItem()->description()->allowsChild(QStringLiteral("stereo-link")))
        preset->setChildCount(device, QStringLiteral("stereo-link"), shape.stereoLinks);
    TreeItem *d = preset->deviceItem();
    for (TreeItem *input : d->children(QStringLiteral("input")))
        input->setChildCount(QStringLiteral("eq"), shape.inputEqs);
    for (TreeItem *output : d->children(QStringLiteral("output"))) {
        output->setChildCount(QStringLiteral("eq"), shape.outputEqs);
        output->setChildCount(QStringLiteral("filter"), shape.filters);
    }

    Sequence seq(seed);
    fillTree(d, seq);
    d->setChildValue(QStringLiteral("name"), presetName(seed));
    for (TreeItem *link : d->children(QStringLiteral("stereo-link")))
        link->setValue(seq.below(2) == 1);

    // A map of -1 ("none") is stored as 255.
    if (d->hasChild(QStringLiteral("hardwareoutput")))
        d->child(QStringLiteral("hardwareoutput"))->setChildValue(QStringLiteral("output-map"), -1);

    const auto eqs = [](const TreeItem *item) { return item->children(QStringLiteral("eq")); };
    for (TreeItem *input : d->children(QStringLiteral("input"))) {
        // Special EQs first: the image keeps them in front.
        const QList<TreeItem *> list = eqs(input);
        for (int k = 0; k < list.size(); ++k)
            list.at(k)->setChildValue(QStringLiteral("is-special"), k < list.size() / 3);
    }
    for (TreeItem *output : d->children(QStringLiteral("output"))) {
        if (output->description()->allowsChild(QStringLiteral("virtual")))
            output->setChildValue(QStringLiteral("virtual"), false);
        const QList<TreeItem *> list = eqs(output);
        for (int k = 0; k < list.size(); ++k)
            list.at(k)->setChildValue(QStringLiteral("is-special"), k < list.size() / 3);
        for (TreeItem *filter : output->children(QStringLiteral("filter"))) {
            // At most (32 - EQs) / filters records each: order <= 2 per record.
            const int records = qMax(1, (32 - shape.outputEqs) / qMax(1, shape.filters));
            // Linkwitz-Riley filters are squared Butterworth ones: even orders;
            // Bessel sections are tabulated up to order 10.
            const QString characteristic = filter->childValue(QStringLiteral("characteristic")).toString();
            int order = 1 + seq.below(qMin(10, 2 * records));
            if (characteristic == QLatin1String("Linkwitz-Riley"))
                order = 2 * (1 + seq.below(qMin(5, records)));
            filter->setChildValue(QStringLiteral("order"), order);
            if (filter->hasChild(QStringLiteral("max-order")))
                filter->setChildValue(QStringLiteral("max-order"), 2 * (1 + seq.below(qMin(5, records))));
        }
        const int delay = output->child(QStringLiteral("delay"))->value().toInt();
        output->setChildValue(QStringLiteral("post-fir-delay"), seq.below(delay + 1));
        output->setChildValue(QStringLiteral("pre-fir-delay"),
                              delay - output->childValue(QStringLiteral("post-fir-delay")).toInt());
        FloatVector taps(shape.taps);
        for (int i = 0; i < taps.size(); ++i)
            taps[i] = float(std::sin(0.01 * (i + 1) * (seed % 97 + 1)) / (i + 1));
        output->setChildValue(QStringLiteral("fir"), floatVectorToVariant(taps));
        // The image carries the tap count only as the length of the taps.
        TreeItem *crossoverTaps = output->child(QStringLiteral("crossover-fir"))->child(QStringLiteral("taps"));
        crossoverTaps->setValue(shape.taps ? QVariant(shape.taps) : crossoverTaps->description()->defaultValue());
    }
    return preset;
}

// The largest ORV image: every child count at the ORV description's maximum,
// every filter realised, 2048 FIR taps per output.
inline std::unique_ptr<DevicePreset> maximalOrvPreset(const DeviceConfigRepo &repo)
{
    Shape shape;
    shape.inputs = 8;
    shape.outputs = 6;
    shape.hardwareOutputs = 6;
    shape.stereoLinks = 3;
    shape.inputEqs = 20;
    shape.outputEqs = 20;
    shape.filters = 3;
    shape.taps = 2048;
    std::unique_ptr<DevicePreset> preset = makePreset(repo, OrvType, shape, 2024);
    TreeItem *device = preset->deviceItem();
    device->setChildCount(QStringLiteral("xover-lock"), 5);
    for (TreeItem *output : device->children(QStringLiteral("output"))) {
        output->setChildCount(QStringLiteral("active"), 1);
        output->child(QStringLiteral("crossover-fir"))->setChildCount(QStringLiteral("eq"), 10);
        // Every filter realised: four sections each besides the 20 EQs.
        for (TreeItem *filter : output->children(QStringLiteral("filter"))) {
            filter->setChildValue(QStringLiteral("active"), true);
            filter->setChildValue(QStringLiteral("is-special"), false);
            filter->setChildValue(QStringLiteral("order"), 8);
        }
    }
    return preset;
}

// Every value of the device subtree that an image carries, by address, as
// binary values (FIR vectors by their bits). Elements the image does not
// carry are left out: the device gain (never written), the crossover type
// (read as "Custom"), the power limiter, the lock elements, the measurement
// distance and the EQs of the crossover-FIR target.
inline QMap<QString, QVariant> carriedValues(const DevicePreset &preset)
{
    static const QSet<QString> notCarried = {"powerlimiter", "xover-lock", "spl-locked", "delay-locked",
                                             "measurement-mic-distance", "iirs-configurable", "virtual",
                                             "xover-type", "ripple"};
    QMap<QString, QVariant> values;
    std::function<void(const TreeItem *)> walk = [&](const TreeItem *item) {
        const QString &tag = item->xmlTag();
        if (notCarried.contains(tag))
            return;
        if (tag == QLatin1String("gain") && item->parentItem()->xmlTag() == QLatin1String("device"))
            return;
        if (tag == QLatin1String("eq") && item->parentItem()->xmlTag() == QLatin1String("crossover-fir"))
            return;
        if (tag == QLatin1String("active") && item->parentItem()->xmlTag() == QLatin1String("output"))
            return;
        const QString address = preset.addressOf(item).toString();
        if (item->description()->type() == floatVectorMetaTypeId()) {
            const FloatVector taps = variantToFloatVector(item->value());
            values.insert(address, QByteArray(reinterpret_cast<const char *>(taps.constData()),
                                              int(taps.size() * sizeof(float))));
        } else if (item->description()->type() == QMetaType::QString) {
            values.insert(address, item->value());
        } else if (item->value().isValid()) {
            values.insert(address, item->binaryValue());
        }
        for (const TreeItem *child : item->allChildren())
            walk(child);
    };
    walk(preset.deviceItem());
    return values;
}

} // namespace Fixture
