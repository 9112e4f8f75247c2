#pragma once
// The .pdfqm project file: a ZIP holding "project.json", "source.pdf" and,
// when there is one, "thumb.png". Saving writes a hidden sibling and renames it
// onto the target; loading streams the PDF out into the private temporary folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

struct LoadedProjectFile {
    std::string project_json;
    std::filesystem::path source_pdf_path;
    std::vector<uint8_t> thumbnail;  // empty when missing or unreadable
};

// Largest thumbnail taken from a file; a bigger one is ignored like a missing one.
inline constexpr uint64_t max_thumbnail_bytes = uint64_t{16} << 20;
inline constexpr std::string_view slides_folder_name = "quillmere-slides";

// Who may read a file written anew: anyone the folder and the umask let
// (a project), or only its owner (a draft, whose PDF may be private).
enum class FileReaders { usual, owner_only };

// The PDF bytes are given in memory.
std::expected<void, std::string> save_project_file(const std::filesystem::path& target,
                                                   std::string_view project_json,
                                                   std::span<const uint8_t> source_pdf,
                                                   std::span<const uint8_t> thumbnail);
// The PDF is streamed from a file, never held in memory.
std::expected<void, std::string> save_project_file(const std::filesystem::path& target,
                                                   std::string_view project_json,
                                                   const std::filesystem::path& source_pdf_path,
                                                   std::span<const uint8_t> thumbnail,
                                                   FileReaders readers = FileReaders::usual);
// The PDF is streamed from an open descriptor, read by position (its offset is
// left alone, so several saves can read one descriptor at once). `before_publish`,
// when given, runs once the archive is complete and before it takes the
// target's name; its error ends the save with the target as it was.
using BeforePublish = std::function<std::expected<void, std::string>()>;
std::expected<void, std::string> save_project_file_from_fd(const std::filesystem::path& target,
                                                           std::string_view project_json, int source_pdf_fd,
                                                           std::span<const uint8_t> thumbnail,
                                                           FileReaders readers = FileReaders::usual,
                                                           const BeforePublish& before_publish = {});

// Whether an archive's "source.pdf" entry may be extracted, judged before any
// of it is: a PDF's own streams are compressed already, so its entry deflates
// a little (rarely past 20:1), while a compressed bomb declares up to 1032
// times its compressed size (deflate's limit). Past 64 MiB an entry declaring
// more than 256 times its compressed size is refused; below that nothing it
// could declare harms the disk.
inline constexpr uint64_t max_plausible_pdf_ratio = 256;
inline constexpr uint64_t ratio_checked_from_bytes = uint64_t{64} << 20;
bool plausible_pdf_entry(uint64_t declared, uint64_t compressed);
// Whether extracting `declared` bytes leaves room on a disk with `free_bytes`
// free: at least 128 MiB, or a quarter of the entry when that is more, stays
// free for the page images, the draft and the saves the open document needs.
bool extraction_fits(uint64_t declared, uint64_t free_bytes);

// Extracts into temp_root()/quillmere-slides.
std::expected<LoadedProjectFile, std::string> load_project_file(const std::filesystem::path& file);
// The same with the folder that receives "quillmere-slides" given (tests, tools).
std::expected<LoadedProjectFile, std::string> load_project_file(const std::filesystem::path& file,
                                                                const std::filesystem::path& temp_root);

// "thiếu {entry}: {cause}"
std::string missing_entry_error_text(std::string_view entry, std::string_view cause);
// "tạo {path}: {cause}"
std::string create_temp_error_text(const std::filesystem::path& path, std::string_view cause);
// "chép pdf: {cause}"
std::string copy_pdf_error_text(std::string_view cause);

// Sequence numbers the next save and the next extraction will use.
uint64_t peek_save_sequence();
uint64_t peek_extract_sequence();

} // namespace qm::core
