#pragma once

class EqMarker;

// A running quality drag of an EQ band (Ctrl held at the press on its
// marker): the quality follows the pointer's height on a logarithmic scale.
// While it lives, the application's override cursor is the vertical resize
// cursor and the marker is selected; both end with it, on every path.
class QualityDrag
{
public:
    static constexpr double minimumQuality = 0.1;
    static constexpr double maximumQuality = 1000.0;
    // Change of ln Q per pixel the pointer moves up.
    static constexpr double logQualityPerPixel = 0.02;

    QualityDrag(EqMarker *marker, double startQuality);
    ~QualityDrag();

    QualityDrag(const QualityDrag &) = delete;
    QualityDrag &operator=(const QualityDrag &) = delete;

    EqMarker *marker() const { return m_marker; }
    // The pointer stands `pixels` above the marker's top edge (negative:
    // below): ln Q = start ln Q + 0.02 * pixels, clamped to [ln 0.1, ln 1000].
    void followPointer(double pixels);
    // The current quality in steps of 0.1.
    double roundedQuality() const;
    double startLogQuality() const { return m_startLogQuality; }
    double currentLogQuality() const { return m_currentLogQuality; }

private:
    EqMarker *m_marker;
    double m_startLogQuality;
    double m_currentLogQuality;
};
