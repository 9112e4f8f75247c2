#pragma once
// The page buffer's folders: a root, one instance folder per running program
// holding a locked ".lock" file, and one tile folder per document inside it.
// Instances coordinate only through those locks: a sweep removes the folders
// whose lock nobody holds.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::platform {
class Config;
}

namespace qm::buf {

// QM_BUF_ROOT/Quillmere_buf when QM_BUF_ROOT is set, else the private cache
// root's Quillmere_buf. The root itself is not created here.
std::expected<std::filesystem::path, std::string> buffer_root(const platform::Config& cfg);

// "s{pid}-{ns}": the instance folder's name; only such names are ever swept.
std::string instance_dir_name(long pid, std::chrono::system_clock::time_point now);
bool is_instance_dir_name(std::string_view name);

// "d{signature:016x}": a document's tile folder.
std::string tile_folder_name(std::uint64_t signature);

// Removes the instance folders of ended instances: real folders (never a link)
// named s<digits>-<digits> whose ".lock" can be locked, or that have no lock
// file and were last written more than 15 s before `now`. Returns how many.
// Never throws: a root that cannot be listed gives 0, and a listing that fails
// part-way is read again (twice at most), each name looked at once.
std::uint64_t sweep_stale_buffer_dirs(const std::filesystem::path& root,
                                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// This instance's folder, its ".lock" held open and locked for the value's life.
class BufferInstanceDir {
public:
    BufferInstanceDir() = default;
    BufferInstanceDir(BufferInstanceDir&& other) noexcept;
    BufferInstanceDir& operator=(BufferInstanceDir&& other) noexcept;
    BufferInstanceDir(const BufferInstanceDir&) = delete;
    BufferInstanceDir& operator=(const BufferInstanceDir&) = delete;
    // Deletes the folder (as remove()).
    ~BufferInstanceDir();

    const std::filesystem::path& path() const { return path_; }
    bool held() const { return lock_fd_ >= 0; }

    // Releases the lock, then removes the folder, trying up to 20 times
    // `retry` apart; a folder that stays is reported once on standard error.
    void remove(std::chrono::milliseconds retry = std::chrono::milliseconds(100));

private:
    friend std::expected<BufferInstanceDir, std::string> create_buffer_instance_dir(const std::filesystem::path&);
    int lock_fd_ = -1;
    std::filesystem::path path_;
};

// Creates the root (private, 0700), sweeps it, then makes and locks this
// instance's folder. The error is the system's, naming the path.
std::expected<BufferInstanceDir, std::string> create_buffer_instance_dir(const std::filesystem::path& root);

} // namespace qm::buf
