#pragma once
// Status-line texts of failed writes, and setting the status line.
#include <string>
#include <string_view>

namespace qm::ui {
class AppBridge;
}

namespace qm::shell {

// The cause (untranslated) of a save, draft, export or merge refused because
// the source PDF the window holds was written in place since it opened: its
// bytes are no longer the pages the slides were made on.
inline constexpr std::string_view k_source_changed_text = "PDF nguồn đã thay đổi trên đĩa kể từ khi mở";

// The user's text for a failed write: "{label} thất bại: {reason}" with a
// reason class picked from keywords of the detail (a source changed since it
// opened first, memory, then permission, full disk, file in use, missing
// folder, a special file in the target's place, video, anything else).
// The detail itself goes to standard error as "[ghi] {label}: chi tiết lỗi: {detail}".
std::string write_error_text(std::string_view label, std::string_view detail);
// The reason class alone (untranslated), for tests and callers that compose their own text.
std::string_view write_error_reason(std::string_view detail);

// status-age-ticks := 0, status-text := text, and "[M5] {text}" to standard error.
void set_status_and_log(ui::AppBridge& bridge, const std::string& text);

} // namespace qm::shell
