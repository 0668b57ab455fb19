// Importing measurements from the user's files into a real working project:
// every reader by the file name's ending, text tables through the dialog,
// one "Import Error" box per bad file, the remembered folder. The file
// dialog and the boxes are answered by a ScriptedPrompter; the stored rows
// are read back by the sqlite3 tool and numpy.
#include "defaultflatmeasurementlistmodel.h"
#include "guitest.h"
#include "measurementimportui.h"
#include "measurementlistmodel.h"
#include "measurementpeer.h"
#include "scriptedprompter.h"
#include "textfilecurveimportdialog.h"
#include "workingproject.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using MeasurementPeer::StoredRow;

namespace {

// Imports real files through importMeasurementFromUserFile() and checks its returned row, the
// boxes shown, the remembered path and the rows stored. The files are written once into a folder
// shared by all tests, while each test and each data row gets a fresh project. ScriptedPrompter
// holds the answer to the file dialog in advance; the text-import dialog really runs, and a timer
// started before the import call answers it from inside its event loop. Expected values come from
// a manifest written along with the fixtures or are computed here.
const QString filter = QStringLiteral(
    "SPK files (*.spk);;MLSSA frequency domain files (*.frq);;CLIO mls files (*.mls);;CLIO Pocket crp files "
    "(*.crp);;Text files (*.txt *.csv);;All files (*)");

// None means that no text dialog may appear. Accept still cancels when OK is disabled, so it does
// not by itself promise an import.
enum class TextAnswer { None, Accept, Reject };

} // namespace

// Lets the enum travel through a QVariant, as test data columns and QFETCH need. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TextAnswer)

class TestMeasurementImportUI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void imports_data();
    void imports();
    void storeRefusedBlamesNoFile_data();
    void storeRefusedBlamesNoFile();
    void cancelledFileDialog();
    void nextDialogOpensAtTheLastFile();
    void measurementListCountsTheFlatRow();

private:
    // Answers the text-import dialog once it runs: Accept sets the
    // separator (box index) and clicks OK if it can, else cancels.
    void answerTextDialog(TextAnswer answer, int separator);
    // Read afresh on each call, so it shows what the import has just stored. Failed imports are
    // expected to leave it empty, so a case relies on starting without a remembered path.
    QString measurementPath() const { return QSettings().value(QStringLiteral("measurementPath")).toString(); }

    // Lives as long as the test object: the files are made once and only read afterwards.
    QTemporaryDir m_files;
    // Keyed by fixture file name; an entry gives the sample rate, the point count, the file of
    // expected values and whether they must match exactly.
    QJsonObject m_manifest;
    std::unique_ptr<WorkingProject> m_project;
    std::unique_ptr<QWidget> m_parent;
    // Kept as a member so that it outlives answerTextDialog() and can fire while the import call
    // is blocked in the dialog.
    std::unique_ptr<QTimer> m_dialogTimer;
    bool m_dialogSeen = false;
    // The state of OK after the separator was set, noted before the dialog closes so that the test
    // can judge it afterwards.
    bool m_okWasEnabled = false;
};

void TestMeasurementImportUI::initTestCase()
{
    QVERIFY(m_files.isValid());
    m_manifest = MeasurementPeer::writeFixtures(m_files.path());
    // One known entry is enough to tell that the fixtures were written; the tests below would
    // otherwise fail for lack of files.
    QVERIFY(m_manifest.contains(QStringLiteral("frq_two_way.frq")));
    const auto copy = [this](const char *from, const char *to) {
        return QFile::copy(m_files.filePath(QLatin1String(from)), m_files.filePath(QLatin1String(to)));
    };
    // A copy with its ending in capitals, to show that the reader is found whatever the case of
    // the ending.
    QVERIFY(copy("frq_two_way.frq", "Bass.FRQ"));
    // SPK bytes under a .csv name: the ending has to decide the reader, not the content.
    QVERIFY(copy("spk_one_channel.spk", "curve.csv"));
    const ZevAlgo::SamplingMetaData sampling(48000.0, 65);
    // The two channels have different delays, 4 and 9, so they are not the same curve twice.
    QVERIFY(MeasurementPeer::writeFile(
        m_files.filePath(QStringLiteral("Mid.spk")),
        MeasurementPeer::spkBytes(sampling, {MeasurementPeer::delayedResponse(65, 4), MeasurementPeer::delayedResponse(65, 9)})));
    // Nine rows "f;re;im" up to 24 kHz: the impulse of delayedResponse(9, 2).
    QStringList lines{QStringLiteral("Frequency;Re;Im")};
    const auto values = MeasurementPeer::delayedResponse(9, 2);
    // Rows run from 0 to 3000 * 8 = 24000 Hz, half the 48000 Hz that the import is expected to
    // derive. Nine significant digits bring a float back unchanged, which allows the exact
    // comparison in imports().
    for (int i = 0; i < 9; ++i)
        lines << QStringLiteral("%1;%2;%3").arg(3000 * i).arg(double(values.at(i).real()), 0, 'g', 9).arg(double(values.at(i).imag()), 0, 'g', 9);
    // mid(1) leaves out the heading, so this file starts directly with numbers.
    QVERIFY(MeasurementPeer::writeFile(m_files.filePath(QStringLiteral("Bass.frq.txt")), lines.mid(1).join('\n').toLatin1() + '\n'));
    QVERIFY(MeasurementPeer::writeFile(m_files.filePath(QStringLiteral("empty.txt")), QByteArray()));
    QVERIFY(MeasurementPeer::writeFile(m_files.filePath(QStringLiteral("<b>fett & x.csv")), QByteArray()));
    // Place markers in a file name would be filled in by mistake if the name were put into a text
    // before a later arg() call. For example, the channel number could land in "Mic %1" instead of
    // in "(Ch. 1)".
    QVERIFY(QFile::copy(m_files.filePath(QStringLiteral("Mid.spk")), m_files.filePath(QStringLiteral("Mic %1 pos %2.spk"))));
    // The same table with a real part that no float holds.
    lines[5] = QStringLiteral("12000;1e300;0");
    QVERIFY(MeasurementPeer::writeFile(m_files.filePath(QStringLiteral("beyond float.txt")), lines.mid(1).join('\n').toLatin1() + '\n'));
}

void TestMeasurementImportUI::init()
{
    // Runs before each data row as well, so the row counts in imports() start from an empty list.
    m_project = std::make_unique<WorkingProject>();
    QVERIFY(m_project->isValid());
    m_parent = std::make_unique<QWidget>();
    m_dialogSeen = false;
    m_okWasEnabled = false;
}

void TestMeasurementImportUI::cleanup()
{
    // Ends a timer that may still be polling, for a dialog that never came, before the next case
    // sets up its own.
    m_dialogTimer.reset();
    m_parent.reset();
    m_project.reset();
}

void TestMeasurementImportUI::answerTextDialog(TextAnswer answer, int separator)
{
    m_dialogTimer = std::make_unique<QTimer>();
    // With interval 0 it fires on each pass of whichever event loop runs, including the dialog's
    // own. It polls until a text-import dialog is the active modal widget, so it may be started
    // before the dialog exists.
    m_dialogTimer->setInterval(0);
    connect(m_dialogTimer.get(), &QTimer::timeout, this, [this, answer, separator] {
        auto *dialog = qobject_cast<TextFileCurveImportDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before anything is clicked, so the dialog is answered once only.
        m_dialogTimer->stop();
        m_dialogSeen = true;
        QCOMPARE(dialog->parentWidget(), m_parent.get());
        // The separator is set before OK is looked at, since the way the columns are split decides
        // whether the table can be imported.
        dialog->findChild<QComboBox *>(QStringLiteral("columnSeparatorBox"))->setCurrentIndex(separator);
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
        m_okWasEnabled = ok->isEnabled();
        // A disabled button ignores click(), which would leave the dialog open and the import call
        // blocked; rejecting ends it in that case.
        if (answer == TextAnswer::Accept && ok->isEnabled())
            ok->click();
        else
            dialog->reject();
    });
    // For None the timer is made but not started, so m_dialogSeen stays false.
    if (answer != TextAnswer::None)
        m_dialogTimer->start();
}

void TestMeasurementImportUI::imports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<TextAnswer>("text");
    // An empty list means that nothing may be stored; imports() then also expects -1 as the row
    // and no remembered path.
    QTest::addColumn<QStringList>("names");      // of the stored rows
    QTest::addColumn<QString>("values");         // the manifest entry of the values, if any
    QTest::addColumn<QString>("box");            // the one box's text (%1: the path); empty: none

    const QStringList none;
    // The ending is dropped from the stored name: "Bass.FRQ" becomes "Bass".
    QTest::newRow("MLSSA, ending in capitals") << "Bass.FRQ" << TextAnswer::None << QStringList{"Bass"}
                                               << "frq_two_way.frq" << QString();
    QTest::newRow("CLIO mls") << "mls_16384.mls" << TextAnswer::None << QStringList{"mls_16384"} << "mls_16384.mls"
                              << QString();
    QTest::newRow("CLIO Pocket crp") << "crp_4096_half_hann.crp" << TextAnswer::None
                                     << QStringList{"crp_4096_half_hann"} << "crp_4096_half_hann.crp" << QString();
    QTest::newRow("spk, one channel") << "spk_one_channel.spk" << TextAnswer::None << QStringList{"spk_one_channel"}
                                      << "spk_one_channel.spk" << QString();
    // One file gives one row per channel, told apart by the suffix. A file with a single channel
    // gets no suffix, as in the row above.
    QTest::newRow("spk, two channels") << "Mid.spk" << TextAnswer::None
                                       << QStringList{"Mid (Ch. 1)", "Mid (Ch. 2)"} << QString() << QString();
    QTest::newRow("spk, two channels, place markers in the name")
        << "Mic %1 pos %2.spk" << TextAnswer::None << QStringList{"Mic %1 pos %2 (Ch. 1)", "Mic %1 pos %2 (Ch. 2)"}
        << QString() << QString();
    // Only the last ending counts, so this goes to the text dialog and not to the MLSSA reader.
    // Text imports keep the whole file name, so it is stored as "Bass.frq.txt".
    QTest::newRow("text, a .frq inside the name") << "Bass.frq.txt" << TextAnswer::Accept
                                                  << QStringList{"Bass.frq.txt"} << QString() << QString();
    // Cancelling is no error: no rows and no box.
    QTest::newRow("text, cancelled") << "Bass.frq.txt" << TextAnswer::Reject << none << QString() << QString();
    // The dialog opens, but OK has to stay disabled because there is no table to read; the case
    // ends by rejecting, without a box.
    QTest::newRow("spk bytes in a .csv are text") << "curve.csv" << TextAnswer::Accept << none << QString() << QString();
    QTest::newRow("text, a value beyond float: refused before OK") << "beyond float.txt" << TextAnswer::Accept << none
                                                                   << QString() << QString();

    QTest::newRow("MLSSA, wrong tag") << "frq_tag_zero.frq" << TextAnswer::None << none << QString()
                                      << "The MLSSA file %1 could not be read.";
    QTest::newRow("MLSSA, missing") << "missing.frq" << TextAnswer::None << none << QString()
                                    << "The MLSSA file %1 could not be read.";
    QTest::newRow("CLIO mls, 22050 Hz") << "mls_rate_22050.mls" << TextAnswer::None << none << QString()
                                        << "The CLIO file %1 could not be read.";
    QTest::newRow("CLIO mls, truncated") << "mls_truncated.mls" << TextAnswer::None << none << QString()
                                         << "The CLIO file %1 could not be read.";
    QTest::newRow("CLIO Pocket, mode 2") << "crp_mode_2.crp" << TextAnswer::None << none << QString()
                                         << "The CLIO Pocket file %1 could not be read.";
    // The reader may get through the file, but a window without signal gives no curve to store, so
    // it is reported like an unreadable file.
    QTest::newRow("CLIO Pocket, silent window: nothing to store") << "crp_empty_window.crp" << TextAnswer::None << none
                                                                   << QString()
                                                                   << "The CLIO Pocket file %1 could not be read.";
    QTest::newRow("spk, empty") << "spk_empty.spk" << TextAnswer::None << none << QString()
                                << "The measurements in %1 could not be correctly imported.";
    // An empty text file is refused before the dialog would open, hence TextAnswer::None together
    // with a box.
    QTest::newRow("text, empty") << "empty.txt" << TextAnswer::None << none << QString()
                                 << "The file %1 could not be read.";
    // Shown as it is, markup and all.
    QTest::newRow("text, empty, markup in the name") << "<b>fett & x.csv" << TextAnswer::None << none << QString()
                                                     << "The file %1 could not be read.";
}

void TestMeasurementImportUI::imports()
{
    QFETCH(QString, file);
    QFETCH(TextAnswer, text);
    QFETCH(QStringList, names);
    QFETCH(QString, values);
    QFETCH(QString, box);

    MeasurementListModel *model = m_project->db()->extraMeasurementListModel();
    const QString path = m_files.filePath(file);
    ScriptedPrompter prompts;
    prompts.chooseFileNext(path);
    // Must come before the import call, which does not return while the text dialog is open. The
    // tables written above are separated by semicolons, and separator index 1 serves all text
    // cases.
    answerTextDialog(text, 1);

    const int row = MeasurementImportUI::importMeasurementFromUserFile(QStringLiteral("Import Extra Curve"), model,
                                                                       m_parent.get());
    QCOMPARE(m_dialogSeen, text != TextAnswer::None);
    // OK may be enabled only where a curve results: true for "Bass.frq.txt", false for "curve.csv"
    // and "beyond float.txt".
    if (text == TextAnswer::Accept)
        QCOMPARE(m_okWasEnabled, !names.isEmpty());

    QCOMPARE(prompts.fileDialogs().size(), 1);
    const ScriptedPrompter::FileDialog dialog = prompts.fileDialogs().at(0);
    QCOMPARE(dialog.caption, QStringLiteral("Import Extra Curve"));
    QCOMPARE(dialog.filter, filter);
    // Without a remembered path the dialog starts in the documents folder.
    QCOMPARE(dialog.directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(dialog.hasParent);

    if (box.isEmpty()) {
        QCOMPARE(prompts.messages().size(), 0);
    } else {
        QCOMPARE(prompts.messages().size(), 1);
        const ScriptedPrompter::Message message = prompts.messages().at(0);
        QCOMPARE(message.icon, QMessageBox::Critical);
        QCOMPARE(message.title, QStringLiteral("Import Error"));
        QCOMPARE(message.text, box.arg(path));
        // A file's name is text, never markup.
        QCOMPARE(message.textFormat, Qt::PlainText);
        QCOMPARE(message.buttons, QStringList{"Ok"});
        QVERIFY(message.hasParent);
    }

    // Read from the database file by separate tools, so the check does not lean on the model that
    // wrote it. The blob folder is named after the database.
    const QList<StoredRow> stored =
        MeasurementPeer::storedRows(m_project->db()->databaseName(), QStringLiteral("extra_measurements"),
                                    m_project->db()->databaseName() + QStringLiteral("-blobs"));
    // This list has no flat row, so its row count equals the number of stored curves.
    QCOMPARE(model->rowCount(), names.size());
    QCOMPARE(stored.size(), names.size());
    if (names.isEmpty()) {
        QCOMPARE(row, -1);
        QCOMPARE(measurementPath(), QString());
        return;
    }
    // The last row added is returned: 0 for a single curve, 1 for a file with two channels.
    QCOMPARE(row, names.size() - 1);
    QCOMPARE(measurementPath(), path);
    for (int k = 0; k < names.size(); ++k) {
        const StoredRow &r = stored.at(k);
        QCOMPARE(r.name, names.at(k));
        // The channels of a file are split up, so a stored row holds just one.
        QCOMPARE(r.channels, 1);
        QCOMPARE(r.headerErrors, QStringList());
        QCOMPARE(r.voltage, 2.83);
        // The offset written by the import has to agree with the centroid that numpy works out
        // from the stored data.
        QVERIFY2(MeasurementPeer::near(r.offsetMs, r.centroidMs, 1e-4, 1e-9),
                 qPrintable(QStringLiteral("offset %1, numpy centroid %2").arg(r.offsetMs).arg(r.centroidMs)));
    }
    if (!values.isEmpty()) {
        const QJsonObject expected = m_manifest.value(values).toObject();
        QCOMPARE(stored.at(0).rate, expected.value(QStringLiteral("sampleRate")).toDouble());
        QCOMPARE(stored.at(0).count, expected.value(QStringLiteral("pointCount")).toInt());
        const auto want = MeasurementPeer::expectedValues(m_files.filePath(expected.value(QStringLiteral("values")).toString()));
        const auto got = stored.at(0).values();
        // Checked before the loop below, which indexes both lists by the same i.
        QCOMPARE(got.size(), want.size());
        if (expected.value(QStringLiteral("exact")).toBool()) {
            QCOMPARE(got, want);
        } else {
            double peak = 0.0;
            for (const auto &v : want)
                peak = std::max(peak, double(std::abs(v)));
            for (int i = 0; i < got.size(); ++i)
                QVERIFY2(std::abs(got.at(i) - want.at(i)) <= 1e-5f * peak, qPrintable(QString::number(i)));
        }
    }
    if (file == QLatin1String("Bass.frq.txt")) {
        // The file states no rate; it follows from the last frequency, 2 * 24000 Hz.
        QCOMPARE(stored.at(0).rate, 48000.0);
        QCOMPARE(stored.at(0).values(), MeasurementPeer::delayedResponse(9, 2));
    }
}

void TestMeasurementImportUI::storeRefusedBlamesNoFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<TextAnswer>("text");

    // One file for each way into the store: a reader giving two channels, one giving a single
    // curve, and the text dialog.
    QTest::newRow("spk") << "Mid.spk" << TextAnswer::None;
    QTest::newRow("MLSSA") << "Bass.FRQ" << TextAnswer::None;
    QTest::newRow("text") << "Bass.frq.txt" << TextAnswer::Accept;
}

// A file that was read whole, which the working project does not take: the
// failure is the project's, told through writeFailed (the preset manager
// ends the run with it), and no "Import Error" blames the file.
void TestMeasurementImportUI::storeRefusedBlamesNoFile()
{
    QFETCH(QString, file);
    QFETCH(TextAnswer, text);

    MeasurementListModel *model = m_project->db()->measurementListModel();
    // Refused only now, after the project was set up, so the import is the first write to fail.
    m_project->db()->refuseWrites();
    QStringList refused;
    connect(model, &MeasurementListModel::writeFailed, this,
            [&refused](const QSqlError &error) { refused << error.databaseText(); });
    ScriptedPrompter prompts;
    prompts.chooseFileNext(m_files.filePath(file));
    answerTextDialog(text, 1);
    QCOMPARE(MeasurementImportUI::importMeasurementFromUserFile(QStringLiteral("Import Measurement"), model,
                                                                m_parent.get()),
             -1);
    // The lambda refers to the local list, while the model lives on until cleanup(). Without this
    // a later signal would write to a list that is gone.
    disconnect(model, &MeasurementListModel::writeFailed, this, nullptr);
    // One entry only: the refusal is reported once for the whole file, also for the one with two
    // channels.
    QCOMPARE(refused, QStringList{QStringLiteral("attempt to write a readonly database")});
    QCOMPARE(prompts.messages().size(), 0);
    // The file was read without error but not stored, so its path is not remembered.
    QCOMPARE(measurementPath(), QString());
}

void TestMeasurementImportUI::cancelledFileDialog()
{
    // The path need not exist: it only has to turn up as the dialog's start and survive the cancel
    // unchanged.
    QSettings().setValue(QStringLiteral("measurementPath"), QStringLiteral("/somewhere/Woofer.spk"));
    ScriptedPrompter prompts;
    prompts.chooseFileNext(QString());
    MeasurementListModel *model = m_project->db()->extraMeasurementListModel();
    // No parent is passed, and the dialog recorded below must have none either.
    QCOMPARE(MeasurementImportUI::importMeasurementFromUserFile(QStringLiteral("Import Extra Curve"), model, nullptr), -1);
    QCOMPARE(prompts.fileDialogs().at(0).directory, QStringLiteral("/somewhere/Woofer.spk"));
    QVERIFY(!prompts.fileDialogs().at(0).hasParent);
    QCOMPARE(prompts.messages().size(), 0);
    QCOMPARE(measurementPath(), QStringLiteral("/somewhere/Woofer.spk"));
    QCOMPARE(model->rowCount(), 0);
}

void TestMeasurementImportUI::nextDialogOpensAtTheLastFile()
{
    MeasurementListModel *model = m_project->db()->extraMeasurementListModel();
    ScriptedPrompter prompts;
    // The answers are used up in this order: two good files, one that cannot be read, then a
    // cancel. The last call is there only to show where the dialog opens after the failure.
    prompts.chooseFileNext(m_files.filePath(QStringLiteral("mls_16.mls")));
    prompts.chooseFileNext(m_files.filePath(QStringLiteral("frq_small.frq")));
    prompts.chooseFileNext(m_files.filePath(QStringLiteral("frq_tag_zero.frq")));
    prompts.chooseFileNext(QString());
    for (int i = 0; i < 4; ++i)
        MeasurementImportUI::importMeasurementFromUserFile(QStringLiteral("Import Extra Curve"), model, nullptr);
    QCOMPARE(prompts.fileDialogs().size(), 4);
    // The dialog starts at the full path of the last imported file, not just at its folder.
    QCOMPARE(prompts.fileDialogs().at(1).directory, m_files.filePath(QStringLiteral("mls_16.mls")));
    QCOMPARE(prompts.fileDialogs().at(2).directory, m_files.filePath(QStringLiteral("frq_small.frq")));
    // A failure leaves the setting alone.
    QCOMPARE(prompts.fileDialogs().at(3).directory, m_files.filePath(QStringLiteral("frq_small.frq")));
    // Only mls_16.mls and frq_small.frq were stored.
    QCOMPARE(model->rowCount(), 2);
}

void TestMeasurementImportUI::measurementListCountsTheFlatRow()
{
    DefaultFlatMeasurementListModel *model = m_project->db()->measurementListModel();
    ScriptedPrompter prompts;
    prompts.chooseFileNext(m_files.filePath(QStringLiteral("Mid.spk")));
    const int row = MeasurementImportUI::importMeasurementFromUserFile(QStringLiteral("Import Measurement"), model,
                                                                       m_parent.get());
    // The flat row takes row 0, so the channels land in rows 1 and 2. In the list of extra curves
    // the same file would give 1.
    QCOMPARE(row, 2);
    // Column 1 holds the name.
    QCOMPARE(model->data(model->index(row, 1)).toString(), QStringLiteral("Mid (Ch. 2)"));
    QCOMPARE(prompts.fileDialogs().at(0).caption, QStringLiteral("Import Measurement"));
}

SORVANE_GUITEST_MAIN(TestMeasurementImportUI)
#include "tst_measurementimportui.moc"
