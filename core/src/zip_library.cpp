/*
 * Binds the libzip functions at run time and keeps the outcome for the life of the process. The
 * first call to open_libzip or libzip runs load through the static in loaded; later calls reuse
 * that result, a failure included.
 */
#include "zip_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

namespace qm::core {
namespace {

std::string loader_error(const std::string& fallback) {
    const char* text = dlerror();
    return text ? std::string(text) : fallback;
}

// A handle of a failed attempt is not closed: a few mappings, and nothing of
// the library ran but its constructors.
std::expected<ZipApi, std::string> load() {
    // Reading dlerror clears it, so a message from an earlier, unrelated call cannot be taken for
    // this one's.
    dlerror();
    void* handle = dlopen(QM_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(loader_error(QM_LIBZIP_SONAME ": cannot be opened"));
    ZipApi api;
    std::string error;
// The first missing name fills error, and the remaining lookups then do nothing, so the message
// names that one.
#define QM_LIBZIP_FIND(name)                                                                      \
    if (error.empty()) {                                                                          \
        dlerror();                                                                                \
        api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));                    \
        if (!api.name) error = loader_error(QM_LIBZIP_SONAME ": undefined symbol: " #name);       \
    }
    QM_LIBZIP_FUNCTIONS(QM_LIBZIP_FIND)
#undef QM_LIBZIP_FIND
    if (!error.empty()) return std::unexpected(error);
    return api;
}

const std::expected<ZipApi, std::string>& loaded() {
    static const std::expected<ZipApi, std::string> api = load();
    return api;
}

} // namespace

std::expected<void, std::string> open_libzip() {
    if (!loaded()) return std::unexpected(fmt::format("zip: {}", loaded().error()));
    return {};
}

const ZipApi& libzip() { return *loaded(); }

} // namespace qm::core
