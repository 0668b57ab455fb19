#include "levelmeter.h"

#include "uistyle.h"

#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

qint64 steadyMilliseconds()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}

// Fills `bar` as a rounded rectangle, its left half square when asked.
void fillBar(QPainter &painter, const QRect &bar, double radius, bool leftSideUnrounded)
{
    if (bar.isEmpty())
        return;
    painter.drawRoundedRect(bar, radius, radius, Qt::AbsoluteSize);
    if (leftSideUnrounded)
        painter.drawRect(QRect(bar.left(), bar.top(), bar.width() / 2, bar.height()));
}

// Whether a transparent picture of one antialiased shape in an opaque
// colour, laid down by source-over, gives the pixels of filling the shape
// itself: the raster engine blends a coverage c of colour C over D as
// C·c + D·(1 - c) in both cases, rounded alike, as long as the picture
// lands on whole pixels at a pixel ratio of 1, at full opacity.
bool laysDownExactly(const QPainter &painter, const QBrush &brush)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *device = painter.device();
    const QTransform transform = painter.deviceTransform();
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 && engine
        && engine->type() == QPaintEngine::Raster && device && device->devicePixelRatioF() == 1.0
        && transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy())
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1.0;
}

// The rows between two horizontal edges, in either order, across `r`.
QRect between(const QRect &r, int edge1, int edge2)
{
    return QRect(r.left(), std::min(edge1, edge2), r.width(), std::abs(edge2 - edge1));
}

} // namespace

LevelMeter::LevelMeter(QWidget *parent)
    : QWidget(parent)
    , m_redrawTimer(new QTimer(this))
    , m_clock(steadyMilliseconds)
{
    const UiStyle &style = UiStyle::instance();
    m_lowColour = style.meterLowColour();
    m_middleColour = style.meterMidColour();
    m_highColour = style.meterHighColour();

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    setMinimumWidth(10);
    m_levelTime = m_peakTime = now();
    connect(m_redrawTimer, &QTimer::timeout, this, &LevelMeter::onRedrawTimout);
    m_redrawTimer->start(redrawIntervalMs);
}

void LevelMeter::setClock(MonotonicClock clock)
{
    m_clock = clock ? std::move(clock) : MonotonicClock(steadyMilliseconds);
    m_levelTime = m_peakTime = now();
}

qint64 LevelMeter::now() const
{
    return m_clock();
}

bool LevelMeter::isAnimating() const
{
    return m_redrawTimer->isActive();
}

void LevelMeter::reset()
{
    m_level = 0;
    m_shownLevel = 0;
    m_peak = 0;
    updateIfRedrawn();
}

void LevelMeter::setLevel(double level)
{
    if (std::isnan(level))
        return;
    // The fall subtracts from the level, which would never move an infinity.
    if (std::isinf(level))
        level = level > 0 ? 1.0 : 0.0;

    if (m_peakHoldMode == NoPeakHold || level > m_shownLevel) {
        m_level = m_shownLevel = level;
        m_levelTime = now();
    }
    if (m_peakHoldMode != NoPeakHold && level > m_peak) {
        m_peak = m_shownLevel;
        m_peakTime = now();
    }
    updateIfRedrawn();
}

void LevelMeter::setInverted(bool inverted)
{
    m_inverted = inverted;
    update();
}

void LevelMeter::setColorScheme(QColor colorLow, QColor colorMid, QColor colorHigh, double sectionColorMid)
{
    m_lowColour = colorLow;
    m_middleColour = colorMid;
    m_highColour = colorHigh;
    m_middleSectionPosition = sectionColorMid;
    update();
}

void LevelMeter::setPeakHold(PeakHoldMode mode)
{
    m_peakHoldMode = mode;
    if (mode == NoPeakHold)
        m_redrawTimer->stop();
    else
        m_redrawTimer->start(redrawIntervalMs);
}

void LevelMeter::setWidth(int width)
{
    setMinimumWidth(width);
}

void LevelMeter::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void LevelMeter::setLeftSideUnrounded(bool unrounded)
{
    m_leftSideUnrounded = unrounded;
    update();
}

void LevelMeter::onRedrawTimout()
{
    // From the time the level was set rather than by steps, so that missed
    // ticks do not slow the fall.
    const qint64 time = now();
    m_shownLevel = std::max(0.0, m_level - fallRate * static_cast<double>(time - m_levelTime));
    if (time - m_peakTime > peakHoldMs && (m_peakHoldMode != HoldClipping || m_peak < 1.0)) {
        m_peak = m_shownLevel;
        m_peakTime = time;
    }
    updateIfRedrawn();
}

int LevelMeter::edgeAt(double fraction) const
{
    // The bar starts at the bottom edge and grows upwards, or from the top
    // edge downwards when inverted: then the edges swap and the height turns
    // negative. Edges lie between pixel rows. Clamped to the bar, so that no
    // level reaches the int conversion outside the bar's range.
    const QRect r = contentsRect();
    int top = r.top();
    int bottom = r.top() + r.height();
    if (m_inverted)
        std::swap(top, bottom);
    const int height = bottom - top;
    return top + static_cast<int>(height * std::clamp(1.0 - fraction, 0.0, 1.0));
}

LevelMeter::Drawn LevelMeter::drawn() const
{
    return Drawn{edgeAt(m_shownLevel), edgeAt(m_peak), isClipped()};
}

void LevelMeter::updateIfRedrawn()
{
    if (!m_paintedValid || !(drawn() == m_painted))
        update();
}

void LevelMeter::paintEvent(QPaintEvent *event)
{
    // A paint of a part leaves the rest as it was: only a whole paint tells
    // what the meter shows.
    m_paintedValid = event->rect().contains(rect());
    m_painted = drawn();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const UiStyle &style = UiStyle::instance();
    const QRect r = contentsRect();

    if (!isEnabled()) {
        QBrush background = style.meterBackground();
        background.setStyle(Qt::Dense4Pattern);
        painter.setBrush(background);
        fillBar(painter, r, m_cornerRadius, m_leftSideUnrounded);
        return;
    }

    fillBackground(painter, r, isClipped() ? QBrush(style.meterHighColour().darker(200)) : style.meterBackground());

    int top = r.top();
    int bottom = r.top() + r.height();
    if (m_inverted)
        std::swap(top, bottom);

    QLinearGradient gradient(QPointF(r.left(), bottom), QPointF(r.left(), top));
    gradient.setColorAt(0, m_lowColour);
    gradient.setColorAt(m_middleSectionPosition, m_middleColour);
    gradient.setColorAt(1, m_highColour);
    painter.setBrush(gradient);

    // A 4-pixel peak marker inside the bar's end.
    const int peakEdge = edgeAt(m_peak);
    const int markerEnd = m_inverted ? std::max(bottom, peakEdge - 4) : std::min(bottom, peakEdge + 4);
    const QRect marker = between(r, peakEdge, markerEnd);
    if (!marker.isEmpty())
        painter.drawRect(marker);

    fillBar(painter, between(r, edgeAt(m_shownLevel), bottom), m_cornerRadius, m_leftSideUnrounded);
}

void LevelMeter::fillBackground(QPainter &painter, const QRect &bar, const QBrush &brush)
{
    if (bar.isEmpty())
        return;
    if (!laysDownExactly(painter, brush)) {
        painter.setBrush(brush);
        fillBar(painter, bar, m_cornerRadius, m_leftSideUnrounded);
        return;
    }
    const QRgb colour = brush.color().rgba();
    if (m_background.size() != bar.size() || m_backgroundColour != colour || m_backgroundRadius != m_cornerRadius
        || m_backgroundUnrounded != m_leftSideUnrounded) {
        m_background = QImage(bar.size(), QImage::Format_ARGB32_Premultiplied);
        m_background.fill(Qt::transparent);
        QPainter picture(&m_background);
        picture.setRenderHint(QPainter::Antialiasing);
        picture.setPen(Qt::NoPen);
        picture.setBrush(brush);
        fillBar(picture, QRect(QPoint(0, 0), bar.size()), m_cornerRadius, m_leftSideUnrounded);
        picture.end();
        m_backgroundColour = colour;
        m_backgroundRadius = m_cornerRadius;
        m_backgroundUnrounded = m_leftSideUnrounded;
    }
    painter.drawImage(bar.topLeft(), m_background);
}
