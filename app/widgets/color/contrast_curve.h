#pragma once

namespace color {

// The contrast ratio a role needs, by contrast level: -1 (reduced), 0
// (standard), 0.5 (medium), 1 (high), straight lines in between.
struct ContrastCurve {
    double low = 1.0;
    double normal = 1.0;
    double medium = 1.0;
    double high = 1.0;

    double at(double level) const;
};

} // namespace color
