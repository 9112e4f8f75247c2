#pragma once
// The application's command line.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::shell {

inline constexpr std::string_view app_version = "0.1.1";

struct StartOptions {
    std::optional<std::string> path;  // start-up document: file, folder or project
    std::optional<std::string> mode;  // "dark", "light" or "hc"
    std::optional<std::string> lang;  // "en" or "vi"
    bool about = false;
    bool fps = false;
    bool layout_probe = false;
    std::optional<uint32_t> width;
    std::optional<uint32_t> height;
    std::optional<std::string> ui_dump_path;
    bool help = false;     // "--help": print the usage and exit 0
    bool version = false;  // "--version": print the version and exit 0
};

// "--scale" takes effect while parsing: the value is handed here at once.
using ScaleSink = std::function<void(const std::string& value)>;

// Parses the arguments after the program path. Options are matched exactly,
// with letter case; an option that takes a value consumes the next argument
// whatever it looks like.
StartOptions parse_start_options(std::span<const std::string> args, const ScaleSink& on_scale = {});

// "--scale" factors outside this range (and anything that is not a finite
// number) leave the toolkit unable to draw the window and are ignored.
inline constexpr double min_scale = 0.25;
inline constexpr double max_scale = 10.0;
bool usable_scale(std::string_view text);

// Decimal digits with an optional leading '+', 0..4294967295.
std::optional<uint32_t> parse_dimension(std::string_view text);

// Theme mode requested on the command line: 1 dark, 0 light, 2 high contrast.
std::optional<int> theme_mode_option(const StartOptions& opts);
// Language requested on the command line: true for English.
std::optional<bool> english_option(const StartOptions& opts);

// The text of "--help" and "--version".
std::string help_text(std::string_view program);
std::string version_text();

// The argument list as the launch log shows it: ["a", "b \"q\""].
std::string quoted_arg_list(std::span<const std::string> args);

} // namespace qm::shell
