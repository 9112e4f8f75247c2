#pragma once

namespace qm::core {

// One point of a mark, in the coordinates of its slide.
struct Point {
    float x = 0;
    float y = 0;
};

} // namespace qm::core
