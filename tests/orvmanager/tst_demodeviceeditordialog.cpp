/*
 * Runs the demo device dialog against the demo device table of a real project file and checks both
 * directions: stored values into the form when it opens, and form values into the table on Ok. A
 * fresh project is made before each run of a test function, data rows included, so the tests start
 * from the default row named DEMO. The dialogs are locals of their tests and borrow the raw table
 * pointer, so they are gone before cleanup() closes the project. The write tests listen to the
 * table's somethingChanged signal to tell one combined update from several, or from none.
 */
#include "demodeviceeditordialog.h"
#include "demodevicesingletontable.h"
#include "guitest.h"
#include "workingproject.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

struct Record
{
    QString name;
    bool analog2;
    bool aes;
    bool dante;
};

// Reads the columns back from the table, not from the dialog, so a comparison sees what was
// stored. The initialisers must keep the member order of Record: swapped bools would still
// compile.
Record storedRecord(DemoDeviceSingletonTable *table)
{
    return {table->getFromDb(QStringLiteral("name")).toString(), table->getFromDb(QStringLiteral("has_analog2")).toBool(),
            table->getFromDb(QStringLiteral("has_aes")).toBool(), table->getFromDb(QStringLiteral("has_dante")).toBool()};
}

} // namespace

class TestDemoDeviceEditorDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formShape();
    void opensOnTheStoredValuesEachTime();
    void okWritesAllInOneUpdate_data();
    void okWritesAllInOneUpdate();
    void cancelWritesNothing();

private:
    std::unique_ptr<WorkingProject> m_project;
    // Borrowed from the project's DbManager and fetched anew by init(); not to be used once
    // cleanup() has reset the project.
    DemoDeviceSingletonTable *m_table = nullptr;
};

void TestDemoDeviceEditorDialog::init()
{
    m_project = std::make_unique<WorkingProject>();
    // A failed check in init() keeps Qt Test from running the test function, so no test works on a
    // project that did not open.
    QVERIFY(m_project->isValid());
    m_table = m_project->db()->demoDeviceTable();
}

void TestDemoDeviceEditorDialog::cleanup()
{
    m_project.reset();
}

void TestDemoDeviceEditorDialog::formShape()
{
    DemoDeviceEditorDialog dialog(m_table);
    QCOMPARE(dialog.objectName(), QStringLiteral("DemoDeviceEditorDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Demo Device"));
    QCOMPARE(dialog.size(), QSize(218, 150));
    // Equal minimum and maximum mean that the user cannot resize the window.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.nameEdit()->maxLength(), 31);
    QCOMPARE(dialog.nameEdit()->placeholderText(), QStringLiteral("Enter name here"));
    // open() returns at once, where exec() would hold the test in a nested event loop.
    dialog.open();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
    // The default row of a new project.
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("DEMO"));
    QVERIFY(dialog.analog2CheckBox()->isChecked() && dialog.aesCheckBox()->isChecked()
            && dialog.danteCheckBox()->isChecked());
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!GuiTest::saveScreenshot(&dialog, QStringLiteral("demodeviceeditordialog")).isEmpty());
    // A name that the project would store changed cannot be typed or pasted.
    QLineEdit *name = dialog.nameEdit();
    name->selectAll();
    // 0xDC00 is a low surrogate without its high half, and 0xFFFF below is a noncharacter. The
    // insertion is refused whole, not trimmed to "Hall ", so the selected DEMO stays.
    name->insert(QStringLiteral("Hall ") + QChar(0xDC00));
    QCOMPARE(name->text(), QStringLiteral("DEMO"));
    name->insert(QString(QChar(0xFFFF)));
    QCOMPARE(name->text(), QStringLiteral("DEMO"));
    name->selectAll();
    // U+1F3B5 takes two UTF-16 units that form a valid pair, so a check that refused every
    // surrogate would fail here.
    name->insert(QString::fromUcs4(U"Hall \U0001F3B5"));
    QCOMPARE(name->text(), QString::fromUcs4(U"Hall \U0001F3B5"));
    dialog.reject();
}

void TestDemoDeviceEditorDialog::opensOnTheStoredValuesEachTime()
{
    DemoDeviceEditorDialog dialog(m_table);
    dialog.open();
    dialog.nameEdit()->setText(QStringLiteral("typed, not stored"));
    dialog.danteCheckBox()->setChecked(false);
    dialog.reject();

    // The row changes while the dialog is closed. The same dialog object can show Foyer next only
    // if open() reads the table again and drops the rejected edits.
    QVERIFY(m_table->setDemoDevice(QStringLiteral("Foyer"), false, true, false));
    dialog.open();
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("Foyer"));
    QVERIFY(!dialog.analog2CheckBox()->isChecked());
    QVERIFY(dialog.aesCheckBox()->isChecked());
    QVERIFY(!dialog.danteCheckBox()->isChecked());
    dialog.reject();
}

void TestDemoDeviceEditorDialog::okWritesAllInOneUpdate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("analog2");
    QTest::addColumn<bool>("aes");
    QTest::addColumn<bool>("dante");

    QTest::newRow("all off") << "Hall 2" << false << false << false;
    QTest::newRow("Dante only") << "X" << false << false << true;
    // The dialog writes what is entered; the demo device decides later.
    QTest::newRow("empty name") << QString() << true << false << true;
}

void TestDemoDeviceEditorDialog::okWritesAllInOneUpdate()
{
    QFETCH(QString, name);
    QFETCH(bool, analog2);
    QFETCH(bool, aes);
    QFETCH(bool, dante);

    DemoDeviceEditorDialog dialog(m_table);
    dialog.open();
    dialog.nameEdit()->setText(name);
    dialog.analog2CheckBox()->setChecked(analog2);
    dialog.aesCheckBox()->setChecked(aes);
    dialog.danteCheckBox()->setChecked(dante);
    // One update: when the first change is told, every column is stored.
    std::optional<Record> atFirstChange;
    // Only the first signal takes a snapshot: with one update per column, later columns would
    // still hold their old values at that moment.
    const QMetaObject::Connection watch = connect(m_table, &SqlSingeltonTable::somethingChanged, this, [&] {
        if (!atFirstChange)
            atFirstChange = storedRecord(m_table);
    });
    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    // The lambda refers to a local of this function, so the connection must not outlast it.
    disconnect(watch);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    // Empty when no change was signalled, so this is checked before the dereference below.
    QVERIFY(atFirstChange);
    const Record stored = *atFirstChange;
    QCOMPARE(stored.name, name);
    QCOMPARE(stored.analog2, analog2);
    QCOMPARE(stored.aes, aes);
    QCOMPARE(stored.dante, dante);
}

void TestDemoDeviceEditorDialog::cancelWritesNothing()
{
    DemoDeviceEditorDialog dialog(m_table);
    dialog.open();
    dialog.nameEdit()->setText(QStringLiteral("Changed"));
    dialog.aesCheckBox()->setChecked(false);
    // The spy starts after the edits and so counts only what Cancel causes; a value written during
    // the edits would show in the two reads below.
    QSignalSpy changed(m_table, &SqlSingeltonTable::somethingChanged);
    dialog.buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(storedRecord(m_table).name, QStringLiteral("DEMO"));
    QVERIFY(storedRecord(m_table).aes);
}

SORVANE_GUITEST_MAIN(TestDemoDeviceEditorDialog)

#include "tst_demodeviceeditordialog.moc"
