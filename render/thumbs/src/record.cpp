/*
 * Turns thumbnails into bytes and back, in two layouts built from the same helpers. A pipe record
 * is page, width, height and then pixels; a result file drops the page. Numbers are 32-bit, lowest
 * byte first, and pixels take 4 bytes each. The encoders check nothing; the decoders refuse any
 * side outside 1 to k_max_thumb_side.
 */
#include "qm/thumbs/record.hpp"

#include <cstring>

namespace qm::thumbs {

namespace {

// Shifts fix the byte order whatever the host uses: 283 is written as 1B 01 00 00.
void put_u32(std::vector<std::byte>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(const std::byte* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

bool side_ok(std::uint32_t v) { return v >= 1 && v <= k_max_thumb_side; }

void put_pixels(std::vector<std::byte>& out, std::span<const std::uint8_t> pixels) {
    const auto* p = reinterpret_cast<const std::byte*>(pixels.data());
    out.insert(out.end(), p, p + pixels.size());
}

} // namespace

std::vector<std::byte> encode_record(std::uint32_t page, std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> pixels) {
    std::vector<std::byte> out;
    out.reserve(k_record_header_size + pixels.size());
    put_u32(out, page);
    put_u32(out, width);
    put_u32(out, height);
    put_pixels(out, pixels);
    return out;
}

// All three fields read back as 0xFFFFFFFF, a page number decode_record_header refuses, so the
// marker cannot pass for a record.
std::array<std::byte, k_record_header_size> end_marker() {
    std::array<std::byte, k_record_header_size> m;
    m.fill(std::byte{0xFF});
    return m;
}

std::optional<RecordHeader> decode_record_header(std::span<const std::byte, k_record_header_size> bytes) {
    RecordHeader h{get_u32(bytes.data()), get_u32(bytes.data() + 4), get_u32(bytes.data() + 8)};
    if (h.page == 0xFFFFFFFFu || !side_ok(h.width) || !side_ok(h.height)) return std::nullopt;
    return h;
}

std::vector<std::byte> encode_result_file(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> pixels) {
    std::vector<std::byte> out;
    out.reserve(8 + pixels.size());
    put_u32(out, width);
    put_u32(out, height);
    put_pixels(out, pixels);
    return out;
}

std::optional<ResultFile> decode_result_file(std::span<const std::byte> bytes) {
    // The two get_u32 calls below read 8 bytes without a check of their own.
    if (bytes.size() < 8) return std::nullopt;
    ResultFile r{get_u32(bytes.data()), get_u32(bytes.data() + 4), {}};
    if (!side_ok(r.width) || !side_ok(r.height)) return std::nullopt;
    // Both sides are bounded by now, so the product stays small: 200 x 283 gives 226,400 bytes.
    const std::size_t n = std::size_t{r.width} * r.height * 4;
    // The size must match exactly, so a file cut short is refused and so is one with extra bytes.
    if (bytes.size() != 8 + n) return std::nullopt;
    r.pixels.resize(n);
    std::memcpy(r.pixels.data(), bytes.data() + 8, n);
    return r;
}

} // namespace qm::thumbs
