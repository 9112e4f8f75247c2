#pragma once
// The FFmpeg functions the video writer calls, found in libraries opened at
// run time (see qm/export/ffmpeg_library.hpp). Only the headers are used at
// build time, so the types are FFmpeg's own.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include "qm/export/ffmpeg_library.hpp"

#include <expected>
#include <string>

namespace qm::exporter {

#define QM_FFMPEG_AVUTIL(X)                                                                                    \
    X(av_dict_free) X(av_dict_set) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer)                  \
    X(av_frame_make_writable) X(av_log_format_line2) X(av_log_set_callback) X(av_log_set_level) X(av_opt_set) \
    X(av_rescale_rnd) X(av_strdup) X(av_strerror)
#define QM_FFMPEG_AVCODEC(X)                                                                                    \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(avcodec_alloc_context3)                     \
    X(avcodec_find_encoder_by_name) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context) \
    X(avcodec_receive_packet) X(avcodec_send_frame)
#define QM_FFMPEG_AVFORMAT(X)                                                                                   \
    X(av_interleaved_write_frame) X(av_write_trailer) X(avformat_alloc_output_context2)                        \
    X(avformat_free_context) X(avformat_new_stream) X(avformat_write_header) X(avio_closep) X(avio_open2)

struct FfmpegApi {
#define QM_FFMPEG_FIELD(name) decltype(&::name) name = nullptr;
    QM_FFMPEG_AVUTIL(QM_FFMPEG_FIELD)
    QM_FFMPEG_AVCODEC(QM_FFMPEG_FIELD)
    QM_FFMPEG_AVFORMAT(QM_FFMPEG_FIELD)
#undef QM_FFMPEG_FIELD
};

// The libraries of ffmpeg_library_names(), opened once for the process (they
// stay open: FFmpeg keeps process-wide state such as the log callback).
// A failure is kept too and given to every later caller.
std::expected<const FfmpegApi*, std::string> ffmpeg();

} // namespace qm::exporter
