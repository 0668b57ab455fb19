#pragma once

// Outside checks of stored measurements: the reader fixtures written by
// tests/libquennet/algo/data/measurement_fixtures.py, and the rows of a
// measurement table as the sqlite3 tool lists them, each stored curve read
// back by numpy as a one-channel .spk file with its impulse times
// (data/measurement_peer.py). Shared by the measurement list's tests and
// the designer's measurement tests.

#include "pythontool.h"
#include "samplingmetadata.h"
#include "spkwriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

namespace MeasurementPeer {

inline QString fixtureScript()
{
    return QStringLiteral(SORVANE_SOURCE_DIR "/tests/libquennet/algo/data/measurement_fixtures.py");
}

inline QString peerScript()
{
    return QStringLiteral(SORVANE_SOURCE_DIR "/tests/sql/data/measurement_peer.py");
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes every reader fixture into the folder; the manifest (file name to
// what reading it gives), empty when the script failed.
inline QJsonObject writeFixtures(const QString &folder)
{
    runPython({fixtureScript(), QStringLiteral("write"), folder}, QByteArray());
    return QJsonDocument::fromJson(fileBytes(folder + QStringLiteral("/manifest.json"))).object();
}

// Values of a file of complex numbers in the machine's (little-endian) order.
template<typename T>
QVector<std::complex<T>> readComplex(const QString &path)
{
    const QByteArray bytes = fileBytes(path);
    QVector<std::complex<T>> values(bytes.size() / int(sizeof(std::complex<T>)));
    if (!values.isEmpty())
        std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * sizeof(std::complex<T>));
    return values;
}

// A fixture's expected values (complex128) in float32, as stored.
inline QVector<std::complex<float>> expectedValues(const QString &path)
{
    QVector<std::complex<float>> values;
    for (const std::complex<double> &v : readComplex<double>(path))
        values.append(std::complex<float>(float(v.real()), float(v.imag())));
    return values;
}

// A .spk document written by our writer.
inline QByteArray spkBytes(const ZevAlgo::SamplingMetaData &sampling,
                           const QList<QVector<std::complex<float>>> &channels)
{
    auto memory = std::make_shared<std::ostringstream>();
    SpkWriter writer(memory, sampling, channels.size());
    for (const auto &channel : channels)
        writer.writeChannel(std::vector<std::complex<float>>(channel.cbegin(), channel.cend()));
    writer.flush();
    return QByteArray::fromStdString(memory->str());
}

// A spectrum of N bins at the rate whose impulse response is a decaying
// oscillation starting `delay` samples in: a shape with a clear onset and a
// centroid some samples after it.
inline QVector<std::complex<float>> delayedResponse(int points, int delay, double decay = 0.9)
{
    const int length = 2 * points - 2;
    QVector<std::complex<float>> values(points);
    for (int k = 0; k < points; ++k) {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < 64; ++n) {
            const double h = std::pow(decay, n) * std::cos(0.7 * n);
            sum += h * std::polar(1.0, -2.0 * M_PI * double(k) * double(n + delay) / double(length));
        }
        values[k] = std::complex<float>(float(sum.real()), float(sum.imag()));
    }
    return values;
}

// One row of a measurement table as the peer saw it.
struct StoredRow
{
    int id = 0;
    QString name;
    double offsetMs = 0.0;
    double voltage = 0.0;
    QString blob;          // the stored bytes, as a file
    int channels = -1;     // -1: the bytes are no .spk document
    int count = 0;
    double rate = 0.0;
    QStringList headerErrors;
    double onsetMs = std::numeric_limits<double>::quiet_NaN();
    double centroidMs = std::numeric_limits<double>::quiet_NaN();

    // The stored curve's values (complex64), as numpy read them.
    QVector<std::complex<float>> values() const { return readComplex<float>(blob + QStringLiteral(".raw")); }
};

inline double numberOrNaN(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// The rows of the table in id order; the blobs are written into the folder.
inline QList<StoredRow> storedRows(const QString &database, const QString &table, const QString &folder)
{
    const QByteArray out = runPython({peerScript(), QStringLiteral("rows"), database, table, folder}, QByteArray());
    QList<StoredRow> rows;
    for (const QJsonValue &value : QJsonDocument::fromJson(out).array()) {
        const QJsonObject o = value.toObject();
        StoredRow row;
        row.id = o.value(QStringLiteral("id")).toInt();
        row.name = o.value(QStringLiteral("name")).toString();
        row.offsetMs = numberOrNaN(o.value(QStringLiteral("offsetMs")));
        row.voltage = numberOrNaN(o.value(QStringLiteral("voltage")));
        row.blob = o.value(QStringLiteral("blob")).toString();
        row.channels = o.value(QStringLiteral("channels")).toInt(-1);
        row.count = o.value(QStringLiteral("count")).toInt();
        row.rate = o.value(QStringLiteral("rate")).toDouble();
        for (const QJsonValue &error : o.value(QStringLiteral("headerErrors")).toArray())
            row.headerErrors.append(error.toString());
        row.onsetMs = numberOrNaN(o.value(QStringLiteral("onsetMs")));
        row.centroidMs = numberOrNaN(o.value(QStringLiteral("centroidMs")));
        rows.append(row);
    }
    return rows;
}

// Relative closeness for values that travel through float32 transforms.
inline bool near(double a, double b, double relative, double absolute)
{
    return std::abs(a - b) <= absolute + relative * std::max(std::abs(a), std::abs(b));
}

} // namespace MeasurementPeer
