/*
 * Decides names and error classes for the open, save and draft code, working on paths and strings
 * without touching the disk or any UI state. Extensions and stems split at the last dot, and a
 * name whose only dot comes first has no extension. Where a name must be free, the caller passes a
 * predicate that says whether a candidate is taken, and numbered names are tried in order.
 */
#include "qm/files/rules.hpp"

#include "qm/core/file_names.hpp"
#include "qm/i18n/tr.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qm::files {
namespace {

// Changes only the bytes A to Z, so the bytes of a multi-byte UTF-8 character pass through whole.
std::string ascii_lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

} // namespace

// Comes back without the dot and in its original case: "a.tar.PDF" gives "PDF", while ".pdf" and
// "talk" give an empty string.
std::string file_extension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return {};
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

bool is_pdf_path(const std::filesystem::path& path)
{
    return ascii_lower(file_extension(path)) == "pdf";
}

// "talk" becomes "talk.pdfqm" and "talk.pdf" is replaced by "talk.pdfqm", while "Talk.PDFQM" keeps
// its own spelling.
std::filesystem::path with_project_extension(const std::filesystem::path& path)
{
    if (ascii_lower(file_extension(path)) == "pdfqm")
        return path;
    std::filesystem::path out = path;
    if (file_extension(path).empty()) {
        out += ".pdfqm";
        return out;
    }
    out.replace_extension(".pdfqm");
    return out;
}

// On nullopt, default_project_title falls back to a translated default name.
std::optional<std::string> title_stem(std::string_view document_title)
{
    const std::filesystem::path p{std::string(document_title)};
    const std::string name = p.filename().string();
    if (name.empty() || name == "..")
        return std::nullopt;
    std::string stem = name;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
        stem = name.substr(0, dot);
    stem = core::utf8_lossy(stem);
    if (stem.empty())
        return std::nullopt;
    return stem;
}

// The result is a lookup key that open_error_text translates, so its wording must match the
// translation table. The full-disk test runs first because such an error may also name source.pdf,
// which would class it as an unreadable file.
std::string_view open_error_class(std::string_view e)
{
    // No room to extract the PDF into: the file is not to blame.
    if (e.find("No space left on device") != std::string_view::npos || e.find("(os error 28)") != std::string_view::npos)
        return "ổ đĩa đầy";
    if (e.starts_with("zip ") || e.find("project.json") != std::string_view::npos ||
        e.find("source.pdf") != std::string_view::npos)
        return "không đọc được tệp";
    if (e.starts_with("newer file format"))
        return "tệp mới hơn phiên bản app này";
    return "tệp không hợp lệ";
}

std::string document_stem(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return {};
    const auto dot = name.rfind('.');
    return core::utf8_lossy(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string old_draft_name(std::string_view stem, int n)
{
    const auto named = [n](std::string_view s) {
        return n <= 1 ? i18n::tr("{} (nháp cũ).pdfqm", s) : i18n::tr("{} (nháp cũ {}).pdfqm", s, n);
    };
    std::string name = named(stem);
    // A long document name still gives a name the folder takes: the stem is
    // cut, on a character boundary, by what the words add past the limit.
    if (name.size() > max_file_name_bytes) {
        const std::size_t over = name.size() - max_file_name_bytes;
        // A name 12 bytes over the limit loses at least 12 bytes of stem; a stem no longer than
        // the excess is dropped entirely, leaving the fixed words.
        name = named(core::utf8_prefix(stem, stem.size() > over ? stem.size() - over : 0));
    }
    return name;
}

std::optional<std::string> free_old_draft_name(std::string_view stem,
                                               const std::function<bool(const std::string&)>& taken)
{
    for (int n = 1; n <= max_old_drafts; ++n) {
        std::string name = old_draft_name(stem, n);
        if (!taken(name))
            return name;
    }
    return std::nullopt;
}

// The saved project wins over the document given at start, and that over the open PDF; an empty
// path counts as absent.
std::optional<std::filesystem::path> draft_document(const std::optional<std::filesystem::path>& project_path,
                                                    const std::filesystem::path& start_document,
                                                    const std::optional<std::filesystem::path>& pdf_path)
{
    if (project_path && !project_path->empty())
        return project_path;
    if (!start_document.empty())
        return start_document;
    if (pdf_path && !pdf_path->empty())
        return pdf_path;
    return std::nullopt;
}

std::filesystem::path copy_beside(const std::filesystem::path& path,
                                  const std::function<bool(const std::filesystem::path&)>& taken)
{
    const std::string stem = document_stem(path);
    const std::string ext = file_extension(path);
    std::filesystem::path candidate;
    // Counting starts at 2, the original being the first: "talk.pdfqm" gives "talk (2).pdfqm",
    // then "talk (3).pdfqm" if that is taken.
    for (int n = 2; n <= 9999; ++n) {
        candidate = path.parent_path() / (ext.empty() ? fmt::format("{} ({})", stem, n)
                                                      : fmt::format("{} ({}).{}", stem, n, ext));
        if (!taken(candidate))
            break;
    }
    return candidate;
}

} // namespace qm::files
