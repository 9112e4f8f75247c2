#pragma once
// The slides as a looping H.264 video in an MP4 file, for a TV: each slide is
// held, then changes to the next with the project's transition, the last one
// back to the first. Frames are converted from RGBA to NV12 on the CPU and
// encoded by libx264 through FFmpeg. The file is written to a hidden sibling
// and appears under its name only when complete.
#include "qm/core/model.hpp"
#include "qm/export/bitmap.hpp"
#include "qm/export/compositor.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm::exporter {

class TextFonts;

using Mp4Progress = std::function<void(const std::string& stage, std::uint64_t done, std::uint64_t total)>;

struct Mp4Options {
    std::string transition = "slide";
    std::shared_ptr<const Mp4Progress> progress;
    std::uint32_t fps = 30;  // 0 counts as 1
    float seconds_per_slide = 3.0f;
    std::uint32_t bitrate = 8'000'000;
    // Called before frame m is written; an error ends the export with it
    // (lets tests fail an export half-way through).
    std::function<std::expected<void, std::string>(std::uint64_t m)> before_frame;
    // Asked once the video is finished and synced, right before it is renamed
    // onto the destination: false ends the export as stopped. Empty: the
    // export's own claim (claim_publish).
    std::function<bool()> may_publish;
};

// The frame size of a video of slides asked for at width × height: the
// compositor's size of the slides (fit_output_size), each side then taken
// down to an even number, as H.264 in 4:2:0 needs. 8192 × 4608 gives
// 7680 × 4320, 321 × 181 gives 320 × 180.
OutputSize mp4_frame_size(std::uint32_t width, std::uint32_t height);

struct FrameSchedule {
    std::uint64_t frame_duration = 0;  // 100-ns units
    std::uint64_t transition_frames = 0;
    std::uint64_t slide_frames = 0;
    std::uint64_t hold_frames = 0;
    std::uint64_t frames_per_slide = 0;
    std::uint64_t total_frames = 0;
};

FrameSchedule frame_schedule(std::uint32_t fps, float seconds_per_slide, std::uint64_t slide_count);

// Whether the "[mp4] compose i/n (p%)" line is written after slide i + 1 of n:
// for the last slide and whenever the percentage crosses a multiple of 5.
bool compose_line_due(std::uint64_t i, std::uint64_t n);

// W × H luma bytes, then ⌊H/2⌋ rows of ⌊W/2⌋ (Cb, Cr) pairs; BT.601 limited
// range, truncated. The buffer grows with zeros when short and is never shrunk.
void rgba_to_nv12(const SlideBitmap& image, std::vector<std::uint8_t>& buffer);

// Where rgba_to_yuv420 puts a frame: `width` × `height` luma bytes (at most
// the image's size), and the Cb and Cr of each whole 2 × 2 block, `chroma_step`
// bytes apart in a row (2 with cr = cb + 1 interleaves them as NV12).
struct Yuv420Target {
    std::uint8_t* luma = nullptr;
    std::size_t luma_stride = 0;
    std::uint8_t* cb = nullptr;
    std::uint8_t* cr = nullptr;
    std::size_t chroma_stride = 0;
    std::size_t chroma_step = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// The same values as rgba_to_nv12, written to separate planes.
void rgba_to_yuv420(const SlideBitmap& image, const Yuv420Target& target);

// The FFmpeg writer: one H.264 stream in an MP4 container, fed NV12 frames.
struct Mp4Writer;
struct Mp4WriterDeleter {
    void operator()(Mp4Writer* w) const;
};
using Mp4WriterPtr = std::unique_ptr<Mp4Writer, Mp4WriterDeleter>;

// Frame threads of the H.264 encoder. Each one holds its own padded pictures
// (about 23 MB at 1080p), and the held slides of a video are cheap to encode:
// past three threads the export gets no faster, only larger (x264's own
// choice, 1.5 per processor, took 565 MB on ten processors). Never more
// threads than processors.
unsigned mp4_encoder_threads(unsigned processors);

// Writes into the open descriptor `fd` (reached as "file:/proc/self/fd/N",
// with only the file protocol allowed). An odd W or H is encoded at the even
// size below. Errors keep the step names: "MFCreateSinkWriterFromURL: {}",
// "MFCreateMediaType: {}", "AddStream(H264): {}", "SetInputMediaType(NV12): {}",
// "BeginWriting: {}".
std::expected<Mp4WriterPtr, std::string> create_mp4_writer(int fd, std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t fps, std::uint32_t bitrate);
// The frame threads the writer's encoder was opened with.
unsigned mp4_writer_threads(const Mp4Writer& writer);
// One NV12 frame of the writer's W × H at `time` (100-ns units): "WriteSample: {}".
std::expected<void, std::string> write_mp4_frame(Mp4Writer& writer, std::span<const std::uint8_t> nv12,
                                                 std::uint64_t time, std::uint64_t duration);
// The writer keeps the picture it last encoded: set_mp4_picture converts an
// RGBA image of the writer's W × H into it (the bytes rgba_to_nv12 gives),
// and write_mp4_picture encodes it at `time`, as often as the picture repeats.
// Errors: "WriteSample: {}".
std::expected<void, std::string> set_mp4_picture(Mp4Writer& writer, const SlideBitmap& image);
std::expected<void, std::string> write_mp4_picture(Mp4Writer& writer, std::uint64_t time);
// A second picture: set_spare_mp4_picture may fill it on another thread while
// write_mp4_picture encodes the first; use_spare_mp4_picture (never beside
// either) makes it the one encoded, the two changing places.
std::expected<void, std::string> set_spare_mp4_picture(Mp4Writer& writer, const SlideBitmap& image);
void use_spare_mp4_picture(Mp4Writer& writer);
// Drains the encoder and writes the trailer: "Finalize: {}". The writer is released in every case.
std::expected<void, std::string> finalize_mp4(Mp4WriterPtr writer);

// An FFmpeg error as "<message> (0x%08X)".
std::string av_error_text(int code);

// Number of frames written, or the first error: "Xuất MP4 đang chạy — đợi hoàn
// tất rồi thử lại", "dự án không có slide", "trùng PDF gốc" (the destination
// names the source PDF), "mở {}: {}", "compose slide {}: {}"
// (slide from 0), "ghi {}: {}", a writer step's text, "rename {}: {}". On any
// failure the destination is left as it was and no temporary remains.
std::expected<std::uint64_t, std::string> export_mp4(const std::string& source_path,
                                                     const std::vector<core::Slide>& slides, std::uint32_t width,
                                                     std::uint32_t height, TextFonts& fonts,
                                                     const std::filesystem::path& destination,
                                                     const Mp4Options& options,
                                                     const RegionReader& region_reader = {});

} // namespace qm::exporter
