#include "screenshotmode.h"
#include "screenshothome.h"

#include "basicconfigurationwidget.h"
#include "crossoverconfigurationwidget.h"
#include "designerjourney.h"
#include "eventloopwait.h"

#include "binaryconverter.h"
#include "cautiouscombobox.h"
#include "abstractsignalflowdiagram.h"
#include "dbmanager.h"
#include "devicepreset.h"
#include "ocglassoverlay.h"
#include "octabmain.h"
#include "octoolbar.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicehelpers.h"
#include "demodevicecontroller.h"
#include "demodeviceeditordialog.h"
#include "deviceinfodialog.h"
#include "eqconfigurationwidget.h"
#include "firmwareupdatedialog.h"
#include "flashlogbox.h"
#include "firmwareuploader.h"
#include "inputconfigurationwidget.h"
#include "limiterconfigurationwidget.h"
#include "mockdevicedialog.h"
#include "orvdeveloperwindow.h"
#include "orvdeviceoverviewmodel.h"
#include "orvcontrollerwindow.h"
#include "orvmanagerwindow.h"
#include "orvmockdevice.h"
#include "plotgroup.h"
#include "presetimportdialog.h"
#include "presetmanager.h"
#include "prompter.h"
#include "serialdrivefwudialog.h"
#include "stylecolours.h"
#include "signalflowwindow.h"
#include "simulatedflashmodule.h"
#include "stylesheet.h"
#include "syncmanager.h"
#include "targetfrplot.h"
#include "textfilecurveimportdialog.h"
#include "textfilecurveimporter.h"
#include "treeitemaddress.h"
#include "uiscalefactor.h"
#include "vendordatadialog.h"
#include "vendoriddialog.h"
#include "versionnumber.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QPixmap>
#include <QSaveFile>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <QTextDocument>

#include <cmath>
#include <csignal>
#include <cstdio>

namespace {
constexpr int pollIntervalMs = 50;

// A configuration page on the working preset as a window of its own, at the
// size the pictures of the configuration pages have, with the program's
// sheet (in the designer it has the window's, which `extraSheet` adds).
void showPage(AbstractConfigurationWidget *page, double scale, const QString &extraSheet = QString())
{
    page->setStyleSheet(loadStyleSheet() + extraSheet);
    page->init();
    page->resize(qRound(410 * scale), qRound(690 * scale));
    page->show();
    QCoreApplication::processEvents();
}

// The headless platform's screen of 800 by 600 pixels stands for no real
// one: windows that fit themselves to the screen are taken there at the
// size a screen with room gives them.
bool nominalScreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

ScreenshotMode::RenderedHook &renderedHook()
{
    static ScreenshotMode::RenderedHook hook;
    return hook;
}

// The picture as a PNG file. Encoded in memory first: the encoder tells no
// reason when its file cannot be written, the file does. A file that could
// not be written whole is removed, so that no empty picture is left.
bool writePng(const QPixmap &picture, const QString &path, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        *error = QStringLiteral("the picture could not be encoded as PNG");
        return false;
    }
    // Unbuffered: each write reaches the system, which tells its reason.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    // A disk with a few kilobytes left takes part of the picture: the file
    // counts that as written without a reason, and only the write of the
    // rest says "No space left on device".
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 part = file.write(bytes.constData() + written, bytes.size() - written);
        if (part <= 0)
            break;
        written += part;
    }
    if (written < bytes.size()) {
        *error = file.error() != QFileDevice::NoError
                     ? file.errorString()
                     : QStringLiteral("only %1 of its %2 bytes were written").arg(written).arg(bytes.size());
        file.close();
        file.remove();
        return false;
    }
    return true;
}
} // namespace

void ScreenshotMode::setRenderedHook(RenderedHook hook)
{
    renderedHook() = std::move(hook);
}

QString ScreenshotMode::folderFromEnvironment()
{
    return qEnvironmentVariable(environmentVariable);
}

namespace {

// The box's text as the user would read it.
QString plainText(const QString &text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text.simplified();
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().simplified();
}

// Stands for the user at every message box and file dialog the run does not
// answer on purpose (the designer journey installs its own answers over it):
// nobody can answer, so each one ends the run with what it said. A box is
// closed without a button, a file dialog cancelled.
class RunEndingPrompter : public Prompter
{
public:
    using EndRun = std::function<void(const QString &reason)>;
    explicit RunEndingPrompter(EndRun endRun)
        : m_endRun(std::move(endRun))
    {
    }

    int ask(QWidget *, const PromptMessage &message) override
    {
        m_endRun(QStringLiteral("a box waits for an answer, which nobody gives in this run: \"%1\": %2")
                     .arg(message.title, plainText(message.text, message.textFormat)));
        return -1;
    }

    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        endAtFileDialog(caption);
        return QString();
    }

protected:
    QString chooseSaveFileName(QWidget *, const QString &caption, const QString &directory, const QString &,
                               QString *, QString *shownFolder) override
    {
        *shownFolder = QFileInfo(directory).absolutePath();
        endAtFileDialog(caption);
        return QString();
    }

private:
    void endAtFileDialog(const QString &caption)
    {
        m_endRun(QStringLiteral("a file dialog waits for a file, which nobody chooses in this run: \"%1\"")
                     .arg(caption));
    }

    EndRun m_endRun;
};

} // namespace

ScreenshotMode::ScreenshotMode(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_home(std::make_unique<ScreenshotHome>())
    , m_folder(QDir(folder).absolutePath())
{
    if (!m_home->isValid())
        return;
    m_prompter = std::make_unique<RunEndingPrompter>([this](const QString &reason) { stop(reason, 1); });
    Prompter::install(m_prompter.get());
    qInfo().noquote() << "Screenshot mode: settings and data of the run's own in" << m_home->path();
}

ScreenshotMode::~ScreenshotMode()
{
    if (m_prompter)
        Prompter::install(nullptr);
}

bool ScreenshotMode::isReady() const
{
    return m_home->isValid();
}

QString ScreenshotMode::errorString() const
{
    return m_home->errorString();
}

void ScreenshotMode::start(OrvManagerWindow *window)
{
    m_window = window;
    // A box during the window's construction, before the event loop ran,
    // asked for an end that the event loop's start would undo.
    if (isStopped()) {
        QTimer::singleShot(0, this, [this] { QCoreApplication::exit(m_stopExitCode); });
        return;
    }
    QTimer::singleShot(0, this, &ScreenshotMode::switchDemoDevicesOn);
}

void ScreenshotMode::stop(const QString &reason, int exitCode)
{
    if (isStopped())
        return;
    m_stopExitCode = exitCode;
    const QString text = QStringLiteral("%1: the screenshot run ends: %2")
                             .arg(QCoreApplication::applicationName(), reason);
    qWarning().noquote() << "Screenshot mode: the run ends:" << reason;
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    // Every wait of the run returns once the event loops are told to end,
    // and no further picture is taken.
    QCoreApplication::exit(exitCode);
}

void ScreenshotMode::stopOnSignal(int signalNumber)
{
    QString name = QStringLiteral("signal %1").arg(signalNumber);
    switch (signalNumber) {
    case SIGTERM:
        name = QStringLiteral("SIGTERM");
        break;
    case SIGINT:
        name = QStringLiteral("SIGINT");
        break;
    case SIGHUP:
        name = QStringLiteral("SIGHUP");
        break;
    }
    // As a shell reports a command that a signal ended.
    stop(QStringLiteral("stopped by %1 before its last picture").arg(name), 128 + signalNumber);
}

int ScreenshotMode::finish()
{
    if (isStopped())
        return m_stopExitCode;
    if (!m_finished) {
        const QString text = QStringLiteral("%1: the screenshot run ended before its last picture")
                                 .arg(QCoreApplication::applicationName());
        qWarning() << "Screenshot mode: the event loop ended before the last picture";
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return 1;
    }
    return m_ok ? 0 : 1;
}

void ScreenshotMode::switchDemoDevicesOn()
{
    qInfo().noquote() << "Screenshot mode: pictures go to" << m_folder;
    // As the user does it: through the menu entry, which starts unchecked.
    m_window->demoDevicesAction()->trigger();
    checkDemoRows();
}

bool ScreenshotMode::demoRowsComplete() const
{
    const OrvDeviceOverviewModel *model = m_window->deviceModel();
    const QList<OrvMockDevice *> devices = m_window->demoDeviceController()->demoDevices();
    int shown = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        auto *device = static_cast<OrvMockDevice *>(model->deviceAt(row));
        if (!devices.contains(device))
            continue;
        // Its preset list read and its active preset named in the row.
        const QString preset = model->index(row, OrvDeviceOverviewModel::PresetColumn).data().toString();
        if (!device->presetList().names().contains(preset))
            return false;
        ++shown;
    }
    return !devices.isEmpty() && shown == devices.size();
}

void ScreenshotMode::checkDemoRows()
{
    if (demoRowsComplete()) {
        renderAndQuit(true);
        return;
    }
    if (m_waitedMs >= demoRowsTimeoutMs) {
        qWarning() << "Screenshot mode: the demo devices did not show their presets within" << demoRowsTimeoutMs
                   << "ms";
        renderAndQuit(false);
        return;
    }
    m_waitedMs += pollIntervalMs;
    QTimer::singleShot(pollIntervalMs, this, &ScreenshotMode::checkDemoRows);
}

bool ScreenshotMode::save(QWidget *widget, const QString &name)
{
    // A run that is ending takes no further picture.
    if (isStopped())
        return false;
    const QString fileName = name + QStringLiteral(".png");
    const QString path = QDir(m_folder).filePath(fileName);
    QString error;
    const bool saved = writePng(widget->grab(), path, &error);
    if (saved)
        qDebug().noquote() << "Screenshot mode: wrote" << fileName;
    else
        qWarning() << "Screenshot mode: could not write" << path << ":" << error;
    if (renderedHook())
        renderedHook()(widget, name);
    // The next pictures would go to the same folder, and a picture missing
    // here would pass unnoticed among the others.
    if (!saved) {
        stop(QStringLiteral("the picture %1 cannot be written into the folder \"%2\": %3")
                 .arg(fileName, QDir::toNativeSeparators(m_folder), error),
             1);
    }
    return saved;
}

bool ScreenshotMode::writeTableText()
{
    if (isStopped())
        return false;
    const QAbstractItemModel *model = m_window->deviceModel();
    QStringList lines;
    QStringList header;
    for (int column = 0; column <= OrvDeviceOverviewModel::InputColumn; ++column)
        header << model->headerData(column, Qt::Horizontal).toString();
    lines << header.join(QLatin1Char('\t'));
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column <= OrvDeviceOverviewModel::InputColumn; ++column)
            cells << model->index(row, column).data().toString();
        lines << cells.join(QLatin1Char('\t'));
    }
    QSaveFile file(QDir(m_folder).filePath(QStringLiteral("device-table.txt")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        if (file.commit())
            return true;
    }
    qWarning() << "Screenshot mode: could not write" << file.fileName() << ":" << file.errorString();
    return false;
}

void ScreenshotMode::renderAndQuit(bool demoRowsShown)
{
    using Step = bool (ScreenshotMode::*)();
    // The controller comes after the designer's pictures, the journey last,
    // since it puts a new project onto the first demo device.
    static constexpr Step steps[] = {&ScreenshotMode::renderManager,         &ScreenshotMode::renderDesignerDialogs,
                                     &ScreenshotMode::renderTextImport,      &ScreenshotMode::renderCsvImport,
                                     &ScreenshotMode::renderInputsPage,      &ScreenshotMode::renderFlashing,
                                     &ScreenshotMode::renderLimiterPage,     &ScreenshotMode::renderEqAndSpeakersPages,
                                     &ScreenshotMode::renderCrossoverPage,   &ScreenshotMode::renderDesignerTabs,
                                     &ScreenshotMode::renderController,      &ScreenshotMode::renderJourney};
    bool ok = demoRowsShown && QDir().mkpath(m_folder);
    for (const Step step : steps) {
        if (isStopped())
            break;
        ok = (this->*step)() && ok;
    }
    m_ok = ok;
    m_finished = !isStopped();
    if (m_finished && !ok)
        qWarning() << "Screenshot mode: not every picture or text was written";
    // The normal way out: the last window closes and the event loop ends.
    QApplication::closeAllWindows();
    if (!ok)
        QCoreApplication::exit(1);
}

bool ScreenshotMode::renderManager()
{
    bool ok = save(m_window, QStringLiteral("manager-window"));
    ok = save(m_window->deviceTableView(), QStringLiteral("device-table")) && ok;
    ok = writeTableText() && ok;

    // The about box as showAbout shows it, rendered instead of run.
    const PromptMessage about = m_window->aboutMessage();
    QMessageBox aboutBox(QMessageBox::NoIcon, about.title, about.text, QMessageBox::Ok, m_window);
    aboutBox.setTextFormat(about.textFormat);
    aboutBox.show();
    ok = save(&aboutBox, QStringLiteral("about")) && ok;
    aboutBox.hide();

    // The device dialogs of the first demo device, as its row's menu opens them.
    const QList<OrvMockDevice *> demoDevices = m_window->demoDeviceController()->demoDevices();
    if (!demoDevices.isEmpty()) {
        Device *device = demoDevices.first();
        DeviceInfoDialog deviceInfo(device, m_window->registry(), m_window);
        deviceInfo.show();
        ok = save(&deviceInfo, QStringLiteral("device-info")) && ok;
        VendorDataDialog vendorData(device, m_window->registry(), m_window);
        vendorData.show();
        ok = save(&vendorData, QStringLiteral("vendor-data")) && ok;
        VendorIdDialog vendorId(device, m_window);
        vendorId.show();
        ok = save(&vendorId, QStringLiteral("vendor-id")) && ok;
    }

    MockDeviceDialog *mockDevices = m_window->mockDeviceDialog();
    mockDevices->show();
    ok = save(mockDevices, QStringLiteral("mock-device-manager")) && ok;
    mockDevices->hide();

    // The firmware dialogs as they open, for the first demo device; nothing
    // is started.
    if (!demoDevices.isEmpty()) {
        FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
        FirmwareUpdateDialog firmwareUpdate(&uploader, demoDevices.first(), m_window);
        firmwareUpdate.setTargetVersion(VersionNumber(1, 0, 3, 0));
        firmwareUpdate.show();
        ok = save(&firmwareUpdate, QStringLiteral("firmware-update")) && ok;
        firmwareUpdate.hide();
    }
    SerialDriveFwuDialog driveUpdate(m_window);
    driveUpdate.show();
    ok = save(&driveUpdate, QStringLiteral("usb-firmware-update")) && ok;
    driveUpdate.hide();
    return ok;
}

bool ScreenshotMode::renderDesignerDialogs()
{
    // Through the designer window, which ends its own start phase.
    m_window->openDesignerWindow();
    if (nominalScreen())
        m_window->designerWindow()->resize(m_window->designerWindow()->openingSize());
    DemoDeviceEditorDialog *editor = m_window->designerWindow()->demoDeviceDialog();
    editor->open();
    bool ok = save(editor, QStringLiteral("demo-device-editor"));
    editor->reject();

    // The designer's project page, and its preset import dialog over a copy
    // of the working project.
    {
        OrvDeveloperWindow *designer = m_window->designerWindow();
        ok = save(designer, QStringLiteral("designer-project-page")) && ok;
        QTemporaryDir copyFolder;
        const QString copy = copyFolder.filePath(QStringLiteral("Working Project.orvp"));
        const bool copied = copyFolder.isValid() && m_window->database()->backupDb(copy);
        PresetImportDialog import(m_window->registry(), m_window->presetManager()->deviceTypeId(), copyFolder.path(),
                                  designer);
        import.show();
        if (copied) {
            // The browser lists the folder in the background.
            QEventLoop listing;
            if (auto *files = import.fileBrowser()->findChild<QFileSystemModel *>())
                connect(files, &QFileSystemModel::directoryLoaded, &listing, &QEventLoop::quit);
            QTimer::singleShot(1000, &listing, &QEventLoop::quit);
            listing.exec();
            import.fileBrowser()->selectFile(copy);
            import.onCurrentFileChanged(copy);
            // The Open button follows the state a moment later.
            QCoreApplication::processEvents();
        }
        ok = copied && save(&import, QStringLiteral("designer-preset-import")) && ok;
        import.hide();
    }
    return ok;
}

bool ScreenshotMode::savePage(AbstractConfigurationWidget *page, const QString &name, const QString &extraSheet)
{
    showPage(page, uiScaleFactor(m_window), extraSheet);
    const bool ok = save(page, name);
    page->hide();
    return ok;
}

bool ScreenshotMode::renderInputsPage()
{
    // The Inputs configuration page on the working preset; it only shows,
    // nothing is copied or written.
    InputConfigurationWidget inputs(m_window->presetManager());
    return savePage(&inputs, QStringLiteral("configuration-inputs"));
}

bool ScreenshotMode::renderFlashing()
{
    // The designer's flashing box on a simulated module: the image built for
    // real, the write held open for the picture of the flashing, then let
    // finish; the module must end up holding the image.
    PresetManager *presets = m_window->presetManager();
    const QString tools = presets->toolDirectory();
    SimulatedFlashModule module;
    presets->setToolDirectory(module.toolFolder());
    FlashLogBox box(presets, m_window->designerWindow());
    box.show();
    int exitCode = -1;
    const QMetaObject::Connection finished =
        connect(presets, &PresetManager::flashProjectFinished, this, [&exitCode](int code) { exitCode = code; });
    // The flashing first waits for the working preset's pending write.
    presets->flashProject();
    const bool writing = waitUntil(
        [&box] {
            return !box.isFlashing()
                   || box.log()->toPlainText().contains(QStringLiteral("Erasing and writing"));
        },
        30000, pollIntervalMs);
    bool ok = module.isValid() && writing && box.isFlashing();
    ok = save(&box, QStringLiteral("flash-log-flashing")) && ok;
    module.release();
    waitUntil([&box] { return !box.isFlashing(); }, 30000, pollIntervalMs);
    // A run that is ending leaves no tool writing into the module's folder,
    // which goes with the module.
    if (box.isFlashing())
        presets->cancelFlashing();
    disconnect(finished);
    if (exitCode != 0 || module.flashContent().isEmpty())
        qWarning() << "Screenshot mode: the simulated module was not flashed; exit code" << exitCode;
    ok = exitCode == 0 && !module.flashContent().isEmpty() && ok;
    ok = !box.isFlashing() && save(&box, QStringLiteral("flash-log-finished")) && ok;
    box.hide();

    // The same box where the tools are missing: the log names the tool, the
    // path it was looked for at and the system's reason.
    const QTemporaryDir noTools;
    presets->setToolDirectory(noTools.path());
    FlashLogBox failed(presets, m_window->designerWindow());
    failed.show();
    presets->flashProject();
    waitUntil([&failed] { return !failed.isFlashing(); }, 30000, pollIntervalMs);
    const bool named = failed.log()->toPlainText().contains(QStringLiteral("srec_cat could not be started from"));
    if (!named)
        qWarning() << "Screenshot mode: the flashing without tools did not name srec_cat";
    ok = noTools.isValid() && !failed.isFlashing() && named && save(&failed, QStringLiteral("flash-log-no-tool")) && ok;
    failed.hide();
    presets->setToolDirectory(tools);
    return ok;
}

bool ScreenshotMode::renderLimiterPage()
{
    // The Limiter page on the working preset, its first output's panel; it
    // only shows, nothing is copied or written.
    LimiterConfigurationWidget limiter(m_window->presetManager());
    return savePage(&limiter, QStringLiteral("configuration-limiter"));
}

bool ScreenshotMode::renderEqAndSpeakersPages()
{
    // The EQ / Gain and Speakers pages on the working preset, with the
    // designer window's sheet (which marks values out of range); they only
    // show, nothing is copied, imported or written.
    EqConfigurationWidget eq(m_window->presetManager());
    const bool ok = savePage(&eq, QStringLiteral("configuration-eq-gain"), developerWindowStyleSheet);
    BasicConfigurationWidget speakers(m_window->presetManager(), m_window->database()->projectSettings());
    return savePage(&speakers, QStringLiteral("configuration-speakers"), developerWindowStyleSheet) && ok;
}

bool ScreenshotMode::renderCrossoverPage()
{
    // The Crossover configuration page on the working preset, likewise only
    // shown.
    CrossoverConfigurationWidget crossover(m_window->presetManager());
    return savePage(&crossover, QStringLiteral("configuration-crossover"));
}

bool ScreenshotMode::renderDesignerTabs()
{
    // The designer window on each of its page tabs, once the curves of the
    // working preset are in, and its signal-flow window.
    OrvDeveloperWindow *designer = m_window->designerWindow();
    designer->show();
    PlotGroup *plots = designer->plotGroup();
    if (!plots->allCurvesAvailable() || plots->isBusy()) {
        QEventLoop computing;
        connect(plots, &PlotGroup::curveComputationCompleted, &computing, &QEventLoop::quit);
        QTimer::singleShot(curvesTimeoutMs, &computing, &QEventLoop::quit);
        computing.exec();
    }
    if (!plots->allCurvesAvailable())
        qWarning() << "Screenshot mode: the designer's curves did not complete";
    bool ok = DesignerJourney::savePageTabs(designer, QStringLiteral("designer-page-"),
                                            [this](QWidget *widget, const QString &name) { return save(widget, name); });
    designer->pageTabs()->setCurrentIndex(0);

    SignalFlowWindow *flow = designer->signalFlowWindow();
    // A view's size hint is bounded by three quarters of the screen; the
    // picture shows the whole diagrams whatever screen it is taken on.
    for (AbstractSignalFlowDiagram *diagram : flow->diagrams()) {
        const int frame = 2 * diagram->frameWidth();
        diagram->setMinimumSize(diagram->sceneRect().size().toSize() + QSize(15 + frame, 15 + frame));
    }
    designer->viewActions().at(3)->setChecked(true);
    QCoreApplication::processEvents();
    ok = save(flow, QStringLiteral("designer-signal-flow")) && ok;
    designer->viewActions().at(3)->setChecked(false);

    ok = renderOneOutputFirCrossover() && ok;
    return ok;
}

bool ScreenshotMode::renderJourney()
{
    const QStringList journeyAnswers = DesignerJourney::answersFromEnvironment();
    if (journeyAnswers.isEmpty())
        return true;
    DesignerJourney journey(m_window, m_folder, journeyAnswers,
                            [this](QWidget *widget, const QString &name) { return save(widget, name); });
    bool ok = journey.run();
    if (isStopped())
        return false;
    // The Crossover page on the journey's design, whose FIR crossover
    // shows the target plots: scrolled to the first input's plot, which
    // is meant to show whole, its axis titles included.
    CrossoverConfigurationWidget crossover(m_window->presetManager());
    showPage(&crossover, uiScaleFactor(m_window));
    crossover.scrollArea()->ensureWidgetVisible(crossover.targetPlot(0), 0, 0);
    QCoreApplication::processEvents();
    ok = save(&crossover, QStringLiteral("configuration-crossover-targets")) && ok;
    crossover.hide();
    // The same in the designer window, opened again as the user opens it
    // after the journey closed it.
    m_window->openDesignerWindow();
    OrvDeveloperWindow *designer = m_window->designerWindow();
    if (auto *page = qobject_cast<CrossoverConfigurationWidget *>(
            designer->page(OrvDeveloperWindow::CrossoverPage))) {
        designer->pageTabs()->setCurrentWidget(page);
        QCoreApplication::processEvents();
        page->scrollArea()->ensureWidgetVisible(page->targetPlot(0), 0, 0);
        QCoreApplication::processEvents();
        ok = save(designer, QStringLiteral("designer-journey-crossover-targets")) && ok;
        designer->pageTabs()->setCurrentIndex(0);
    } else {
        ok = false;
    }
    // The signal-flow window of the journey's design, opened as the user
    // opens it, from the Window menu.
    QAction *signalFlow = designer->viewActions().at(3);
    signalFlow->setChecked(true);
    waitUntil([] { return false; }, 4 * pollIntervalMs);
    ok = save(designer->signalFlowWindow(), QStringLiteral("designer-journey-signal-flow")) && ok;
    signalFlow->setChecked(false);
    return ok;
}

// --- The text-file import ----------------------------------------------------

namespace {

// A measurement as a program exports it: a caption line, then frequency in
// Hz, level in dB and phase in degrees, separated by `separator`, in 1025
// bins from 0 Hz to 24 kHz (a 48 kHz sampling), a band pass around 1.5 kHz.
QByteArray measurementTable(char separator, const QByteArray &caption)
{
    constexpr int rows = 1025;
    QByteArray text = caption + '\n';
    for (int i = 0; i < rows; ++i) {
        const double f = 24000.0 * i / (rows - 1);
        const double octaves = std::log2(std::max(f, 1.0) / 1500.0);
        const double level = 90.0 + 10.0 * std::exp(-octaves * octaves / 8.0);
        const double phase = std::remainder(-f * 0.36, 360.0);
        text += QByteArray::number(f, 'f', 4) + separator + QByteArray::number(level, 'f', 3) + separator
                + QByteArray::number(phase, 'f', 2) + '\n';
    }
    return text;
}

// The text import dialog widens for its table's columns once they have
// their widths, as far as the screen allows; the headless platform's screen
// stands for a wider one.
void showTableWhole(TextFileCurveImportDialog *dialog)
{
    waitUntil([] { return false; }, 4 * pollIntervalMs);
    if (!nominalScreen())
        return;
    if (auto *table = dialog->findChild<QTableView *>(QStringLiteral("tableView"))) {
        const int missing = table->horizontalHeader()->length() - table->viewport()->width();
        if (missing > 0)
            dialog->resize(dialog->width() + missing, dialog->height());
        QCoreApplication::processEvents();
    }
}

bool writeMeasurement(const QString &path, const QByteArray &table)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(table) == table.size())
        return true;
    qWarning() << "Screenshot mode: could not write the text measurement" << path;
    return false;
}

} // namespace

bool ScreenshotMode::renderTextImport()
{
    // The dialog as the designer's measurement import opens it for a text
    // file, set as the user sets it for this table.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Measurement.txt"));
    if (!folder.isValid() || !writeMeasurement(path, measurementTable(' ', "Frequency Magnitude Phase")))
        return false;
    TextFileCurveImporter importer(path);
    TextFileCurveImportDialog dialog(&importer, m_window->designerWindow());
    if (auto *header = dialog.findChild<QSpinBox *>(QStringLiteral("headerLinesSpinBox")))
        header->setValue(1);
    if (auto *separator = dialog.findChild<QComboBox *>(QStringLiteral("columnSeparatorBox")))
        separator->setCurrentIndex(2);
    if (auto *columns = dialog.findChild<QComboBox *>(QStringLiteral("columnsBox")))
        columns->setCurrentIndex(2);
    dialog.show();
    showTableWhole(&dialog);
    const bool ready = importer.status() == TextFileCurveImporter::Ready;
    if (!ready)
        qWarning() << "Screenshot mode: the text measurement was not read:" << importer.status();
    const bool saved = save(&dialog, QStringLiteral("designer-text-import"));
    dialog.hide();
    return ready && saved;
}

bool ScreenshotMode::renderCsvImport()
{
    // A comma separated table with a caption line: at first open (header
    // lines 0) the caption takes the first row of the three columns and the
    // file does not read; one header line later it does.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Measurement.csv"));
    if (!folder.isValid()
        || !writeMeasurement(path, measurementTable(',', "Frequency [Hz],Magnitude [dB],Phase [deg]")))
        return false;
    TextFileCurveImporter importer(path);
    TextFileCurveImportDialog dialog(&importer, m_window->designerWindow());
    dialog.show();
    showTableWhole(&dialog);
    bool ok = importer.status() == TextFileCurveImporter::NotNumeric;
    if (!ok)
        qWarning() << "Screenshot mode: the caption line of the comma separated table read as numbers:"
                   << importer.status();
    ok = save(&dialog, QStringLiteral("designer-csv-import-first-open")) && ok;

    if (auto *header = dialog.findChild<QSpinBox *>(QStringLiteral("headerLinesSpinBox")))
        header->setValue(1);
    if (auto *columns = dialog.findChild<QComboBox *>(QStringLiteral("columnsBox")))
        columns->setCurrentIndex(2);
    showTableWhole(&dialog);
    const bool ready = importer.status() == TextFileCurveImporter::Ready;
    if (!ready)
        qWarning() << "Screenshot mode: the comma separated table was not read:" << importer.status();
    ok = save(&dialog, QStringLiteral("designer-csv-import-read")) && ready && ok;
    dialog.hide();
    return ok;
}

// --- The Crossover page of a one-output type ----------------------------------

bool ScreenshotMode::renderOneOutputFirCrossover()
{
    // The designer's Crossover page on the working preset as it comes (a
    // type with one output), its crossover set as the user sets it to FIR
    // with speaker compensation, which shows the target plot; the type is
    // set back after the picture. What the FIR rules changed beside it (the
    // locks, windowing, filters) stays in the run's own project, where the
    // journey's new project replaces it.
    OrvDeveloperWindow *designer = m_window->designerWindow();
    auto *page =
        qobject_cast<CrossoverConfigurationWidget *>(designer->page(OrvDeveloperWindow::CrossoverPage));
    if (!page) {
        qWarning() << "Screenshot mode: the designer has no Crossover page";
        return false;
    }
    const int outputs = m_window->presetManager()->workingPreset()->outputCount();
    if (outputs != 1)
        qWarning() << "Screenshot mode: the working preset has" << outputs << "outputs, not one";
    designer->pageTabs()->setCurrentWidget(page);
    QCoreApplication::processEvents();
    QComboBox *type = page->crossoverTypeBox();
    const int previous = type->currentIndex();
    const auto pick = [type](int row) {
        type->setCurrentIndex(row);
        emit type->activated(row);
    };
    constexpr int firWithSpeakerCompensation = 2;
    pick(firWithSpeakerCompensation);
    QCoreApplication::processEvents();
    // The curves of the new design in beside it.
    PlotGroup *plots = designer->plotGroup();
    waitUntil([] { return false; }, 4 * pollIntervalMs);
    if (!waitUntil([plots] { return plots->allCurvesAvailable() && !plots->isBusy(); }, curvesTimeoutMs))
        qWarning() << "Screenshot mode: the curves of the FIR crossover did not complete";
    page->scrollArea()->ensureWidgetVisible(page->targetPlot(0), 0, 0);
    QCoreApplication::processEvents();
    const bool ok = save(designer, QStringLiteral("designer-crossover-fir-one-output"));
    pick(previous);
    designer->pageTabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    return ok;
}

// --- The controller window ---------------------------------------------------

namespace {

// Output 1's gain is dragged down in this many steps of this many tenths
// of a dB; then the master gain is set.
constexpr int controllerDragSteps = 8;
constexpr int controllerDragStep = -15;
constexpr double controllerMasterGain = -6.5;
constexpr int controllerSyncTimeoutMs = 30000;

QString gainLine(const QString &what, double gain, bool mute)
{
    return QStringLiteral("%1 gain %2 mute %3\n").arg(what, QString::number(gain, 'f', 1)).arg(mute ? 1 : 0);
}

// Output gains and mutes of a preset, one line per output.
QString outputLines(const DevicePreset &preset)
{
    QString text;
    for (int k = 0; k < preset.outputCount(); ++k) {
        const TreeItemAddress gain{QStringLiteral("device"), QStringLiteral("output"), k, QStringLiteral("gain")};
        const TreeItemAddress mute{QStringLiteral("device"), QStringLiteral("output"), k, QStringLiteral("mute")};
        text += gainLine(QStringLiteral("output %1").arg(k + 1), preset.value(gain).toDouble(),
                         preset.value(mute).toBool());
    }
    return text;
}

bool writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(text.toUtf8());
        if (file.commit())
            return true;
    }
    qWarning() << "Screenshot mode: could not write" << path << ":" << file.errorString();
    return false;
}

} // namespace

bool ScreenshotMode::renderController()
{
    const QList<OrvMockDevice *> demoDevices = m_window->demoDeviceController()->demoDevices();
    QAction *open = demoDevices.isEmpty()
        ? nullptr
        : m_window->deviceModel()->actionAt(demoDevices.first(), OrvDeviceOverviewModel::ControllerAction);
    if (!open) {
        qWarning() << "Screenshot mode: no demo device to open a controller on";
        return false;
    }
    OrvMockDevice *device = demoDevices.first();
    open->setChecked(true);
    OrvControllerWindow *window = m_window->controllerWindow(device);
    if (!window) {
        qWarning() << "Screenshot mode: the controller window did not open";
        return false;
    }
    if (nominalScreen() && window->contentScrollArea())
        window->setFixedSize(window->contentScrollArea()->widget()->minimumSize());
    SyncManager *sync = window->syncManager();
    OcToolbar *toolbar = window->toolbar();
    const auto inSync = [sync] {
        return sync->linkState() == SyncManager::LinkInSync && !sync->isMasterGainPending();
    };
    bool ok = save(window, QStringLiteral("controller-synchronizing"));
    if (!waitUntil(inSync, controllerSyncTimeoutMs)) {
        qWarning() << "Screenshot mode: the controller did not get in sync";
        return false;
    }

    // Live control end to end, as a user drags and types.
    if (auto *slider = window->mainTab()->findChild<QSlider *>(QStringLiteral("outSlider1"))) {
        slider->setSliderDown(true);
        for (int step = 0; step < controllerDragSteps; ++step) {
            slider->setSliderPosition(slider->sliderPosition() + controllerDragStep);
            waitUntil([] { return false; }, pollIntervalMs);
        }
        slider->setSliderDown(false);
    } else {
        ok = false;
    }
    toolbar->muteButton()->setChecked(false);
    toolbar->masterGainBox()->setValue(controllerMasterGain);
    waitUntil([] { return false; }, 4 * pollIntervalMs);
    ok = waitUntil(inSync, controllerSyncTimeoutMs) && ok;
    const std::unique_ptr<DevicePreset> working =
        m_window->registry()->binaryConverter()->toPreset(device->storedImage(PresetPosition::workingPreset()));
    const QPair<double, bool> master = Orv::gainAndMuteForDevice(device, *window->preset()->description());
    ok = writeText(QDir(m_folder).filePath(QStringLiteral("controller-device.txt")),
                   outputLines(*working) + gainLine(QStringLiteral("master"), master.first, master.second))
        && ok;
    ok = writeText(QDir(m_folder).filePath(QStringLiteral("controller-window.txt")),
                   outputLines(*window->preset())
                       + gainLine(QStringLiteral("master"), toolbar->masterGainBox()->value(),
                                  toolbar->muteButton()->isChecked()))
        && ok;

    // Every tab, named after its title ("controller-main", "controller-out-1").
    QTabWidget *tabs = window->tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QString title = tabs->tabText(i).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        ok = save(window, QStringLiteral("controller-") + title) && ok;
    }
    tabs->setCurrentIndex(0);

    // The preset menu as its button opens it, and the naming of a new preset.
    QMenu *menu = toolbar->presetMenu();
    menu->popup(toolbar->presetMenuButton()->mapToGlobal(QPoint(0, toolbar->presetMenuButton()->height())));
    QCoreApplication::processEvents();
    ok = save(menu, QStringLiteral("controller-preset-menu")) && ok;
    menu->hide();
    toolbar->startNewPresetName();
    QCoreApplication::processEvents();
    ok = save(window, QStringLiteral("controller-naming")) && ok;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolbar->presetNameEdit(), &escape);

    // The device falls silent until the connection is given up.
    device->setOnline(false);
    const bool lost = waitUntil([sync] { return sync->linkState() == SyncManager::LinkOutOfSync; },
                                controllerSyncTimeoutMs);
    QCoreApplication::processEvents();
    ok = lost && save(window, QStringLiteral("controller-lost")) && ok;
    device->setOnline(true);
    window->hide();
    return ok;
}
