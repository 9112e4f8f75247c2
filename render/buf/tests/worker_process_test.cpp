// The worker as a real process: its own executable and the program's role.
#include "qm/buf/protocol.hpp"
#include "qm/buf/reader.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/pdf/document.hpp"
#include "qm/platform/atomic_file.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <webp/decode.h>

#include <regex>
#include <sys/stat.h>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;

namespace {

// A4 in points without rounding; the pixel sizes expected below, 1918 x 2713, depend on these
// fractions.
const fixtures::PageSize a4_exact{595.276, 841.89};

// Each case runs against both executables.
class BufWorkerProcess : public ::testing::TestWithParam<const char*> {
protected:
    fs::path program() const {
        // Any parameter other than "qm-buf-worker" selects the main program.
        return std::string(GetParam()) == "qm-buf-worker" ? bin_dir() / "qm-buf-worker" : fs::path(QM_QUILLMERE_EXE);
    }
    RunResult run(const std::vector<std::string>& args, const std::string& input,
                  const std::map<std::string, std::string>& env = {}) const {
        // The role switch goes first for both executables, so the same arguments and input can be
        // given to either.
        std::vector<std::string> full{"--buf-worker"};
        full.insert(full.end(), args.begin(), args.end());
        return run_program(program(), full, input, env);
    }
};

std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        auto nl = out.find('\n', start);
        if (nl == std::string::npos) {
            // The marker makes a missing final newline visible: "a\nb" becomes "a" and "b<no
            // newline>", which fails a comparison with "b".
            lines.push_back(out.substr(start) + "<no newline>");
            break;
        }
        lines.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The engine's own drawing of page 0 at w x h, RGB, as the worker draws it.
std::vector<std::uint8_t> engine_render(const fs::path& pdf, std::uint32_t w, std::uint32_t h) {
    auto lib = pdf::locate_pdfium_for_render();
    EXPECT_TRUE(lib);
    auto raw = pdf::load_document_raw(*lib, pdf);
    EXPECT_TRUE(raw);
    // The empty result fails the caller's size check, which stops the test before any pixel is
    // compared.
    if (!raw) return {};
    const auto& api = raw->api();
    FPDF_PAGE page = api.FPDF_LoadPage(raw->doc, 0);
    // The last argument asks for an alpha channel, which gives four bytes per pixel.
    FPDF_BITMAP bmp = api.FPDFBitmap_Create(int(w), int(h), 1);
    // PDFium does not paint the paper, so the bitmap starts as opaque white.
    api.FPDFBitmap_FillRect(bmp, 0, 0, int(w), int(h), 0xFFFFFFFF);
    // The reversed byte order puts red first, so the first three bytes of a pixel can be copied as
    // RGB.
    api.FPDF_RenderPageBitmap(bmp, page, 0, 0, int(w), int(h), 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    const auto* px = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bmp));
    const int stride = api.FPDFBitmap_GetStride(bmp);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t{w} * h * 3);
    // Rows are found by the stride, which may be larger than w * 4; alpha is dropped on the way.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) rgb.push_back(px[std::size_t(y) * stride + x * 4 + c]);
    // The bitmap and the page are released before the document they were drawn from.
    api.FPDFBitmap_Destroy(bmp);
    api.FPDF_ClosePage(page);
    api.FPDF_CloseDocument(raw->doc);
    return rgb;
}

} // namespace

TEST_P(BufWorkerProcess, BuildsTilesAndRegionsOfAnA4Page) {
    auto dir = fresh_dir();
    auto pdf = write_bytes(dir / "a4.pdf", fixtures::text_page(std::vector<std::string>{"Quillmere", "tiles"}, a4_exact));
    auto out = dir / "out";
    fs::create_directories(out);
    // Asks for page 0 at level 1, then for region 7 of the same page at 800 x 600. The region file
    // holds 800 x 600 x 4 = 1,920,000 bytes of pixels after 8 bytes of header, hence the size
    // checked at the end.
    auto r = run({pdf, out}, "B 0 1\nR 7 0 0 0 1 1 800 600\nQ\n");
    EXPECT_EQ(r.status.code, 0) << r.err;
    auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    std::smatch m;
    // Captures the file size and the number of lossy tiles, which are checked below against the
    // file itself; 24 is 4 x 6 tiles.
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("OK 0 1 (\\d+) \\d+ \\d+ (\\d+) 24"))) << lines[0];
    EXPECT_EQ(lines[1], "RG 7 ok");
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"p00000_1.tw", "r7.raw"}));

    // The tile file: 4 x 6 tiles, payloads from 412, its size as reported.
    const auto tw = out / "p00000_1.tw";
    EXPECT_EQ(fs::file_size(tw), std::stoull(m[1]));
    auto header = read_tile_file_header(tw);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 1918u);
    EXPECT_EQ(header->height, 2713u);
    EXPECT_EQ(header->tiles_across, 4u);
    EXPECT_EQ(header->tiles_down, 6u);
    EXPECT_EQ(header->index[0].offset, 412u);
    EXPECT_NEAR(header->page_width_pt, 595.276f, 0.001f);
    struct stat st{};
    ASSERT_EQ(::stat(tw.c_str(), &st), 0);
    // The mask leaves the permission bits: the owner may read and write, nobody else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Lossless tiles hold exactly the engine's own drawing at that size.
    auto bytes = platform::read_file(tw);
    ASSERT_TRUE(bytes);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    const auto reference = engine_render(pdf, 1918, 2713);
    // Must hold before the loop below, which indexes into the reference without bounds checks.
    ASSERT_EQ(reference.size(), 1918u * 2713 * 3);
    std::uint32_t lossy = 0;
    for (std::uint32_t i = 0; i < 24; ++i) {
        const auto& e = header->index[i];
        // Lossy tiles cannot match the drawing byte for byte, so they are counted and left out of
        // the comparison.
        if (e.kind == 1) {
            ++lossy;
            continue;
        }
        // The tile's place and size within the page, needed to find the matching part of the
        // reference.
        const TileRect t = tile_rect(1918, 2713, i);
        std::vector<std::uint8_t> rgb(std::size_t{t.width} * t.height * 3);
        ASSERT_TRUE(WebPDecodeRGBInto(data + e.offset, e.length, rgb.data(), rgb.size(), int(t.width * 3)));
        bool same = true;
        // Compared row by row because the two layouts differ: tile rows follow each other
        // directly, while the same row in the reference starts at pixel (t.y + y) * 1918 + t.x.
        // The loop stops at the first row that differs.
        for (std::uint32_t y = 0; y < t.height && same; ++y)
            same = std::equal(rgb.begin() + std::ptrdiff_t(y * t.width * 3), rgb.begin() + std::ptrdiff_t((y + 1) * t.width * 3),
                              reference.begin() + std::ptrdiff_t((std::size_t(t.y + y) * 1918 + t.x) * 3));
        EXPECT_TRUE(same) << "tile " << i;
    }
    // The count in the reply must agree with the kinds stored in the file's index.
    EXPECT_EQ(lossy, std::stoul(m[2]));

    // The region: the whole page squeezed to 800 x 600.
    EXPECT_EQ(fs::file_size(out / "r7.raw"), 1'920'008u);
}

TEST_P(BufWorkerProcess, BadCommandsAreAnsweredAndTheWorkerGoesOn) {
    auto dir = fresh_dir();
    auto pdf = write_bytes(dir / "ten.pdf", fixtures::pages(10));
    auto out = dir / "out";
    fs::create_directories(out);
    const std::string input =
        "B 99999 1\n"
        "R 42 0 0 0 1 1 9000 100\n"
        "R 43 0 0.5 0 0.25 1 100 100\n"       // x1 < x0
        "R 44 0 0.25 0.25 0.25 0.75 100 100\n" // x1 = x0
        "R 45 0 0 nan 1 1 100 100\n"
        "R 46 0 0 0 1 1 0 10\n"
        "R 47 0 0 0 1 1 10 8193\n"
        "R 48 0 0 0 0.000001 1 10 10\n"        // a full page of ten million pixels
        "B 3 1 x\n"
        "b 3 1\n"
        "\n"
        "B 3\n"
        "R 1 2 3\n"
        "B   -3 \t 1\r\n"
        "B 2 256\n"
        "R 49 0 0.5 0.5 1 1 512 512\n";
    auto r = run({pdf, out}, input);
    EXPECT_EQ(r.status.code, 0) << r.err;
    auto lines = lines_of(r.out);
    // Sixteen lines go in and eleven answers come out. The five malformed ones, from "B 3 1 x" to
    // "R 1 2 3", get no answer, whereas a well-formed command with impossible values gets an
    // error.
    ASSERT_EQ(lines.size(), 11u) << r.out;
    EXPECT_EQ(lines[0], "ERR 99999 1 không nạp được trang");
    // Answers 1 to 7 belong to regions 42 to 48, in the order they were sent.
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(lines[i], "RG " + std::to_string(41 + i) + " err vùng ngoài giới hạn");
    // This answers the line with page -3: the page comes back as 0, and the extra blanks, the tab
    // and the carriage return do no harm.
    EXPECT_TRUE(lines[8].starts_with("OK 0 1 ")) << lines[8];
    // Level 256 comes back as 0, and the file name below has the 0 as well.
    EXPECT_TRUE(lines[9].starts_with("OK 2 0 ")) << lines[9];
    EXPECT_EQ(lines[10], "RG 49 ok");
    // The refused commands left no files behind.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"p00000_1.tw", "p00002_0.tw", "r49.raw"}));
    // 8 bytes of header and 512 x 512 pixels of 4 bytes.
    EXPECT_EQ(fs::file_size(out / "r49.raw"), 8u + 1'048'576u);
}

TEST_P(BufWorkerProcess, AMissingFolderIsADiskErrorAndLeavesNoTemporary) {
    auto dir = fresh_dir();
    auto pdf = write_bytes(dir / "one.pdf", fixtures::pages(1));
    auto r = run({pdf, dir / "gone"}, "B 0 0\nR 3 0 0 0 1 1 10 10\n");
    // A failed write is reported per command; the worker goes on to the next one and still exits
    // with 0.
    EXPECT_EQ(r.status.code, 0);
    EXPECT_EQ(r.out, "ERR 0 0 ghi đĩa: No such file or directory\nRG 3 err ghi đĩa: No such file or directory\n");
    // The worker neither created the folder "gone" nor left anything beside it.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"one.pdf"}));

    // A folder that cannot be renamed onto: the temporary goes too.
    auto out = dir / "out";
    // Directories with contents occupy both final names, so the temporary can be written and the
    // failure comes at the rename.
    fs::create_directories(out / "p00000_0.tw" / "inside");
    fs::create_directories(out / "r3.raw" / "inside");
    auto blocked = run({pdf, out}, "B 0 0\nR 3 0 0 0 1 1 10 10\n");
    EXPECT_EQ(blocked.out, "ERR 0 0 ghi đĩa: Is a directory\nRG 3 err ghi đĩa: Is a directory\n");
    // These two names are the directories made above; a forgotten temporary would be a third.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"p00000_0.tw", "r3.raw"}));
}

TEST_P(BufWorkerProcess, ARefusedPageIsNeverStoredAsThePage) {
    auto dir = fresh_dir();
    // Page 2 (index 1) holds contents that inflate past the engine's limit.
    auto pdf = write_bytes(dir / "bomb.pdf", fixtures::flate_bomb(2, 3));
    auto out = dir / "out";
    fs::create_directories(out);
    // Page 2 is sound and comes last, which shows that the refused page does not spoil the worker
    // for later ones.
    auto r = run({pdf, out}, "B 1 0\nR 5 1 0 0 1 1 50 50\nB 2 0\n");
    EXPECT_EQ(r.status.code, 0) << r.err;
    auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "ERR 1 0 không nạp được trang");
    EXPECT_EQ(lines[1], "RG 5 err không nạp được trang");
    EXPECT_TRUE(lines[2].starts_with("OK 2 0 ")) << lines[2];
    // No file for page 1: a blank or partial tile file would later be taken for the real page.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"p00002_0.tw"}));
}

TEST_P(BufWorkerProcess, StartFailures) {
    auto dir = fresh_dir();
    // With fewer than two arguments the worker exits with 1 and writes nothing to either stream.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"only-one"}}) {
        auto r = run(args, "B 0 1\n");
        EXPECT_EQ(r.status.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    auto bad = write_bytes(dir / "bad.pdf", fixtures::garbage());
    auto r = run({bad, dir}, "B 0 1\n");
    EXPECT_EQ(r.status.code, 1);
    EXPECT_EQ(r.out, "");
    // Compares the end of the text, so whatever is logged before the message does not matter.
    EXPECT_TRUE(r.err.ends_with("[buf-worker] nạp PDF lỗi\n")) << r.err;
}

TEST_P(BufWorkerProcess, TheInputEndingOrBreakingEndsTheWorker) {
    auto dir = fresh_dir();
    auto pdf = write_bytes(dir / "two.pdf", fixtures::pages(2));
    auto out = dir / "out";
    fs::create_directories(out);
    // Closed without "Q", the last line without its newline: answered, then the end.
    auto closed = run({pdf, out}, "B 0 0\nB 1 0");
    EXPECT_EQ(closed.status.code, 0);
    // Two answers show that the unfinished last line was carried out like a complete one.
    EXPECT_EQ(lines_of(closed.out).size(), 2u) << closed.out;
    // A line that is not UTF-8 ends the loop; what follows is never read.
    auto broken = run({pdf, out}, "B 0 0\nB \xFF 0\nB 1 0\n");
    // Broken input counts as a normal end, so the status is still 0.
    EXPECT_EQ(broken.status.code, 0);
    EXPECT_EQ(lines_of(broken.out).size(), 1u) << broken.out;
    // "Q" ends it before later lines.
    auto quit = run({pdf, out}, "Q\nB 0 0\n");
    EXPECT_EQ(quit.status.code, 0);
    EXPECT_EQ(quit.out, "");
}

TEST_P(BufWorkerProcess, EncoderSettingsComeFromTheEnvironment) {
    auto dir = fresh_dir();
    auto pdf = write_bytes(dir / "one.pdf", fixtures::pages(1));
    auto out = dir / "out";
    fs::create_directories(out);
    // libwebp takes methods 0 to 6. The 9 is not corrected to a valid value; it makes the encoding
    // fail, and the command is answered with an error.
    auto refused = run({pdf, out}, "B 0 0\n", {{"QM_WEBP_METHOD", "9"}});
    EXPECT_EQ(refused.out, "ERR 0 0 mã hoá tile lỗi\n");
    EXPECT_FALSE(fs::exists(out / "p00000_0.tw"));
    // An unparsable quality is the default, 50: the same file as 50 itself.
    auto fifty = run({pdf, out}, "B 0 0\n", {{"QM_WEBP_Q", "50"}, {"QM_BUF_THREADS", "1"}});
    EXPECT_TRUE(fifty.out.starts_with("OK 0 0 ")) << fifty.out;
    // Read now, because the next run writes to the same file name.
    auto a = platform::read_file(out / "p00000_0.tw");
    // The thread count is the same as in the run before, so the quality setting is the one
    // difference between the two.
    auto fallback = run({pdf, out}, "B 0 0\n", {{"QM_WEBP_Q", "abc"}, {"QM_BUF_THREADS", "1"}});
    EXPECT_TRUE(fallback.out.starts_with("OK 0 0 ")) << fallback.out;
    auto b = platform::read_file(out / "p00000_0.tw");
    // Both reads must have worked before they are dereferenced; two missing files would otherwise
    // prove nothing.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

// The names are spelled out because GoogleTest accepts only letters, digits and underscores in
// them, and "qm-buf-worker" contains hyphens.
INSTANTIATE_TEST_SUITE_P(Executables, BufWorkerProcess, ::testing::Values("qm-buf-worker", "quillmere"),
                         [](const auto& info) { return std::string(info.param) == "quillmere" ? "Program" : "Worker"; });
