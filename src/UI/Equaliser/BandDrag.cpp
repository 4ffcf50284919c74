/*
 * Converts between a band value from -1 to 1 and the knob's place on the slider, with up as
 * positive.
 */
#include "UI/Equaliser/BandDrag.h"

#include <algorithm>
#include <cmath>

double BandDrag::knobY(float value, double height) {
    if (!canDrag(height))
        return height / 2;
    return height / 2 - ((height - knob) / 2) * double(value);
}

std::optional<BandDrag::Step> BandDrag::move(double dy, float shown, double height) {
    if (!canDrag(height))
        return std::nullopt;
    if (!start_)
        start_ = shown;
    // At a height of 124 the travel is 100, so 25 up from 0.2 gives 0.7.
    float v = float(std::clamp(double(*start_) - 2.0 * dy / (height - knob), -1.0, 1.0));
    if (std::fabs(v) < 0.04f)
        v = 0;
    return Step{v, v == 0 && shown != 0};
}
