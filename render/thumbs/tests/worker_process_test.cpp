// The worker role as a real process, in both modes.
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/thumbs/record.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace qm;
using namespace qm::thumbs;
using namespace qm::thumbs::testing_support;

namespace {

// The times vary from run to run, so they are matched but not captured; the two groups are the
// counts that summary() returns.
const std::regex summary_re(
    "\\[thumb-worker\\] pid \\d+ xong: (\\d+) trang, nạp doc \\d+ ms, vẽ \\d+ ms \\(tải trang \\d+, ẩn nét \\d+, "
    "ghi \\d+ us, đóng trang \\d+ us\\), tổng \\d+ ms, ẩn (\\d+) nét\n");

// The summary's page and hidden-stroke counts, when the text ends with one.
std::optional<std::pair<int, int>> summary(const std::string& err) {
    std::smatch m;
    // Searching from the end passes over earlier log lines. The match must then cover the whole
    // tail, so any text after the summary gives nullopt.
    auto pos = err.rfind("[thumb-worker] pid");
    if (pos == std::string::npos) return std::nullopt;
    // Needs a name of its own, because m keeps iterators into it.
    std::string line = err.substr(pos);
    if (!std::regex_match(line, m, summary_re)) return std::nullopt;
    return std::pair{std::stoi(m[1]), std::stoi(m[2])};
}

// Tells a stream closed by the end marker from one that merely stopped, and counts the bytes that
// remain after the last header or picture.
struct Decoded {
    std::vector<RecordHeader> records;
    bool end_marker = false;
    size_t leftover = 0;
};

// Steps from header to header and skips the pixels unread: a 200 x 283 record takes 12 + 226,400
// bytes. The first refused header ends the walk.
Decoded decode_stream(const std::string& out) {
    Decoded d;
    size_t pos = 0;
    while (pos + k_record_header_size <= out.size()) {
        std::span<const std::byte, 12> head(reinterpret_cast<const std::byte*>(out.data() + pos), 12);
        pos += 12;
        auto h = decode_record_header(head);
        if (!h) {
            // The decoder refuses the marker and impossible sizes alike, so the bytes are compared
            // to tell them apart.
            d.end_marker = std::equal(head.begin(), head.end(), end_marker().begin());
            break;
        }
        d.records.push_back(*h);
        pos += h->pixel_bytes();
    }
    // A last picture that is cut short moves pos past the end, and an unsigned subtraction would
    // then wrap round to a huge number.
    d.leftover = pos > out.size() ? 0 : out.size() - pos;
    return d;
}

// Keeps the order of arrival, so comparing with a list also checks the order of the answers.
std::vector<std::uint32_t> pages_of(const Decoded& d) {
    std::vector<std::uint32_t> v;
    for (auto& r : d.records) v.push_back(r.page);
    return v;
}

const std::map<std::string, std::string> pipe_env{{"QM_WORKER_PIPE", "1"}};

} // namespace

TEST(WorkerProcess, BadArgumentsEndWithCodeOneAndNoOutput) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(2));
    using S = std::vector<std::string>;
    // In turn: no page list, a width that is not a number, the PDF alone, nothing at all, and a
    // width of 2^32, which must be refused and not wrapped to 0 in 32 bits.
    for (const S& args : {S{pdf, dir / "out", "200"}, S{pdf, dir / "out", "wide", "*"}, S{pdf}, S{},
                          S{pdf, dir / "out", "4294967296", "*"}}) {
        auto r = run_worker(args);
        EXPECT_EQ(r.status.code, 1) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    // The arguments are checked before the output folder is created.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(WorkerProcess, ListWithNothingThatParsesEndsBeforeTheEngine) {
    // The PDF does not even exist: nothing is opened.
    auto r = run_worker({"/nonexistent.pdf", "-", "200", ",,"});
    // An empty list is not a failure, but the run ends so early that even the summary is absent.
    EXPECT_EQ(r.status.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(WorkerProcess, LoadFailuresReportTheirLines) {
    auto dir = fresh_dir();
    auto bad = write_fixture(dir, "bad.pdf", fixtures::garbage());
    // Without QM_RAW the raw binding loads the document, as its messages show; "0" below selects
    // the other one, whose last line lacks "(raw)".
    auto raw = run_worker({bad, dir / "out", "200", "*"});
    EXPECT_EQ(raw.status.code, 1);
    EXPECT_TRUE(raw.err.starts_with("[rawdoc] LoadMemDocument64 null, FPDF_GetLastError=")) << raw.err;
    EXPECT_TRUE(raw.err.ends_with("[thumb-worker] load failed (raw)\n")) << raw.err;

    auto bound = run_worker({bad, dir / "out", "200", "*"}, {{"QM_RAW", "0"}});
    EXPECT_EQ(bound.status.code, 1);
    EXPECT_TRUE(bound.err.ends_with("[thumb-worker] load failed\n")) << bound.err;

    // A file that is not there fails while being read, before any parsing, so the first line
    // differs from that of the garbage file.
    auto missing = run_worker({(dir / "missing.pdf").string(), dir / "out", "200", "*"});
    EXPECT_EQ(missing.status.code, 1);
    EXPECT_TRUE(missing.err.starts_with("[rawdoc] đọc tệp lỗi: ")) << missing.err;
    EXPECT_EQ(raw.out + bound.out + missing.out, "");
}

TEST(WorkerProcess, FileModeClaimsAndWritesResults) {
    for (const char* raw : {"1", "0"}) {
        // Made anew for each binding: claim files left by the first pass would keep the second
        // from drawing anything.
        auto dir = fresh_dir();
        auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(4));
        auto out = dir / "work" / "nested";
        // Page 1 is claimed already; page 9 does not exist; "x" does not parse.
        fs::create_directories(out);
        // An empty claim file is enough to make the worker leave page 1 alone, even though no
        // result for it exists.
        write_fixture(out, "c1", "");
        auto r = run_worker({pdf, out, "200", "0,1,x,2,9"}, {{"QM_RAW", raw}});
        EXPECT_EQ(r.status.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        auto s = summary(r.err);
        ASSERT_TRUE(s) << r.err;
        // Counts pages drawn, not pages claimed: 9 gets a claim file as well but adds nothing.
        EXPECT_EQ(s->first, 2);
        for (int p : {0, 2}) {
            auto bytes = platform::read_file(out / ("p" + std::to_string(p) + ".bin"));
            ASSERT_TRUE(bytes) << p;
            auto file = decode_result_file(std::as_bytes(std::span(bytes->data(), bytes->size())));
            ASSERT_TRUE(file) << p;
            EXPECT_EQ(file->width, 200u);
            EXPECT_EQ(file->height, 283u);
        }
        EXPECT_FALSE(fs::exists(out / "p1.bin"));
        EXPECT_TRUE(fs::exists(out / "c9")); // claimed, not drawable, no result
        EXPECT_FALSE(fs::exists(out / "p9.bin"));
        for (auto& e : fs::directory_iterator(out)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
}

// The two processes share nothing but the folder, where claim files divide the pages. How many
// each one draws is left open: the sum of 24 rules out a page drawn twice, and the file check
// rules out a missed one.
TEST(WorkerProcess, TwoWorkersOnOneListDrawEachPageOnce) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(24));
    auto out = dir / "work";
    // Each thread fills only its own result, and both are read after the joins.
    std::optional<RunResult> a, b;
    std::thread ta([&] { a = run_worker({pdf, out, "200", "*"}); });
    std::thread tb([&] { b = run_worker({pdf, out, "200", "*"}); });
    ta.join();
    tb.join();
    auto sa = summary(a->err), sb = summary(b->err);
    ASSERT_TRUE(sa && sb) << a->err << b->err;
    EXPECT_EQ(sa->first + sb->first, 24);
    for (int p = 0; p < 24; ++p) EXPECT_TRUE(fs::exists(out / ("p" + std::to_string(p) + ".bin"))) << p;
}

TEST(WorkerProcess, HidingShowsInTheSummaryFromThreeThousandObjects) {
    auto dir = fresh_dir();
    struct Case {
        int objects;
        std::map<std::string, std::string> env;
        int hidden;
    } cases[] = {
        {3000, {{"QM_HIDE_TINY", "1"}}, 3000},
        {2999, {{"QM_HIDE_TINY", "1"}}, 0},
        {3000, {{"QM_HIDE_TINY", "1"}, {"QM_THUMB_FULL", ""}}, 0},
        {3000, {{"QM_HIDE_TINY", "0"}}, 0},
    };
    int n = 0;
    // The limit is a threshold on the page's objects, not a cap on what is hidden: 3000 thin paths
    // are all hidden, 2999 leave every one visible. QM_THUMB_FULL turns hiding off merely by being
    // set, even to an empty value.
    for (const auto& c : cases) {
        auto pdf = write_fixture(dir, "t" + std::to_string(n) + ".pdf", fixtures::thin_paths(c.objects));
        // Each case gets its own output folder, since the claim on page 0 from the case before
        // would stop it from being drawn again.
        auto r = run_worker({pdf, dir / ("w" + std::to_string(n++)), "200", "0"}, c.env);
        auto s = summary(r.err);
        ASSERT_TRUE(s) << r.err;
        // The page counts as drawn even when all its paths are hidden.
        EXPECT_EQ(s->first, 1);
        EXPECT_EQ(s->second, c.hidden) << c.objects;
    }
}

TEST(WorkerProcess, PipeModeAnswersPageLinesWithRecords) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(10));
    // Spaces and the carriage return around 7 are ignored, and "+2" reads as 2. The word, the
    // negative number, 2^32 and the empty line are passed over. The pages are numbered 0 to 9, so
    // 10 lies past the end: it brings the end marker, and the 3 behind it is never answered.
    auto r = run_worker({pdf, "-", "200", "*"}, pipe_env, " 7 \r\nabc\n-1\n4294967296\n\n+2\n10\n3\n");
    EXPECT_EQ(r.status.code, 0) << r.err;
    auto d = decode_stream(r.out);
    EXPECT_EQ(pages_of(d), (std::vector<std::uint32_t>{7, 2}));
    EXPECT_TRUE(d.end_marker);
    EXPECT_EQ(d.leftover, 0u); // nothing after the end marker
    for (auto& h : d.records) {
        EXPECT_EQ(h.width, 200u);
        EXPECT_EQ(h.height, 283u);
    }
    auto s = summary(r.err);
    ASSERT_TRUE(s) << r.err;
    EXPECT_EQ(s->first, 2);
}

TEST(WorkerProcess, PipeModeEndOfInputEndsWithoutMarker) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(3));
    // The final 0 has no line break and is still answered. Input that simply ends brings no
    // marker, unlike a page number past the last page.
    auto r = run_worker({pdf, "-", "200", "*"}, pipe_env, "1\n0");
    EXPECT_EQ(r.status.code, 0);
    auto d = decode_stream(r.out);
    EXPECT_EQ(pages_of(d), (std::vector<std::uint32_t>{1, 0}));
    EXPECT_FALSE(d.end_marker);
    EXPECT_EQ(d.leftover, 0u);
    // Invalid UTF-8 ends the loop too.
    auto bad = run_worker({pdf, "-", "200", "*"}, pipe_env, "1\n\xFF\n2\n");
    // Page 2 stands behind the invalid byte and is not drawn, yet the exit code is still 0.
    EXPECT_EQ(pages_of(decode_stream(bad.out)), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(bad.status.code, 0);
}

TEST(WorkerProcess, PipeModePageThatCannotBeDrawnGetsNoRecord) {
    auto dir = fresh_dir();
    // Page 1 would be 60,000 px tall.
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(std::vector<fixtures::PageSize>{
                                               fixtures::a4, {10, 3000}, fixtures::letter}));
    // No placeholder is sent for page 1, so a reader has to go by the page number in each record
    // and not by counting answers. The others come in the order asked, 2 before 0.
    auto r = run_worker({pdf, "-", "200", "*"}, pipe_env, "1\n2\n0\n");
    auto d = decode_stream(r.out);
    EXPECT_EQ(pages_of(d), (std::vector<std::uint32_t>{2, 0}));
    EXPECT_EQ(d.leftover, 0u);
}

TEST(WorkerProcess, PipeModeSizesProbeRunsTwiceWithAStarList) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(3));
    auto env = pipe_env;
    // Being set is enough; the value may be empty.
    env["QM_SIZES"] = "";
    // Page 3 is the first one past the end of three pages, so the worker answers with the marker
    // and draws nothing.
    auto r = run_worker({pdf, "-", "200", "*"}, env, "3\n");
    std::regex sizes("\\[sizes\\] 3 trang \\d+ us\n");
    // Counts the matches in the whole of stderr, so a third probe would fail the test just as a
    // missing one would.
    EXPECT_EQ(std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), sizes), std::sregex_iterator()), 2)
        << r.err;
    EXPECT_TRUE(decode_stream(r.out).end_marker);
}

// A page whose contents inflate without end is skipped in both modes and by
// both engine bindings; the pages around it are drawn and the summary comes.
TEST(WorkerProcess, ABombPageIsSkippedAndTheOthersDrawn) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "bomb.pdf", fixtures::flate_bomb(2, 3));
    int n = 0;
    for (const char* raw : {"1", "0"}) {
        // A folder for each binding, because the claims c0 to c2 of the first pass would leave the
        // second with nothing to draw.
        auto out = dir / ("files" + std::to_string(n++));
        auto r = run_worker({pdf, out, "200", "*"}, {{"QM_RAW", raw}});
        EXPECT_EQ(r.status.code, 0) << r.err;
        auto s = summary(r.err);
        ASSERT_TRUE(s) << r.err;
        EXPECT_EQ(s->first, 2);
        EXPECT_TRUE(fs::exists(out / "p0.bin"));
        EXPECT_TRUE(fs::exists(out / "c1")); // claimed once, never drawn
        EXPECT_FALSE(fs::exists(out / "p1.bin"));
        EXPECT_TRUE(fs::exists(out / "p2.bin"));

        auto env = pipe_env;
        env["QM_RAW"] = raw;
        // The bad page is asked for between two good ones, so the record for page 2 shows that the
        // same process carried on.
        auto p = run_worker({pdf, "-", "200", "*"}, env, "0\n1\n2\n");
        EXPECT_EQ(p.status.code, 0) << p.err;
        auto d = decode_stream(p.out);
        EXPECT_EQ(pages_of(d), (std::vector<std::uint32_t>{0, 2}));
        // Skipping must leave no partial record behind, or the header of page 2 would be read from
        // the wrong place.
        EXPECT_EQ(d.leftover, 0u);
        auto ps = summary(p.err);
        ASSERT_TRUE(ps) << p.err;
        EXPECT_EQ(ps->first, 2);
    }
}
