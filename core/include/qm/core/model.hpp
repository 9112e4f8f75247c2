#pragma once
// The in-memory document: slides holding placed PDF pages and marks, and the
// plain operations that add, copy, reorder and remove them.
#include "qm/core/point.hpp"
#include "qm/core/point_list.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

enum class ToolKind : uint8_t {
    Select = 0,
    Pen = 1,
    Highlighter = 2,
    Line = 3,
    Arrow = 4,
    Rect = 5,
    Ellipse = 6,
    Cloud = 7,
    Text = 8,
    Note = 9,
    Eraser = 10,
};

inline constexpr int tool_kind_count = 11;

// The name the project file uses ("Pen", "Highlighter", ...); "" for values out of range.
std::string_view tool_kind_name(ToolKind kind);
std::optional<ToolKind> tool_kind_from_name(std::string_view name);
// UI tool id ("pen", "hi", ...) → kind; none for "select", "eraser" and anything else.
std::optional<ToolKind> tool_kind_from_id(std::string_view id);
inline bool is_text_kind(ToolKind k) { return k == ToolKind::Text || k == ToolKind::Note; }

struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

struct Crop {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
};

struct PlacedPage {
    uint64_t id = 0;
    uint32_t page = 0;
    float x = 0;
    float y = 0;
    float w = 50;
    float aspect = 1.414f;
    Crop crop;
    uint32_t z = 0;
};

struct Mark {
    uint64_t id = 0;
    ToolKind kind = ToolKind::Pen;
    PointList pts;
    Rgb color{1, 0, 0};
    float width = 4;
    float opacity = 1;
    bool fill = false;
    Rgb fill_color{1, 1, 1};
    uint8_t dash = 0;
    uint8_t arrows = 0;
    float radius = 0.2f;
    float font_size = 24;
    bool bold = false;
    std::string text;
};

struct Slide {
    std::vector<PlacedPage> items;
    std::vector<Mark> marks;
};

struct Project {
    std::vector<Slide> slides;
    uint64_t next_id = 1;
};

// Ids cross the UI as the low 32 bits, signed; a handler widens them with their
// sign before comparing with the project's ids (a negative mark id means none).
inline int32_t ui_id(uint64_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id)); }
inline uint64_t widen_ui_id(int32_t id) { return static_cast<uint64_t>(static_cast<int64_t>(id)); }

// A new document: one empty slide.
Project new_project();

inline constexpr float fallback_aspect = 1.414f;
// Where a placed page may lie (its top-left corner) and how wide it may be, in
// percent of the slide's width or height.
inline constexpr float page_position_max = 85.0f;
inline constexpr float page_width_min = 6.0f;
inline constexpr float page_width_max = 120.0f;
// The frame shapes (width over height) a scale with its aspect may give.
inline constexpr float frame_aspect_min = 0.2f;
inline constexpr float frame_aspect_max = 10.0f;
// The least page aspect any division uses, so heights stay bounded.
inline constexpr float min_divisor_aspect = 0.1f;
// An aspect safe to divide by: finite and at least 0.1.
float divisor_aspect(float aspect);
// Aspect clamp of placed pages: not finite → 1.414, else 0.05..1000.
float clamp_aspect(float aspect);
// Crop sides kept in 0..0.95 with each opposite pair summing to at most 0.95
// (non-finite sides become 0), so some of the page always stays visible.
Crop sane_crop(Crop c);

// What one slide may hold, far above what anyone draws or places by hand: a
// project file past it is refused as invalid, and an edit that would pass it
// is not made. A slide at the bounds still opens in seconds and well within
// the memory of an ordinary machine.
inline constexpr size_t max_slide_marks = 20000;
inline constexpr size_t max_slide_pages = 20000;
// The points of all the slide's marks together.
inline constexpr size_t max_slide_points = 1000000;
// And what a whole project may hold: a project file of many full slides
// within the file's size limit still opens in seconds, and its history of
// whole copies stays within memory.
inline constexpr size_t max_project_marks = 400000;
inline constexpr size_t max_project_pages = 400000;
size_t slide_points(const Slide& slide);
size_t project_marks(const Project& project);
size_t project_pages(const Project& project);
// Whether the slide can take one more mark of `points` points, one more placed page.
bool slide_takes_mark(const Slide& slide, size_t points);
bool slide_takes_page(const Slide& slide);
// Whether the project can take `marks` more marks and `pages` more placed pages.
bool project_takes(const Project& project, size_t marks, size_t pages);

uint64_t add_placed_page(Project& project, size_t slide, uint32_t page, float x, float y, float w,
                         float aspect);
std::optional<uint64_t> duplicate_placed_page(Project& project, size_t slide, uint64_t id);
uint64_t add_mark(Project& project, size_t slide, Mark mark);
bool delete_mark(Project& project, size_t slide, uint64_t id);
bool send_mark_to_back(Project& project, size_t slide, uint64_t id);
bool bring_mark_to_front(Project& project, size_t slide, uint64_t id);
bool remove_empty_text_marks(Project& project, size_t slide);
bool text_mark_is_empty(const Mark& mark);
// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

std::vector<Slide> clone_slides(const Project& project);
std::vector<Mark> clone_marks(const std::vector<Mark>& marks);
// Field-by-field: floats numerically (0 == -0, NaN never equal), the rest exactly.
bool slides_equal(const std::vector<Slide>& a, const std::vector<Slide>& b);
bool slide_equal(const Slide& a, const Slide& b);
bool placed_page_equal(const PlacedPage& a, const PlacedPage& b);
bool mark_equal(const Mark& a, const Mark& b);

} // namespace qm::core
