// The device-type selector on a real working project: its list with
// separators, the first start without a type (cleared only when the project
// is as new as can be), choices with and without presets, changes made
// elsewhere, an id it does not hold, and a picture of its open list.
#include "devicetypeselector.h"
#include "guitest.h"
#include "orvdeviceconfigrepo.h"
#include "presetmanagerfixture.h"
#include "projectmanagementui.h"
#include "scriptedprompter.h"
#include "sqltestsupport.h"
#include "stylesheet.h"

#include <QAbstractItemView>
#include <QSettings>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// A project of the type (0: none yet) with the stored presets, and the
// selector as the project page makes it, not yet initialised.
struct Setup
{
    // Type and presets go in before the selector exists, so init() meets a project that is already
    // in its final state. The type is written to the database directly, not through the manager's
    // setCurrentDeviceTypeId().
    explicit Setup(int deviceType, const QStringList &presets = {})
    {
        project.db()->setDeviceTypeId(deviceType);
        for (const QString &name : presets)
            project.addPreset(name);
        // Both widgets are only created here and owned by window. The selector stays empty until
        // init() runs.
        ui = new ProjectManagementUI(project.manager(), &window);
        selector = new DeviceTypeSelector(&window);
    }
    // The names in list order. A new ManagerProject already holds one preset, so Setup(143,
    // {"Speech"}) gives two names.
    QStringList presetNames() const
    {
        QStringList names;
        for (int row = 0; row < project.list()->rowCount(); ++row)
            names << project.list()->presetName(row);
        return names;
    }
    // Kept apart from the constructor so that a test can attach signal spies or delete presets
    // before the selector first looks at the project.
    void init() { selector->init(project.manager(), ui); }

    // Declared before window and so destroyed after it: window deletes ui and selector while the
    // manager they were given still lives.
    ManagerProject project;
    QWidget window;
    ProjectManagementUI *ui = nullptr; // children of window
    DeviceTypeSelector *selector = nullptr;
    ScriptedPrompter prompts;
};

} // namespace

// Each test builds its own Setup, so no project or selection carries over. The number of recorded
// prompts is checked even where it is zero: changes that should pass silently must not ask the
// user.
class TestDeviceTypeSelector : public QObject
{
    Q_OBJECT

private slots:
    void list();
    void firstStartWithoutType_data();
    void firstStartWithoutType();
    void choiceInProjectWithoutPresets();
    void choiceInProjectWithPresets_data();
    void choiceInProjectWithPresets();
    void followsChangesMadeElsewhere();
    void unsupportedTypeKeepsTheSelection();
    void syncToPresetManager();
    void pictureOfTheOpenList();
};

void TestDeviceTypeSelector::list()
{
    Setup setup(143);
    QCOMPARE(setup.selector->count(), 0);
    setup.init();
    // deviceTypes() runs parallel to the selector's rows: the same index means the same entry, and
    // a type of 0 stands for a separator. Of the 33 entries 5 are separators, which leaves 28
    // types.
    const QList<int> types = DeviceTypeSelector::deviceTypes();
    QCOMPARE(types.size(), 33);
    QCOMPARE(setup.selector->count(), 33);
    const QList<int> separators{19, 25, 27, 29, 31};
    // The enabled and selectable flags belong to the single items, so the test needs the item
    // model behind the combo box.
    auto *model = qobject_cast<QStandardItemModel *>(setup.selector->model());
    QVERIFY(model);
    for (int index = 0; index < setup.selector->count(); ++index) {
        const Qt::ItemFlags flags = model->item(index)->flags();
        if (separators.contains(index)) {
            QCOMPARE(types.at(index), 0);
            QVERIFY(!(flags & Qt::ItemIsEnabled));
            QVERIFY(!(flags & Qt::ItemIsSelectable));
        } else {
            QVERIFY2(types.at(index) > 0, qPrintable(QString::number(index)));
            QCOMPARE(setup.selector->itemData(index).toInt(), types.at(index));
            QCOMPARE(setup.selector->itemText(index), setup.project.registry()->deviceTypeName(types.at(index)));
            QVERIFY(!setup.selector->itemText(index).isEmpty());
            QVERIFY(flags & Qt::ItemIsEnabled);
        }
    }
    // Both ends of the list are pinned to fixed ids, because the loop only compares the selector
    // with deviceTypes() and would accept a changed order of the types. The current entry is the
    // type stored before init().
    QCOMPARE(setup.selector->itemData(0).toInt(), 140);
    QCOMPARE(setup.selector->itemData(32).toInt(), 64);
    QCOMPARE(setup.selector->currentData().toInt(), 143);
}

void TestDeviceTypeSelector::firstStartWithoutType_data()
{
    // The column cleared says whether init() may start the project anew. Two added presets are
    // enough to forbid that.
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("new project") << QStringList() << true;
    QTest::newRow("work kept") << QStringList{"Speech", "Music"} << false;
}

void TestDeviceTypeSelector::firstStartWithoutType()
{
    QFETCH(QStringList, presets);
    QFETCH(bool, cleared);
    Setup setup(0, presets);
    QCOMPARE(setup.project.manager()->deviceTypeId(), 0);
    const QStringList before = setup.presetNames();
    // The one preset more is the project's own first one, so even the "new project" row does not
    // start with an empty list.
    QCOMPARE(before.size(), presets.size() + 1);
    // Attached before init(), because the project is cleared, and projectLoaded emitted, while
    // init() runs.
    QSignalSpy loaded(setup.project.manager(), &PresetManager::projectLoaded);
    setup.init();
    // With no type stored, the first entry is taken and also written to the project: index 0 holds
    // 140, and the manager goes from 0 to 140 without a prompt.
    QCOMPARE(setup.selector->currentIndex(), 0);
    QCOMPARE(setup.selector->currentData().toInt(), 140);
    QCOMPARE(setup.project.manager()->deviceTypeId(), 140);
    QCOMPARE(setup.prompts.messages().size(), 0);
    // A project started anew holds nothing unsaved, neither shown nor kept
    // for the next start; presets adapted to the type are a change.
    QCOMPARE(setup.ui->isProjectDirty(), !cleared);
    QCOMPARE(QSettings().value(QStringLiteral("isProjectDirty")).toBool(), !cleared);
    if (cleared) {
        QCOMPARE(setup.ui->projectFileName(), QString());
        QCOMPARE(loaded.size(), 1);
        // Clearing leaves one unnamed preset, not an empty list.
        QCOMPARE(setup.presetNames(), QStringList{"<Unnamed Preset>"});
    } else {
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(setup.presetNames(), before);
        // Adapted to the type, and still readable.
        for (int row = 0; row < setup.project.list()->rowCount(); ++row)
            QVERIFY(setup.project.list()->presetAt(row));
    }
}

void TestDeviceTypeSelector::choiceInProjectWithoutPresets()
{
    Setup setup(143);
    // Removes the project's only preset. The list is then read again, and the count of 0 confirms
    // the precondition of this test before init().
    setup.project.manager()->deletePreset(0);
    setup.project.list()->select();
    QCOMPARE(setup.project.manager()->presetCount(), 0);
    setup.init();
    // The row is looked up by type id, since separators and order make row numbers a poor key.
    // With no preset to convert or lose, the choice reaches the manager without a question.
    setup.selector->setCurrentIndex(setup.selector->findData(149));
    QCOMPARE(setup.project.manager()->deviceTypeId(), 149);
    QCOMPARE(setup.prompts.messages().size(), 0);
}

void TestDeviceTypeSelector::choiceInProjectWithPresets_data()
{
    // The column type is what selector and manager must both hold after the answer. The column
    // kept is about the preset names only, not about what the presets contain.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Cancel") << QStringLiteral("Cancel") << 143 << true;
    QTest::newRow("Convert") << QStringLiteral("Convert to new device type") << 149 << true;
    QTest::newRow("new project") << QStringLiteral("Start a new Project") << 149 << false;
}

void TestDeviceTypeSelector::choiceInProjectWithPresets()
{
    QFETCH(QString, answer);
    QFETCH(int, type);
    QFETCH(bool, kept);
    Setup setup(143, {QStringLiteral("Speech")});
    setup.init();
    const QStringList before = setup.presetNames();
    // The answer has to be queued first: the question is asked and answered inside
    // setCurrentIndex(), which is why the checks can follow directly.
    setup.prompts.pressNext(answer);
    setup.selector->setCurrentIndex(setup.selector->findData(149));
    QCOMPARE(setup.prompts.messages().size(), 1);
    QCOMPARE(setup.prompts.messages().first().title, QStringLiteral("Changing Device Type"));
    QCOMPARE(setup.selector->currentData().toInt(), type);
    QCOMPARE(setup.project.manager()->deviceTypeId(), type);
    QCOMPARE(setup.presetNames() == before, kept);
    // Taken back without a second question; the next choice asks again.
    setup.prompts.pressNext(QStringLiteral("Cancel"));
    // The messages add up over the test: one from the first choice, one from this one. Had putting
    // the old entry back asked again, the count would exceed 2. After "Convert", for example, the
    // selector returns from 64 to 149, not to 143.
    setup.selector->setCurrentIndex(setup.selector->findData(64));
    QCOMPARE(setup.prompts.messages().size(), 2);
    QCOMPARE(setup.selector->currentData().toInt(), type);
}

void TestDeviceTypeSelector::followsChangesMadeElsewhere()
{
    Setup setup(143, {QStringLiteral("Speech")});
    setup.init();
    // Each type differs from the one before it, starting from 143, so every step has to move the
    // selector; an entry left standing would fail the comparison.
    for (int type : {154, 135, 64, 140}) {
        setup.project.manager()->setCurrentDeviceTypeId(type);
        QCOMPARE(setup.selector->currentData().toInt(), type);
        QCOMPARE(setup.project.manager()->deviceTypeId(), type);
    }
    QCOMPARE(setup.prompts.messages().size(), 0);
    // A project load moves it too.
    setup.project.db()->setDeviceTypeId(136);
    // The database was changed behind the manager's back, so this signal, emitted by hand, is what
    // makes the selector take up 136.
    emit setup.project.manager()->projectLoaded();
    QCOMPARE(setup.selector->currentData().toInt(), 136);
}

void TestDeviceTypeSelector::unsupportedTypeKeepsTheSelection()
{
    Setup setup(143, {QStringLiteral("Speech")});
    setup.init();
    const int index = setup.selector->currentIndex();
    setup.project.db()->setDeviceTypeId(999);
    // Recording starts after the id is stored, so the one critical message expected comes from
    // handling the signal.
    SqlTest::MessageRecorder log;
    emit setup.project.manager()->projectLoaded();
    QCOMPARE(log.messages(QtCriticalMsg), QStringList{"Device type 999 not supported"});
    // The selector stays on 143 although the project now says 999: the two differ here until a
    // type that the list holds is set.
    QCOMPARE(setup.selector->currentIndex(), index);
    QCOMPARE(setup.prompts.messages().size(), 0);
}

void TestDeviceTypeSelector::syncToPresetManager()
{
    Setup setup(143, {QStringLiteral("Speech")});
    setup.init();
    {
        // With its signals blocked the selector shows 135 while the manager still has 143, and no
        // question comes up. The block must end before the sync, hence the inner scope.
        const QSignalBlocker blocker(setup.selector);
        setup.selector->setCurrentIndex(setup.selector->findData(135));
    }
    QSignalSpy changed(setup.project.manager(), &PresetManager::deviceTypeChanged);
    // Carries the shown type over to the manager: 143 becomes 135 with one deviceTypeChanged and
    // no prompt, although the project has presets.
    setup.selector->syncToPresetManager();
    QCOMPARE(setup.project.manager()->deviceTypeId(), 135);
    QCOMPARE(changed.size(), 1);
    // Unchanged: nothing happens.
    setup.selector->syncToPresetManager();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(setup.prompts.messages().size(), 0);
}

void TestDeviceTypeSelector::pictureOfTheOpenList()
{
    Setup setup(143);
    setup.init();
    setup.window.setStyleSheet(loadStyleSheet());
    setup.window.resize(300, 60);
    setup.selector->setGeometry(10, 10, 280, 30);
    setup.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&setup.window));
    setup.selector->showPopup();
    // The open list is a top-level window of its own, so the picture is taken of the view's window
    // and not of setup.window.
    QWidget *popup = setup.selector->view()->window();
    QVERIFY(popup->isVisible());
    QVERIFY(!GuiTest::saveScreenshot(popup, QStringLiteral("device-type-selector-open")).isEmpty());
    setup.selector->hidePopup();
}

SORVANE_GUITEST_MAIN(TestDeviceTypeSelector)

#include "tst_devicetypeselector.moc"
