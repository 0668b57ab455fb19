#pragma once

#include <QGroupBox>
#include <QList>
#include <QPointer>

class AbstractResource;
class DevicePreset;
class QLabel;
class QProgressBar;
class TreeItemAddress;
struct PresetIssue;

// A small panel with the DSP budget of one preset (delay memory, FIR taps,
// biquads, inputs, one progress bar each) and the list of the preset's
// issues. It follows the preset's changes and refreshes everything on every
// value change; the preset is not owned.
class ResourceOverviewWidget : public QGroupBox
{
    Q_OBJECT

public:
    explicit ResourceOverviewWidget(QWidget *parent = nullptr);

    // Follows the preset from now on (and no longer a previous one) and
    // shows its state. The preset may be deleted before the widget.
    void setPreset(DevicePreset *preset);

    // The sheet of a bar filled to 90 % or more: the yellow fill of
    // resourceBarStyleHigh with dark text over it, since the sheet's light
    // bar text does not read on yellow.
    static const QString &highBarStyleSheet();

public slots:
    void onValueChanged(const TreeItemAddress &address);
    // Chooses the rows that the preset's type and the device type show,
    // then refreshes the values.
    void updateStructure();
    void updateValues();

private:
    static void updateBar(QProgressBar *bar, const AbstractResource &resource);
    static void showIssues(QLabel *label, const QList<PresetIssue> &issues);

    QPointer<DevicePreset> m_preset;
    QLabel *m_issueLabel;
    QProgressBar *m_delayMemBar;
    QProgressBar *m_firTapsBar;
    QProgressBar *m_biquadsBar;
    QProgressBar *m_inputsBar;
    QLabel *m_delayMemLabel;
    QLabel *m_firTapsLabel;
    QLabel *m_biquadsLabel;
    QLabel *m_inputsLabel;
};
