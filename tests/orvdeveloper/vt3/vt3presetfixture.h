#pragma once

// VT3 presets made from a JSON description, the same description that the
// independent Python writer and reader (vt3firfile.py beside this header)
// take, so that both sides work from one source:
//
//     {"name": "Two Way", "samplerate": 48000, "map": [-1, 0, -1, 1],
//      "outputs": [{"fir": [0.5, -2, 1], "delay": {"int": 4},
//                   "extgain": {"double": 26.5}, ...}]}
//
// A value given as null is removed from the preset.

#include "devicepreset.h"
#include "floatvector.h"
#include "orvdeviceconfigrepo.h"
#include "presetaddresses.h"
#include "pythontool.h"
#include "treeitem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtDebug>

#include <cmath>
#include <memory>

namespace Vt3Fixture {

struct ValuePlace
{
    const char *key;   // in the JSON description
    const char *path;  // below the output
};

// The values of an output that the file carries, besides the taps.
const ValuePlace valuePlaces[] = {
    {"delay", "delay"},
    {"extgain", "extgain"},
    {"maxw", "maxw"},
    {"rms-power", "rmslimiter/powerthreshold"},
    {"rms-time", "rmslimiter/timeconstant"},
    {"peak-power", "peaklimiter/powerthreshold"},
    {"impedance", "impedance"},
};

inline QString scriptPath()
{
    return QStringLiteral(SORVANE_SOURCE_DIR "/tests/orvdeveloper/vt3/vt3firfile.py");
}

inline QJsonArray jsonArray(const FloatVector &taps)
{
    QJsonArray array;
    for (float tap : taps)
        array.append(double(tap));
    return array;
}

// n taps of a decaying noise burst, with some far below the largest so that
// exponent forms are written too.
inline FloatVector noiseTaps(int n, quint32 seed)
{
    QRandomGenerator random(seed);
    FloatVector taps(n);
    for (int i = 0; i < n; ++i)
        taps[i] = float((random.generateDouble() * 2.0 - 1.0) * std::exp(-12.0 * i / n));
    return taps;
}

inline QJsonObject outputValues(const FloatVector &taps, int delay, double ampGain, double ampPower, double rmsPower,
                                int rmsTime, double peakPower, double impedance)
{
    return QJsonObject{{"fir", jsonArray(taps)},
                       {"delay", QJsonObject{{"int", delay}}},
                       {"extgain", QJsonObject{{"double", ampGain}}},
                       {"maxw", QJsonObject{{"double", ampPower}}},
                       {"rms-power", QJsonObject{{"double", rmsPower}}},
                       {"rms-time", QJsonObject{{"int", rmsTime}}},
                       {"peak-power", QJsonObject{{"double", peakPower}}},
                       {"impedance", QJsonObject{{"double", impedance}}}};
}

inline QJsonObject description(const QString &name, int sampleRate, const QVector<int> &map,
                               const QJsonArray &outputs)
{
    QJsonArray mapArray;
    for (int entry : map)
        mapArray.append(entry);
    return QJsonObject{{"name", name}, {"samplerate", sampleRate}, {"map", mapArray}, {"outputs", outputs}};
}

// The preset the description stands for; null (with a warning) when the
// preset does not hold a value as described.
inline std::unique_ptr<DevicePreset> makePreset(const ORVDeviceConfigRepo *registry, const QJsonObject &json)
{
    std::unique_ptr<DevicePreset> preset(registry->createPreset(2000));
    const QJsonArray outputs = json.value("outputs").toArray();
    preset->setOutputCount(std::max(1, int(outputs.size())));
    // Past the name rule, so that names of other origins can be tried.
    preset->deviceItem()->setChildValue(QStringLiteral("name"), json.value("name").toString());
    const TreeItemAddress sampleRate = deviceAddress().subAddress(QStringLiteral("samplerate"));
    preset->setValue(sampleRate, json.value("samplerate").toInt());
    bool faithful = preset->value(sampleRate).toInt() == json.value("samplerate").toInt();
    const QJsonArray map = json.value("map").toArray();
    for (int n = 0; n < map.size(); ++n) {
        const TreeItemAddress entry = deviceAddress() + TreeItemAddress{"output-map", n};
        preset->setValue(entry, map.at(n).toInt());
        faithful = faithful && preset->value(entry).toInt() == map.at(n).toInt();
    }
    for (int k = 0; k < outputs.size(); ++k) {
        const QJsonObject output = outputs.at(k).toObject();
        FloatVector taps;
        for (const QJsonValue &tap : output.value("fir").toArray())
            taps.append(float(tap.toDouble()));
        const TreeItemAddress fir = outputAddress(k).subAddress(QStringLiteral("fir"));
        preset->setValue(fir, floatVectorToVariant(taps));
        faithful = faithful && variantToFloatVector(preset->value(fir)) == taps;
        for (const ValuePlace &place : valuePlaces) {
            const QJsonValue value = output.value(QLatin1String(place.key));
            const TreeItemAddress address = outputAddress(k).subAddress(QLatin1String(place.path));
            if (value.isNull()) {
                TreeItem *item = preset->item(address);
                item->parentItem()->removeChild(item);
                continue;
            }
            const QJsonObject typed = value.toObject();
            const QVariant wanted = typed.contains("int") ? QVariant(typed.value("int").toInt())
                                                          : QVariant(typed.value("double").toDouble());
            preset->setValue(address, wanted);
            if (preset->value(address).toString() != wanted.toString()) {
                qWarning() << "The preset holds" << preset->value(address) << "at" << address.toString()
                           << "instead of" << wanted;
                faithful = false;
            }
        }
    }
    return faithful ? std::move(preset) : nullptr;
}

// What the Python writer makes of the description.
inline QByteArray pythonWriter(const QJsonObject &json)
{
    return runPython({scriptPath(), QStringLiteral("write")}, QJsonDocument(json).toJson());
}

// What the Python reader finds wrong in the file: "ok" when nothing.
inline QString pythonReader(const QJsonObject &json, const QString &path)
{
    return QString::fromUtf8(runPython({scriptPath(), QStringLiteral("check"), path}, QJsonDocument(json).toJson()))
        .trimmed();
}

} // namespace Vt3Fixture
