/*
 * Checks the two byte layouts in which a worker hands over thumbnails: the stream record, a
 * 12-byte header followed by pixels, and the result file, whose header takes 8 bytes. Input is
 * built with the encoders and then given to the decoders, which answer unusable bytes with an
 * empty result.
 */
#include "qm/thumbs/record.hpp"

#include <gtest/gtest.h>

using namespace qm::thumbs;

namespace {

// No pixels are passed whatever size is claimed, so a case can announce 0xFFFFFFFF by 0xFFFFFFFF
// without needing memory for it.
std::array<std::byte, 12> header(std::uint32_t page, std::uint32_t w, std::uint32_t h) {
    auto rec = encode_record(page, w, h, {});
    std::array<std::byte, 12> a;
    std::copy_n(rec.begin(), 12, a.begin());
    return a;
}

} // namespace

TEST(Record, RoundTripIsLittleEndianHeaderThenPixels) {
    std::vector<std::uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8};
    auto rec = encode_record(0x01020304, 2, 1, px);
    ASSERT_EQ(rec.size(), 12u + 8u);
    // The four bytes of 0x01020304 all differ, so a swapped order would show here.
    EXPECT_EQ(rec[0], std::byte{0x04});
    EXPECT_EQ(rec[3], std::byte{0x01});
    EXPECT_EQ(rec[4], std::byte{2});
    EXPECT_EQ(rec[8], std::byte{1});
    EXPECT_EQ(rec[12], std::byte{1});
    auto h = decode_record_header(std::span<const std::byte, 12>(rec.data(), 12));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->page, 0x01020304u);
    EXPECT_EQ(h->width, 2u);
    EXPECT_EQ(h->height, 1u);
    EXPECT_EQ(h->pixel_bytes(), 8u);
}

TEST(Record, EndMarkerAndImpossibleSizesEndTheStream) {
    auto m = end_marker();
    for (auto b : m) EXPECT_EQ(b, std::byte{0xFF});
    EXPECT_FALSE(decode_record_header(m));
    struct Case {
        std::uint32_t page, w, h;
        bool ok;
    } cases[] = {
        {3, 200, 283, true},       {3, 1, 1, true},           {3, 4096, 4096, true},
        {3, 0, 283, false},        {3, 200, 0, false},        {3, 200, 4097, false},
        {3, 4097, 10, false},      {0xFFFFFFFF, 200, 283, false},
        // Sizes whose w × h × 4 overflows 32 or 64 bits.
        {3, 0x40000000, 4, false}, {3, 0xFFFFFFFF, 0xFFFFFFFF, false}, {3, 65536, 65536, false},
    };
    // Each side is limited by itself: 4096 x 4096 passes, while 4097 x 10 fails with far fewer
    // pixels. For 0x40000000 x 4 x 4 the product is 2^34, which a 32-bit multiplication would turn
    // into 0.
    for (const auto& c : cases) {
        auto h = decode_record_header(header(c.page, c.w, c.h));
        EXPECT_EQ(h.has_value(), c.ok) << c.w << "x" << c.h;
    }
}

TEST(Record, ResultFileNeedsExactlyTheLengthItsHeaderImplies) {
    std::vector<std::uint8_t> px(2 * 3 * 4, 7);
    auto file = encode_result_file(2, 3, px);
    ASSERT_EQ(file.size(), 8u + 24u);
    auto r = decode_result_file(file);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 2u);
    EXPECT_EQ(r->height, 3u);
    EXPECT_EQ(r->pixels, px);

    std::vector<std::byte> shorter(file.begin(), file.end() - 1);
    auto longer = file;
    longer.push_back(std::byte{0});
    auto huge = encode_result_file(0xFFFFFFFF, 0xFFFFFFFF, px);
    auto zero = encode_result_file(0, 3, {});
    for (const auto* bad : {&shorter, &longer, &huge, &zero}) EXPECT_FALSE(decode_result_file(*bad));
    // Five bytes do not even hold the header, so the length has to be checked before the sizes are
    // read.
    EXPECT_FALSE(decode_result_file(std::span<const std::byte>(file.data(), 5)));
}
