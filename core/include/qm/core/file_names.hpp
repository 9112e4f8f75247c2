#pragma once
// Names derived from a project path: the stem cut to 80 bytes and the FNV-1a path hash.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {

inline constexpr size_t max_stem_bytes = 80;

// The file name up to its last dot (the whole name when it has no dot or only a
// leading one), as UTF-8 with bad bytes replaced by U+FFFD, cut to at most 80
// bytes on a character boundary; "project" when the path has no file name.
std::string project_stem(const std::filesystem::path& path);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Longest prefix of at most `max` bytes that ends on a UTF-8 character boundary.
std::string_view utf8_prefix(std::string_view text, size_t max);
uint32_t fnv1a_32(std::string_view bytes);
// FNV-1a of the path's UTF-8 bytes, lower-case hex without leading zeros.
std::string path_hash_hex(const std::filesystem::path& path);

uint64_t fnv1a_64(std::string_view bytes);

// A document's draft beside it: the last extension replaced by (or, without
// one, extended with) ".pdfqm.autosave".
std::filesystem::path draft_beside(const std::filesystem::path& document);
// The draft a document writes beside it: draft_beside, except for a project
// file (extension "pdfqm" in any case), whose draft is
// "{stem}.project.pdfqm.autosave". A PDF and its project in one folder
// ("plan.pdf", "plan.pdfqm") would otherwise share "plan.pdfqm.autosave".
std::filesystem::path own_draft_beside(const std::filesystem::path& document);
// A draft name this long or longer goes to the temporary draft folder instead.
inline constexpr size_t max_draft_name_bytes = 251;
// "Quillmere-autosave", or "Quillmere-autosave-{:08x}" with the FNV-1a 32 of a
// non-empty settings value, so that separate settings never share drafts.
std::string temp_draft_folder_name(std::string_view settings_value);
// "{stem}-{:08x}.pdfqm.autosave": the document's stem (empty without a file
// name) and the FNV-1a 32 of its path.
std::string temp_draft_file_name(const std::filesystem::path& document);
// "{:016x}.lock": the FNV-1a 64 of the draft path's UTF-8 text.
std::string lock_file_name(const std::filesystem::path& draft);

// ".quillmere-{pid}-{seq}.tmp"
std::string save_temp_name(long pid, uint64_t seq);
// The pid of a save_temp_name, or nothing for any other name.
std::optional<long> save_temp_owner(std::string_view file_name);
// "{stem}-{hash}-{pid}-{seq}.pdf"
std::string extracted_pdf_name(const std::filesystem::path& project_path, long pid, uint64_t seq);

} // namespace qm::core
