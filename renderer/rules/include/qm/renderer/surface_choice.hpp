#pragma once
// Which graphics back end the windows draw with: OpenGL first, then Vulkan,
// then software, each asked in turn; the first that works wins. Qt-free: the
// probes themselves live with the Qt code (surface_probes.hpp).
//
//   auto choice = choose_surface([](SurfaceKind k) { return probe(k); });
//   for (auto& line : choice.lines) log(line);
//   if (!choice.chosen) fail(choice.error);
#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::renderer {

enum class SurfaceKind { opengl, vulkan, software };

// In the order they are tried.
inline constexpr std::array<SurfaceKind, 3> surface_preference{SurfaceKind::opengl, SurfaceKind::vulkan,
                                                               SurfaceKind::software};

// "opengl", "vulkan", "software": the names the log lines and the first-frame line use.
std::string_view surface_kind_name(SurfaceKind kind);

// One probe's answer: nothing on success, else why the back end cannot draw.
using ProbeResult = std::expected<void, std::string>;

struct SurfaceChoice {
    std::optional<SurfaceKind> chosen;  // none when every candidate failed
    std::vector<std::string> lines;     // one "Failed to initialize …" line per failure, in order
    std::string error;                  // "Could not initialize any Skia surface. Tried …" when none
};

// Asks `results` for each candidate in preference order until one succeeds;
// the candidates after it are never asked.
SurfaceChoice choose_surface(const std::function<ProbeResult(SurfaceKind)>& results);

// "Failed to initialize Skia {kind} surface: {error} .{suffix}", the suffix
// " Falling back to the next surface candidate" for all but the last candidate.
std::string surface_failure_line(SurfaceKind kind, std::string_view error, bool last);

// "Could not initialize any Skia surface. Tried {kind: error, …}".
std::string no_surface_error(const std::vector<std::pair<SurfaceKind, std::string>>& failures);

} // namespace qm::renderer
