/*
 * Writes the pens, marker sizes, icons and meter brush into the one UiStyle instance, which later
 * readers share.
 */
#include "plotstyle.h"

#include "stylecolours.h"
#include "uistyle.h"
#include "widgetresources.h"

namespace {
constexpr int markerCount = 20;
}

void setUpPlotStyle()
{
    initWidgetResources();
    UiStyle &style = UiStyle::instance();

    QColor grid = complementDark;
    grid.setAlpha(100);
    style.gridPen = QPen(QBrush(grid), 1, Qt::SolidLine);
    style.sumPen = QPen(QBrush(complementWhite, Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin);
    style.setMarkerSize(21);
    style.setMarkerIconSize(15);

    QVector<QIcon> icons;
    icons.reserve(markerCount);
    for (int n = 1; n <= markerCount; ++n) {
        // File numbers start at 1 and list indexes at 0, so circle1.png becomes markerIcons[0].
        QIcon icon(QStringLiteral("://resources/eqmarkers/circle%1.png").arg(n));
        // Active mode selects the hover image; both images belong to the same icon.
        icon.addFile(QStringLiteral("://resources/eqmarkers/hover-%1.png").arg(n), QSize(),
                     QIcon::Active, QIcon::Off);
        icons.append(icon);
    }
    style.markerIcons = icons;

    style.setMeterBackground(QBrush(complementBlack, Qt::SolidPattern));
}
