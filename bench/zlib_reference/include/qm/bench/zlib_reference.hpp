/*
 * Times one pass that compresses the JSON and then the PDF as a single continuous deflate stream,
 * with file reading and writing inside the measured span. One lambda feeds each piece through a
 * shared stream state and output buffer, and a last call without input ends the stream.
 */
#pragma once
// The reference a project writer is timed against: raw deflate at level 6 of
// the project's JSON and then its PDF, streamed in 8 KiB blocks into a file.
#include <zlib.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qm::bench {

struct DeflateRun {
    double seconds = 0;
    std::size_t bytes = 0;  // written to the file
};

inline DeflateRun deflate_reference(const std::string& json, const std::filesystem::path& pdf,
                                    const std::filesystem::path& out_path)
{
    const auto t = std::chrono::steady_clock::now();
    DeflateRun run;
    std::ofstream out(out_path, std::ios::binary);
    z_stream z{};
    // Negative window bits give raw deflate with a 32 KiB window and no zlib header or checksum.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> obuf(8192);
    const auto pump = [&](const char* data, std::size_t n, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(n);
        // A full output block may mean more is pending, so deflate runs again until it leaves
        // room; by then the input is used up and its buffer can be refilled.
        do {
            z.next_out = obuf.data();
            z.avail_out = static_cast<uInt>(obuf.size());
            deflate(&z, flush);
            const std::size_t have = obuf.size() - z.avail_out;
            out.write(reinterpret_cast<const char*>(obuf.data()), static_cast<std::streamsize>(have));
            run.bytes += have;
        } while (z.avail_out == 0);
    };
    pump(json.data(), json.size(), Z_NO_FLUSH);
    std::ifstream in(pdf, std::ios::binary);
    std::vector<char> ibuf(8192);
    // A short last block fails the read yet still holds data: 10000 bytes arrive as 8192, then
    // 1808 through gcount().
    while (in.read(ibuf.data(), static_cast<std::streamsize>(ibuf.size())) || in.gcount() > 0)
        pump(ibuf.data(), static_cast<std::size_t>(in.gcount()), Z_NO_FLUSH);
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    // Closed before the clock is read, so flushing the stream's buffer counts too.
    out.close();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    return run;
}

} // namespace qm::bench
