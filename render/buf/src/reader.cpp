/*
 * Reads tile files and decodes a pixel rectangle out of them. The header and index are checked
 * first against the file's length, and the resulting TileFileHeader then tells the decoder where
 * each tile's WebP payload lies. The decoder takes the bytes of the whole file, since payload
 * offsets count from its start, and shares the tiles touched by the rectangle among a few threads.
 * Those threads share a job counter and a failure flag, and one bad tile fails the whole
 * rectangle. Thread count and priority come from settings that can be read from the configuration.
 */
#include "qm/buf/reader.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/memory.hpp"
#include "qm/platform/parse.hpp"
#include "qm/platform/thread_name.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::buf {

namespace {

// A read may return fewer bytes than asked, so this loops until n have arrived and retries when a
// signal interrupts it. An end of file before n bytes counts as failure, and `out` may then be
// partly filled.
bool read_exactly(int fd, std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, out + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

// The fields that follow the four magic bytes, in file order: four integers and two floats of four
// bytes each, at offsets 4 to 27.
struct HeaderWords {
    std::uint32_t width, height, across, down;
    float w_pt, h_pt;
};

// The caller must supply at least k_tile_header_size bytes, as no length is passed in.
std::optional<HeaderWords> check_header(const std::uint8_t* p) {
    if (std::memcmp(p, k_tile_magic, 4) != 0) return std::nullopt;
    HeaderWords h{read_u32le(p + 4), read_u32le(p + 8), read_u32le(p + 12), read_u32le(p + 16), read_f32le(p + 20),
                  read_f32le(p + 24)};
    if (h.width == 0 || h.height == 0 || h.width > k_max_tile_file_side || h.height > k_max_tile_file_side)
        return std::nullopt;
    // The stored tile counts must be those the size implies. With the side limit above, this
    // bounds across * down before callers size an index by it.
    if (h.across != tiles_for(h.width) || h.down != tiles_for(h.height)) return std::nullopt;
    return h;
}

// The index entries, when every payload is a sane size inside the file and the
// file is exactly as long as its header and index say.
std::optional<std::vector<TileIndexEntry>> check_index(const std::uint8_t* p, std::uint32_t n,
                                                       std::uint64_t file_size) {
    std::vector<TileIndexEntry> index(n);
    // Starts from the end of the index and adds each payload's length. Two payloads of 100 and 50
    // bytes therefore need a file of exactly tile_index_end(2) + 150 bytes.
    std::uint64_t total = tile_index_end(n);
    for (std::uint32_t i = 0; i < n; ++i, p += k_tile_entry_size) {
        TileIndexEntry e{read_u64le(p), read_u32le(p + 8), p[12]};
        if (e.length == 0 || e.length > k_max_payload_bytes) return std::nullopt;
        // Subtracting after the first test avoids the sum offset + length, which could wrap in 64
        // bits for a huge offset and pass.
        if (e.offset > file_size || e.length > file_size - e.offset) return std::nullopt;
        total += e.length; // at most 16,384 payloads of 4 MiB: no overflow
        index[i] = e;
    }
    if (total != file_size) return std::nullopt;
    return index;
}

// May return 0 when the system cannot tell; decode_thread_count has a case for that.
unsigned pass_processors() { return std::thread::hardware_concurrency(); }

} // namespace

// `bytes` need only cover the header and index, while `file_size` is the length of the whole file.
// That lets read_tile_file_header check a file without loading its payloads. The path in the
// result is left for the caller to fill in.
std::optional<TileFileHeader> parse_tile_file_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size) {
    if (bytes.size() < k_tile_header_size) return std::nullopt;
    auto h = check_header(bytes.data());
    if (!h) return std::nullopt;
    const std::uint32_t n = h->across * h->down; // at most 16 x 16
    if (bytes.size() < tile_index_end(n)) return std::nullopt;
    auto index = check_index(bytes.data() + k_tile_header_size, n, file_size);
    if (!index) return std::nullopt;
    TileFileHeader out;
    out.index = std::move(*index);
    out.file_size = file_size;
    out.width = h->width;
    out.height = h->height;
    out.tiles_across = h->across;
    out.tiles_down = h->down;
    out.page_width_pt = h->w_pt;
    out.page_height_pt = h->h_pt;
    return out;
}

std::optional<TileFileHeader> read_tile_file_header(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_NONBLOCK keeps the open
    // from waiting on a pipe with no writer; the fstat check below then turns away anything but a
    // regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on each return below, early or late.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::uint8_t head[k_tile_header_size];
    if (!read_exactly(fd, head, sizeof head)) return std::nullopt;
    auto h = check_header(head);
    if (!h) return std::nullopt;
    const std::uint32_t n = h->across * h->down;
    // The header has passed its check, so n is small enough to size this buffer. The bytes already
    // read are copied to the front because the parser wants header and index in one block, and the
    // next read goes on where the first one stopped.
    std::vector<std::uint8_t> bytes(tile_index_end(n));
    std::memcpy(bytes.data(), head, sizeof head);
    if (!read_exactly(fd, bytes.data() + k_tile_header_size, bytes.size() - k_tile_header_size)) return std::nullopt;
    auto out = parse_tile_file_header(bytes, static_cast<std::uint64_t>(st.st_size));
    if (out) out->path = path;
    return out;
}

// A variable that is unset or does not parse leaves its setting without a value, and the functions
// below then apply their own default.
BufferThreadSettings buffer_thread_settings(const platform::Config& cfg) {
    BufferThreadSettings s;
    if (auto v = cfg.get("QM_BUF_DEC_THREADS")) s.decode_threads = platform::parse_u32(*v);
    if (auto v = cfg.get("QM_BUF_TPRIO")) s.priority = platform::parse_i32(*v);
    return s;
}

// Without a setting, half the processors are used, held between 1 and 4: 1 processor gives 1, 6
// give 3, 16 give 4, and an unknown count gives 2. The number of jobs then caps the result, and
// the last step raises 0 to 1, so a setting of 0 still yields one thread.
unsigned decode_thread_count(const BufferThreadSettings& settings, std::size_t jobs, unsigned processors) {
    std::uint64_t t;
    if (settings.decode_threads) t = *settings.decode_threads;
    else if (processors == 0) t = 2;
    else t = std::clamp(processors / 2, 1u, 4u);
    t = std::min<std::uint64_t>(t, jobs);
    return static_cast<unsigned>(std::max<std::uint64_t>(t, 1));
}

// Maps the setting to a Unix nice value, where a larger number means a weaker claim on the
// processor. No setting counts as -1 and gives 10; a number not listed, such as 0, leaves the
// thread's priority as it is.
std::optional<int> buffer_thread_nice(std::optional<std::int32_t> priority) {
    switch (priority.value_or(-1)) {
    case -15: return 19;
    case -2: return 15;
    case -1: return 10;
    case 1: return -5;
    case 2: return -10;
    case 15: return -20;
    default: return std::nullopt;
    }
}

// Acts on the calling thread, so each decoding thread calls it for itself. A refusal is ignored
// and the work goes on at the old priority.
void set_buffer_thread_priority(const BufferThreadSettings& settings) {
    if (auto nice = buffer_thread_nice(settings.priority)) (void)platform::set_thread_priority(*nice);
}

void set_buffer_thread_priority() { set_buffer_thread_priority(buffer_thread_settings(platform::config())); }

// The rectangle is in pixels of the stored image, with x1 and y1 exclusive and cut to the image's
// size. The result is RGBA in rows of exactly (x1 - x0) * 4 bytes. An empty rectangle, too little
// memory or a failed tile gives nothing, never a partial picture.
std::optional<std::vector<std::uint8_t>> decode_tile_rect(const TileFileHeader& header,
                                                          std::span<const std::uint8_t> file_bytes, std::uint32_t x0,
                                                          std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                                                          const BufferThreadSettings& settings) {
    x1 = std::min(x1, header.width);
    y1 = std::min(y1, header.height);
    if (!(x1 > x0 && y1 > y0)) return std::nullopt;
    // Jobs look up their entry as ty * tiles_across + tx, which needs one entry per grid cell.
    if (header.index.size() != std::size_t{header.tiles_across} * header.tiles_down) return std::nullopt;
    const std::uint32_t out_w = x1 - x0, out_h = y1 - y0;
    const std::size_t out_row = std::size_t{out_w} * 4;
    if (!platform::allocation_fits(std::uint64_t{out_row} * out_h)) return std::nullopt;
    std::vector<std::uint8_t> out(out_row * out_h, 0);

    struct Job {
        std::uint32_t tx, ty;
    };
    std::vector<Job> jobs;
    // The last pixel, not the exclusive edge, picks the last tile. If the side were 512, x1 = 1024
    // would end in column 1, while dividing x1 itself would add column 2 for nothing.
    for (std::uint32_t ty = y0 / k_tile_side; ty <= (y1 - 1) / k_tile_side; ++ty)
        for (std::uint32_t tx = x0 / k_tile_side; tx <= (x1 - 1) / k_tile_side; ++tx) jobs.push_back({tx, ty});

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // Each tile lands on its own part of the output, so the threads share no
    // bytes: a tile wholly inside is decoded in place, one cut by the rectangle
    // through a buffer of its own.
    auto work = [&] {
        set_buffer_thread_priority(settings);
        std::vector<std::uint8_t> tile;
        for (;;) {
            // Each fetch_add hands out a different number, so no tile is taken twice. After a
            // failure the remaining numbers are still drawn but not decoded, and the threads run
            // out quickly.
            const std::size_t j = next.fetch_add(1);
            if (j >= jobs.size()) return;
            if (failed.load(std::memory_order_relaxed)) continue;
            const auto [tx, ty] = jobs[j];
            const TileIndexEntry& e = header.index[std::size_t{ty} * header.tiles_across + tx];
            const std::uint32_t tile_x = tx * k_tile_side, tile_y = ty * k_tile_side;
            // Tiles in the last column or row may be smaller. For a width of 1000 and a side of
            // 512, the second column is 488 pixels wide.
            const std::uint32_t tw = std::min(k_tile_side, header.width - tile_x);
            const std::uint32_t th = std::min(k_tile_side, header.height - tile_y);
            // The index was checked against a length given earlier; this checks it against the
            // bytes actually at hand.
            if (e.offset > file_bytes.size() || e.length > file_bytes.size() - e.offset) {
                failed = true;
                continue;
            }
            const std::uint8_t* data = file_bytes.data() + e.offset;
            int iw = 0, ih = 0;
            // An image of another size would leave a hole or be cut: the tile fails.
            if (!WebPGetInfo(data, e.length, &iw, &ih) || iw != static_cast<int>(tw) || ih != static_cast<int>(th)) {
                failed = true;
                continue;
            }
            // The part of the tile inside the rectangle, still in image coordinates. Subtracting
            // tile_x gives a place in the tile, subtracting x0 a place in the output.
            const std::uint32_t cx0 = std::max(x0, tile_x), cx1 = std::min(x1, tile_x + tw);
            const std::uint32_t cy0 = std::max(y0, tile_y), cy1 = std::min(y1, tile_y + th);
            if (cx0 == tile_x && cx1 == tile_x + tw && cy0 == tile_y && cy1 == tile_y + th) {
                std::uint8_t* dst = out.data() + std::size_t{cy0 - y0} * out_row + std::size_t{cx0 - x0} * 4;
                // Counts to the last pixel of the tile's last row, not to the end of that output
                // row, since the latter could run past `out`. A 100 x 10 tile in rows of 4000
                // bytes spans 9 * 4000 + 400 = 36,400 bytes.
                const std::size_t span = (std::size_t{th} - 1) * out_row + std::size_t{tw} * 4;
                if (!WebPDecodeRGBAInto(data, e.length, dst, span, static_cast<int>(out_row))) failed = true;
                continue;
            }
            tile.assign(std::size_t{tw} * th * 4, 0);
            if (!WebPDecodeRGBAInto(data, e.length, tile.data(), tile.size(), static_cast<int>(tw * 4))) {
                failed = true;
                continue;
            }
            for (std::uint32_t y = cy0; y < cy1; ++y) {
                const std::uint8_t* src = tile.data() + (std::size_t{y - tile_y} * tw + (cx0 - tile_x)) * 4;
                std::uint8_t* dst = out.data() + std::size_t{y - y0} * out_row + std::size_t{cx0 - x0} * 4;
                std::memcpy(dst, src, std::size_t{cx1 - cx0} * 4);
            }
        }
    };
    const unsigned threads = decode_thread_count(settings, jobs.size(), pass_processors());
    {
        // Leaving this block joins the threads. That must come before `failed` and `out` are used
        // below, and the threads hold references to locals of this function.
        std::vector<std::jthread> pool;
        try {
            for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked: those running take every job.
            if (pool.empty()) return std::nullopt;
        }
    }
    if (failed) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> decode_tile_rect(const TileFileHeader& header,
                                                          std::span<const std::uint8_t> file_bytes, std::uint32_t x0,
                                                          std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    return decode_tile_rect(header, file_bytes, x0, y0, x1, y1, buffer_thread_settings(platform::config()));
}

} // namespace qm::buf
