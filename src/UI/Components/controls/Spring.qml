import QtQuick

// A spring given by the time of one swing (`response`, seconds) and the share of critical damping
// (`dampingFraction`: 1 settles without a bounce). SpringAnimation steps in 16 ms slices, adding
// `spring` × distance − `damping` × speed to the speed each slice; these are the stiffness and the
// damping of a unit mass scaled to that slice.
SpringAnimation {
    property real response: 0.38
    property real dampingFraction: 0.88
    spring: Math.pow(2 * Math.PI / response, 2) * 0.016
    damping: 4 * Math.PI * dampingFraction / response * 0.016
    epsilon: 0.002
}
