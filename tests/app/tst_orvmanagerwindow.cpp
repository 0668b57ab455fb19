/*
 * Drives the real manager window through its construction, its menus and panels, its start-up
 * recovery and its device table, and checks what the user would see and what is left on disk. A
 * test gets an empty environment from init(), builds a window with makeWindow() and reads its
 * state back through accessors, child widgets and files. Because start-up runs inside the window's
 * constructor, project files, the start marker, settings and the scripted answers have to be in
 * place before makeWindow() is called. A start that gives up shows as a StartupAborted exception
 * from that call. The prompter is never handed to the window, so it too must exist before a box
 * can come up.
 */
#include "builtinregistry.h"
#include "dbmanager.h"
#include "demodevicecontroller.h"
#include "demodevicesingletontable.h"
#include "devtools.h"
#include "guitest.h"
#include "heldsqlitelock.h"
#include "isolatedenvironment.h"
#include "mockdevicedialog.h"
#include "mockdevicelistmodel.h"
#include "orvdeveloperwindow.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicehelpers.h"
#include "orvdevicemanager.h"
#include "orvdeviceoverviewmodel.h"
#include "orvmanagerwindow.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"
#include "projectsettings.h"
#include "scriptedprompter.h"
#include "startmarker.h"
#include "stylecolours.h"
#include "textfit.h"
#include "uiscalefactor.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

// The button captions serve twice: as the answers handed to the prompter and as the captions
// expected on the boxes. A caption changed in the program must be changed here as well.
const QString startupProblemTitle = QStringLiteral("Sorvane Startup Problem");
const QString unreadableTitle = QStringLiteral("Sorvane Application State Unreadable");
const QString resetButton = QStringLiteral("Reset Application State");
const QString retryButton = QStringLiteral("Retry Starting without Reset");
const QString cannotStartTitle = QStringLiteral("Sorvane Cannot Start");
const QString lockedTitle = QStringLiteral("Sorvane Application State Locked");

// A file that cannot be opened reads as empty, just like an empty file. A comparison with
// non-empty bytes therefore also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The folder must exist already, since QFile makes none, and a short
// write counts as failure. The file closes on return, so the caller finds the bytes on disk.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The menu of the window's menu bar with that title; null when it has none.
QMenu *menuNamed(QMainWindow &window, const QString &title)
{
    // The text must match exactly, mnemonic included: the help menu is found as "&Help", not as
    // "Help".
    for (QAction *action : window.menuBar()->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// The menu must not be null. Separators become "-", so one comparison with a list covers the
// entries, their order and the grouping.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Rows of the table that hold one of the devices.
int rowsHolding(const OrvDeviceOverviewModel *model, const QList<OrvMockDevice *> &devices)
{
    int rows = 0;
    // The cast pointer is only compared with the list's entries. A device that sits in two rows
    // counts twice, so a result of 1 also rules out a duplicate row.
    for (int row = 0; row < model->rowCount(); ++row)
        rows += devices.contains(static_cast<OrvMockDevice *>(model->deviceAt(row))) ? 1 : 0;
    return rows;
}

} // namespace

// QtTest runs the private slots in order, and a slot named like a test with "_data" added supplies
// the rows that test is run with. The environment is replaced for each test row, while the
// registry and the original font are kept for the whole run.
class TestOrvManagerWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // init() and cleanup() run around each data row too, so one row never sees the files of the
    // row before.
    void init();
    void cleanup();

    void constructionSizesAndPanels();
    void fontCap_data();
    void fontCap();
    void scenarioBoxClosed();
    void menus_data();
    void menus();
    void summaryFollowsTheProject();
    void aboutBox();
    void designerWindowOpensOnce();
    void applicationMessages_data();
    void applicationMessages();

    // From here to lockedWorkingProject() the tests are about what a start makes of the files it
    // finds: the marker, the working project with its side files, and the desktop folder.
    void normalStartsLeaveNoMarker();
    void markerLeftBehind_data();
    void markerLeftBehind();
    void unreadableWorkingProject_data();
    void unreadableWorkingProject();
    void dumpNamesTaken_data();
    void dumpNamesTaken();
    void dumpWithoutDesktopFolder();
    void failedDumpChangesNothing_data();
    void failedDumpChangesNothing();
    void folderWhereTheProjectShouldBe();
    void lockedWorkingProject_data();
    void lockedWorkingProject();

    void demoDevicesOnOffOn();
    void columnsFitRowsAsTheyArrive();
    void mockDevicesReachTheTable();

private:
    // The start-up sequence runs inside this call, message boxes included, and StartupAborted
    // passes through it when the start ends without a window.
    std::unique_ptr<OrvManagerWindow> makeWindow(bool developerMode = false);
    // This file exists while a start is under way. Finding it at the next start means that the
    // last one did not finish.
    QString markerPath() const { return m_environment->appLocalData() + QStringLiteral("/STARTUPdev"); }
    QString projectPath() const { return m_environment->appLocalData() + QStringLiteral("/project"); }
    // Looked up afresh on each call, because the environment changes per test and
    // desktopOnAnotherFileSystem() redirects the folder in the middle of one.
    QString desktop() const { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }
    // A working project whose demo device is named, so that it can be told
    // from a fresh one.
    void makeProjectNamed(const QString &demoName);
    QString storedDemoName(OrvManagerWindow &window) const;
    // The desktop on another file system than the data folder, where
    // the dump is copied, not renamed.
    bool desktopOnAnotherFileSystem(const QTemporaryDir &folder);

    // Windows and projects get this as a raw pointer, so it has to outlive them. It is made once
    // and kept until the test object goes.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<IsolatedEnvironment> m_environment;
    // The application font before a test touched it. Tests derive their fonts from it, and init()
    // and cleanup() put it back.
    QFont m_font;
};

void TestOrvManagerWindow::initTestCase()
{
    // Registering the pointer type by name lets queued connections and QSignalSpy store arguments
    // of that type.
    qRegisterMetaType<Device *>("Device*");
    // QStandardPaths and a default-constructed QSettings build their locations from these names,
    // so they must be set before the first window or project. The version is the one aboutBox()
    // expects to read.
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1"));
    m_registry = makeBuiltinRegistry();
    m_font = QApplication::font();
}

// A new environment means no project, marker, dump or settings from an earlier test, which is why
// the tests can treat their first window as a first start.
void TestOrvManagerWindow::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
    // Constructing a window may lower the application font (see fontCap()), so each test starts
    // from the original one.
    QApplication::setFont(m_font);
}

// Runs after a failed test as well. The test's own windows are local to it and already gone, so
// nothing holds the project open when the environment is taken away.
void TestOrvManagerWindow::cleanup()
{
    QApplication::setFont(m_font);
    m_environment.reset();
}

// The registry is lent, not given, so the caller may build several windows in one test. Developer
// mode is what brings the Developer menu, as menus() checks.
std::unique_ptr<OrvManagerWindow> TestOrvManagerWindow::makeWindow(bool developerMode)
{
    return std::make_unique<OrvManagerWindow>(m_registry.get(), 16, QHostAddress(), developerMode, nullptr,
                                              QStringLiteral(SORVANE_APP_DIR));
}

void TestOrvManagerWindow::makeProjectNamed(const QString &demoName)
{
    // Opening the working project creates it when there is none. The connection ends with this
    // function, so callers can read, damage or lock the file afterwards.
    std::unique_ptr<DbManager> project = DbManager::openWorkingProject(m_registry.get());
    QCOMPARE(project->fileState(), DbManager::Valid);
    QVERIFY(project->demoDeviceTable()->setDemoDevice(demoName, false, false, false));
}

// Reads the name from the window's own database rather than from a widget. A fresh project answers
// "DEMO", and another name shows that an existing project was kept.
QString TestOrvManagerWindow::storedDemoName(OrvManagerWindow &window) const
{
    return window.database()->demoDeviceTable()->getFromDb(QStringLiteral("name")).toString();
}

void TestOrvManagerWindow::constructionSizesAndPanels()
{
    QFont reference = m_font;
    reference.setPointSizeF(8.25);
    QApplication::setFont(reference);
    ScriptedPrompter prompts;
    std::unique_ptr<OrvManagerWindow> window = makeWindow();

    // With the reference font only the screen's resolution scales.
    const double scale = uiScaleFactor(window.get());
    // At 96 dpi the scale is 1 and the window is 700 wide. At 120 dpi it is 1.25, which gives a
    // width of 875 and a minimum height of 500.
    QCOMPARE(scale, window->logicalDpiX() / 96.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Sorvane Manager"));
    QCOMPARE(window->width(), int(700 * scale));
    // Equal minimum and maximum fix the width, while the height has only a lower limit, so the
    // user can make room for more devices.
    QCOMPARE(window->minimumWidth(), int(700 * scale));
    QCOMPARE(window->maximumWidth(), int(700 * scale));
    QCOMPARE(window->minimumHeight(), int(400 * scale));
    // Both top panels alike at a fixed height: the designed one, or what
    // their content needs at this font and dpi when that is more.
    const int panelHeight = window->findChild<QWidget *>(QStringLiteral("developerBox"))->maximumHeight();
    QVERIFY2(panelHeight >= int(120 * scale), qPrintable(QString::number(panelHeight)));
    for (const char *panel : {"developerBox", "orvSystemBox"}) {
        auto *box = window->findChild<QWidget *>(QLatin1String(panel));
        QVERIFY(box);
        QCOMPARE(box->minimumHeight(), panelHeight);
        QCOMPARE(box->maximumHeight(), panelHeight);
    }
    QCOMPARE(window->findChild<QGroupBox *>(QStringLiteral("deviceGroup"))->title(), QStringLiteral("Devices"));
    QVERIFY(window->openDeveloperButton()->isEnabled());
    QCOMPARE(window->openDeveloperButton()->text(), QStringLiteral("Open Designer Project"));

    QTableView *table = window->deviceTableView();
    QCOMPARE(table->model(), static_cast<QAbstractItemModel *>(window->deviceModel()));
    QVERIFY(table->property("hasHeader").toBool());
    QVERIFY(table->verticalHeader()->isHidden());
    QVERIFY(!table->horizontalHeader()->sectionsClickable());
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(2), QHeaderView::ResizeToContents);
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(table->focusPolicy(), Qt::NoFocus);
    QVERIFY(!window->styleSheet().isEmpty());
    // The core it owns shares one project database.
    QCOMPARE(window->presetManager()->database(), window->database());
    QCOMPARE(window->devTools()->deviceList(), static_cast<QAbstractItemModel *>(window->deviceModel()));
    QCOMPARE(window->devTools()->exchanger(), window->deviceManager()->serialExchanger());
    // An ordinary first start must not ask or report anything.
    QVERIFY(prompts.messages().isEmpty());

    // Qt keeps a resize within the minimum size, so at a scale of 1.25 the window stays 500 high
    // instead of 460.
    window->resize(window->width(), 460);
    window->show();
    // Text can only be measured once the window is laid out at its final size, hence the wait
    // before the picture and the check for clipped text.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(!GuiTest::saveScreenshot(window.get(), QStringLiteral("orvmanagerwindow")).isEmpty());
    // The Scenario panel's last line was cut in half.
    QStringList clipped;
    for (const GuiTest::ClippedText &text : GuiTest::TextFitCheck().clippedTexts(window.get()))
        clipped << text.toString();
    QCOMPARE(clipped, QStringList());
}

// The limit is 11 pt: a larger font is brought down to it, while the limit itself and smaller
// sizes pass unchanged.
void TestOrvManagerWindow::fontCap_data()
{
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<double>("capped");

    QTest::newRow("12 pt is cut") << 12.0 << 11.0;
    QTest::newRow("11 pt stays") << 11.0 << 11.0;
    QTest::newRow("9 pt stays") << 9.0 << 9.0;
}

void TestOrvManagerWindow::fontCap()
{
    QFETCH(double, pointSize);
    QFETCH(double, capped);

    QFont font = m_font;
    font.setPointSizeF(pointSize);
    QApplication::setFont(font);
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    // The cap applies to the application font, not just the window's. Reading it back here shows
    // that the constructor has replaced the 12 pt font by 11 pt.
    QCOMPARE(QApplication::font().pointSizeF(), capped);
    // The sizes follow the capped font; the panels are at least as high as
    // designed, and as high as their content needs.
    QCOMPARE(window->width(), int(700 * uiScaleFactor(window.get())));
    const QWidget *panel = window->findChild<QWidget *>(QStringLiteral("orvSystemBox"));
    QVERIFY(panel->maximumHeight() >= int(120 * uiScaleFactor(window.get())));
    QCOMPARE(panel->minimumHeight(), panel->maximumHeight());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Checking the panel's parent covers its siblings as well as the panel.
    QCOMPARE(GuiTest::TextFitCheck().clippedTexts(panel->parentWidget()).size(), 0);
}

// The scenario summary is a box frame, which the style sheet leaves open at
// the top for a tab bar or title to close; here nothing above closes it.
// Its frame must be drawn all round, as the designer summary beside it is.
void TestOrvManagerWindow::scenarioBoxClosed()
{
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The label's rectangle is mapped to window coordinates and then used for pixels of the
    // picture. The two agree at a device pixel ratio of 1.
    const QImage picture = window->grab().toImage();
    auto *label = window->findChild<QLabel *>(QStringLiteral("orvSystemDescLabel"));
    QVERIFY(label);
    const QRect box(label->mapTo(window.get(), QPoint(0, 0)), label->size());
    // A tolerance per channel leaves room for blended edge pixels. With a channel of 100 in
    // baseDark, values from 61 to 139 would pass, and all three channels must.
    const auto isFrame = [](const QColor &colour) {
        return std::abs(colour.red() - baseDark.red()) < 40 && std::abs(colour.green() - baseDark.green()) < 40
            && std::abs(colour.blue() - baseDark.blue()) < 40;
    };
    // The side edges, and an edge across the top above the text, past the
    // rounded corners.
    QVERIFY(isFrame(picture.pixelColor(box.left(), box.center().y())));
    QVERIFY(isFrame(picture.pixelColor(box.right(), box.center().y())));
    // Looks through the label's top 12 pixel rows for one that has the frame colour from 8 pixels
    // inside the left edge to 8 pixels inside the right. A single other pixel rejects a row, so a
    // line of text with its gaps cannot pass for the edge. The value stays -1 when no row
    // qualifies.
    int topEdge = -1;
    for (int y = box.top(); y < box.top() + 12 && topEdge < 0; ++y) {
        bool across = true;
        for (int x = box.left() + 8; x <= box.right() - 8 && across; ++x)
            across = isFrame(picture.pixelColor(x, y));
        if (across)
            topEdge = y;
    }
    QVERIFY2(topEdge >= 0, "no edge across the top of the scenario summary");
    QCOMPARE(GuiTest::TextFitCheck().clippedTexts(label).size(), 0);
}

void TestOrvManagerWindow::menus_data()
{
    QTest::addColumn<bool>("developerMode");
    QTest::newRow("user") << false;
    QTest::newRow("developer") << true;
}

void TestOrvManagerWindow::menus()
{
    QFETCH(bool, developerMode);

    std::unique_ptr<OrvManagerWindow> window = makeWindow(developerMode);
    QMenu *help = menuNamed(*window, QStringLiteral("&Help"));
    QVERIFY(help);
    QCOMPARE(actionTexts(help), (QStringList{"Demo Devices", "-", "About TELV Sorvane..."}));
    QVERIFY(window->demoDevicesAction()->isCheckable());
    QVERIFY(!window->demoDevicesAction()->isChecked());

    QMenu *developer = menuNamed(*window, QStringLiteral("&Developer"));
    // Compares in both directions: the menu must exist in developer mode, and must be absent, not
    // merely disabled, for a normal user.
    QCOMPARE(developer != nullptr, developerMode);
    if (!developerMode)
        return;
    QCOMPARE(actionTexts(developer), (QStringList{"Show devtools", "Show Mock Device Manager"}));
    QCOMPARE(developer->actions().at(0)->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(developer->actions().at(1)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F12));
    developer->actions().at(0)->trigger();
    QVERIFY(window->devTools()->isVisible());
    // The tools open as a window of their own rather than inside the manager.
    QVERIFY(window->devTools()->isWindow());
    developer->actions().at(1)->trigger();
    QVERIFY(window->mockDeviceDialog()->isVisible());
    // Not modal, so the manager stays usable while mock devices are being built.
    QVERIFY(!window->mockDeviceDialog()->isModal());
}

void TestOrvManagerWindow::summaryFollowsTheProject()
{
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    QTextBrowser *summary = window->developerSummary();
    QVERIFY(summary->isReadOnly());
    // A device type id of 0 stands for no designer project, which is when the placeholder text is
    // shown.
    QCOMPARE(window->presetManager()->deviceTypeId(), 0);
    QCOMPARE(summary->toPlainText(), QStringLiteral("No Sorvane Designer project is opened so far."));

    // A change of another column does not refresh the summary.
    ProjectSettings *settings = window->database()->projectSettings();
    // Planting a text that the window would never write makes a refresh visible: if "stale" is
    // still there, nothing has rewritten the summary.
    summary->setPlainText(QStringLiteral("stale"));
    QVERIFY(settings->set(QStringLiteral("spl_range_lo"), 40.0));
    QCOMPARE(summary->toPlainText(), QStringLiteral("stale"));

    // A project of three presets on a known device type.
    window->presetManager()->setCurrentDeviceTypeId(0x88);
    PresetListSqlModel *presets = window->presetManager()->presetList();
    // The project starts with its first preset.
    QCOMPARE(window->presetManager()->presetCount(), 1);
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("B")}) {
        // A preset is stored in two steps: an empty row is appended first, then the save fills
        // that new row. With the preset the project starts with, the two rounds make three.
        QVERIFY(presets->appendEmptyRow());
        QVERIFY(presets->savePresetToNewRow(name, window->presetManager()->defaultPreset()));
    }
    presets->select();
    QCOMPARE(window->presetManager()->presetCount(), 3);
    summary->setPlainText(QStringLiteral("stale"));
    // This column does trigger a refresh. The name contains angle brackets because the summary is
    // HTML: unescaped, "<West>" would be taken for a tag and vanish from the plain text.
    QVERIFY(settings->set(QStringLiteral("model_name"), QStringLiteral("Hall <West>")));
    const QString expected = QStringLiteral("Hall <West>\n3 Preset(s), based on: ") + m_registry->deviceTypeName(0x88);
    QCOMPARE(summary->toPlainText(), expected);
    // The plain text cannot show the heading format, so the HTML is searched for it.
    QVERIFY(summary->toHtml().contains(QStringLiteral("<h3")));

    // Removing a preset refreshes it too.
    window->presetManager()->deletePreset(2);
    // This refresh may come only after the event loop has run, so the check is retried. The count
    // has gone from 3 to 2.
    QTRY_VERIFY(summary->toPlainText().contains(QStringLiteral("2 Preset(s)")));
}

void TestOrvManagerWindow::aboutBox()
{
    ScriptedPrompter prompts;
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    // The About entry is taken as the last one in the help menu, an order that menus() pins down.
    QAction *about = menuNamed(*window, QStringLiteral("&Help"))->actions().last();
    about->trigger();
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().first();
    QCOMPARE(box.title, QStringLiteral("About TELV Sorvane"));
    QVERIFY(box.text.contains(QStringLiteral("Sorvane 1.0.1")));
    // A placeholder left in the text would mean that the version was never filled in.
    QVERIFY(!box.text.contains(QStringLiteral("%1")));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    QVERIFY(box.hasParent);
}

void TestOrvManagerWindow::designerWindowOpensOnce()
{
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    QVERIFY(!window->designerWindow());
    window->openDeveloperButton()->click();
    // A QPointer turns null when the object is deleted, which is what the last check of this test
    // relies on. A plain pointer would be left dangling.
    QPointer<OrvDeveloperWindow> designer = window->designerWindow();
    QVERIFY(designer);
    QVERIFY(designer->isVisible());
    QCOMPARE(designer->windowTitle(), QStringLiteral("Sorvane Designer"));
    // Its construction ended the start phase the manager marked.
    QVERIFY(!QFileInfo::exists(markerPath()));
    // A busy cursor set while the designer was being built must have been taken back.
    QVERIFY(!QApplication::overrideCursor());

    // Minimised and hidden are two separate ways for the window to be out of sight. In both cases
    // a click must bring back the same window instead of making a second one.
    designer->showMinimized();
    window->openDeveloperButton()->click();
    QCOMPARE(window->designerWindow(), designer.data());
    QVERIFY(!designer->isMinimized());
    designer->hide();
    window->openDeveloperButton()->click();
    QCOMPARE(window->designerWindow(), designer.data());
    QVERIFY(designer->isVisible());

    // The manager owns the designer window, so destroying the one must delete the other.
    window.reset();
    QVERIFY(!designer);
}

void TestOrvManagerWindow::applicationMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("boxText"); // empty: no box
    QTest::addColumn<QString>("warning");

    // Raising the window has no box and no warning to check, so these two rows expect silence. The
    // second shows that bytes after the word do no harm.
    QTest::newRow("raise") << QByteArray("raise") << QString() << QString();
    QTest::newRow("raise with more bytes") << QByteArray("raise please") << QString() << QString();
    // The suffix is quoted in upper case: "Room.orvp" gives "ORVP".
    QTest::newRow("project file") << QByteArray("open:/home/user/Room.orvp")
                                  << "Sorry, I don't know what to do with ORVP-files." << QString();
    // Only what follows the last dot counts, so ".backup.ddd" gives "DDD". The dots of the
    // relative path and the non-ASCII letter must not disturb that.
    QTest::newRow("suffix after the last dot") << QStringLiteral("open:../Prüfung.backup.ddd").toUtf8()
                                               << "Sorry, I don't know what to do with DDD-files." << QString();
    // An empty path has an empty suffix, and the message then reads "-files".
    QTest::newRow("open with nothing after it") << QByteArray("open:")
                                                << "Sorry, I don't know what to do with -files." << QString();
    QTest::newRow("not understood") << QByteArray("close") << QString() << "Message is not understood. Ignoring.";
}

void TestOrvManagerWindow::applicationMessages()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, boxText);
    QFETCH(QString, warning);

    ScriptedPrompter prompts;
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    // The expected warning must be announced before the call that prints it. QtTest also fails the
    // test if an announced message never arrives, so this checks the warning as well.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    window->processApplicationMessage(message);

    if (boxText.isEmpty()) {
        QVERIFY(prompts.messages().isEmpty());
        return;
    }
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Unknown Filetype"));
    QCOMPARE(box.text, boxText);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    QVERIFY(box.hasParent);
}

void TestOrvManagerWindow::normalStartsLeaveNoMarker()
{
    ScriptedPrompter prompts;
    {
        // The very first start: not even the data folder exists yet.
        QVERIFY(!QFileInfo::exists(m_environment->appLocalData()));
        // The window goes at the end of this block, which closes the project, so the next start
        // meets it as after a normal exit.
        std::unique_ptr<OrvManagerWindow> window = makeWindow();
        // The marker exists only during the start, so it must be gone as soon as the constructor
        // has returned, not just after the window is closed.
        QVERIFY(!QFileInfo::exists(markerPath()));
        QVERIFY(QFileInfo::exists(projectPath()));
    }
    // This time the start finds an existing project, and still must neither ask nor leave a
    // marker.
    std::unique_ptr<OrvManagerWindow> second = makeWindow();
    QVERIFY(!QFileInfo::exists(markerPath()));
    QVERIFY(prompts.messages().isEmpty());
}

void TestOrvManagerWindow::markerLeftBehind_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("withSideFiles"); // a journal and a WAL file beside the project
    QTest::newRow("reset") << resetButton << false;
    QTest::newRow("retry") << retryButton << false;
    QTest::newRow("reset, with journal files") << resetButton << true;
}

void TestOrvManagerWindow::markerLeftBehind()
{
    QFETCH(QString, answer);
    QFETCH(bool, withSideFiles);

    makeProjectNamed(QStringLiteral("Kept"));
    // Taken after the project is closed and before the window opens it, so the dump can be
    // compared byte for byte.
    const QByteArray before = readFile(projectPath());
    // SQLite finds a journal by the name of its database. One left beside the fresh project could
    // be taken for that project's own, so these files have to move together with the old one.
    const QStringList sideFiles{QStringLiteral("-journal"), QStringLiteral("-wal")};
    if (withSideFiles) {
        // The suffix is part of the content, so a journal and a WAL file exchanged on the way
        // would be noticed.
        for (const QString &suffix : sideFiles)
            QVERIFY(writeFile(projectPath() + suffix, suffix.toUtf8() + " of the project in the dump"));
    }
    // Leaves the marker just as a start that never finished would.
    QVERIFY(StartMarker::create());
    {
        // QSettings writes its values out at the latest when it is destroyed, so the block ends
        // before the window reads them.
        QSettings settings;
        settings.setValue(QStringLiteral("projectFnam"), QStringLiteral("/somewhere/room.orvp"));
        settings.setValue(QStringLiteral("isProjectDirty"), true);
        settings.setValue(QStringLiteral("recentlyUsedPath"), QStringLiteral("/somewhere"));
    }

    ScriptedPrompter prompts;
    // The question comes up inside the constructor, so the answer has to be queued before the
    // window is made.
    prompts.pressNext(answer);
    std::unique_ptr<OrvManagerWindow> window = makeWindow();

    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, startupProblemTitle);
    QVERIFY(box.text.startsWith(
        QStringLiteral("It seems that Sorvane software couldn't complete startup the last time it tried.")));
    QCOMPARE(box.buttons, (QStringList{resetButton, retryButton}));
    QCOMPARE(box.defaultButton, resetButton);
    // At this point of the start there is no finished window that the box could belong to.
    QVERIFY(!box.hasParent);
    // Whichever answer is given, this start did finish, so the next one must not ask again.
    QVERIFY(!QFileInfo::exists(markerPath()));

    const bool reset = answer == resetButton;
    const QString dump = desktop() + QStringLiteral("/ORV RESCUE DUMP");
    QCOMPARE(QFileInfo::exists(dump), reset);
    // Only a reset swaps in a fresh project, whose demo device is called "DEMO". A retry opens the
    // old one, which still says "Kept".
    QCOMPARE(storedDemoName(*window), reset ? QStringLiteral("DEMO") : QStringLiteral("Kept"));
    if (reset)
        QCOMPARE(readFile(dump), before);
    if (withSideFiles) {
        // They go with the dump: none is left for the fresh project.
        for (const QString &suffix : sideFiles) {
            QCOMPARE(readFile(dump + suffix), suffix.toUtf8() + " of the project in the dump");
            QVERIFY(!QFileInfo::exists(projectPath() + suffix));
        }
    }
    QSettings settings;
    // A reset forgets which project file was open and whether it had changes, as both describe the
    // project that was dumped. The recently used folder does not depend on it and survives either
    // answer.
    QCOMPARE(settings.contains(QStringLiteral("projectFnam")), !reset);
    QCOMPARE(settings.contains(QStringLiteral("isProjectDirty")), !reset);
    QVERIFY(settings.contains(QStringLiteral("recentlyUsedPath")));
}

void TestOrvManagerWindow::unreadableWorkingProject_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("withJournal");

    QTest::newRow("truncated") << "truncate" << false;
    QTest::newRow("not a database") << "text" << false;
    QTest::newRow("file version 6") << "version6" << false;
}

void TestOrvManagerWindow::unreadableWorkingProject()
{
    QFETCH(QString, damage);
    QFETCH(bool, withJournal);

    makeProjectNamed(QStringLiteral("Broken"));
    if (damage == QLatin1String("truncate")) {
        // The first 1500 bytes still contain the 100-byte SQLite header, so the file starts like a
        // database but lacks the pages that should follow.
        QVERIFY(writeFile(projectPath(), readFile(projectPath()).left(1500)));
    } else if (damage == QLatin1String("text")) {
        // 200 lines of 34 characters give 6800 bytes of text without the SQLite header at the
        // start.
        QVERIFY(writeFile(projectPath(), QByteArray("This is a letter, not a database.\n").repeated(200)));
    } else {
        // Here the database is sound and only its stored file version is changed. A connection
        // name of its own keeps this access apart from the program's connections.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(projectPath());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE project_settings SET file_version=6")));
        db.close();
        // The handle must let go of the connection before it is removed, otherwise Qt warns that
        // the connection is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    }
    const QByteArray journal("journal bytes the fresh project must never see");
    if (withJournal)
        QVERIFY(writeFile(projectPath() + QStringLiteral("-journal"), journal));
    // Read after the damage is done: the dump must preserve the project exactly as the start found
    // it.
    const QByteArray damaged = readFile(projectPath());

    ScriptedPrompter prompts;
    std::unique_ptr<OrvManagerWindow> window = makeWindow();

    // No question first: the box, the dump and a fresh project.
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, unreadableTitle);
    QCOMPARE(box.text, QStringLiteral("The application state seems to be corrupted, or come from a newer version of "
                                      "this software. I'll reset it, so the application can start. It is dumped to "
                                      "\"ORV RESCUE DUMP\" on your desktop, which may help restoring your work."));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    const QString dump = desktop() + QStringLiteral("/ORV RESCUE DUMP");
    QCOMPARE(readFile(dump), damaged);
    QCOMPARE(QFileInfo::exists(dump + QStringLiteral("-journal")), withJournal);
    if (withJournal)
        QCOMPARE(readFile(dump + QStringLiteral("-journal")), journal);
    QVERIFY(!QFileInfo::exists(projectPath() + QStringLiteral("-journal")));
    // After the reset the window works on a new valid project, in the same start and without a
    // restart.
    QCOMPARE(window->database()->fileState(), DbManager::Valid);
    QCOMPARE(storedDemoName(*window), QStringLiteral("DEMO"));
    QVERIFY(!QFileInfo::exists(markerPath()));
}

void TestOrvManagerWindow::dumpNamesTaken_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("dumpName");

    // The plain name is used while it is free. After that a counter in brackets goes up from 1
    // until a free name is found.
    QTest::newRow("free") << QStringList() << "ORV RESCUE DUMP";
    QTest::newRow("name taken") << QStringList{"ORV RESCUE DUMP"} << "ORV RESCUE DUMP (1)";
    QTest::newRow("counter 1 taken too") << QStringList{"ORV RESCUE DUMP", "ORV RESCUE DUMP (1)"}
                                         << "ORV RESCUE DUMP (2)";
    // A journal of an earlier dump keeps its name taken as well.
    QTest::newRow("only a journal left") << QStringList{"ORV RESCUE DUMP-wal"} << "ORV RESCUE DUMP (1)";
}

void TestOrvManagerWindow::dumpNamesTaken()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, dumpName);

    // The environment starts without a desktop folder, and writeFile() does not make one.
    QVERIFY(QDir().mkpath(desktop()));
    // Each file holds its own name, so an overwritten or exchanged one shows up in the comparison
    // at the end.
    for (const QString &name : taken)
        QVERIFY(writeFile(desktop() + QLatin1Char('/') + name, name.toUtf8()));
    makeProjectNamed(QStringLiteral("Dumped"));
    const QByteArray before = readFile(projectPath());
    // The marker together with the reset answer is the way to get a readable project dumped.
    QVERIFY(StartMarker::create());

    ScriptedPrompter prompts;
    prompts.pressNext(resetButton);
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    QCOMPARE(readFile(desktop() + QLatin1Char('/') + dumpName), before);
    for (const QString &name : taken)
        QCOMPARE(readFile(desktop() + QLatin1Char('/') + name), name.toUtf8());
}

void TestOrvManagerWindow::dumpWithoutDesktopFolder()
{
    // No desktop folder yet: it is made.
    makeProjectNamed(QStringLiteral("First"));
    QVERIFY(StartMarker::create());
    {
        ScriptedPrompter prompts;
        prompts.pressNext(resetButton);
        QVERIFY(!QFileInfo::exists(desktop()));
        // Goes at the end of the block and closes its project, which is overwritten below.
        std::unique_ptr<OrvManagerWindow> window = makeWindow();
        QVERIFY(QFileInfo::exists(desktop() + QStringLiteral("/ORV RESCUE DUMP")));
    }

    // A desktop that cannot be made (a file is in its place): the dump goes
    // to the data folder, and the box says where.
    QVERIFY(QDir(desktop()).removeRecursively());
    QVERIFY(writeFile(desktop(), "a file where the desktop should be"));
    // An unreadable project is dumped without a question, so this start needs neither a marker nor
    // a scripted answer.
    QVERIFY(writeFile(projectPath(), "not a database"));
    ScriptedPrompter prompts;
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    const QString dump = m_environment->appLocalData() + QStringLiteral("/ORV RESCUE DUMP");
    // The data folder is also where the project itself lives, so the dump sits beside the fresh
    // project under another name.
    QCOMPARE(readFile(dump), QByteArray("not a database"));
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages().first().text.contains(
                 QStringLiteral("dumped to \"ORV RESCUE DUMP\" in \"%1\"").arg(m_environment->appLocalData())),
             qPrintable(prompts.messages().first().text));
    QCOMPARE(window->database()->fileState(), DbManager::Valid);
}

bool TestOrvManagerWindow::desktopOnAnotherFileSystem(const QTemporaryDir &folder)
{
    // On Linux, QStandardPaths takes the desktop from user-dirs.dirs in the configuration folder,
    // which has to exist before the file is written. The last condition confirms that the lookup
    // follows the entry. Whether the folder really is on another file system is up to the caller's
    // choice of path.
    return folder.isValid() && QDir().mkpath(m_environment->configHome())
           && writeFile(m_environment->configHome() + QStringLiteral("/user-dirs.dirs"),
                        "XDG_DESKTOP_DIR=\"" + QFile::encodeName(folder.path()) + "\"\n")
           && desktop() == folder.path();
}

void TestOrvManagerWindow::failedDumpChangesNothing_data()
{
    QTest::addColumn<bool>("unreadable"); // else: a start left its marker, and the user asks for a reset

    QTest::newRow("unreadable project") << true;
    QTest::newRow("reset asked for") << false;
}

// A dump whose move fails leaves the project with its side files where they
// were (what was moved comes back), keeps the last project's settings and
// says why; the start ends. The failure: a desktop on another file system,
// where a folder in place of the project's "-shm" file (which SQLite opens
// only for a project in WAL mode) cannot be copied.
void TestOrvManagerWindow::failedDumpChangesNothing()
{
    QFETCH(bool, unreadable);

    // /dev/shm is normally a file system held in memory, so a rename from the data folder to it
    // fails and the dump has to be copied. QTemporaryDir fills in the X's and removes the folder
    // afterwards.
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/sorvane-desktop-XXXXXX"));
    QVERIFY(desktopOnAnotherFileSystem(otherFileSystem));
    if (unreadable) {
        // No project was opened in this case, so the data folder must be made before a file can be
        // put into it.
        QVERIFY(QDir().mkpath(m_environment->appLocalData()));
        QVERIFY(writeFile(projectPath(), "not a database"));
    } else {
        makeProjectNamed(QStringLiteral("Kept"));
        QVERIFY(StartMarker::create());
    }
    // The inner folder keeps "-shm" from being empty. It also serves below as proof that the
    // folder was left in place with its content.
    QVERIFY(QDir().mkpath(projectPath() + QStringLiteral("-shm/inside")));
    const QByteArray before = readFile(projectPath());
    {
        QSettings settings;
        settings.setValue(QStringLiteral("projectFnam"), QStringLiteral("/somewhere/room.orvp"));
        settings.setValue(QStringLiteral("isProjectDirty"), true);
    }

    ScriptedPrompter prompts;
    // Only a start that finds a marker asks first. With an unreadable project there is no choice
    // to answer.
    if (!unreadable)
        prompts.pressNext(resetButton);
    QVERIFY_EXCEPTION_THROWN(makeWindow(), StartupAborted);

    // There are two boxes in both cases, and the one about the failed move is the second.
    QCOMPARE(prompts.messages().size(), 2);
    const ScriptedPrompter::Message &box = prompts.messages().at(1);
    QCOMPARE(box.title, unreadable ? unreadableTitle : startupProblemTitle);
    QCOMPARE(box.icon, QMessageBox::Critical);
    const QString failure = QStringLiteral("\"%1-shm\" could not be moved to \"%2/ORV RESCUE DUMP-shm\": ")
                                .arg(projectPath(), otherFileSystem.path());
    // Only the beginning is compared, because the system's own reason follows the colon. The two
    // cases differ in the punctuation before the shared part.
    QVERIFY2(box.text.startsWith(unreadable ? QStringLiteral("The application state could not be reset. ") + failure
                                            : QStringLiteral("The application state could not be reset: ") + failure),
             qPrintable(box.text));
    // The project has the same bytes at its old place and the desktop is empty again, so a move
    // that stops halfway leaves no partial dump behind.
    QCOMPARE(readFile(projectPath()), before);
    QVERIFY(QFileInfo(projectPath() + QStringLiteral("-shm/inside")).isDir());
    QCOMPARE(QDir(otherFileSystem.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QSettings settings;
    QVERIFY(settings.contains(QStringLiteral("projectFnam")));
    QVERIFY(settings.contains(QStringLiteral("isProjectDirty")));
    // A reset that did not happen is asked for again at the next start.
    QCOMPARE(QFileInfo::exists(markerPath()), !unreadable);
}

// What the system refuses to open is not unreadable: it is neither dumped
// nor replaced, and the box says which file and why.
void TestOrvManagerWindow::folderWhereTheProjectShouldBe()
{
    // A folder at the project's path cannot be opened as a database file. The folder inside it
    // shows afterwards that nothing was cleared away.
    QVERIFY(QDir().mkpath(projectPath() + QStringLiteral("/inside")));
    ScriptedPrompter prompts;
    QVERIFY_EXCEPTION_THROWN(makeWindow(), StartupAborted);
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().first();
    QCOMPARE(box.title, cannotStartTitle);
    QCOMPARE(box.text, QStringLiteral("The application state \"%1\" could not be opened or written: unable to open "
                                      "database file (Is a directory).\n\nIt was left as it was. Sorvane cannot start.")
                           .arg(projectPath()));
    QVERIFY(QFileInfo(projectPath() + QStringLiteral("/inside")).isDir());
    // No desktop folder was made, so no dump was attempted there.
    QVERIFY(!QFileInfo::exists(desktop()));
    QVERIFY(!QFileInfo::exists(markerPath()));
}

void TestOrvManagerWindow::lockedWorkingProject_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("quit") << QStringList{QStringLiteral("Quit")};
    // An empty answer stands for closing the box without pressing a button, which must end the
    // start just as Quit does.
    QTest::newRow("closed") << QStringList{QString()};
    // The first Retry meets the lock again and brings up a second box. The second Retry finds the
    // lock released.
    QTest::newRow("retry while locked, then once released")
        << QStringList{QStringLiteral("Retry"), QStringLiteral("Retry")};
}

// Another program holds the working project: the box names the file and the
// lock, nothing is dumped or changed; Retry opens it once the lock is gone.
void TestOrvManagerWindow::lockedWorkingProject()
{
    QFETCH(QStringList, answers);

    makeProjectNamed(QStringLiteral("Held"));
    const QByteArray before = readFile(projectPath());
    // The lock must be in place before the window is made, since the constructor is what runs into
    // it.
    auto lock = std::make_unique<HeldSqliteLock>(projectPath());
    QVERIFY2(lock->isHeld(), qPrintable(lock->error()));

    // The other program ends while the box of the last answer is up.
    class ReleasingPrompter : public ScriptedPrompter
    {
    public:
        int ask(QWidget *parent, const PromptMessage &message) override
        {
            // The release comes before the answer is returned, so the lock is gone when the window
            // acts on it. With two Retry answers, box 1 is answered while the lock is held and box
            // 2 after its release. With Quit the lock goes at box 1, and the start must end all
            // the same.
            if (++asked == releaseAt)
                release();
            return ScriptedPrompter::ask(parent, message);
        }
        int asked = 0;
        // The count starts at 1 with the first box, so -1 never matches and nothing is released
        // until a number is set.
        int releaseAt = -1;
        std::function<void()> release;
    } prompts;
    prompts.releaseAt = answers.size();
    // Refers to the local variable, and resetting it destroys the holder and with it the lock.
    prompts.release = [&lock] { lock.reset(); };
    for (const QString &answer : answers) {
        if (answer.isEmpty())
            prompts.closeNext();
        else
            prompts.pressNext(answer);
    }
    const bool opens = answers.last() == QLatin1String("Retry");
    std::unique_ptr<OrvManagerWindow> window;
    if (opens)
        window = makeWindow();
    else
        QVERIFY_EXCEPTION_THROWN(makeWindow(), StartupAborted);

    // One box per answer: a Retry that meets the lock asks again, and one that succeeds does not.
    QCOMPARE(prompts.messages().size(), answers.size());
    for (const ScriptedPrompter::Message &box : prompts.messages()) {
        QCOMPARE(box.title, lockedTitle);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Quit")}));
        QCOMPARE(box.defaultButton, QStringLiteral("Retry"));
        // The holder is this very process, which the box does not name.
        QCOMPARE(box.text,
                 QStringLiteral("Another program holds the application state \"%1\" locked (database is locked).\n\n"
                                "Sorvane has changed nothing. Let that program finish, or close it, then choose "
                                "Retry. Quit ends Sorvane.")
                     .arg(projectPath()));
    }
    // Bytes are compared only where the start gave up. A project that was opened is judged by its
    // demo name instead.
    if (!opens)
        QCOMPARE(readFile(projectPath()), before);
    QVERIFY(!QFileInfo::exists(desktop()));
    QCOMPARE(QFileInfo::exists(markerPath()), false);
    if (opens) {
        QCOMPARE(window->database()->fileState(), DbManager::Valid);
        // "Held" rather than "DEMO" shows that the original project was opened, not replaced by a
        // fresh one.
        QCOMPARE(storedDemoName(*window), QStringLiteral("Held"));
    }
}

void TestOrvManagerWindow::demoDevicesOnOffOn()
{
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    OrvDeviceOverviewModel *model = window->deviceModel();
    const QList<OrvMockDevice *> demo = window->demoDeviceController()->demoDevices();
    QCOMPARE(demo.size(), 1);
    // The demo device exists from the start, but is not in the table until the action is switched
    // on.
    QCOMPARE(rowsHolding(model, demo), 0);
    // Attached before the first switch-on, so the spy sees each announcement of this test.
    QSignalSpy found(window->deviceManager(), &OrvDeviceManager::deviceFound);

    window->demoDevicesAction()->trigger();
    QVERIFY(window->demoDevicesAction()->isChecked());
    QCOMPARE(rowsHolding(model, demo), 1);
    const int rows = model->rowCount();
    int row = 0;
    // The loop has no upper bound and relies on the check above that exactly one row holds the
    // device.
    while (model->deviceAt(row) != demo.first())
        ++row;
    QCOMPARE(model->index(row, OrvDeviceOverviewModel::NameColumn).data().toString(),
             QStringLiteral("R506 LOW Demo"));
    // The name is there at once, while the current preset may need the event loop to run before it
    // arrives, so this check is retried.
    QTRY_COMPARE(model->index(row, OrvDeviceOverviewModel::PresetColumn).data().toString(), QStringLiteral("Speech"));
    QCOMPARE(demo.first()->presetList().names(), (QStringList{"Speech", "Music", "Low Cut"}));

    // Switching off takes the device off line but keeps its row, so the row count must not change.
    window->demoDevicesAction()->trigger();
    QVERIFY(!demo.first()->isOnline());
    QCOMPARE(model->rowCount(), rows);
    window->demoDevicesAction()->trigger();
    QVERIFY(demo.first()->isOnline());
    QCOMPARE(model->rowCount(), rows);
    // Three triggers switch on, off and on again, yet the device is reported as found only once.
    QCOMPARE(found.size(), 1);

    window->resize(window->width(), 460);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(!GuiTest::saveScreenshot(window.get(), QStringLiteral("orvmanagerwindow_demo")).isEmpty());
}

// A device's row shows its type (its model name, up to 23 characters, more
// than the column's 14 character units) and input whole from the moment it
// appears, not only after the row changes again.
void TestOrvManagerWindow::columnsFitRowsAsTheyArrive()
{
    std::unique_ptr<OrvManagerWindow> window = makeWindow(true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    GuiTest::TextFitCheck check;
    // The name column may shorten its text with an ellipsis. Other columns of the table must show
    // theirs whole.
    check.allowElidedColumn(QStringLiteral("deviceTableView"), OrvDeviceOverviewModel::NameColumn);
    // Returns the clipped texts joined in one string, so a failed comparison prints them. An empty
    // string means that everything fits.
    auto clipped = [&] {
        QStringList texts;
        for (const GuiTest::ClippedText &text : check.clippedTexts(window->deviceTableView()))
            texts << text.toString();
        return texts.join(QLatin1Char('\n'));
    };

    // A device of the working project's model, with the longest model name.
    const QString modelName = QStringLiteral("Main Hall Left Array 12");
    // The project needs its vendor, model name and model id before it is installed, as the device
    // is to be shown under this model name.
    ProjectSettings *settings = window->database()->projectSettings();
    QVERIFY(settings->set(QStringLiteral("vendor_id"), 2));
    QVERIFY(settings->set(ProjectSettings::ModelNameColumn, modelName));
    QVERIFY(settings->set(ProjectSettings::ModelIdColumn, 77));
    OrvMockDeviceFactory factory(m_registry.get());
    factory.setDeviceTypeId(0x88);
    factory.setHwFeatures(0xFFFFFFFF);
    factory.setName(QStringLiteral("Bench Amp"));
    // The test owns the device. The manager is only given the raw pointer when the device is
    // announced.
    std::unique_ptr<OrvMockDevice> device(factory.build());
    factory.tryInstallProjectOnDevice(device.get(), window->database());
    window->deviceManager()->announceDevice(device.get());
    // The announced device is the last row, so its index is the row count less one.
    const int row = window->deviceModel()->rowCount() - 1;
    // One round of events lets the view lay out the new row. The check follows straight away
    // because the row must fit from its first appearance.
    QCoreApplication::processEvents();
    QCOMPARE(clipped(), QString());
    // The model identity reaches the device a moment later.
    QTRY_COMPARE(window->deviceModel()->index(row, OrvDeviceOverviewModel::TypeColumn).data().toString(), modelName);
    QCoreApplication::processEvents();
    QCOMPARE(clipped(), QString());

    // Another input ("Dante 3+4", the last one offered) changes the row.
    const QModelIndex input = window->deviceModel()->index(row, OrvDeviceOverviewModel::InputColumn);
    const QVector<int> inputs = qvariant_cast<QVector<int>>(input.data(OrvDeviceOverviewModel::ChoiceValuesRole));
    // With a single choice, picking the last one would change nothing and the check below would
    // prove nothing.
    QVERIFY(inputs.size() > 1);
    QVERIFY(window->deviceModel()->setData(input, inputs.last()));
    // The same index is read again after the change, which works as long as no rows are inserted,
    // removed or moved in between.
    QTRY_COMPARE(input.data().toString(), Orv::userInputName(inputs.last()));
    QCoreApplication::processEvents();
    QCOMPARE(clipped(), QString());
    QVERIFY(!GuiTest::saveScreenshot(window.get(), QStringLiteral("orvmanagerwindow_new_rows")).isEmpty());
    // Locals are destroyed in reverse order, so the device would go before the window that still
    // refers to it. Dropping the window first avoids that.
    window.reset();
}

void TestOrvManagerWindow::mockDevicesReachTheTable()
{
    std::unique_ptr<OrvManagerWindow> window = makeWindow(true);
    MockDeviceDialog *dialog = window->mockDeviceDialog();
    QCOMPARE(dialog->parent(), window.get());
    // Rows count from 0, so the old row count is also the index of the next device: with 2 rows
    // before, the new one is at index 2.
    const int rows = window->deviceModel()->rowCount();
    // The name has to be entered before the click, as the device is built with what the dialog
    // holds at that moment.
    dialog->nameEdit()->setText(QStringLiteral("Bench Amp"));
    dialog->buildButton()->click();
    QCOMPARE(window->deviceModel()->rowCount(), rows + 1);
    OrvMockDevice *device = dialog->deviceList()->deviceAt(0);
    QCOMPARE(window->deviceModel()->deviceAt(rows), static_cast<Device *>(device));
    QCOMPARE(window->deviceModel()->index(rows, OrvDeviceOverviewModel::NameColumn).data().toString(),
             QStringLiteral("Bench Amp"));

    // Off line and on line again: announced again, still one row.
    dialog->deviceListView()->setCurrentIndex(dialog->deviceList()->index(0));
    dialog->toggleOnlineButton()->click();
    QVERIFY(!device->isOnline());
    dialog->toggleOnlineButton()->click();
    QVERIFY(device->isOnline());
    // Coming back on line must reuse the existing row, so the count is still just one above the
    // start.
    QCOMPARE(window->deviceModel()->rowCount(), rows + 1);
}

SORVANE_GUITEST_MAIN(TestOrvManagerWindow)

#include "tst_orvmanagerwindow.moc"
