#pragma once
// Which document the program opens at start.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::shell {

inline constexpr std::string_view sample_relative_path = "../assets/sample/Townhouse_design_set.pdf";

// Ends with ".pdfqm", ASCII letters compared without case.
bool is_project_file_path(std::string_view path);
// The text after the last dot of the file name is "pdf" in any case; a name
// whose only dot is its first character has no extension.
bool has_pdf_extension(const std::filesystem::path& file);

// The development tree's sample document below `app_dir`, when it exists.
// An empty `app_dir` (a build without a development tree) gives nothing.
std::optional<std::filesystem::path> sample_pdf_fallback(const std::filesystem::path& app_dir);

// PDF files directly in `dir` (no subfolders; unreadable entries skipped),
// sorted by path component by component in byte order. An error when the
// folder cannot be read.
std::expected<std::vector<std::filesystem::path>, std::string>
list_folder_pdfs(const std::filesystem::path& dir);

// "quillmere_merged-{pid}.pdf" in the temporary folder.
std::filesystem::path merged_start_pdf(const std::filesystem::path& temp_dir, long pid);
// "<folder>/<folder name>.pdf": the path shown for a merged folder.
std::filesystem::path merged_display_path(const std::filesystem::path& folder);
// Whether a file name in the temporary folder is a merge output of process `pid`:
// "quillmere_merged-{pid}.pdf", "quillmere_merged_add-{pid}-{n}.pdf" or
// "quillmere-remove-{pid}-{n}.pdf": this process's working PDFs.
bool is_own_merged_file(std::string_view name, long pid);
// Deletes this process's merge outputs in `temp_dir`; errors are ignored.
void delete_own_merged_files(const std::filesystem::path& temp_dir, long pid);

struct StartDocument {
    enum class Kind {
        empty,    // no path and no sample: the empty document
        project,  // a .pdfqm path opened by the zero-delay open
        folder,   // several PDFs to merge first
        file,     // a PDF (or anything else) handed to the render service
    };
    Kind kind = Kind::empty;
    std::filesystem::path path;                 // project, folder or file
    std::vector<std::filesystem::path> pdfs;    // folder: the sorted PDF list
};

// The start-up document for the path of the options (or the sample when none).
StartDocument plan_start_document(const std::optional<std::string>& option_path,
                                  const std::filesystem::path& app_dir);

} // namespace qm::shell
