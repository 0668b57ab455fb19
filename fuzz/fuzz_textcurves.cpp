// Text tables of frequency responses, as the measurement import reads them
// (TextFileCurveImporter from a file). The first input byte chooses the
// settings the user would choose in the dialog (header lines, separator,
// decimal mark, column layout, footer); the rest is the file, with or
// without a byte order mark (UTF-8, UTF-16, UTF-32). A table the importer
// calls Ready must be a sampled spectrum of 2^N + 1 bins at one of the known
// rates, of finite values with an impulse response that the measurement
// list can take its offset from; anything else leaves no result. The fast
// splitting of the dialog's separators must split as the regular expression
// does.

#include "fuzzsupport.h"

#include "spectrumhelpers.h"
#include "stringtablemodel.h"
#include "textfilecurveimportdialog.h"
#include "textfilecurveimporter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextCodec>

#include <cmath>

namespace {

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

bool isKnownRate(double rate)
{
    for (const double known : {32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        if (rate == known)
            return true;
    }
    return false;
}

// `lines`: the file's lines where the test knows them (no byte order mark),
// with the header lines in force; else empty.
void checkOutcome(const TextFileCurveImporter &importer, const QStringList &lines = QStringList(), int headerLines = 0)
{
    const SampledResult &result = importer.result();
    if (importer.status() != TextFileCurveImporter::Ready) {
        FUZZ_CHECK(result.first.isEmpty());
        FUZZ_CHECK(importer.resultSampling().sampleRate == -1.0);
        return;
    }
    const int points = result.second.pointCount;
    FUZZ_CHECK_MSG(points >= 9 && ((points - 1) & (points - 2)) == 0, QString::number(points));
    FUZZ_CHECK(result.first.size() == points);
    FUZZ_CHECK_MSG(isKnownRate(result.second.sampleRate), QString::number(result.second.sampleRate));
    FUZZ_CHECK(result.second == importer.resultSampling());
    // Every value comes from a row of the table.
    FUZZ_CHECK(importer.model()->rowCount() >= points);
    for (const std::complex<float> &value : result.first)
        FUZZ_CHECK(std::isfinite(value.real()) && std::isfinite(value.imag()));
    FUZZ_CHECK(std::isfinite(ZevAlgo::energyCentroidTimeMs(result)));
    // Every value comes from a row of exactly three fields: none is cut.
    for (int i = headerLines; i < headerLines + points && i < lines.size(); ++i)
        FUZZ_CHECK_MSG(importer.splitLine(lines.at(i)).size() == 3, lines.at(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const quint8 settings = input.byte();
    const QByteArray content = input.rest();

    TextFileCurveImporter importer(asFile(content));
    // Without a mark every byte is a character; with one, a line feed byte
    // may be half of another character, but a file without any is one line.
    if (!QTextCodec::codecForUtfText(content, nullptr))
        FUZZ_CHECK(importer.isLoaded() == content.contains('\n'));
    else if (!content.contains('\n'))
        FUZZ_CHECK(!importer.isLoaded());
    if (!importer.isLoaded())
        return 0;
    checkOutcome(importer);

    const int separator = ((settings >> 3) & 0x03) % 3;
    const int headerLines = settings & 0x07;
    importer.setHeaderLines(headerLines);
    importer.setColumnSeparator(TextFileCurveImportDialog::separatorForIndex(separator));
    importer.setLocale(TextFileCurveImportDialog::localeForIndex((settings >> 5) & 1));
    importer.setColumns((settings >> 6) % 3);
    const QStringList lines = QString::fromLatin1(content.constData(), content.size()).split(QLatin1Char('\n'));
    QStringList plainLines;
    if (!QTextCodec::codecForUtfText(content, nullptr)) {
        for (const QString &line : lines)
            plainLines << QString(line).remove(QLatin1Char('\r'));
    }
    checkOutcome(importer, plainLines, headerLines);
    importer.setIgnoreFooter(true);
    checkOutcome(importer, plainLines, headerLines);

    // The first lines split as the expression splits them.
    const QRegularExpression expression = TextFileCurveImportDialog::separatorForIndex(separator);
    for (int i = 0; i < lines.size() && i < 8; ++i)
        FUZZ_CHECK_MSG(importer.splitLine(lines.at(i)) == lines.at(i).split(expression, Qt::SkipEmptyParts),
                       lines.at(i));
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    // Settings byte: header lines (bits 0-2), separator (bits 3-4), decimal
    // comma (bit 5), layout (bits 6-7).
    const auto table = [](int rows, double last, const char *separator, bool comma) {
        QByteArray text;
        for (int i = 0; i < rows; ++i) {
            QByteArray line = QByteArray::number(last * i / (rows - 1)) + separator
                + QByteArray::number(90.0 + i * 0.5) + separator + QByteArray::number(-i * 1.5);
            if (comma)
                line.replace('.', ',');
            text += line + '\n';
        }
        return text;
    };
    // Every value with three decimals: read with the other mark, each would
    // be a number with a thousands separator.
    const auto threeDecimals = [](const char *separator, bool comma) {
        QByteArray text;
        for (int i = 0; i < 17; ++i) {
            QByteArray line = QByteArray::number(24.0 * i / 16, 'f', 3) + separator
                + QByteArray::number(0.5 + i * 0.125, 'f', 3) + separator + "-0.004";
            if (comma)
                line.replace('.', ',');
            text += line + '\n';
        }
        return text;
    };
    const auto utf16 = [](const QByteArray &latin1, bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
        for (const char c : latin1)
            bytes += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
        return bytes;
    };
    const QByteArray crlfTable = table(9, 24000, ",", false).replace("\n", "\r\n");
    // More fields from the second row on: decimal commas split at commas,
    // and a table of five columns whose first row has three.
    QByteArray commaSplit("0,0,0\n");
    QByteArray semicolons("0;0.5;0.25\n");
    for (int i = 1; i < 9; ++i) {
        commaSplit += QByteArray::number(3000 * i) + ",0,5,0,25\n";
        semicolons += QByteArray::number(3000 * i) + ";0.5;0.25;1.5;2.5\n";
    }
    return {
        {QStringLiteral("hz-comma"), QByteArray(1, char(0x00)) + table(9, 24000, ",", false)},
        {QStringLiteral("comma-table-read-with-dot"), QByteArray(1, char(0x08)) + threeDecimals(";", true)},
        {QStringLiteral("dot-table-read-with-comma"), QByteArray(1, char(0x08 | 0x20)) + threeDecimals(";", false)},
        {QStringLiteral("utf8-mark"), QByteArray(1, char(0x00)) + "\xef\xbb\xbf" + table(9, 24000, ",", false)},
        {QStringLiteral("utf16le-mark-crlf"), QByteArray(1, char(0x01)) + utf16("f,re,im\r\n" + crlfTable, false)},
        {QStringLiteral("utf16be-mark"), QByteArray(1, char(0x00)) + utf16(table(9, 24, ",", false), true)},
        {QStringLiteral("khz-semicolon-german-db"),
         QByteArray(1, char(0x01 | 0x08 | 0x20 | 0x80)) + "Frequenz;Pegel;Phase\n" + table(17, 22.05, ";", true)},
        {QStringLiteral("blanks-footer"),
         QByteArray(1, char(0x10 | 0x40)) + table(9, 48000, " \t ", false) + "END\r\nremark\n"},
        {QStringLiteral("blank-line-inside"), QByteArray(1, char(0x00)) + table(9, 16, ",", false) + "\n1,2,3\n"},
        {QStringLiteral("comma-table-split-at-commas"), QByteArray(1, char(0x20)) + commaSplit},
        {QStringLiteral("semicolons-five-fields-later"), QByteArray(1, char(0x08)) + semicolons},
    };
}
