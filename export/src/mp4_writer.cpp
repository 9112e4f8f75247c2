// The FFmpeg side of the MP4 export: libx264 into the MP4 muxer, fed yuv420p
// frames split from our NV12 buffers. FFmpeg is reached through the table of
// ffmpeg_api.hpp, opened on the first writer.
#include "qm/export/mp4.hpp"

#include "ffmpeg_api.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace qm::exporter {

// Encodes a run of pictures into an MP4 file through a descriptor the caller already has open.
// create_mp4_writer sets up muxer, encoder and two frames and writes the header; pictures are then
// converted into the current or the spare frame, a swap makes the spare current, and
// write_mp4_picture sends the current one with its time. finalize_mp4 must come last, since it
// drains the encoder and writes the trailer. The struct owns these FFmpeg objects, and its
// destructor copes with members still null, so setup can return early at any step.
struct Mp4Writer {
    const FfmpegApi& av;
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;  // the picture encoded by write_mp4_picture
    AVFrame* spare = nullptr;  // the one filled beside it
    AVPacket* packet = nullptr;
    std::uint32_t width = 0;   // of the NV12 input
    std::uint32_t height = 0;
    std::uint32_t fps = 1;

    explicit Mp4Writer(const FfmpegApi& api) : av(api) {}
    ~Mp4Writer() {
        av.av_packet_free(&packet);
        av.av_frame_free(&frame);
        av.av_frame_free(&spare);
        av.avcodec_free_context(&encoder);
        if (format) {
            if (format->pb) av.avio_closep(&format->pb);
            av.avformat_free_context(format);
        }
    }
};

void Mp4WriterDeleter::operator()(Mp4Writer* w) const { delete w; }

namespace {

// FFmpeg's log callback carries no user pointer, so log_line reaches the function table through
// this global.
const FfmpegApi* log_api = nullptr;  // set once, before the callback is installed

// FFmpeg's own messages at error level, as "[mp4] " lines on standard error.
void log_line(void* avcl, int level, const char* fmt_text, va_list args) {
    // Higher levels are less severe. A custom callback receives messages whatever av_log_set_level
    // says, so the filter has to be here.
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    int print_prefix = 1;
    // Text longer than the buffer is cut and loses its newline, which is why one is added below
    // when missing.
    log_api->av_log_format_line2(avcl, level, fmt_text, args, line, sizeof line, &print_prefix);
    std::string out = std::string("[mp4] ") + line;
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void install_log_once(const FfmpegApi& av) {
    static std::once_flag once;
    std::call_once(once, [&av] {
        log_api = &av;
        av.av_log_set_level(AV_LOG_ERROR);
        av.av_log_set_callback(log_line);
    });
}

// The result converts to an expected of any value type, so setup, writing and finishing share it.
std::unexpected<std::string> step_error(std::string_view step, int code) {
    return std::unexpected(fmt::format("{}: {}", step, av_error_text(code)));
}

// Sends one frame (or the drain signal) and writes every packet that comes out.
int encode_and_write(Mp4Writer& w, const AVFrame* frame) {
    const FfmpegApi& av = w.av;
    int rc = av.avcodec_send_frame(w.encoder, frame);
    if (rc < 0) return rc;
    // One frame may yield no packet, while the encoder buffers, or several. EAGAIN (more input
    // needed) and EOF (fully drained) are the two normal ends; emptying the encoder each time
    // keeps the next send from being refused.
    for (;;) {
        rc = av.avcodec_receive_packet(w.encoder, w.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        // The muxer may choose another stream clock when the header is written. With a stream
        // clock of 1/15360, pts 1 at 30 fps becomes 512.
        av.av_packet_rescale_ts(w.packet, w.encoder->time_base, w.stream->time_base);
        w.packet->stream_index = w.stream->index;
        rc = av.av_interleaved_write_frame(w.format, w.packet);  // takes the packet's data
        if (rc < 0) return rc;
    }
}

} // namespace

// hardware_concurrency may return 0 when the count is unknown, which gives 1 here; 2 stays 2 and
// 16 becomes 3.
unsigned mp4_encoder_threads(unsigned processors) { return std::clamp(processors, 1u, 3u); }

unsigned mp4_writer_threads(const Mp4Writer& writer) {
    return static_cast<unsigned>(std::max(writer.encoder->thread_count, 0));
}

// Works without FFmpeg too, falling back to the bare number. The code is also shown as unsigned
// hex: -22 ends in (0xFFFFFFEA).
std::string av_error_text(int code) {
    char message[AV_ERROR_MAX_STRING_SIZE] = {};
    if (auto av = ffmpeg()) (*av)->av_strerror(code, message, sizeof message);
    else std::snprintf(message, sizeof message, "Error number %d occurred", code);
    return fmt::format("{} (0x{:08X})", message, static_cast<std::uint32_t>(code));
}

// Opening the /proc path gives FFmpeg a descriptor of its own, so fd stays the caller's to sync
// and close. Each early return destroys the partly built writer through its deleter.
std::expected<Mp4WriterPtr, std::string> create_mp4_writer(int fd, std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t fps, std::uint32_t bitrate) {
    auto api = ffmpeg();
    if (!api) return std::unexpected(fmt::format("MFCreateSinkWriterFromURL: {}", api.error()));
    const FfmpegApi& av = **api;
    install_log_once(av);
    // The rate becomes the denominator of the time base, which must not be zero.
    if (fps == 0) fps = 1;
    Mp4WriterPtr w(new Mp4Writer(av));
    w->width = width;
    w->height = height;
    w->fps = fps;
    // Only our own descriptor is ever opened: a user's path never reaches FFmpeg as a URL.
    const std::string url = fmt::format("file:/proc/self/fd/{}", fd);
    int rc = av.avformat_alloc_output_context2(&w->format, nullptr, "mp4", nullptr);
    if (rc < 0 || !w->format) return step_error("MFCreateSinkWriterFromURL", rc < 0 ? rc : AVERROR(ENOMEM));
    // The format context frees this string itself, so it has to be allocated by FFmpeg.
    w->format->protocol_whitelist = av.av_strdup("file");
    AVDictionary* io_options = nullptr;
    av.av_dict_set(&io_options, "protocol_whitelist", "file", 0);
    rc = av.avio_open2(&w->format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io_options);
    av.av_dict_free(&io_options);
    if (rc < 0) return step_error("MFCreateSinkWriterFromURL", rc);

    const AVCodec* codec = av.avcodec_find_encoder_by_name("libx264");
    if (!codec) return step_error("MFCreateMediaType", AVERROR_ENCODER_NOT_FOUND);

    w->stream = av.avformat_new_stream(w->format, nullptr);
    w->encoder = av.avcodec_alloc_context3(codec);
    if (!w->stream || !w->encoder) return step_error("AddStream(H264)", AVERROR(ENOMEM));

    AVCodecContext* c = w->encoder;
    // For a width of 1281 the encoder gets 1280, while w->width keeps 1281 as the row length of
    // the input.
    c->width = static_cast<int>(width & ~1u);  // 4:2:0 needs even sizes
    c->height = static_cast<int>(height & ~1u);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, static_cast<int>(fps)};
    c->framerate = AVRational{static_cast<int>(fps), 1};
    // At most two seconds between keyframes: 60 frames at 30 fps.
    c->gop_size = static_cast<int>(2 * fps);
    if (bitrate != 0) c->bit_rate = bitrate;
    c->field_order = AV_FIELD_PROGRESSIVE;
    // These four fields only label the stream and convert nothing, so they must agree with the
    // conversion that filled the planes, or players show shifted colours.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    // Flags, preset and thread count take effect when the codec is opened, so they are set before
    // avcodec_open2.
    if (w->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av.av_opt_set(c->priv_data, "preset", "veryfast", 0);
    c->thread_count = static_cast<int>(mp4_encoder_threads(std::thread::hardware_concurrency()));
    rc = av.avcodec_open2(c, codec, nullptr);
    if (rc < 0) return step_error("SetInputMediaType(NV12)", rc);
    // Copied only after opening, because the encoder creates its global headers then and the muxer
    // needs them for the file header.
    rc = av.avcodec_parameters_from_context(w->stream->codecpar, c);
    if (rc < 0) return step_error("SetInputMediaType(NV12)", rc);
    w->stream->time_base = c->time_base;
    w->stream->avg_frame_rate = c->framerate;
    w->stream->r_frame_rate = c->framerate;

    w->frame = av.av_frame_alloc();
    w->spare = av.av_frame_alloc();
    w->packet = av.av_packet_alloc();
    if (!w->frame || !w->spare || !w->packet) return step_error("SetInputMediaType(NV12)", AVERROR(ENOMEM));
    for (AVFrame* f : {w->frame, w->spare}) {
        f->format = c->pix_fmt;
        f->width = c->width;
        f->height = c->height;
        rc = av.av_frame_get_buffer(f, 0);
        if (rc < 0) return step_error("SetInputMediaType(NV12)", rc);
    }

    rc = av.avformat_write_header(w->format, nullptr);
    if (rc < 0) return step_error("BeginWriting", rc);
    return w;
}

// Splits an NV12 buffer into the current frame's three planes and sends it. The duration is
// ignored; timing comes from the time alone.
std::expected<void, std::string> write_mp4_frame(Mp4Writer& w, std::span<const std::uint8_t> nv12,
                                                 std::uint64_t time, std::uint64_t /*duration*/) {
    const FfmpegApi& av = w.av;
    const std::size_t W = w.width, H = w.height;
    const std::size_t cw = W / 2, ch = H / 2;
    // For 1281x721 this asks for 923601 luma bytes plus 360 * 640 * 2 = 460800 chroma bytes.
    if (nv12.size() < W * H + ch * cw * 2) return step_error("WriteSample", AVERROR(EINVAL));
    int rc = av.av_frame_make_writable(w.frame);  // the encoder may still hold the last one
    if (rc < 0) return step_error("WriteSample", rc);
    AVFrame* f = w.frame;
    const std::size_t ew = static_cast<std::size_t>(f->width), eh = static_cast<std::size_t>(f->height);
    // Copied row by row because FFmpeg may pad its rows. Source rows advance by the full input
    // width, so an odd last column is skipped.
    for (std::size_t y = 0; y < eh; ++y) std::memcpy(f->data[0] + y * f->linesize[0], nv12.data() + y * W, ew);
    const std::uint8_t* chroma = nv12.data() + W * H;
    for (std::size_t r = 0; r < eh / 2; ++r) {
        const std::uint8_t* pairs = chroma + r * cw * 2;
        std::uint8_t* u = f->data[1] + r * f->linesize[1];
        std::uint8_t* v = f->data[2] + r * f->linesize[2];
        for (std::size_t c = 0; c < ew / 2; ++c) {
            u[c] = pairs[2 * c];
            v[c] = pairs[2 * c + 1];
        }
    }
    return write_mp4_picture(w, time);
}

namespace {

// Changes only the given frame, so one frame can be filled while the other is being encoded. The
// plane pointers must be read after av_frame_make_writable, which may move the frame to new
// buffers.
std::expected<void, std::string> convert_into(const Mp4Writer& w, AVFrame* f, const SlideBitmap& image) {
    if (image.width != w.width || image.height != w.height ||
        image.pixels.size() < std::size_t{image.width} * image.height * 4)
        return step_error("WriteSample", AVERROR(EINVAL));
    int rc = w.av.av_frame_make_writable(f);  // the encoder may still hold it
    if (rc < 0) return step_error("WriteSample", rc);
    rgba_to_yuv420(image, {.luma = f->data[0], .luma_stride = static_cast<std::size_t>(f->linesize[0]),
                           .cb = f->data[1], .cr = f->data[2],
                           .chroma_stride = static_cast<std::size_t>(f->linesize[1]), .chroma_step = 1,
                           .width = static_cast<std::uint32_t>(f->width),
                           .height = static_cast<std::uint32_t>(f->height)});
    return {};
}

} // namespace

std::expected<void, std::string> set_mp4_picture(Mp4Writer& w, const SlideBitmap& image) {
    return convert_into(w, w.frame, image);
}

// export_mp4 runs this on a helper thread while write_mp4_picture encodes the current frame.
std::expected<void, std::string> set_spare_mp4_picture(Mp4Writer& w, const SlideBitmap& image) {
    return convert_into(w, w.spare, image);
}

// Exchanges pointers without copying pixels. No conversion or encoding may be running on this
// writer meanwhile; export_mp4 waits for its helper first. The former picture becomes the spare
// and is overwritten by the next conversion.
void use_spare_mp4_picture(Mp4Writer& w) { std::swap(w.frame, w.spare); }

// At 30 fps a frame lasts 333333 units, so frame 3 has time 999999; times 30 over 10,000,000 that
// is 2.999997, which rounds to pts 3. Truncation would give 2 and collide with the frame before.
std::expected<void, std::string> write_mp4_picture(Mp4Writer& w, std::uint64_t time) {
    AVFrame* f = w.frame;
    // 100-ns times on a 1/fps clock: frame m lands on pts m. The encoder takes
    // its own reference, so the same picture can be sent again unchanged.
    f->pts = w.av.av_rescale_rnd(static_cast<std::int64_t>(time), w.fps, 10'000'000, AV_ROUND_NEAR_INF);
    const int rc = encode_and_write(w, f);
    if (rc < 0) return step_error("WriteSample", rc);
    return {};
}

// Takes ownership, so the writer is gone afterwards even on failure. The null frame drains the
// delayed packets, which must be written before the trailer.
std::expected<void, std::string> finalize_mp4(Mp4WriterPtr writer) {
    if (!writer) return step_error("Finalize", AVERROR(EINVAL));
    const FfmpegApi& av = writer->av;
    int rc = encode_and_write(*writer, nullptr);
    if (rc < 0) return step_error("Finalize", rc);
    rc = av.av_write_trailer(writer->format);
    if (rc < 0) return step_error("Finalize", rc);
    // Closing here reports a failed final flush, which the destructor would ignore. It also nulls
    // pb, so the destructor does not close it again.
    rc = av.avio_closep(&writer->format->pb);
    if (rc < 0) return step_error("Finalize", rc);
    return {};
}

} // namespace qm::exporter
