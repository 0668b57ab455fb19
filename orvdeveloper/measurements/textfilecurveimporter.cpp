#include "textfilecurveimporter.h"

#include "spectrumhelpers.h"
#include "stringtablemodel.h"

#include <QFile>
#include <QTextCodec>

#include <cmath>

namespace {

// The rates a table may be sampled at, in kHz, in the order they are tried.
constexpr double candidateRatesKHz[] = {32.0, 44.1, 48.0, 88.2, 96.0, 192.0};
// Fewest rows: 2^3 + 1.
constexpr int minimumRows = 9;

// The candidate rate (kHz) nearest to x (kHz), the first of equally near
// ones, when it lies within 5 %; else -1.
double identifySampleRate(double x)
{
    double best = -1.0;
    double bestDeviation = 0.0;
    for (const double rate : candidateRatesKHz) {
        const double deviation = std::abs(x - rate) / rate;
        if (best < 0.0 || deviation < bestDeviation) {
            best = rate;
            bestDeviation = deviation;
        }
    }
    return bestDeviation < 0.05 ? best : -1.0;
}

// What the regular expression \s matches (PCRE2 without Unicode
// properties): tab, line feed, vertical tab, form feed, carriage return and
// the space.
bool isSeparatingBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= 0x09 && u <= 0x0D);
}

QStringList splitAt(const QString &line, QChar separator)
{
    return line.split(separator, Qt::SkipEmptyParts);
}

QStringList splitAtBlanks(const QString &line)
{
    QStringList fields;
    const int length = line.size();
    int start = -1;
    for (int i = 0; i < length; ++i) {
        if (isSeparatingBlank(line.at(i))) {
            if (start >= 0)
                fields.append(line.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        fields.append(line.mid(start));
    return fields;
}

std::complex<float> polarValue(double magnitude, double phaseDegrees)
{
    // The angle in single precision, its cosine and sine in double.
    const double angle = float(phaseDegrees * M_PI / 180.0);
    return {float(std::cos(angle)) * float(magnitude), float(std::sin(angle)) * float(magnitude)};
}

// The file's text. A byte order mark says how it is encoded: spreadsheets
// write one before UTF-8 ("CSV UTF-8") and UTF-16 ("Unicode text"); such a
// file is decoded by it, the mark itself dropped. Any other file is Latin-1,
// every byte one character (fromLatin1(QByteArray) would stop at a NUL).
// Carriage returns go, as reading in text mode drops them.
QString decodedText(const QByteArray &bytes)
{
    const QTextCodec *codec = QTextCodec::codecForUtfText(bytes, nullptr);
    QString text = codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes.constData(), bytes.size());
    text.remove(QLatin1Char('\r'));
    return text;
}

// The locale reads a number with its decimal mark only: a thousands
// separator would read the other mark's "46,875" as 46875.
QLocale withoutGroupSeparators(QLocale locale)
{
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

TextFileCurveImporter::TextFileCurveImporter(const QString &path, QObject *parent)
    : QObject(parent)
    , m_model(new StringTableModel(this))
    , m_separator(QStringLiteral("\\,"))
    , m_locale(withoutGroupSeparators(QLocale::c()))
    , m_result(emptySampledResult())
{
    // Not in text mode: that drops every carriage-return byte, also the
    // halves of UTF-16 characters; line ends are normalised once decoded.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_status = FileOpenFailed;
        return;
    }
    // A table of a million lines is some 40 MB; far larger is no table. A
    // device or pipe has no size and might never end.
    if (file.isSequential() || file.size() > maximumFileSize) {
        m_status = FileReadFailed;
        return;
    }
    m_lines = decodedText(file.readAll()).split(QLatin1Char('\n'));
    if (m_lines.size() < 2) {
        m_lines.clear();
        m_status = FileReadFailed;
        return;
    }
    m_status = parse();
}

TextFileCurveImporter::~TextFileCurveImporter() = default;

QString TextFileCurveImporter::statusText(Status status)
{
    switch (status) {
    case NotInitialized:
        return tr("Not initialized!");
    case FileOpenFailed:
        return tr("File open failed.");
    case FileReadFailed:
        return tr("File read failed.");
    case NotNumeric:
        return tr("Some values couldn't be identified as numbers");
    case ColumnsNotIdentified:
        return tr("Required columns are not identified");
    case TooFewSamples:
        return tr("Too few samples found");
    case NonLinearFrequencies:
        return tr("Non-linearly spaced frequency vector: unsupported");
    case NotPowerOfTwoPlusOne:
        return tr("Number of samples needs to be 2^N+1");
    case RateNotIdentified:
        return tr("Could not identify samplingrate");
    case Ready:
        return tr("Ready for import");
    case ValueOutOfRange:
        return tr("Some values are out of range");
    case NoImpulseResponse:
        return tr("The values give no impulse response (all zero, too small or too large)");
    case FieldCountDiffers:
        return tr("Some rows have more fields than the first");
    }
    return QString();
}

QString TextFileCurveImporter::statusMessage() const
{
    const int line = std::min(m_headerLines, int(m_lines.size())) + m_problemRow + 1;
    if (m_status == ValueOutOfRange)
        return tr("Value out of range in row %1 (line %2 of the file)").arg(m_problemRow + 1).arg(line);
    if (m_status == FieldCountDiffers) {
        return tr("%1 fields instead of 3 in row %2 (line %3 of the file)")
            .arg(m_problemFields)
            .arg(m_problemRow + 1)
            .arg(line);
    }
    return statusText(m_status);
}

int TextFileCurveImporter::problemRow() const
{
    return m_status == ValueOutOfRange || m_status == FieldCountDiffers ? m_problemRow + 1 : -1;
}

QString TextFileCurveImporter::errorString() const
{
    return m_status <= FileReadFailed ? statusText(m_status) : QString();
}

ZevAlgo::SamplingMetaData TextFileCurveImporter::resultSampling() const
{
    if (m_status == Ready)
        return m_result.second;
    return ZevAlgo::SamplingMetaData(-1.0, ZevAlgo::SamplingMetaData::defaultPointCount);
}

QStringList TextFileCurveImporter::splitLine(const QString &line) const
{
    const QString pattern = m_separator.pattern();
    if (m_separator.patternOptions() == QRegularExpression::NoPatternOption) {
        if (pattern == QLatin1String("\\,"))
            return splitAt(line, QLatin1Char(','));
        if (pattern == QLatin1String("\\;"))
            return splitAt(line, QLatin1Char(';'));
        if (pattern == QLatin1String("\\s+"))
            return splitAtBlanks(line);
    }
    return line.split(m_separator, Qt::SkipEmptyParts);
}

void TextFileCurveImporter::setHeaderLines(int n)
{
    n = std::max(0, n);
    if (n == m_headerLines)
        return;
    m_headerLines = n;
    m_status = parse();
    emit headerChanged(m_lines.mid(0, n).join(QLatin1Char('\n')));
    emit resultChanged();
}

void TextFileCurveImporter::setColumnSeparator(const QRegularExpression &separator)
{
    if (separator == m_separator)
        return;
    m_separator = separator;
    reparse();
}

void TextFileCurveImporter::setLocale(const QLocale &locale)
{
    const QLocale strict = withoutGroupSeparators(locale);
    if (strict == m_locale)
        return;
    m_locale = strict;
    reparse();
}

void TextFileCurveImporter::setColumns(int layout)
{
    if (layout == m_columns)
        return;
    m_columns = layout;
    m_model->setHeaderSet(layout);
    reparse();
}

void TextFileCurveImporter::setIgnoreFooter(bool ignore)
{
    if (ignore == m_ignoreFooter)
        return;
    m_ignoreFooter = ignore;
    reparse();
}

void TextFileCurveImporter::reparse()
{
    m_status = parse();
    emit resultChanged();
}

TextFileCurveImporter::Status TextFileCurveImporter::parse()
{
    m_result = emptySampledResult();
    // Nothing was read: there is nothing to parse (and the status stays).
    if (m_lines.isEmpty())
        return m_status;

    const int firstBodyLine = std::min(m_headerLines, int(m_lines.size()));
    QList<QStringList> rows;
    rows.reserve(m_lines.size() - firstBodyLine);
    for (int i = firstBodyLine; i < m_lines.size(); ++i)
        rows.append(splitLine(m_lines.at(i)));

    if (rows.isEmpty() || rows.first().size() != 3) {
        m_model->setRows(rows);
        return ColumnsNotIdentified;
    }

    QVector<double> frequencies, second, third;
    frequencies.reserve(rows.size());
    second.reserve(rows.size());
    third.reserve(rows.size());
    QString footer;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        // A blank line ends the data; what follows is neither data nor footer.
        if (row.isEmpty())
            break;
        double values[3];
        bool numeric = true;
        for (int i = 0; i < 3 && numeric; ++i) {
            bool ok = false;
            values[i] = i < row.size() ? m_locale.toDouble(row.at(i).trimmed(), &ok) : 0.0;
            // "inf" and "nan" convert, but are no measured values.
            numeric = ok && std::isfinite(values[i]);
        }
        if (!numeric) {
            if (!m_ignoreFooter) {
                m_model->setRows(rows);
                return NotNumeric;
            }
            footer = m_lines.mid(firstBodyLine + r).join(QLatin1Char('\n'));
            rows.erase(rows.begin() + r, rows.end());
            break;
        }
        // The first three fields of a longer row are not its values (a
        // decimal comma split at a comma separator reads "0,5" as 0 and 5):
        // refused, never cut to three. A shorter row has an empty field and
        // is no number above.
        if (row.size() != 3) {
            m_model->setRows(rows);
            m_problemRow = r;
            m_problemFields = row.size();
            return FieldCountDiffers;
        }
        frequencies.append(values[0]);
        second.append(values[1]);
        third.append(values[2]);
    }
    m_model->setRows(rows);
    emit footerChanged(footer);

    const int m = frequencies.size();
    if (m < minimumRows)
        return TooFewSamples;
    const double firstStep = frequencies.at(1) - frequencies.at(0);
    const double lastStep = frequencies.at(m - 1) - frequencies.at(m - 2);
    // In the file's own unit, so a tolerance of 1 is loose for kHz tables.
    if (std::abs(firstStep - lastStep) > 1.0)
        return NonLinearFrequencies;
    if (((m - 1) & (m - 2)) != 0)
        return NotPowerOfTwoPlusOne;

    const double twiceLast = 2.0 * frequencies.at(m - 1);
    double rate = identifySampleRate(twiceLast) * 1000.0; // the table in kHz
    if (!(rate > 0.0))
        rate = identifySampleRate(twiceLast / 1000.0) * 1000.0; // the table in Hz
    if (!(rate > 0.0))
        return RateNotIdentified;

    QVector<std::complex<float>> spectrum(m);
    for (int i = 0; i < m; ++i) {
        switch (m_columns) {
        case MagnitudePaPhase:
            spectrum[i] = polarValue(second.at(i), third.at(i));
            break;
        case MagnitudeDbPhase:
            // dB SPL re 20 uPa.
            spectrum[i] = polarValue(float(std::pow(10.0, second.at(i) / 20.0) * 2e-5), third.at(i));
            break;
        default:
            spectrum[i] = {float(second.at(i)), float(third.at(i))};
            break;
        }
        // A number beyond single precision becomes inf, a phase that large
        // a NaN: the user learns which row, not only that storing failed.
        if (!std::isfinite(spectrum[i].real()) || !std::isfinite(spectrum[i].imag())) {
            m_problemRow = i;
            return ValueOutOfRange;
        }
    }
    const SampledResult result{spectrum, ZevAlgo::SamplingMetaData(rate, m)};
    // The measurement list stores a curve with the energy centroid of its
    // impulse response and refuses one without: refused here instead, while
    // the user can still see why.
    if (!std::isfinite(ZevAlgo::energyCentroidTimeMs(result)))
        return NoImpulseResponse;
    m_result = result;
    return Ready;
}
