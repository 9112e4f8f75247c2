#pragma once
// The rules of opening and saving that need no window: which files are PDFs,
// the project extension, the default title and the class of a load error.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::files {

// The text after the file name's last dot; empty when there is none, when the
// name starts with that dot, or for "." and "..".
std::string file_extension(const std::filesystem::path& path);
// A PDF by its extension, in any ASCII case; everything else opens as a project.
bool is_pdf_path(const std::filesystem::path& path);
// A chosen save path with the extension "pdfqm" (any case kept): another
// extension is replaced, a missing one added.
std::filesystem::path with_project_extension(const std::filesystem::path& path);
// The stem of the document title (its file name without the last extension);
// nothing when there is none, so the caller shows the default title.
std::optional<std::string> title_stem(std::string_view document_title);
// The untranslated class text of a load error.
std::string_view open_error_class(std::string_view error);

// The file name up to its last extension (a leading dot keeps the whole name),
// as UTF-8 with bad bytes replaced; empty without a file name.
std::string document_stem(const std::filesystem::path& path);

// The name an old draft is kept under, n = 1..999, in the UI language:
// "{stem} (nháp cũ).pdfqm", then "{stem} (nháp cũ {n}).pdfqm".
std::string old_draft_name(std::string_view stem, int n);
inline constexpr int max_old_drafts = 999;
// The longest file name, in bytes, a folder takes.
inline constexpr std::size_t max_file_name_bytes = 255;
// The first old-draft name that `taken` says is free; nothing when all 999 are taken.
std::optional<std::string> free_old_draft_name(std::string_view stem,
                                               const std::function<bool(const std::string&)>& taken);

// The document a window's draft and lock follow: the project file, else the
// document path given at start, else the source PDF.
std::optional<std::filesystem::path> draft_document(const std::optional<std::filesystem::path>& project_path,
                                                    const std::filesystem::path& start_document,
                                                    const std::optional<std::filesystem::path>& pdf_path);

// The periodic draft's due time: a tick is due once a whole period has
// passed since the last one (or since the start).
struct DraftSchedule {
    std::chrono::steady_clock::duration period;
    std::chrono::steady_clock::time_point last;
    bool due(std::chrono::steady_clock::time_point now)
    {
        if (now - last < period)
            return false;
        last = now;
        return true;
    }
};

// The first name "{stem} (n).{ext}" beside `path` that `taken` refuses, n
// from 2 (the last tried, 9999, when all are taken): where a copy goes so
// that it replaces nothing.
std::filesystem::path copy_beside(const std::filesystem::path& path,
                                  const std::function<bool(const std::filesystem::path&)>& taken);

} // namespace qm::files
