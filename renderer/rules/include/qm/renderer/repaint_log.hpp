#pragma once
// The dirty-region debug switch QM_SKIA_PARTIAL_RENDERING and its "log" mode,
// which writes the repainted share of each frame. Qt reports no repainted
// region, so the share is measured: the frame's pixels that differ from the
// previous frame's. Qt-free; the frames are read by the Qt code
// (repaint_watch.hpp).
//
//   if (read_dirty_region_debug_mode(value) == DirtyRegionDebugMode::log)
//       log(repainting_line(repainted_percent(previous, current)));
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::renderer {

inline constexpr std::string_view partial_rendering_variable = "QM_SKIA_PARTIAL_RENDERING";

enum class DirtyRegionDebugMode : uint8_t { none = 0, visualize = 1, log = 2 };

// The whole value "visualize" or "log"; anything else (another letter case,
// blanks, unset, not UTF-8) is none.
DirtyRegionDebugMode read_dirty_region_debug_mode(const std::optional<std::string>& value);

// 100 × the share of `current`'s pixels that differ from `previous`'s (both
// rows of 32-bit pixels of one size). No previous frame, or one of another
// size, makes the whole frame repainted; an empty frame repaints nothing.
double repainted_percent(std::span<const uint32_t> previous, std::span<const uint32_t> current);

// "repainting {percent, two decimals}%".
std::string repainting_line(double percent);

} // namespace qm::renderer
