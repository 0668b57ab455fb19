#include "orvmanagerwindow.h"

#include "applicationmessage.h"
#include "dbmanager.h"
#include "demodevicecontroller.h"
#include "device.h"
#include "devtools.h"
#include "fittingheaderview.h"
#include "mockdevicedialog.h"
#include "monochromeicon.h"
#include "orvcontrollerwindow.h"
#include "orvdeveloperwindow.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicemanager.h"
#include "orvdeviceoverviewdelegate.h"
#include "orvdeviceoverviewmodel.h"
#include "orvfirmwarerepository.h"
#include "plaintextprompt.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"
#include "projectmanagementui.h"
#include "projectsettings.h"
#include "serialportlister.h"
#include "prompter.h"
#include "startmarker.h"
#include "stylesheet.h"
#include "terminationsignalwatcher.h"
#include "uiscalefactor.h"
#include "zevapplication.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

const QString OrvManagerWindow::rescueDumpName = QStringLiteral("ORV RESCUE DUMP");

namespace {

constexpr double maximumFontPointSize = 11.0;

// A database file and the files SQLite keeps beside it; all of them go
// together, or a journal left behind could be replayed into the next
// working project.
const QStringList &databaseFileSuffixes()
{
    static const QStringList suffixes{QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")};
    return suffixes;
}

bool isFreeDumpName(const QDir &folder, const QString &name)
{
    for (const QString &suffix : databaseFileSuffixes()) {
        if (QFileInfo::exists(folder.filePath(name + suffix)))
            return false;
    }
    return true;
}

// Whether the folder exists, or could be made: the nearest folder on its
// way that exists is one this user may write into.
bool folderCanBeMade(const QString &path)
{
    QFileInfo folder(path);
    while (!folder.exists() && !folder.isRoot() && folder.absolutePath() != folder.absoluteFilePath())
        folder.setFile(folder.absolutePath());
    if (folder.absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        return folder.isDir();
    return folder.isDir() && ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}

// Where rescueFolder() is going to put the dump, without making anything:
// the box that tells the user comes first, and a start that ends there (a
// termination signal) must leave no folder behind.
QString plannedRescueFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && folderCanBeMade(desktop))
        return desktop;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// The desktop, made when it is missing (`made` says so); the local data
// folder when it cannot be made.
QString rescueFolder(bool *made = nullptr)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const bool existed = QFileInfo(desktop).isDir();
    if (made)
        *made = false;
    if (!desktop.isEmpty() && QDir().mkpath(desktop)) {
        if (made)
            *made = !existed;
        return desktop;
    }
    qWarning() << "No desktop folder" << desktop << "for the rescue dump; it goes to the data folder";
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// Moves a file (or a folder in its place) in one rename; only across file
// systems it is copied. False with the system's reason otherwise.
bool moveFile(const QString &source, const QString &target, QString *reason)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    const int error = errno;
    if (error == EXDEV) {
        QFile file(source);
        if (file.rename(target))
            return true;
        *reason = file.errorString();
        return false;
    }
    *reason = qt_error_string(error);
    return false;
}

// The program that holds a lock on the SQLite file at `path`, as "name,
// process id", as far as the system lists it (SQLite locks the bytes from
// 1 GiB on); empty when it names no other process. Read from the list of
// locks, not asked through a descriptor of the file: closing one would drop
// every lock this process holds on the file.
QString lockHolder(const QString &path)
{
    struct stat file = {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !locks.open(QIODevice::ReadOnly))
        return QString();
    const qint64 lockBytes = 0x40000000;
    const QString inode = QStringLiteral(":%1").arg(quint64(file.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  WRITE 4242 fe:01:1234 1073741824 1073742335";
        // waiting locks have "->" after the number.
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (fields.size() != 8 || !fields.at(5).endsWith(inode))
            continue;
        const qint64 pid = fields.at(4).toLongLong();
        const qint64 first = fields.at(6).toLongLong();
        const qint64 last = fields.at(7) == QLatin1String("EOF") ? std::numeric_limits<qint64>::max()
                                                                  : fields.at(7).toLongLong();
        if (pid <= 0 || pid == QCoreApplication::applicationPid() || last < lockBytes || first >= lockBytes + 512)
            continue;
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString program =
            name.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(name.readAll()).trimmed() : QString();
        return program.isEmpty()
                   ? QCoreApplication::translate("OrvManagerWindow", "process %1").arg(pid)
                   : QCoreApplication::translate("OrvManagerWindow", "%1, process %2").arg(program).arg(pid);
    }
    return QString();
}

// Lets the log tell when a box of the start is up: the timer fires in the
// box's own event loop, once the box shows.
class ShownBoxLog
{
public:
    explicit ShownBoxLog(const QString &title)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [title] { qDebug() << "Start-up box up:" << title; });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

QString applicationName()
{
    return QCoreApplication::applicationName();
}

} // namespace

OrvManagerWindow::OrvManagerWindow(ORVDeviceConfigRepo *registry, int flashSizeMbit,
                                   const QHostAddress &interfaceAddress, bool developerMode, QWidget *parent,
                                   const QString &applicationDirectory)
    : QMainWindow(parent)
    , m_registry(registry)
    , m_developerMode(developerMode)
{
    const QString appDirectory =
        applicationDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : applicationDirectory;

    m_database = makeDbManager();
    m_presetManager = new PresetManager(m_registry, m_database.get(), flashSizeMbit, this);
    // A project without presets gets its first one now, as part of making
    // it: when that cannot be stored, the start ends as one that cannot
    // make the application state.
    if (const QSqlError failure = m_presetManager->firstPresetFailure(); failure.isValid()) {
        // It reads the project while it lives.
        delete m_presetManager;
        m_presetManager = nullptr;
        m_database->abandonAfterStartWrite(failure);
        abortStartOnRefusal(*m_database);
    }
    // What a save that the last run did not finish left beside its file
    // goes, whether or not the designer is opened in this run.
    ProjectManagementUI::removeCopiesOfInterruptedSaves();
    m_deviceManager = new OrvDeviceManager(m_registry, interfaceAddress, this);
    m_deviceModel = new OrvDeviceOverviewModel(m_deviceManager, m_presetManager, m_registry, developerMode, this);
    m_demoDeviceController = new DemoDeviceController(m_registry, m_deviceManager, this, appDirectory);
    m_devTools = new DevTools(m_deviceManager->serialExchanger(), m_presetManager, m_deviceModel, this);
    m_mockDeviceDialog = new MockDeviceDialog(m_registry, m_deviceManager, this);

    QFont font = QApplication::font();
    const double pointSizeBefore = font.pointSizeF();
    if (pointSizeBefore > maximumFontPointSize) {
        font.setPointSizeF(maximumFontPointSize);
        QApplication::setFont(font);
    }
    const double scale = uiScaleFactor(this);
    qDebug() << "UI layout dimensions:"
             << "font size (pt):" << pointSizeBefore << QApplication::font().pointSizeF()
             << ", logical dpi:" << logicalDpiX() << logicalDpiY() << ", physical dpi:" << physicalDpiX()
             << physicalDpiY() << ", scale factor:" << scale;

    setupForm();
    setWindowTitle(tr("%1 Manager").arg(applicationName()));
    setStyleSheet(loadStyleSheet());
    connect(m_openDeveloperButton, &QPushButton::clicked, this, &OrvManagerWindow::openDesignerWindow);
    setFixedWidth(int(700 * scale));
    setMinimumHeight(int(400 * scale));
    fitTopPanels(int(120 * scale));

    m_deviceTableView->setProperty("hasHeader", true);
    m_deviceTableView->setHorizontalHeader(new FittingHeaderView(m_deviceTableView));
    m_deviceTableView->setModel(m_deviceModel);
    m_deviceTableView->verticalHeader()->hide();
    QHeaderView *header = m_deviceTableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionsClickable(false);
    new OrvDeviceOverviewDelegate(m_deviceTableView);

    // Firmware updates: the files that come with the program, and the two
    // firmware actions of the device table.
    m_firmwareRepository =
        new OrvFirmwareRepository(QDir(appDirectory).filePath(QStringLiteral("firmware")), this);
    connect(m_deviceModel, &OrvDeviceOverviewModel::guidedFirmwareUpdateRequested, this,
            &OrvManagerWindow::guidedFirmwareUpdate);
    connect(m_deviceModel, &OrvDeviceOverviewModel::guidedFirmwareUploadRequested, this,
            &OrvManagerWindow::uploadCustomFirmware);

    // The device table's row actions: device actions and uploads.
    connectDeviceActions();

    PresetListSqlModel *presets = m_presetManager->presetList();
    connect(presets, &QAbstractItemModel::rowsRemoved, this, &OrvManagerWindow::updateDesignerSummary);
    connect(presets, &QAbstractItemModel::rowsInserted, this, &OrvManagerWindow::updateDesignerSummary);
    connect(presets, &QAbstractItemModel::modelReset, this, &OrvManagerWindow::updateDesignerSummary);
    connect(m_database->projectSettings(), &SqlSingeltonTable::somethingChanged, this,
            [this](const QString &column) {
                if (column == QLatin1String("model_name"))
                    updateDesignerSummary();
            });
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, &OrvManagerWindow::updateDesignerSummary);

    createMenus(developerMode);
    updateDesignerSummary();
    m_developerBox->show();
    m_orvSystemBox->show();
    m_openDeveloperButton->setEnabled(true);

    StartMarker::remove(StartMarker::developerPhase);

    if (auto *application = qobject_cast<ZevApplication *>(QCoreApplication::instance())) {
        connect(application, &ZevApplication::receivedMessage, this, &OrvManagerWindow::processApplicationMessage);
        connect(application, &ZevApplication::fileOpenRequested, this, &OrvManagerWindow::openFile);
    }
    // The user closed the last window and is still there: a change whose
    // write fails now is told in its box before the program ends. The
    // write at quitting (a termination signal) can only tell standard
    // error.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::lastWindowClosed, m_presetManager,
                &PresetManager::writeBeforeQuitting);
    }
}

OrvManagerWindow::~OrvManagerWindow()
{
    // The designer window refers to the project database and the preset
    // manager, which go before the Qt children.
    delete m_designerWindow.data();
    // The controller windows have no parent; they refer to the devices and
    // the pulsers, Qt children that go after this. Those devices must not
    // reach back into this half-destroyed window when they go.
    for (auto it = m_controllerWindows.cbegin(); it != m_controllerWindows.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    qDeleteAll(m_controllerWindows);
    m_controllerWindows.clear();
    m_database.reset();
}

OrvDeveloperWindow *OrvManagerWindow::designerWindow() const
{
    return m_designerWindow.data();
}

void OrvManagerWindow::setupForm()
{
    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    grid->setSpacing(6);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    const auto makePanel = [central](const char *objectName, const QString &title, QGroupBox **group) {
        auto *panel = new QWidget(central);
        panel->setObjectName(QLatin1String(objectName));
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        *group = new QGroupBox(title, panel);
        (*group)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        panelLayout->addWidget(*group);
        auto *groupLayout = new QVBoxLayout(*group);
        groupLayout->setSpacing(6);
        groupLayout->setContentsMargins(9, 9, 9, 9);
        return panel;
    };

    QGroupBox *developerGroup = nullptr;
    m_developerBox = makePanel("developerBox", tr("Designer Project"), &developerGroup);
    m_developerSummary = new QTextBrowser(developerGroup);
    m_developerSummary->setObjectName(QStringLiteral("developerSummary"));
    m_developerSummary->setReadOnly(true);
    developerGroup->layout()->addWidget(m_developerSummary);
    m_openDeveloperButton = new QPushButton(tr("Open Designer Project"), developerGroup);
    m_openDeveloperButton->setObjectName(QStringLiteral("openDeveloperButton"));
    m_openDeveloperButton->setIcon(QIcon(QStringLiteral("://resources/mono/col-2b1803/box32.png")));
    developerGroup->layout()->addWidget(m_openDeveloperButton);
    grid->addWidget(m_developerBox, 0, 0);

    QGroupBox *systemGroup = nullptr;
    m_orvSystemBox = makePanel("orvSystemBox", tr("Scenario"), &systemGroup);
    m_orvSystemDescLabel = new QLabel(systemGroup);
    m_orvSystemDescLabel->setObjectName(QStringLiteral("orvSystemDescLabel"));
    m_orvSystemDescLabel->setFrameShape(QFrame::Box);
    m_orvSystemDescLabel->setAlignment(Qt::AlignCenter);
    m_orvSystemDescLabel->setWordWrap(true);
    m_orvSystemDescLabel->setTextFormat(Qt::RichText);
    m_orvSystemDescLabel->setText(QStringLiteral("<h3>TBD</h3><br><br>") + tr("Summary of the scenario edited in KAV"));
    systemGroup->layout()->addWidget(m_orvSystemDescLabel);
    m_orvSystemButton = new QPushButton(tr("Open KAV"), systemGroup);
    m_orvSystemButton->setObjectName(QStringLiteral("orvSystemButton"));
    systemGroup->layout()->addWidget(m_orvSystemButton);
    grid->addWidget(m_orvSystemBox, 0, 1);

    m_deviceGroup = new QGroupBox(tr("Devices"), central);
    m_deviceGroup->setObjectName(QStringLiteral("deviceGroup"));
    auto *deviceLayout = new QVBoxLayout(m_deviceGroup);
    m_deviceTableView = new QTableView(m_deviceGroup);
    m_deviceTableView->setObjectName(QStringLiteral("deviceTableView"));
    m_deviceTableView->setFocusPolicy(Qt::NoFocus);
    m_deviceTableView->setSelectionMode(QAbstractItemView::NoSelection);
    deviceLayout->addWidget(m_deviceTableView);
    grid->addWidget(m_deviceGroup, 1, 0, 1, 2);

    setCentralWidget(central);
    setStatusBar(new QStatusBar(this));
    setMenuBar(new QMenuBar(this));
}

void OrvManagerWindow::fitTopPanels(int designedHeight)
{
    // The designed height suits one font at one dpi; where the panels'
    // content needs more at those in use, both grow alike.
    ensurePolished();
    auto *grid = static_cast<QGridLayout *>(centralWidget()->layout());
    const QMargins margins = grid->contentsMargins();
    const int panelWidth = (width() - margins.left() - margins.right() - grid->horizontalSpacing()) / 2;
    int height = designedHeight;
    for (const QWidget *panel : {m_developerBox, m_orvSystemBox}) {
        height = qMax(height, panel->minimumSizeHint().height());
        if (panel->hasHeightForWidth())
            height = qMax(height, panel->heightForWidth(panelWidth));
    }
    m_developerBox->setFixedHeight(height);
    m_orvSystemBox->setFixedHeight(height);
}

void OrvManagerWindow::createMenus(bool developerMode)
{
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    m_demoDevicesAction = help->addAction(tr("Demo Devices"));
    m_demoDevicesAction->setCheckable(true);
    connect(m_demoDevicesAction, &QAction::toggled, m_demoDeviceController,
            &DemoDeviceController::setDemoDevicesOnline);
    help->addSeparator();
    help->addAction(tr("About %1 %2...").arg(QCoreApplication::organizationName(), applicationName()), this,
                    &OrvManagerWindow::showAbout);

    if (!developerMode)
        return;
    QMenu *developer = menuBar()->addMenu(tr("&Developer"));
    QAction *devTools = developer->addAction(tr("Show devtools"), m_devTools, &QWidget::show);
    devTools->setShortcut(Qt::Key_F12);
    QAction *mockDevices = developer->addAction(tr("Show Mock Device Manager"), m_mockDeviceDialog, &QWidget::show);
    mockDevices->setShortcut(Qt::SHIFT | Qt::Key_F12);
}

PromptMessage OrvManagerWindow::aboutMessage() const
{
    QFile document(QStringLiteral(":/about.html"));
    QString text;
    if (document.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(document.readAll()).arg(QCoreApplication::applicationVersion());
    PromptMessage message = PromptMessage::withButtons(
        QMessageBox::NoIcon, tr("About %1 %2").arg(QCoreApplication::organizationName(), applicationName()), text);
    message.textFormat = Qt::RichText;
    return message;
}

void OrvManagerWindow::showAbout()
{
    Prompter::current().ask(this, aboutMessage());
}

void OrvManagerWindow::updateDesignerSummary()
{
    const int deviceTypeId = m_presetManager->deviceTypeId();
    QString summary;
    if (deviceTypeId == 0) {
        summary = tr("No %1 Designer project is opened so far.").arg(applicationName());
    } else {
        summary = QStringLiteral("<h3>") + m_database->projectSettings()->modelName().toHtmlEscaped()
            + QStringLiteral("</h3>")
            + tr("%n Preset(s), based on: %1", nullptr, m_presetManager->presetCount())
                  .arg(m_registry->deviceTypeName(deviceTypeId).toHtmlEscaped());
    }
    m_developerSummary->setHtml(summary);
}

void OrvManagerWindow::openDesignerWindow()
{
    if (!m_designerWindow) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        StartMarker::create(StartMarker::developerPhase);
        m_designerWindow = new OrvDeveloperWindow(m_registry, m_database.get(), m_presetManager, m_deviceManager,
                                                  m_developerMode);
        QApplication::restoreOverrideCursor();
    }
    m_designerWindow->openWindow();
    m_designerWindow->raise();
}

std::unique_ptr<DbManager> OrvManagerWindow::makeDbManager()
{
    if (StartMarker::exists(StartMarker::developerPhase))
        resolveStartupProblem();
    m_madeStartMarker = StartMarker::create(StartMarker::developerPhase);

    std::unique_ptr<DbManager> database = openWorkingProjectAtStart();
    if (database->fileState() == DbManager::Valid)
        return database;

    qDebug() << "Project DB couldn't be read...";
    database.reset();
    const QString title = tr("%1 Application State Unreadable").arg(applicationName());
    const QString folder = plannedRescueFolder();
    QString text = tr("The application state seems to be corrupted, or come from a newer version of this software. "
                      "I'll reset it, so the application can start. It is dumped to \"%1\" on your desktop, which may "
                      "help restoring your work.")
                       .arg(rescueDumpName);
    if (folder != QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        text.replace(tr("on your desktop"), tr("in \"%1\"").arg(QDir::toNativeSeparators(folder)));
    askAtStart(PromptMessage::withButtons(QMessageBox::Critical, title, text));
    QString failure;
    if (dumpRescueFile(&failure)) {
        database = openWorkingProjectAtStart();
        if (database->fileState() == DbManager::Valid)
            return database;
        database.reset();
        failure = tr("A new application state could not be made in \"%1\"")
                      .arg(QDir::toNativeSeparators(DbManager::workingProjectPath()));
    }
    // Going on would run on a broken or closed database.
    abortStart(title, tr("The application state could not be reset. %1. %2 cannot start.").arg(failure, applicationName()),
               QStringLiteral("the application state can neither be read nor reset: ") + failure);
}

std::unique_ptr<DbManager> OrvManagerWindow::openWorkingProjectAtStart()
{
    const QString path = DbManager::workingProjectPath();
    const QString name = applicationName();
    for (;;) {
        // A signal cuts a wait for a lock short; the box that would follow
        // is then not shown (askAtStart()). A start that opens its project
        // goes on, and the event loop ends it as any run.
        std::unique_ptr<DbManager> database = DbManager::openWorkingProject(
            m_registry, [] { return TerminationSignalWatcher::receivedSignal() != 0; });
        const QString error = database->accessError();
        switch (database->accessProblem()) {
        case DbManager::AccessProblem::None:
            return database;
        case DbManager::AccessProblem::Refused:
            abortStartOnRefusal(*database);
        case DbManager::AccessProblem::Locked:
            break;
        }

        database.reset();
        const QString holder = lockHolder(path);
        PromptMessage message;
        message.icon = QMessageBox::Critical;
        message.title = tr("%1 Application State Locked").arg(name);
        message.text = (holder.isEmpty()
                            ? tr("Another program holds the application state \"%1\" locked (%2).")
                                  .arg(QDir::toNativeSeparators(path), error)
                            : tr("Another program (%3) holds the application state \"%1\" locked (%2).")
                                  .arg(QDir::toNativeSeparators(path), error, holder))
                       + QStringLiteral("\n\n")
                       + tr("%1 has changed nothing. Let that program finish, or close it, then choose Retry. Quit "
                            "ends %1.")
                             .arg(name);
        message.buttons = {PromptButton::custom(tr("Retry"), QMessageBox::AcceptRole),
                           PromptButton::custom(tr("Quit"), QMessageBox::RejectRole)};
        message.defaultButton = 0;
        qWarning().noquote() << "The application state" << path << "is locked by another program"
                                    + (holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(holder)) + QLatin1Char(':')
                             << error;
        if (askAtStart(message) != 0) {
            if (m_madeStartMarker)
                StartMarker::remove(StartMarker::developerPhase);
            throw StartupAborted(QStringLiteral("the application state \"%1\" is locked by another program")
                                     .arg(QDir::toNativeSeparators(path)));
        }
    }
}

void OrvManagerWindow::abortStartOnRefusal(const DbManager &database)
{
    const QString path = DbManager::workingProjectPath();
    const QString name = applicationName();
    const QString error = database.accessError();
    if (database.isNewFile()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        abortStart(tr("%1 Cannot Start").arg(name),
                   tr("A new application state could not be made in \"%1\": %2.\n\nNothing was left "
                      "behind. Free some space on the disk, or make the folder writable for you, then start "
                      "%3 again.")
                       .arg(folder, error, name),
                   QStringLiteral("no application state can be made in \"%1\": %2").arg(folder, error));
    }
    abortStart(tr("%1 Cannot Start").arg(name),
               tr("The application state \"%1\" could not be opened or written: %2.\n\nIt was left as it "
                  "was. %3 cannot start.")
                   .arg(QDir::toNativeSeparators(path), error, name),
               QStringLiteral("the application state \"%1\" cannot be used: %2")
                   .arg(QDir::toNativeSeparators(path), error));
}

void OrvManagerWindow::resolveStartupProblem()
{
    const QString name = applicationName();
    PromptMessage message;
    message.icon = QMessageBox::Critical;
    message.title = tr("%1 Startup Problem").arg(name);
    message.text = tr("It seems that %1 software couldn't complete startup the last time it tried. To solve this "
                      "problem, it may be necessary to reset the application state. In this case, a rescue file is "
                      "dumped to your desktop which can help our support team in restoring your work.")
                       .arg(name);
    message.buttons = {PromptButton::custom(tr("Reset Application State"), QMessageBox::AcceptRole),
                       PromptButton::custom(tr("Retry Starting without Reset"), QMessageBox::RejectRole)};
    message.defaultButton = 0;
    if (askAtStart(message) != 0)
        return;
    QString failure;
    if (dumpRescueFile(&failure))
        return;
    // The marker stays: the next start asks again, and may go on without
    // the reset.
    abortStart(message.title,
               tr("The application state could not be reset: %1.\n\nNothing was changed. %2 cannot start; "
                  "the next start asks again.")
                   .arg(failure, name),
               QStringLiteral("the application state could not be reset: ") + failure);
}

int OrvManagerWindow::askAtStart(const PromptMessage &message)
{
    endStartOnSignal();
    int answer = -1;
    {
        const ShownBoxLog shown(message.title);
        answer = Prompter::current().ask(nullptr, message);
    }
    endStartOnSignal();
    return answer;
}

void OrvManagerWindow::endStartOnSignal()
{
    const int signalNumber = TerminationSignalWatcher::receivedSignal();
    if (signalNumber == 0)
        return;
    // Nothing of the start is left behind that was not there before it.
    if (m_madeStartMarker)
        StartMarker::remove(StartMarker::developerPhase);
    throw StartupAborted(QStringLiteral("ended by signal %1 before the start was complete; nothing was changed")
                             .arg(signalNumber),
                         signalNumber);
}

void OrvManagerWindow::abortStart(const QString &title, const QString &text, const QString &reason)
{
    qCritical().noquote() << "The start cannot go on:" << reason;
    askAtStart(PromptMessage::withButtons(QMessageBox::Critical, title, text));
    // A known failure, reported: the next start tries again without asking.
    if (m_madeStartMarker)
        StartMarker::remove(StartMarker::developerPhase);
    throw StartupAborted(reason);
}

bool OrvManagerWindow::dumpRescueFile(QString *failure)
{
    bool madeFolder = false;
    const QDir folder(rescueFolder(&madeFolder));
    QString name = rescueDumpName;
    for (int counter = 1; !isFreeDumpName(folder, name); ++counter)
        name = QStringLiteral("%1 (%2)").arg(rescueDumpName).arg(counter);
    const QString source = DbManager::workingProjectPath();
    const QString target = folder.filePath(name);
    // The system would move it all the same; the program that holds it
    // would go on writing into the dump, and leave its journal beside the
    // new project.
    const QString holder = lockHolder(source);
    if (!holder.isEmpty()) {
        qCritical().noquote() << "Not moving" << source << "to" << target << ": it is locked by" << holder;
        if (madeFolder)
            QDir().rmdir(folder.path());
        if (failure)
            *failure = tr("\"%1\" is locked by another program (%2)").arg(QDir::toNativeSeparators(source), holder);
        return false;
    }
    qDebug() << "Moving" << source << "to" << target;

    QStringList moved;
    for (const QString &suffix : databaseFileSuffixes()) {
        const QFileInfo file(source + suffix);
        if (!file.exists() && !file.isSymLink())
            continue;
        QString reason;
        if (moveFile(source + suffix, target + suffix, &reason)) {
            moved.append(suffix);
            continue;
        }
        qCritical().noquote() << "Could not move" << source + suffix << "to" << target + suffix << ":" << reason;
        // A project without its journal, or a journal without its project,
        // would be read as what it is not: all of them stay where they were.
        for (const QString &back : qAsConst(moved)) {
            QString backReason;
            if (!moveFile(target + back, source + back, &backReason))
                qCritical().noquote() << "Could not move" << target + back << "back to" << source + back << ":"
                                      << backReason;
        }
        if (madeFolder)
            QDir().rmdir(folder.path());
        if (failure)
            *failure = tr("\"%1\" could not be moved to \"%2\": %3")
                           .arg(QDir::toNativeSeparators(source + suffix), QDir::toNativeSeparators(target + suffix),
                                reason);
        return false;
    }

    QSettings settings;
    settings.remove(QStringLiteral("projectFnam"));
    settings.remove(QStringLiteral("isProjectDirty"));
    return true;
}

void OrvManagerWindow::processApplicationMessage(const QByteArray &message)
{
    qDebug() << "Received application message:" << message;
    const ApplicationMessage parsed = ApplicationMessage::parse(message);
    switch (parsed.kind) {
    case ApplicationMessage::Raise:
        // A window the user closed while the designer stayed open is only
        // hidden, and nothing else brings it back. A minimised window keeps
        // its state: show() of a hidden one restores it as it was.
        if (isHidden())
            show();
        activateWindow();
        raise();
        break;
    case ApplicationMessage::Open:
        openFile(parsed.path);
        break;
    case ApplicationMessage::NotUnderstood:
        qWarning() << "Message is not understood. Ignoring.";
        break;
    }
}

void OrvManagerWindow::openFile(const QString &path)
{
    activateWindow();
    askPlainText(this, QMessageBox::Critical, tr("Unknown Filetype"),
                 tr("Sorry, I don't know what to do with %1-files.").arg(QFileInfo(path).suffix().toUpper()));
}
