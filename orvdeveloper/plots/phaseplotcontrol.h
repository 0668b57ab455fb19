#pragma once

#include "plotcontrol.h"

class QCheckBox;
class QDoubleSpinBox;

// The translucent panel on the phase plot's canvas: the time offset in ms by
// which total curves are rotated ("Offset"), and "= Latency", which lets the
// plot set the offset to the outputs' latency and disables the box meanwhile.
// The whole panel lies on a dark field, so that curves under it show only as
// much as the panel's translucency lets them.
class PhasePlotControl : public PlotControl
{
    Q_OBJECT

public:
    // `parent`: the phase plot's canvas.
    explicit PhasePlotControl(QWidget *parent = nullptr);
    ~PhasePlotControl() override;

    bool isAutoPhase() const;
    // ms; the box clamps it to 0 to 999 and rounds it to 2 decimals, and
    // announces it only when its value changes.
    void setPhaseOffset(double offsetMs);

    QDoubleSpinBox *offsetBox() const { return m_offsetBox; }
    QCheckBox *automaticBox() const { return m_automaticBox; }

signals:
    // ms, whenever the box's value changes, typed or set.
    void phaseOffsetChanged(double phaseOffset);
    void autoPhaseChanged(bool isAutomatic);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDoubleSpinBox *m_offsetBox;
    QCheckBox *m_automaticBox;
};
