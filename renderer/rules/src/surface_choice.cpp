/*
 * Tries the Skia surface candidates in their preference order and stops at the first whose probe
 * succeeds. choose_surface gathers one log line per failure on the way, and builds the combined
 * error only once the whole list has failed.
 */
#include "qm/renderer/surface_choice.hpp"

#include <fmt/format.h>

namespace qm::renderer {

std::string_view surface_kind_name(SurfaceKind kind)
{
    switch (kind) {
    case SurfaceKind::opengl:
        return "opengl";
    case SurfaceKind::vulkan:
        return "vulkan";
    case SurfaceKind::software:
        return "software";
    }
    // Reached only by a value outside the enumerators; the function then still returns a usable
    // name.
    return "software";
}

std::string surface_failure_line(SurfaceKind kind, std::string_view error, bool last)
{
    return fmt::format("Failed to initialize Skia {} surface: {} .{}", surface_kind_name(kind), error,
                       last ? "" : " Falling back to the next surface candidate");
}

std::string no_surface_error(const std::vector<std::pair<SurfaceKind, std::string>>& failures)
{
    std::string tried;
    for (const auto& [kind, error] : failures) {
        if (!tried.empty())
            tried += ", ";
        tried += fmt::format("{}: {}", surface_kind_name(kind), error);
    }
    return "Could not initialize any Skia surface. Tried " + tried;
}

SurfaceChoice choose_surface(const std::function<ProbeResult(SurfaceKind)>& results)
{
    SurfaceChoice choice;
    std::vector<std::pair<SurfaceKind, std::string>> failures;
    for (size_t i = 0; i < surface_preference.size(); ++i) {
        const SurfaceKind kind = surface_preference[i];
        const ProbeResult result = results(kind);
        // A success ends the search: later candidates are not probed, error is left unset, and
        // lines keeps the failures that came before.
        if (result) {
            choice.chosen = kind;
            return choice;
        }
        // i + 1 equals the size only for the last candidate, so its line promises no further
        // fallback.
        choice.lines.push_back(surface_failure_line(kind, result.error(), i + 1 == surface_preference.size()));
        failures.emplace_back(kind, result.error());
    }
    choice.error = no_surface_error(failures);
    return choice;
}

} // namespace qm::renderer
