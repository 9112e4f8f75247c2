/*
 * Puts a readdir of its own in front of the C library's, so that a test can make the listing of
 * one folder break off with an I/O error. fail_listing sets the folder, the entries to let through
 * and the number of failures; other listings pass straight on. The fault is shared by all threads
 * under one lock.
 */
#include "qm/fixtures/listing_fault.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

namespace qm::fixtures {
namespace {

struct Fault {
    std::string folder;  // as the kernel names it
    int entries = 0;
    int times = 0;
    int failures = 0;
    DIR* listing = nullptr;  // the listing being counted
    int read = 0;
};

std::mutex& fault_lock()
{
    static std::mutex m;
    return m;
}
Fault& fault()
{
    static Fault f;
    return f;
}
// Read without the lock, so listings pay almost nothing while no fault is set.
std::atomic<bool> armed{false};

std::string folder_of(DIR* dir)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", ::dirfd(dir));
    char target[PATH_MAX];
    // readlink adds no terminating zero, so the length comes from n. A failure gives an empty
    // string, which matches no canonical path.
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

using Readdir = dirent* (*)(DIR*);
Readdir next_readdir()
{
    // RTLD_NEXT skips this program's own readdir, which would otherwise call itself without end.
    static const Readdir next = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    return next;
}

} // namespace

void fail_listing(const std::filesystem::path& folder, int entries, int times)
{
    std::lock_guard g(fault_lock());
    // canonical resolves symbolic links to match the kernel's name, and throws for a missing
    // folder before anything is armed.
    fault() = Fault{std::filesystem::canonical(folder).string(), entries, times};
    armed = true;
}

int listing_failures()
{
    std::lock_guard g(fault_lock());
    return fault().failures;
}

void clear_listing_fault()
{
    std::lock_guard g(fault_lock());
    armed = false;
    // Also zeroes the failure count, so read listing_failures first.
    fault() = Fault{};
}

} // namespace qm::fixtures

// Every readdir of this program comes here first.
extern "C" struct dirent* readdir(DIR* dir)
{
    using namespace qm::fixtures;
    if (!armed.load())
        return next_readdir()(dir);
    std::lock_guard g(fault_lock());
    Fault& f = fault();
    if (f.times <= 0 || folder_of(dir) != f.folder)
        return next_readdir()(dir);
    if (dir != f.listing) {
        f.listing = dir;
        f.read = 0;
    }
    // With entries = 2, two calls succeed and the third fails; "." and ".." count too.
    if (f.read >= f.entries) {
        --f.times;
        ++f.failures;
        f.listing = nullptr;
        // A null alone means the end of the listing; only errno marks it as an error.
        errno = EIO;
        return nullptr;
    }
    dirent* entry = next_readdir()(dir);
    if (entry)
        ++f.read;
    else
        f.listing = nullptr;  // listed to its end: a new listing may get this address
    return entry;
}
