#pragma once
// Writing a file safely: the bytes go to a unique hidden sibling created with
// O_CREAT|O_EXCL|O_NOFOLLOW, which is fsynced and renamed onto the final name.
#include <cstddef>
#include <expected>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::platform {

// Whether a file written for `path` may take its place by a rename: nothing
// there, a regular file, or a link (the rename replaces the link, never what
// it names). A FIFO, a device or a socket is refused, "write {path}: not a
// regular file": a plain file renamed over it would put an end to whatever
// reads or writes it, and the write would not reach it anyway. A folder is
// left to the rename, which refuses it itself.
std::expected<void, std::string> check_replaceable(const std::filesystem::path& path);

class AtomicFile {
public:
    // Creates ".<name>.<pid>-<n>-<random>.tmp" beside final_path; refused
    // (check_replaceable) when final_path names a special file. Every rename
    // onto final_path checks again first.
    static std::expected<AtomicFile, std::string> create(const std::filesystem::path& final_path,
                                                         unsigned mode = 0600);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary unless commit() succeeded.
    ~AtomicFile();

    std::expected<void, std::string> write(std::string_view bytes);
    std::expected<void, std::string> write(std::span<const std::byte> bytes);
    // The open descriptor of the temporary (-1 after commit or discard).
    int fd() const { return fd_; }
    const std::filesystem::path& temp_path() const { return temp_path_; }
    const std::filesystem::path& final_path() const { return final_path_; }

    // fsync, close, rename onto the final name. On failure the temporary is removed.
    // Also completes a file already synced and closed by sync_and_close().
    std::expected<void, std::string> commit();
    // fsync and close, keeping the temporary for a later publish: a batch of
    // files can wait for it without holding descriptors. On failure the
    // temporary is removed and the error names it.
    std::expected<void, std::string> sync_and_close();
    // Renames a synced and closed temporary onto the final name without
    // syncing the folder (the caller syncs it once for the batch). The error
    // is the system's cause alone; the temporary is then removed.
    std::expected<void, std::string> publish_synced();
    // Close and rename without fsync, for caches that a crash may lose anyway.
    // The error is the system's cause alone; the temporary is then removed.
    std::expected<void, std::string> commit_unsynced();
    // Closes and removes the temporary.
    void discard();

private:
    AtomicFile(std::filesystem::path final_path, std::filesystem::path temp_path, int fd);
    std::filesystem::path final_path_;
    std::filesystem::path temp_path_;
    int fd_ = -1;
    bool synced_ = false;
};

// The file a write meant for `path` replaces: `path` itself, or, when it is a
// symbolic link owned by this user (or by root), the file its chain of links
// ends at, so that saving through a link updates the file it names and the
// link stays. A link someone else owns is not followed: in a shared folder it
// could aim the write at any file of this user. A chain that loops, or runs
// longer than the system follows, gives `path` back.
std::filesystem::path write_target(const std::filesystem::path& path);

// Whether `path` names anything, a link that leads nowhere included: a name a
// new file would take from someone.
bool names_an_entry(const std::filesystem::path& path);

// The system's cause at the end of an error text of this file ("create {path}:
// No space left on device" gives "No space left on device").
std::string_view error_cause(std::string_view error);

// fsync of a folder, so renames inside it are durable; failures are ignored.
void sync_folder(const std::filesystem::path& dir);

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const std::byte> bytes);

// Exclusive creation (O_CREAT|O_EXCL|O_NOFOLLOW, 0600) as a claim between processes:
// true when this call created the file, false when it already existed.
std::expected<bool, std::string> claim_file(const std::filesystem::path& path);

// For sweeps of stale temporaries: the parts of a temporary sibling's file name
// (".<name>.<pid>-<n>-<8 hex>.tmp"), the final file's name and the writer's
// process id; nothing when the name is not one of ours.
struct TempSiblingName {
    std::string_view final_name;
    int pid = 0;
};
std::optional<TempSiblingName> parse_temp_sibling(std::string_view file_name);
// The process id alone.
std::optional<int> temp_sibling_owner(std::string_view file_name);

// Removes from `dir` the regular files whose name `owner` reads a process id
// from, when that process no longer runs and the file is at least `min_age`
// old: what a program killed while it wrote left (each as large as the file it
// was writing), and nothing a writer still running, on this machine or another
// sharing the folder, could be writing. Returns how many went.
std::size_t remove_dead_temporaries(const std::filesystem::path& dir,
                                    const std::function<std::optional<long>(std::string_view)>& owner,
                                    std::chrono::seconds min_age = std::chrono::hours(1));
// The same for temporary siblings (temp_sibling_owner).
std::size_t remove_dead_temp_siblings(const std::filesystem::path& dir,
                                      std::chrono::seconds min_age = std::chrono::hours(1));

// Reads a whole file; an error names the path and the cause.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

} // namespace qm::platform
