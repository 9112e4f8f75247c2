/*
 * Turns the command line into a StartOptions value and holds the texts for help, version and
 * argument logging. parse_start_options walks the arguments once from left to right;
 * parse_dimension and usable_scale check the numbers for it. Bad input raises no error: an
 * unusable value leaves its option unset and unknown "--" arguments are passed over. The scale is
 * not stored but handed to the on_scale callback during the walk. theme_mode_option and
 * english_option then translate the parsed words for the caller.
 */
#include "qm/shell/start_options.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace qm::shell {

// Accepts decimal digits with at most one leading plus, so "+800" gives 800 while "-5", "8px" and
// "" give nothing. Zero is accepted.
std::optional<uint32_t> parse_dimension(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // UINT32_MAX, 4294967295, has ten digits. With this limit the sum stays at or below
    // 9999999999, which fits 64 bits, so the range test after the loop is enough. Leading zeros
    // count towards the ten.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

bool usable_scale(std::string_view text)
{
    // from_chars does not take a leading plus itself.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, which turns down "1.5x" and "1,5". from_chars also reads
    // "inf" and "nan", hence the isfinite test.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    return value >= min_scale && value <= max_scale;
}

// For options that take a value the last one wins, even when it is bad: "--mode dark --mode blue"
// leaves mode unset. The flags can only be switched on.
StartOptions parse_start_options(std::span<const std::string> args, const ScaleSink& on_scale)
{
    StartOptions o;
    // Moves the caller's index on, so the value is not looked at again as an option. It takes
    // whatever comes next: "--pdf --about" sets the path to "--about" and leaves about false.
    auto value_after = [&](size_t& i) -> std::optional<std::string> {
        if (i + 1 < args.size())
            return args[++i];
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--pdf") {
            o.path = value_after(i);  // "--pdf" at the end clears the path
        } else if (a == "--mode") {
            auto v = value_after(i);
            // Only the exact lower-case words are kept, so theme_mode_option meets no others from
            // this parser.
            o.mode = (v && (*v == "dark" || *v == "light" || *v == "hc")) ? v : std::nullopt;
        } else if (a == "--lang") {
            auto v = value_after(i);
            o.lang = (v && (*v == "en" || *v == "vi")) ? v : std::nullopt;
        } else if (a == "--about") {
            o.about = true;
        } else if (a == "--fps") {
            o.fps = true;
        } else if (a == "--layout-probe") {
            o.layout_probe = true;
        } else if (a == "--width" || a == "--height") {
            // Each side is stored by itself; nothing here checks that the other one was given too.
            auto v = value_after(i);
            auto n = v ? parse_dimension(*v) : std::nullopt;
            (a == "--width" ? o.width : o.height) = n;
        } else if (a == "--scale") {
            // The text is passed on unchanged, but only when it is a factor
            // the toolkit can draw with.
            if (auto v = value_after(i); v && on_scale && usable_scale(*v))
                on_scale(*v);
        } else if (a == "--ui-dump") {
            o.ui_dump_path = value_after(i);
        } else if (a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            // Parsing goes on after --help and --version, so acting on them, and in which order,
            // is left to the caller.
            o.version = true;
        } else if (a.size() <= 1 || !a.starts_with("--")) {
            // A bare argument fills the path only while it is empty, so the first of several files
            // wins, whereas --pdf replaces an earlier path. "-x", "-" and an empty argument also
            // count as paths, since they do not start with two dashes.
            if (!o.path)
                o.path = a;
        }
        // every other "--…" argument, "--" itself included, is ignored
    }
    return o;
}

// Uses the same numbers as saved_theme_mode in the settings code, but returns nothing when no mode
// was given, so a caller can tell "not asked for" from light.
std::optional<int> theme_mode_option(const StartOptions& opts)
{
    if (!opts.mode)
        return std::nullopt;
    if (*opts.mode == "dark")
        return 1;
    if (*opts.mode == "light")
        return 0;
    if (*opts.mode == "hc")
        return 2;
    return std::nullopt;
}

// Nothing means that --lang was absent or not usable; it does not stand for either language.
std::optional<bool> english_option(const StartOptions& opts)
{
    if (!opts.lang)
        return std::nullopt;
    if (*opts.lang == "en")
        return true;
    if (*opts.lang == "vi")
        return false;
    return std::nullopt;
}

std::string version_text() { return fmt::format("Quillmere {}\n", app_version); }

// The text is one fmt format string whose single {} takes the program name, so a literal brace
// added here must be doubled. The option list is kept by hand and has to follow
// parse_start_options. The worker roles it names are not handled by that parser, which passes over
// them like any unknown "--" argument.
std::string help_text(std::string_view program)
{
    return fmt::format(
        "Usage: {} [options] [FILE | FOLDER | PROJECT.pdfqm]\n"
        "\n"
        "Builds slide presentations out of PDF pages.\n"
        "\n"
        "Options:\n"
        "  --pdf PATH          open this PDF, folder of PDFs or .pdfqm project\n"
        "  --mode MODE         theme: light, dark or hc (high contrast)\n"
        "  --lang LANG         language: en or vi\n"
        "  --about             open the About dialog at start\n"
        "  --fps               performance mode (frame-rate log)\n"
        "  --width N           window width in physical pixels (with --height)\n"
        "  --height N          window height in physical pixels (with --width)\n"
        "  --scale FACTOR      UI scale factor from 0.25 to 10 (QT_SCALE_FACTOR)\n"
        "  --ui-dump PATH      write the UI description to PATH and exit\n"
        "  --layout-probe      log the layout probe\n"
        "  --help              show this help and exit\n"
        "  --version           show the version and exit\n"
        "\n"
        "Worker roles (first argument only): --buf-worker, --thumb-worker\n"
        "\n"
        "Environment switches:\n"
        "  QM_STDERR_DIRECT    set: do not forward standard error through the pipe\n"
        "  QM_SETTINGS         path of the settings file\n"
        "  QM_MEM_LOG          set, in performance mode: log memory use\n"
        "  QM_SLOW_RENDER      set, in performance mode: report slow frames\n"
        "  QM_FIX_COMMAND_DIR  command folder of the test driver\n"
        "  QM_INPUT_FIX_TEST   test mode of the input position compensation\n"
        "  QM_TEST_OPEN, QM_TEST_OPEN_PDF, QM_TEST_SAVE\n"
        "                      paths used instead of the open and save dialogs\n"
        "  QM_TEST_EXPORT_PDF, QM_TEST_EXPORT_IMG, QM_TEST_EXPORT_USB, QM_TEST_EXPORT_MP4\n"
        "                      destinations used instead of the export dialogs\n"
        "  QM_TEST_PRESENTER   open the presenter window shortly after start\n"
        "  QM_PRES_DIAG        timing trace of presentation mode\n"
        "  QM_TEST_QUIT_MS     test hook: quit the event loop after N milliseconds\n"
        "  QM_TEST_PANIC       test hook: end with a fatal error once the loop runs\n"
        "  QM_TEST_DRAFT_MS    test hook: write drafts every N milliseconds instead of every minute\n"
        "  QM_TEST_UI_CPU_TIME test hook: slow UI turns count the UI thread's CPU time, not wall time\n"
        "  QM_RESIZE_MS        settle time of a window resize in ms (default 150, 0 off; OpenGL windows)\n"
        "  QM_SKIA_PARTIAL_RENDERING\n"
        "                      \"log\": write the repainted share of each frame (qm.renderer)\n"
        "  QM_VK_ADAPTER_NAME  Vulkan adapter whose name holds this text, in any letter case\n"
        "  QM_THUMB_MEMORY_MB  page thumbnails kept in memory beyond those near the view, in MiB (default 64)\n"
        "  QT_QPA_PLATFORM     Qt platform plugin (default: the native one)\n"
        "  QSG_RHI_BACKEND     graphics back end (opengl, vulkan); unset: OpenGL, else Vulkan, else software\n"
        "  QSG_RENDER_LOOP     \"basic\": every window drawn on the UI thread (Vulkan windows then share one queue)\n"
        "  QT_QUICK_BACKEND    Qt Quick scene graph back end (software); set, no back end is chosen\n",
        program);
}

// Quotes and backslashes inside an argument get a backslash, so the borders between arguments stay
// clear: the two arguments a"b and c give ["a\"b", "c"]. No arguments give []. Other characters,
// line breaks included, go through unchanged.
std::string quoted_arg_list(std::span<const std::string> args)
{
    std::string out = "[";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            out += ", ";
        out += '"';
        for (char c : args[i]) {
            if (c == '\\' || c == '"')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    out += ']';
    return out;
}

} // namespace qm::shell
