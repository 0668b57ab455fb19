#pragma once

#include "keptticksscaledraw.h"

namespace OcHelper {

// The scale draw of the controller's gain sliders and level meters: no
// backbone line, whole numbers in the default locale with a "+" on positive
// values ("-10", "+10") and, when zeroLabel is set, the heading "0 dB" at
// zero, so that the reference level stands out.
class SliderScaleDraw : public KeptTicksScaleDraw
{
public:
    explicit SliderScaleDraw(bool zeroLabel);

    // "<h3>0 dB</h3>" (rich text) for |value| <= 1e-12 with zeroLabel set;
    // otherwise the value without decimals, "+" in front when positive.
    QwtText label(double value) const override;

protected:
    void drawBackbone(QPainter *painter) const override;

private:
    bool m_zeroLabel;
};

} // namespace OcHelper
