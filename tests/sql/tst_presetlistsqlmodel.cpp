/*
 * Exercises the SQL-backed preset list on a real project file, from storing, renaming, reordering
 * and repairing presets to refused writes. A test puts presets in through the model or, around it,
 * as SQL on the same file, then compares what the model shows with what the file holds. Reading
 * the file from outside keeps the model's cache from hiding a write that did not arrive. Changes
 * made from outside reach the model with the next select(), so tests call it before they check
 * such rows. The project and its data home are made anew for a test and shared by its helpers,
 * while the device registry lives as long as the test object.
 */
#include "abstractpresetlist.h"
#include "aescrypt.h"
#include "commonconstants.h"
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "presetlistsqlmodel.h"
#include "presetxmlwriter.h"
#include "projectsettings.h"
#include "sqltestsupport.h"
#include "stylecolours.h"
#include "treeitem.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using namespace SqlTest;

namespace {

// Address of the first output in a preset's tree. Tests extend it with operator+ to reach values
// below that output.
const TreeItemAddress output0{"device", "output", 0};

// Address of a value directly below the first output, such as "measurement-id". Values one level
// deeper, like the taps of "crossover-fir", need a two-part address added to output0 instead.
TreeItemAddress outputValue(const char *tag)
{
    return output0 + TreeItemAddress{tag};
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each of
// its data rows. Nothing stored by one data row is therefore seen by the next.
class TestPresetListSqlModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsAndParsedPresets();
    void order_data();
    void order();
    void plainRowIsReadAndWrittenBackEnciphered();
    void unreadableRows();
    void positionsOfNewRows();
    void savingNeedsTheAppendedRow();
    void swapPositions();
    void renameWritesTheNameOnly();
    void namesStoredAsGivenOrRefused_data();
    void namesStoredAsGivenOrRefused();
    void presetCopyTakesTheListedName_data();
    void presetCopyTakesTheListedName();
    void statusFollowsEdits();
    void warningIconForIssuesTheRepairsLeave();
    void repairAllInOneTransaction();
    void repairedRowsShowWhatWasWritten();
    void failedRepairStoresNothing();
    void refusedWriteShowsTheTable_data();
    void refusedWriteShowsTheTable();
    void everyRowIsRead();
    void verdictHandsItsPresetsToTheNextSelect();
    void droppedPresetsAreFreed_data();
    void droppedPresetsAreFreed();

private:
    // Asked of m_db at each call, because init() puts a new manager there and a kept pointer would
    // belong to the one before.
    PresetListSqlModel *model() const { return m_db->presetList(); }
    // A default preset of the project's device type without issues.
    std::unique_ptr<DevicePreset> newPreset(const QString &name = QStringLiteral("Preset")) const;
    // Appends and stores the preset; its row.
    int store(const QString &name, const DevicePreset &preset);
    // SQL run by the sqlite3 tool on the working project.
    void sqlite(const QString &sql);
    // Reads the working project from outside the model. A result row becomes one string with its
    // columns joined by '|': name and pos of the first preset give "First|0", and a single column
    // gives the bare value.
    QStringList rows(const QString &sql, const QStringList &columns);

    // Must stay declared before m_registry, whose initialiser calls into it: members are
    // initialised in the order of their declaration.
    ProjectTestEnvironment m_environment;
    ORVDeviceConfigRepo *const m_registry = m_environment.registry();
    // Declared before m_db so that, should cleanup() not have run, destruction in reverse order
    // still takes the manager down before the data home.
    std::unique_ptr<DataHome> m_dir;
    std::unique_ptr<DbManager> m_db;
};

// A failure here makes Qt Test skip the test functions, so none of them runs without a usable
// device registry.
void TestPresetListSqlModel::initTestCase()
{
    QVERIFY(m_environment.isValid());
}

// The data home has to exist before the working project is opened. If a check fails here, Qt Test
// does not run the test function that would follow.
void TestPresetListSqlModel::init()
{
    m_dir = std::make_unique<DataHome>();
    QVERIFY(m_dir->isValid());
    m_db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(m_db->fileState(), DbManager::Valid);
    // Set before a preset is made: newPreset() builds its presets with the context of this
    // project.
    QVERIFY(m_db->setDeviceTypeId(136));
    QVERIFY(model());
    // With this strategy a changed field goes to the database at once. The tests rely on it when
    // they read the file right after a write, without submitAll().
    QCOMPARE(model()->editStrategy(), QSqlTableModel::OnFieldChange);
}

// Reverse order of init(): the manager goes while the data home still exists. Runs after a failed
// test too, so the next one starts from nothing.
void TestPresetListSqlModel::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

std::unique_ptr<DevicePreset> TestPresetListSqlModel::newPreset(const QString &name) const
{
    return cleanPreset(m_registry, m_db->presetContext(), name);
}

// The row must be appended before it can be saved; if the first step fails, the second is not
// tried. Gives -1 when either is refused, otherwise the last row, which is where a new preset
// lands. Callers that ignore the result notice a failure in their later comparisons.
int TestPresetListSqlModel::store(const QString &name, const DevicePreset &preset)
{
    if (!model()->appendEmptyRow() || !model()->savePresetToNewRow(name, &preset))
        return -1;
    return model()->rowCount() - 1;
}

// The model is not told of the change and shows it after its next select(). "-bail" stops at the
// first failing statement of a list. The check marks the test as failed but returns from this
// helper alone, so the caller still runs on.
void TestPresetListSqlModel::sqlite(const QString &sql)
{
    QString error;
    runSqlite({QStringLiteral("-bail"), DbManager::workingProjectPath(), sql}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QStringList TestPresetListSqlModel::rows(const QString &sql, const QStringList &columns)
{
    return selectRows(DbManager::workingProjectPath(), sql, columns);
}

void TestPresetListSqlModel::rowsAndParsedPresets()
{
    // Attached while the list is empty, so the signals of the first insertions and of the select
    // are checked for consistency as well.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model()->rowCount(), 0);
    // The name inside the preset differs from the one in the table's name column, so a mix-up of
    // the two shows in the checks below.
    const auto two = newPreset(QStringLiteral("Inner two"));
    const auto four = newPreset(QStringLiteral("Inner four"));
    QCOMPARE(store(QStringLiteral("Two"), *two), 0);
    QCOMPARE(store(QStringLiteral("Four"), *four), 1);
    // From here on the presets come from parsing the stored text, not from what store() was
    // handed.
    QVERIFY(model()->select());

    QCOMPARE(model()->rowCount(), 2);
    QCOMPARE(model()->presetName(1), QStringLiteral("Four"));
    QCOMPARE(model()->data(model()->index(0, 1)).toString(), QStringLiteral("Two"));
    QCOMPARE(model()->presetAt(1)->name(), QStringLiteral("Inner four"));
    QCOMPARE(model()->presetAt(1)->context(), m_db->presetContext());
    const int id = model()->presetId(1);
    QCOMPARE(rows(QStringLiteral("SELECT id FROM presets WHERE name='Four';"), {"id"}), QStringList{QString::number(id)});
    QCOMPARE(model()->rowForId(id), 1);
    // The two ids of this fresh table lie close together, so id + 100 belongs to no row. Unknown
    // ids give -1 here and a null copy below.
    QCOMPARE(model()->rowForId(id + 100), -1);
    QCOMPARE(model()->presetCopyById(id, false)->name(), QStringLiteral("Inner four"));
    QVERIFY(!model()->presetCopyById(id + 100, false));
    QVERIFY(!model()->presetAt(2));
    // Reads outside the rows give nothing.
    QVERIFY(model()->presetName(2).isEmpty());
    QVERIFY(model()->presetName(-1).isEmpty());
    // Without a row the id is 0, not -1 as rowForId() gives for a missing row.
    QCOMPARE(model()->presetId(7), 0);
    QVERIFY(model()->allPresetsValid());
    QVERIFY(model()->allPresetsParsed());

    // What the device-family checks see: the same parsed presets.
    const AbstractPresetList &list = *model();
    QCOMPARE(list.presetCount(), 2);
    // The interface hands out the same object, not a second parse of the row.
    QCOMPARE(list.presetAt(0), model()->presetAt(0));
    QCOMPARE(list.presetName(0), QStringLiteral("Two"));
    QCOMPARE(list.presetName(5), QString());

    // A copy is the caller's, with the project's context.
    std::unique_ptr<DevicePreset> copy = model()->presetCopy(0, false);
    QVERIFY(copy && copy.get() != model()->presetAt(0));
    // A parent would be a second owner beside the unique_ptr, and the preset would be deleted
    // twice.
    QVERIFY(!copy->parent());
    QCOMPARE(copy->context(), m_db->presetContext());

    // Rows written after the select and a row appended but not yet saved
    // (both held in the model's cache) read as the model holds them.
    QVERIFY(model()->renamePreset(0, QStringLiteral("Two renamed")));
    QVERIFY(model()->appendEmptyRow());
    QCOMPARE(model()->rowCount(), 3);
    QVERIFY(model()->presetName(2).isEmpty());
    QCOMPARE(model()->presetName(0), QStringLiteral("Two renamed"));
    QCOMPARE(model()->rowForId(id), 1);
    // The appended row has no id of its own yet. A search for an unknown id must not end there.
    QCOMPARE(model()->rowForId(id + 100), -1);
}

// The fixture's presets have the ids 3 and 7, and where positions exist, 3 stands at position 2
// behind 7. Ordering by id or by position therefore gives opposite lists, and a wrong sort cannot
// pass by chance.
void TestPresetListSqlModel::order_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<bool>("positions");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("version 0: by id") << 0 << false << QList<int>{3, 7};
    QTest::newRow("version 1: by pos") << 1 << true << QList<int>{7, 3};
    QTest::newRow("version 5: by pos") << 5 << true << QList<int>{7, 3};
}

// Opens a second, read-only manager on a file built in the given version; the working project from
// init() is not involved.
void TestPresetListSqlModel::order()
{
    QFETCH(int, fileVersion);
    QFETCH(bool, positions);
    QFETCH(QList<int>, ids);

    const QString path = m_dir->filePath(QStringLiteral("old.orvp"));
    QString error;
    QVERIFY2(buildFixture(path, fileVersion, &error), qPrintable(error));
    const std::unique_ptr<DbManager> file = DbManager::openReadOnly(m_registry, path);
    QCOMPARE(file->fileState(), DbManager::Valid);
    PresetListSqlModel *list = file->presetList();
    QCOMPARE(list->hasPositionColumn(), positions);
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE((QList<int>{list->presetId(0), list->presetId(1)}), ids);
    // Plain and enciphered rows are both read.
    QCOMPARE(list->presetAt(list->rowForId(3))->name(), QStringLiteral("Main"));
    QCOMPARE(list->presetAt(list->rowForId(7))->name(), QStringLiteral("Sub"));
    // A file without position column reports 0 for the position instead of failing.
    QCOMPARE(list->presetPosition(list->rowForId(3)), positions ? 2 : 0);
}

void TestPresetListSqlModel::plainRowIsReadAndWrittenBackEnciphered()
{
    const auto preset = newPreset(QStringLiteral("Plain"));
    preset->setValue(TreeItemAddress{"device", "input", 0, "gain"}, -6.5);
    const QByteArray xml = PresetXmlWriter::writeToArray(*preset);
    QVERIFY(xml.startsWith("<?xml version=\"1.0\""));
    // The XML travels as hex so that its quotes and line breaks do not disturb the SQL. The cast
    // makes the value TEXT; a bare X'...' literal would be stored as a blob, the type that
    // updatePreset() writes.
    sqlite(QStringLiteral("INSERT INTO presets (name, xml, pos) VALUES ('Plain', CAST(X'%1' AS TEXT), 0);")
               .arg(QString::fromLatin1(xml.toHex())));
    QVERIFY(model()->select());
    QCOMPARE(model()->presetAt(0)->name(), QStringLiteral("Plain"));
    QCOMPARE(model()->presetAt(0)->value(TreeItemAddress{"device", "input", 0, "gain"}).toDouble(), -6.5);
    // Gives the plain text however the row is stored. The same comparison holds again at the end,
    // when the row is enciphered.
    QCOMPARE(model()->rawPresetXml(0), xml);

    // Stored again: enciphered, and openssl deciphers what the writer wrote.
    QVERIFY(model()->updatePreset(0, preset.get()));
    QCOMPARE(rows(QStringLiteral("SELECT typeof(xml) AS t FROM presets;"), {"t"}), QStringList{"blob"});
    // Fetched as hex, because the raw bytes of a blob would not survive the tool's text output.
    const QByteArray stored = QByteArray::fromHex(
        rows(QStringLiteral("SELECT hex(xml) AS h FROM presets;"), {"h"}).value(0).toLatin1());
    QVERIFY(!stored.startsWith("<?xml"));
    const QString body = m_dir->filePath(QStringLiteral("body.bin"));
    QFile bodyFile(body);
    QVERIFY(bodyFile.open(QIODevice::WriteOnly));
    // The envelope's header is not part of the cipher text; openssl would take it for the first
    // bytes to decipher.
    bodyFile.write(stored.mid(AesCrypt::headerSize));
    // Closing flushes the buffer, so the openssl process finds the complete file.
    bodyFile.close();
    QProcess openssl;
    // An independent check of the stored format, made without AesCrypt. The key is the MD5 of the
    // key text: 16 bytes, the length AES-128 needs, given as 32 hex digits like the initialisation
    // vector. By default openssl strips the padding, so the output can equal the XML byte for
    // byte.
    openssl.start(QStringLiteral("openssl"),
                  {"enc", "-d", "-aes-128-cbc", "-K",
                   QString::fromLatin1(QCryptographicHash::hash(cipherKeyText(), QCryptographicHash::Md5).toHex()),
                   "-iv", QString(32, QLatin1Char('0')), "-in", body});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    QCOMPARE(openssl.readAllStandardOutput(), xml);
    QCOMPARE(model()->rawPresetXml(0), xml);
}

void TestPresetListSqlModel::unreadableRows()
{
    const auto fine = newPreset();
    store(QStringLiteral("Fine"), *fine);
    // Text that is no envelope; an envelope whose CRC does not match; plain
    // XML that is no preset; an empty value.
    const QByteArray badCrc = [] {
        QByteArray envelope = AesCrypt::encrypt("<?xml version=\"1.0\"?><secret-marker/>", cipherKeyText());
        // XOR with a value other than 0 changes the byte whatever it was, so the damage does not
        // depend on what encrypt() produced.
        envelope[4] = char(envelope[4] ^ 0x55);
        return envelope;
    }();
    // Positions 1 to 4 put these rows behind "Fine" at position 0, so they are rows 1 to 4 in the
    // order written here. "Crc" goes in as a blob, the others as text.
    sqlite(QStringLiteral("INSERT INTO presets (name, xml, pos) VALUES ('Text', 'no preset', 1), "
                          "('Crc', X'%1', 2), ('Foreign', '<?xml version=\"1.0\"?><secret-marker/>', 3), "
                          "('Empty', '', 4);")
               .arg(QString::fromLatin1(badCrc.toHex())));

    MessageRecorder log;
    QVERIFY(model()->select());
    QCOMPARE(model()->rowCount(), 5);
    // The whole list is compared: one critical message for each unreadable row, in row order, and
    // none for row 0.
    QCOMPARE(log.messages(QtCriticalMsg),
             (QStringList{"Failed to parse preset at row 1", "Failed to parse preset at row 2",
                          "Failed to parse preset at row 3", "Failed to parse preset at row 4"}));
    for (int row = 1; row < 5; ++row) {
        QVERIFY(!model()->presetAt(row));
        // Asking for the listed name does not help: without a parsed preset there is no copy to
        // put it on.
        QVERIFY(!model()->presetCopy(row, true));
        QCOMPARE(model()->rowStatus(row), PresetListSqlModel::PresetUnreadable);
        QCOMPARE(model()->data(model()->index(row, 1), Qt::ForegroundRole).value<QColor>(), styleRed);
    }
    QCOMPARE(model()->rowStatus(0), PresetListSqlModel::PresetFine);
    QVERIFY(!model()->data(model()->index(0, 1), Qt::ForegroundRole).isValid());
    QVERIFY(!model()->allPresetsParsed());
    QVERIFY(!model()->allPresetsValid());
    // The manager's verdict on the file follows the list. Unreadable rows turn it from Valid to
    // PresetsUnreadable, although "Fine" still reads.
    QCOMPARE(m_db->fileState(), DbManager::PresetsUnreadable);
    // Rows and ids in the log, never the deciphered text.
    for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg}) {
        for (const QString &message : log.messages(type))
            QVERIFY2(!message.contains(QLatin1String("secret-marker")), qPrintable(message));
    }

    // Replaced by a readable preset, the row is fine again.
    QVERIFY(model()->updatePreset(2, fine.get()));
    QCOMPARE(model()->rowStatus(2), PresetListSqlModel::PresetFine);
    sqlite(QStringLiteral("DELETE FROM presets WHERE name IN ('Text', 'Foreign', 'Empty');"));
    QVERIFY(model()->select());
    QVERIFY(model()->allPresetsParsed());
    QCOMPARE(m_db->fileState(), DbManager::Valid);
}

// "First" and "Second" get the positions 0 and 1. "Second" is then moved to 9 in the file, without
// a select(), and "Third" gets 10. So a new position is the highest one in the file plus one; the
// row number 2 or a cached position would break the order.
void TestPresetListSqlModel::positionsOfNewRows()
{
    const auto preset = newPreset();
    QCOMPARE(store(QStringLiteral("First"), *preset), 0);
    QCOMPARE(store(QStringLiteral("Second"), *preset), 1);
    sqlite(QStringLiteral("UPDATE presets SET pos=9 WHERE name='Second';"));
    QCOMPARE(store(QStringLiteral("Third"), *preset), 2);
    QCOMPARE(rows(QStringLiteral("SELECT name, pos FROM presets ORDER BY id;"), {"name", "pos"}),
             (QStringList{"First|0", "Second|9", "Third|10"}));
    // The new row knows its id without a select.
    QCOMPARE(rows(QStringLiteral("SELECT id FROM presets WHERE name='Third';"), {"id"}),
             QStringList{QString::number(model()->presetId(2))});
    // A preset saved into a new row gets the project's context right away, without being read back
    // by a select().
    QCOMPARE(model()->presetAt(2)->context(), m_db->presetContext());
    QVERIFY(!model()->hasPendingRow());
}

void TestPresetListSqlModel::savingNeedsTheAppendedRow()
{
    const auto preset = newPreset();
    store(QStringLiteral("Kept"), *preset);
    const QStringList before = rows(QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets;"),
                                    {"id", "name", "x", "pos"});

    QVERIFY(model()->appendEmptyRow());
    QVERIFY(model()->hasPendingRow());
    // The appended row counts as a row at once but has no preset, so code that walks the rows must
    // expect a null pointer.
    QCOMPARE(model()->rowCount(), 2);
    QVERIFY(!model()->presetAt(1));
    // A select drops the appended row: saving then must not write over the
    // last stored preset.
    QVERIFY(model()->select());
    QVERIFY(!model()->hasPendingRow());
    QCOMPARE(model()->rowCount(), 1);
    MessageRecorder log;
    // With the pending row gone, the last row is "Kept". Saving there would overwrite it, so the
    // call must fail with one message and leave the file as it was.
    QVERIFY(!model()->savePresetToNewRow(QStringLiteral("Other"), preset.get()));
    QCOMPARE(log.count(QtCriticalMsg), 1);
    QCOMPARE(rows(QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets;"), {"id", "name", "x", "pos"}),
             before);

    QVERIFY(model()->appendEmptyRow());
    // Ends the wait for a preset without storing one; a later savePresetToNewRow() needs a new
    // appendEmptyRow() first.
    model()->clearPendingRow();
    QVERIFY(!model()->hasPendingRow());
}

void TestPresetListSqlModel::swapPositions()
{
    const auto preset = newPreset();
    store(QStringLiteral("A"), *preset);
    store(QStringLiteral("B"), *preset);
    // Positions that differ from the row numbers show that the stored values are exchanged.
    // Writing the numbers 0 and 1 instead would fail the comparison below.
    sqlite(QStringLiteral("UPDATE presets SET pos=5 WHERE name='A'; UPDATE presets SET pos=9 WHERE name='B';"));
    QVERIFY(model()->select());
    const int idA = model()->presetId(0);
    const int idB = model()->presetId(1);

    StatementCounter statements(m_db->database());
    QVERIFY(model()->swapPositions(0, 1));
    // First and last statement are checked, so both updates lie within one transaction and nothing
    // runs before or after it.
    QCOMPARE(statements.statements().first(), QStringLiteral("BEGIN"));
    QCOMPARE(statements.statements().last(), QStringLiteral("COMMIT"));
    // A went from 5 to 9 and B from 9 to 5.
    QCOMPARE(rows(QStringLiteral("SELECT id, pos FROM presets ORDER BY id;"), {"id", "pos"}),
             (QStringList{QStringLiteral("%1|9").arg(idA), QStringLiteral("%1|5").arg(idB)}));
    // The model shows the new order after the next select.
    QCOMPARE(model()->presetId(0), idA);
    QVERIFY(model()->select());
    QCOMPARE(model()->presetId(0), idB);
    QCOMPARE(model()->presetName(0), QStringLiteral("B"));

    // Both updates or neither.
    sqlite(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF pos ON presets WHEN NEW.id = %1 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
               .arg(idA));
    MessageRecorder log;
    QVERIFY(!model()->swapPositions(0, 1));
    QCOMPARE(log.count(QtCriticalMsg), 1);
    QCOMPARE(rows(QStringLiteral("SELECT id, pos FROM presets ORDER BY id;"), {"id", "pos"}),
             (QStringList{QStringLiteral("%1|9").arg(idA), QStringLiteral("%1|5").arg(idB)}));
}

// The listed name is a column of its own beside the XML. Renaming must not write the XML again,
// and the name inside the preset stays "Inner" while the list says "Renamed".
void TestPresetListSqlModel::renameWritesTheNameOnly()
{
    const auto preset = newPreset();
    preset->setName(QStringLiteral("Inner"));
    store(QStringLiteral("Listed"), *preset);
    const QStringList xmlBefore = rows(QStringLiteral("SELECT hex(xml) AS x, pos FROM presets;"), {"x", "pos"});

    StatementCounter statements(m_db->database());
    QVERIFY(model()->renamePreset(0, QStringLiteral("Renamed")));
    // One UPDATE whose text does not mention the xml column. Comparing contents alone would miss a
    // write that stored the same XML again.
    QCOMPARE(statements.statements().filter(QStringLiteral("UPDATE")).size(), 1);
    QVERIFY(!statements.statements().filter(QStringLiteral("UPDATE")).first().contains(QStringLiteral("xml")));
    QCOMPARE(rows(QStringLiteral("SELECT name FROM presets;"), {"name"}), QStringList{"Renamed"});
    QCOMPARE(rows(QStringLiteral("SELECT hex(xml) AS x, pos FROM presets;"), {"x", "pos"}), xmlBefore);
    QCOMPARE(model()->presetName(0), QStringLiteral("Renamed"));
    QCOMPARE(model()->presetAt(0)->name(), QStringLiteral("Inner"));
}

void TestPresetListSqlModel::namesStoredAsGivenOrRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("storable");
    // Builds a string from single UTF-16 code units, including sequences that are no valid text
    // and so cannot be written as an ordinary literal.
    const auto units = [](std::initializer_list<ushort> codes) {
        QString text;
        for (ushort code : codes)
            text.append(QChar(code));
        return text;
    };
    QTest::newRow("plain") << "Hall 7" << true;
    QTest::newRow("quotes and SQL") << "x'); DROP TABLE presets;--\"" << true;
    // The literal is split after \x01 because a hex escape takes as many hex digits as follow:
    // "\x01c" would be one character.
    QTest::newRow("control characters") << "a\tb\x01" "c\r\n" << true;
    // Beyond U+FFFF, so QString holds it as two surrogates. A check that refused surrogates as
    // such would wrongly refuse this name.
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"Hall \U0001F3B5") << true;
    QTest::newRow("last code point") << QString::fromUcs4(U"\U0010FFFF") << true;
    // A noncharacter by the Unicode standard, yet stored, unlike U+FFFE and U+FFFF further down.
    QTest::newRow("U+FDD0") << QString::fromUcs4(U"a\uFDD0b") << true;
    // The replacement character itself is legal in a name. Its presence must not be read as the
    // sign of a failed conversion.
    QTest::newRow("U+FFFD") << QString::fromUcs4(U"a\uFFFDb") << true;
    // A surrogate without its partner has no UTF-8 form. Conversion would put a replacement
    // character in its place, so the stored name would differ from the given one; hence these
    // names are refused.
    QTest::newRow("lone low surrogate inside")
        << QStringLiteral("Preset ") + units({0xDC00}) + QStringLiteral(" end") << false;
    QTest::newRow("lone high surrogate inside") << QStringLiteral("a") + units({0xD800}) + QStringLiteral(" b")
                                                << false;
    QTest::newRow("lone high surrogate at the end") << QStringLiteral("ab") + units({0xDBFF}) << false;
    QTest::newRow("lone low surrogate in front") << units({0xDFFF}) + QStringLiteral("ab") << false;
    // Both halves are present, but a pair needs the high surrogate first, so each counts as a lone
    // one.
    QTest::newRow("pair the wrong way round") << units({0xDC00, 0xD800}) << false;
    QTest::newRow("U+FFFE in front") << units({0xFFFE}) + QStringLiteral("x") << false;
    QTest::newRow("U+FFFF inside") << QStringLiteral("x") + units({0xFFFF}) + QStringLiteral("y") << false;
}

// Where names enter the project database: a name is stored as given, byte
// for byte as the sqlite3 tool reads it, or refused and nothing written.
void TestPresetListSqlModel::namesStoredAsGivenOrRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, storable);
    // Compared as hex, so control characters and look-alikes cannot hide a difference. Upper case,
    // because that is how SQLite's hex() writes the digits.
    const QString expected = QString::fromLatin1(name.toUtf8().toHex().toUpper());
    const auto preset = newPreset();
    QCOMPARE(store(QStringLiteral("Old"), *preset), 0);
    // "Old" in UTF-8: 4F, 6C, 64.
    const QString old = QStringLiteral("4F6C64");
    const auto stored = [this](const QString &sql) { return rows(sql, {QStringLiteral("h")}); };

    // A new row.
    QVERIFY(model()->appendEmptyRow());
    QCOMPARE(model()->savePresetToNewRow(name, preset.get()), storable);
    // After a refused save the appended row still waits. It is given up here, and the select()
    // removes it from the list.
    if (!storable)
        model()->clearPendingRow();
    QVERIFY(model()->select());
    QCOMPARE(stored(QStringLiteral("SELECT hex(name) AS h FROM presets ORDER BY pos;")),
             storable ? (QStringList{old, expected}) : QStringList{old});

    // A renamed row.
    QCOMPARE(model()->renamePreset(0, name), storable);
    QCOMPARE(stored(QStringLiteral("SELECT hex(name) AS h FROM presets WHERE pos=0;")),
             QStringList{storable ? expected : old});

    // The model name of the project.
    ProjectSettings *settings = m_db->projectSettings();
    // Gives the column a known value first, so a refusal can be recognised by "Old" still being
    // there. The spy is created afterwards and does not count this change.
    QVERIFY(settings->set(ProjectSettings::ModelNameColumn, QStringLiteral("Old")));
    QSignalSpy changed(settings, &SqlSingeltonTable::somethingChanged);
    QCOMPARE(settings->set(ProjectSettings::ModelNameColumn, name), storable);
    // A refused name must not be announced either, or listeners would take it for stored.
    QCOMPARE(changed.count(), storable ? 1 : 0);
    QCOMPARE(stored(QStringLiteral("SELECT hex(model_name) AS h FROM project_settings;")),
             QStringList{storable ? expected : old});
    if (storable) {
        // And read back as given.
        QVERIFY(model()->select());
        QCOMPARE(settings->modelName(), name);
        QCOMPARE(model()->presetName(0), name);
    }
}

void TestPresetListSqlModel::presetCopyTakesTheListedName_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("withName");
    QTest::addColumn<QString>("name");

    QTest::newRow("without name") << "Listed" << false << "Inner";
    QTest::newRow("with name") << "Listed" << true << "Listed";
    // Blanks at both ends go, and ':' and '!' become '_'. The blank between the words stays.
    QTest::newRow("made valid") << " Main hall: left! " << true << "Main hall_ left_";
    // 26 letters are cut to the first 22, a to v.
    QTest::newRow("too long") << "abcdefghijklmnopqrstuvwxyz" << true << "abcdefghijklmnopqrstuv";
}

void TestPresetListSqlModel::presetCopyTakesTheListedName()
{
    QFETCH(QString, listed);
    QFETCH(bool, withName);
    QFETCH(QString, name);

    const auto preset = newPreset();
    preset->setName(QStringLiteral("Inner"));
    // The table keeps the listed name as given; it is shortened or made valid when a copy takes
    // it.
    store(listed, *preset);
    QCOMPARE(model()->presetCopy(0, withName)->name(), name);
    QCOMPARE(model()->presetCopyById(model()->presetId(0), withName)->name(), name);
    // The list's own preset keeps its inner name, so handing out a renamed copy changes nothing in
    // the list.
    QCOMPARE(model()->presetAt(0)->name(), QStringLiteral("Inner"));
}

void TestPresetListSqlModel::statusFollowsEdits()
{
    const auto preset = newPreset();
    store(QStringLiteral("Edited"), *preset);
    QVERIFY(model()->select());
    QCOMPARE(model()->rowStatus(0), PresetListSqlModel::PresetFine);
    QVERIFY(model()->presetAt(0)->findIssues().isEmpty());
    // Created after the select, so it counts just the signals of the edits that follow.
    QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);

    // Starts to exceed the DSP: 3000 taps on an analog output.
    TreeItem *output = preset->output(0);
    output->setChildValueIndex(QStringLiteral("inputtype"), 3);
    output->child(QStringLiteral("crossover-fir"))->setChildValue(QStringLiteral("active"), true);
    output->child(QStringLiteral("crossover-fir"))->setChildValue(QStringLiteral("taps"), 3000);
    // Returns true because the status changed, from PresetFine to PresetExceedsResources. The file
    // is not written by this step.
    QVERIFY(model()->updateRowStatus(0, preset.get()));
    QCOMPARE(model()->rowStatus(0), PresetListSqlModel::PresetExceedsResources);
    QCOMPARE(model()->data(model()->index(0, 1), Qt::ForegroundRole).value<QColor>(), styleRed);
    QVERIFY(!model()->allPresetsValid());
    QVERIFY(model()->allPresetsParsed());
    // One signal for exactly the name cell. A wider range would make views repaint more than has
    // changed.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model()->index(0, 1));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model()->index(0, 1));

    // Only the issues change (a measurement that does not exist): the name
    // cell is repainted, the status stays.
    changed.clear();
    QVERIFY(preset->setValue(outputValue("measurement-id"), 40));
    // False means that the status is the same, not that nothing happened: the signal is sent
    // although the call returns false.
    QVERIFY(!model()->updateRowStatus(0, preset.get()));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model()->rowStatus(0), PresetListSqlModel::PresetExceedsResources);

    // Stored, the edit keeps its status; back within the DSP it is fine.
    QVERIFY(model()->updatePreset(0, preset.get()));
    QCOMPARE(model()->rowStatus(0), PresetListSqlModel::PresetExceedsResources);
    // The status now comes from the stored text, so it must agree with the one set during the
    // edit.
    QVERIFY(model()->select());
    QCOMPARE(model()->rowStatus(0), PresetListSqlModel::PresetExceedsResources);
    // With 512 taps the output fits the DSP again. The missing measurement 40 is still set, and
    // the row counts as fine and the list as valid nonetheless.
    output->child(QStringLiteral("crossover-fir"))->setChildValue(QStringLiteral("taps"), 512);
    QVERIFY(model()->updatePreset(0, preset.get()));
    QCOMPARE(model()->rowStatus(0), PresetListSqlModel::PresetFine);
    QVERIFY(model()->allPresetsValid());
}

void TestPresetListSqlModel::warningIconForIssuesTheRepairsLeave()
{
    // A speaker measured 12 ms away: a target delay of 0 lies below the
    // recommended range (an issue the repairs leave).
    QVERIFY(m_db->measurementListModel()->insertMeasurement(QStringLiteral("Far"), "spk", 12.0, 2.83));
    m_db->refreshTableObjects();
    // The id that the database gave the inserted measurement, read from column 0 of row 1.
    const int far = m_db->measurementListModel()->data(m_db->measurementListModel()->index(1, 0)).toInt();

    const auto recommended = newPreset();
    recommended->setValue(outputValue("measurement-id"), far);
    recommended->setValue(output0 + TreeItemAddress{"crossover-fir", "active"}, true);
    recommended->setValue(output0 + TreeItemAddress{"crossover-fir", "target-delay"}, 0.0);
    const auto repairable = newPreset();
    // Refers to a measurement that does not exist. The repairs take care of this kind of issue, so
    // the row serves as the counterexample without icon.
    repairable->setValue(outputValue("measurement-id"), 40);

    store(QStringLiteral("Recommended"), *recommended);
    store(QStringLiteral("Repairable"), *repairable);
    QVERIFY(model()->select());

    const QList<int> kinds = [&] {
        QList<int> found;
        for (const PresetIssue &issue : model()->presetAt(0)->findIssues())
            found.append(issue.kind);
        return found;
    }();
    QVERIFY2(kinds.contains(PresetIssue::RecommendedRangeViolation), qPrintable(QString::number(kinds.size())));
    const QVariant icon = model()->data(model()->index(0, 1), Qt::DecorationRole);
    QVERIFY(icon.canConvert<QIcon>());
    QVERIFY(!icon.value<QIcon>().isNull());
    // Row 1 does have issues. The icon thus depends on what would remain after a repair, not on
    // whether findIssues() returns something.
    QVERIFY(!model()->presetAt(1)->findIssues().isEmpty());
    QVERIFY(!model()->data(model()->index(1, 1), Qt::DecorationRole).isValid());
    // Issues are no status of their own.
    QCOMPARE(model()->rowStatus(0), PresetListSqlModel::PresetFine);
}

void TestPresetListSqlModel::repairAllInOneTransaction()
{
    const auto broken = newPreset();
    broken->setValue(outputValue("measurement-id"), 40);
    const auto fine = newPreset();
    // The sound preset stands between the broken ones, so a repair that stopped at the first sound
    // row would miss the last.
    store(QStringLiteral("Broken 1"), *broken);
    store(QStringLiteral("Fine"), *fine);
    store(QStringLiteral("Broken 2"), *broken);
    QVERIFY(model()->select());
    const QString fineBefore = rows(QStringLiteral("SELECT hex(xml) AS x FROM presets WHERE name='Fine';"), {"x"}).value(0);

    StatementCounter statements(m_db->database());
    const QMultiMap<int, PresetIssue> repairs = model()->repairAll();
    // The map is keyed by preset id, not by row, and its keys come out ascending. The ids of rows
    // 0 and 2 rise with the order of storing, so the lists compare directly.
    QCOMPARE(repairs.uniqueKeys(), (QList<int>{model()->presetId(0), model()->presetId(2)}));
    QCOMPARE(statements.statements().first(), QStringLiteral("BEGIN"));
    QCOMPARE(statements.statements().last(), QStringLiteral("COMMIT"));
    QCOMPARE(statements.statements().filter(QStringLiteral("UPDATE")).size(), 2);
    // A preset without issues is not written again; its bytes stay the same.
    QCOMPARE(rows(QStringLiteral("SELECT hex(xml) AS x FROM presets WHERE name='Fine';"), {"x"}).value(0), fineBefore);

    // Read again from the file: repaired.
    QVERIFY(model()->select());
    for (int row : {0, 2})
        QCOMPARE(model()->presetAt(row)->value(outputValue("measurement-id")).toInt(), 0);
    // Nothing is left to repair, so a second run reports nothing. Repairs that produced new issues
    // would show up here.
    QVERIFY(model()->repairAll().isEmpty());
}

void TestPresetListSqlModel::repairedRowsShowWhatWasWritten()
{
    const auto broken = newPreset();
    broken->setValue(outputValue("measurement-id"), 40);
    store(QStringLiteral("Broken 1"), *broken);
    // The temporary preset lives until the end of the full statement, long enough for store() to
    // write it.
    store(QStringLiteral("Fine"), *newPreset());
    store(QStringLiteral("Broken 2"), *broken);
    QVERIFY(model()->select());
    const int xmlColumn = model()->fieldIndex(QStringLiteral("xml"));
    const QString storedBefore = rows(QStringLiteral("SELECT hex(xml) AS x FROM presets ORDER BY pos;"), {"x"}).value(0);

    StatementCounter statements(m_db->database());
    // Two presets with one issue each make two entries.
    QCOMPARE(model()->repairAll().size(), 2);
    // One statement, bound for each row; nothing of the rows read back.
    const QStringList updates = statements.statements().filter(QStringLiteral("UPDATE"));
    QCOMPARE(updates.size(), 2);
    // The same text for different rows means that id and XML are bound values and not part of the
    // statement.
    QCOMPARE(updates.at(1), updates.at(0));
    // Both spellings are looked for, with and without quotes around the table name.
    QVERIFY2(statements.statements().filter(QStringLiteral("FROM \"presets\"")).isEmpty()
                 && statements.statements().filter(QStringLiteral("FROM presets")).isEmpty(),
             qPrintable(statements.statements().join(QLatin1Char('\n'))));

    // Each row shows what the file holds: the repaired text, the others
    // as they were.
    const QStringList stored = rows(QStringLiteral("SELECT hex(xml) AS x FROM presets ORDER BY pos;"), {"x"});
    QVERIFY(stored.value(0) != storedBefore);
    for (int row = 0; row < 3; ++row) {
        const QByteArray file = QByteArray::fromHex(stored.value(row).toLatin1());
        // The model's cell must hold the written bytes although nothing was read back. Otherwise
        // the row would show the text from before the repair.
        QCOMPARE(model()->data(model()->index(row, xmlColumn)).toByteArray(), file);
        QCOMPARE(model()->rawPresetXml(row), PresetListSqlModel::plainPresetXml(file));
    }
    // The parsed preset in memory matches the text as well, so text and object have been renewed
    // together.
    QCOMPARE(model()->rawPresetXml(0), PresetXmlWriter::writeToArray(*model()->presetAt(0)));

    // Later writes of such a row keep what the repair wrote, or replace it.
    QVERIFY(model()->renamePreset(0, QStringLiteral("Renamed")));
    // The rename must leave the repaired XML in the file. A row that still carried the old text
    // could bring the broken preset back.
    QCOMPARE(rows(QStringLiteral("SELECT hex(xml) AS x FROM presets ORDER BY pos;"), {"x"}), stored);
    QCOMPARE(model()->rawPresetXml(0), PresetListSqlModel::plainPresetXml(QByteArray::fromHex(stored.value(0).toLatin1())));
    const auto edited = newPreset(QStringLiteral("Edited"));
    QVERIFY(model()->updatePreset(2, edited.get()));
    const QByteArray written =
        QByteArray::fromHex(rows(QStringLiteral("SELECT hex(xml) AS x FROM presets ORDER BY pos;"), {"x"}).value(2).toLatin1());
    QCOMPARE(model()->data(model()->index(2, xmlColumn)).toByteArray(), written);
    QCOMPARE(model()->rawPresetXml(2), PresetXmlWriter::writeToArray(*edited));
    QCOMPARE(model()->presetName(0), QStringLiteral("Renamed"));
}

void TestPresetListSqlModel::failedRepairStoresNothing()
{
    const auto broken = newPreset();
    broken->setValue(outputValue("measurement-id"), 40);
    store(QStringLiteral("Broken 1"), *broken);
    store(QStringLiteral("Broken 2"), *broken);
    QVERIFY(model()->select());
    const int secondId = model()->presetId(1);
    // Lets the first row's update pass and refuses the second. The file can then only be unchanged
    // if the first one is rolled back.
    sqlite(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets WHEN NEW.id = %1 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
               .arg(secondId));
    const QStringList before = rows(QStringLiteral("SELECT id, hex(xml) AS x FROM presets ORDER BY id;"), {"id", "x"});

    MessageRecorder log;
    // Nothing is reported as repaired, although the first preset had been dealt with when the
    // second was refused.
    QVERIFY(model()->repairAll().isEmpty());
    QVERIFY(log.count(QtCriticalMsg) >= 1);
    QCOMPARE(rows(QStringLiteral("SELECT id, hex(xml) AS x FROM presets ORDER BY id;"), {"id", "x"}), before);
    // The model shows what the file holds.
    QCOMPARE(model()->rowCount(), 2);
    // 40 again, not 0: the presets in memory go back together with the file.
    QCOMPARE(model()->presetAt(0)->value(outputValue("measurement-id")).toInt(), 40);
}

void TestPresetListSqlModel::refusedWriteShowsTheTable_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("refused"); // the trigger's event; %1: the id of row 2

    QTest::newRow("rename") << "rename" << "UPDATE OF name ON presets";
    QTest::newRow("preset stored") << "update" << "UPDATE OF xml ON presets";
    QTest::newRow("new row") << "save" << "INSERT ON presets";
    QTest::newRow("removal") << "remove" << "DELETE ON presets";
    // Refused at the second of its two updates: the first is taken back.
    QTest::newRow("positions exchanged") << "swap" << "UPDATE OF pos ON presets WHEN NEW.id = %1";
}

// A write that the file refuses is told once, with SQLite's reason, and the
// list shows what the table holds: the rows, their names and their presets.
void TestPresetListSqlModel::refusedWriteShowsTheTable()
{
    QFETCH(QString, write);
    QFETCH(QString, refused);

    const TreeItemAddress gain{"device", "input", 0, "gain"};
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int i = 0; i < names.size(); ++i) {
        const auto preset = newPreset(QStringLiteral("Inner ") + names.at(i));
        // Gains of -1, -2 and -3 make the three texts different, so a preset shown in the wrong
        // row is noticed.
        preset->setValue(gain, -1.0 - i);
        QVERIFY(store(names.at(i), *preset) >= 0);
    }
    QVERIFY(model()->select());
    // One string per row with id, row header, name and the preset's XML. The header is included
    // because QSqlTableModel marks rows with an unsaved insertion or deletion there. The last
    // three values go into one arg() call, so a "%" sequence in a name or in the XML is not
    // replaced in turn.
    const auto shown = [this] {
        QStringList rowsShown;
        for (int row = 0; row < model()->rowCount(); ++row) {
            const DevicePreset *preset = model()->presetAt(row);
            rowsShown << QStringLiteral("%1|%2|%3|%4")
                             .arg(model()->presetId(row))
                             .arg(model()->headerData(row, Qt::Vertical).toString(), model()->presetName(row),
                                  preset ? QString::fromUtf8(PresetXmlWriter::writeToArray(*preset)) : QString());
        }
        return rowsShown;
    };
    const QStringList before = shown();
    QCOMPARE(before.size(), 3);
    const QString fileSql = QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets ORDER BY id;");
    const QStringList fileColumns{"id", "name", "x", "pos"};
    const QStringList fileBefore = rows(fileSql, fileColumns);
    // Added after the rows were stored, or it would refuse the preparation itself. In the "swap"
    // case %1 becomes the id of row 2, the second row to be updated.
    QVERIFY(addRefusingTrigger(DbManager::workingProjectPath(), QStringLiteral("refuse"),
                               refused.contains(QLatin1String("%1")) ? refused.arg(model()->presetId(2)) : refused));

    // Checks the signals of the refused write too: a model that drops or resets rows while it
    // recovers must announce this correctly.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<QSqlError> told;
    connect(model(), &PresetListSqlModel::writeFailed, this, [&told](const QSqlError &error) { told.append(error); });
    const auto edited = newPreset(QStringLiteral("Edited"));
    edited->setValue(gain, -9.0);
    // Starts as true, so the check below fails unless the chosen write has reported its refusal.
    bool written = true;
    {
        // Lives just for this block, so the count covers the refused write and none of the later
        // reads.
        MessageRecorder log;
        if (write == QLatin1String("rename")) {
            written = model()->renamePreset(1, QStringLiteral("Renamed"));
        } else if (write == QLatin1String("update")) {
            written = model()->updatePreset(1, edited.get());
        } else if (write == QLatin1String("save")) {
            QVERIFY(model()->appendEmptyRow());
            written = model()->savePresetToNewRow(QStringLiteral("New"), edited.get());
        } else if (write == QLatin1String("remove")) {
            written = model()->removeRow(1);
        } else {
            written = model()->swapPositions(1, 2);
        }
        QCOMPARE(log.count(QtCriticalMsg), 1);
    }
    QVERIFY(!written);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).databaseText(), refusedByTest());
    // A new row that was not stored waits, without preset, for the next
    // select(): taking it back while the write is told would move a view's
    // current row under its feet.
    const bool newRow = write == QLatin1String("save");
    // Compares the three stored rows; in the "save" case this leaves out the fourth one, which is
    // still waiting.
    QCOMPARE(shown().mid(0, before.size()), before);
    QCOMPARE(model()->rowCount(), before.size() + (newRow ? 1 : 0));
    // Holds in either case: row 3 is the waiting row without preset, or it lies past the end.
    QVERIFY(!model()->presetAt(before.size()));
    // Nothing else waits to go with the next write.
    QCOMPARE(model()->isDirty(), newRow);
    // The unsaved row is still shown, but it no longer accepts a preset. A new attempt has to
    // start with appendEmptyRow().
    QVERIFY(!model()->hasPendingRow());
    QCOMPARE(rows(fileSql, fileColumns), fileBefore);
    // Read again: the same rows in the same order.
    QVERIFY(model()->select());
    QCOMPARE(shown(), before);
    // Reading again must not report the old error a second time.
    QCOMPARE(told.size(), 1);
}

void TestPresetListSqlModel::everyRowIsRead()
{
    // More rows than the driver hands over in its first portion.
    const auto preset = newPreset();
    store(QStringLiteral("P0"), *preset);
    // Counts i from 1 to 299 and copies the XML of "P0" into each new row, which makes 300 rows
    // with positions 0 to 299. A model that stopped after the first portion would report fewer
    // rows and miss "P299".
    sqlite(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
                          "INSERT INTO presets (name, xml, pos) SELECT 'P' || i, (SELECT xml FROM presets), i FROM n;"));
    QVERIFY(model()->select());
    QCOMPARE(model()->rowCount(), 300);
    QCOMPARE(model()->presetName(299), QStringLiteral("P299"));
    QVERIFY(model()->presetAt(299));
    QVERIFY(model()->allPresetsParsed());
    QCOMPARE(model()->rowForId(model()->presetId(299)), 299);
}

void TestPresetListSqlModel::verdictHandsItsPresetsToTheNextSelect()
{
    // Two rows of one text, another preset and a row that does not read.
    const auto first = newPreset(QStringLiteral("First"));
    first->setValue(TreeItemAddress{"device", "input", 0, "gain"}, -6.5);
    const auto second = newPreset(QStringLiteral("Second"));
    store(QStringLiteral("First"), *first);
    store(QStringLiteral("Second"), *second);
    store(QStringLiteral("First again"), *first);
    // Position 9 puts the unreadable row last, as row 3.
    sqlite(QStringLiteral("INSERT INTO presets (name, xml, pos) VALUES ('Text', 'no preset', 9);"));
    const QString path = m_dir->filePath(QStringLiteral("project.orvp"));
    // The copy holds the same texts as the working project. That is what allows presets parsed
    // from one file to serve the list of the other.
    QVERIFY(m_db->backupDb(path));

    // What the list parses on its own.
    MessageRecorder log;
    // Makes the list parse its rows itself, which gives the reference for the comparison below.
    // Nothing may be waiting then, or the reference would come from the handover.
    QVERIFY(model()->select());
    QCOMPARE(PresetListSqlModel::waitingVerifiedPresetCount(), 0);
    QStringList parsed;
    for (int row = 0; row < 3; ++row)
        parsed << QString::fromUtf8(PresetXmlWriter::writeToArray(*model()->presetAt(row)));
    const QVariant warningIcon = model()->data(model()->index(0, 1), Qt::DecorationRole);

    // The select above has already logged the unreadable row; without clearing, the message would
    // be found twice.
    log.clear();
    const ProjectFileInfo info = DbManager::readProjectFileInfo(m_registry, path);
    QCOMPARE(info.state, DbManager::PresetsUnreadable);
    QCOMPARE(log.messages(QtCriticalMsg), QStringList{"Failed to parse preset at row 3"});
    // Three, one for each readable row, although two share the same text. The unreadable row
    // leaves nothing behind.
    QCOMPARE(PresetListSqlModel::waitingVerifiedPresetCount(), 3);

    // The working list holds the same texts: it takes all three, each row
    // its own preset with the list's context, as it would have parsed them.
    QVERIFY(model()->select());
    QCOMPARE(PresetListSqlModel::waitingVerifiedPresetCount(), 0);
    // Rows with equal text still need separate objects, since one can be edited or replaced
    // without the other.
    QVERIFY(model()->presetAt(0) != model()->presetAt(2));
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(QString::fromUtf8(PresetXmlWriter::writeToArray(*model()->presetAt(row))), parsed.at(row));
        QCOMPARE(model()->presetAt(row)->context(), m_db->presetContext());
        QCOMPARE(model()->rowStatus(row), PresetListSqlModel::PresetFine);
    }
    QCOMPARE(model()->data(model()->index(0, 1), Qt::DecorationRole).isValid(), warningIcon.isValid());
    QVERIFY(!model()->presetAt(3));
    QCOMPARE(model()->rowStatus(3), PresetListSqlModel::PresetUnreadable);

    // A select that reads other texts drops what waits; so does the next verdict.
    QCOMPARE(DbManager::readProjectFileInfo(m_registry, path).state, DbManager::PresetsUnreadable);
    // Leaves one of the four rows, so the list no longer matches what the verdict has just parsed.
    sqlite(QStringLiteral("DELETE FROM presets WHERE name <> 'Second';"));
    QVERIFY(model()->select());
    QCOMPARE(PresetListSqlModel::waitingVerifiedPresetCount(), 0);
    // "Second" has moved up to row 0, hence the comparison with the text recorded for row 1.
    QCOMPARE(QString::fromUtf8(PresetXmlWriter::writeToArray(*model()->presetAt(0))), parsed.at(1));
}

void TestPresetListSqlModel::droppedPresetsAreFreed_data()
{
    QTest::addColumn<bool>("inPool");
    QTest::newRow("in the pool") << true;
    QTest::newRow("row by row") << false;
}

void TestPresetListSqlModel::droppedPresetsAreFreed()
{
    QFETCH(bool, inPool);
    store(QStringLiteral("One"), *newPreset());
    store(QStringLiteral("Two"), *newPreset());
    QVERIFY(model()->select());
    // A QPointer turns null when its object is deleted. The second one watches an item inside the
    // preset, so a preset freed without its tree would be noticed.
    QPointer<DevicePreset> dropped = model()->presetAt(1);
    QPointer<TreeItem> droppedItem = model()->presetAt(1)->output(0);
    QVERIFY(dropped && droppedItem);

    PresetListSqlModel::setReadsInPool(inPool);
    QVERIFY(model()->select());
    // Applies to the class, not to one list, so it is set back ahead of the checks below, which
    // leave the function when they fail.
    PresetListSqlModel::setReadsInPool(true);
    // With the pool in use, the old presets may still be on their way out when select() returns.
    // Without waiting, the pointers could be checked too early.
    if (inPool)
        QThreadPool::globalInstance()->waitForDone();
    QVERIFY(dropped.isNull());
    QVERIFY(droppedItem.isNull());
    // The list's presets are new ones, which follow the context.
    QVERIFY(model()->presetAt(1));
    QCOMPARE(model()->presetAt(1)->context(), m_db->presetContext());
    // The new preset must react to a change in its context. The signal has to arrive during the
    // call itself, as no event loop runs before the check.
    QSignalSpy followed(model()->presetAt(1), &DevicePreset::valueChanged);
    m_db->updateAmplifierCharacteristic();
    QVERIFY(!followed.isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below, after the definition.
QTEST_MAIN(TestPresetListSqlModel)
#include "tst_presetlistsqlmodel.moc"
