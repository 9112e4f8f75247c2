/*
 * Draws single frames of slide transitions into a bitmap the caller has already sized; an output
 * whose buffer is too small is left untouched. transition_frame clamps the progress and dispatches
 * on the id, with push as the case for every unknown id. Fade, zoom and cube compute blended
 * channels in floating point, while push copies whole pixel runs through PushSpan. Source pixels
 * that do not exist count as white throughout, so slides of another size need no special case.
 */
#include "qm/export/transitions.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::exporter {
namespace {

// NaN is the one value unequal to itself; it becomes 0, the start of the transition.
float clamp_t(float t) {
    if (!(t == t)) return 0.0f;
    return std::min(std::max(t, 0.0f), 1.0f);
}

// Float to integer with saturation; NaN gives 0.
std::int64_t sat_trunc(float v) {
    if (!(v == v)) return 0;
    // Converting a float outside the integer's range is undefined, so the limits are tested first.
    // 9.2e18 lies just below 2^63, about 9.223e18.
    if (v >= 9.2e18f) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// nearest() clamped to a channel; every value here is a sum of non-negative
// products, so adding one half and truncating rounds halves away from zero.
inline std::uint8_t to_channel(float v) {
    // Written as a negation so that NaN also lands on 0.
    if (!(v > 0.0f)) return 0;
    // From 254.5 on, adding one half reaches 255 or more, which might not fit a byte.
    if (v >= 254.5f) return 255;
    return static_cast<std::uint8_t>(v + 0.5f);
}

const std::uint8_t k_white[4] = {255, 255, 255, 255};

// The source pixel, or white where the image holds none.
inline const std::uint8_t* pixel_or_white(const SlideBitmap& b, std::int64_t x, std::int64_t y) {
    // The buffer length is checked as well as the coordinates, so a bitmap whose stated size
    // exceeds its pixels reads as white. The product is formed in size_t to avoid 32-bit overflow.
    if (x < 0 || y < 0 || x >= b.width || y >= b.height || b.pixels.size() < std::size_t{b.width} * b.height * 4)
        return k_white;
    return b.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

void fill_white(SlideBitmap& out) { std::fill(out.pixels.begin(), out.pixels.end(), 255); }

bool sized(const SlideBitmap& b) { return b.pixels.size() >= std::size_t{b.width} * b.height * 4; }

} // namespace

// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Unlike to_channel,
// this accepts negative values.
std::int64_t nearest(float v) {
    if (!(v == v)) return 0;
    const float r = std::round(v);
    if (r >= 9.2e18f) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2e18f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Both slides are read at the output's own coordinates, without scaling. With t = 0.25, a channel
// going from 200 to 100 becomes 100 * 0.25 + 200 * 0.75 = 175.
void fade_transition_frame(const SlideBitmap& from, const SlideBitmap& to, float t, SlideBitmap& out) {
    if (!sized(out)) return;
    const float c = clamp_t(t);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint8_t* a = pixel_or_white(from, x, y);
            const std::uint8_t* b = pixel_or_white(to, x, y);
            std::uint8_t* o = out.at(x, y);
            for (int k = 0; k < 3; ++k)
                o[k] = to_channel(static_cast<float>(b[k]) * c + static_cast<float>(a[k]) * (1.0f - c));
            o[3] = 255;
        }
    }
}

namespace {

// Alpha is the fourth byte in memory, which is the top byte of a 32-bit word on a little-endian
// machine and the lowest on a big-endian one.
constexpr std::uint32_t k_alpha_mask = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
constexpr std::uint32_t k_white_rgb = ~k_alpha_mask;

// n pixels of `at` take the colour of `from` (white without one); alpha
// stays as it is. Whole words, four pixels at a time where SSE2 is there.
void paint(std::uint8_t* at, std::int64_t n, const std::uint8_t* from) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(k_alpha_mask));
    const __m128i white = _mm_set1_epi32(static_cast<int>(k_white_rgb));
    // Unaligned loads and stores are needed because a run can begin at any pixel. A run of zero or
    // negative length skips both loops.
    for (; i + 4 <= n; i += 4) {
        __m128i* o = reinterpret_cast<__m128i*>(at + 4 * i);
        const __m128i colour =
            from ? _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i)), white) : white;
        _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), colour));
    }
#endif
    // Takes the one to three pixels left over, or the whole run without SSE2. memcpy avoids
    // alignment and aliasing trouble.
    for (; i < n; ++i) {
        std::uint32_t o, s = k_white_rgb;
        std::memcpy(&o, at + 4 * i, 4);
        if (from) std::memcpy(&s, from + 4 * i, 4);
        o = (o & k_alpha_mask) | (s & k_white_rgb);
        std::memcpy(at + 4 * i, &o, 4);
    }
}

// Where a source shifted right by `shift` lands in each row of `out`.
struct PushSpan {
    // Output columns x_lo to x_hi belong to the shifted slide, and s_lo to s_hi are those among
    // them that have source pixels; upper ends are exclusive. Output column x reads source column
    // x - shift.
    std::int64_t x_lo = 0, x_hi = 0, s_lo = 0, s_hi = 0, shift = 0;
    bool has_source = false;

    // With an output 100 wide, a source 80 wide and a shift of -30, the slide covers columns 0 to
    // 70: 0 to 50 read the source from column 30 on, and 50 to 70 are white. With a shift of 30 it
    // covers 30 to 100, all from the source.
    PushSpan(const SlideBitmap& source, const SlideBitmap& out, std::int64_t by) : shift(by) {
        const std::int64_t W = out.width;
        x_lo = std::clamp<std::int64_t>(shift, 0, W);
        x_hi = shift > 0 ? W : std::clamp<std::int64_t>(W + shift, 0, W);
        has_source = sized(source);
        // std::clamp requires its lower bound not to exceed the upper one; the std::max calls
        // guarantee that.
        s_lo = std::clamp<std::int64_t>(shift, x_lo, std::max(x_lo, x_hi));
        s_hi = std::clamp<std::int64_t>(shift + std::int64_t{source.width}, s_lo, std::max(s_lo, x_hi));
    }
    // Row by row: the columns with a source pixel take its colour, the others white.
    void row(const SlideBitmap& source, SlideBitmap& out, std::uint32_t y) const {
        if (x_lo >= x_hi) return;
        std::uint8_t* r = out.at(0, y);
        if (!has_source || y >= source.height) {
            paint(r + 4 * x_lo, x_hi - x_lo, nullptr);
            return;
        }
        paint(r + 4 * x_lo, s_lo - x_lo, nullptr);
        // The test matters because an empty span, such as a slide shifted by more than its own
        // width, could give a column outside the source.
        if (s_hi > s_lo) paint(r + 4 * s_lo, s_hi - s_lo, source.at(static_cast<std::uint32_t>(s_lo - shift), y));
        paint(r + 4 * s_hi, x_hi - s_hi, nullptr);
    }
};

} // namespace

// Columns outside the shifted slide keep what the output already holds, and so does the alpha byte
// everywhere, so slides can be layered by calling this in turn.
void push_transition_frame(const SlideBitmap& source, SlideBitmap& out, std::int64_t shift) {
    if (!sized(out)) return;
    const PushSpan span(source, out, shift);
    for (std::uint32_t y = 0; y < out.height; ++y) span.row(source, out, y);
}

// Blends the source, scaled about the centre, over what the output already holds; its alpha byte
// is not written. The source is sampled by the output's dimensions, so a smaller source shows
// white at the far edges and a larger one is cropped.
void zoom_transition_frame(const SlideBitmap& source, SlideBitmap& out, float scale, float alpha) {
    if (!sized(out)) return;
    const std::int64_t W = out.width, H = out.height;
    const std::int64_t sw = sat_trunc(static_cast<float>(W) * scale), sh = sat_trunc(static_cast<float>(H) * scale);
    // Besides having nothing to draw, a zero size would divide by zero in the sampling below.
    if (sw <= 0 || sh <= 0) return;
    // At scale 0.5 and W = 100, sw is 50 and x0 is 25, so j = 10 lands on column 35 and reads
    // source column 20. At scale 2, x0 is -50 and j runs from 50 to 150, skipping what falls
    // outside the output.
    const std::int64_t x0 = (W - sw) / 2, y0 = (H - sh) / 2;
    const std::int64_t i_lo = std::max<std::int64_t>(0, -y0), i_hi = std::min<std::int64_t>(sh, H - y0);
    const std::int64_t j_lo = std::max<std::int64_t>(0, -x0), j_hi = std::min<std::int64_t>(sw, W - x0);
    for (std::int64_t i = i_lo; i < i_hi; ++i) {
        const std::int64_t sy = i * H / sh;
        for (std::int64_t j = j_lo; j < j_hi; ++j) {
            const std::uint8_t* s = pixel_or_white(source, j * W / sw, sy);
            std::uint8_t* o = out.at(static_cast<std::uint32_t>(x0 + j), static_cast<std::uint32_t>(y0 + i));
            for (int k = 0; k < 3; ++k)
                o[k] = to_channel(static_cast<float>(o[k]) * (1.0f - alpha) + static_cast<float>(s[k]) * alpha);
        }
    }
}

// Columns before the seam at L show the old slide and the rest show the new one, each squeezed
// whole into its share. As c goes from 0 to 1 the seam moves from W to 0. Only columns are
// remapped: each row reads the same row of the source, so there is no vertical perspective and
// height is unused.
void cube_transition_frame(const SlideBitmap& from, const SlideBitmap& to, std::uint32_t width, std::uint32_t height,
                           float t, std::int32_t direction, SlideBitmap& out) {
    (void)height;
    if (!sized(out)) return;
    fill_white(out);
    const float c = clamp_t(t);
    const float s = std::sin(c * 1.5707964f);
    const float W = static_cast<float>(width);
    const float L = (1.0f - c) * W;
    // R and Lmin are held above zero because they are divisors, and the share they stand for
    // vanishes at the start or the end.
    const float R = std::max(W - L, 1.0f);
    const float Lmin = std::max(L, 0.001f);
    // The exponent grows from 1, an even spread, to 2.2, which bends the column spacing more as
    // the turn proceeds.
    const float p = 1.2f * s + 1.0f;
    const bool backward = direction <= 0;
    // Output columns beyond width keep the white fill.
    const std::uint32_t columns = std::min(width, out.width);
    if (width == 0) return;
    // The mapping of each column is worked out once, then applied row by row.
    struct Column {
        const SlideBitmap* src;
        std::int64_t w0, w1;
        float f, shade;
    };
    // Kept per thread so that repeated frames reuse the allocation and concurrent callers do not
    // share it. Every entry used is rewritten below.
    thread_local std::vector<Column> map;
    map.resize(columns);
    for (std::uint32_t i = 0; i < columns; ++i) {
        // A backward turn is computed on the mirrored column and the result mirrored back further
        // down. At width 100, output column 0 is computed as column 99.
        const std::uint32_t xi = backward ? width - 1 - i : i;
        const float xc = static_cast<float>(xi) + 0.5f;
        const SlideBitmap* src;
        float q, shade;
        if (xc < L) {
            src = &from;
            const float u = xc / L;
            q = std::min(std::pow(u, p), 1.0f) * (W - 1.0f);
            // The old slide darkens with s, most at its outer edge: at s = 1 the factor goes from
            // about 0.55 there to 0.85 at the seam.
            shade = 1.0f - ((1.0f - std::min(xc / Lmin, 1.0f)) * 0.3f + 0.15f) * s;
        } else {
            src = &to;
            const float v = std::clamp((xc - L) / R, 0.0f, 1.0f);
            // The old slide's curve reversed, so v = 0 reads the first column and v = 1 the last.
            q = std::min(1.0f - std::pow(1.0f - v, p), 1.0f) * (W - 1.0f);
            // The factor is 0.82 + 0.09c at the seam and approaches 0.82 + 0.18c at the outer
            // edge, so the new slide brightens as it arrives.
            shade = ((xc - L) * 0.5f / R + 0.5f) * (0.18f * c) + 0.82f;
        }
        q = std::max(q, 0.0f);
        // The pixel is interpolated between two neighbouring columns: q = 12.25 gives columns 12
        // and 13 with f = 0.25. w1 stops at the last column.
        std::int64_t w0 = static_cast<std::int64_t>(q);
        std::int64_t w1 = std::min<std::int64_t>(w0 + 1, static_cast<std::int64_t>(width) - 1);
        const float f = q - static_cast<float>(w0);
        // Backward: the faces change sides, the pictures keep their orientation.
        if (backward) {
            w0 = static_cast<std::int64_t>(width) - 1 - w0;
            w1 = static_cast<std::int64_t>(width) - 1 - w1;
        }
        map[i] = {src, w0, w1, f, shade};
    }
    // Where each column reads, worked out once: a byte offset into its
    // source's row, or -1 for white (the column lies outside the source). The
    // presenting tick draws this 60 times a second; the sums are as before.
    struct Reads {
        bool from;
        std::int64_t a, b;
        float f, g, shade;  // g = 1 - f
    };
    thread_local std::vector<Reads> reads;
    reads.resize(columns);
    const auto offset = [](const SlideBitmap& b, std::int64_t x) -> std::int64_t {
        return x >= 0 && x < b.width && sized(b) ? x * 4 : -1;
    };
    for (std::uint32_t i = 0; i < columns; ++i) {
        const Column& m = map[i];
        reads[i] = {m.src == &from, offset(*m.src, m.w0), offset(*m.src, m.w1), m.f, 1.0f - m.f, m.shade};
    }
    for (std::uint32_t y = 0; y < out.height; ++y) {
        // Each source's row, or none where it has no such row.
        const std::uint8_t* from_row = y < from.height && sized(from) ? from.at(0, y) : nullptr;
        const std::uint8_t* to_row = y < to.height && sized(to) ? to.at(0, y) : nullptr;
        std::uint8_t* o = out.at(0, y);
        for (std::uint32_t i = 0; i < columns; ++i, o += 4) {
            const Reads& r = reads[i];
            const std::uint8_t* row = r.from ? from_row : to_row;
            const std::uint8_t* a = row && r.a >= 0 ? row + r.a : k_white;
            const std::uint8_t* b = row && r.b >= 0 ? row + r.b : k_white;
#if defined(__SSE2__)
            // The same single-precision products and sum in the four lanes of
            // one pixel, then to_channel's rounding and limits lane by lane.
            const __m128i zero = _mm_setzero_si128();
            // Widens the pixel's four bytes to 16 and then 32 bits by interleaving zeros, then
            // converts them to float.
            const auto lanes = [&](const std::uint8_t* p) {
                std::int32_t word;
                std::memcpy(&word, p, 4);
                const __m128i bytes = _mm_cvtsi32_si128(word);
                return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
            };
            const __m128 v = _mm_mul_ps(
                _mm_add_ps(_mm_mul_ps(lanes(b), _mm_set1_ps(r.f)), _mm_mul_ps(lanes(a), _mm_set1_ps(r.g))),
                _mm_set1_ps(r.shade));
            __m128i c = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
            const __m128i top = _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(254.5f)));
            // Lanes at or above 254.5 are replaced with 255 whatever the conversion gave, as a
            // float too large for an integer converts to a negative number.
            c = _mm_or_si128(_mm_andnot_si128(top, c), _mm_and_si128(top, _mm_set1_epi32(255)));
            c = _mm_and_si128(c, _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps())));  // NaN and <= 0: 0
            const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(c, zero), zero));
            // Only the three colour bytes are copied; the fourth lane holds shaded alpha, and the
            // output must be opaque.
            std::memcpy(o, &packed, 3);
            o[3] = 255;
#else
            o[0] = to_channel((static_cast<float>(b[0]) * r.f + static_cast<float>(a[0]) * r.g) * r.shade);
            o[1] = to_channel((static_cast<float>(b[1]) * r.f + static_cast<float>(a[1]) * r.g) * r.shade);
            o[2] = to_channel((static_cast<float>(b[2]) * r.f + static_cast<float>(a[2]) * r.g) * r.shade);
            o[3] = 255;
#endif
        }
    }
}

void transition_frame(std::string_view id, const SlideBitmap& from, const SlideBitmap& to, float t,
                      std::int32_t direction, SlideBitmap& out) {
    if (!sized(out)) return;
    const float c = clamp_t(t);
    if (id == "cube") {
        cube_transition_frame(from, to, from.width, from.height, t, direction, out);
    } else if (id == "fade") {
        fade_transition_frame(from, to, t, out);
    } else if (id == "zoom") {
        fill_white(out);
        // The order matters, as the second call paints over the first. The leaving slide shrinks
        // towards 0.85 while fading into the white, and the coming one grows from 0.85 to full
        // size at full opacity.
        zoom_transition_frame(from, out, 1.0f - 0.15f * c, 1.0f - c);
        zoom_transition_frame(to, out, 0.85f + 0.15f * c, 1.0f);
    } else {
        // The slides travel 9% of the width, and the sign of direction picks the side. At 1920
        // wide with direction 1, h is 172; at c = 0.25 the leaving slide is shifted by -(25 * 172)
        // / 100 = -43 and the coming one by 75 * 172 / 100 = 129.
        const std::int64_t h = static_cast<std::int64_t>(direction) * sat_trunc(0.09f * static_cast<float>(out.width));
        // White, then each slide pushed over it: row by row, while the row is in the cache.
        const PushSpan leaving(from, out, -(nearest(100.0f * c) * h) / 100);
        const PushSpan coming(to, out, (nearest(100.0f * (1.0f - c)) * h) / 100);
        const std::size_t row_bytes = std::size_t{out.width} * 4;
        for (std::uint32_t y = 0; y < out.height; ++y) {
            // The fill also sets alpha to 255, which the pushes preserve. The coming slide is
            // drawn last and covers the leaving one where they overlap.
            std::memset(out.at(0, y), 255, row_bytes);
            leaving.row(from, out, y);
            coming.row(to, out, y);
        }
    }
}

} // namespace qm::exporter
