#pragma once
// "--ui-dump PATH": a short JSON description of the UI for design checks
// outside the program: theme mode and language, the settings path, fonts,
// the current colour tokens, corner radii and the tool bar's buttons. The text
// is built line by line, so its layout is fixed to the byte.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qm::ui {
class AppWindow;
}

namespace qm::diag {

struct UiDumpInput {
    int mode = 0;
    std::string settings_path;
    bool english = false;
    std::string font_disp, font_body, font_mono;
    // bg, panel, fg, muted, line, canvas, hover, c, c_btn, c_on, c_txt, c_tint, c_ring as 0xrrggbb.
    std::array<uint32_t, 13> tokens{};
};

// A JSON string's inside: \" \\ \b \t \n \f \r, other bytes below 0x20 as \u00xx.
std::string json_escape(std::string_view text);
std::string ui_dump_text(const UiDumpInput& input);

// Reads the window's theme, the UI language and the settings path.
UiDumpInput ui_dump_input(const ui::AppWindow& window);
// Writes the dump (temporary sibling, then rename); the error reads "--ui-dump {path}: {cause}".
std::expected<void, std::string> write_ui_dump(const ui::AppWindow& window, const std::string& path);

} // namespace qm::diag
