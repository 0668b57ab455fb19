// The designer window's project side: its "&File" menu with the shortcuts
// and the recent projects, the title and save action that follow the
// project state, the project state kept in the settings, the project page,
// and the manager window's look on the window and its dialogs.
#include "abstractconfigurationwidget.h"
#include "amplifiercharacteristic.h"
#include "basicconfigurationwidget.h"
#include "cautiouscombobox.h"
#include "curvewriter.h"
#include "demodeviceeditordialog.h"
#include "devicepreset.h"
#include "exportvt3groupbox.h"
#include "glassoverlay.h"
#include "guitest.h"
#include "logcapture.h"
#include "orvdeveloperwindow.h"
#include "orvoutputorder.h"
#include "orvpresetrepairs.h"
#include "plotfixtures.h"
#include "plotgroup.h"
#include "plotgroupcontrol.h"
#include "eqplot.h"
#include "curveplotcurve.h"
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "presetimportdialog.h"
#include "presetmanagerfixture.h"
#include "orvpresetlistview.h"
#include "presetoverviewwidget.h"
#include "projectfilefixtures.h"
#include "projectmanagementui.h"
#include "projectsettings.h"
#include "resourceoverviewwidget.h"
#include "scriptedprompter.h"
#include "abstractsignalflowdiagram.h"
#include "signalflowwindow.h"
#include "startmarker.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "textfit.h"
#include "uiscalefactor.h"
#include "windowfit.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QAction *menuNamed(QMainWindow *window, const QString &title)
{
    for (QAction *action : window->menuBar()->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// "text [shortcut]" per entry, "menu: title" for a submenu.
QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->menu())
            texts << QStringLiteral("menu: ") + action->menu()->title();
        else if (action->isSeparator())
            texts << QStringLiteral("-");
        else
            texts << QStringLiteral("%1 [%2]").arg(action->text(), action->shortcut().toString());
    }
    return texts;
}

// The designer window on a working project of device type 143 (cleared as
// at a first start).
class Designer
{
public:
    Designer()
    {
        project.db()->setDeviceTypeId(143);
        project.manager()->clearProject();
    }
    std::unique_ptr<OrvDeveloperWindow> makeWindow(bool developerMode = false)
    {
        return std::make_unique<OrvDeveloperWindow>(project.registry(), project.db(), project.manager(), nullptr,
                                                    developerMode);
    }
    QString path(const QString &name) const { return project.environment().tmp() + QLatin1Char('/') + name; }

    ManagerProject project;
    ScriptedPrompter prompts;
};

// The plots' 3-way design on the first three of the amplifier's four
// channels, every crossover a FIR that leaves the drivers as measured: the
// three drivers measured at 90 dB SPL for 1 V are stored in the project as
// "Woofer", "Mid" and "Tweeter" and given to the outputs, each FIR of 512
// taps; the spare channel is muted. False when a step did not take.
bool designThreeWay(DbManager *db, DevicePreset *preset)
{
    PlotFixtures::applyThreeWayDesign(preset);
    Orv::insertRealOutput(preset);
    if (Orv::outputCount(preset) != 4)
        return false;
    // The new channel's power as the amplifier allows.
    Orv::fixPresetIssues(preset, preset->findIssues());
    preset->setValue(TreeItemAddress{"device", "xover-type"}, 1);
    const float pressureAt1V = float(std::pow(10.0, 90.0 / 20) * 20e-6);
    for (int n = 0; n < 3; ++n) {
        const std::vector<std::complex<float>> response = PlotFixtures::driverModel(n)->sampledResponse();
        QVector<std::complex<float>> measured(int(response.size()));
        for (int i = 0; i < measured.size(); ++i) {
            const std::complex<float> v = response[size_t(i)] * pressureAt1V;
            // The tweeter's model has no answer at the Nyquist bin itself.
            measured[i] = std::isfinite(std::abs(v)) || i == 0 ? v : measured[i - 1];
        }
        const int row = db->measurementListModel()->importCurve(
            QStringList{QStringLiteral("Woofer"), QStringLiteral("Mid"), QStringLiteral("Tweeter")}.at(n),
            SampledResult(measured, ZevAlgo::SamplingMetaData()));
        if (row < 0)
            return false;
        const int id = db->measurementListModel()->index(row, 0).data().toInt();
        preset->setValue(outputAddress(n).subAddress(QStringLiteral("measurement-id")), id);
    }
    for (int n = 0; n < 4; ++n) {
        if (!preset->value(PlotFixtures::crossoverFir(n) + TreeItemAddress{"active"}).toBool())
            return false;
        preset->setValue(PlotFixtures::crossoverFir(n) + TreeItemAddress{"taps"}, 512);
    }
    // The spare channel plays nothing into the total.
    preset->setValue(outputAddress(3).subAddress(QStringLiteral("mute")), true);
    return preset->findIssues().isEmpty();
}

// A measurement name of the length, as a file name of a measurement reads:
// a long description, and at its end what tells it from its neighbours.
QString measurementName(int length)
{
    const QString words = QStringLiteral("Tieftöner links, 1 m auf Achse, Fenster 5 ms, 1/24 Oktave, Raum B & <C>, ");
    QString name;
    while (name.size() < length)
        name += words;
    const QString end = QStringLiteral(" Messung 7");
    name.truncate(length - end.size());
    return name + end;
}

// What the designer leaves the plots: the width of the amplitude plot and of
// the curve column beside it, at the opening size and 300 pixels wider.
struct PlotRoom
{
    int plot = 0;
    int curveColumn = 0;
    int plotWider = 0;
    int curveColumnWider = 0;
    int plotGroupGrowth = 0;
};

// A project whose extra curve and speaker measurement bear the name, opened
// again (the boxes are built with the name in them, as after a restart),
// and its designer on the amplitude and group-delay plots. Pictures and
// clipped texts with the name's length in their names.
PlotRoom plotRoomWithName(const QString &name, QStringList *clipped, const QString &pictures = QString())
{
    PlotRoom room;
    Designer designer;
    DbManager *db = designer.project.db();
    const SampledResult flat(QVector<std::complex<float>>(8193, std::complex<float>(0.02f, 0.0f)),
                             ZevAlgo::SamplingMetaData());
    if (db->extraMeasurementListModel()->importCurve(name, flat) < 0
        || db->measurementListModel()->importCurve(name, flat) < 0) {
        clipped->append(QStringLiteral("the curves were not imported"));
        return room;
    }
    designer.project.close();
    designer.project.open();
    db = designer.project.db();
    const auto window = designer.makeWindow();
    PlotGroup *plots = window->plotGroup();
    const double s = uiScaleFactor(window.get());
    window->resize(int(1400 * s), int(820 * s));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())
        || !QTest::qWaitFor([plots] { return !plots->isBusy(); }, 60000)) {
        clipped->append(QStringLiteral("the designer did not show its curves"));
        return room;
    }
    QCoreApplication::processEvents();
    room.plot = plots->amplitudePlot()->width();
    room.curveColumn = plots->control()->width();

    GuiTest::TextFitCheck check;
    // The name boxes elide on purpose; their tips hold the names whole.
    check.allowElided("ExtraCurvePicker", QStringLiteral("curveSelector"));
    check.allowElided("BasicConfigurationWidget", QStringLiteral("measurementCombo"));
    auto *speakers = static_cast<BasicConfigurationWidget *>(window->page(OrvDeveloperWindow::SpeakersPage));
    const int row = db->measurementListModel()->rowCount() - 1;
    speakers->measurementCombo(0)->setCurrentIndex(row);
    window->pageTabs()->setCurrentWidget(speakers);
    // The new measurement is drawn first.
    if (!QTest::qWaitFor([plots] { return !plots->isBusy(); }, 60000))
        clipped->append(QStringLiteral("the designer did not draw the measurement"));
    QCoreApplication::processEvents();
    for (const GuiTest::ClippedText &text : check.clippedTexts(window.get()))
        clipped->append(text.toString());
    if (!pictures.isEmpty())
        GuiTest::saveScreenshot(window.get(), pictures);

    const int groupWidth = plots->width();
    window->resize(window->width() + 300, window->height());
    QTest::qWait(0);
    QCoreApplication::processEvents();
    room.plotWider = plots->amplitudePlot()->width();
    room.curveColumnWider = plots->control()->width();
    room.plotGroupGrowth = plots->width() - groupWidth;
    return room;
}

// The issues a fresh read of the working project finds, "<preset>: <address>"
// each: the project closed and read again through a new connection.
QStringList issuesOnFreshRead(ManagerProject &project)
{
    project.close();
    project.open();
    QStringList found;
    const PresetListSqlModel *list = project.list();
    for (int row = 0; row < list->rowCount(); ++row) {
        const DevicePreset *preset = list->presetAt(row);
        if (!preset) {
            found << list->presetName(row) + QStringLiteral(": unreadable");
            continue;
        }
        for (const PresetIssue &issue : preset->findIssues()) {
            for (const TreeItemAddress &address : issue.addresses)
                found << list->presetName(row) + QStringLiteral(": ") + address.toString();
        }
    }
    return found;
}

} // namespace

class TestOrvDeveloperWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menus();
    void titleFollowsTheProject();
    void stateKeptInSettings();
    void presetsAdaptedAtOpeningAreUnsaved();
    void dddExportNeedsAModel();
    void structureByDeviceType_data();
    void structureByDeviceType();
    void virtualOutputs();
    void sizesFollowTheViews();
    void opensAtASizeForItsPlots_data();
    void opensAtASizeForItsPlots();
    void pagesAndSignalFlowInStep();
    void signalFlowClosesWithTheWindow();
    void overlayWhileBusy();
    void endsTheStartPhase();
    void picturesOfAThreeWayDesign();
    void longMeasurementNamesKeepThePlotsRoom_data();
    void longMeasurementNamesKeepThePlotsRoom();
    void projectReplacedAfterMeasurements_data();
    void projectReplacedAfterMeasurements();
    void deviceTypeChangeStoresRepairedPresets_data();
    void deviceTypeChangeStoresRepairedPresets();
    void managerLookOnDialogs();
};

void TestOrvDeveloperWindow::initTestCase()
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestOrvDeveloperWindow::menus()
{
    Designer designer;
    const auto window = designer.makeWindow();
    QAction *file = menuNamed(window.get(), QStringLiteral("&File"));
    QVERIFY(file);
    const QKeySequence ctrlI(QStringLiteral("Ctrl+I"));
    QCOMPARE(entries(file->menu()),
             (QStringList{QStringLiteral("New Project [%1]").arg(QKeySequence(QKeySequence::New).toString()),
                          QStringLiteral("Open Project... [%1]").arg(QKeySequence(QKeySequence::Open).toString()),
                          QStringLiteral("menu: Recent Projects"),
                          QStringLiteral("Import Presets from Project... [%1]").arg(ctrlI.toString()),
                          QStringLiteral("Save Project [%1]").arg(QKeySequence(QKeySequence::Save).toString()),
                          QStringLiteral("Save Project as... [%1]").arg(QKeySequence(QKeySequence::SaveAs).toString()),
                          QStringLiteral("Export DDD for Dispatch... []")}));
    QCOMPARE(file->menu()->actions().at(2)->menu(), window->projectManagement()->recentProjectsMenu());
    QAction *device = menuNamed(window.get(), QStringLiteral("&Device"));
    QVERIFY(device);
    QCOMPARE(entries(device->menu()),
             (QStringList{QStringLiteral("Demo Device Parameters... []"), QStringLiteral("-"),
                          QStringLiteral("Flash Project to (non-USB) DSP-module... []")}));
    QAction *view = menuNamed(window.get(), QStringLiteral("&Window"));
    QVERIFY(view);
    QCOMPARE(entries(view->menu()),
             (QStringList{QStringLiteral("Project View [Alt+0]"), QStringLiteral("Preset Editor View [Alt+1]"),
                          QStringLiteral("Plot View [Alt+2]"), QStringLiteral("-"),
                          QStringLiteral("Signal Flow [Alt+4]")}));
    for (QAction *action : window->viewActions())
        QVERIFY(action->isCheckable());
    QCOMPARE(window->viewActions().at(2)->isChecked(), true);
    QCOMPARE(window->viewActions().at(3)->isChecked(), false);
    QAction *preset = menuNamed(window.get(), QStringLiteral("&Preset"));
    QVERIFY(preset);
    QCOMPARE(entries(preset->menu()),
             (QStringList{QStringLiteral("Add virtual output above []"), QStringLiteral("Add virtual output below []"),
                          QStringLiteral("Remove virtual output above []"),
                          QStringLiteral("Remove virtual output below []")}));
    // The menu bar in its order; the exports only in developer mode, where
    // the project export is the one that stands in a menu at all.
    QStringList bar;
    for (QAction *action : window->menuBar()->actions())
        bar << action->text();
    QCOMPARE(bar, (QStringList{QStringLiteral("&File"), QStringLiteral("&Device"), QStringLiteral("&Window"),
                               QStringLiteral("&Preset")}));
    QCOMPARE(window->exportProjectAction()->text(), QStringLiteral("Export Project to Binary..."));
    {
        const auto developer = designer.makeWindow(true);
        QAction *exports = menuNamed(developer.get(), QStringLiteral("&Developer"));
        QVERIFY(exports);
        QCOMPARE(developer->menuBar()->actions().last(), exports);
        QCOMPARE(entries(exports->menu()),
                 (QStringList{QStringLiteral("Export Curves as spks... []"), QStringLiteral("-"),
                              QStringLiteral("Export Project to Binary... []"),
                              QStringLiteral("Export current Preset to binary... []"),
                              QStringLiteral("Export current Preset to xml... []")}));
    }

    // The entries reach the project handling: "Open Project..." asks for a
    // file, "New Project" clears the project.
    designer.project.addPreset(QStringLiteral("Second"));
    file->menu()->actions().at(1)->trigger();
    QCOMPARE(designer.prompts.fileDialogs().size(), 1);
    QCOMPARE(designer.prompts.fileDialogs().first().caption, QStringLiteral("Load Project"));
    file->menu()->actions().at(0)->trigger();
    QCOMPARE(designer.project.manager()->presetCount(), 1);
    // The project page shows the project's presets.
    QCOMPARE(window->presetOverview()->parentWidget()->objectName(), QStringLiteral("projectBox"));
}

void TestOrvDeveloperWindow::titleFollowsTheProject()
{
    Designer designer;
    const auto window = designer.makeWindow();
    ProjectManagementUI *projects = window->projectManagement();
    QCOMPARE(window->windowTitle(), QStringLiteral("Sorvane Designer"));
    QVERIFY(!window->saveAction()->isEnabled());

    const QString folder = designer.path(QStringLiteral("projects"));
    QVERIFY(QDir().mkpath(folder));
    designer.prompts.chooseFileNext(folder + QStringLiteral("/Demo.orvp"));
    projects->saveProjectAs();
    QCOMPARE(window->windowTitle(), QStringLiteral("Demo - Sorvane Designer"));
    QVERIFY(window->saveAction()->isEnabled());

    // A new preset left unnamed (Escape) is no change.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->presetOverview()->startAddingNewDefaultPreset();
    OrvPresetListView *list = window->presetOverview()->form().presetList;
    QLineEdit *name = list->viewport()->findChild<QLineEdit *>();
    QVERIFY(name);
    QCOMPARE(window->windowTitle(), QStringLiteral("Demo - Sorvane Designer"));
    QTest::keyClick(name, Qt::Key_Escape);
    QTRY_VERIFY(!name->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Demo - Sorvane Designer"));
    QCOMPARE(designer.project.list()->rowCount(), 1);

    designer.project.manager()->workingPreset()->setValue(outputAddress(0).subAddress(QStringLiteral("extgain")), 2.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Demo* - Sorvane Designer"));
    window->saveAction()->trigger();
    QCOMPARE(window->windowTitle(), QStringLiteral("Demo - Sorvane Designer"));

    // A failing save forgets the file: no name, no save action.
    ProjectFiles::lockFolder(folder);
    projects->smudgeProject();
    window->saveAction()->trigger();
    QCOMPARE(designer.prompts.messages().size(), 1);
    QCOMPARE(window->windowTitle(), QStringLiteral("Sorvane Designer"));
    QVERIFY(!window->saveAction()->isEnabled());
}

void TestOrvDeveloperWindow::stateKeptInSettings()
{
    Designer designer;
    const QString file = designer.path(QStringLiteral("Kept.orvp"));
    {
        const auto window = designer.makeWindow();
        designer.prompts.chooseFileNext(file);
        window->projectManagement()->saveProjectAs();
        window->projectManagement()->smudgeProject();
        window->saveStateToSettings();
    }
    const QJsonObject general = ProjectFiles::settingsAsConfigParserReadsThem().value(QStringLiteral("General")).toObject();
    QCOMPARE(general.value(QStringLiteral("projectFnam")).toString(), QFileInfo(file).absoluteFilePath());
    QCOMPARE(general.value(QStringLiteral("isProjectDirty")).toString(), QStringLiteral("true"));

    // The next window starts where this one ended.
    const auto window = designer.makeWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Kept* - Sorvane Designer"));
    QCOMPARE(window->projectManagement()->recentProjectsMenu()->actions().size(), 1);
    QSettings().setValue(QStringLiteral("isProjectDirty"), false);
    window->restoreStateFromSettings();
    QCOMPARE(window->windowTitle(), QStringLiteral("Kept - Sorvane Designer"));
}

// Presets that the designer adapts as it opens (stored before this version
// could check them) are changes the project file lacks: the project shows
// as unsaved, and the settings say so before the adaptation is stored.
void TestOrvDeveloperWindow::presetsAdaptedAtOpeningAreUnsaved()
{
    Designer designer;
    const QString file = designer.path(QStringLiteral("Hall.orvp"));
    {
        const auto window = designer.makeWindow();
        designer.prompts.chooseFileNext(file);
        window->projectManagement()->saveProjectAs();
        QCOMPARE(window->windowTitle(), QStringLiteral("Hall - Sorvane Designer"));
    }
    // A preset whose output names a measurement the project does not hold,
    // stored as an older version would have.
    const int row = designer.project.addPreset(QStringLiteral("Older"), 2, [](DevicePreset *) {});
    QVERIFY(row > 0);
    std::unique_ptr<DevicePreset> older = designer.project.list()->presetCopy(row, false);
    older->setValue(outputAddress(0).subAddress(QStringLiteral("measurement-id")), 40);
    QVERIFY(designer.project.list()->updatePreset(row, older.get()));
    QVERIFY(!designer.project.list()->presetAt(row)->findIssues().isEmpty());
    QCOMPARE(ProjectFiles::settingsAsConfigParserReadsThem(false)
                 .value(QStringLiteral("General")).toObject().value(QStringLiteral("isProjectDirty")).toString(),
             QStringLiteral("false"));

    designer.prompts.clear();
    const auto window = designer.makeWindow();
    QCOMPARE(designer.prompts.messages().size(), 1);
    QCOMPARE(designer.prompts.messages().first().title, QStringLiteral("Presets Were Adapted"));
    QVERIFY(designer.project.list()->presetAt(row)->findIssues().isEmpty());
    QCOMPARE(window->windowTitle(), QStringLiteral("Hall* - Sorvane Designer"));
    QCOMPARE(ProjectFiles::settingsAsConfigParserReadsThem(false)
                 .value(QStringLiteral("General")).toObject().value(QStringLiteral("isProjectDirty")).toString(),
             QStringLiteral("true"));
}

// "Export DDD for Dispatch..." is offered only for a project with a model id
// (the manager refuses a DDD of the generic one as corrupt) and never for the
// device types whose projects are not exported, whichever way the model id or
// the type arrives: typed, switched or read with a project file.
void TestOrvDeveloperWindow::dddExportNeedsAModel()
{
    Designer designer;
    ProjectSettings *settings = designer.project.db()->projectSettings();
    QCOMPARE(settings->modelId(), int(ProjectSettings::NoModelId));
    const auto window = designer.makeWindow();
    QAction *exportDdd = window->exportDddAction();
    QCOMPARE(exportDdd->text(), QStringLiteral("Export DDD for Dispatch..."));
    QVERIFY(!exportDdd->isEnabled());

    // A vendor with models, so that the file with the model opens.
    QVERIFY(settings->set(QStringLiteral("vendor_id"), 2));
    QVERIFY(!exportDdd->isEnabled());
    QVERIFY(settings->set(ProjectSettings::ModelIdColumn, 12));
    QVERIFY(exportDdd->isEnabled());
    const QString withModel = designer.path(QStringLiteral("WithModel.orvp"));
    bool saved = false;
    designer.project.manager()->saveProject(withModel, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);
    QVERIFY(settings->set(ProjectSettings::ModelIdColumn, ProjectSettings::NoModelId));
    QVERIFY(!exportDdd->isEnabled());

    QCOMPARE(window->projectManagement()->tryOpenFile(withModel), ProjectManagementUI::Opened);
    QCOMPARE(settings->modelId(), 12);
    QVERIFY(exportDdd->isEnabled());

    designer.project.manager()->setCurrentDeviceTypeId(134);
    QVERIFY(!exportDdd->isEnabled());
    designer.project.manager()->setCurrentDeviceTypeId(64);
    QVERIFY(!exportDdd->isEnabled());
    designer.project.manager()->setCurrentDeviceTypeId(143);
    QCOMPARE(settings->modelId(), 12);
    QVERIFY(exportDdd->isEnabled());
}

void TestOrvDeveloperWindow::structureByDeviceType_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("modelId");
    // Inputs and EQ / Gain tabs, signal-flow master EQ boxes.
    QTest::addColumn<bool>("inputSide");
    QTest::addColumn<bool>("vt3Panel");
    QTest::addColumn<bool>("outputRouting");
    // Flash and project export.
    QTest::addColumn<bool>("projectImage");
    QTest::addColumn<bool>("dddExport");
    QTest::addColumn<bool>("virtualOutputs");

    QTest::newRow("VT3 without model") << 134 << int(ProjectSettings::NoModelId) << false << true << false << false
                                       << false << false;
    QTest::newRow("VT3 with model") << 134 << 12 << false << true << false << false << false << false;
    QTest::newRow("64 with model") << 64 << 12 << true << false << false << true << false << false;
    QTest::newRow("135 with model") << 135 << 12 << true << false << true << true << true << true;
    QTest::newRow("135 without model") << 135 << int(ProjectSettings::NoModelId) << true << false << true << true
                                       << false << true;
    QTest::newRow("143 with model") << 143 << 12 << true << false << false << true << true << true;
    QTest::newRow("143 without model") << 143 << int(ProjectSettings::NoModelId) << true << false << false << true
                                       << false << true;
}

// What the window offers by the project's device type and model id, with
// the device type switched while the window is open.
void TestOrvDeveloperWindow::structureByDeviceType()
{
    QFETCH(int, deviceType);
    QFETCH(int, modelId);
    QFETCH(bool, inputSide);
    QFETCH(bool, vt3Panel);
    QFETCH(bool, outputRouting);
    QFETCH(bool, projectImage);
    QFETCH(bool, dddExport);
    QFETCH(bool, virtualOutputs);

    Designer designer;
    const auto window = designer.makeWindow();
    designer.project.manager()->setCurrentDeviceTypeId(deviceType);
    ProjectSettings *settings = designer.project.db()->projectSettings();
    QVERIFY(settings->set(QStringLiteral("vendor_id"), 2));
    QVERIFY(settings->set(ProjectSettings::ModelIdColumn, modelId));
    QCOMPARE(designer.project.manager()->deviceTypeId(), deviceType);

    for (OrvDeveloperWindow::PageKind kind : {OrvDeveloperWindow::InputsPage, OrvDeveloperWindow::EqGainPage}) {
        if (AbstractConfigurationWidget *page = window->page(kind))
            QCOMPARE(window->pageTabs()->isTabEnabled(window->pageTabs()->indexOf(page)), inputSide);
    }
    // A project preset: the output pages are always offered.
    for (OrvDeveloperWindow::PageKind kind :
         {OrvDeveloperWindow::SpeakersPage, OrvDeveloperWindow::CrossoverPage, OrvDeveloperWindow::LimiterPage}) {
        if (AbstractConfigurationWidget *page = window->page(kind))
            QVERIFY(window->pageTabs()->isTabEnabled(window->pageTabs()->indexOf(page)));
    }
    QCOMPARE(window->signalFlowWindow()->disabledComponentTypes(),
             inputSide ? QSet<int>{} : QSet<int>{SignalFlow::MasterEq});
    QCOMPARE(window->vt3Panel()->isVisibleTo(window.get()), vt3Panel);
    QCOMPARE(window->outputRoutingBox()->isVisibleTo(window.get()), outputRouting);
    QVERIFY(window->projectBox()->isVisibleTo(window.get()));
    QCOMPARE(window->flashAction()->isEnabled(), projectImage);
    QCOMPARE(window->exportProjectAction()->isEnabled(), projectImage);
    QCOMPARE(window->exportDddAction()->isEnabled(), dddExport);
    QCOMPARE(window->virtualOutputActions().at(0)->isEnabled(), virtualOutputs);
    QCOMPARE(window->virtualOutputActions().at(1)->isEnabled(), virtualOutputs);

    // A window opened on such a project starts the same way.
    const auto reopened = designer.makeWindow();
    QCOMPARE(reopened->vt3Panel()->isVisibleTo(reopened.get()), vt3Panel);
    QCOMPARE(reopened->outputRoutingBox()->isVisibleTo(reopened.get()), outputRouting);
    QCOMPARE(reopened->flashAction()->isEnabled(), projectImage);
    QCOMPARE(reopened->exportDddAction()->isEnabled(), dddExport);
}

// The four entries of "&Preset" on a working preset of the amplifier family:
// each changes the outputs on its side and is offered only where it can.
void TestOrvDeveloperWindow::virtualOutputs()
{
    Designer designer;
    const auto window = designer.makeWindow();
    DevicePreset *preset = designer.project.manager()->workingPreset();
    const QList<QAction *> actions = window->virtualOutputActions();
    QAction *addAbove = actions.at(0);
    QAction *addBelow = actions.at(1);
    QAction *removeAbove = actions.at(2);
    QAction *removeBelow = actions.at(3);
    const auto enabled = [&actions] {
        QList<bool> states;
        for (QAction *action : actions)
            states << action->isEnabled();
        return states;
    };
    const int real = Orv::realOutputCount(preset);
    QVERIFY(real >= 1 && real <= 4);
    QCOMPARE(Orv::outputCount(preset), real);
    QCOMPARE(enabled(), (QList<bool>{true, true, false, false}));

    addAbove->trigger();
    QCOMPARE(Orv::upperVirtualOutputCount(preset), 1);
    QCOMPARE(Orv::lowerVirtualOutputCount(preset), 0);
    QCOMPARE(enabled(), (QList<bool>{true, true, true, false}));
    addBelow->trigger();
    QCOMPARE(Orv::lowerVirtualOutputCount(preset), 1);
    QVERIFY(!Orv::isRealOutput(preset, 0));
    const bool room = real + 2 < 6;
    QCOMPARE(enabled(), (QList<bool>{room, room, true, true}));
    QCOMPARE(Orv::realOutputCount(preset), real);

    // Up to six outputs.
    while (addBelow->isEnabled())
        addBelow->trigger();
    QCOMPARE(Orv::outputCount(preset), 6);
    QCOMPARE(enabled(), (QList<bool>{false, false, true, true}));

    while (removeBelow->isEnabled())
        removeBelow->trigger();
    QCOMPARE(Orv::lowerVirtualOutputCount(preset), 0);
    QVERIFY(Orv::isRealOutput(preset, 0));
    removeAbove->trigger();
    QCOMPARE(Orv::outputCount(preset), real);
    QCOMPARE(enabled(), (QList<bool>{true, true, false, false}));

    // A virtual output made real by hand takes the remove entry with it.
    addAbove->trigger();
    QVERIFY(removeAbove->isEnabled());
    preset->setValue(outputAddress(real).subAddress(QStringLiteral("virtual")), false);
    QVERIFY(!removeAbove->isEnabled());

    // A preset of another family has none of them.
    designer.project.manager()->setCurrentDeviceTypeId(134);
    QVERIFY(preset->presetTypeId() != 6500);
    QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));
}

// The window's sizes grow with the UI scale factor and follow the parts the
// "&Window" menu shows.
void TestOrvDeveloperWindow::sizesFollowTheViews()
{
    Designer designer;
    const auto window = designer.makeWindow();
    const double s = uiScaleFactor(window.get());
    const int column = int(210 * s);
    QCOMPARE(window->presetOverview()->minimumWidth(), column - 10);
    QCOMPARE(window->presetOverview()->maximumWidth(), column - 10);
    QCOMPARE(window->outputRoutingBox()->maximumWidth(), column);
    QCOMPARE(window->outputRoutingBox()->minimumWidth(), column);
    QCOMPARE(window->vt3Panel()->minimumWidth(), column);
    QCOMPARE(window->projectBox()->maximumWidth(), column);
    QCOMPARE(window->presetStatus()->maximumWidth(), column);
    QCOMPARE(window->presetStatus()->title(), QStringLiteral("Preset Status"));
    QCOMPARE(window->leftColumn()->maximumWidth(), column);
    QCOMPARE(window->pageTabs()->minimumWidth(), int(410 * s));
    QCOMPARE(window->pageTabs()->maximumWidth(), int(410 * s));
    QCOMPARE(window->minimumSize(), QSize(int(1024 * s), int(690 * s)));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags().testFlag(Qt::CustomizeWindowHint));

    const QList<QAction *> views = window->viewActions();
    QAction *project = views.at(0);
    QAction *editor = views.at(1);
    QAction *plots = views.at(2);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    plots->setChecked(false);
    QVERIFY(!window->plotGroup()->isVisible());
    QCOMPARE(window->minimumWidth(), int(640 * s));
    QCOMPARE(window->maximumWidth(), int(640 * s));
    QCOMPARE(window->minimumHeight(), int(690 * s));
    editor->setChecked(false);
    QVERIFY(!window->pageTabs()->isVisible());
    QCOMPARE(window->minimumWidth(), int(220 * s));
    QCOMPARE(window->maximumWidth(), int(220 * s));
    QCOMPARE(window->minimumHeight(), int(400 * s));
    // The project column alone changes no size rule.
    project->setChecked(false);
    QVERIFY(!window->leftColumn()->isVisible());
    QCOMPARE(window->maximumWidth(), int(220 * s));
    project->setChecked(true);
    QVERIFY(window->leftColumn()->isVisible());
    plots->setChecked(true);
    QCOMPARE(window->maximumWidth(), 16777215);
    QCOMPARE(window->minimumSize(), QSize(int(1024 * s), int(690 * s)));
    // A structure update keeps what the menu shows.
    editor->setChecked(false);
    window->updateUIStructure();
    QVERIFY(!window->pageTabs()->isVisible());
    QVERIFY(window->plotGroup()->isVisible());
}

// The first opening gives the plots room (1400 by 820 times the UI scale
// factor) where the screen's available area holds that; where it holds only
// the minimum size the window opens maximised, and where it holds not even
// that, at its minimum size. Later openings keep the size the user gave it.
// The headless screen is 800 by 600 pixels: the font sets the scale factor
// that makes each case.
void TestOrvDeveloperWindow::opensAtASizeForItsPlots_data()
{
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<QString>("opening");
    QTest::newRow("room for the opening size") << 4.0 << "opening size";
    QTest::newRow("room for the minimum size") << 6.0 << "maximised";
    QTest::newRow("no room for the minimum size") << 9.0 << "minimum size";
}

void TestOrvDeveloperWindow::opensAtASizeForItsPlots()
{
    QFETCH(qreal, pointSize);
    QFETCH(QString, opening);
    Designer designer;
    const QFont original = QApplication::font();
    QFont font = original;
    font.setPointSizeF(pointSize);
    QApplication::setFont(font);
    const auto window = designer.makeWindow();
    const double s = uiScaleFactor(window.get());
    const QSize openingSize(int(1400 * s), int(820 * s));
    QCOMPARE(window->openingSize(), openingSize);
    const QRect area = window->screen()->availableGeometry();

    window->openWindow();
    QApplication::setFont(original);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (opening == QLatin1String("opening size")) {
        QCOMPARE(window->size(), openingSize);
        QVERIFY(!window->isMaximized());
        const QString outside = GuiTest::outsideAvailableArea(window.get());
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    } else if (opening == QLatin1String("maximised")) {
        QVERIFY(window->isMaximized());
        const QString outside = GuiTest::outsideAvailableArea(window.get());
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        QVERIFY(window->width() >= window->minimumWidth() && window->height() >= window->minimumHeight());
        QVERIFY(window->frameGeometry().width() > area.width() * 9 / 10);
    } else {
        QCOMPARE(window->size(), window->minimumSize());
        QVERIFY(!window->isMaximized());
    }

    // The user's own size stays over closing and opening again.
    window->showNormal();
    const QSize chosen = window->minimumSize() + QSize(7, 5);
    window->resize(chosen);
    QTRY_COMPARE(window->size(), chosen);
    window->close();
    QVERIFY(!window->isVisible());
    window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), chosen);
}

// The window and the signal-flow window keep the page and the box in step,
// and the "Signal Flow" entry follows that window.
void TestOrvDeveloperWindow::pagesAndSignalFlowInStep()
{
    Designer designer;
    const auto window = designer.makeWindow();
    QTabWidget *tabs = window->pageTabs();
    SignalFlowWindow *flow = window->signalFlowWindow();
    QCOMPARE(tabs->count(), window->pages().size());
    for (int tab = 0; tab < tabs->count(); ++tab)
        QCOMPARE(tabs->tabText(tab), window->pages().at(tab)->title());
    QCOMPARE(tabs->tabText(0), QStringLiteral("Inputs"));
    QCOMPARE(window->page(OrvDeveloperWindow::InputsPage), window->pages().first());
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(flow->activeComponent(), SignalFlow::ComponentId(SignalFlow::Input, 0));
    QCOMPARE(window->currentlySelectedInput(), -1);

    // A box of the inputs or of no type shows no other page.
    QSignalSpy selections(window.get(), &OrvDeveloperWindow::currentlySelectedInputChanged);
    emit flow->activeComponentChanged(SignalFlow::ComponentId(SignalFlow::Input, 0));
    emit flow->activeComponentChanged(SignalFlow::ComponentId(0, 0));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(selections.count(), 0);

    // The box of each page's output shows that page and output.
    const QList<QPair<int, OrvDeveloperWindow::PageKind>> outputBoxes{
        {SignalFlow::Crossover, OrvDeveloperWindow::CrossoverPage},
        {SignalFlow::ChannelEqDelay, OrvDeveloperWindow::SpeakersPage},
        {SignalFlow::Limiter, OrvDeveloperWindow::LimiterPage},
        {SignalFlow::Speaker, OrvDeveloperWindow::SpeakersPage}};
    for (const auto &box : outputBoxes) {
        AbstractConfigurationWidget *page = window->page(box.second);
        if (!page)
            continue;
        emit flow->activeComponentChanged(SignalFlow::ComponentId(box.first, 1));
        QCOMPARE(tabs->currentWidget(), page);
        QCOMPARE(page->currentOutput(), 1);
    }

    QAction *signalFlow = window->viewActions().at(3);
    signalFlow->setChecked(true);
    QVERIFY(flow->isVisible());
    flow->close();
    QVERIFY(!signalFlow->isChecked());
    QVERIFY(!flow->isVisible());
    flow->showNormal();
    QVERIFY(signalFlow->isChecked());
    signalFlow->setChecked(false);
    QVERIFY(!flow->isVisible());
}

// The signal-flow window belongs to the designer window: closing the
// designer closes it (its menu entry follows), and it stays closed when the
// designer opens again. It opens inside the screen's available area.
void TestOrvDeveloperWindow::signalFlowClosesWithTheWindow()
{
    Designer designer;
    const auto window = designer.makeWindow();
    window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    SignalFlowWindow *flow = window->signalFlowWindow();
    QAction *signalFlow = window->viewActions().at(3);
    signalFlow->setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(flow));
    const QString outside = GuiTest::outsideAvailableArea(flow);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));

    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QVERIFY(!flow->isVisible());
    QVERIFY(!signalFlow->isChecked());

    window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(!flow->isVisible());
    QVERIFY(!signalFlow->isChecked());
}

// The busy screen covers the window while the preset manager writes or
// downloads a preset and while curves are exported.
void TestOrvDeveloperWindow::overlayWhileBusy()
{
    Designer designer;
    const auto window = designer.makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    GlassOverlay *overlay = window->glassOverlay();
    QCOMPARE(overlay->size(), window->size());
    window->resize(window->width() + 40, window->height() + 30);
    QCOMPARE(overlay->size(), window->size());
    QVERIFY(!overlay->isVisible());

    PresetManager *manager = designer.project.manager();
    emit manager->savingPreset(QStringLiteral("Club"));
    QVERIFY(overlay->isVisible());
    QVERIFY(overlay->text().contains(QStringLiteral("Club")));
    emit manager->finishedSavingPreset();
    QVERIFY(!overlay->isVisible());
    emit manager->downloadingPreset(QStringLiteral("<b>Stage</b>"));
    QVERIFY(overlay->isVisible());
    QVERIFY(overlay->text().contains(QStringLiteral("<b>Stage</b>")));
    emit manager->finishedDownloadingPreset(false);
    QVERIFY(!overlay->isVisible());
    auto *curves = window->findChild<CurveWriter *>();
    QVERIFY(curves);
    emit curves->savingCurves(QStringLiteral("curves"));
    QVERIFY(overlay->isVisible());
    emit curves->finishedSavingCurves();
    QVERIFY(!overlay->isVisible());
}

// The manager window marks the designer's construction as a start phase;
// the window ends it when it is built, whether or not its curves are in.
void TestOrvDeveloperWindow::endsTheStartPhase()
{
    Designer designer;
    QVERIFY(StartMarker::create());
    QVERIFY(StartMarker::exists());
    const auto window = designer.makeWindow();
    QVERIFY(!StartMarker::exists());
}

// A 3-way design on the working preset, with its three drivers measured, as
// the designer shows it: every page tab with the curves of the design, and
// the signal-flow window. The pictures are looked at by hand.
void TestOrvDeveloperWindow::picturesOfAThreeWayDesign()
{
    Designer designer;
    // The design is made in the open window, as a user makes it.
    const auto window = designer.makeWindow();
    DbManager *db = designer.project.db();
    DevicePreset *preset = designer.project.manager()->workingPreset();
    PlotGroup *plots = window->plotGroup();
    QVERIFY(designThreeWay(db, preset));

    QSignalSpy completed(plots, &PlotGroup::curveComputationCompleted);
    QSet<FullCurveId> ticked{PlotFixtures::inputCurve(CurveType::Net), PlotFixtures::inputCurve(CurveType::Sum)};
    for (int n = 0; n < 3; ++n) {
        ticked.insert(PlotFixtures::outputCurve(CurveType::Net, n));
        ticked.insert(PlotFixtures::outputCurve(CurveType::Fir, n));
    }
    plots->control()->setCheckedCurves(ticked);
    const double s = uiScaleFactor(window.get());
    window->resize(int(1400 * s), int(820 * s));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(completed.count() > 0 || completed.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(plots->allCurvesAvailable() && !plots->isBusy(), 60000);
    for (const FullCurveId &id : qAsConst(ticked))
        QVERIFY2(plots->amplitudePlot()->curve(id)->dataSize() >= 1000, qPrintable(id.toString()));

    for (int tab = 0; tab < window->pageTabs()->count(); ++tab) {
        window->pageTabs()->setCurrentIndex(tab);
        QTest::qWait(0);
        const QString name = window->pageTabs()->tabText(tab).toLower().remove(QLatin1Char(' ')).replace(
            QLatin1Char('/'), QLatin1Char('-'));
        QVERIFY(!GuiTest::saveScreenshot(window.get(), QStringLiteral("designer-threeway-") + name).isEmpty());
    }

    SignalFlowWindow *flow = window->signalFlowWindow();
    // Qt bounds a view's size hint to three quarters of the screen, here
    // 800 x 600: the diagrams take their whole scenes, as on a desktop.
    for (AbstractSignalFlowDiagram *diagram : flow->diagrams()) {
        const int frame = 2 * diagram->frameWidth();
        diagram->setMinimumSize(diagram->sceneRect().size().toSize() + QSize(15 + frame, 15 + frame));
    }
    window->viewActions().at(3)->setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(flow));
    // The previews of the shown window are asked for on showing.
    QTRY_VERIFY_WITH_TIMEOUT(!plots->isBusy(), 60000);
    QCoreApplication::processEvents();
    QVERIFY(!GuiTest::saveScreenshot(flow, QStringLiteral("designer-threeway-signalflow")).isEmpty());
}

// A measurement named with 57 or 222 characters once widened the curve
// column to the name (the amplitude and group-delay plots then shrank to
// half or to 90 pixels, their axis labels running into each other), and a
// wider window gave all its new width to that column. The plots keep the
// room they have with a short name, at 96 and 120 dpi; the names are elided
// in their boxes and whole in the boxes' tips.
void TestOrvDeveloperWindow::longMeasurementNamesKeepThePlotsRoom_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("length");
    QTest::newRow("57 characters, 96 dpi") << 96 << 57;
    QTest::newRow("222 characters, 96 dpi") << 96 << 222;
    QTest::newRow("222 characters, 120 dpi") << 120 << 222;
}

void TestOrvDeveloperWindow::longMeasurementNamesKeepThePlotsRoom()
{
    QFETCH(int, dpi);
    QFETCH(int, length);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    const QString name = measurementName(length);
    QCOMPARE(name.size(), length);
    QStringList clipped;
    const PlotRoom reference = plotRoomWithName(QStringLiteral("Woofer"), &clipped);
    QCOMPARE(clipped, QStringList());
    const QString pictures = QStringLiteral("designer-long-measurement-name-%1-%2dpi").arg(length).arg(dpi);
    const PlotRoom room = plotRoomWithName(name, &clipped, pictures);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    QCOMPARE(room.plot, reference.plot);
    QCOMPARE(room.curveColumn, reference.curveColumn);
    // The wider window's width reaches the plots, not the curve column.
    QVERIFY(room.plotGroupGrowth > 0);
    QCOMPARE(room.curveColumnWider, room.curveColumn);
    QCOMPARE(room.plotWider - room.plot, room.plotGroupGrowth);
}

// A new project, or another project opened, after one whose presets use
// measurements: the project's measurements go, and nothing may still ask
// for them (each question for a measurement the project no longer holds is
// a critical log line).
void TestOrvDeveloperWindow::projectReplacedAfterMeasurements_data()
{
    QTest::addColumn<bool>("open"); // else "New Project"
    QTest::newRow("new project") << false;
    QTest::newRow("project without measurements opened") << true;
}

void TestOrvDeveloperWindow::projectReplacedAfterMeasurements()
{
    QFETCH(bool, open);
    Designer designer;
    const auto window = designer.makeWindow();
    PresetManager *manager = designer.project.manager();
    const QString other = designer.path(QStringLiteral("Other.orvp"));
    bool saved = false;
    manager->saveProject(other, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);
    DevicePreset *preset = manager->workingPreset();
    QVERIFY(designThreeWay(designer.project.db(), preset));
    // The FIRs equalize the measured drivers, as new presets do: the preset
    // rules then ask for the measurements' delays.
    for (int n = 0; n < 3; ++n)
        preset->setValue(PlotFixtures::crossoverFir(n) + TreeItemAddress{"equalize-measurement"}, true);
    window->resize(1200, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window->plotGroup()->isBusy(), 60000);

    LogCapture log;
    designer.prompts.pressNext(QMessageBox::Discard);
    if (open) {
        designer.prompts.chooseFileNext(other);
        window->projectManagement()->openProject();
    } else {
        QAction *newProject = nullptr;
        for (QAction *action : menuNamed(window.get(), QStringLiteral("&File"))->menu()->actions()) {
            if (action->text() == QStringLiteral("New Project"))
                newProject = action;
        }
        QVERIFY(newProject);
        newProject->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window->plotGroup()->isBusy(), 60000);
    QCoreApplication::processEvents();

    QCOMPARE(designer.prompts.pendingAnswers(), 0);
    QCOMPARE(designer.project.db()->measurementListModel()->rowCount(), 1);
    QCOMPARE(manager->presetCount(), 1);
    QCOMPARE(log.criticalLines(), QStringList());
}

void TestOrvDeveloperWindow::deviceTypeChangeStoresRepairedPresets_data()
{
    QTest::addColumn<int>("startType");
    QTest::addColumn<int>("startBridging");
    // "type <id>", "bridging <mode>": the preset manager's conversions that
    // the project page's "Convert to new device type" and "Convert to New
    // Configuration" run, with the designer window open.
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("ORV 500-1 to ORV 500-2") << 140 << 0 << QStringList{QStringLiteral("type 141")};
    QTest::newRow("ORV 500-1 to ORV 500-1-OC") << 140 << 0 << QStringList{QStringLiteral("type 146")};
    QTest::newRow("ORV 500-1 to Brel ORV-3") << 140 << 0 << QStringList{QStringLiteral("type 136")};
    QTest::newRow("ORV 500-1, 500-2, 500-1, 500-1-OC, Brel ORV-3")
        << 140 << 0
        << QStringList{QStringLiteral("type 141"), QStringLiteral("type 140"), QStringLiteral("type 146"),
                       QStringLiteral("type 136")};
    QTest::newRow("Brel ORV-3 bridged, then not") << 136 << 3 << QStringList{QStringLiteral("bridging 0")};
}

// A device type (or configuration) converted to is stored with every
// preset adapted and repaired for it, in the one action: a fresh read finds
// no issue, and neither the next start nor opening the saved project
// repairs anything. The project: the type's new project, the demo project's
// three presets and a preset of the user's on an IIR crossover (a Bessel
// low pass).
void TestOrvDeveloperWindow::deviceTypeChangeStoresRepairedPresets()
{
    QFETCH(int, startType);
    QFETCH(int, startBridging);
    QFETCH(QStringList, steps);

    Designer designer;
    ManagerProject &project = designer.project;
    PresetManager *manager = project.manager();
    QVERIFY(manager->storeWhole([&] {
        return project.db()->setDeviceTypeId(startType)
               && manager->setDeviceConfiguration(QJsonObject{{ProjectSettings::BridgingModeKey, startBridging}})
               && manager->clearProject();
    }));
    const auto demo = DbManager::openReadOnly(project.registry(), QStringLiteral(SORVANE_APP_DIR "/demo-projects/R506LOW.ddd"));
    QCOMPARE(demo->fileState(), DbManager::Valid);
    QSet<int> demoPresets;
    for (int row = 0; row < demo->presetList()->rowCount(); ++row)
        demoPresets.insert(demo->presetList()->presetId(row));
    QCOMPARE(demoPresets.size(), 3);
    QVERIFY(manager->importPresetsFromDb(demo.get(), demoPresets));

    std::unique_ptr<DevicePreset> mine = project.list()->presetCopy(0, false);
    const TreeItemAddress lowPass = outputAddress(0) + TreeItemAddress{"filter", 0};
    mine->setValue(TreeItemAddress{"device", "xover-type"}, QStringLiteral("IIR"));
    mine->setChildCount(outputAddress(0), QStringLiteral("filter"), 1);
    mine->setValue(lowPass.subAddress(QStringLiteral("filtertype")), QStringLiteral("Low Pass"));
    mine->setValue(lowPass.subAddress(QStringLiteral("characteristic")), QStringLiteral("Bessel"));
    mine->setValue(lowPass.subAddress(QStringLiteral("frequency")), 120.0);
    mine->setValue(lowPass.subAddress(QStringLiteral("active")), true);
    Orv::fixPresetIssues(mine.get(), mine->findIssues());
    QCOMPARE(mine->findIssues().size(), 0);
    QVERIFY(project.list()->appendEmptyRow());
    QVERIFY(project.list()->savePresetToNewRow(QStringLiteral("Bessel Top"), mine.get()));
    QCOMPARE(issuesOnFreshRead(project), QStringList());
    manager = project.manager();

    const QString saved = designer.path(QStringLiteral("Converted.orvp"));
    {
        const auto window = designer.makeWindow();
        for (const QString &step : qAsConst(steps)) {
            const int value = step.section(QLatin1Char(' '), 1).toInt();
            if (step.startsWith(QLatin1String("type")))
                QVERIFY2(manager->setCurrentDeviceTypeId(value), qPrintable(step));
            else
                QVERIFY2(manager->setDeviceConfiguration(QJsonObject{{ProjectSettings::BridgingModeKey, value}}),
                         qPrintable(step));
        }
        designer.prompts.chooseFileNext(saved);
        window->projectManagement()->saveProjectAs();
        QCOMPARE(window->projectManagement()->projectFileName(), saved);
        QVERIFY(!window->projectManagement()->isProjectDirty());
    }
    const int channels = manager->amplifierCharacteristic()->channelCount();

    QCOMPARE(issuesOnFreshRead(project), QStringList());
    const int mineRow = project.list()->rowCount() - 1;
    QCOMPARE(project.list()->presetName(mineRow), QStringLiteral("Bessel Top"));
    QCOMPARE(Orv::realOutputCount(project.list()->presetAt(mineRow)), channels);
    // Still on its IIR crossover.
    QCOMPARE(project.list()->presetAt(mineRow)->value(TreeItemAddress{"device", "xover-type"}).toInt(), 3);

    // The next start's designer, and the saved project opened there.
    designer.prompts.clear();
    const auto window = designer.makeWindow();
    designer.prompts.chooseFileNext(saved);
    window->projectManagement()->openProject();
    QCOMPARE(designer.prompts.pendingAnswers(), 0);
    QStringList boxes;
    for (const ScriptedPrompter::Message &box : designer.prompts.messages())
        boxes << box.title;
    QCOMPARE(boxes, QStringList());
    QCOMPARE(window->projectManagement()->projectFileName(), saved);
}

// The manager window's dark look: on the designer window and, through
// their parent, on its dialogs (the demo device editor once came out in the
// light platform look).
void TestOrvDeveloperWindow::managerLookOnDialogs()
{
    Designer designer;
    const QString file = designer.path(QStringLiteral("shots/Club Install.orvp"));
    designer.project.addPreset(QStringLiteral("Speech"));
    designer.project.addPreset(QStringLiteral("Music"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    bool saved = false;
    designer.project.manager()->saveProject(file, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);

    const auto window = designer.makeWindow();
    QCOMPARE(window->styleSheet(), loadStyleSheet() + developerWindowStyleSheet);
    window->resize(420, 560);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    GuiTest::saveScreenshot(window.get(), QStringLiteral("designer-project-page"));

    DemoDeviceEditorDialog *demo = window->demoDeviceDialog();
    demo->open();
    const QImage demoPicture = demo->grab().toImage();
    GuiTest::saveScreenshot(demo, QStringLiteral("designer-demo-device-editor"));
    demo->reject();
    QCOMPARE(demoPicture.pixelColor(1, 1), QColor(complementBlack));

    PresetImportDialog import(designer.project.registry(), designer.project.manager()->deviceTypeId(),
                              QFileInfo(file).absolutePath(), window.get());
    import.show();
    import.fileBrowser()->selectFile(file);
    import.onCurrentFileChanged(file);
    QCOMPARE(import.importState(), PresetImportDialog::SameType);
    QTest::qWait(0);
    const QImage importPicture = import.grab().toImage();
    GuiTest::saveScreenshot(&import, QStringLiteral("designer-preset-import"));
    QCOMPARE(importPicture.pixelColor(importPicture.width() - 2, importPicture.height() - 2),
             QColor(complementBlack));
}

SORVANE_GUITEST_MAIN(TestOrvDeveloperWindow)

#include "tst_orvdeveloperwindow.moc"
