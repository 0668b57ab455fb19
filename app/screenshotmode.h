#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AbstractConfigurationWidget;
class OrvManagerWindow;
class Prompter;
class QWidget;
class ScreenshotHome;

// Screenshot mode: with the environment variable SORVANE_SCREENSHOT_DIR set
// to a folder, the running program, once its window is shown, switches the
// demo devices on through the Help menu's entry, waits until their rows show
// a preset, renders the manager window, the device table, the about box, the
// mock device manager, the designer's demo device editor, the designer
// window at its opening size and on each page tab, its text-file import
// dialog (also at first open, before the file reads), its signal-flow window
// and its Crossover page with a FIR crossover on the working preset as it
// comes (a device type with one output), and the controller window of the first
// demo device to PNG files in that folder, writes the table's texts to
// "device-table.txt" and quits by closing its windows. Nothing is added to
// the command line.
//
// Nobody watches the run, so it works in a home of its own (ScreenshotHome,
// made with the mode, before the manager window: settings and a working
// project as a new user has them, removed at the end) and never waits for an
// answer: a message box or file dialog that the run does not answer on
// purpose ends it, with the box's text on standard error and exit code 1. A
// termination signal ends it too (exit code 128 + the signal's number).
// Either way the run stops at once: waits return, no further picture is
// taken, and the windows close as at the normal end.
//
// Every picture is taken by save(widget, name), one line per window, dialog
// or part; a window added there is checked by whatever hangs on the rendered
// hook (the test suite checks that every text fits, tests/README.md). The
// first picture that cannot be written (a folder that cannot be made or
// written, a full disk) ends the run, with the picture, the folder and the
// reason on standard error and exit code 1; nothing of that picture is left.
class ScreenshotMode : public QObject
{
    Q_OBJECT

public:
    // Runs with each widget right after its picture was taken, while it is
    // still shown; set before the mode starts. The program sets none.
    using RenderedHook = std::function<void(QWidget *widget, const QString &name)>;
    static void setRenderedHook(RenderedHook hook);

    static constexpr char environmentVariable[] = "SORVANE_SCREENSHOT_DIR";
    // How long the demo rows may take to show their presets.
    static constexpr int demoRowsTimeoutMs = 20000;
    // How long the designer's curves may take before its pages are rendered.
    static constexpr int curvesTimeoutMs = 30000;

    // The folder the variable names; empty when it is not set.
    static QString folderFromEnvironment();

    // Makes the run's own home and answers every box and file dialog from
    // here on; make it before the manager window.
    explicit ScreenshotMode(const QString &folder, QObject *parent = nullptr);
    ~ScreenshotMode() override;

    // False when the run's own home could not be made (errorString() says
    // why): the run must not start then.
    bool isReady() const;
    QString errorString() const;

    // Starts once the event loop runs. The window is not owned.
    void start(OrvManagerWindow *window);

    // Ends the run before its script does: the reason goes to standard
    // error, the event loop is told to end and `exitCode` becomes the
    // program's. The first stop counts.
    void stop(const QString &reason, int exitCode);
    // A termination signal's stop.
    void stopOnSignal(int signalNumber);
    bool isStopped() const { return m_stopExitCode != 0; }

    // The program's exit code once the event loop has ended: 0 when the run
    // went through and wrote every picture and text.
    int finish();

private:
    void switchDemoDevicesOn();
    void checkDemoRows();
    bool demoRowsComplete() const;
    void renderAndQuit(bool demoRowsShown);
    bool save(QWidget *widget, const QString &name);
    // A configuration page on the working preset, shown on its own (see
    // showPage in the source), saved and hidden again.
    bool savePage(AbstractConfigurationWidget *page, const QString &name, const QString &extraSheet = QString());
    bool writeTableText();
    // The manager window, its device table and the dialogs it opens.
    bool renderManager();
    // The designer's demo device editor, project page and preset import.
    bool renderDesignerDialogs();
    // The designer's text-file import dialog over a measurement table, the
    // columns chosen.
    bool renderTextImport();
    // The same dialog over a comma separated table with a caption line, at
    // first open (header lines 0, the file not read) and once it reads.
    bool renderCsvImport();
    bool renderInputsPage();
    // The designer's flashing box on a simulated module.
    bool renderFlashing();
    bool renderLimiterPage();
    bool renderEqAndSpeakersPages();
    bool renderCrossoverPage();
    // The designer window on each of its page tabs, its signal-flow window
    // and the Crossover page with a FIR crossover.
    bool renderDesignerTabs();
    // The designer's Crossover page with a FIR crossover on the working
    // preset as it comes, whose type has one output.
    bool renderOneOutputFirCrossover();

    // The controller window on the first demo row: opened, in sync, output
    // 1's gain dragged and the master gain set, what the window and the
    // simulated device then hold written to "controller-window.txt" and
    // "controller-device.txt", every tab, the overlay (synchronising, lost),
    // the preset menu and the naming state rendered.
    bool renderController();
    // The designer journey, when its answers are given; last, since it puts
    // a new project onto the first demo device.
    bool renderJourney();

    std::unique_ptr<ScreenshotHome> m_home;
    std::unique_ptr<Prompter> m_prompter;
    OrvManagerWindow *m_window = nullptr;
    QString m_folder;
    int m_waitedMs = 0;
    bool m_finished = false;
    bool m_ok = false;
    int m_stopExitCode = 0;
};
