#pragma once

#include "fullcurveid.h"

#include <QGroupBox>
#include <QList>
#include <QMultiMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

class AbstractInputSelection;
class DevicePreset;
class EditInputSelectorModel;
class EqPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QPushButton;

// The box "Curves" on the left of the curve panel: the input whose curves
// are shown, and one check box per curve in sections, the input's own curves
// first, then one section per output the input feeds under a header with
// the output's name and a speaker icon that tells whether it is muted. The
// plot group says which curves exist, what the headers say and which curves
// are ticked; the control knows nothing of the simulation.
//
// The input selector lists input types (EditInputSelectorModel). The
// control's input is the first input of the preset whose "inputtype" is
// the type of the current row. A follow button makes the selector follow
// the input that the user edits in the designer window.
class PlotGroupControl : public QGroupBox
{
    Q_OBJECT

public:
    // Neither `preset` nor `window` is owned; `window` may be null (nothing
    // to follow) and must outlive the control.
    PlotGroupControl(DevicePreset *preset, AbstractInputSelection *window, QWidget *parent = nullptr);
    ~PlotGroupControl() override;

    // The first input whose type is the current row's; 0 while the selector
    // has no rows; -1 when no input of the preset has the row's type.
    int currentInput() const;

    // Replaces every check box and header by the curves of `curves` (group
    // key -1 for the input's own curves, the output index for an output's
    // section), with the legend icons of `plot`. Ticked keys that are not
    // listed any more are forgotten. Emits nothing.
    void setCurves(const QMultiMap<int, FullCurveId> &curves, EqPlot *plot);
    // (name, muted) of each output section, in section order.
    void setHeaders(const QList<QPair<QString, bool>> &headers);
    // Ticks exactly the boxes of `curves` without their signals, keeps the
    // set (also keys without a box) and emits stateChanged() once.
    void setCheckedCurves(const QSet<FullCurveId> &curves);
    QSet<FullCurveId> checkedCurves() const { return m_checkedCurves; }

    QComboBox *inputSelector() const { return m_inputSelector; }
    QPushButton *followButton() const { return m_followButton; }
    EditInputSelectorModel *inputModel() const { return m_inputModel; }
    const QList<QCheckBox *> &checkBoxes() const { return m_checkBoxes; }
    const QList<QLabel *> &headers() const { return m_headers; }
    // The check box of the key, null when it has none.
    QCheckBox *checkBox(const FullCurveId &id) const;

    static const QString mutedIcon;
    static const QString unmutedIcon;

signals:
    void stateChanged();
    void currentInputChanged();

public slots:
    void onCheckboxStateChanged(int state);

private:
    // While following: the selector moves to the type of the window's input.
    void followSelectedInput();
    // The row of the input's type, -1 when the preset has no such input.
    int rowOfInput(int input) const;

    QPointer<DevicePreset> m_preset;
    QLayout *m_curveLayout = nullptr;
    QComboBox *m_inputSelector;
    QPushButton *m_followButton;
    QWidget *m_content;
    EditInputSelectorModel *m_inputModel;
    QList<QCheckBox *> m_checkBoxes;
    QList<QLabel *> m_headers;
    QSet<FullCurveId> m_checkedCurves;
    AbstractInputSelection *m_window;
};
