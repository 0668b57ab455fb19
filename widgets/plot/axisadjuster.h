#pragma once

#include <QObject>

class QDoubleSpinBox;
class QwtPlot;
class QwtScaleWidget;

// Lets the user type the lower and upper limit of one plot axis into two spin
// boxes that open on the axis itself: the upper limit at the axis's top end,
// the lower limit at its bottom end. A click on the axis opens and closes
// them; they also close when the focus leaves the axis and both boxes.
//
// The adjuster never rescales the axis: the plot connects limitsChanged() to
// its own rescaling (and storage). The two limits always stay at least one
// step apart. While the pointer is over the axis or the boxes are open the
// axis widget's dynamic property "isEdited" is true, for the style sheet.
class AxisAdjuster : public QObject
{
    Q_OBJECT

public:
    // `axis` is a QwtPlot axis id; the lower limit cannot go below `minimum`,
    // the upper not above `maximum`; `step` is both boxes' single step and
    // fixes their decimals. The plot becomes the parent.
    AxisAdjuster(int axis, double minimum, double maximum, double step, QwtPlot *plot);
    ~AxisAdjuster() override;

    // Opens the boxes on the axis's current interval (announcing it once with
    // limitsChanged() when the boxes showed another one), or closes them.
    void showEditors(bool show);

    QDoubleSpinBox *lowerLimitBox() const { return m_loBox; }
    QDoubleSpinBox *upperLimitBox() const { return m_hiBox; }
    QwtScaleWidget *axisWidget() const { return m_axisWidget; }

signals:
    void limitsChanged(double loLimit, double hiLimit);
    // The user finished an edit in either box (Enter or focus out).
    void editedByUser();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void setLoLimit(double loLimit);
    void setHiLimit(double hiLimit);

private:
    bool ownsFocusObject() const;
    void updateEditedState();

    QwtScaleWidget *m_axisWidget;
    QwtPlot *m_plot;
    int m_axis;
    double m_minimum;
    double m_maximum;
    double m_step;
    QDoubleSpinBox *m_loBox;
    QDoubleSpinBox *m_hiBox;
    bool m_hovered = false;
};
