#pragma once
// A file held open by the document it was opened for. While the holder lives,
// `read_path` names the file as it was opened, even once its name has been
// moved, deleted or given to another file: readers open it afresh through that
// name (each with its own offset), so the bytes a window works on stay the
// ones it showed. The descriptor is close-on-exec.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// What a file's bytes were at one moment, cheaply: its size and a digest of
// its first and last 16 KiB, where a PDF's header, trailer, document id and
// cross-reference data sit, so a PDF cut short, grown or written again gives
// another one; renaming or moving it does not. The time of the last write is
// left out: a touch, or a sync tool writing the same bytes back, would
// otherwise count as a change that no save could ever get past, and a PDF put
// back as it was in place would not count as the same.
struct FileFingerprint {
    std::int64_t size = 0;
    std::uint64_t digest = 0;
    bool operator==(const FileFingerprint&) const = default;
};
// Nothing when the descriptor cannot be read.
std::optional<FileFingerprint> fingerprint_of(int fd);

class HeldFile {
public:
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();

    // Null when the path cannot be opened for reading or is not a regular file.
    static std::shared_ptr<const HeldFile> open(const std::filesystem::path& path);

    // The name the file was opened under.
    const std::filesystem::path& path() const { return path_; }
    // The descriptor, for readers by position; owned by this value.
    int fd() const { return fd_; }
    // A name that opens the held file itself, valid while this value lives,
    // in this process and in the processes it starts (same user).
    std::filesystem::path read_path() const;
    // The name it was opened under while that still names it, else `read_path`.
    std::filesystem::path reading_path() const;
    // `text` (a reader's failure) naming the file as the user knows it.
    std::string named_for_user(std::string text) const;
    // Whether the held file itself (not its name) was cut short, grown or
    // written with other bytes since it was opened (FileFingerprint): another
    // program rewrote it in place. Also true when it can no longer be read.
    // This program never writes a file it holds.
    bool changed_since_open() const;

private:
    HeldFile(std::filesystem::path path, int fd, unsigned long dev, unsigned long ino, FileFingerprint opened_as)
        : path_(std::move(path)), fd_(fd), dev_(dev), ino_(ino), opened_as_(opened_as) {}
    std::filesystem::path path_;
    int fd_ = -1;
    unsigned long dev_ = 0;
    unsigned long ino_ = 0;
    FileFingerprint opened_as_;
};

// `text` with each mention of `read_path` given back as `name`: a reader's
// failure names the file it opened, and /proc/<pid>/fd/<n> means nothing to
// the person reading the message.
std::string named_for_user(std::string text, std::string_view read_path, std::string_view name);

} // namespace qm::platform
