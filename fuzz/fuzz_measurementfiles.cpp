// Measurement files: .spk (read in memory, as the measurement list does),
// MLSSA .frq, CLIO .mls and CLIO Pocket .crp (read from a file, as the
// import does). The first input byte chooses the format. Every reader either
// delivers as many values as its sampling promises or raises its own error;
// whatever the .spk reader accepts is written again and reads back the same.

#include "fuzzsupport.h"

#include "cliocrpreader.h"
#include "cliomlsreader.h"
#include "mlssareader.h"
#include "spkreader.h"
#include "spkwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstring>
#include <sstream>

namespace {

using Values = std::vector<std::complex<float>>;

bool sameBits(const Values &a, const Values &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

void spk(const QByteArray &bytes)
{
    std::vector<Values> channels;
    ZevAlgo::SamplingMetaData sampling;
    int channelCount = 0;
    try {
        SpkReader reader(std::make_unique<std::istringstream>(bytes.toStdString()));
        sampling = reader.sampling();
        channelCount = reader.channelCount();
        FUZZ_CHECK(sampling.pointCount >= 0 && sampling.pointCount <= 10000000);
        for (int c = 0; c < channelCount; ++c) {
            channels.push_back(reader.readChannel());
            FUZZ_CHECK(channels.back().size() == std::size_t(sampling.pointCount));
        }
    } catch (const SpkReadError &) {
        return;
    }

    auto memory = std::make_shared<std::ostringstream>();
    SpkWriter writer(memory, sampling, channelCount);
    for (const Values &channel : channels)
        writer.writeChannel(channel);
    FUZZ_CHECK(writer.flush());
    SpkReader again(std::make_unique<std::istringstream>(memory->str()));
    FUZZ_CHECK(again.channelCount() == channelCount);
    FUZZ_CHECK(again.sampling().pointCount == sampling.pointCount);
    // Compared bit for bit: a NaN rate must travel unchanged too.
    FUZZ_CHECK(std::memcmp(&again.sampling().sampleRate, &sampling.sampleRate, sizeof(double)) == 0);
    for (const Values &channel : channels)
        FUZZ_CHECK(sameBits(again.readChannel(), channel));
}

// The readers of the other formats open a named file; in memory where the
// system offers a memory file system, since rewriting a disk file every run
// costs more than the reading.
QString asFile(const QByteArray &bytes)
{
    static QTemporaryFile file(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                   ? QStringLiteral("/dev/shm/sorvane-fuzz-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/sorvane-fuzz-XXXXXX"));
    if (!file.isOpen())
        FUZZ_CHECK(file.open());
    FUZZ_CHECK(file.resize(0) && file.seek(0));
    FUZZ_CHECK(file.write(bytes) == bytes.size() && file.flush());
    return file.fileName();
}

template<typename Reader, typename Error, typename Sampling>
void readFile(const QByteArray &bytes, Sampling sampling)
{
    try {
        Reader reader(asFile(bytes).toStdString());
        const int points = sampling(reader).pointCount;
        FUZZ_CHECK(points > 0);
        const Values values = reader.readData();
        FUZZ_CHECK(values.size() == std::size_t(points));
    } catch (const Error &) {
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const int format = input.byte() % 4;
    const QByteArray bytes = input.rest();
    switch (format) {
    case 0:
        spk(bytes);
        break;
    case 1:
        readFile<ZevAlgo::MlssaReader, ZevAlgo::MlssaReadError>(bytes, [](auto &r) { return r.sampling(); });
        break;
    case 2:
        readFile<ZevAlgo::ClioMlsReader, ZevAlgo::ClioMlsReadError>(bytes, [](auto &r) { return r.sampling(); });
        break;
    default:
        readFile<ZevAlgo::ClioCrpReader, ZevAlgo::ClioCrpReadError>(bytes,
                                                                    [](auto &r) { return r.frequencyGrid(); });
        break;
    }
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const ZevAlgo::SamplingMetaData sampling(48000.0, 17, 0.0);
    Values values;
    for (int i = 0; i < 17; ++i)
        values.emplace_back(float(i), -0.5f * i);
    auto memory = std::make_shared<std::ostringstream>();
    SpkWriter writer(memory, sampling, 2);
    writer.writeChannel(values);
    writer.writeChannel(values);
    return {{QStringLiteral("spk-two-channels"), QByteArray(1, '\0') + QByteArray::fromStdString(memory->str())}};
}
