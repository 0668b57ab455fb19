/*
 * Supplies the text Qwt shows beside the pointer, built afresh from the position passed in and the
 * units and decimals fixed at construction.
 */
#include "curveplotpicker.h"

#include <qwt_text.h>

#include <QBrush>
#include <QColor>

CurvePlotPicker::CurvePlotPicker(QWidget *canvas, const QString &xUnit, int xDecimals, const QString &yUnit,
                                 int yDecimals)
    : QwtPlotPicker(canvas)
    , m_xUnit(xUnit)
    , m_yUnit(yUnit)
    , m_xDecimals(xDecimals)
    , m_yDecimals(yDecimals)
{
    setRubberBand(NoRubberBand);
    // Shows the read-out without a selection under way.
    setTrackerMode(AlwaysOn);
}

QwtText CurvePlotPicker::trackerTextF(const QPointF &position) const
{
    // One arg() call fills all four places together, so a percent sign in a unit is not taken for
    // a placeholder.
    QwtText text(QStringLiteral("%1%2\n%3%4")
                     .arg(QString::number(position.x(), 'f', m_xDecimals), m_xUnit,
                          QString::number(position.y(), 'f', m_yDecimals), m_yUnit));
    text.setBackgroundBrush(QBrush(QColor(0, 0, 0, 180)));
    text.setColor(Qt::white);
    text.setBorderRadius(2);
    return text;
}
