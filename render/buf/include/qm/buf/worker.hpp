#pragma once
// The page buffer worker role: `qm-buf-worker --buf-worker PDF FOLDER` (or the
// program itself with "--buf-worker"). It opens the PDF once, then answers
// build and region commands one at a time, leaving its results as files in
// FOLDER.
#include "qm/buf/encode.hpp"
#include "qm/buf/protocol.hpp"
#include "qm/pdf/engine.hpp"

#include <filesystem>
#include <span>
#include <string>

namespace qm::platform {
class Config;
}

namespace qm::buf {

// The worker's document: its own engine table and the open document. The
// engine is called from the worker's main thread only.
struct BufWorkerDocument {
    const pdf::PdfiumApi* api = nullptr;
    FPDF_DOCUMENT doc = nullptr;
};

class BufferWorker {
public:
    BufferWorker(BufWorkerDocument doc, std::filesystem::path output_folder, EncodeSettings settings);

    // "B": the page drawn at the level, encoded and written as its tile file.
    BufferWorkerReply build_page_tiles(std::uint32_t page, std::uint8_t level);
    // "R": a rectangle of the page drawn at w x h into its region file.
    BufferWorkerReply render_page_region(const RegionCommand& region);
    // The reply to one command; nothing for "Q".
    std::optional<BufferWorkerReply> run(const BufferWorkerCommand& command);

    // Commands from `in_fd`, replies to `out_fd`, until "Q", the end of the
    // input, a line that is not UTF-8 or a failed reply write.
    void serve(int in_fd, int out_fd);

private:
    BufWorkerDocument doc_;
    std::filesystem::path folder_;
    EncodeSettings settings_;
};

// The arguments after "--buf-worker": 0 after the command loop, 1 when the
// worker could not start (fewer than two arguments: silently).
int buf_worker_main(std::span<const std::string> args, const platform::Config& cfg);

// The whole command line as main received it (argv[0], "--buf-worker", ...).
int run_buf_worker(int argc, char** argv);

} // namespace qm::buf
