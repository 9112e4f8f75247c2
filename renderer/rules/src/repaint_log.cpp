/*
 * Turns the debug switch's text into a mode, and two frames of pixels into the percentage that
 * differs and its log text.
 */
#include "qm/renderer/repaint_log.hpp"

#include <fmt/format.h>

namespace qm::renderer {

DirtyRegionDebugMode read_dirty_region_debug_mode(const std::optional<std::string>& value)
{
    // Only the two whole words count: bytes that are not UTF-8 are neither.
    if (value == "visualize")
        return DirtyRegionDebugMode::visualize;
    if (value == "log")
        return DirtyRegionDebugMode::log;
    return DirtyRegionDebugMode::none;
}

double repainted_percent(std::span<const uint32_t> previous, std::span<const uint32_t> current)
{
    // Tested before the sizes are compared, so an empty frame gives 0 whatever came before and the
    // division below never meets a zero count.
    if (current.empty())
        return 0.0;
    if (previous.size() != current.size())
        return 100.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < current.size(); ++i)
        changed += previous[i] != current[i];
    // One changed pixel in eight gives 12.5, printed as 12.50%.
    return 100.0 * static_cast<double>(changed) / static_cast<double>(current.size());
}

std::string repainting_line(double percent) { return fmt::format("repainting {:.2f}%", percent); }

} // namespace qm::renderer
