// RGBA to 4:2:0 YUV for the video, BT.601 limited range in single precision,
// every result clamped and truncated. The SSE2 and AVX2 paths run the very
// same float operations in the same order as the plain one, four or eight
// pixels at a time (never fused multiply-adds, which round once instead of
// twice), so every path gives the same bytes.
#include "qm/export/mp4.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
// Guards code that needs per-function targets and a run-time CPU check, both compiler extensions.
#define QM_YUV_AVX2 1
#endif

namespace qm::exporter {
namespace {

// The clamp comes before the conversion because a float outside the integer's range is undefined
// there. The fraction is dropped, not rounded.
inline std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(static_cast<int>(std::min(std::max(v, 0.0f), 255.0f)));
}

// Black gives 16. White gives 255 * 0.859 + 16, about 235.05, which is stored as 235.
inline float luma_of(const std::uint8_t* p) {
    const float r = p[0], g = p[1], b = p[2];
    return 0.257f * r + 0.504f * g + 0.098f * b + 16.0f;
}
// The three weights add up to zero, so greys land at about 128, the neutral value. Pure blue gives
// 0.439 * 255 + 128, about 239.9, stored as 239.
inline float cb_of(const std::uint8_t* p) {
    const float r = p[0], g = p[1], b = p[2];
    return -0.148f * r - 0.291f * g + 0.439f * b + 128.0f;
}
inline float cr_of(const std::uint8_t* p) {
    const float r = p[0], g = p[1], b = p[2];
    return 0.439f * r - 0.368f * g - 0.071f * b + 128.0f;
}

// The block's four terms summed in reading order, as the average is defined.
template <float (*term)(const std::uint8_t*)>
inline std::uint8_t block_of(const std::uint8_t* top, const std::uint8_t* bottom) {
    // Each term already carries the 128 offset, and the average keeps it. Clamping happens once,
    // on the average, not on each pixel. The grouping of the additions is what the vector versions
    // reproduce.
    return to_byte(0.25f * (((term(top) + term(top + 4)) + term(bottom)) + term(bottom + 4)));
}

#if defined(__SSE2__)
// Four pixels with one register per colour; alpha is dropped.
struct Channels {
    __m128 r, g, b;
};

// Read as a little-endian word, a pixel has red in its lowest byte, then green and blue, so shifts
// of 0, 8 and 16 followed by a mask isolate them.
inline Channels split(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_set1_epi32(0xFF);
    return {_mm_cvtepi32_ps(_mm_and_si128(v, low)), _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8), low)),
            _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 16), low))};
}

// Adds red and green, then blue, then the offset, as the scalar formulas do; another grouping
// could round differently and change a byte. Negative weights stand in for the scalar
// subtractions, which gives identical results.
inline __m128 weigh(const Channels& c, float kr, float kg, float kb, float offset) {
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kr), c.r), _mm_mul_ps(_mm_set1_ps(kg), c.g)),
                                  _mm_mul_ps(_mm_set1_ps(kb), c.b));
    return _mm_add_ps(sum, _mm_set1_ps(offset));
}

// The vector form of to_byte: clamp to 0..255 first, then truncate.
inline __m128i truncated(__m128 v) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

// Four blocks of two rows (eight pixels each): the averages in four lanes.
inline __m128i four_blocks(const Channels (&top)[2], const Channels (&bottom)[2], float kr, float kg, float kb) {
    const __m128 t0 = weigh(top[0], kr, kg, kb, 128.0f), t1 = weigh(top[1], kr, kg, kb, 128.0f);
    const __m128 b0 = weigh(bottom[0], kr, kg, kb, 128.0f), b1 = weigh(bottom[1], kr, kg, kb, 128.0f);
    // The first shuffle gathers pixels 0, 2, 4 and 6, the left one of each block, and the second
    // gathers 1, 3, 5 and 7, the right ones. Adding top left, top right, bottom left and bottom
    // right in that order matches block_of.
    __m128 s = _mm_add_ps(_mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)));
    s = _mm_add_ps(s, _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
    s = _mm_add_ps(s, _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
    return truncated(_mm_mul_ps(_mm_set1_ps(0.25f), s));
}
#endif

void luma_row(const std::uint8_t* px, std::uint8_t* out, std::size_t n) {
    std::size_t x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= n; x += 16) {
        __m128i q[4];
        // Each step handles four pixels, 16 bytes of input. The values already lie in 0..255, so
        // the saturating packs below only narrow them.
        for (int k = 0; k < 4; ++k) q[k] = truncated(weigh(split(px + 4 * (x + 4 * k)), 0.257f, 0.504f, 0.098f, 16.0f));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
    }
#endif
    // Finishes the last 0 to 15 pixels, or the whole row without SSE2.
    for (; x < n; ++x) out[x] = to_byte(luma_of(px + 4 * x));
}

// Writes one Cb and one Cr value per 2x2 block. step is the distance in bytes between neighbouring
// samples: 1 fills separate planes, while 2 leaves room for interleaved Cb and Cr.
void chroma_row(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* cb, std::uint8_t* cr,
                std::size_t blocks, std::size_t step) {
    std::size_t c = 0;
#if defined(__SSE2__)
    for (; c + 4 <= blocks; c += 4) {
        // A block is two pixels wide, 8 bytes per row, so block c begins at 8 * c and four blocks
        // take two 16-byte loads from each row.
        const Channels t[2] = {split(top + 8 * c), split(top + 8 * c + 16)};
        const Channels b[2] = {split(bottom + 8 * c), split(bottom + 8 * c + 16)};
        alignas(16) std::int32_t u[4], v[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(u), four_blocks(t, b, -0.148f, -0.291f, 0.439f));
        _mm_store_si128(reinterpret_cast<__m128i*>(v), four_blocks(t, b, 0.439f, -0.368f, -0.071f));
        // The samples are stored one at a time because step can leave gaps between them, whose
        // bytes must not be overwritten.
        for (std::size_t k = 0; k < 4; ++k) {
            cb[(c + k) * step] = static_cast<std::uint8_t>(u[k]);
            cr[(c + k) * step] = static_cast<std::uint8_t>(v[k]);
        }
    }
#endif
    for (; c < blocks; ++c) {
        cb[c * step] = block_of<cb_of>(top + 8 * c, bottom + 8 * c);
        cr[c * step] = block_of<cr_of>(top + 8 * c, bottom + 8 * c);
    }
}

#if defined(QM_YUV_AVX2)
// Lets single functions use AVX2 while the rest is compiled for the baseline CPU; they may run
// only after has_avx2 has returned true. The avx2 target does not by itself turn on fused
// multiply-add, which would break the equality of the paths.
#define QM_AVX2 __attribute__((target("avx2")))

struct Channels8 {
    __m256 r, g, b;
};

QM_AVX2 inline Channels8 split8(const std::uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = _mm256_set1_epi32(0xFF);
    return {_mm256_cvtepi32_ps(_mm256_and_si256(v, low)),
            _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 8), low)),
            _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 16), low))};
}

// The additions must stay grouped exactly as in weigh.
QM_AVX2 inline __m256 weigh8(const Channels8& c, float kr, float kg, float kb, float offset) {
    const __m256 sum = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kr), c.r), _mm256_mul_ps(_mm256_set1_ps(kg), c.g)),
        _mm256_mul_ps(_mm256_set1_ps(kb), c.b));
    return _mm256_add_ps(sum, _mm256_set1_ps(offset));
}

QM_AVX2 inline __m256i truncated8(__m256 v) {
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// Eight blocks of two rows (sixteen pixels each), in block order.
QM_AVX2 inline __m256i eight_blocks(const Channels8 (&top)[2], const Channels8 (&bottom)[2], float kr, float kg,
                                    float kb) {
    const __m256 t0 = weigh8(top[0], kr, kg, kb, 128.0f), t1 = weigh8(top[1], kr, kg, kb, 128.0f);
    const __m256 b0 = weigh8(bottom[0], kr, kg, kb, 128.0f), b1 = weigh8(bottom[1], kr, kg, kb, 128.0f);
    // Within each 128-bit half: even pixels and odd pixels, blocks 0,1,4,5 | 2,3,6,7.
    __m256 s = _mm256_add_ps(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)),
                             _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)));
    s = _mm256_add_ps(s, _mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
    s = _mm256_add_ps(s, _mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i q = truncated8(_mm256_mul_ps(_mm256_set1_ps(0.25f), s));
    // Restores block order: block 2 sits in lane 4 after the shuffles, so the third index is 4.
    return _mm256_permutevar8x32_epi32(q, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

QM_AVX2 void luma_row_avx2(const std::uint8_t* px, std::uint8_t* out, std::size_t n) {
    std::size_t x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = truncated8(weigh8(split8(px + 4 * (x + 8 * k)), 0.257f, 0.504f, 0.098f, 16.0f));
        // The packs work within 128-bit halves: put the four-pixel groups back in order.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    // Up to 31 pixels remain, and luma_row takes them sixteen at a time and then singly. Rows
    // shorter than 32 pixels go there whole.
    luma_row(px + 4 * x, out + x, n - x);
}

// Eight results of 0..255 as eight bytes in the low half.
QM_AVX2 inline __m128i bytes_of(__m256i q) {
    // The two halves are packed as separate 128-bit registers, so the order holds and no permute
    // is needed.
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    return _mm_packus_epi16(words, words);
}

QM_AVX2 void chroma_row_avx2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* cb, std::uint8_t* cr,
                             std::size_t blocks, std::size_t step) {
    std::size_t c = 0;
    for (; c + 8 <= blocks; c += 8) {
        // Eight blocks span sixteen pixels, 64 bytes per row, hence two 32-byte loads from each.
        const Channels8 t[2] = {split8(top + 8 * c), split8(top + 8 * c + 32)};
        const Channels8 b[2] = {split8(bottom + 8 * c), split8(bottom + 8 * c + 32)};
        const __m256i qu = eight_blocks(t, b, -0.148f, -0.291f, 0.439f);
        const __m256i qv = eight_blocks(t, b, 0.439f, -0.368f, -0.071f);
        if (step == 1) {
            // With adjacent samples, eight are stored at once. The store writes exactly 8 bytes,
            // so it stays within the blocks just computed.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + c), bytes_of(qu));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + c), bytes_of(qv));
            continue;
        }
        alignas(32) std::int32_t u[8], v[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(u), qu);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v), qv);
        for (std::size_t k = 0; k < 8; ++k) {
            cb[(c + k) * step] = static_cast<std::uint8_t>(u[k]);
            cr[(c + k) * step] = static_cast<std::uint8_t>(v[k]);
        }
    }
    // The remaining 0 to 7 blocks go to the narrower version; the outputs advance by c * step, the
    // inputs by 8 bytes a block.
    chroma_row(top + 8 * c, bottom + 8 * c, cb + c * step, cr + c * step, blocks - c, step);
}

bool has_avx2() {
    // The static makes the CPU query run once, with thread-safe initialisation.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

using LumaRow = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);
using ChromaRow = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::uint8_t*, std::size_t,
                           std::size_t);

} // namespace

// Converts the top left area common to image and target, without scaling; target pixels beyond it
// are not written. For a 5x5 area, luma covers all 25 pixels and chroma only the 2x2 whole blocks.
void rgba_to_yuv420(const SlideBitmap& image, const Yuv420Target& target) {
    const std::size_t W = image.width;
    const std::size_t w = std::min<std::size_t>(target.width, W);
    const std::size_t h = std::min<std::size_t>(target.height, image.height);
    // An image with fewer pixels than its size states is skipped, leaving the target untouched.
    // The row arithmetic below depends on this check.
    if (image.pixels.size() < W * image.height * 4) return;
    LumaRow luma = luma_row;
    ChromaRow chroma = chroma_row;
#if defined(QM_YUV_AVX2)
    if (has_avx2()) luma = luma_row_avx2, chroma = chroma_row_avx2;
#endif
    const std::uint8_t* px = image.pixels.data();
    // Two rows at a time, their chroma while they are still in the cache.
    for (std::size_t r = 0; r < h / 2; ++r) {
        // Source rows are W pixels apart even when only w of them are converted.
        const std::uint8_t* top = px + 2 * r * W * 4;
        const std::uint8_t* bottom = top + W * 4;
        luma(top, target.luma + 2 * r * target.luma_stride, w);
        luma(bottom, target.luma + (2 * r + 1) * target.luma_stride, w);
        chroma(top, bottom, target.cb + r * target.chroma_stride, target.cr + r * target.chroma_stride, w / 2,
               target.chroma_step);
    }
    // An odd last row has no partner to form blocks with, so it gets luma only.
    if (h % 2) luma(px + (h - 1) * W * 4, target.luma + (h - 1) * target.luma_stride, w);
}

} // namespace qm::exporter
