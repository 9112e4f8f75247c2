// Rules of the render results that need no window.
#include "qm/core/model.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/results/apply.hpp"
#include "qm/results/handlers.hpp"
#include "qm/results/open_gate.hpp"
#include "qm/results/page_rows.hpp"
#include "qm/results/sources_ui.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives the running test a directory of its own, named after its suite and test. It is emptied on
// each call, so files from an earlier run cannot affect the result, but a second call within one
// test would delete what that test has already written. It needs a running test, because
// current_test_info() is null outside one.
fs::path case_dir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("TMPDIR");
    fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / "results-pure" / info->test_suite_name() / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The stream closes when it goes out of scope, so the bytes are flushed before the caller opens
// the file by its path.
void write_file(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

qm::core::PlacedPage placed(std::uint64_t id, std::uint32_t page)
{
    qm::core::PlacedPage p;
    p.id = id;
    p.page = page;
    return p;
}

TEST(UsedPageFlags, OnlyTheCurrentSlideCounts)
{
    qm::core::Project project;
    project.slides.resize(3);
    // Page numbers are zero-based indexes into the flags: with a count of 5, pages 2 and 4 set the
    // third and fifth flags.
    project.slides[0].items = {placed(1, 2), placed(2, 4), placed(3, 9)};
    project.slides[1].items = {placed(4, 0)};
    struct Case {
        std::int64_t count;
        std::int64_t current;
        std::vector<int> flags;
    };
    // The flags always have one entry per page, even when the slide index is out of range; a
    // negative count gives an empty list.
    const Case cases[] = {
        {5, 0, {0, 0, 1, 0, 1}},  // page 9 is past the count
        {5, 1, {1, 0, 0, 0, 0}},
        {5, 2, {0, 0, 0, 0, 0}},  // a slide without placed pages
        {5, 3, {0, 0, 0, 0, 0}},  // outside the list
        {5, -1, {0, 0, 0, 0, 0}},
        {-4, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::results::used_page_flags(c.count, &project, c.current), c.flags) << c.current;
    // Without a project the list still has its full length, with nothing marked.
    EXPECT_EQ(qm::results::used_page_flags(2, nullptr, 0), (std::vector<int>{0, 0}));
}

TEST(PreviewPageTitle, ThreeForms)
{
    // An empty title differs from a null one: the code is still shown, and no trailing space
    // follows it.
    const std::string code = "P03", empty, title = "plan.pdf";
    qm::i18n::set_english_ui(false);
    // Page indexes are zero-based and titles count from one. With no label at all the wording
    // itself changes, to name a PDF page.
    EXPECT_EQ(qm::results::preview_page_title(0, nullptr, nullptr), "Trang PDF 1");
    EXPECT_EQ(qm::results::preview_page_title(2, &code, &empty), "Trang 3 · P03");
    EXPECT_EQ(qm::results::preview_page_title(2, &code, &title), "Trang 3 · P03 plan.pdf");
    qm::i18n::set_english_ui(true);
    EXPECT_EQ(qm::results::preview_page_title(0, nullptr, nullptr), "PDF page 1");
    EXPECT_EQ(qm::results::preview_page_title(2, &code, &empty), "Page 3 · P03");
    EXPECT_EQ(qm::results::preview_page_title(2, &code, &title), "Page 3 · P03 plan.pdf");
    // The language is shared by all tests in this process, and later ones compare Vietnamese text
    // without setting it first.
    qm::i18n::set_english_ui(false);
}

TEST(StripHoverPage, MiddleCardOfTheVisibleStrip)
{
    struct Case {
        float width, x;
        std::uint32_t page;
    };
    // A negative x means the strip is scrolled forward. The visible middle lies at width / 2 - x:
    // 400 in the first case, 1400 in the second and -600 in the third, which is held at page 0.
    // NaN also gives page 0, and a position too large for the page type stops at its highest
    // value.
    const Case cases[] = {
        {800, 0, 2}, {800, -1000, 8}, {800, 1000, 0}, {800, NAN, 0}, {NAN, 0, 0}, {1e30f, -1e30f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::results::strip_hover_page(c.width, c.x), c.page) << c.width << " " << c.x;
}

TEST(VisibleThumbnailCount, CeilingPlusOneAtMostThePages)
{
    EXPECT_EQ(qm::results::visible_thumbnail_count(500, 10), 4u);
    EXPECT_EQ(qm::results::visible_thumbnail_count(500, 2), 2u);
    // Zero, negative and NaN widths all count as no width, which leaves just the extra one.
    EXPECT_EQ(qm::results::visible_thumbnail_count(0, 10), 1u);
    EXPECT_EQ(qm::results::visible_thumbnail_count(-50, 10), 1u);
    EXPECT_EQ(qm::results::visible_thumbnail_count(NAN, 10), 1u);
    // The ceiling stops at 0xFFFFFFFF before the extra one is added, so the sum needs more than 32
    // bits. The page count of 2^40 is large enough not to be the limit here.
    EXPECT_EQ(qm::results::visible_thumbnail_count(1e300, 1LL << 40), 0x100000000u);
}

TEST(PageRowLabels, SourcesLabelPagesWhenTheyAddUp)
{
    std::vector<qm::render::PageLabel> own;
    for (int i = 0; i < 5; ++i)
        own.push_back({"P0" + std::to_string(i + 1), ""});
    // 3 + 2 pages match the count of 5, so the sources name the rows and the codes start again at
    // P01 for the second file.
    const qm::pdf::PdfSourceList two{{{"a.pdf", 3}, {"b.pdf", 2}}};
    const std::vector<qm::render::PageLabel> expected{
        {"P01", "a.pdf"}, {"P02", "a.pdf"}, {"P03", "a.pdf"}, {"P01", "b.pdf"}, {"P02", "b.pdf"}};
    EXPECT_EQ(qm::results::page_row_labels(two, own, 5), expected);
    // 3 + 3 is 6, not 5. Sources that disagree with the page count are ignored entirely, rather
    // than labelling the pages they could cover.
    const qm::pdf::PdfSourceList six{{{"a.pdf", 3}, {"b.pdf", 3}}};
    EXPECT_EQ(qm::results::page_row_labels(six, own, 5), own);
    EXPECT_EQ(qm::results::page_row_labels(std::nullopt, own, 5), own);
    const qm::pdf::PdfSourceList long_source{{{"big.pdf", 120}}};
    std::vector<qm::render::PageLabel> many(120);
    // Codes are padded to two digits and simply grow beyond that: row 8 is P09 and row 99 is P100.
    const auto long_rows = qm::results::page_row_labels(long_source, many, 120);
    EXPECT_EQ(long_rows[8].code, "P09");
    EXPECT_EQ(long_rows[9].code, "P10");
    EXPECT_EQ(long_rows[99].code, "P100");
    EXPECT_EQ(long_rows[119].title, "big.pdf");
    // More document labels than the sources' pages: the rest keep their own.
    std::vector<qm::render::PageLabel> seven(own);
    seven.push_back({"X6", "own"});
    seven.push_back({"X7", "own"});
    const auto longer = qm::results::page_row_labels(two, seven, 5);
    EXPECT_EQ(longer[4], (qm::render::PageLabel{"P02", "b.pdf"}));
    EXPECT_EQ(longer[6], (qm::render::PageLabel{"X7", "own"}));
}

TEST(PageAspects, HeightZeroAndNonFiniteGiveTheDefault)
{
    const std::vector<qm::render::PageSize> sizes{{842, 595}, {100, 0}, {NAN, 10}, {595, 842}};
    const auto values = qm::results::page_aspect_values(sizes);
    ASSERT_EQ(values.size(), 4u);
    // The aspect is width over height. 842 / 595 is about 1.4151, so the narrow tolerance also
    // tells a computed value from the 1.414 default.
    EXPECT_NEAR(values[0].toDouble(), 842.0 / 595.0, 1e-9);
    EXPECT_DOUBLE_EQ(values[1].toDouble(), 1.414);
    EXPECT_DOUBLE_EQ(values[2].toDouble(), 1.414);
    EXPECT_NEAR(values[3].toDouble(), 595.0 / 842.0, 1e-9);
}

TEST(BufferReportStatus, APageTheEngineCannotLoadIsNamedWithItsCause)
{
    struct Case {
        std::optional<std::uint32_t> page;
        int page_count;
        const char* status;
        const char* english;
    };
    // The page is a zero-based index, so with 3 pages index 3 is already missing while index 2
    // exists but cannot be drawn. The text adds one to the index, and for 4294967295 that sum must
    // be made in a type wider than 32 bits.
    const Case cases[] = {
        {std::nullopt, 5, "Bộ đệm ảnh trang không dùng được — đang dựng trực tiếp, sẽ chậm hơn",
         "Page image cache unavailable — rendering directly, may be slower"},
        {9, 3, "Thiếu trang PDF 10: tệp chỉ có 3 trang", "PDF page 10 is missing: the file has only 3 pages"},
        {3, 3, "Thiếu trang PDF 4: tệp chỉ có 3 trang", "PDF page 4 is missing: the file has only 3 pages"},
        {2, 3, "Không vẽ được trang PDF 3: trang có thể bị hỏng", "PDF page 3 cannot be drawn: it may be damaged"},
        {0, 0, "Thiếu trang PDF 1: tệp chỉ có 0 trang", "PDF page 1 is missing: the file has only 0 pages"},
        {1, 1, "Thiếu trang PDF 2: tệp chỉ có 1 trang", "PDF page 2 is missing: the file has only 1 page"},
        {4294967295u, 2, "Thiếu trang PDF 4294967296: tệp chỉ có 2 trang",
         "PDF page 4294967296 is missing: the file has only 2 pages"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::results::buffer_report_status(c.page, c.page_count), c.status) << c.page.value_or(0);
        qm::i18n::set_english_ui(true);
        EXPECT_EQ(qm::results::buffer_report_status(c.page, c.page_count), c.english) << c.page.value_or(0);
        // Back to Vietnamese inside the loop, because the next case starts with its Vietnamese
        // text.
        qm::i18n::set_english_ui(false);
    }
}

TEST(OpenFailureStatus, EncryptMarkerAtEitherEnd)
{
    const fs::path dir = case_dir();
    const std::string filler(40000, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;
    };
    // Only the two ends of a file are searched. In middle.pdf the marker starts at byte 40009 with
    // 40000 bytes after it, out of reach from either side. In split.pdf it fills bytes 16380 to
    // 16387, the very end of the file. That file has no PDF header, so the marker alone decides
    // the status.
    const Case cases[] = {
        {"head.pdf", "%PDF-1.7\n/Encrypt 5 0 R\n" + filler, "open failed — password"},
        {"tail.pdf", "%PDF-1.7\n" + filler + "trailer << /Encrypt 9 0 R >>", "open failed — password"},
        {"middle.pdf", "%PDF-1.7\n" + filler + "/Encrypt" + filler, "open failed — see console"},
        {"plain.pdf", "%PDF-1.7\n" + filler, "open failed — see console"},
        {"short.pdf", "%PDF-", "open failed — see console"},
        {"empty.pdf", "", "open failed — see console"},
        {"split.pdf", filler.substr(0, 16380) + "/Encrypt", "open failed — password"},  // cut by the first read, whole in the second
    };
    for (const auto& c : cases) {
        write_file(dir / c.name, c.bytes);
        EXPECT_EQ(qm::results::open_failure_status((dir / c.name).string()), c.status) << c.name;
    }
    EXPECT_EQ(qm::results::open_failure_status(std::nullopt), "open failed — see console");
    EXPECT_EQ(qm::results::open_failure_status((dir / "missing.pdf").string()), "open failed — missing");
    // A missing parent folder counts the same as a missing file.
    EXPECT_EQ(qm::results::open_failure_status((dir / "no-folder" / "x.pdf").string()), "open failed — missing");
    // A directory exists, so it is not reported as missing, but it cannot be read as a file and
    // gets the general status.
    EXPECT_EQ(qm::results::open_failure_status(dir.string()), "open failed — see console");
}

TEST(OpenFailureStatus, AFifoNeverBlocks)
{
    const fs::path fifo = case_dir() / "pipe.pdf";
    // Without the pipe the path would be reported as missing and the blocking case would go
    // untested, so a failure stops the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever opens it: a blocking open or read would hang here.
    EXPECT_EQ(qm::results::open_failure_status(fifo.string()), "open failed — see console");
}

// One timer the code under test asked for. The test keeps the callback and calls it by hand, so no
// real time passes.
struct Scheduled {
    std::int64_t delay_ms;
    std::function<void()> fn;
};

TEST(BatchExport, ValuesGoToTheRecordAndEntriesRunInTurn)
{
    qm::results::ResultsState state;
    std::vector<std::string> lines;
    state.log = [&](std::string_view line) { lines.emplace_back(line); };
    // Starts with no keys, so the values found at the end can only come from the entries.
    qm::platform::Config config = qm::platform::Config::from_map({});
    std::vector<Scheduled> timers;
    std::vector<std::string> ran;
    state.batch.config = &config;
    // The spaces check that both keys and values are trimmed. "fps=30" has a value but an unknown
    // key, and "mp4" is a known key without a value.
    state.batch.entries = [] {
        return std::vector<std::string>{" pdf = /out/deck.pdf ", "fps=30", "mp4", "bogus", " png=/out/img "};
    };
    state.batch.single_shot = [&](std::chrono::milliseconds d, std::function<void()> fn) {
        timers.push_back({d.count(), std::move(fn)});
    };
    state.batch.run_entry = [&](const std::string& key) { ran.push_back(key); };

    qm::results::schedule_batch_export(state);
    // The lines below index the timers, so a wrong count has to stop the test. The delay is 10 s
    // plus 25 s per position in the list: entry 2 gives 10 + 2 × 25 = 60 s.
    ASSERT_EQ(timers.size(), 3u);
    EXPECT_EQ(timers[0].delay_ms, 10'000);   // entry 0
    EXPECT_EQ(timers[1].delay_ms, 60'000);   // entry 2: the unknown entry 1 used up its number
    EXPECT_EQ(timers[2].delay_ms, 110'000);  // entry 4
    for (auto& t : timers)
        t.fn();
    EXPECT_EQ(ran, (std::vector<std::string>{"pdf", "mp4", "img"}));  // "png" runs the image export
    EXPECT_EQ(config.get("QM_TEST_EXPORT_PDF"), "/out/deck.pdf");
    EXPECT_EQ(config.get("QM_TEST_EXPORT_IMG"), "/out/img");
    // An entry without "=" still runs its export but leaves its key unset.
    EXPECT_FALSE(config.is_set("QM_TEST_EXPORT_MP4"));
    // Unknown entries are logged by key alone, so "fps=30" appears as "fps".
    EXPECT_EQ(lines, (std::vector<std::string>{"[autoexport] bỏ mục lạ: fps\n", "[autoexport] bỏ mục lạ: bogus\n"}));
}

} // namespace

// Opens asked for while the gate is held wait, and go in the order asked once
// it is released; an open asked for by one of them goes right after them.
TEST(OpenGate, OpensWaitWhileHeldAndGoInOrderOnRelease)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // "hold", "release", or an open's name
        // Runs parallel to the steps: element i holds every open sent so far, joined by spaces,
        // after step i.
        std::vector<std::string> sent_after_each;
    };
    const std::vector<Case> cases = {
        {"never held", {"a", "b"}, {"a", "a b"}},
        {"held, then released", {"hold", "a", "b", "release", "c"}, {"", "", "", "a b", "a b c"}},
        {"released twice", {"hold", "a", "release", "release", "b"}, {"", "", "a", "a", "a b"}},
        {"one that asks for another", {"hold", "chain", "a", "release"}, {"", "", "", "chain a more"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qm::results::OpenGate gate;
        bool held = false;
        std::vector<std::string> sent;
        // The callback refers to this function by reference so that it can ask again from inside.
        // The name is copied, because a held callback runs after this call has returned.
        std::function<void(const std::string&)> ask = [&](const std::string& name) {
            gate.ask([&, name] {
                sent.push_back(name);
                // This ask arrives while the gate is being released. It has to join the queue
                // behind "a"; sending it at once would give "chain more a".
                if (name == "chain")
                    ask("more");
            });
        };
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            if (c.steps[i] == "hold")
                gate.hold(), held = true;
            else if (c.steps[i] == "release")
                gate.release(), held = false;
            else
                ask(c.steps[i]);
            std::string joined;
            for (const auto& s : sent)
                joined += (joined.empty() ? "" : " ") + s;
            EXPECT_EQ(joined, c.sent_after_each[i]) << "after step " << i;
            // Checked after every step, so a second release must leave the gate open, and so must
            // a release during which another open was asked for.
            EXPECT_EQ(gate.held(), held) << "after step " << i;
        }
    }
}
