#pragma once

#include "samplingmetadata.h"

#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>

class StringTableModel;

// Turns a text table of a frequency response (exported by measurement
// software, a spreadsheet saved as CSV) into a sampled spectrum: 2^N + 1
// evenly spaced bins from 0 Hz to half the sample rate, the rate recognised
// from the last frequency (in Hz or kHz). The table is checked against that
// form, never resampled, and its values against what the measurement list
// can store: a Ready result is finite and has an impulse response.
//
// The file is read once and split at line feeds: as Latin-1 text, or by its
// byte order mark as UTF-8, UTF-16 or UTF-32 (the mark dropped); carriage
// returns are dropped. Every setting parses the kept lines again and tells the outcome through status() and
// resultChanged(). TextFileCurveImportDialog lets the user tune the settings.
// Column 1 is the frequency; columns 2 and 3 mean what columns() says.
// GUI thread only.
class TextFileCurveImporter : public QObject
{
    Q_OBJECT

public:
    // The outcome of the last load or parse; the texts are statusText's.
    enum Status {
        NotInitialized = 0,
        FileOpenFailed = 1,
        FileReadFailed = 2,
        NotNumeric = 3,
        ColumnsNotIdentified = 4,
        TooFewSamples = 5,
        NonLinearFrequencies = 6,
        NotPowerOfTwoPlusOne = 7,
        RateNotIdentified = 8,
        Ready = 9,
        // A row whose value does not fit a single-precision number (a level
        // of 1e300 dB, a phase of 1e300 degrees); problemRow() tells which.
        ValueOutOfRange = 10,
        // The values hold no impulse response that the measurement list can
        // take its offset from: all zero, or so small or so large that its
        // energy vanishes or overflows in single precision.
        NoImpulseResponse = 11,
        // A data row with more fields than the first row (a decimal comma
        // split at a comma separator, a column more further down): the
        // table is not what the first row says; problemRow() tells which.
        FieldCountDiffers = 12,
    };
    Q_ENUM(Status)

    // The meaning of columns 2 and 3 (and the caption set of the table).
    enum Columns {
        RealImag = 0,       // real and imaginary part in Pa
        MagnitudePaPhase = 1, // magnitude in Pa, phase in degrees
        MagnitudeDbPhase = 2, // level in dB SPL re 20 uPa, phase in degrees
    };
    Q_ENUM(Columns)

    // Files above this size are refused unread (status FileReadFailed).
    static constexpr qint64 maximumFileSize = 256 * 1024 * 1024;

    // Reads the file and parses it with the initial settings: no header
    // lines, comma separator, decimal dot, RealImag, footer not ignored.
    // A file that cannot be opened gives FileOpenFailed; an empty one, one
    // without a line feed, one above maximumFileSize or a device (no regular
    // file) FileReadFailed.
    // Emits nothing.
    explicit TextFileCurveImporter(const QString &path, QObject *parent = nullptr);
    ~TextFileCurveImporter() override;

    Status status() const { return m_status; }
    // The text of a status ("Ready for import", "Too few samples found" ...).
    static QString statusText(Status status);
    // The status line for the user: statusText(status()), which names the
    // row (and the file's line) at ValueOutOfRange and FieldCountDiffers.
    QString statusMessage() const;
    // At ValueOutOfRange the table row (from 1, as the preview counts) that
    // holds the value, at FieldCountDiffers the first row with more fields;
    // otherwise -1.
    int problemRow() const;
    // The file was read: the status is a parse outcome.
    bool isLoaded() const { return m_status > FileReadFailed; }
    // The text of a load failure (or NotInitialized); empty once loaded.
    QString errorString() const;

    // The table as split, for a preview: rows of fields, under the caption
    // set of the column layout. Owned by the importer.
    StringTableModel *model() const { return m_model; }

    // The spectrum at status Ready; otherwise no values, 48000 Hz, 0 points.
    const SampledResult &result() const { return m_result; }
    // The result's sampling at status Ready; otherwise sample rate -1 Hz and
    // 8193 points.
    ZevAlgo::SamplingMetaData resultSampling() const;

    // The fields of one line as the separator splits it, empty ones
    // dropped (the fast path for the dialog's three separators gives what
    // QString::split with the expression gives).
    QStringList splitLine(const QString &line) const;

public slots:
    // Skips the first n lines (negative: none); emits headerChanged with
    // them, joined by line feeds.
    void setHeaderLines(int n);
    void setColumnSeparator(const QRegularExpression &separator);
    // The number format: the C locale for a decimal dot, a German one for a
    // decimal comma. Only the locale's decimal mark is read, never a
    // thousands separator: a field written with the other mark ("46,875"
    // read with a dot) is no number. Infinities and NaN count as no number.
    void setLocale(const QLocale &locale);
    // A Columns value; the table takes its caption set.
    void setColumns(int layout);
    // Text after the data (the first row whose first three fields are not
    // all numbers, and the rest) is shown as footer instead of refusing the
    // table. A row before it with more fields than the first row refuses
    // the table all the same (FieldCountDiffers).
    void setIgnoreFooter(bool ignore);

signals:
    void headerChanged(const QString &header);
    void footerChanged(const QString &footer);
    void resultChanged();

private:
    Status parse();
    // Parses again and reports the result.
    void reparse();

    Status m_status = NotInitialized;
    QStringList m_lines;
    StringTableModel *m_model;
    QRegularExpression m_separator;
    QLocale m_locale;
    int m_columns = RealImag;
    int m_headerLines = 0;
    bool m_ignoreFooter = false;
    // The data row (from 0) of the last ValueOutOfRange or
    // FieldCountDiffers, and the number of fields of the latter's row.
    int m_problemRow = -1;
    int m_problemFields = 0;
    SampledResult m_result;
};
