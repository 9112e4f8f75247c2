// The worker's commands in this process, over the real engine.
#include "qm/buf/reader.hpp"
#include "qm/buf/worker.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/pdf/document.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/memory.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;

namespace {

// Owns an open document for one test. `doc` holds pointers obtained from `raw`, so this object
// must outlive the BufferWorker built on it, and a copy would close the same document twice.
struct Doc {
    std::optional<pdf::RawDocument> raw;
    BufWorkerDocument doc;
    ~Doc() {
        if (raw && raw->doc) raw->api().FPDF_CloseDocument(raw->doc);
    }
};

// The file is always called doc.pdf, so two documents open at once need different folders. On
// failure the expectation is recorded and a Doc with an empty `doc` is returned.
std::unique_ptr<Doc> open(const fs::path& dir, const std::string& bytes) {
    auto path = write_bytes(dir / "doc.pdf", bytes);
    auto d = std::make_unique<Doc>();
    auto lib = pdf::locate_pdfium_for_render();
    EXPECT_TRUE(lib.has_value());
    if (!lib) return d;
    d->raw = pdf::load_document_raw(*lib, path);
    EXPECT_TRUE(d->raw.has_value());
    // Points into `raw` where it now lies, on the heap; moving the returned pointer leaves these
    // addresses valid.
    if (d->raw) d->doc = BufWorkerDocument{&d->raw->api(), d->raw->doc};
    return d;
}

// Restores the system's memory probe when the test ends, whatever happens.
struct ProbeGuard {
    // `room` is captured by value, so every query gets the same amount for as long as the guard
    // lives.
    explicit ProbeGuard(std::uint64_t room) {
        platform::install_memory_probe([room] { return std::optional<std::uint64_t>(room); });
    }
    ~ProbeGuard() { platform::install_memory_probe({}); }
};

std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(BufferWorkerLib, LowMemoryIsAnsweredInsteadOfTakingIt) {
    auto dir = fresh_dir();
    auto doc = open(dir, fixtures::pages(1, {595.276, 841.89}));
    auto out = dir / "out";
    fs::create_directories(out);
    BufferWorker worker(doc->doc, out, EncodeSettings{});
    {
        // Claims 1 MiB of room. The page needs 1918 x 2713 x 4 bytes, about 20.8 million, and the
        // first region 1200 x 1000 x 4 = 4.8 million, so both are refused; the second region takes
        // 40,000 bytes.
        ProbeGuard low(1 << 20);
        EXPECT_EQ(worker.build_page_tiles(0, 1),
                  BufferWorkerReply(BuildFailed{0, 1, "không đủ bộ nhớ cho bitmap 1918x2713"}));
        EXPECT_EQ(worker.render_page_region({5, 0, 0, 0, 1, 1, 1200, 1000}),
                  BufferWorkerReply(RegionFailed{5, "không đủ bộ nhớ"}));
        // Small enough not to ask: still served.
        EXPECT_EQ(worker.render_page_region({6, 0, 0, 0, 1, 1, 100, 100}), BufferWorkerReply(RegionDone{6}));
    }
    // The one file is that of region 6; the refused commands wrote nothing.
    EXPECT_EQ(entries(out), 1u);
    // The guard is gone, so the same worker builds normally again: the refusal left no lasting
    // state.
    auto done = worker.build_page_tiles(0, 0);
    ASSERT_TRUE(std::holds_alternative<BuildDone>(done));
    EXPECT_EQ(std::get<BuildDone>(done).tiles, 6u);
}

TEST(BufferWorkerLib, RegionsOfTheSamePageAgreeWithTheWholePage) {
    auto dir = fresh_dir();
    auto doc = open(dir, fixtures::coloured_rect());
    auto out = dir / "out";
    fs::create_directories(out);
    BufferWorker worker(doc->doc, out, EncodeSettings{});
    ASSERT_EQ(worker.render_page_region({1, 0, 0, 0, 1, 1, 400, 600}), BufferWorkerReply(RegionDone{1}));
    // Covers half the width and half the height at half the pixels, 200 x 300, so the scale equals
    // that of the whole page. Its corner lies at 0.25 x 400 = 100 across and 0.5 x 600 = 300 down,
    // the offsets used in the loop.
    ASSERT_EQ(worker.render_page_region({2, 0, 0.25, 0.5, 0.75, 1, 200, 300}), BufferWorkerReply(RegionDone{2}));
    auto whole = platform::read_file(out / "r1.raw");
    auto part = platform::read_file(out / "r2.raw");
    ASSERT_TRUE(whole && part);
    auto w = parse_region_file({reinterpret_cast<const std::uint8_t*>(whole->data()), whole->size()}, 400, 600);
    auto p = parse_region_file({reinterpret_cast<const std::uint8_t*>(part->data()), part->size()}, 200, 300);
    ASSERT_TRUE(w && p);
    // The quarter of the page at the same scale is the same pixels, away from
    // the edges where anti-aliasing may differ.
    int differing = 0;
    // Leaves out two pixels along each side; elsewhere a channel may differ by up to 2.
    for (std::uint32_t y = 2; y < 298; ++y)
        for (std::uint32_t x = 2; x < 198; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(p->pixels[(y * 200 + x) * 4 + c]) - int(w->pixels[((y + 300) * 400 + x + 100) * 4 + c])) > 2)
                    ++differing;
    EXPECT_EQ(differing, 0);
}

TEST(BufferWorkerLib, APictureGivesLossyTilesAndABlankPageNone) {
    auto dir = fresh_dir();
    auto out = dir / "out";
    fs::create_directories(out);
    {
        // The scope ends the worker and then closes its document before the next one is opened.
        auto doc = open(dir, fixtures::noise_page());
        BufferWorker worker(doc->doc, out, EncodeSettings{});
        auto r = worker.build_page_tiles(0, 0);
        ASSERT_TRUE(std::holds_alternative<BuildDone>(r));
        EXPECT_EQ(std::get<BuildDone>(r).tiles, 6u);
        EXPECT_GT(std::get<BuildDone>(r).lossy, 0u);
    }
    // A folder of its own, so the second doc.pdf does not overwrite the first.
    auto blank_dir = dir / "blank";
    fs::create_directories(blank_dir);
    auto doc = open(blank_dir, fixtures::pages(1, fixtures::a4, false));
    BufferWorker worker(doc->doc, out, EncodeSettings{});
    auto r = worker.build_page_tiles(0, 1);
    ASSERT_TRUE(std::holds_alternative<BuildDone>(r));
    EXPECT_EQ(std::get<BuildDone>(r).lossy, 0u);
    auto header = read_tile_file_header(out / "p00000_1.tw");
    ASSERT_TRUE(header);
    // Blank tiles must stay lossless and within the size limit for keeping them so.
    for (const auto& e : header->index) {
        EXPECT_EQ(e.kind, 0);
        EXPECT_LE(e.length, k_lossless_keep_bytes);
    }
}
