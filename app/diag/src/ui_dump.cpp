/*
 * Writes a JSON description of the window's look to a file. Data passes through three stages:
 * ui_dump_input copies the live theme, settings path and language into a plain UiDumpInput,
 * ui_dump_text turns that into text, and write_ui_dump saves the text atomically or returns a
 * shortened error. The text stage takes no window, so its output depends on its input and the
 * constant tables alone. Colours meet their names by position, which ties the order of the name
 * table to the order in which the theme is read.
 */
#include "qm/diag/ui_dump.hpp"

#include "qm/i18n/tr.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/config.hpp"
#include "qm/shell/settings.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/theme.hpp"

#include <fmt/format.h>

namespace qm::diag {

namespace {

// Index i names UiDumpInput::tokens[i], filled in this order by ui_dump_input. Moving a name here
// without the same move there puts colours under the wrong keys.
constexpr std::array<std::string_view, 13> token_names{"bg",   "panel", "fg",   "muted", "line",  "canvas", "hover",
                                                       "c",    "c_btn", "c_on", "c_txt", "c_tint", "c_ring"};

struct ToolbarDumpEntry {
    std::string_view label;
    std::string_view icon;
};

// Labels and icons go into the JSON unescaped, so an entry must not contain a quote, a backslash
// or a control character.
constexpr std::array<ToolbarDumpEntry, 19> toolbar{{
    {"Select", "mouse-pointer-2"}, {"Pen", "pencil"},      {"Highlighter", "highlighter"}, {"Line", "minus"},
    {"Arrow", "arrow-up-right"},   {"Rect", "square"},     {"Ellipse", "circle"},          {"Cloud", "cloud"},
    {"Text", "type"},              {"Note", "sticky-note"}, {"Eraser", "eraser"},          {"Undo", "undo-2"},
    {"Clear", "trash-2"},          {"Present", "play"},    {"Export", "download"},         {"Open", "folder-open"},
    {"Save", "save"},              {"View", "sun"},        {"About", "info"},
}};

constexpr std::array<std::string_view, 6> font_files{
    "assets/brand/fonts/Baloo2-Medium.ttf",  "assets/brand/fonts/Baloo2-Bold.ttf",
    "assets/fonts/BeVietnamPro-Regular.ttf", "assets/fonts/BeVietnamPro-Medium.ttf",
    "assets/fonts/BeVietnamPro-SemiBold.ttf", "assets/fonts/BeVietnamPro-Bold.ttf",
};

// Packs a colour as 0xRRGGBB and drops alpha: (229, 72, 77) gives 0xe5484d.
uint32_t rgb_of(const QColor& c)
{
    return (static_cast<uint32_t>(c.red()) << 16) | (static_cast<uint32_t>(c.green()) << 8) |
           static_cast<uint32_t>(c.blue());
}

} // namespace

std::string json_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, UTF-8 bytes above 0x7f would be negative and pass the c < 0x20
        // test below. As unsigned, 0xc3 is 195 and is copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20)
                out += fmt::format("\\u00{:02x}", c);
            else
                out += ch;
        }
    }
    return out;
}

std::string ui_dump_text(const UiDumpInput& in)
{
    // A mode other than 1 or 2 is reported as light.
    const char* mode = in.mode == 2 ? "hc" : in.mode == 1 ? "dark" : "light";
    std::string out = "{\n";
    out += "  \"app\": \"Quillmere\",\n";
    out += fmt::format("  \"mode\": \"{}\",\n", mode);
    out += fmt::format("  \"settings_path\": \"{}\",\n", json_escape(in.settings_path));
    out += "  \"version\": \"0.1.1\",\n";
    out += fmt::format("  \"language\": \"{}\",\n", in.english ? "en" : "vi");
    out += fmt::format("  \"font_disp\": \"{}\",\n", in.font_disp);
    out += fmt::format("  \"font_body\": \"{}\",\n", in.font_body);
    out += fmt::format("  \"font_mono\": \"{}\",\n", in.font_mono);
    out += "  \"font_files\": [\n";
    for (size_t i = 0; i < font_files.size(); ++i)
        out += fmt::format("    \"{}\"{}\n", font_files[i], i + 1 < font_files.size() ? "," : "");
    out += "  ],\n";
    out += "  \"tokens\": {\n";
    // The mask limits the value to six hex digits, so 0xffe5484d prints as #e5484d, and the zero
    // padding keeps 0x0000ff as #0000ff. The comma is left out after the last entry because JSON
    // allows none there.
    for (size_t i = 0; i < token_names.size(); ++i)
        out += fmt::format("    \"{}\": \"#{:06x}\"{}\n", token_names[i], in.tokens[i] & 0xffffffu,
                           i + 1 < token_names.size() ? "," : "");
    out += "  },\n";
    out += "  \"radius\": { \"r\": 20, \"r_sm\": 14, \"r_pill\": 999 },\n";
    out += "  \"toolbar\": [\n";
    // Doubled braces are fmt's way of writing a literal brace.
    for (size_t i = 0; i < toolbar.size(); ++i)
        out += fmt::format("    {{\"label\":\"{}\",\"icon\":\"{}\",\"text_only\":false}}{}\n", toolbar[i].label,
                           toolbar[i].icon, i + 1 < toolbar.size() ? "," : "");
    out += "  ]\n";
    out += "}\n";
    return out;
}

UiDumpInput ui_dump_input(const ui::AppWindow& window)
{
    const ui::Theme& t = window.theme();
    UiDumpInput in;
    in.mode = t.mode();
    in.settings_path = shell::settings_path(platform::config()).string();
    in.english = i18n::english_ui();
    in.font_disp = t.font_disp().toStdString();
    in.font_body = t.font_body().toStdString();
    in.font_mono = t.font_mono().toStdString();
    // Same order as token_names; the two lists change together.
    in.tokens = {rgb_of(t.bg()),   rgb_of(t.panel()), rgb_of(t.fg()),   rgb_of(t.muted()), rgb_of(t.line()),
                 rgb_of(t.canvas()), rgb_of(t.hover()), rgb_of(t.c()),    rgb_of(t.c_btn()), rgb_of(t.c_on()),
                 rgb_of(t.c_txt()), rgb_of(t.c_tint()), rgb_of(t.c_ring())};
    return in;
}

std::expected<void, std::string> write_ui_dump(const ui::AppWindow& window, const std::string& path)
{
    auto written = platform::write_file_atomic(path, ui_dump_text(ui_dump_input(window)));
    if (!written) {
        // The platform's text names the temporary file; the cause is its last part.
        const std::string& e = written.error();
        // Searching from the end copes with a path that itself contains ": ". For "a: b: disk
        // full" the caller gets "disk full"; the + 2 skips the colon and the space.
        const auto colon = e.rfind(": ");
        return std::unexpected(fmt::format("--ui-dump {}: {}", path, colon == std::string::npos ? e : e.substr(colon + 2)));
    }
    return {};
}

} // namespace qm::diag
