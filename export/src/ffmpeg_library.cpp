/*
 * Opens the three FFmpeg libraries with dlopen and fills a table of function pointers from the
 * QM_FFMPEG lists, so a function added to a list is looked up without further code. The file names
 * carry the major versions of the headers used at build time, since types and signatures may
 * differ between major versions. ffmpeg() keeps one table for the process, while probe_ffmpeg only
 * reports whether the given names would load.
 */
#include "ffmpeg_api.hpp"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
}

#include <dlfcn.h>

#include <fmt/format.h>

namespace qm::exporter {
namespace {

std::string loader_error(const std::string& fallback) {
    const char* text = dlerror();
    return text ? std::string(text) : fallback;
}

std::expected<void*, std::string> open_library(const std::string& name) {
    // Clears any older error, so that the text read after a failure belongs to this call.
    dlerror();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(loader_error(fmt::format("{}: cannot be opened", name)));
    return handle;
}

// Does nothing once error is set, so a chain of lookups reports the first missing symbol.
template <typename F>
bool find(void* handle, const char* name, const std::string& library, F& slot, std::string& error) {
    if (!error.empty()) return false;
    dlerror();
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot) error = loader_error(fmt::format("{}: undefined symbol: {}", library, name));
    return slot != nullptr;
}

// Opens the three libraries (each with what it needs) and fills the table.
// Handles of a failed attempt are not closed: closing FFmpeg is never safe
// once any of it ran, and a failed attempt leaves at most a few mappings.
std::expected<FfmpegApi, std::string> load(const FfmpegLibraryNames& names) {
    auto util = open_library(names.avutil);
    if (!util) return std::unexpected(util.error());
    auto codec = open_library(names.avcodec);
    if (!codec) return std::unexpected(codec.error());
    auto format = open_library(names.avformat);
    if (!format) return std::unexpected(format.error());
    FfmpegApi api;
    std::string error;
// Pastes the short library name into the matching names field, and uses the function's name both
// as text and as the slot to fill.
#define QM_FFMPEG_FIND(lib, name) find(*lib, #name, names.av##lib, api.name, error);
#define QM_FFMPEG_FIND_UTIL(name) QM_FFMPEG_FIND(util, name)
#define QM_FFMPEG_FIND_CODEC(name) QM_FFMPEG_FIND(codec, name)
#define QM_FFMPEG_FIND_FORMAT(name) QM_FFMPEG_FIND(format, name)
    QM_FFMPEG_AVUTIL(QM_FFMPEG_FIND_UTIL)
    QM_FFMPEG_AVCODEC(QM_FFMPEG_FIND_CODEC)
    QM_FFMPEG_AVFORMAT(QM_FFMPEG_FIND_FORMAT)
#undef QM_FFMPEG_FIND_FORMAT
#undef QM_FFMPEG_FIND_CODEC
#undef QM_FFMPEG_FIND_UTIL
#undef QM_FFMPEG_FIND
    if (!error.empty()) return std::unexpected(error);
    return api;
}

} // namespace

FfmpegLibraryNames ffmpeg_library_names() {
    return {
        .avutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        .avcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        .avformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    };
}

std::expected<void, std::string> probe_ffmpeg(const FfmpegLibraryNames& names) {
    auto api = load(names);
    if (!api) return std::unexpected(api.error());
    return {};
}

std::expected<const FfmpegApi*, std::string> ffmpeg() {
    // A function-local static is initialised once even with concurrent callers, and the pointer
    // returned below stays valid until the process exits.
    static const std::expected<FfmpegApi, std::string> loaded = load(ffmpeg_library_names());
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

} // namespace qm::exporter
