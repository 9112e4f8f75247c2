#pragma once
// A document's lock: an exclusive flock on a file in the shared lock folder,
// held for as long as the value lives. The descriptor is close-on-exec, so no
// child process or new window inherits the hold; a killed holder's lock is
// dropped by the kernel and the next claim succeeds.
#include <expected>
#include <filesystem>
#include <string>

namespace qm::platform {

class DocumentLock {
public:
    DocumentLock() = default;
    DocumentLock(DocumentLock&& other) noexcept;
    DocumentLock& operator=(DocumentLock&& other) noexcept;
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    ~DocumentLock();

    bool held() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }

private:
    friend std::expected<DocumentLock, std::string> claim_lock(const std::filesystem::path& file);
    int fd_ = -1;
    std::filesystem::path path_;
};

// Creates the folder when missing; the file is made 0600 and never followed
// through a symbolic link. Error "busy" when another process holds it, else
// "lock {path}: {system error}".
std::expected<DocumentLock, std::string> claim_lock(const std::filesystem::path& file);

inline constexpr std::string_view k_lock_busy = "busy";

} // namespace qm::platform
