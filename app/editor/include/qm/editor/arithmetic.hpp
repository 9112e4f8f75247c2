#pragma once
// The editor's arithmetic as pure functions: where a placed page goes, how a
// crop drag, a crop reset and a size change move its frame, when nudges merge
// into one undo step, and the backdrop's pixels. No Qt; built without
// floating-point contraction so results match across compilers.
#include "qm/core/model.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm::editor {

// Nearest integer, halves away from zero (the one rounding rule of the editor).
double round_half_away(double v);

// The output slide size in pixels, each side at least 1.
struct OutputSize {
    float width = 1920;
    float height = 1080;
};
OutputSize output_size(std::int64_t width, std::int64_t height);

// ---- Placing a page

// A placed page as the placement rule sees it (slide percent, frame aspect).
struct PageFrame {
    float x = 0;
    float y = 0;
    float w = 0;
    float aspect = 1.414f;
    friend bool operator==(const PageFrame&, const PageFrame&) = default;
};

struct Placement {
    float x = 0;
    float y = 0;
    float w = 0;
    // When no free spot was found: the new x, y, w of every existing page in
    // `items` order (their aspect stays).
    std::optional<std::vector<PageFrame>> grid;
};

// The position and width of a new page of aspect `aspect`. `slide_has_rows`
// says whether the slide's row model shows anything; `existing` are the
// slide's placed pages in `items` order.
Placement place_page(bool slide_has_rows, std::span<const PageFrame> existing, float aspect, OutputSize out);

// ---- Cropping and sizing

struct FrameState {
    core::Crop crop;
    float x = 0;
    float y = 0;
    float w = 0;
    float aspect = 1.414f;
};

// A crop handle drag (edge codes 0..3: left, right, top, bottom; corners 4..7:
// top-left, top-right, bottom-left, bottom-right) by the total displacement
// (dx, dy) since the press, from the page as it was at the press. `page_aspect`
// is the PDF page's own aspect; `slide_aspect` output width ÷ height. Each
// changed side stays within 0..0.8 and stops where its pair reaches 0.95.
// None for an unknown code or a non-finite input or result.
std::optional<FrameState> crop_drag(const FrameState& start, float page_aspect, float slide_aspect, int code,
                                    float dx, float dy);

// The crop removed, the page kept where it lay on the slide at its scale.
std::optional<FrameState> reset_crop(const FrameState& now, float page_aspect, float slide_aspect);

// Width kept in 6..120, aspect in 0.2..10; none when a value is not finite.
std::optional<float> clamp_page_width(float w);
std::optional<float> clamp_frame_aspect(float aspect);
// A position kept in 0..85; none when not finite.
std::optional<float> clamp_page_position(float v);

// ---- Nudges

// Whether a nudge files a new undo step: not when the last nudge was the same
// page, the history's revision is unchanged and less than 800 ms passed (a
// clock that went backwards counts as no time).
bool nudge_files_step(std::optional<std::chrono::steady_clock::time_point> last_time, std::int32_t last_id,
                      std::uint64_t last_revision, std::int32_t id, std::uint64_t revision,
                      std::chrono::steady_clock::time_point now);

// ---- Backdrop

inline constexpr int backdrop_width = 288;
inline constexpr int backdrop_height = 164;
inline constexpr int backdrop_preset_count = 8;

// The preset to show: an explicit one, or for a negative one the PDF page of
// the top-most placed page (0 without one); then its low three bits.
std::uint8_t resolve_backdrop_preset(int preset, std::optional<std::int64_t> top_page);
// RGBA pixels, rows from the top, every alpha 255.
std::vector<std::uint8_t> backdrop_pixels(std::uint8_t preset);

} // namespace qm::editor
