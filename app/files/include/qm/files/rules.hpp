#pragma once
// The rules of opening and saving that need no window: which files are PDFs,
// the project extension, the default title and the class of a load error.
#include <filesystem>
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

} // namespace qm::files
