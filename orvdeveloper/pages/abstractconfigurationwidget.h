#pragma once

#include "configurationblockreason.h"

#include <QList>
#include <QWidget>

class ConfigurationGlassOverlay;
class DevicePreset;
class PlusMinusWidget;
class PresetManager;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class TreeItemAddress;

// The common frame of the designer's configuration pages. Each page edits
// the preset manager's working preset in place and keeps no copy of its
// values: a vertical scroll area holds the page's general widget, then the
// outputs (as tabs or as group boxes), then an optional footer; below it a
// button copies the page's settings into another preset of the project.
//
// One container per possible output (six) is filled once by the page in
// init() and shown only while the preset has that output. Tabs are only
// appended and removed at the end, so tab k always shows container k. With
// output tabs, a plus/minus pair adds and removes real outputs for the two
// device types whose output count is free (134, 135). A blockable page is
// covered by an overlay while the preset's FIR filters come from another
// version of the FIR algorithm, until the user asks to recompute them.
//
// The page refreshes itself from the preset's signals: a loaded preset or a
// changed output structure refreshes everything, a changed "virtual" or
// output "inputtype" the titles. GUI thread only.
class AbstractConfigurationWidget : public QWidget
{
    Q_OBJECT

public:
    // Outputs a preset may have (the description's max-elements of "output").
    static constexpr int maxOutputs = 6;

    // Builds the frame only; no virtual operation runs before init().
    AbstractConfigurationWidget(PresetManager *presetManager, bool withOutputTabs, bool blockable,
                                QWidget *parent = nullptr);
    ~AbstractConfigurationWidget() override;

    // Fills the frame through the page's operations, connects the preset's
    // signals and refreshes once. Called once, right after construction.
    void init();

    // The current output tab; -1 without output tabs.
    int currentOutput() const;
    void setCurrentOutput(int output);

    // The frame's parts (null where the page has none).
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QPushButton *copyButton() const { return m_copyButton; }
    QMenu *copyMenu() const { return m_copyMenu; }
    QTabWidget *outputTabWidget() const { return m_outputTabWidget; }
    PlusMinusWidget *plusMinusWidget() const { return m_plusMinusWidget; }
    ConfigurationGlassOverlay *overlay() const { return m_overlay; }
    // The output's container; null before init() or outside 0..5.
    QWidget *outputContainer(int output) const { return m_outputContainers.value(output); }
    DevicePreset *workingPreset() const { return m_workingPreset; }
    PresetManager *presetManager() const { return m_presetManager; }

    // The block reason of the FIR pages: the fold of the algorithm ids of the
    // active designed FIRs (id 0: none stored) against this program's 2.
    static Orv::ConfigurationBlockReason firAlgorithmBlockReason(const DevicePreset *preset);
    // Sets every output's FIR algorithm id to 0, so that every FIR is
    // designed anew by this program.
    static void resetFirAlgorithmIds(DevicePreset *preset);

    virtual QString title() const = 0;

signals:
    void currentOutputTabChanged(int outputNo);

public slots:
    void addOutput();
    void removeOutput();
    // The slot of the copy menu's actions (their data is the row).
    void onCopyRequested();
    // Shows the overlay for any reason but NoBlock, hides it for NoBlock.
    void block(Orv::ConfigurationBlockReason reason);
    void refreshFromPreset();
    void updateOutputTitles();
    void updatePlusMinus();
    // Refreshes when the overlay is up but there is no reason any more.
    void refreshIfUnblocked();
    // The output tab widget takes the height of its current page only.
    void adjustOutputTabHeight();

protected:
    // Fills the container of one output; called once per output 0..5 in init().
    virtual void buildOutputWidget(QWidget *container, int output) = 0;
    virtual QWidget *createGeneralWidget() { return nullptr; }
    virtual QWidget *createFooterWidget() { return nullptr; }
    // Refreshes the widgets of a present output.
    virtual void updateOutputWidget(int output) = 0;
    // An output the preset does not have (any more).
    virtual void deactivateOutputWidget(int output) { Q_UNUSED(output) }
    virtual void updateGeneralWidgets() {}
    // Once at the end of init().
    virtual void afterOutputWidgetsInitialized() {}
    // The user pressed "Recompute FIR" on the overlay.
    virtual void unblock() {}
    virtual void afterTitlesUpdated() {}
    virtual Orv::ConfigurationBlockReason blockReason() const { return Orv::NoBlock; }
    virtual QString copyButtonText() const = 0;
    // Copies the page's part of the working preset into the target.
    virtual void copySettingsTo(DevicePreset *target) = 0;
    virtual bool disableVirtualOutputs() const { return false; }
    virtual bool disableOutputsWithInputOff() const { return true; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCopyMenu();
    void onStructureChanged(const TreeItemAddress &address);
    void onValueChanged(const TreeItemAddress &address);
    void onUnblockedByUser();
    // Outputs of the working preset, at most maxOutputs.
    int presentOutputCount() const;

    QScrollArea *m_scrollArea;
    QPushButton *m_copyButton;
    QMenu *m_copyMenu;
    QVBoxLayout *m_contentLayout = nullptr;
    DevicePreset *m_workingPreset;
    QList<QWidget *> m_outputContainers;
    PresetManager *m_presetManager;
    QTabWidget *m_outputTabWidget = nullptr;
    PlusMinusWidget *m_plusMinusWidget = nullptr;
    ConfigurationGlassOverlay *m_overlay = nullptr;
};
