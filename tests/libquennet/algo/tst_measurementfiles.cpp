/*
 * Checks the measurement file readers and the .spk writer, mostly against files that a Python
 * script generates and describes in a JSON manifest. initTestCase() has the script fill a
 * temporary directory and loads the manifest, so it must succeed before the other tests can use
 * either. Every manifest entry becomes a row of fixtures(), where readFile() picks the reader and
 * collects sampling, values or the caught error in an Outcome to compare with the entry. The
 * remaining tests write .spk data and read it back, use up the channels, supply unusual streams or
 * check the CRP window directly.
 */
#include "cliocrpreader.h"
#include "cliomlsreader.h"
#include "mlssareader.h"
#include "spkreader.h"
#include "spkwriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using ZevAlgo::SamplingMetaData;
using Values = std::vector<std::complex<float>>;

namespace {

const QString fixtureScript = QStringLiteral(SORVANE_TEST_DATA_DIR "/measurement_fixtures.py");

// What reading a file gave: its sampling, channels and values, or the error.
struct Outcome
{
    QString errorClass;  // empty when everything was read
    QString message;
    QString stage;       // "open" or "header" for the constructor, "data" for reading
    SamplingMetaData sampling;
    int channels = 0;
    Values values;       // every channel in order
};

// Runs one reading step and turns an exception into text that fixtures() can compare with the
// manifest. The general handler has to stay last, since an earlier one would also take any reader
// error derived from std::exception. Its "escaped " prefix keeps such a case from matching a plain
// class name.
template<typename Read>
void readCatching(Outcome &outcome, Read read)
{
    try {
        read();
    } catch (const SpkReadError &e) {
        outcome.errorClass = QStringLiteral("SpkReadError");
        outcome.message = QString::fromStdString(e.what());
    } catch (const ZevAlgo::MlssaReadError &e) {
        outcome.errorClass = QStringLiteral("ZevAlgo::MlssaReadError");
        outcome.message = QString::fromStdString(e.what());
    } catch (const ZevAlgo::ClioMlsReadError &e) {
        outcome.errorClass = QStringLiteral("ZevAlgo::ClioMlsReadError");
        outcome.message = QString::fromStdString(e.what());
    } catch (const ZevAlgo::ClioCrpReadError &e) {
        outcome.errorClass = QStringLiteral("ZevAlgo::ClioCrpReadError");
        outcome.message = QString::fromStdString(e.what());
    } catch (const std::exception &e) {
        // bad_alloc, out_of_range and the like must never escape a reader.
        outcome.errorClass = QStringLiteral("escaped ") + QString::fromLatin1(typeid(e).name());
        outcome.message = QString::fromStdString(e.what());
    }
}

// Reads through the whole reader: constructor ("header"), then the data.
template<typename Reader, typename Sampling, typename ReadAll>
Outcome readWith(const std::string &path, Sampling sampling, ReadAll readAll)
{
    Outcome outcome;
    std::unique_ptr<Reader> reader;
    // The stage is set before each step, so after an exception it names the step that failed.
    outcome.stage = QStringLiteral("header");
    readCatching(outcome, [&] { reader = std::make_unique<Reader>(path); });
    // The pointer is still null if the constructor threw, because the assignment never took place.
    if (!reader)
        return outcome;
    // Taken before the data are read, so that the sampling is known even when the data are then
    // refused; fixtures() compares it in that case too.
    outcome.sampling = sampling(*reader);
    outcome.stage = QStringLiteral("data");
    readCatching(outcome, [&] { readAll(*reader, outcome); });
    return outcome;
}

// SpkReader takes ownership of a stream, while readWith() constructs its reader from a path. This
// type bridges the two. The stream is opened in binary mode because text mode would alter line end
// bytes on some platforms.
struct SpkFile : SpkReader
{
    explicit SpkFile(const std::string &path)
        : SpkReader(std::make_unique<std::ifstream>(path, std::ios::binary))
    {
    }
};

// Chooses the reader by the manifest's format name. Anything other than "spk", "frq" or "mls" goes
// to the CRP reader.
Outcome readFile(const QString &format, const QString &path)
{
    const std::string file = path.toStdString();
    const auto readOne = [](auto &reader, Outcome &outcome) {
        outcome.channels = 1;
        outcome.values = reader.readData();
    };
    if (format == QLatin1String("spk")) {
        return readWith<SpkFile>(file, [](SpkFile &r) { return r.sampling(); }, [](SpkFile &reader, Outcome &outcome) {
            outcome.channels = reader.channelCount();
            // Each readChannel() call moves on to the next channel, and the results are joined end
            // to end. With two channels of 1025 points, the second begins at index 1025.
            for (int c = 0; c < reader.channelCount(); ++c) {
                const Values channel = reader.readChannel();
                outcome.values.insert(outcome.values.end(), channel.begin(), channel.end());
            }
        });
    }
    if (format == QLatin1String("frq"))
        return readWith<ZevAlgo::MlssaReader>(file, [](ZevAlgo::MlssaReader &r) { return r.sampling(); }, readOne);
    if (format == QLatin1String("mls"))
        return readWith<ZevAlgo::ClioMlsReader>(file, [](ZevAlgo::ClioMlsReader &r) { return r.sampling(); },
                                                readOne);
    // This reader offers its sampling as frequencyGrid(), which is why the accessor is passed in
    // as a lambda.
    return readWith<ZevAlgo::ClioCrpReader>(file, [](ZevAlgo::ClioCrpReader &r) { return r.frequencyGrid(); },
                                            readOne);
}

QByteArray fileBytes(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bit for bit, so that signed zeros and NaNs count as well.
bool sameBits(const Values &a, const Values &b)
{
    // The empty case is settled before memcmp, which must not be given the null pointer that an
    // empty vector may return.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

Values expectedValues(const QString &path)
{
    // The script stores each value as two float64 numbers in the machine's byte order, real part
    // first. A file of 48 bytes holds 3 values.
    const QByteArray bytes = fileBytes(path);
    const int count = bytes.size() / 16;
    Values values;
    for (int i = 0; i < count; ++i) {
        double re, im;
        std::memcpy(&re, bytes.constData() + 16 * i, 8);
        std::memcpy(&im, bytes.constData() + 16 * i + 8, 8);
        // Narrowed to float because the readers deliver float; an exact fixture is therefore
        // compared after this rounding.
        values.emplace_back(float(re), float(im));
    }
    return values;
}

Values noiseCurve(int count, unsigned seed)
{
    // A fixed seed repeats the same curve on every run, so a failure can be reproduced.
    std::mt19937 generator(seed);
    std::normal_distribution<float> normal;
    Values values(count);
    for (auto &v : values)
        v = {normal(generator), normal(generator)};
    return values;
}

// A stream that moves to absolute positions but cannot tell where it is, so
// that the readers cannot ask it how much data it holds.
class ForwardOnlyBuffer : public std::streambuf
{
public:
    explicit ForwardOnlyBuffer(std::string data) : m_data(std::move(data))
    {
        // The whole string is the read area. Once it is used up, the inherited underflow() reports
        // the end of the data.
        setg(&m_data[0], &m_data[0], &m_data[0] + m_data.size());
    }

protected:
    // Only absolute seeking is overridden. tellg() goes through seekoff(), whose inherited version
    // returns -1, and so do seeks relative to the end.
    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
        // The position just behind the last byte is allowed: in 100 bytes, 100 is accepted and 101
        // refused.
        if (position < 0 || std::size_t(position) > m_data.size())
            return pos_type(-1);
        setg(&m_data[0], &m_data[0] + std::size_t(position), &m_data[0] + m_data.size());
        return position;
    }

private:
    std::string m_data;
};

class ForwardOnlyStream : public std::istream
{
public:
    explicit ForwardOnlyStream(std::string data) : std::istream(nullptr), m_buffer(std::move(data))
    {
        // The base class is constructed before m_buffer exists and so starts with a null buffer,
        // which sets badbit. Setting the buffer here also clears that state.
        rdbuf(&m_buffer);
    }

private:
    ForwardOnlyBuffer m_buffer;
};

}

class TestMeasurementFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fixtures_data();
    void fixtures();

    void spkFromNumpyWritesBackIdentically_data();
    void spkFromNumpyWritesBackIdentically();
    void spkWeWriteIsReadByNumpy();
    void spkFromMemory();
    void spkChannelsRunOut();
    void spkFromStreamThatCannotTellItsSize();
    void spkWriterNeedsEveryPoint();
    void spkWriterReportsFailedWrites();

    void crpWindowShape();

private:
    QString runFixtureScript(const QStringList &arguments, QByteArray *output = nullptr);

    // Removed together with the test object, including everything the tests write into it.
    QTemporaryDir m_dir;
    QJsonObject m_manifest;
};

// Returns an empty string on success and otherwise a message with the script's error output. The
// output argument is filled only on success.
QString TestMeasurementFiles::runFixtureScript(const QStringList &arguments, QByteArray *output)
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3), QStringList{fixtureScript} + arguments);
    // Failing to start, running longer than 60 seconds, crashing and a nonzero exit code all count
    // as failure.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QStringLiteral("fixture script failed: ") + python.errorString() + QLatin1Char(' ')
            + QString::fromLocal8Bit(python.readAllStandardError());
    if (output)
        *output = python.readAllStandardOutput();
    return {};
}

void TestMeasurementFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString error = runFixtureScript({QStringLiteral("write"), m_dir.path()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_manifest = QJsonDocument::fromJson(fileBytes(m_dir.filePath(QStringLiteral("manifest.json")))).object();
    // A missing or unreadable manifest parses to an empty object, which this check catches before
    // fixtures() would run without its rows.
    QVERIFY(m_manifest.size() > 40);
}

void TestMeasurementFiles::fixtures_data()
{
    QTest::addColumn<QString>("file");
    for (auto it = m_manifest.constBegin(); it != m_manifest.constEnd(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

void TestMeasurementFiles::fixtures()
{
    QFETCH(QString, file);
    const QJsonObject expect = m_manifest.value(file).toObject();
    const QString path = m_dir.filePath(file);
    const Outcome outcome = readFile(expect.value("format").toString(), path);

    if (expect.value("expect").toString() == QLatin1String("error")) {
        QCOMPARE(outcome.errorClass, expect.value("class").toString());
        // The temporary directory has a new name on every run, so the manifest writes {path} where
        // the message contains the file's path.
        QCOMPARE(outcome.message, expect.value("message").toString().replace(QLatin1String("{path}"), path));
        // readWith() cannot tell opening from header parsing, as both happen in the constructor.
        // Every stage but "data" is therefore treated as "header" on both sides.
        QCOMPARE(outcome.stage == QLatin1String("data") ? QStringLiteral("data") : QStringLiteral("header"),
                 expect.value("stage").toString() == QLatin1String("data") ? QStringLiteral("data")
                                                                           : QStringLiteral("header"));
        // Some refused files pass their header; their sampling is still right.
        if (expect.contains("sampleRate")) {
            QCOMPARE(outcome.sampling.sampleRate, expect.value("sampleRate").toDouble());
            QCOMPARE(outcome.sampling.pointCount, expect.value("pointCount").toInt());
        }
        return;
    }

    QVERIFY2(outcome.errorClass.isEmpty(), qPrintable(outcome.errorClass + QLatin1String(": ") + outcome.message));
    QCOMPARE(outcome.sampling.sampleRate, expect.value("sampleRate").toDouble());
    QCOMPARE(outcome.sampling.pointCount, expect.value("pointCount").toInt());
    QCOMPARE(outcome.sampling.angularStep, expect.value("angularStep").toDouble());
    QCOMPARE(outcome.sampling.timeOffset, 0.0);
    QCOMPARE(outcome.channels, expect.value("channels").toInt());

    const Values expected = expectedValues(m_dir.filePath(expect.value("values").toString()));
    QCOMPARE(outcome.values.size(), expected.size());
    // Values that are only copied from the file must match in every bit; the transformed ones get
    // a tolerance.
    if (expect.value("exact").toBool()) {
        QVERIFY(sameBits(outcome.values, expected));
        return;
    }
    // The transformed impulse: float32 against numpy's float64 FFT.
    double largest = 0.0, deviation = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        largest = std::max(largest, double(std::abs(expected[i])));
        deviation = std::max(deviation, double(std::abs(outcome.values[i] - expected[i])));
    }
    // The limit depends on the largest expected value, not on each value: with a largest magnitude
    // of 10, every point may be off by 2e-5.
    QVERIFY2(deviation <= 2e-6 * largest,
             qPrintable(QStringLiteral("deviation %1 of largest %2").arg(deviation).arg(largest)));
}

void TestMeasurementFiles::spkFromNumpyWritesBackIdentically_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("one channel") << "spk_one_channel.spk";
    QTest::newRow("two channels") << "spk_two_channels.spk";
    QTest::newRow("no points") << "spk_zero_points.spk";
}

void TestMeasurementFiles::spkFromNumpyWritesBackIdentically()
{
    QFETCH(QString, file);
    const QString source = m_dir.filePath(file);
    const QString copy = m_dir.filePath(QStringLiteral("copy_") + file);
    {
        // The block closes both files before the bytes are compared. The copy is made from the
        // sampling, channel count and values alone, so equal bytes show that the writer rebuilds
        // the same header.
        SpkReader reader(std::make_unique<std::ifstream>(source.toStdString(), std::ios::binary));
        SpkWriter writer(copy.toStdString(), reader.sampling(), reader.channelCount());
        for (int c = 0; c < reader.channelCount(); ++c)
            writer.writeChannel(reader.readChannel());
        QVERIFY(writer.flush());
    }
    QCOMPARE(fileBytes(copy), fileBytes(source));
}

void TestMeasurementFiles::spkWeWriteIsReadByNumpy()
{
    const SamplingMetaData sampling(48000.0, 8193, 0.0);
    const Values values = noiseCurve(8193, 1);
    const QString path = m_dir.filePath(QStringLiteral("ours.spk"));
    {
        SpkWriter writer(path.toStdString(), sampling, 1);
        writer.writeChannel(values);
    }
    // A header of 256 bytes and 8 bytes per complex float make 65800 bytes. The writer has to be
    // destroyed first, since it may still hold buffered data.
    QCOMPARE(QFileInfo(path).size(), qint64(256 + 8 * 8193));

    QByteArray output;
    const QString error = runFixtureScript({QStringLiteral("read-spk"), path}, &output);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonObject numpy = QJsonDocument::fromJson(output).object();
    QCOMPARE(numpy.value("headerErrors").toArray(), QJsonArray());
    QCOMPARE(numpy.value("count").toInt(), 8193);
    QCOMPARE(numpy.value("rate").toDouble(), 48000.0);
    QCOMPARE(numpy.value("channels").toInt(), 1);
    // The script leaves the values it read in a file beside the original, with .raw added to the
    // name.
    const QByteArray raw = fileBytes(path + QStringLiteral(".raw"));
    QCOMPARE(raw.size(), int(values.size() * sizeof(values[0])));
    QVERIFY(std::memcmp(raw.constData(), values.data(), raw.size()) == 0);

    // And back through our reader, with the sampling of the header.
    SpkReader reader(std::make_unique<std::ifstream>(path.toStdString(), std::ios::binary));
    QCOMPARE(reader.sampling(), SamplingMetaData(48000.0, 8193, 0.0));
    // 8193 points have 8192 gaps between them up to half the sample rate, so the step is about
    // 18.41 rad/s, or 2.93 Hz.
    QCOMPARE(reader.sampling().angularStep, 48000.0 * M_PI / 8192);
    QVERIFY(sameBits(reader.readChannel(), values));
}

void TestMeasurementFiles::spkFromMemory()
{
    // The measurement list keeps .spk bytes in the database and reads them in memory.
    const QByteArray bytes = fileBytes(m_dir.filePath(QStringLiteral("spk_two_channels.spk")));
    SpkReader reader(std::make_unique<std::istringstream>(bytes.toStdString()));
    QCOMPARE(reader.channelCount(), 2);
    // Shared with the writer, so that the test can still look at the written bytes.
    auto memory = std::make_shared<std::ostringstream>();
    SpkWriter writer(memory, reader.sampling(), reader.channelCount());
    writer.writeChannel(reader.readChannel());
    writer.writeChannel(reader.readChannel());
    QVERIFY(writer.flush());
    QCOMPARE(QByteArray::fromStdString(memory->str()), bytes);

    // In memory a short header fails at once: there is no position 256.
    SpkReader *none = nullptr;
    QVERIFY_EXCEPTION_THROWN(none = new SpkReader(std::make_unique<std::istringstream>(bytes.left(200).toStdString())),
                             SpkReadError);
    QVERIFY(!none);
}

void TestMeasurementFiles::spkChannelsRunOut()
{
    SpkReader reader(std::make_unique<std::ifstream>(
        m_dir.filePath(QStringLiteral("spk_two_channels.spk")).toStdString(), std::ios::binary));
    const Values first = reader.readChannel();
    const Values second = reader.readChannel();
    // The two channels are used up, so the third call has to throw; without an exception, QFAIL
    // ends the test.
    try {
        reader.readChannel();
        QFAIL("a third channel was read");
    } catch (const SpkReadError &e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Could not read channel."));
    }
    // Earlier results stay as they were.
    QCOMPARE(first.size(), std::size_t(1025));
    QVERIFY(!sameBits(first, second));
}

void TestMeasurementFiles::spkFromStreamThatCannotTellItsSize()
{
    // Without a size to check against, a false count is read in pieces and
    // refused when the data end, without taking memory for all it announces.
    const QByteArray huge = fileBytes(m_dir.filePath(QStringLiteral("spk_count_10000000.spk")));
    SpkReader hugeReader(std::make_unique<ForwardOnlyStream>(huge.toStdString()));
    // The constructor accepts the announced count, which would take 80 MB per channel. The error
    // comes only when the channel is read.
    QCOMPARE(hugeReader.sampling().pointCount, 10000000);
    QVERIFY_EXCEPTION_THROWN(hugeReader.readChannel(), SpkReadError);

    const QByteArray good = fileBytes(m_dir.filePath(QStringLiteral("spk_one_channel.spk")));
    SpkReader reader(std::make_unique<ForwardOnlyStream>(good.toStdString()));
    SpkReader seekable(std::make_unique<std::istringstream>(good.toStdString()));
    QVERIFY(sameBits(reader.readChannel(), seekable.readChannel()));
}

void TestMeasurementFiles::spkWriterNeedsEveryPoint()
{
    auto memory = std::make_shared<std::ostringstream>();
    SpkWriter writer(memory, SamplingMetaData(48000.0, 16, 0.0), 1);
    // The constructor has already written the complete header, before any channel arrives.
    QCOMPARE(memory->str().size(), std::size_t(256));
    QVERIFY_EXCEPTION_THROWN(writer.writeChannel(noiseCurve(15, 2)), std::out_of_range);
    // The short curve is rejected before a single byte goes out, so the same writer can still take
    // a complete channel below.
    QCOMPARE(memory->str().size(), std::size_t(256));
    // More values than points: only the first pointCount are written.
    const Values longer = noiseCurve(20, 3);
    writer.writeChannel(longer);
    SpkReader reader(std::make_unique<std::istringstream>(memory->str()));
    QVERIFY(sameBits(reader.readChannel(), Values(longer.begin(), longer.begin() + 16)));
}

void TestMeasurementFiles::spkWriterReportsFailedWrites()
{
    // Neither the constructor nor writeChannel() throws when the file cannot be created. The
    // caller learns of it only from the result of flush().
    SpkWriter writer(m_dir.filePath(QStringLiteral("no/such/folder/x.spk")).toStdString(),
                     SamplingMetaData(48000.0, 4, 0.0), 1);
    writer.writeChannel(noiseCurve(4, 4));
    QVERIFY(!writer.flush());
}

void TestMeasurementFiles::crpWindowShape()
{
    // Peak at 4, window from 2 to 12: ones up to the peak, then sin^2 from
    // about 1 down to 0 at index 11.
    std::vector<float> samples(16, 0.1f);
    samples[4] = 1.0f;
    samples[9] = 1.0f;  // a later equal sample does not move the peak
    const std::vector<float> w = ZevAlgo::ClioCrpReader::crpWindow(samples, 2, 12, 1);
    QCOMPARE(w.size(), std::size_t(16));
    QCOMPARE(w[0], 0.0f);
    QCOMPARE(w[1], 0.0f);
    QCOMPARE(w[2], 1.0f);
    QCOMPARE(w[4], 1.0f);
    // The fall starts right after index 4. Had the equal sample at 9 been taken as the peak, this
    // value would still be 1.
    QVERIFY(w[5] > 0.9f && w[5] < 1.0f);
    for (int k = 6; k < 12; ++k)
        QVERIFY2(w[k] < w[k - 1], qPrintable(QString::number(k)));
    QVERIFY(std::abs(w[11]) < 1e-6f);
    // The window end is exclusive, so index 12 already lies outside.
    for (int k = 12; k < 16; ++k)
        QCOMPARE(w[k], 0.0f);
    // With 0 as the last argument there is no fade after the peak, and all 16 points stay at one.
    const std::vector<float> rectangle = ZevAlgo::ClioCrpReader::crpWindow(samples, 0, 16, 0);
    QCOMPARE(rectangle, std::vector<float>(16, 1.0f));
}

QTEST_GUILESS_MAIN(TestMeasurementFiles)
#include "tst_measurementfiles.moc"
