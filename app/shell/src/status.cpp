#include "qm/shell/status.hpp"

#include "qm/i18n/tr.hpp"
#include "qm/ui/app_bridge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace qm::shell {
namespace {

void err_line(const std::string& line)
{
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

struct ReasonRow {
    std::string_view reason;
    std::array<std::string_view, 11> keywords;
};

// First match wins. Memory comes first: an export refused for lack of memory
// must not read as a disk problem. Besides the texts of the archive writer,
// each class knows its system errors by number and by the C library's text
// (EACCES, EPERM, EROFS; ENOSPC, EDQUOT; ETXTBSY, EBUSY; ENOENT, ENOTDIR).
constexpr std::array<ReasonRow, 8> k_reasons{{
    {"không đủ bộ nhớ", {"cannot allocate memory", "out of memory", "(os error 12)"}},
    // Before the file classes: the loader's "No such file" is about the module, not the destination.
    {"không nạp được phần xuất PDF", {"pdf export module"}},
    {"không có quyền ghi ở đó",
     {"permission denied", "access is denied", "(os error 13)", "(os error 5)", "read-only file system",
      "(os error 30)", "operation not permitted", "(os error 1)"}},
    {"ổ đĩa đầy",
     {"no space left", "not enough space", "(os error 28)", "(os error 112)", "disk quota exceeded",
      "(os error 122)"}},
    {"tệp đang mở ở app khác",
     {"used by another process", "(os error 32)", "(os error 33)", "text file busy", "(os error 26)",
      "device or resource busy", "(os error 16)"}},
    {"không thấy thư mục đích",
     {"no such file", "cannot find the path", "cannot find the file", "(os error 2)", "(os error 3)",
      "not a directory", "(os error 20)"}},
    // A pipe or a device where the file would go; before the video class,
    // whose keyword a video's own file name holds.
    {"không ghi được tệp", {"not a regular file"}},
    {"không dựng được video", {"gstreamer", "mp4"}},
}};

// How the writers begin a failure to read the source PDF (the save's own
// check, the vector-PDF writer's load, the compositor's open, the archive's
// look at the file): its cause is about reading that file, never about the
// place being written.
constexpr std::array<std::string_view, 4> k_source_read_starts{
    "read source pdf", "load pdf:", "mở ", "zip start source.pdf:"};

bool has_keyword(const std::string& lower, const ReasonRow& row)
{
    for (auto key : row.keywords)
        if (!key.empty() && lower.find(key) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::string_view write_error_reason(std::string_view detail)
{
    // Said as it is, whatever else the text holds: nothing was written because of it.
    if (detail.find(k_source_changed_text) != std::string_view::npos)
        return k_source_changed_text;
    std::string lower(detail);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    // Memory and the export module come first, then what the source's read says.
    for (std::size_t i = 0; i < 2; ++i)
        if (has_keyword(lower, k_reasons[i]))
            return k_reasons[i].reason;
    for (auto start : k_source_read_starts)
        if (lower.starts_with(start))
            return has_keyword(lower, k_reasons[2]) ? "không có quyền đọc PDF nguồn" : "không đọc được PDF nguồn";
    for (std::size_t i = 2; i < k_reasons.size(); ++i)
        if (has_keyword(lower, k_reasons[i]))
            return k_reasons[i].reason;
    return "không ghi được tệp";
}

std::string write_error_text(std::string_view label, std::string_view detail)
{
    err_line(fmt::format("[ghi] {}: chi tiết lỗi: {}", label, detail));
    const std::string_view reason = write_error_reason(detail);
    return i18n::tr("{} thất bại: {}", label, i18n::translation_lookup(i18n::english_ui(), reason));
}

void set_status_and_log(ui::AppBridge& bridge, const std::string& text)
{
    bridge.set_status_age_ticks(0);
    bridge.set_status_text(QString::fromStdString(text));
    err_line("[M5] " + text);
}

} // namespace qm::shell
