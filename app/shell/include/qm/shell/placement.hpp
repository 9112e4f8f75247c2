#pragma once
// Where the main window opens: centred in the primary screen's work area.
#include <cstdint>
#include <optional>
#include <string>

namespace qm::shell {

inline constexpr int design_width = 1456;
inline constexpr int design_height = 859;
inline constexpr int offscreen_pos = -20000;  // test-driver runs park the window here

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// DPI / 96, where anything below 97 counts as 96.
double placement_scale(double dpi);
// Truncation to int, saturating; NaN gives 0.
int saturating_int(double v);
// The design size times the scale.
Size estimated_size(double dpi);
// work.left + max(0, (work.width - w) / 2), likewise for y (halves truncated).
Point centred_position(const Rect& work, int w, int h);
// True when (x, y, w, h) lies entirely inside the work area.
bool inside_work_area(const Rect& work, int x, int y, int w, int h);

// "[win] đặt giữa vùng làm việc (ước {}x{}) → {},{}"
std::string placement_line(Size estimate, Point pos);
// "[win] chỉnh vị trí sau khi hiện {}x{}: {},{} → {},{}"
std::string correction_line(Size real, Point from, Point to);

// The correction after show: the new position, or nothing when the window
// already lies inside the work area.
std::optional<Point> corrected_position(const Rect& work, Point pos, Size real);

} // namespace qm::shell
