#include "pages/KeyboardFit.h"

#include "ui/PianoWidget.h"

#include <cmath>

namespace qel
{
juce::Rectangle<int> fitKeyboardBounds (juce::Rectangle<int> area, int whiteKeys, float rows)
{
    constexpr int minimumHeight = 80;
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return area;

    const double w = area.getWidth(), h = area.getHeight();
    const double a = PianoWidget::getAspectRatio (whiteKeys, rows);
    double fw = w, fh = h;
    if (a < w / h)
        fw = h * a;
    else
        fh = w / a;

    // The width at 80 px high, rounded half to even.
    const int m = (int) std::nearbyint (minimumHeight * a);
    double s = fw < m && m > 0 ? m / fw : 1.0;
    if (fh < minimumHeight && minimumHeight / fh > s)
        s = minimumHeight / fh;

    // A product that is whole in exact arithmetic must not drop below it by rounding error.
    const int width = (int) std::trunc (s * fw + 1.0e-6), height = (int) std::trunc (s * fh + 1.0e-6);
    const juce::Rectangle<int> keyboard (area.getX() + (area.getWidth() - width) / 2,
                                         area.getY() + (area.getHeight() - height) / 2, width, height);
    if (! keyboard.intersects (area))
        return {};
    return keyboard.getIntersection (area);
}
} // namespace qel
