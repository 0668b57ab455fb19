#pragma once

#include "curveplot.h"

#include <QList>
#include <QVector>

#include <complex>
#include <vector>

class CurvePlotCurve;

namespace ZevAlgo {
class CrossoverTarget;
}

// The crossover page's plot of the target responses of up to six outputs:
// the gain in dB of each output's crossover target, on a fixed axis from -30
// to 10 dB, in the colour of the output's total curve.
class TargetFrPlot : public CurvePlot
{
    Q_OBJECT

public:
    static constexpr int curveCount = 6;
    static constexpr int gridSize = 500;

    explicit TargetFrPlot(QWidget *parent = nullptr);
    ~TargetFrPlot() override;

    // Curve n becomes 20 log10 |T(2 pi f)| over the plot's grid; a zero
    // response is drawn below the axis. Replots. Ignored (with a warning) for
    // n outside 0 to 5 or no target.
    void setCurveFromFilter(int n, const ZevAlgo::CrossoverTarget *target);
    // The same from the target's responses at angularFrequencies(), computed
    // elsewhere (an editor that keeps responses between its steps), without
    // the replot: the caller sets its curves, then calls refreshCurves()
    // once. Ignored (with a warning) for n outside 0 to 5 or a response of
    // another size.
    void setCurveFromResponses(int n, const std::vector<std::complex<double>> &h);
    // Replots a shown plot. A hidden one only drops what its canvas drew
    // (the axes are fixed, nothing else changes): it draws the new curves
    // when next painted, and a page of eight plots replots one per edit.
    void refreshCurves();
    // Shows or hides curve n (a hidden curve leaves the legend). Replots.
    // Ignored (with a warning) for n outside 0 to 5. The flag comes first.
    void setCurveVisible(bool visible, int n);
    // The swapped order would silently hide the wrong curve.
    void setCurveVisible(int n, bool visible) = delete;

    // f[i] = 20 exp(i / 72.5) Hz, i = 0 to 499: 20 Hz to about 19506 Hz.
    const QVector<double> &frequencies() const { return m_frequencies; }
    // The same in rad/s, as targets take them.
    const std::vector<double> &angularFrequencies() const { return m_angularFrequencies; }
    // Curve n; null outside 0 to 5.
    CurvePlotCurve *curve(int n) const;

private:
    bool checkIndex(const char *operation, int n) const;

    QVector<double> m_frequencies;
    std::vector<double> m_angularFrequencies;
    QList<CurvePlotCurve *> m_curves;
};
