/*
 * Scales part or all of a tiled page image to a requested pixel size with a separable filter: rows
 * are resampled across first, then down. The two public entry points differ in how they choose the
 * source window and output size; both then build one weight plan per axis and hand them to the
 * banded composition. That step decodes only the source rows one band of output needs, shrinks or
 * stretches them sideways into an intermediate buffer, and blends that buffer's rows into the
 * output. Rows within a pass are independent, so each pass is split over a few threads and
 * finishes before the next starts. A band that cannot be decoded makes the whole result absent,
 * never partial.
 */
#include "qm/buf/compose.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/memory.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace qm::buf {

namespace {

// Half away from zero, saturated into u32.
std::uint32_t round_u32(double v) {
    // Written as a negation so that NaN also gives 0; a plain v <= 0 would let it through to the
    // cast.
    if (!(v > 0)) return 0;
    const double r = std::round(v);
    return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}
std::uint32_t floor_u32(double v) { return !(v > 0) ? 0 : v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(std::floor(v)); }
std::uint32_t ceil_u32(double v) { return !(v > 0) ? 0 : v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(std::ceil(v)); }

// Adding a half and truncating rounds to nearest, so 127.5 becomes 128. The clamp comes before the
// cast because converting an out-of-range float to a byte is undefined.
std::uint8_t to_byte(float s) { return static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, s + 0.5f))); }

unsigned pass_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 2 : std::min(n, 4u);
}

// Taps of output position i. Offsets hold one entry more than there are positions, so i + 1 is
// valid for the last one too.
std::size_t taps(const ResampleWeights& p, std::size_t i) { return p.offsets[i + 1] - p.offsets[i]; }

// The banded composition over the window [sx0, sx1) x [sy0, sy1) of the level.
std::optional<std::vector<std::uint8_t>> compose_banded(const TileFileHeader& header,
                                                        std::span<const std::uint8_t> file_bytes, std::uint32_t sx0,
                                                        std::uint32_t sy0, std::uint32_t sx1,
                                                        const ResampleWeights& hplan, const ResampleWeights& vplan,
                                                        std::uint32_t w, std::uint32_t h,
                                                        const BufferThreadSettings& settings) {
    const std::size_t out_row = std::size_t{w} * 4;
    if (!platform::allocation_fits(std::uint64_t{out_row} * h)) return std::nullopt;
    std::vector<std::uint8_t> out(out_row * h, 0);
    const std::size_t src_w = sx1 - sx0;
    const unsigned threads = pass_threads();
    std::vector<std::uint8_t> mid;
    // Neighbouring bands may need some of the same source rows; those are decoded and resampled
    // sideways again for each band, which keeps memory bounded by the band rather than by the
    // window.
    for (auto [first, last] : compose_bands(vplan)) {
        const std::size_t c = vplan.starts[first];
        // Taking the last row's end as the band's end relies on the rows' ends never decreasing
        // down the plan.
        const std::size_t end = vplan.starts[last] + taps(vplan, last);
        auto window = decode_tile_rect(header, file_bytes, sx0, static_cast<std::uint32_t>(sy0 + c), sx1,
                                       static_cast<std::uint32_t>(sy0 + end), settings);
        // The decoder clamps the rectangle to the image, so a shorter buffer is possible; the row
        // arithmetic below needs exactly this size.
        if (!window || window->size() != src_w * 4 * (end - c)) return std::nullopt;
        if (!platform::allocation_fits(std::uint64_t{out_row} * (end - c))) return std::nullopt;
        mid.assign(out_row * (end - c), 0);
        const std::uint8_t* src = window->data();
        run_row_chunks(
            threads, mid, out_row,
            [&](std::size_t r, std::span<std::uint8_t> row) {
                const std::uint8_t* s = src + r * src_w * 4;
                // An identity plan has consecutive starts, so the whole output row is one run of
                // source pixels beginning at starts[0].
                if (hplan.identity) {
                    std::memcpy(row.data(), s + hplan.starts[0] * 4, out_row);
                    return;
                }
                for (std::size_t i = 0; i < w; ++i) {
                    float acc[4] = {0, 0, 0, 0};
                    const std::uint8_t* px = s + hplan.starts[i] * 4;
                    for (std::size_t k = hplan.offsets[i]; k < hplan.offsets[i + 1]; ++k, px += 4) {
                        const float wt = hplan.weights[k];
                        acc[0] += wt * px[0];
                        acc[1] += wt * px[1];
                        acc[2] += wt * px[2];
                        acc[3] += wt * px[3];
                    }
                    for (int ch = 0; ch < 4; ++ch) row[i * 4 + ch] = to_byte(acc[ch]);
                }
            },
            settings);
        // Frees the decoded pixels before the second pass, which reads only mid; src dangles from
        // here on.
        window.reset();
        std::span<std::uint8_t> slice(out.data() + first * out_row, (last - first + 1) * out_row);
        run_row_chunks(
            threads, slice, out_row,
            [&](std::size_t r, std::span<std::uint8_t> row) {
                const std::size_t t = first + r;
                // One row of sums per thread, reused between rows; the assign below clears what
                // the previous row left.
                thread_local std::vector<float> acc;
                acc.assign(out_row, 0.0f);
                for (std::size_t k = vplan.offsets[t]; k < vplan.offsets[t + 1]; ++k) {
                    const float wt = vplan.weights[k];
                    // Row 0 of mid is window row c, hence the subtraction: with c = 8, a row
                    // starting at 10 reads its second tap from mid row 3.
                    const std::uint8_t* m = mid.data() + (vplan.starts[t] + (k - vplan.offsets[t]) - c) * out_row;
                    for (std::size_t b = 0; b < out_row; ++b) acc[b] += wt * m[b];
                }
                for (std::size_t b = 0; b < out_row; ++b) row[b] = to_byte(acc[b]);
            },
            settings);
    }
    return out;
}

} // namespace

// For each of n outputs, gives the first source index and normalised triangle-filter weights.
// Weights lie end to end, with output i owning offsets[i] up to offsets[i + 1]. Needs src_len of
// at least 1 and, unless the plan is an identity, n above 0.
ResampleWeights resample_weights(std::uint64_t src_len, double start, double extent, std::uint64_t n) {
    ResampleWeights p;
    p.starts.reserve(n);
    p.offsets.reserve(n + 1);
    p.offsets.push_back(0);
    const double r = std::round(start);
    // One-to-one scale on a whole-pixel start needs no filtering. The r >= 0 test must precede the
    // unsigned cast, and the length test keeps the copied run inside the source.
    if (std::abs(extent - static_cast<double>(n)) < 1e-9 && r >= 0 && std::abs(start - r) < 1e-9 &&
        src_len >= n + static_cast<std::uint64_t>(r)) {
        p.identity = true;
        for (std::uint64_t i = 0; i < n; ++i) {
            p.starts.push_back(static_cast<std::size_t>(r) + i);
            p.offsets.push_back(i + 1);
            p.weights.push_back(1.0f);
        }
        return p;
    }
    const double scale = extent / static_cast<double>(n);
    // When shrinking, the triangle widens with the scale so every source pixel contributes; when
    // enlarging it stays one pixel each way, which is linear interpolation.
    const double support = std::max(scale, 1.0);
    const auto last_src = static_cast<std::int64_t>(src_len) - 1;
    for (std::uint64_t i = 0; i < n; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * scale + start;
        const auto lo = static_cast<std::int64_t>(std::floor(centre - support));
        const auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
        const std::int64_t first = std::clamp<std::int64_t>(lo, 0, last_src);
        const std::int64_t last = std::clamp<std::int64_t>(hi - 1, 0, last_src);
        const std::size_t base = p.weights.size();
        const std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(last - first + 1, 0));
        p.weights.resize(base + count, 0.0f);
        // Taps beyond either end are added to the edge pixel. Shrinking 4 pixels to 2, output 0
        // has centre 1 and support 2: j = -1 to 2 weigh 0.25, 0.75, 0.75, 0.25, folding to 1,
        // 0.75, 0.25 and normalising to 0.5, 0.375, 0.125.
        for (std::int64_t j = lo; j < hi; ++j) {
            const std::int64_t at = std::clamp<std::int64_t>(j, 0, last_src);
            const double wt = std::max(0.0, 1.0 - std::abs(static_cast<double>(j) + 0.5 - centre) / support);
            if (at >= first && at <= last) p.weights[base + static_cast<std::size_t>(at - first)] += static_cast<float>(wt);
        }
        float sum = 0;
        for (std::size_t k = base; k < base + count; ++k) sum += p.weights[k];
        // Weights summing to 1 keep a flat colour unchanged; if all are zero, the first tap takes
        // everything rather than leaving the output black.
        if (sum > 0) {
            for (std::size_t k = base; k < base + count; ++k) p.weights[k] /= sum;
        } else if (count > 0) {
            p.weights[base] = 1.0f;
        }
        p.starts.push_back(static_cast<std::size_t>(first));
        p.offsets.push_back(p.offsets.back() + count);
    }
    return p;
}

// Calls op once per whole row and returns when all are done. Calls run concurrently, so op may
// write only its own row.
void run_row_chunks(unsigned threads, std::span<std::uint8_t> buffer, std::size_t row_len,
                    const std::function<void(std::size_t, std::span<std::uint8_t>)>& op,
                    const BufferThreadSettings& settings) {
    if (row_len == 0) return;
    const std::size_t rows = buffer.size() / row_len;
    if (rows == 0) return;
    threads = std::max(threads, 1u);
    // Rounding up can leave fewer chunks than threads: 5 rows over 4 threads make chunks of 2, 2
    // and 1. The early returns above keep both divisions from dividing by zero.
    const std::size_t per_chunk = (rows + threads - 1) / threads;
    const std::size_t chunks = (rows + per_chunk - 1) / per_chunk;
    auto chunk = [&](std::size_t c) {
        set_buffer_thread_priority(settings);
        const std::size_t first = c * per_chunk, end = std::min(rows, first + per_chunk);
        for (std::size_t r = first; r < end; ++r) op(r, buffer.subspan(r * row_len, row_len));
    };
    // Declared after everything the chunks refer to, so its destructor joins the threads while
    // those are still alive.
    std::vector<std::jthread> pool;
    std::size_t started = 0;
    try {
        // The counter advances only after a thread has started, so a failed start leaves that
        // chunk among those run below.
        for (; started < chunks; ++started) pool.emplace_back(chunk, started);
    } catch (const std::system_error&) {
        // No thread to be had: the chunks left run here, at this thread's priority.
        for (std::size_t c = started; c < chunks; ++c)
            for (std::size_t r = c * per_chunk; r < std::min(rows, (c + 1) * per_chunk); ++r)
                op(r, buffer.subspan(r * row_len, row_len));
    }
}

// Groups output rows greedily by the source rows they span. A band takes its first row even if
// that alone exceeds the limit, so the loop advances. Were the limit 6, rows starting at 0, 2 and
// 4 with 4 taps each would give bands (0, 1) and (2, 2).
std::vector<std::pair<std::size_t, std::size_t>> compose_bands(const ResampleWeights& v) {
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    const std::size_t h = v.starts.size();
    std::size_t b = 0;
    while (b < h) {
        const std::size_t c = v.starts[b];
        std::size_t last = b;
        while (last + 1 < h && v.starts[last + 1] + taps(v, last + 1) - c <= k_band_source_rows) ++last;
        bands.emplace_back(b, last);
        b = last + 1;
    }
    return bands;
}

std::optional<std::vector<std::uint8_t>> compose_region_from_tiles(const TileFileHeader& header,
                                                                   std::span<const std::uint8_t> file_bytes, double x0,
                                                                   double y0, double x1, double y1,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   const BufferThreadSettings& settings) {
    if (width == 0 || height == 0) return std::nullopt;
    // NaN counts as 0, so a NaN right or bottom edge makes the crop empty and is refused below.
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    x0 = unit(x0), y0 = unit(y0), x1 = unit(x1), y1 = unit(y1);
    if (x0 >= x1 || y0 >= y1) return std::nullopt;
    const double W = header.width, H = header.height;
    const double X0 = x0 * W, X1 = x1 * W, Y0 = y0 * H, Y1 = y1 * H;
    // The window takes one pixel more on each side for the filter, within the image: a crop from
    // 100.4 to 200.2 reads [99, 202). Signed and 64-bit arithmetic keep the -1 and +1 from
    // wrapping.
    const std::uint32_t sx0 = std::max<std::int64_t>(static_cast<std::int64_t>(floor_u32(X0)) - 1, 0);
    const std::uint32_t sx1 = std::min(ceil_u32(X1) + std::uint64_t{1}, std::uint64_t{header.width});
    const std::uint32_t sy0 = std::max<std::int64_t>(static_cast<std::int64_t>(floor_u32(Y0)) - 1, 0);
    const std::uint32_t sy1 = std::min(ceil_u32(Y1) + std::uint64_t{1}, std::uint64_t{header.height});
    if (sx1 <= sx0 || sy1 <= sy0) return std::nullopt;
    // Plans are relative to the window, so the crop above starts at 1.4; the composition adds the
    // window's origin back when decoding.
    const auto hplan = resample_weights(sx1 - sx0, X0 - sx0, X1 - X0, width);
    const auto vplan = resample_weights(sy1 - sy0, Y0 - sy0, Y1 - Y0, height);
    return compose_banded(header, file_bytes, sx0, sy0, sx1, hplan, vplan, width, height, settings);
}

std::optional<std::vector<std::uint8_t>> compose_region_from_tiles(const TileFileHeader& header,
                                                                   std::span<const std::uint8_t> file_bytes, double x0,
                                                                   double y0, double x1, double y1,
                                                                   std::uint32_t width, std::uint32_t height) {
    return compose_region_from_tiles(header, file_bytes, x0, y0, x1, y1, width, height,
                                     buffer_thread_settings(platform::config()));
}

std::optional<render::PageImage> compose_page_to_fit(const TileFileHeader& header,
                                                     std::span<const std::uint8_t> file_bytes,
                                                     std::uint32_t box_width, std::uint32_t box_height,
                                                     const BufferThreadSettings& settings) {
    if (header.width == 0 || header.height == 0) return std::nullopt;
    // The smaller ratio keeps the proportions inside the box: 4096 x 3072 into 1024 x 1024 gives
    // 0.25, so 1024 x 768. A box larger than the level enlarges it.
    const double s = std::min(static_cast<double>(box_width) / header.width,
                              static_cast<double>(box_height) / header.height);
    if (!(s > 0)) return std::nullopt;
    // A page far longer than it is wide keeps a pixel across, as its levels do.
    const std::uint32_t tw = std::max(round_u32(s * header.width), 1u), th = std::max(round_u32(s * header.height), 1u);
    render::PageImage img;
    // At the level's own size the tiles are decoded straight into the result, with no weights or
    // intermediate buffer.
    if (tw == header.width && th == header.height) {
        auto pixels = decode_tile_rect(header, file_bytes, 0, 0, header.width, header.height, settings);
        if (!pixels) return std::nullopt;
        img = {header.width, header.height, std::move(*pixels)};
        return img;
    }
    const auto hplan = resample_weights(header.width, 0, header.width, tw);
    const auto vplan = resample_weights(header.height, 0, header.height, th);
    auto pixels = compose_banded(header, file_bytes, 0, 0, header.width, hplan, vplan, tw, th, settings);
    if (!pixels) return std::nullopt;
    img = {tw, th, std::move(*pixels)};
    return img;
}

std::optional<render::PageImage> compose_page_to_fit(const TileFileHeader& header,
                                                     std::span<const std::uint8_t> file_bytes,
                                                     std::uint32_t box_width, std::uint32_t box_height) {
    return compose_page_to_fit(header, file_bytes, box_width, box_height, buffer_thread_settings(platform::config()));
}

} // namespace qm::buf
