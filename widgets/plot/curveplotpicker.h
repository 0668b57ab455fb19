#pragma once

#include <qwt_plot_picker.h>

#include <QString>

// The position read-out that follows the pointer over a plot canvas: x and y
// in plot coordinates with their units, white on a dark translucent patch.
class CurvePlotPicker : public QwtPlotPicker
{
    Q_OBJECT

public:
    // `xUnit` and `yUnit` follow the numbers as they are (" Hz", " dB").
    CurvePlotPicker(QWidget *canvas, const QString &xUnit, int xDecimals, const QString &yUnit,
                    int yDecimals);

    // "<x><x unit>\n<y><y unit>" in fixed notation.
    QwtText trackerTextF(const QPointF &position) const override;

private:
    QString m_xUnit;
    QString m_yUnit;
    int m_xDecimals;
    int m_yDecimals;
};
