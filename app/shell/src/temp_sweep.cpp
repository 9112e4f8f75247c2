/*
 * Clears temporary files left by processes that have ended, and finds and parses the batch export
 * list. For the sweep, each directory entry is reduced to a name and an age; the owner's pid is
 * read out of the name, and a caller-supplied callback tells whether that process still lives.
 * Files in the slides subfolder are judged by owner alone, the others by owner or age. For the
 * batch list, read_batch_list returns the text of the first acceptable file among the given
 * folders, and parse_batch_list turns such text into entries and options.
 */
#include "qm/shell/temp_sweep.hpp"

#include "qm/platform/atomic_file.hpp"
#include "qm/platform/parse.hpp"

#include <fmt/format.h>

#include <QString>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_merged = "quillmere_merged-";
constexpr std::string_view k_merged_add = "quillmere_merged_add-";
constexpr std::string_view k_draft = ".pdfqm.autosave";

} // namespace

std::optional<pid_t> parse_pid(std::string_view digits)
{
    // Nineteen digits at most keep the sum below from overflowing: 9999999999999999999 is still
    // less than 2^64, about 1.8e19.
    if (digits.empty() || digits.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Zero is refused because kill() takes it to mean the caller's process group, not one process.
    // The upper bound keeps the cast from changing the value.
    if (value == 0 || value > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
        return std::nullopt;
    return static_cast<pid_t>(value);
}

std::optional<pid_t> merged_file_pid(std::string_view name)
{
    std::string_view rest;
    if (name.starts_with(k_merged))
        rest = name.substr(k_merged.size());
    else if (name.starts_with(k_merged_add))
        rest = name.substr(k_merged_add.size());
    else
        return std::nullopt;
    // The pid ends at the first dash or dot: "quillmere_merged-123-4.pdf" gives 123. With neither
    // present, the whole remainder has to be digits.
    return parse_pid(rest.substr(0, rest.find_first_of("-.")));
}

// Works from the right, so dashes earlier in the name do no harm: "a-b-123-7.pdf" has sequence 7
// and pid 123. The sequence is only checked to be digits.
std::optional<pid_t> extraction_pid(std::string_view name)
{
    if (!name.ends_with(".pdf"))
        return std::nullopt;
    std::string_view base = name.substr(0, name.size() - 4);
    const auto seq_dash = base.rfind('-');
    if (seq_dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view seq = base.substr(seq_dash + 1);
    if (seq.empty() || seq.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    base = base.substr(0, seq_dash);
    const auto pid_dash = base.rfind('-');
    if (pid_dash == std::string_view::npos)
        return std::nullopt;
    return parse_pid(base.substr(pid_dash + 1));
}

bool process_alive(pid_t pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests whether the process could be signalled. EPERM means
    // it exists but belongs to another user, so it counts as alive.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A merged file goes at once when its owner is dead. If the owner lives, the name holds no usable
// pid or no callback is given, it falls back to the age limit, as drafts do from the start.
bool sweep_deletes(std::string_view name, std::int64_t age_s, const std::function<bool(pid_t)>& alive)
{
    const bool merged = name.starts_with(k_merged) || name.starts_with(k_merged_add);
    const bool draft = !merged && name.ends_with(k_draft);
    if (!merged && !draft)
        return false;
    if (merged && !name.ends_with(k_draft)) {
        if (auto pid = merged_file_pid(name); pid && alive && !alive(*pid))
            return true;
    }
    // An age of exactly the limit is kept, and so is a negative age, which the caller passes for a
    // file dated in the future.
    return age_s >= 0 && age_s > sweep_age_limit_s;
}

void sweep_temp_folder(const fs::path& folder, const SweepOptions& options)
{
    std::error_code ec;
    // With the error code overload, a folder that is missing or cannot be read ends the loop
    // instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        const std::string name = QString::fromUtf8(path.filename().string()).toStdString();
        struct stat info {};
        // lstat looks at a symbolic link itself, so the link's own time decides, and unlink
        // removes the link and not its target.
        if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        const auto written = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                             std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                 std::chrono::nanoseconds(info.st_mtim.tv_nsec));
        const auto age = written > options.now
                             ? std::int64_t{-1}
                             : std::chrono::duration_cast<std::chrono::seconds>(options.now - written).count();
        if (sweep_deletes(name, age, options.alive))
            ::unlink(path.c_str());
    }
    // Source PDFs extracted from projects by processes that have ended, and
    // the hidden temporaries of extractions such a process never finished (a
    // window killed while it opened a project), each as large as its PDF.
    const fs::path slides = folder / "quillmere-slides";
    for (fs::directory_iterator it(slides, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        // There is no age fallback here: without a readable pid or a callback the file stays.
        if (auto pid = extraction_owner(it->path().filename().string()); pid && options.alive && !options.alive(*pid))
            ::unlink(it->path().c_str());
    }
}

// Tries the finished name first, then the temporary one. For a temporary, the final name must
// itself be a valid extraction name, but the pid returned is that of the process writing it.
std::optional<pid_t> extraction_owner(std::string_view name)
{
    if (auto pid = extraction_pid(name))
        return pid;
    // The temporary of "….pdf" is ".….pdf.{pid}-{n}-{hex}.tmp", named by the process writing it.
    const auto temp = platform::parse_temp_sibling(name);
    if (!temp || !extraction_pid(temp->final_name))
        return std::nullopt;
    return static_cast<pid_t>(temp->pid);
}

void delete_own_extractions(const fs::path& folder, pid_t pid)
{
    std::error_code ec;
    // A name without an owner gives an empty optional, which never equals pid, so unrelated files
    // are left alone.
    for (fs::directory_iterator it(folder / "quillmere-slides", ec), end; !ec && it != end; it.increment(ec))
        if (extraction_owner(it->path().filename().string()) == pid)
            ::unlink(it->path().c_str());
}

BatchList parse_batch_list(std::string_view text)
{
    BatchList out;
    // The last line needs no newline: its end is clamped to the text's size, and the step past it
    // makes from exceed the size and ends the loop.
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t nl = std::min(text.find('\n', from), text.size());
        const std::string_view line = platform::trim_ascii_space(text.substr(from, nl - from));
        from = nl + 1;
        if (line.empty() || line.starts_with('#'))
            continue;
        if (line.starts_with("fps=")) {
            out.fps = std::string(platform::trim_ascii_space(line.substr(4)));
        } else if (line.starts_with("probe=")) {
            std::string_view n = platform::trim_ascii_space(line.substr(6));
            if (n.starts_with('+'))
                n.remove_prefix(1);
            // Eighteen digits fit in 64 bits, so stoull cannot throw. A malformed value skips the
            // line and keeps the earlier probe; a valid one is clamped, so 2 becomes 6 and 1000
            // becomes 300.
            if (n.empty() || n.size() > 18 || n.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            const std::uint64_t v = std::stoull(std::string(n));
            out.probe = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, 6, 300));
        } else {
            out.entries.emplace_back(line);
        }
    }
    return out;
}

std::vector<fs::path> batch_list_folders(const fs::path& executable)
{
    if (executable.empty())
        return {};
    const fs::path own = executable.parent_path();
    // The executable's own folder comes first, then the one two levels above it: for /a/b/c/app
    // these are /a/b/c and /a.
    return {own, own.parent_path().parent_path()};
}

std::optional<std::pair<fs::path, std::string>> read_batch_list(const std::vector<fs::path>& folders,
                                                                const std::function<void(const std::string&)>& line)
{
    for (const auto& folder : folders) {
        const fs::path file = folder / "autoexport.txt";
        // O_NOFOLLOW refuses a symbolic link as the last component, and O_NONBLOCK keeps open from
        // waiting for a writer if the name is a FIFO. The checks that follow use the descriptor,
        // so they concern the very file that is read.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        if (!ok) {
            ::close(fd);
            if (line)
                line(fmt::format("[autoexport] bỏ qua {}: không phải tệp riêng của người dùng này", file.string()));
            continue;
        }
        std::string text;
        char buf[8192];
        bool failed = false;
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
            if (text.size() > (std::size_t{1} << 20)) {
                failed = true;  // no list is this long
                break;
            }
        }
        ::close(fd);
        // Decoding replaces invalid bytes, so such text does not come back equal to what was read.
        if (failed || QString::fromUtf8(text).toUtf8().toStdString() != text)
            continue;  // unreadable or not UTF-8: the next folder
        return std::pair{file, std::move(text)};
    }
    return std::nullopt;
}

} // namespace qm::shell
