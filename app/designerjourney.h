#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class OrvDeveloperWindow;
class OrvManagerWindow;
class OrvMockDevice;
class QWidget;

// A new user's way from speaker measurements to a device, gone through the
// program's own windows: demo devices on, the designer opened, a new
// project of the first demo device's type, one measurement file per output
// imported through the Speakers page's "New" and a FIR crossover set on the
// Crossover page, the curves computed and shown, and the project put onto
// the demo device with its row's "Upload Designer Project".
//
// The screenshot mode runs it last, when the environment variable names
// what the user would answer: one answer per line, "title=answer", where
// the title is a box's title or a file dialog's caption and the answer a
// button's text or the path to choose. Answers with one title are given in
// their order. A box or dialog without an answer is closed, and the
// journey fails.
//
// It writes into the screenshot folder: every prompt with its answer
// ("designer-journey-prompts.txt"), the curves each plot shows with their
// point counts ("designer-journey-curves.txt"), and per preset its name
// and per output the FIR tap count and a checksum of the taps, once as the
// working project holds them ("designer-journey-project.txt") and once as
// the demo device holds them after the upload
// ("designer-journey-device.txt"); the pictures go through the screenshot
// mode's save. GUI thread only; runs nested event loops while it waits.
class DesignerJourney
{
public:
    static constexpr char environmentVariable[] = "SORVANE_DESIGNER_JOURNEY";
    // The outputs of the design: woofer, mid and tweeter.
    static constexpr int outputCount = 3;
    // Crossover frequencies between neighbouring outputs, Hz.
    static constexpr double crossoverFrequencies[outputCount - 1] = {400, 3000};
    // Where the microphone stood, m: just before the earliest sound of the
    // drivers arrived (about 2.7 ms).
    static constexpr double microphoneDistance_m = 0.9;
    // FIR length of every output.
    static constexpr int firTaps = 512;
    static constexpr int stepTimeoutMs = 60000;
    // The name the user gives the project's preset.
    static constexpr char presetName[] = "Three Way";

    // Takes a picture of a shown widget under a name; false when it could not
    // be written.
    using SaveFunction = std::function<bool(QWidget *widget, const QString &name)>;

    // The answers the variable holds; empty when it is not set.
    static QStringList answersFromEnvironment();

    DesignerJourney(OrvManagerWindow *window, const QString &folder, QStringList answers, SaveFunction save);

    // Brings each page tab of the designer to the front and takes its
    // picture as <prefix><tab text, lower case, no blanks, "/" as "-">.
    static bool savePageTabs(OrvDeveloperWindow *designer, const QString &prefix, const SaveFunction &save);

    // Goes the whole way; false (with a warning naming the step) when a step
    // failed or a file or picture could not be written.
    bool run();

private:
    bool openDesigner();
    bool startProject();
    bool namePreset();
    bool setOutputCount();
    bool importMeasurements();
    bool setCrossovers();
    bool computeAndShowCurves();
    bool uploadToDevice();
    bool writeHoldings();

    bool fail(const QString &step) const;
    bool writeFile(const QString &name, const QString &text) const;

    OrvManagerWindow *m_window;
    QString m_folder;
    QStringList m_answers;
    SaveFunction m_save;
    OrvDeveloperWindow *m_designer = nullptr;
    OrvMockDevice *m_device = nullptr;
};
