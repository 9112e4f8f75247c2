/*
 * Exercises a store of rendered page images and the conversion of raw RGBA bytes into a QImage.
 * Each cache call brings a fresh render together with a map of how many rows show each page; the
 * map decides how many sizes of a page may stay, and the call returns the image to show. Since the
 * trimming happens inside that same call, the tests look at the store only after a render.
 * Identity is checked through cacheKey for cached images and through the buffer address for
 * converted ones.
 */
#include "qm/results/image_cache.hpp"
#include "qm/results/pixels.hpp"

#include <gtest/gtest.h>

namespace {

using qm::results::UiPageImageCache;

// Each call allocates its own pixels, so two results differ in cacheKey even at equal size and
// colour. The colours are never read back.
QImage filled(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

TEST(UiPageImageCache, ACachedRenderIsShownInsteadOfTheNewOne)
{
    UiPageImageCache cache;
    const UiPageImageCache::ShownCounts shown{{3, 1}};
    const QImage first = filled(10, 14, qRgb(255, 0, 0));
    // On a miss the render itself comes back: copies of a QImage share their data and keep the
    // cacheKey.
    EXPECT_EQ(cache.cached_page_image(shown, 3, 10, 14, first).cacheKey(), first.cacheKey());
    const QImage second = filled(10, 14, qRgb(0, 255, 0));
    // Page and size match the stored entry, so the green render is dropped and the red one
    // returned.
    EXPECT_EQ(cache.cached_page_image(shown, 3, 10, 14, second).cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.size(), 1u);
}

TEST(UiPageImageCache, OneRowKeepsOneSizePerPage)
{
    UiPageImageCache cache;
    const UiPageImageCache::ShownCounts one{{3, 1}};
    cache.cached_page_image(one, 3, 10, 14, filled(10, 14, qRgb(1, 1, 1)));
    const QImage bigger = filled(20, 28, qRgb(2, 2, 2));
    EXPECT_EQ(cache.cached_page_image(one, 3, 20, 28, bigger).cacheKey(), bigger.cacheKey());
    EXPECT_FALSE(cache.contains(3, 10, 14));
    EXPECT_TRUE(cache.contains(3, 20, 28));

    // Two rows showing the page keep two sizes; the oldest goes first.
    const UiPageImageCache::ShownCounts two{{3, 2}};
    // The 20 × 28 entry is still held from the one-row calls, so this render makes two. The next
    // makes three, one above the limit, and 20 × 28 leaves as the oldest.
    cache.cached_page_image(two, 3, 30, 42, filled(30, 42, qRgb(3, 3, 3)));
    EXPECT_EQ(cache.size(), 2u);
    cache.cached_page_image(two, 3, 40, 56, filled(40, 56, qRgb(4, 4, 4)));
    EXPECT_FALSE(cache.contains(3, 20, 28));
    EXPECT_TRUE(cache.contains(3, 30, 42));
    EXPECT_TRUE(cache.contains(3, 40, 56));
}

TEST(UiPageImageCache, PagesNoRowShowsAreForgottenAtTheNextRender)
{
    UiPageImageCache cache;
    cache.cached_page_image({{1, 1}, {2, 1}}, 1, 10, 10, filled(10, 10, qRgb(1, 1, 1)));
    cache.cached_page_image({{1, 1}, {2, 1}}, 2, 10, 10, filled(10, 10, qRgb(2, 2, 2)));
    EXPECT_EQ(cache.size(), 2u);
    // The last placed page of page 1 was deleted.
    cache.cached_page_image({{2, 1}}, 2, 12, 12, filled(12, 12, qRgb(3, 3, 3)));
    // The render was for page 2, yet page 1 goes too, because the whole store is measured against
    // the map that came with the call.
    EXPECT_FALSE(cache.contains(1, 10, 10));
    // A render for a page no row shows is kept alone, once.
    const QImage lone = filled(5, 5, qRgb(9, 9, 9));
    EXPECT_EQ(cache.cached_page_image({}, 7, 5, 5, lone).cacheKey(), lone.cacheKey());
    EXPECT_EQ(cache.size(), 1u);
}

TEST(UiPageImageCache, AnOldCachedSizeTrimmedByFewerRowsStillServesThisRender)
{
    UiPageImageCache cache;
    const UiPageImageCache::ShownCounts two{{4, 2}};
    const QImage old_small = filled(10, 10, qRgb(1, 1, 1));
    cache.cached_page_image(two, 4, 10, 10, old_small);
    cache.cached_page_image(two, 4, 20, 20, filled(20, 20, qRgb(2, 2, 2)));
    // One row left: the oldest entry (10 × 10) is the one trimmed, even though it is the one asked for.
    const QImage again = filled(10, 10, qRgb(5, 5, 5));
    // The hit has to be held across the trim: 10 × 10 leaves the store and 20 × 20 stays, yet the
    // caller still gets the old image and not a null one.
    const QImage shown = cache.cached_page_image({{4, 1}}, 4, 10, 10, again);
    EXPECT_FALSE(shown.isNull());
    EXPECT_EQ(shown.cacheKey(), old_small.cacheKey());
    EXPECT_EQ(cache.size(), 1u);
}

TEST(ImageFromPixels, TakesTheBufferWithoutACopy)
{
    std::vector<std::uint8_t> pixels(3 * 2 * 4, 0);
    pixels[0] = 10, pixels[1] = 20, pixels[2] = 30, pixels[3] = 128;  // straight alpha
    // The address is read before the move. Moving a vector hands over its heap block, so an equal
    // address later proves that nothing was copied.
    const std::uint8_t* data = pixels.data();
    QImage image = qm::results::image_from_pixels(std::move(pixels), 3, 2);
    ASSERT_FALSE(image.isNull());
    // constBits is needed here, as bits() would detach a shared image and change the address.
    EXPECT_EQ(image.constBits(), data);
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30, 128));
    QImage copy = image;  // shares, and frees once both are gone
    image = QImage();
    EXPECT_EQ(copy.constBits(), data);
}

// Opaque pictures are marked so without a copy; one translucent pixel keeps the alpha.
TEST(ImageFromPixels, AnOpaqueBufferGivesAnImageWithoutAlpha)
{
    // translucent_at is a pixel index, with -1 for none. In a 3 × 2 image 0 is the first pixel and
    // 5 the last, so a scan for alpha that stops early is caught.
    struct Case { int translucent_at; QImage::Format format; };
    const Case cases[] = {{-1, QImage::Format_RGBX8888}, {0, QImage::Format_RGBA8888}, {5, QImage::Format_RGBA8888}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> pixels(3 * 2 * 4, 255);
        pixels[4] = 40, pixels[5] = 50, pixels[6] = 60;
        // For pixel 5 the alpha byte is 5 × 4 + 3 = 23, the last of the 24. The value 254 is the
        // smallest step away from opaque.
        if (c.translucent_at >= 0)
            pixels[static_cast<std::size_t>(c.translucent_at) * 4 + 3] = 254;
        const std::uint8_t* data = pixels.data();
        const QImage image = qm::results::image_from_pixels(std::move(pixels), 3, 2);
        ASSERT_FALSE(image.isNull()) << c.translucent_at;
        EXPECT_EQ(image.constBits(), data) << c.translucent_at;
        EXPECT_EQ(image.format(), c.format) << c.translucent_at;
        EXPECT_EQ(image.hasAlphaChannel(), c.format == QImage::Format_RGBA8888) << c.translucent_at;
        EXPECT_EQ(image.pixelColor(1, 0), QColor(40, 50, 60, c.translucent_at == 1 ? 254 : 255)) << c.translucent_at;
    }
}

TEST(ImageFromPixels, ShortOrEmptyBuffersGiveNoImage)
{
    // 3 × 2 pixels need 24 bytes, so this is one short.
    EXPECT_TRUE(qm::results::image_from_pixels(std::vector<std::uint8_t>(23), 3, 2).isNull());
    EXPECT_TRUE(qm::results::image_from_pixels({}, 0, 0).isNull());
    // No rows need no bytes, so a length check alone would let this through.
    EXPECT_TRUE(qm::results::image_from_pixels(std::vector<std::uint8_t>(4), 1, 0).isNull());
    // 0x40000000 × 4 is 2^32, which wraps to 0 in 32 bits; the size has to be worked out wider, or
    // 4 bytes would seem enough.
    EXPECT_TRUE(qm::results::image_from_pixels(std::vector<std::uint8_t>(4), 0x40000000u, 1).isNull());
}

} // namespace
