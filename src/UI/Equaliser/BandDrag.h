#pragma once
// A graphic band slider's drag: every change is worked out from the value at the drag's start and the
// total travel so far; values within ±0.04 of the centre snap to it, with one tick when the shown value
// falls into it. Plain value; GUI thread.
#include <optional>

class BandDrag {
public:
    // The knob's diameter; the knob travels over the height less this.
    static constexpr double knob = 24.0;
    // Drags shorter than this are taps.
    static constexpr double minDistance = 2.0;

    struct Step {
        float value;
        bool tick; // a selection haptic: the knob fell into the centre
    };

    // A slider this high or lower has no travel: it ignores drags.
    static bool canDrag(double height) { return height > knob; }
    // The knob centre's y for a value (centred on a slider without travel).
    static double knobY(float value, double height);

    // One change of the drag: `dy` is the vertical travel since the press (down is positive), `shown`
    // the value the slider shows now. Nothing on a slider without travel.
    std::optional<Step> move(double dy, float shown, double height);
    void end() { start_.reset(); }
    bool dragging() const { return start_.has_value(); }

private:
    std::optional<float> start_;
};
