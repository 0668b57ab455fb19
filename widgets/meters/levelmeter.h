#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

class QTimer;

// Milliseconds on a monotonic clock (one that is never set back). The level
// meters time their fall with it; tests hand in a clock they step.
using MonotonicClock = std::function<qint64()>;

// A vertical bar meter for a normalised level (0 empty, 1 full scale): a
// rounded bar in a three-colour gradient that falls back at full scale per
// 5 s, a peak marker that holds for 2 s, and a dark red background once the
// peak reaches full scale (clipping). A rising level shows at once; a lower
// one is ignored while the bar falls towards it.
class LevelMeter : public QWidget
{
    Q_OBJECT

public:
    // 0: the bar shows exactly the last level, no fall and no peak, no timer.
    // 1: the bar falls, the peak falls back after 2 s.
    // 2: as 1, but a peak at full scale (clipping) is held until reset().
    enum PeakHoldMode { NoPeakHold = 0, PeakFallsBack = 1, HoldClipping = 2 };

    explicit LevelMeter(QWidget *parent = nullptr);

    // The clock that times the fall; by default the process's steady clock.
    void setClock(MonotonicClock clock);

    double level() const { return m_level; }
    double shownLevel() const { return m_shownLevel; }
    double peak() const { return m_peak; }
    bool isClipped() const { return m_peak >= 1.0; }
    PeakHoldMode peakHold() const { return m_peakHoldMode; }
    bool isInverted() const { return m_inverted; }
    bool isAnimating() const;

    // Fall of the shown level per millisecond (full scale in 5 s).
    static constexpr double fallRate = 0.0002;
    // How long a peak holds before it falls back, in milliseconds.
    static constexpr qint64 peakHoldMs = 2000;
    static constexpr int redrawIntervalMs = 20;

public slots:
    // Clears level, shown level and peak: the bar goes dark at once.
    void reset();
    // A not-a-number level is ignored; -inf and +inf stand for an empty and a
    // full bar (20·log10(0) is the level of silence).
    void setLevel(double level);
    // Fills from the top downwards.
    void setInverted(bool inverted);
    // Gradient from colorLow at the bar's start over colorMid at the fraction
    // sectionColorMid to colorHigh at full scale.
    void setColorScheme(QColor colorLow, QColor colorMid, QColor colorHigh, double sectionColorMid);
    void setPeakHold(LevelMeter::PeakHoldMode mode);
    // The bar's width in pixels (the widget's minimum width).
    void setWidth(int width);
    // Radius of the bar's corners in pixels.
    void setCornerRadius(double radius);
    // Square corners on the left half of the bar, for a meter that sits
    // against the left edge of its neighbour.
    void setLeftSideUnrounded(bool unrounded);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onRedrawTimout();

private:
    // What a paint shows of the levels: the rows where the bar and the peak
    // marker end, and the clipping background.
    struct Drawn
    {
        int barEdge = 0;
        int peakEdge = 0;
        bool clipped = false;
        bool operator==(const Drawn &other) const
        {
            return barEdge == other.barEdge && peakEdge == other.peakEdge && clipped == other.clipped;
        }
    };

    qint64 now() const;
    // The row at which a level's bar ends, between the bar's bottom (level
    // 0) and top (level 1), or the reverse while inverted.
    int edgeAt(double fraction) const;
    Drawn drawn() const;
    // Fills the bar's whole shape in the background colour.
    void fillBackground(QPainter &painter, const QRect &bar, const QBrush &brush);

    // A level or peak that moves within a row leaves the picture as it is:
    // no repaint then (the redraw timer ticks 50 times a second, and most
    // ticks move a falling bar by less than a row).
    void updateIfRedrawn();

    double m_level = 0;
    double m_shownLevel = 0;
    double m_peak = 0;
    double m_cornerRadius = 0;
    bool m_leftSideUnrounded = false;
    bool m_inverted = false;
    PeakHoldMode m_peakHoldMode = PeakFallsBack;
    qint64 m_levelTime = 0;
    qint64 m_peakTime = 0;
    double m_middleSectionPosition = 0.8;
    QColor m_lowColour;
    QColor m_middleColour;
    QColor m_highColour;
    QTimer *m_redrawTimer;
    MonotonicClock m_clock;
    // The bar's shape filled in one opaque colour on a transparent picture,
    // laid down again while size, colour and corners stay.
    QImage m_background;
    QRgb m_backgroundColour = 0;
    double m_backgroundRadius = 0;
    bool m_backgroundUnrounded = false;
    // What the last paint of the whole meter showed; none before the first.
    Drawn m_painted;
    bool m_paintedValid = false;
};
