#pragma once

#include <QObject>
#include <QString>

#include <functional>

class OrvManagerWindow;
class QWidget;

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
// Every picture is taken by save(widget, name), one line per window, dialog
// or part; a window added there is checked by whatever hangs on the rendered
// hook (the test suite checks that every text fits, tests/README.md).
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

    // Starts once the event loop runs. The window is not owned.
    ScreenshotMode(OrvManagerWindow *window, const QString &folder, QObject *parent = nullptr);

private:
    void switchDemoDevicesOn();
    void checkDemoRows();
    bool demoRowsComplete() const;
    void renderAndQuit(bool demoRowsShown);
    bool save(QWidget *widget, const QString &name);
    bool writeTableText();
    // The designer's text-file import dialog over a measurement table, the
    // columns chosen.
    bool renderTextImport();
    // The same dialog over a comma separated table with a caption line, at
    // first open (header lines 0, the file not read) and once it reads.
    bool renderCsvImport();
    // The designer's Crossover page with a FIR crossover on the working
    // preset as it comes, whose type has one output.
    bool renderOneOutputFirCrossover();

    // The controller window on the first demo row: opened, in sync, output
    // 1's gain dragged and the master gain set, what the window and the
    // simulated device then hold written to "controller-window.txt" and
    // "controller-device.txt", every tab, the overlay (synchronising, lost),
    // the preset menu and the naming state rendered.
    bool renderController();

    OrvManagerWindow *m_window;
    QString m_folder;
    int m_waitedMs = 0;
};
