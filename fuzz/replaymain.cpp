// Runs a fuzz target over inputs without libFuzzer, for the replay tests that
// keep every past finding fixed:
//   replay PATH...              every file under each path, then the seeds
//   replay --write-seeds DIR    writes the target's seeds as DIR/seed-<name>
// Each input's name is printed before it runs, so that a crash names it.

#include "fuzzsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
__attribute__((weak)) QList<Fuzz::Seed> sorvaneFuzzSeeds();

namespace {

void run(const QString &name, const QByteArray &input)
{
    std::fprintf(stderr, "input %s (%d bytes)\n", qPrintable(name), int(input.size()));
    std::fflush(stderr);
    // A copy of exactly the input's size, so that AddressSanitizer sees
    // reads past its end as libFuzzer's runs would.
    std::vector<uint8_t> copy(input.begin(), input.end());
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

QStringList filesUnder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return {path};
    QStringList files;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    std::sort(files.begin(), files.end());
    return files;
}

int writeSeeds(const QString &dirPath)
{
    if (!sorvaneFuzzSeeds) {
        std::fprintf(stderr, "this target makes no seeds\n");
        return 1;
    }
    QDir dir(dirPath);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dirPath));
        return 1;
    }
    const QList<Fuzz::Seed> seeds = sorvaneFuzzSeeds();
    for (const Fuzz::Seed &seed : seeds) {
        QFile file(dir.filePath(QStringLiteral("seed-") + seed.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.bytes) != seed.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    std::fprintf(stderr, "wrote %d seeds to %s\n", int(seeds.size()), qPrintable(dirPath));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 2 && args.first() == QLatin1String("--write-seeds"))
        return writeSeeds(args.at(1));

    int count = 0;
    for (const QString &path : qAsConst(args)) {
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "no such corpus: %s\n", qPrintable(path));
            return 1;
        }
        for (const QString &file : filesUnder(path)) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 1;
            }
            run(file, in.readAll());
            ++count;
        }
    }
    if (sorvaneFuzzSeeds) {
        const QList<Fuzz::Seed> seeds = sorvaneFuzzSeeds();
        for (const Fuzz::Seed &seed : seeds) {
            run(QStringLiteral("(seed) ") + seed.name, seed.bytes);
            ++count;
        }
    }
    std::fprintf(stderr, "replayed %d inputs\n", count);
    return count > 0 ? 0 : 1;
}
