#pragma once
// FFmpeg is opened on the first video export, not when the program starts:
// its libraries and the ones they pull in would otherwise be loaded and
// relocated before main on every start, for a feature most runs never use.
#include <expected>
#include <string>

namespace qm::exporter {

// The shared libraries of the FFmpeg this program was compiled against.
struct FfmpegLibraryNames {
    std::string avutil;
    std::string avcodec;
    std::string avformat;
};

FfmpegLibraryNames ffmpeg_library_names();

// Opens the libraries and finds every function the video writer calls; the
// loader's own message when one of them is missing or lacks a function.
std::expected<void, std::string> probe_ffmpeg(const FfmpegLibraryNames& names);

} // namespace qm::exporter
