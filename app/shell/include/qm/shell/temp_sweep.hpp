#pragma once
// The start-up sweep of the temporary folder and the batch-export list.
//
// Sweep: only the top level of the folder and only our names: merged PDFs
// ("quillmere_merged-{pid}.pdf", "quillmere_merged_add-{pid}-{n}.pdf") go at
// once when their process has ended, else like drafts ("….pdfqm.autosave")
// once older than a day; source PDFs extracted from projects (in the folder's
// "quillmere-slides"), and the hidden temporaries of extractions never
// finished, go when their process has ended. The clock and the
// liveness test are injectable.
//
// Batch-export list: "autoexport.txt" beside the executable, else two folders
// above it, used only when it is a regular file of this user that nobody else
// may write.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qm::shell {

// A positive decimal number that fits pid_t; nothing for anything else.
std::optional<pid_t> parse_pid(std::string_view digits);
// The process id a merged file's name carries; nothing for other names.
std::optional<pid_t> merged_file_pid(std::string_view name);
// "{stem}-{hash}-{pid}-{seq}.pdf": the pid of an extracted source PDF.
std::optional<pid_t> extraction_pid(std::string_view name);
// The same, and for the hidden temporary such a PDF is written to first, the
// pid of the process writing it; nothing for other names.
std::optional<pid_t> extraction_owner(std::string_view name);
// Whether a process with this id runs (one of another user counts too).
bool process_alive(pid_t pid);

inline constexpr std::int64_t sweep_age_limit_s = 86'400;

// Whether the sweep deletes a top-level entry of this name whose last write
// lies `age_s` whole seconds before now (negative: in the future).
bool sweep_deletes(std::string_view name, std::int64_t age_s, const std::function<bool(pid_t)>& alive);

struct SweepOptions {
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::function<bool(pid_t)> alive = process_alive;
};
// Sweeps `folder` (the program's temporary folder). Errors are passed over.
void sweep_temp_folder(const std::filesystem::path& folder, const SweepOptions& options = {});
// The exit's share: this process's extracted source PDFs.
void delete_own_extractions(const std::filesystem::path& folder, pid_t pid);

struct BatchList {
    std::optional<std::string> fps;       // "fps=": the frame-rate log file; turns performance mode on
    std::optional<std::uint32_t> probe;   // "probe=": 6..300
    std::vector<std::string> entries;     // every other line, trimmed
};
BatchList parse_batch_list(std::string_view text);

// The folders searched, in order: the executable's, then the one two levels above.
std::vector<std::filesystem::path> batch_list_folders(const std::filesystem::path& executable);
// Reads the first usable "autoexport.txt" of `folders`: its path and text.
// A file that is not a regular file of this user, or that others may write,
// is passed over with one "[autoexport]" line.
std::optional<std::pair<std::filesystem::path, std::string>> read_batch_list(
    const std::vector<std::filesystem::path>& folders, const std::function<void(const std::string&)>& line);

} // namespace qm::shell
