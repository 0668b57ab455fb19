// The text-table parser: its rules as one table of cases (rows with more
// fields than the first refused, never cut), load failures,
// the values of the three column layouts against scipy.signal.freqz tables
// in every separator and decimal mark, values that a measurement list could
// not store (refused with their row, or stored by a real project), its
// signals, tables read with the other decimal mark (refused, never read with
// a thousands separator) and files with a byte order mark.
#include "measurementlistmodel.h"
#include "pythontool.h"
#include "stringtablemodel.h"
#include "textfilecurveimportdialog.h"
#include "textfilecurveimporter.h"
#include "workingproject.h"

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

using Status = TextFileCurveImporter::Status;

// `rows` lines "f,re,im" with frequencies evenly from 0 to `last`.
QStringList tableLines(int rows, double last, const QString &separator = QStringLiteral(","))
{
    // The preview counts the empty row after the final line feed, so a table of `rows` lines made
    // here and passed through text() shows rows + 1 preview rows.
    QStringList lines;
    for (int i = 0; i < rows; ++i) {
        // A table of one row would divide zero by zero, hence the fixed 0. Otherwise row i lies at
        // last * i / (rows - 1): 1025 rows up to 24000 put row 1 at 24000 / 1024 = 23.4375.
        const double f = rows > 1 ? last * i / (rows - 1) : 0.0;
        // The four texts go in with a single arg() call, so %2 is filled in both places and
        // nothing inserted is searched for markers again. Row 1 up to 24000 Hz becomes
        // "23.4375,1.001,-0.5".
        lines << QStringLiteral("%1%2%3%2%4").arg(QString::number(f, 'g', 12), separator,
                                                  QString::number(1.0 + i * 0.001), QString::number(-0.5));
    }
    return lines;
}

QByteArray text(const QStringList &lines)
{
    // Characters outside Latin-1 would be lost here, so the encoding tests that need them build
    // their bytes themselves. The closing line feed matters too: a single line without one is
    // refused at loading.
    return lines.join(QLatin1Char('\n')).toLatin1() + '\n';
}

// Nine rows "f,a,b" from 0 to 24000 Hz, every row `values` but row `at`
// (from 0), which holds `special`.
QByteArray nineRows(const QString &values, int at = -1, const QString &special = QString())
{
    // Nine is the smallest row count that rules_data() expects to be accepted. The default `at` of
    // -1 equals no index, so every row then holds `values`. The last frequency, 3000 * 8 = 24000,
    // gives a rate of 48 kHz.
    QStringList lines;
    for (int i = 0; i < 9; ++i)
        lines << QStringLiteral("%1,%2").arg(3000 * i).arg(i == at ? special : values);
    return text(lines);
}

// The table as spreadsheets write it: 1025 rows from 0 to 24 kHz, every
// value with three decimals and below 1000, so that each field read with
// the other mark would be a number with a thousands separator ("0,023" as
// 23, "24.000" as 24000, a rate of 48 kHz all the same). `comma` writes
// decimal commas; fields are joined by `separator`.
QByteArray threeDecimalsTable(bool comma, const QString &separator)
{
    QStringList lines;
    for (int i = 0; i < 1025; ++i) {
        // Rounding to three decimals must leave the first and last steps alike, or the table would
        // be refused as unevenly spaced. Here 24 / 1024 = 0.0234 is written as 0.023, and the last
        // step is 24.000 - 23.977 = 0.023.
        const QString f = QString::number(24.0 * i / 1024, 'f', 3);
        const QString re = QString::number(0.5 + 0.25 * std::cos(i * 0.01), 'f', 3);
        QString line = f + separator + re + separator + QStringLiteral("-0.004");
        // The replacement runs over the joined line, separators included, so `separator` must hold
        // no dot.
        if (comma)
            line.replace(QLatin1Char('.'), QLatin1Char(','));
        lines << line;
    }
    return text(lines);
}

// The frequencies given, the other columns constant.
QByteArray frequencyTable(const QList<double> &frequencies)
{
    // The rows are written in the order given, with nothing sorted or checked, so a case can
    // choose the first and last steps freely.
    QStringList lines;
    for (double f : frequencies)
        lines << QStringLiteral("%1,1.001,-0.5").arg(f);
    return text(lines);
}

} // namespace

// Each slot X with a partner X_data runs once per row that X_data adds; the pairing goes by name,
// so both must be renamed together. An importer is built anew for every row, and only the
// temporary directory and the list of freqz tables outlive a test function.
class TestTextFileCurveImporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void rules_data();
    void rules();
    void loadFailures_data();
    void loadFailures();
    void layouts_data();
    void layouts();
    void valuesThatCannotBeStored_data();
    void valuesThatCannotBeStored();
    void freqzTables_data();
    void freqzTables();
    void headerAndFooter();
    void unchangedSettingsParseNothing();
    void fastSplitMatchesTheExpression_data();
    void fastSplitMatchesTheExpression();
    void decimalMarks_data();
    void decimalMarks();
    void encodings_data();
    void encodings();

private:
    // The default name is reused, so each call replaces the table written before it. A test that
    // needs two files at once must name them.
    QString writeFile(const QByteArray &content, const QString &name = QStringLiteral("table.txt"));

    // Holds the tables written by the tests and those written by the Python script. The directory
    // is deleted with its contents when the test object goes.
    QTemporaryDir m_dir;
    // One object per table, naming its file, its file of expected values and the settings to read
    // it with. Filled by initTestCase() and read by freqzTables_data().
    QJsonArray m_freqzTables;
};

// Qt Test runs this once before the other slots and before their data functions, which is why
// freqzTables_data() can build its rows from what the script reports. If a check fails here, no
// test function runs.
void TestTextFileCurveImporter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The script writes its tables into m_dir and describes them as JSON in the output returned
    // here. SORVANE_SOURCE_DIR has to be a string literal, since it is joined to the path at
    // compile time.
    const QByteArray out = runPython(
        {QStringLiteral(SORVANE_SOURCE_DIR "/tests/orvdeveloper/measurements/freqz_tables.py"), QStringLiteral("write"),
         m_dir.path()},
        QByteArray());
    m_freqzTables = QJsonDocument::fromJson(out).array();
    // Output that is no JSON array parses to an empty one, so this check also catches a script
    // that failed, instead of leaving freqzTables() with nothing to compare.
    QVERIFY(m_freqzTables.size() >= 6);
}

QString TestTextFileCurveImporter::writeFile(const QByteArray &content, const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A failed open or a short write gives a null path, which the importer then cannot load, so
    // the test stops at its own checks and does not judge half a table.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QString();
    // `file` is closed and flushed by its destructor on return, before the caller can hand the
    // path to an importer.
    return path;
}

void TestTextFileCurveImporter::rules_data()
{
    // The values of each row are streamed in the order of these columns and must have exactly
    // their types, hence 48000.0 and not 48000 for the rate.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("headerLines");
    QTest::addColumn<int>("separator");   // index of the dialog's box: comma, semicolon, blanks
    QTest::addColumn<int>("decimal");     // dot, comma
    QTest::addColumn<bool>("ignoreFooter");
    // The number of a TextFileCurveImporter::Status. Among them 9 is Ready, 3 NotNumeric, 4
    // ColumnsNotIdentified and 12 FieldCountDiffers; a change in the order of that enumeration
    // shifts the numbers in the tables below.
    QTest::addColumn<int>("status");
    // Twice the last frequency, moved to a standard rate when near one. A refused table has -1
    // here and 8193 as its points, whatever the file holds.
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("points");
    // Header lines are not counted, the empty row after the last line feed is, and so are rows of
    // a refused table. With the footer ignored and a table accepted, only the data rows remain.
    QTest::addColumn<int>("tableRows");   // rows the preview shows

    const QByteArray hz = text(tableLines(1025, 24000));
    QTest::newRow("Hz, 0 to 24000 in steps of 23.4375") << hz << 0 << 0 << 0 << false << 9 << 48000.0 << 1025 << 1026;
    QTest::newRow("kHz, 0 to 24") << text(tableLines(1025, 24)) << 0 << 0 << 0 << false << 9 << 48000.0 << 1025 << 1026;
    // 2 * 22.05 kHz = 44.1 kHz, so a last frequency with decimals is recognised as kHz just as the
    // whole number 24 is.
    QTest::newRow("22.05 kHz is 44.1 kHz") << text(tableLines(1025, 22.05)) << 0 << 0 << 0 << false << 9 << 44100.0
                                            << 1025 << 1026;
    // 2 * 21000 = 42000 Hz, which is 2100 Hz or 4.8 % below 44100 and still taken as that rate.
    // The next case, 40000 Hz, is 9.3 % below and refused, so the tolerance lies between the two.
    QTest::newRow("21000 Hz, 4.8 % below 44.1 kHz") << text(tableLines(1025, 21000)) << 0 << 0 << 0 << false << 9
                                                    << 44100.0 << 1025 << 1026;
    QTest::newRow("20000 Hz, 9.3 % from 44.1 kHz") << text(tableLines(1025, 20000)) << 0 << 0 << 0 << false << 8
                                                   << -1.0 << 8193 << 1026;
    QTest::newRow("192 kHz") << text(tableLines(65, 96000)) << 0 << 0 << 0 << false << 9 << 192000.0 << 65 << 66;
    // The accepted tables have 9, 65 or 1025 rows, a power of two plus one. 1024 rows break that
    // rule (status 7), while 8 rows get a status of their own (5).
    QTest::newRow("1024 rows") << text(tableLines(1024, 24000)) << 0 << 0 << 0 << false << 7 << -1.0 << 8193 << 1025;
    QTest::newRow("8 rows") << text(tableLines(8, 24000)) << 0 << 0 << 0 << false << 5 << -1.0 << 8193 << 9;
    QTest::newRow("9 rows") << text(tableLines(9, 24000)) << 0 << 0 << 0 << false << 9 << 48000.0 << 9 << 10;
    // The steps compared are 10 - 0 = 10 and 24000 - 23988 = 12, which differ by 20 % and are
    // refused. In the next case the last step is 24000 - 23989.1 = 10.9, 9 % more than the first,
    // and passes. The steps of about 5000 between them play no part.
    QTest::newRow("first step 10, last step 12")
        << frequencyTable({0, 10, 5000, 10000, 15000, 20000, 23000, 23988, 24000}) << 0 << 0 << 0 << false << 6
        << -1.0 << 8193 << 10;
    QTest::newRow("first step 10, last step 10.9")
        << frequencyTable({0, 10, 5000, 10000, 15000, 20000, 23000, 23989.1, 24000}) << 0 << 0 << 0 << false << 9
        << 48000.0 << 9 << 10;

    const QStringList data = tableLines(1025, 24000);
    // The preview keeps what follows the data: 1025 rows, two lines of text and the empty row make
    // 1028. Once the footer is ignored the same file is Ready and shows 1025.
    QTest::newRow("text after the data") << text(data + QStringList{"END", "remark"}) << 0 << 0 << 0 << false << 3
                                         << -1.0 << 8193 << 1028;
    QTest::newRow("text after the data, footer ignored") << text(data + QStringList{"END", "remark"}) << 0 << 0 << 0
                                                         << true << 9 << 48000.0 << 1025 << 1025;
    QTest::newRow("numbers after the footer are not read") << text(data + QStringList{"END", "1,2,3"}) << 0 << 0 << 0
                                                           << true << 9 << 48000.0 << 1025 << 1025;
    // The seven rows behind the blank line start again at 0 Hz and are not read as data, yet they
    // are shown: 1025 + 1 + 7 + 1 = 1034.
    QTest::newRow("a blank line ends the data") << text(data + QStringList{""} + tableLines(7, 9)) << 0 << 0 << 0
                                                << false << 9 << 48000.0 << 1025 << 1034;
    // The columns are identified from the first row, and an empty one has no fields, so the good
    // rows behind it do not help.
    QTest::newRow("blank first line") << text(QStringList{""} + data) << 0 << 0 << 0 << false << 4 << -1.0 << 8193
                                      << 1027;

    QStringList german;
    // The order of the two replacements matters: were the dots turned into commas first, the
    // second step would make semicolons of the decimal commas as well.
    for (const QString &line : data)
        german << QString(line).replace(QLatin1Char(','), QLatin1Char(';')).replace(QLatin1Char('.'), QLatin1Char(','));
    // Row 1 proves that the conversion kept separators and decimal marks apart, before the cases
    // below rely on it.
    QVERIFY(german.at(1).contains(QStringLiteral("23,4375;1,001;-0,5")));
    QTest::newRow("decimal comma, semicolons") << text(german) << 0 << 1 << 1 << false << 9 << 48000.0 << 1025 << 1026;
    QTest::newRow("decimal comma read with a dot") << text(german) << 0 << 1 << 0 << false << 3 << -1.0 << 8193 << 1026;
    // The first row is "0;1;-0,5", which splits at its only comma into "0;1;-0" and "5". Two
    // fields are no three columns, so the table is refused before any number is read.
    QTest::newRow("decimal comma split at commas") << text(german) << 0 << 0 << 1 << false << 4 << -1.0 << 8193
                                                   << 1026;
    QTest::newRow("decimal dot read with a comma") << hz << 0 << 0 << 1 << false << 3 << -1.0 << 8193 << 1026;

    QStringList wide = data;
    // Starts at 1 so that the first row keeps three fields and the columns are identified; only
    // then can a later row differ from it.
    for (int i = 1; i < wide.size(); ++i)
        wide[i] += QStringLiteral(",7,8");
    // A later row with more fields is no row of a three-column table: refused
    // (FieldCountDiffers), never cut to its first three fields, with the
    // footer ignored too.
    QTest::newRow("later rows of five fields") << text(wide) << 0 << 0 << 0 << false << 12 << -1.0 << 8193 << 1026;
    QTest::newRow("later rows of five fields, footer ignored") << text(wide) << 0 << 0 << 0 << true << 12 << -1.0
                                                               << 8193 << 1026;
    QStringList fourth = data;
    // A single row far down the table is enough. The text in it must not be taken for the start of
    // a footer either, although the footer is ignored here.
    fourth[1000] += QStringLiteral(",remark");
    QTest::newRow("a later row with a fourth field of text") << text(fourth) << 0 << 0 << 0 << true << 12 << -1.0
                                                             << 8193 << 1026;
    // Decimal commas split at commas, the first row whole numbers: "0,0,0",
    // then "3000,0,5,0,25" (once Ready with 0 and 5 for 0.5 and 0.25).
    QStringList commaSplit{QStringLiteral("0,0,0")};
    for (int i = 1; i < 9; ++i)
        commaSplit << QStringLiteral("%1,0,5,0,25").arg(3000 * i);
    // Whole numbers read the same with either decimal mark, so the mark cannot reveal the wrong
    // split; the field count has to, in all four combinations.
    for (const int decimal : {0, 1}) {
        for (const bool footer : {false, true}) {
            QTest::addRow("decimal commas split at commas, read with a %s, footer %s", decimal ? "comma" : "dot",
                          footer ? "ignored" : "read")
                << text(commaSplit) << 0 << 0 << decimal << footer << 12 << -1.0 << 8193 << 10;
        }
    }
    // Semicolons and decimal dots, five fields from the second row on.
    QStringList semicolons{QStringLiteral("0;0.5;0.25")};
    // The counterpart with valid decimals: every field is a proper number, and the refusal rests
    // on the count of fields alone.
    for (int i = 1; i < 9; ++i)
        semicolons << QStringLiteral("%1;0.5;0.25;1.5;2.5").arg(3000 * i);
    for (const bool footer : {false, true}) {
        QTest::addRow("semicolons, later rows of five fields, footer %s", footer ? "ignored" : "read")
            << text(semicolons) << 0 << 1 << 0 << footer << 12 << -1.0 << 8193 << 10;
    }
    // The rows after a footer are no data rows, whatever their fields.
    QTest::newRow("five fields after the footer") << text(data + QStringList{"END", "1,2,3,4,5"}) << 0 << 0 << 0
                                                  << true << 9 << 48000.0 << 1025 << 1025;
    QStringList shortRow = data;
    // 500 * 23.4375 = 11718.75, so the frequency is the regular one and only the missing field is
    // at fault. Too few fields count as NotNumeric (3), unlike too many (12).
    shortRow[500] = QStringLiteral("11718.75,1");
    QTest::newRow("a later row of two fields") << text(shortRow) << 0 << 0 << 0 << false << 3 << -1.0 << 8193 << 1026;
    // The other way round from the cases above: with five fields in the first row the columns are
    // not identified at all (4).
    QTest::newRow("first row of five fields") << text(QStringList{data.at(0) + ",7,8"} + data.mid(1)) << 0 << 0 << 0
                                              << false << 4 << -1.0 << 8193 << 1026;

    // The micro sign is one byte above 0x7f in Latin-1, so the header also covers a file that is
    // neither ASCII nor valid UTF-8. Neither line splits into three fields at commas, which gives
    // status 4 when they are read as data.
    const QStringList header{QStringLiteral("Frequenzgang \xb5V"), QStringLiteral("f;re;im")};
    QTest::newRow("two header lines skipped") << text(header + data) << 2 << 0 << 0 << false << 9 << 48000.0 << 1025
                                              << 1026;
    QTest::newRow("two header lines read") << text(header + data) << 0 << 0 << 0 << false << 4 << -1.0 << 8193 << 1028;
    // Skipping more lines than the file has leaves an empty table: no rows in the preview, not
    // even the empty last one, and no columns to identify.
    QTest::newRow("header beyond the file") << text(tableLines(9, 24)) << 99 << 0 << 0 << false << 4 << -1.0 << 8193
                                            << 0;

    QStringList nan = data;
    // The frequency stays the regular 3 * 23.4375 = 70.3125, so that the word in the second column
    // is the only reason for the refusal.
    nan[3] = QStringLiteral("70.3125,nan,0");
    QTest::newRow("nan is no number") << text(nan) << 0 << 0 << 0 << false << 3 << -1.0 << 8193 << 1026;
    QStringList inf = data;
    inf[3] = QStringLiteral("70.3125,1,-inf");
    QTest::newRow("inf is no number") << text(inf) << 0 << 0 << 0 << false << 3 << -1.0 << 8193 << 1026;

    // A run of blanks and tabs has to count as one separator; if each character separated, empty
    // fields would appear between the numbers.
    QTest::newRow("blanks and tabs") << text(tableLines(1025, 24000, QStringLiteral(" \t  "))) << 0 << 2 << 0 << false
                                     << 9 << 48000.0 << 1025 << 1026;
    QTest::newRow("blanks, read at commas") << text(tableLines(1025, 24000, QStringLiteral(" "))) << 0 << 0 << 0
                                            << false << 4 << -1.0 << 8193 << 1026;
    // The carriage return stands right behind the last number of each row and must not spoil it,
    // nor add rows to the preview.
    QTest::newRow("carriage returns") << data.join(QStringLiteral("\r\n")).toLatin1() + "\r\n" << 0 << 0 << 0 << false
                                      << 9 << 48000.0 << 1025 << 1026;
    // The length is given because a QByteArray built from the literal alone would end at the NUL.
    // The line with the NUL is skipped as the one header line, and the rows after it must still be
    // complete.
    QTest::newRow("NUL bytes are characters") << QByteArray("\0\n", 2).append(hz) << 1 << 0 << 0 << false << 9 << 48000.0
                                              << 1025 << 1026;
    // The line end makes this file loadable, and it is refused only for having too few rows. The
    // same kind of line without one fails in loadFailures() already.
    QTest::newRow("one line with a line end") << QByteArray("1,2,3\n") << 0 << 0 << 0 << false << 5 << -1.0 << 8193
                                              << 2;
}

void TestTextFileCurveImporter::rules()
{
    QFETCH(QByteArray, content);
    QFETCH(int, headerLines);
    QFETCH(int, separator);
    QFETCH(int, decimal);
    QFETCH(bool, ignoreFooter);
    QFETCH(int, status);
    QFETCH(double, rate);
    QFETCH(int, points);
    QFETCH(int, tableRows);

    TextFileCurveImporter importer(writeFile(content));
    // Checks the model's signals and indexes at each reset the setters below cause, and reports a
    // violation as a test failure. Declared after the importer, it is destroyed before the model
    // it watches.
    QAbstractItemModelTester tester(importer.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(importer.isLoaded());
    QCOMPARE(importer.errorString(), QString());
    // Each setter that changes something parses the table again, so the importer passes through
    // intermediate states. Only the state after the last setter is compared with the row.
    importer.setHeaderLines(headerLines);
    importer.setColumnSeparator(TextFileCurveImportDialog::separatorForIndex(separator));
    importer.setLocale(TextFileCurveImportDialog::localeForIndex(decimal));
    importer.setIgnoreFooter(ignoreFooter);

    QCOMPARE(int(importer.status()), status);
    QCOMPARE(importer.resultSampling().sampleRate, rate);
    QCOMPARE(importer.resultSampling().pointCount, points);
    QCOMPARE(importer.model()->rowCount(), tableRows);
    // A new case that is Ready must therefore hold 1.001 and -0.5 in its second data row, as
    // tableLines() and frequencyTable() write them.
    if (status == TextFileCurveImporter::Ready) {
        QCOMPARE(importer.result().first.size(), points);
        QCOMPARE(importer.result().second, ZevAlgo::SamplingMetaData(rate, points));
        // Row 1 of tableLines: 1.001 - 0.5i.
        QCOMPARE(importer.result().first.at(1), std::complex<float>(1.001f, -0.5f));
    } else {
        // A refused table hands out no partial values, and its sampling is that of the shared
        // empty result, so a caller cannot mistake it for a curve.
        QVERIFY(importer.result().first.isEmpty());
        QCOMPARE(importer.result().second, emptySampledResult().second);
    }
}

void TestTextFileCurveImporter::loadFailures_data()
{
    QTest::addColumn<QByteArray>("content");  // null: no file at all
    QTest::addColumn<qint64>("size");         // > 0: a sparse file of that size; < 0: content is a path
    QTest::addColumn<int>("status");

    // Null and empty differ here: QByteArray() means that no file is written, QByteArray("") that
    // an empty one is. The first fails at opening (1), the second at reading (2).
    QTest::newRow("no file") << QByteArray() << qint64(0) << 1;
    QTest::newRow("empty file") << QByteArray("") << qint64(0) << 2;
    QTest::newRow("one line without a line end") << QByteArray("0,1,0") << qint64(0) << 2;
    // One byte above the limit, so the size alone is at fault; the first line would be readable.
    QTest::newRow("above 256 MB") << QByteArray("0,1,0\n") << TextFileCurveImporter::maximumFileSize + 1 << 2;
    // Such a device reports no useful size, so a check of the file size before reading cannot stop
    // it; the reading itself has to be bounded.
    QTest::newRow("a device that never ends") << QByteArray("/dev/zero") << qint64(-1) << 2;
}

void TestTextFileCurveImporter::loadFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, size);
    QFETCH(int, status);

    // Nothing in this test creates this file, so the path stays valid for the case without a file.
    QString path = m_dir.filePath(QStringLiteral("missing.txt"));
    if (size < 0) {
        path = QString::fromLatin1(content);
    } else if (!content.isNull()) {
        path = writeFile(content, QStringLiteral("load.txt"));
        if (size > 0) {
            QFile file(path);
            QVERIFY(file.resize(size)); // sparse: nothing is written
        }
    }
    // The constructor already loads the file, so the status can be checked without any setter
    // being called.
    TextFileCurveImporter importer(path);
    QCOMPARE(int(importer.status()), status);
    QVERIFY(!importer.isLoaded());
    QCOMPARE(importer.errorString(), TextFileCurveImporter::statusText(importer.status()));
    // Only the statuses 1 and 2 occur in the data, hence the choice between two texts. The
    // comparison above ties errorString() to statusText(), this one to the wording itself.
    QCOMPARE(importer.errorString(), status == 1 ? QStringLiteral("File open failed.") : QStringLiteral("File read failed."));
    QCOMPARE(importer.model()->rowCount(), 0);
    QVERIFY(importer.result().first.isEmpty());
    QCOMPARE(importer.resultSampling().sampleRate, -1.0);
    // The sparse file would otherwise stay in the directory at its full apparent size until the
    // tests end.
    if (size > 0)
        QFile::remove(path);
}

void TestTextFileCurveImporter::layouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("real");
    QTest::addColumn<double>("imag");

    // Layout 0 takes the two columns as they are, 1 reads magnitude in Pa and phase in degrees, 2
    // level in dB SPL and phase in degrees.
    QTest::newRow("real and imaginary part") << 0 << "0.25,-0.125" << 0.25 << -0.125;
    QTest::newRow("2 Pa at 90 degrees") << 1 << "2,90" << 0.0 << 2.0;
    QTest::newRow("0.5 Pa at -180 degrees") << 1 << "0.5,-180" << -0.5 << 0.0;
    // The level refers to 20 µPa: 2e-5 * 10^(94 / 20) is about 1.0024 Pa. The next case is 20 dB
    // lower, so a tenth of that, and its 45 degrees share it equally: 0.10024 * 0.7071 = 0.0709 in
    // both parts.
    QTest::newRow("94 dB SPL at 0 degrees") << 2 << "94,0" << 2e-5 * std::pow(10.0, 94.0 / 20.0) << 0.0;
    QTest::newRow("74 dB SPL at 45 degrees") << 2 << "74,45" << 0.1002374467 * M_SQRT1_2 << 0.1002374467 * M_SQRT1_2;
}

void TestTextFileCurveImporter::layouts()
{
    QFETCH(int, layout);
    QFETCH(QString, row);
    QFETCH(double, real);
    QFETCH(double, imag);

    QStringList lines;
    // Frequencies 0, 3, ... 24 are read as kHz, which gives the 48000 Hz and 9 points expected
    // below for every layout.
    for (int i = 0; i < 9; ++i)
        lines << QStringLiteral("%1,%2").arg(i * 3).arg(row);
    TextFileCurveImporter importer(writeFile(text(lines)));
    QSignalSpy result(&importer, &TextFileCurveImporter::resultChanged);
    importer.setColumns(layout);
    // Layout 0 is what the importer starts with, so setting it changes nothing and sends no
    // signal.
    QCOMPARE(result.count(), layout == 0 ? 0 : 1);
    QCOMPARE(importer.model()->headerSet(), layout);
    QCOMPARE(importer.status(), TextFileCurveImporter::Ready);
    QCOMPARE(importer.resultSampling(), ZevAlgo::SamplingMetaData(48000.0, 9));
    // All nine rows hold the same pair, so every value is compared with the same result. The
    // margin of 1e-6 covers single precision and the sine of 180 degrees not being exactly zero.
    for (const std::complex<float> &value : importer.result().first) {
        QVERIFY2(std::abs(value.real() - real) < 1e-6 && std::abs(value.imag() - imag) < 1e-6,
                 qPrintable(QStringLiteral("(%1, %2)").arg(value.real()).arg(value.imag())));
    }
}

void TestTextFileCurveImporter::valuesThatCannotBeStored_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("headerLines");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // the status line

    const auto outOfRange = [](int row, int line) {
        return QStringLiteral("Value out of range in row %1 (line %2 of the file)").arg(row).arg(line);
    };
    const QString noImpulse = QStringLiteral("The values give no impulse response (all zero, too small or too large)");
    const QString ready = QStringLiteral("Ready for import");

    // Beyond single precision: inf, or a NaN from the angle.
    QTest::newRow("real part 1e300") << nineRows("1,0", 3, "1e300,0") << 0 << 0 << 10 << outOfRange(4, 4);
    QTest::newRow("imaginary part -1e39") << nineRows("1,0", 8, "1,-1e39") << 0 << 0 << 10 << outOfRange(9, 9);
    QTest::newRow("magnitude 1e300 Pa") << nineRows("1,0", 0, "1e300,0") << 0 << 1 << 10 << outOfRange(1, 1);
    QTest::newRow("phase 1e300 degrees") << nineRows("1,0", 6, "1,1e300") << 0 << 1 << 10 << outOfRange(7, 7);
    QTest::newRow("level 1e300 dB") << nineRows("94,0", 3, "1e300,0") << 0 << 2 << 10 << outOfRange(4, 4);
    // 2e-5 * 10^(900 / 20) = 2e40, a fine double but beyond the largest float of about 3.4e38. The
    // field is a valid number and becomes too large only by the conversion from dB.
    QTest::newRow("level 900 dB, 2e40 Pa") << nineRows("94,0", 5, "900,0") << 0 << 2 << 10 << outOfRange(6, 6);
    QTest::newRow("phase 1e300 degrees after two header lines")
        << QByteArray("Frequency response\nf,L,phi\n") + nineRows("94,0", 4, "94,1e300") << 2 << 2 << 10
        << outOfRange(5, 7);
    // Rows 3 and 9 are both out of range; the message must name the earlier one.
    QTest::newRow("the first of two rows out of range") << nineRows("94,0", 2, "1e300,0").replace("24000,94,0", "24000,1e300,0")
                                                     << 0 << 2 << 10 << outOfRange(3, 3);

    // A row with more fields than the first, named with its line.
    const auto moreFields = [](int fields, int row, int line) {
        return QStringLiteral("%1 fields instead of 3 in row %2 (line %3 of the file)").arg(fields).arg(row).arg(line);
    };
    // "12000,0,5,0,25" has five fields, where nineRows() with "1,0" has three.
    QTest::newRow("five fields in row 5") << nineRows("1,0", 4, "0,5,0,25") << 0 << 0 << 12 << moreFields(5, 5, 5);
    QTest::newRow("four fields in the last row after two header lines")
        << QByteArray("Frequency response\nf,L,phi\n") + nineRows("94,0", 8, "94,0,0") << 2 << 2 << 12
        << moreFields(4, 9, 11);

    // Single-precision numbers whose impulse response has no energy, or an
    // energy beyond single precision: nothing to take the offset from.
    QTest::newRow("all zero") << nineRows("0,0") << 0 << 0 << 11 << noImpulse;
    QTest::newRow("level -1e300 dB everywhere, 0 Pa") << nineRows("-1e300,0") << 0 << 2 << 11 << noImpulse;
    // The value itself fits a float, but its square, 1e-60, is below the smallest one and becomes
    // 0.
    QTest::newRow("1e-30 Pa everywhere, energy 0 in floats") << nineRows("1e-30,0") << 0 << 0 << 11 << noImpulse;
    // Just below the float limit of 3.4e38, so no value is out of range and no row is named; the
    // square overflows.
    QTest::newRow("3e38 Pa in one row, energy inf in floats") << nineRows("0,0", 4, "3e38,0") << 0 << 0 << 11
                                                              << noImpulse;
    // 2e-5 * 10^(850 / 20) is about 6e37, which a float holds, while its square does not. So this
    // gets status 11, where the 900 dB above get 10.
    QTest::newRow("level 850 dB everywhere") << nineRows("850,0") << 0 << 2 << 11 << noImpulse;

    // Large and small, but stored.
    QTest::newRow("1e15 Pa everywhere") << nineRows("1e15,-1e15") << 0 << 0 << 9 << ready;
    QTest::newRow("1e-15 Pa everywhere") << nineRows("1e-15,0") << 0 << 0 << 9 << ready;
    QTest::newRow("phase 1e38 degrees, a finite angle") << nineRows("1,0", 2, "1,1e38") << 0 << 1 << 9 << ready;
    // One silent row is no obstacle, since the other eight give the response its energy.
    QTest::newRow("level -1e300 dB in one row, 0 Pa") << nineRows("94,0", 2, "-1e300,0") << 0 << 2 << 9 << ready;
    // Only the first and last steps and the last frequency are read.
    QTest::newRow("middle frequency 1e300") << nineRows("1,0").replace("12000,", "1e300,") << 0 << 0 << 9 << ready;

    // Neither is a number of the table.
    QTest::newRow("last frequency 1e300") << nineRows("1,0").replace("24000,", "1e300,") << 0 << 0 << 6
                                          << QStringLiteral("Non-linearly spaced frequency vector: unsupported");
    QTest::newRow("1e400, beyond double") << nineRows("1,0", 3, "1e400,0") << 0 << 0 << 3
                                          << QStringLiteral("Some values couldn't be identified as numbers");
}

// A table the importer calls Ready is stored by the measurement list; every
// table the list would refuse is refused in the status line, with the row
// when one value is at fault.
void TestTextFileCurveImporter::valuesThatCannotBeStored()
{
    QFETCH(QByteArray, content);
    QFETCH(int, headerLines);
    QFETCH(int, layout);
    QFETCH(int, status);
    QFETCH(QString, message);

    TextFileCurveImporter importer(writeFile(content));
    importer.setHeaderLines(headerLines);
    importer.setColumns(layout);
    QCOMPARE(int(importer.status()), status);
    QCOMPARE(importer.statusMessage(), message);
    // Every row is still shown.
    QCOMPARE(importer.model()->rowCount(), 9 + 1);
    const QRegularExpression rowNumber(QStringLiteral("in row (\\d+)"));
    const QRegularExpressionMatch match = rowNumber.match(message);
    // The expected row is taken from the message itself, so the text and problemRow() cannot drift
    // apart. A message that names no row goes with -1.
    QCOMPARE(importer.problemRow(), match.hasMatch() ? match.captured(1).toInt() : -1);

    WorkingProject project;
    QVERIFY(project.isValid());
    MeasurementListModel *list = project.db()->extraMeasurementListModel();
    // A refused table has nothing to offer the list; checking that the result is empty is all that
    // remains.
    if (status != TextFileCurveImporter::Ready) {
        QVERIFY(importer.result().first.isEmpty());
        QCOMPARE(importer.resultSampling().sampleRate, -1.0);
        return;
    }
    QCOMPARE(importer.resultSampling(), ZevAlgo::SamplingMetaData(48000.0, 9));
    // Ready is a promise that the list accepts the curve. This stores it in a real project, where
    // a Ready table that the list refuses would show up.
    QCOMPARE(list->importCurve(QStringLiteral("table.txt"), importer.result()), 0);
    QCOMPARE(list->rowCount(), 1);
}

void TestTextFileCurveImporter::freqzTables_data()
{
    QTest::addColumn<QJsonObject>("table");
    // The rows exist only because initTestCase() has filled the array by now. Each is named after
    // its file.
    for (const QJsonValue &table : m_freqzTables)
        QTest::newRow(qPrintable(table.toObject().value(QStringLiteral("file")).toString())) << table.toObject();
}

void TestTextFileCurveImporter::freqzTables()
{
    QFETCH(QJsonObject, table);
    const int points = table.value(QStringLiteral("points")).toInt();
    const double rate = table.value(QStringLiteral("rate")).toDouble();

    TextFileCurveImporter importer(m_dir.filePath(table.value(QStringLiteral("file")).toString()));
    // The script gives separator and decimal mark as the indexes of the dialog's boxes, so the
    // tables are read with the same settings a user would pick there.
    importer.setColumnSeparator(TextFileCurveImportDialog::separatorForIndex(table.value(QStringLiteral("separator")).toInt()));
    importer.setLocale(TextFileCurveImportDialog::localeForIndex(table.value(QStringLiteral("decimal")).toInt()));
    importer.setColumns(table.value(QStringLiteral("layout")).toInt());
    QCOMPARE(importer.status(), TextFileCurveImporter::Ready);
    QCOMPARE(importer.resultSampling(), ZevAlgo::SamplingMetaData(rate, points));

    QFile file(m_dir.filePath(table.value(QStringLiteral("values")).toString()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file is a plain dump of double pairs in real, imaginary order. Its size must match
    // exactly before the copy, which would otherwise run past the end of `expected` or leave part
    // of it unset.
    QCOMPARE(bytes.size(), points * int(sizeof(std::complex<double>)));
    QVector<std::complex<double>> expected(points);
    std::memcpy(expected.data(), bytes.constData(), size_t(bytes.size()));
    // The largest magnitude sets the absolute part of the error allowed below.
    double peak = 0.0;
    for (const auto &v : expected)
        peak = std::max(peak, std::abs(v));
    const QVector<std::complex<float>> &values = importer.result().first;
    QCOMPARE(values.size(), points);
    for (int i = 0; i < points; ++i) {
        // Ten digits in the file, float32 in the result.
        const double error = std::abs(std::complex<double>(values.at(i)) - expected.at(i));
        // A purely relative margin would fail in bins near zero, where the rounding of the file
        // outweighs the value; the share of the peak allows for those. With a peak of 1, a bin of
        // 0.5 may be off by 1.1e-6.
        QVERIFY2(error <= 2e-6 * std::abs(expected.at(i)) + 1e-7 * peak,
                 qPrintable(QStringLiteral("bin %1: (%2, %3), freqz (%4, %5)")
                                .arg(i)
                                .arg(values.at(i).real())
                                .arg(values.at(i).imag())
                                .arg(expected.at(i).real())
                                .arg(expected.at(i).imag())));
    }
}

void TestTextFileCurveImporter::headerAndFooter()
{
    const QStringList header{QStringLiteral("Measurement export"), QStringLiteral("Frequency, Re, Im")};
    const QStringList data = tableLines(9, 24);
    TextFileCurveImporter importer(writeFile(text(header + data + QStringList{"END", "12,1,2"})));
    // "Measurement export" holds no comma and so splits into a single field.
    QCOMPARE(importer.status(), TextFileCurveImporter::ColumnsNotIdentified);
    // The spies come after the constructor, so they count only what the setters below send.
    QSignalSpy headers(&importer, &TextFileCurveImporter::headerChanged);
    QSignalSpy footers(&importer, &TextFileCurveImporter::footerChanged);
    QSignalSpy results(&importer, &TextFileCurveImporter::resultChanged);
    // A spy knows only its own signal. The shared list records the order between the three.
    QStringList order;
    connect(&importer, &TextFileCurveImporter::headerChanged, this, [&order] { order << "header"; });
    connect(&importer, &TextFileCurveImporter::footerChanged, this, [&order] { order << "footer"; });
    connect(&importer, &TextFileCurveImporter::resultChanged, this, [&order] { order << "result"; });

    importer.setHeaderLines(1);
    // takeFirst() removes the signal, so the next such check sees the one sent by the next setter.
    QCOMPARE(headers.takeFirst().at(0).toString(), header.at(0));
    // The captions split into three fields that are no numbers.
    QCOMPARE(importer.status(), TextFileCurveImporter::NotNumeric);
    importer.setHeaderLines(2);
    // The header lines are joined by a line feed, with none after the last, unlike the footer text
    // below.
    QCOMPARE(headers.takeFirst().at(0).toString(), header.join(QLatin1Char('\n')));
    QCOMPARE(importer.status(), TextFileCurveImporter::NotNumeric);
    QCOMPARE(footers.count(), 0); // a refused table takes no footer
    // One result signal for each of the two changes, although the status was NotNumeric both
    // times.
    QCOMPARE(results.count(), 2);

    order.clear();
    importer.setIgnoreFooter(true);
    // The footer is announced before the result, so a receiver of resultChanged can already have
    // the new footer text.
    QCOMPARE(order, (QStringList{"footer", "result"}));
    QCOMPARE(importer.status(), TextFileCurveImporter::Ready);
    QCOMPARE(footers.takeFirst().at(0).toString(), QStringLiteral("END\n12,1,2\n"));
    QCOMPARE(importer.model()->rowCount(), 9);
    // Index 8 is the ninth and last data row, at 24 kHz: the cut falls exactly between it and
    // "END".
    QCOMPARE(importer.model()->data(importer.model()->index(8, 0)).toString(), QStringLiteral("24"));

    order.clear();
    importer.setHeaderLines(0);
    // With the header read as data again the table is refused, and a refused table sends no
    // footer.
    QCOMPARE(order, (QStringList{"header", "result"}));
    QCOMPARE(headers.takeFirst().at(0).toString(), QString());
}

void TestTextFileCurveImporter::unchangedSettingsParseNothing()
{
    TextFileCurveImporter importer(writeFile(text(tableLines(9, 24))));
    QSignalSpy results(&importer, &TextFileCurveImporter::resultChanged);
    QSignalSpy resets(importer.model(), &QAbstractItemModel::modelReset);
    importer.setHeaderLines(0);
    // A negative count is treated as 0 and is therefore no change either.
    importer.setHeaderLines(-3);
    // This is a newly built expression, equal to the current one, so settings have to be compared
    // by value.
    importer.setColumnSeparator(TextFileCurveImportDialog::separatorForIndex(0));
    importer.setLocale(QLocale::c());
    importer.setColumns(0);
    importer.setIgnoreFooter(false);
    QCOMPARE(results.count(), 0);
    QCOMPARE(resets.count(), 0);
    // A real change sends exactly one signal and one reset, which also proves that the spies were
    // able to count.
    importer.setColumns(1);
    QCOMPARE(results.count(), 1);
    QCOMPARE(resets.count(), 1);
}

void TestTextFileCurveImporter::fastSplitMatchesTheExpression_data()
{
    QTest::addColumn<int>("separator");
    QTest::addColumn<QString>("line");
    // Characters that definitions of white space may treat differently, among them the no-break
    // space. The literal is broken after \xa0, \x85 and the like because a following letter such
    // as b or c would be read as another hex digit.
    const QString odd = QString::fromLatin1("a\xa0" "b\x85" "c\td\x0b" "e\x1c" "f\x0c" "g\r");
    for (int separator : {0, 1, 2}) {
        for (const QString &line : {QStringLiteral("1,2;3 4"), QStringLiteral(",,;; ,1,, ;2;"), QString(),
                                    QStringLiteral("   "), odd}) {
            QTest::addRow("separator %d: \"%s\"", separator, qPrintable(line.toHtmlEscaped())) << separator << line;
        }
    }
}

void TestTextFileCurveImporter::fastSplitMatchesTheExpression()
{
    QFETCH(int, separator);
    QFETCH(QString, line);
    // The table only gives the importer something to load; the lines tested go straight to
    // splitLine().
    TextFileCurveImporter importer(writeFile(text(tableLines(9, 24))));
    const QRegularExpression expression = TextFileCurveImportDialog::separatorForIndex(separator);
    importer.setColumnSeparator(expression);
    // The plain split by the same expression is the reference. Empty parts are dropped, so
    // neighbouring separators give no field and an empty line gives an empty list.
    QCOMPARE(importer.splitLine(line), line.split(expression, Qt::SkipEmptyParts));
}

void TestTextFileCurveImporter::decimalMarks_data()
{
    QTest::addColumn<int>("separator"); // index of the dialog's box: comma, semicolon, blanks
    QTest::addColumn<bool>("written");  // decimal comma written
    QTest::addColumn<bool>("read");     // decimal comma read
    QTest::addColumn<int>("status");

    const char *separatorNames[] = {"commas", "semicolons", "blanks"};
    const char *markNames[] = {"dot", "comma"};
    for (int separator : {0, 1, 2}) {
        for (bool written : {false, true}) {
            // A decimal comma between commas splits each number in two.
            if (separator == 0 && written)
                continue;
            for (bool read : {false, true}) {
                QTest::addRow("%s written, %s read, %s", markNames[written], markNames[read],
                              separatorNames[separator])
                    << separator << written << read
                    << int(written == read ? TextFileCurveImporter::Ready : TextFileCurveImporter::NotNumeric);
            }
        }
    }
}

// A table is read with the decimal mark it was written with, or refused:
// never with the other mark taken as a thousands separator, which made
// every level 1000 times too large and the kHz column Hz.
void TestTextFileCurveImporter::decimalMarks()
{
    QFETCH(int, separator);
    QFETCH(bool, written);
    QFETCH(bool, read);
    QFETCH(int, status);

    // Has to match the expression that separatorForIndex() gives for the same index. For blanks
    // two characters are used, so a run of them is tested too.
    const QString separatorText = separator == 0 ? QStringLiteral(",") : separator == 1 ? QStringLiteral(";")
                                                                                        : QStringLiteral(" \t");
    TextFileCurveImporter importer(writeFile(threeDecimalsTable(written, separatorText)));
    importer.setColumnSeparator(TextFileCurveImportDialog::separatorForIndex(separator));
    importer.setLocale(TextFileCurveImportDialog::localeForIndex(read ? 1 : 0));
    QCOMPARE(int(importer.status()), status);
    // Every row is shown, the empty one after the last line end too.
    QCOMPARE(importer.model()->rowCount(), 1026);
    if (status != TextFileCurveImporter::Ready) {
        QCOMPARE(importer.statusMessage(), QStringLiteral("Some values couldn't be identified as numbers"));
        QVERIFY(importer.result().first.isEmpty());
        return;
    }
    QCOMPARE(importer.resultSampling(), ZevAlgo::SamplingMetaData(48000.0, 1025));
    // Row 0 is 0.5 + 0.25 * cos(0) = 0.75; a mark taken for a thousands separator would give 750.
    QCOMPARE(importer.result().first.at(0), std::complex<float>(0.75f, -0.004f));
    // Row 1024 has the angle 1024 * 0.01 = 10.24. It is rounded to three decimals as in the file
    // before it is compared.
    QCOMPARE(importer.result().first.at(1024),
             std::complex<float>(QString::number(0.5 + 0.25 * std::cos(10.24), 'f', 3).toFloat(), -0.004f));
}

void TestTextFileCurveImporter::encodings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("header"); // the one header line, as shown; empty: none

    const QString header = QStringLiteral("Frequenz [Hz],Pegel [Pa],Phase [\u00b0] \u010dist\u00fd");
    // Leaves out the last word, whose first letter Latin-1 cannot hold.
    const QString latin1Header = QStringLiteral("Frequenz [Hz],Pegel [Pa],Phase [\u00b0]");
    const QStringList data = tableLines(1025, 24000);
    const QString lineFeedText = (QStringList{header} + data).join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Windows line ends: the carriage return U+000D and the "\u010d" of the
    // header share their low byte, which must survive as half of a UTF-16
    // character.
    const QString windows = (QStringList{header} + data).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // The mark U+FEFF is written like any other character, so the byte order set on the stream
    // turns it into FF FE or FE FF by itself.
    const auto utf16 = [](const QString &text, QDataStream::ByteOrder order) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setByteOrder(order);
        for (const QChar c : QString(QString(QChar(0xfeff)) + text))
            stream << quint16(c.unicode());
        return bytes;
    };

    QTest::newRow("Latin-1, no mark") << text(QStringList{latin1Header} + data) << latin1Header;
    // The mark before the first number: its row is the 0 Hz bin, which no
    // skipped header line may take.
    QTest::newRow("UTF-8 with its mark, no header") << QByteArray("\xef\xbb\xbf") + text(data) << QString();
    // Also a table without a line feed after its last row, which must still count as the 1025th.
    QTest::newRow("UTF-16 with its mark, no header") << utf16(data.join(QLatin1Char('\n')), QDataStream::LittleEndian)
                                                     << QString();
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xef\xbb\xbf") + lineFeedText.toUtf8() << header;
    QTest::newRow("UTF-8 with its mark, Windows line ends") << QByteArray("\xef\xbb\xbf") + windows.toUtf8()
                                                            << header;
    QTest::newRow("UTF-16, little-endian") << utf16(windows, QDataStream::LittleEndian) << header;
    QTest::newRow("UTF-16, big-endian") << utf16(lineFeedText, QDataStream::BigEndian) << header;
    // The first two bytes equal the UTF-16 little-endian mark, so the longer mark has to be
    // recognised first. The length is given because of the zero bytes.
    QByteArray utf32("\xff\xfe\0\0", 4);
    // Copies each character in the byte order of the machine, which fits the mark only on a
    // little-endian one; hence the condition below.
    for (const uint c : lineFeedText.toUcs4())
        utf32 += QByteArray(reinterpret_cast<const char *>(&c), 4);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        QTest::newRow("UTF-32, little-endian") << utf32 << header;
}

// A byte order mark says how the file is written: read so, the mark itself
// dropped, so that neither the first number nor the header is garbled.
void TestTextFileCurveImporter::encodings()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, header);

    TextFileCurveImporter importer(writeFile(content));
    QVERIFY(importer.isLoaded());
    // Without a header line the setter must not be called, as it would take the 0 Hz row and leave
    // 1024.
    if (!header.isEmpty()) {
        QSignalSpy headers(&importer, &TextFileCurveImporter::headerChanged);
        importer.setHeaderLines(1);
        QCOMPARE(headers.takeFirst().at(0).toString(), header);
    }
    QCOMPARE(importer.status(), TextFileCurveImporter::Ready);
    QCOMPARE(importer.resultSampling(), ZevAlgo::SamplingMetaData(48000.0, 1025));
    // A mark that was not dropped would stand in front of this first number.
    QCOMPARE(importer.model()->data(importer.model()->index(0, 0)).toString(), QStringLiteral("0"));
    QCOMPARE(importer.result().first.at(0), std::complex<float>(1.0f, -0.5f));
    QCOMPARE(importer.result().first.at(1), std::complex<float>(1.001f, -0.5f));
}

// Runs with a core application and no display. That suffices because only static functions of the
// dialog are called and no dialog is created.
QTEST_GUILESS_MAIN(TestTextFileCurveImporter)
#include "tst_textfilecurveimporter.moc"
