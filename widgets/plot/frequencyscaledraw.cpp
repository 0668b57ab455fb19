/*
 * Turns axis values into label text and builds two scale divisions from constant tick lists,
 * independent of the data plotted.
 */
#include "frequencyscaledraw.h"

#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <cmath>

QwtText FrequencyScaleDraw::label(double value) const
{
    const double kilo = value / 1000.0;
    const double whole = std::trunc(kilo);
    const double rest = kilo - whole;
    // A remainder below 0.001 is less than 1 Hz: 20000 gives 20 and 0, so "20k", while 1500 leaves
    // 0.5 and stays "1500". Zero is excluded so that it reads "0", not "0k".
    if (rest >= 0.0 && rest < 0.001 && value != 0.0)
        return QwtText(QStringLiteral("%1k").arg(static_cast<qint64>(whole)));
    return QwtText(QString::number(value, 'g'));
}

QwtScaleDiv frequencyScaleDiv()
{
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    ticks[QwtScaleDiv::MinorTick] = {20,   30,   40,   60,   70,   80,   90,   200,
                                     300,  400,  600,  700,  800,  900,  2000, 3000,
                                     4000, 6000, 7000, 8000, 9000, 12000, 18000};
    ticks[QwtScaleDiv::MediumTick] = {50, 500, 5000, 15000};
    ticks[QwtScaleDiv::MajorTick] = {20, 100, 1000, 10000, 20000};
    return QwtScaleDiv(20, 20000, ticks);
}

QwtScaleDiv phaseScaleDiv()
{
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    // Gives 37 ticks, with the major positions among them.
    for (int degrees = -180; degrees <= 180; degrees += 10)
        ticks[QwtScaleDiv::MinorTick].append(degrees);
    ticks[QwtScaleDiv::MajorTick] = {-180, -90, 0, 90, 180};
    return QwtScaleDiv(-180, 180, ticks);
}
