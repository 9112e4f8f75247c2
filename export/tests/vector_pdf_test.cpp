/*
 * Exports slides to PDF and inspects the result from several sides: its objects through QPDF, its
 * text through pdftotext, and its pixels through the page engine or mutool, compared with what the
 * image export composes. The fixture gives every test a fresh folder with a three-page source and
 * a destination name. Most structural checks turn on one distinction: a page alone on its slide is
 * drawn from its own streams, while pages that share a slide become form objects. The failure
 * tests also compare the destination's bytes and the folder's listing, so that an earlier deck
 * survives and no temporary stays behind.
 */
#include "qm/export/vector_pdf.hpp"

#include "qm/export/compositor.hpp"
#include "qm/export/embedded_fonts.hpp"
#include "export_fixtures.hpp"
#include "qm/fixtures/pdf_builder.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/temp_dir.hpp"
#include "qm/pdf/merge.hpp"
#include "test_face.hpp"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <csignal>
#include <fmt/format.h>
#include <sys/resource.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qm::exporter;
using qm::core::Slide;
using QOH = QPDFObjectHandle;
using qm::exporter::testing_support::names_in;
using qm::exporter::testing_support::quoted;
using qm::exporter::testing_support::run;
using qm::exporter::testing_support::slurp;
using qm::exporter::testing_support::with_file_size_limit;

namespace {

// Position and width are percentages of the slide; the height follows from the width in pixels
// divided by `aspect`. The default 1.4 is not the shape of an A4 page (595 / 842 is about 0.71),
// so tests that compare pixels pass their own aspect.
qm::core::PlacedPage placed(uint32_t page, float x = 10, float y = 10, float w = 50, float aspect = 1.4f) {
    qm::core::PlacedPage p;
    p.page = page, p.x = x, p.y = y, p.w = w, p.aspect = aspect;
    return p;
}

// The page's content streams, decoded and joined.
std::string contents_text(QOH page) {
    // A page may hold one stream or an array of them, so a single stream is wrapped in a vector
    // and both cases run through the same loop. The line feed after each stream keeps the last
    // token of one from joining the first of the next.
    QOH contents = page.getKey("/Contents");
    std::string text;
    for (auto& s : contents.isArray() ? contents.getArrayAsVector() : std::vector<QOH>{contents}) {
        auto data = s.getStreamData(qpdf_dl_all);
        text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        text += '\n';
    }
    return text;
}

// The order of the pair matters: the first face becomes the regular font F1 and the second the
// bold font F2. The bytes are copied into shared vectors, so the options can be copied without
// copying the fonts again.
PdfExportOptions with_fonts() {
    PdfExportOptions o;
    auto r = qm::fonts::be_vietnam_pro_regular();
    auto b = qm::fonts::be_vietnam_pro_bold();
    o.fonts = std::pair{std::make_shared<const std::vector<uint8_t>>(r.begin(), r.end()),
                        std::make_shared<const std::vector<uint8_t>>(b.begin(), b.end())};
    return o;
}

// True only for exit status 0. qpdf also returns a non-zero status for mere warnings, so this
// demands a file without any; a machine without the qpdf program fails here too.
bool qpdf_check(const fs::path& p) {
    return std::system(("qpdf --check " + quoted(p.string()) + " >/dev/null 2>&1").c_str()) == 0;
}

// Each test gets its own folder, which at first holds only source.pdf; `out` is a name with no
// file behind it yet. Tests that compare the folder's listing depend on this, so a file added here
// would have to be added to their lists.
class VectorPdf : public ::testing::Test {
protected:
    void SetUp() override {
        source = dir.path() / "source.pdf";
        ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(3)).has_value());
        out = dir.path() / "deck.pdf";
    }
    // ASSERT macros need a function returning void, so a failed write is only recorded and the
    // path is returned all the same. Loops that reuse a name, such as tree.pdf, count on the new
    // bytes replacing the old ones.
    std::string write(const std::string& bytes, const char* name) {
        const auto p = dir.path() / name;
        EXPECT_TRUE(qm::fixtures::write_pdf(p, bytes).has_value());
        return p.string();
    }
    qm::fixtures::TempDir dir;
    fs::path source, out;
};

} // namespace

TEST_F(VectorPdf, PagesStayVectorAndTextMarksUseTheEmbeddedFaces) {
    std::vector<Slide> slides(3);
    // Page 0 is placed twice here, page 2 stands alone on the second slide and the third slide
    // stays empty. That gives one case for the form, one for the direct drawing and one that must
    // still produce a page.
    slides[0].items = {placed(0), placed(0, 60, 10, 30)};
    qm::core::Mark text;
    text.kind = qm::core::ToolKind::Text;
    text.pts = {{10, 80}};
    text.text = "Xin chào Việt Nam";
    slides[0].marks = {text};
    slides[1].items = {placed(2)};
    auto done = export_vector_pdf(source.string(), slides, with_fonts(), out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"deck.pdf", "source.pdf"}));

    QPDF q;
    q.processFile(out.string().c_str());
    EXPECT_EQ(q.getPDFVersion(), "1.5");
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    for (auto& page : pages) {
        auto box = page.getObjectHandle().getKey("/MediaBox");
        EXPECT_EQ(box.unparse(), "[ 0 0 1920 1080 ]");
    }
    auto xobjects = pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject");
    EXPECT_EQ(xobjects.getKeys(), (std::set<std::string>{"/X1"}));
    auto form = xobjects.getKey("/X1");
    EXPECT_EQ(form.getDict().getKey("/Subtype").getName(), "/Form");
    const auto form_content = form.getStreamData(qpdf_dl_all);
    // The text operator is still in the form's stream, so the page was carried over as drawing
    // commands.
    EXPECT_NE(std::string(form_content->getBuffer(), form_content->getBuffer() + form_content->getSize()).find("(Page 1) Tj"),
              std::string::npos);
    // A slide holding one page draws that page's own streams, no form.
    EXPECT_FALSE(pages[1].getObjectHandle().getKey("/Resources").hasKey("/XObject"));
    EXPECT_NE(contents_text(pages[1].getObjectHandle()).find("(Page 3) Tj"), std::string::npos);
    // No image anywhere: nothing was rasterised.
    for (auto& obj : q.getAllObjects()) {
        if (obj.isStream()) {
            EXPECT_FALSE(obj.getDict().getKey("/Subtype").isNameAndEquals("/Image"));
        }
    }

    // The mark's text is written as glyph numbers, so pdftotext can give back the Vietnamese
    // letters only if the font's Unicode map is right.
    const std::string text_out = run("pdftotext " + quoted(out.string()) + " - 2>/dev/null");
    EXPECT_NE(text_out.find("Page 1"), std::string::npos) << text_out;
    EXPECT_NE(text_out.find("Page 3"), std::string::npos) << text_out;
    EXPECT_NE(text_out.find("Xin chào Việt Nam"), std::string::npos) << text_out;
}

TEST_F(VectorPdf, TheSourceCannotBeTheDestination) {
    const std::string before = slurp(source);
    fs::create_symlink(source, dir.path() / "link.pdf");
    // A hard link has a path of its own that leads to no other name, so comparing resolved paths
    // would not catch it; the check has to recognise the file itself.
    fs::create_hard_link(source, dir.path() / "hard.pdf");
    const fs::path cwd = fs::current_path();
    // The bare name and the one that goes through `..` are relative, so they reach the source only
    // from inside this folder. The old working directory is kept, because it belongs to the whole
    // process.
    fs::current_path(dir.path());
    for (const fs::path& d : {source, fs::path("source.pdf"), fs::path("..") / dir.path().filename() / "source.pdf", dir.path() / "link.pdf",
                              dir.path() / "hard.pdf"}) {
        SCOPED_TRACE(d.string());
        auto r = export_vector_pdf(source.string(), {Slide{}}, {}, d);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "trùng PDF gốc");
    }
    fs::current_path(cwd);
    EXPECT_EQ(slurp(source), before);
}

TEST_F(VectorPdf, ADestinationChosenThroughALinkReplacesTheFileItNames) {
    fs::create_directories(dir.path() / "decks");
    const fs::path real = dir.path() / "decks" / "talk.pdf";
    { std::ofstream(real) << "older deck"; }
    // The link's target is relative and is resolved from the link's own folder, not from the
    // working directory. An export that renamed its temporary over `out` would replace the link
    // and leave the old talk.pdf untouched.
    fs::create_symlink("decks/talk.pdf", out);
    std::vector<Slide> slides(1);
    slides[0].items = {placed(0)};
    auto done = export_vector_pdf(source.string(), slides, with_fonts(), out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_TRUE(qpdf_check(real));
    // The folder of the real file holds nothing else, so a temporary made there is gone as well.
    EXPECT_EQ(names_in(dir.path() / "decks"), (std::vector<std::string>{"talk.pdf"}));
}

TEST_F(VectorPdf, FailuresLeaveTheDestinationAndNoTemporary) {
    { std::ofstream(out) << "older deck"; }
    std::vector<Slide> slides(1);
    // The source has pages 0 to 2. The error text repeats the index 7 as given, counted from zero.
    slides[0].items = {placed(7)};
    auto r = export_vector_pdf(source.string(), slides, {}, out);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "thiếu trang 7");
    EXPECT_EQ(slurp(out), "older deck");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"deck.pdf", "source.pdf"}));

    // The slides still ask for page 7, yet the error is about loading: the source is opened before
    // its pages are looked up.
    auto locked = export_vector_pdf(write(qm::fixtures::user_password_encrypted(), "locked.pdf"), slides, {}, out);
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error().rfind("load pdf: ", 0), 0u) << locked.error();

    // Here the text counts pages from one: placed(1) is reported as page 2. The size passed is 300
    // << 20, or 314,572,800, while the stored file stays small, so the refusal has to come from
    // what the stream expands to.
    auto bomb = export_vector_pdf(write(qm::fixtures::flate_bomb(2, 3, uint64_t{300} << 20), "bomb.pdf"),
                                  std::vector<Slide>{Slide{{placed(1)}, {}}}, {}, out);
    ASSERT_FALSE(bomb.has_value());
    EXPECT_EQ(bomb.error().rfind("load pdf: trang 2", 0), 0u) << bomb.error();
    EXPECT_EQ(slurp(out), "older deck");
}

TEST_F(VectorPdf, AFileThatCannotTakeItsLastBytesFailsTheExport) {
    std::vector<Slide> slides(2);
    slides[0].items = {placed(1)};
    slides[1].items = {placed(2)};
    // This first export only measures how large the deck gets. The measure holds for the second
    // run because the same slides and options give a file of the same size.
    ASSERT_TRUE(export_vector_pdf(source.string(), slides, {}, out).has_value());
    const auto full = fs::file_size(out);
    { std::ofstream(out, std::ios::trunc) << "older deck"; }
    // One byte less than the whole deck: everything fits except the end. An exporter that ignored
    // the result of its last flush or close would report success here and replace the older deck
    // with a cut one.
    auto r = with_file_size_limit(full - 1, [&] { return export_vector_pdf(source.string(), slides, {}, out); });
    ASSERT_FALSE(r.has_value());
    // The temporary lies beside the destination under a hidden name made from the deck's own,
    // followed by a part that varies, so only the start of the text can be compared.
    EXPECT_EQ(r.error().rfind(fmt::format("save {}/.deck.pdf.", dir.path().string()), 0), 0u) << r.error();
    EXPECT_TRUE(r.error().ends_with(": File too large")) << r.error();
    EXPECT_EQ(slurp(out), "older deck");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"deck.pdf", "source.pdf"}));
}

// A deck far larger than what the disk takes fails at the first write that
// does not fit, wherever the writer is then, not only at its last bytes.
TEST_F(VectorPdf, AFileThatCannotTakeItsFirstBytesFailsTheExportAndKeepsTheEarlierFile) {
    // Noise hardly compresses, so the deck stays large. The check for more than 200,000 bytes
    // below keeps all four limits under the full size, with full / 2 above 100,000 and so the
    // largest of them.
    const auto noisy = write(qm::fixtures::noise_page(3, 300, 300), "noise.pdf");
    const std::vector<Slide> slides{Slide{{placed(0)}, {}}};
    ASSERT_TRUE(export_vector_pdf(noisy, slides, {}, out).has_value());
    const auto full = fs::file_size(out);
    ASSERT_GT(full, std::uintmax_t{200'000});
    for (const std::uintmax_t limit : {std::uintmax_t{0}, std::uintmax_t{1000}, std::uintmax_t{70'000}, full / 2}) {
        SCOPED_TRACE(limit);
        { std::ofstream(out, std::ios::trunc) << "older deck"; }
        auto r = with_file_size_limit(limit, [&] { return export_vector_pdf(noisy, slides, {}, out); });
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().ends_with(": File too large")) << r.error();
        EXPECT_EQ(slurp(out), "older deck");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"deck.pdf", "noise.pdf", "source.pdf"}));
    }
}

// A stop asked before a slide or while the file is written ends the export:
// the earlier file stays, no temporary remains.
TEST_F(VectorPdf, AStopAskedBeforeASlideOrWhileWritingLeavesTheEarlierFile) {
    std::vector<Slide> slides(3);
    for (std::uint32_t i = 0; i < 3; ++i) slides[i].items = {placed(i % 3)};
    for (const int checks_before_stop : {0, 2, 3}) {  // the first slide, the last, the writing
        SCOPED_TRACE(checks_before_stop);
        { std::ofstream(out, std::ios::trunc) << "older deck"; }
        int checks = 0;
        PdfExportOptions options;
        // The count goes up with every question. With 2, the first two calls see 0 and 1 and
        // answer no, and the third sees 2 and answers yes. One question is asked before each of
        // the three slides, so 3 lets them all pass and stops in the writing.
        options.stopped = [&] { return checks++ >= checks_before_stop; };
        auto r = export_vector_pdf(source.string(), slides, options, out);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "export stopped");
        // Shows that the exporter did ask the question that was answered with yes; with 0 at least
        // one call must have been made.
        EXPECT_GT(checks, checks_before_stop);
        EXPECT_EQ(slurp(out), "older deck");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"deck.pdf", "source.pdf"}));
    }
    // A callback that always says no must not change the outcome, so the same slides now replace
    // the older deck.
    PdfExportOptions never;
    never.stopped = [] { return false; };
    EXPECT_TRUE(export_vector_pdf(source.string(), slides, never, out).has_value());
    EXPECT_NE(slurp(out), "older deck");
}

// A stop that comes once the whole deck is in its temporary, after the last
// write and before the rename, still ends the export: the deck goes with it
// and the earlier file keeps its bytes.
TEST_F(VectorPdf, AStopAfterTheLastWriteAndBeforeTheRenameLeavesTheEarlierFile) {
    std::vector<Slide> slides(3);
    for (std::uint32_t i = 0; i < 3; ++i) slides[i].items = {placed(i % 3)};
    // The deck's temporary, once it holds a whole file.
    auto whole_temporary = [&] {
        for (const auto& name : names_in(dir.path()))
            if (name.starts_with(".deck.pdf.") && slurp(dir.path() / name).ends_with("%%EOF\n")) return true;
        return false;
    };
    { std::ofstream(out, std::ios::trunc) << "older deck"; }
    PdfExportOptions options;
    int asked_whole = 0;
    // Each question looks at the folder afresh and sees only bytes that have left the writer's
    // buffers, so the deck must be flushed before the last question. The count never goes down:
    // once the answer is yes it stays yes.
    options.stopped = [&] {
        asked_whole += whole_temporary();
        return asked_whole > 0;
    };
    auto r = export_vector_pdf(source.string(), slides, options, out);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "export stopped");
    // Exactly one question found the deck complete, so the exporter stopped at the first yes and
    // did not ask again.
    EXPECT_EQ(asked_whole, 1);
    EXPECT_EQ(slurp(out), "older deck");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"deck.pdf", "source.pdf"}));

    // The program's own last question: told of the writing first, asked once
    // with the deck whole; its answer decides.
    for (const bool publish : {false, true}) {
        // The order false, then true is needed. The refused run leaves "older deck" in place for
        // the next one, whereas a published deck would have replaced it and the comparison for the
        // refused run would fail.
        SCOPED_TRACE(publish);
        std::vector<std::string> calls;
        PdfExportOptions asked;
        asked.stopped = [] { return false; };
        asked.writing = [&] { calls.push_back("writing"); };
        asked.may_publish = [&] {
            calls.push_back(whole_temporary() ? "asked, deck whole" : "asked early");
            return publish;
        };
        r = export_vector_pdf(source.string(), slides, asked, out);
        // The whole list is compared, so a second notice of the writing or a second question would
        // fail as well as a wrong order.
        EXPECT_EQ(calls, (std::vector<std::string>{"writing", "asked, deck whole"}));
        EXPECT_EQ(r.has_value(), publish) << (r ? "" : r.error());
        EXPECT_EQ(slurp(out) == "older deck", !publish);
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"deck.pdf", "source.pdf"}));
    }
}

namespace {

// A file of the given objects (numbered from 1, the first the catalog), laid
// out by hand: QPDF would rebuild a page tree on writing it.
std::string raw_file(const std::vector<std::string>& objects) {
    std::string bytes = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(bytes.size());
        bytes += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const size_t xref = bytes.size();
    bytes += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (size_t at : offsets) bytes += fmt::format("{:010} 00000 n \n", at);
    bytes += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return bytes;
}

std::string page_with_contents(int contents) {
    return fmt::format("<< /Type /Page /MediaBox [0 0 300 200] /Contents {} 0 R >>", contents);
}
const std::string empty_stream = "<< /Length 0 >>\nstream\n\nendstream";

// Pages nodes on `levels` levels, each listing the next one twice: 2^levels paths to the one page.
std::string shared_subtrees(int levels) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < levels; ++i)
        objects.push_back(fmt::format("<< /Type /Pages /Kids [{0} 0 R {0} 0 R] /Count 1 >>", i + 3));
    objects.push_back(page_with_contents(levels + 3));
    objects.push_back(empty_stream);
    return raw_file(objects);
}

} // namespace

TEST_F(VectorPdf, PageTreesTooDeepLoopedOrTooWideAreBoundedAsTheEngineBoundsThem) {
    struct Row {
        const char* name;
        std::string source;
        int page;           // placed on the one slide; -1: none
        std::string error;  // empty: the deck is written
    };
    // A page below the depth limit is merely absent from the page list, so the export fails only
    // when a slide places it. The shared subtrees contain no loop and are not deep, so neither of
    // those rules stops them; the size of the walk has to be bounded too, and passing that bound
    // is an error in loading the file.
    const Row rows[] = {
        // As in the engine: a page below 1,024 Pages nodes is found, one below 1,025 is not.
        {"at the engine's depth", qm::fixtures::deep_page_tree(1024), 0, ""},
        {"a page past the depth, placed", qm::fixtures::deep_page_tree(1025), 0, "thiếu trang 0"},
        {"a page far past the depth, not placed", qm::fixtures::deep_page_tree(100'000), -1, ""},
        // Loops are left out, as the engine leaves them out.
        {"a Pages node listing itself",
         raw_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R 2 0 R] /Count 1 >>",
                   page_with_contents(4), empty_stream}),
         0, ""},
        {"two Pages nodes listing each other",
         raw_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>",
                   "<< /Type /Pages /Kids [2 0 R] /Count 0 >>", page_with_contents(5), empty_stream}),
         0, ""},
        {"a loop that leaves no page", qm::fixtures::pages_node_containing_itself(), 1, "thiếu trang 1"},
        {"shared subtrees", shared_subtrees(40), 0, "load pdf: page tree too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = write(row.source, "tree.pdf");
        std::vector<Slide> slides(1);
        if (row.page >= 0) slides[0].items = {placed(static_cast<uint32_t>(row.page))};
        // Without this a deck from an earlier row would still be there, and the check that a
        // failed export leaves no file would fail for the wrong reason.
        fs::remove(out);
        auto r = export_vector_pdf(path, slides, {}, out);
        if (row.error.empty()) {
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_TRUE(qpdf_check(out));
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), row.error);
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST_F(VectorPdf, OwnerPasswordOnlyOpensAndEmptyDecksWork) {
    // A file with only an owner password opens without one, so its encrypted content has to arrive
    // readable in the deck; the page text below shows that it does.
    const auto src = write(qm::fixtures::owner_password_only(), "owner.pdf");
    std::vector<Slide> slides(2);
    slides[0].items = {placed(1)};
    ASSERT_TRUE(export_vector_pdf(src, slides, {}, out).has_value());
    EXPECT_TRUE(qpdf_check(out));
    EXPECT_NE(run("pdftotext " + quoted(out.string()) + " - 2>/dev/null").find("Page 2"), std::string::npos);

    // No slides at all is not an error: the result is a PDF whose page tree counts zero pages.
    ASSERT_TRUE(export_vector_pdf(source.string(), {}, {}, dir.path() / "empty.pdf").has_value());
    QPDF q;
    q.processFile((dir.path() / "empty.pdf").string().c_str());
    EXPECT_EQ(q.getRoot().getKey("/Pages").getKey("/Count").getIntValue(), 0);
}

TEST_F(VectorPdf, ResourceCyclesAndDeepChainsAreCopiedOnce) {
    // A copier that called itself for every link would need 100,000 nested calls and could run out
    // of stack, and one that did not remember copied objects would never leave the cycle.
    const auto src = write(qm::fixtures::resource_cycle_and_chain(100'000), "cyclic.pdf");
    std::vector<Slide> slides(1);
    slides[0].items = {placed(0)};
    auto r = export_vector_pdf(src, slides, {}, out);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(qpdf_check(out));
    QPDF o;
    o.processFile(out.string().c_str());
    auto resources = QPDFPageDocumentHelper(o).getAllPages()[0].getObjectHandle().getKey("/Resources");
    auto cycle = resources.getKey("/Properties").getKey("/Cycle");
    // Two steps along /Next lead back to the same object, and one step leads to a different one,
    // so the ring of two was kept as a ring. Object numbers are compared because printing the
    // values would not tell a copy from the original.
    EXPECT_EQ(cycle.getKey("/Next").getKey("/Next").getObjGen(), cycle.getObjGen());
    EXPECT_NE(cycle.getKey("/Next").getObjGen(), cycle.getObjGen());
    int depth = 0;
    auto chain = resources.getKey("/Properties").getKey("/Chain");
    // Each link is an array holding just the next one. The walk is a loop for the same reason the
    // copier must not recurse, and it ends at the first value that is not an array of one item.
    for (auto link = chain; link.isArray() && link.getArrayNItems() == 1; link = link.getArrayItem(0)) ++depth;
    EXPECT_EQ(depth, 100'000);
}

namespace {

// The form placed on the first page of an export of `src` placing page 0.
QOH first_form(QPDF& o, const fs::path& out) {
    o.processFile(out.string().c_str());
    return QPDFPageDocumentHelper(o).getAllPages()[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/X1");
}

} // namespace

TEST_F(VectorPdf, RotatedCroppedAndInheritedPagesGetTheirMatrices) {
    struct Row {
        const char* name;
        const char* crop;
        int rotate;
        bool inherit;
        const char* bbox;
        const char* matrix;
        qm::fixtures::PageSize media = qm::fixtures::a4;  // holds the crop box, which is cut to it
    };
    // A matrix [a b c d e f] sends (x, y) to (ax + cy + e, bx + dy + f). In the first row that is
    // (y - 30, 620 - x): the corner (20, 30) goes to (0, 600) and (620, 830) to (800, 0), so the
    // turned box starts at the origin and measures 800 by 600. With -90, (595, 842) goes to (0,
    // 595) and the origin to (842, 0).
    const Row rows[] = {
        {"Rotate 90 with a CropBox", "[20 30 620 830]", 90, false, "[ 20 30 620 830 ]", "[ 0 -1 1 0 -30 620 ]",
         {640, 842}},
        {"a CropBox, no Rotate", "[36 36 576 756]", 0, false, "[ 36 36 576 756 ]", "[ 1 0 0 1 -36 -36 ]"},
        {"inherited MediaBox and Rotate -90", nullptr, -90, true, "[ 0 0 595 842 ]", "[ 0 1 -1 0 842 0 ]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        qm::fixtures::PdfBuilder b;
        qm::fixtures::PageSpec spec;
        spec.size = r.media;
        spec.content = "BT /F1 12 Tf 72 720 Td (Turned) Tj ET";
        QOH page = b.add_page(spec);
        if (r.crop) page.replaceKey("/CropBox", QOH::parse(r.crop));
        QOH target = page;
        // Both entries then exist only on the parent Pages node, so an exporter that read the
        // page's own dictionary alone would find neither a box nor a turn.
        if (r.inherit) {
            target = page.getKey("/Parent");
            target.replaceKey("/MediaBox", page.getKey("/MediaBox"));
            page.removeKey("/MediaBox");
        }
        target.replaceKey("/Rotate", QOH::newInteger(r.rotate));
        const auto src = write(b.write(), "turned.pdf");
        std::vector<Slide> slides(1);
        // The second placement is there only to force a form, since a page alone on its slide has
        // no /BBox or /Matrix to look at.
        slides[0].items = {placed(0), placed(0, 60, 10, 30)};
        auto done = export_vector_pdf(src, slides, {}, out);
        ASSERT_TRUE(done.has_value()) << done.error();
        QPDF o;
        QOH form = first_form(o, out);
        EXPECT_EQ(form.getDict().getKey("/BBox").unparse(), r.bbox);
        EXPECT_EQ(form.getDict().getKey("/Matrix").unparse(), r.matrix);
    }
}

TEST_F(VectorPdf, OnlyTheUsedFaceGetsWidthsAndAUnicodeMap) {
    std::vector<Slide> slides(1);
    qm::core::Mark text;
    text.kind = qm::core::ToolKind::Text;
    text.pts = {{10, 80}};
    text.text = "AAb";
    // 0.347 and 0.352 both round to 0.35 at two decimals, so the two marks must share one graphics
    // state instead of getting one each.
    text.opacity = 0.347f;
    qm::core::Mark second = text;
    second.opacity = 0.352f;
    slides[0].marks = {text, second};
    auto done = export_vector_pdf(source.string(), slides, with_fonts(), out);
    ASSERT_TRUE(done.has_value()) << done.error();
    QPDF o;
    o.processFile(out.string().c_str());
    auto res = QPDFPageDocumentHelper(o).getAllPages()[0].getObjectHandle().getKey("/Resources");
    EXPECT_EQ(res.getKey("/ExtGState").getKeys(), (std::set<std::string>{"/GS1"}));
    EXPECT_EQ(res.getKey("/ExtGState").getKey("/GS1").getKey("/ca").unparse(), "0.35");
    auto regular = res.getKey("/Font").getKey("/F1");
    auto bold = res.getKey("/Font").getKey("/F2");
    EXPECT_EQ(regular.getKey("/BaseFont").getName(), "/AAAAAA+BeVietnamPro-BVP-R");
    // The bold face is still listed in the resources, but no mark used it, so there are no glyphs
    // to give widths or characters for.
    EXPECT_FALSE(bold.hasKey("/ToUnicode"));
    EXPECT_FALSE(bold.getKey("/DescendantFonts").getArrayItem(0).hasKey("/W"));
    auto cid = regular.getKey("/DescendantFonts").getArrayItem(0);
    // The array alternates a glyph number with a one-element list of its width. "AAb" has two
    // different glyphs, which makes 2 x 2 = 4 items; the repeated letter and the second mark add
    // none.
    EXPECT_EQ(cid.getKey("/W").getArrayNItems(), 4);  // two glyphs, one pair each
    EXPECT_EQ(cid.getKey("/FontDescriptor").getKey("/FontBBox").unparse(), "[ 0 -200 1000 800 ]");
    auto cmap = regular.getKey("/ToUnicode").getStreamData(qpdf_dl_all);
    const std::string text_of_cmap(reinterpret_cast<const char*>(cmap->getBuffer()), cmap->getSize());
    EXPECT_EQ(text_of_cmap.rfind("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n", 0), 0u);
    EXPECT_NE(text_of_cmap.find("\n2 beginbfchar\n"), std::string::npos);
    // The glyph numbers depend on the built-in face, so only the Unicode side of each line is
    // pinned here. The test with the made-up face below pins both sides.
    EXPECT_NE(text_of_cmap.find(" <0041>\n"), std::string::npos);
    EXPECT_NE(text_of_cmap.find(" <0062>\nendbfchar\nendcmap\n"), std::string::npos);
    EXPECT_TRUE(text_of_cmap.ends_with("defineresource pop\n                     end\nend\n"));
}

TEST_F(VectorPdf, PagesSharingAFontStreamShareOneCopyWithItsFilter) {
    auto bytes = qm::fonts::be_vietnam_pro_regular();
    const auto src = write(qm::fixtures::pages_sharing_font_file(
                               2, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                           "shared.pdf");
    std::vector<Slide> slides(1);
    // Two different source pages on one slide give two forms, X1 and X2, whose font descriptors
    // point to the same stream in the source.
    slides[0].items = {placed(0), placed(1, 50)};
    auto done = export_vector_pdf(src, slides, {}, out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));
    QPDF o;
    o.processFile(out.string().c_str());
    auto x = QPDFPageDocumentHelper(o).getAllPages()[0].getObjectHandle().getKey("/Resources").getKey("/XObject");
    auto file_of = [&](const char* form) {
        return x.getKey(form).getDict().getKey("/Resources").getKey("/Font").getKey("/F3").getKey("/FontDescriptor").getKey(
            "/FontFile2");
    };
    ASSERT_TRUE(file_of("/X1").isStream());
    // The object numbers are equal, so the font file is stored once. Comparing contents would not
    // show this, as two copies would have the same bytes.
    EXPECT_EQ(file_of("/X1").getObjGen(), file_of("/X2").getObjGen());
    EXPECT_TRUE(file_of("/X1").getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
    // The filter alone could be kept over wrong data; decoding the stream and finding the original
    // length shows that filter and data still belong together.
    EXPECT_EQ(file_of("/X1").getStreamData(qpdf_dl_all)->getSize(), bytes.size());
}

namespace {

// A face of 2048 units per em: the space and the no-break space share glyph 1,
// 'A' is glyph 2 (advance 1229), 'b' glyph 3 and the tab glyph 5; there is no
// '?', so a character the face lacks is written as glyph 0.
PdfExportOptions with_test_face() {
    using namespace qm::exporter::testing_support;
    FaceSpec spec;
    spec.units_per_em = 2048;
    // The list is indexed by glyph, and PDF widths are in thousandths of the em: 1000 x 1000 /
    // 2048 gives 488, 512 gives 250, 1229 gives 600 and 2048 gives 1000. No character maps to
    // glyph 4, so its 700 must never turn up in a width list.
    spec.advances = {1000, 512, 1229, 1000, 700, 2048};
    spec.segments = {maps(0x09, 5), maps(0x20, 1), maps('A', 2), maps('b', 3), maps(0xA0, 1)};
    PdfExportOptions o;
    o.fonts = std::pair{shared_face(spec), shared_face(spec)};
    return o;
}

std::string stream_text(QOH stream) {
    auto data = stream.getStreamData(qpdf_dl_all);
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

} // namespace

TEST_F(VectorPdf, FontObjectsCarryWidthsAndAUnicodeMapForTheGlyphsWritten) {
    std::vector<Slide> slides(1);
    qm::core::Mark regular;
    regular.kind = qm::core::ToolKind::Text;
    regular.pts = {{10, 80}};
    // Seven characters become seven four-digit glyph numbers: A 0002, tab 0005, A 0002, space
    // 0001, b 0003, no-break space 0001 and Z 0000, because the face has no Z.
    regular.text = "A\tA b\u00A0Z";
    qm::core::Mark bold = regular;
    bold.bold = true;
    bold.text = "bb";
    slides[0].marks = {regular, bold};
    auto done = export_vector_pdf(source.string(), slides, with_test_face(), out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));

    QPDF o;
    o.processFile(out.string().c_str());
    QOH page = QPDFPageDocumentHelper(o).getAllPages()[0].getObjectHandle();
    const std::string content = stream_text(page.getKey("/Contents"));
    EXPECT_NE(content.find("<0002000500020001000300010000> Tj"), std::string::npos) << content;
    EXPECT_NE(content.find("<00030003> Tj"), std::string::npos) << content;

    QOH fonts = page.getKey("/Resources").getKey("/Font");
    struct Row {
        const char* key;
        const char* name;
        const char* widths;
        const char* map;
    };
    // Entries are sorted by glyph and each glyph appears once however often it was written. Glyph
    // 1 was written for both kinds of space, but a map line can name only one character, here
    // U+0020. The tab and the missing glyph map to U+FFFD.
    const Row rows[] = {
        {"/F1", "/AAAAAA+BeVietnamPro-BVP-R", "[ 0 [ 488 ] 1 [ 250 ] 2 [ 600 ] 3 [ 488 ] 5 [ 1000 ] ]",
         "5 beginbfchar\n"
         "<0000> <fffd>\n"
         "<0001> <0020>\n"
         "<0002> <0041>\n"
         "<0003> <0062>\n"
         "<0005> <fffd>\n"},
        {"/F2", "/AAAAAA+BeVietnamPro-BVP-B", "[ 3 [ 488 ] ]",
         "1 beginbfchar\n"
         "<0003> <0062>\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        QOH type0 = fonts.getKey(r.key);
        EXPECT_EQ(type0.getKey("/Subtype").getName(), "/Type0");
        EXPECT_EQ(type0.getKey("/BaseFont").getName(), r.name);
        EXPECT_EQ(type0.getKey("/Encoding").getName(), "/Identity-H");
        QOH cid = type0.getKey("/DescendantFonts").getArrayItem(0);
        EXPECT_EQ(cid.getKey("/Subtype").getName(), "/CIDFontType2");
        EXPECT_EQ(cid.getKey("/DW").getIntValue(), 600);
        EXPECT_EQ(cid.getKey("/CIDToGIDMap").getName(), "/Identity");
        EXPECT_EQ(cid.getKey("/W").unparse(), r.widths);
        QOH descriptor = cid.getKey("/FontDescriptor");
        EXPECT_EQ(descriptor.getKey("/FontName").getName(), r.name);
        // The metrics are fixed shares of the em, cut to whole units: 2048 x 0.8 = 1638.4 gives
        // 1638, 2048 x -0.2 = -409.6 gives -409, and the cap height 2048 x 0.7 = 1433.6 gives
        // 1433.
        EXPECT_EQ(descriptor.getKey("/FontBBox").unparse(), "[ 0 -409 2048 1638 ]");
        EXPECT_EQ(descriptor.getKey("/Ascent").getIntValue(), 1638);
        EXPECT_EQ(descriptor.getKey("/Descent").getIntValue(), -409);
        EXPECT_EQ(descriptor.getKey("/CapHeight").getIntValue(), 1433);
        EXPECT_EQ(descriptor.getKey("/StemV").getIntValue(), 80);
        EXPECT_EQ(descriptor.getKey("/Flags").getIntValue(), 32);
        QOH program = descriptor.getKey("/FontFile2");
        // Building the face again gives the same bytes. The whole file is embedded although the
        // font name carries a subset tag, and /Length1 must state the decoded size, not the stored
        // one.
        const auto face = with_test_face().fonts->first;
        EXPECT_EQ(stream_text(program), std::string(face->begin(), face->end()));
        EXPECT_EQ(program.getDict().getKey("/Length1").getIntValue(), static_cast<long long>(face->size()));
        // The map is compared byte for byte, including the run of spaces before the first `end`,
        // so any change in the writer's layout shows up here.
        const std::string golden = std::string("/CIDInit /ProcSet findresource begin\n"
                                               "12 dict begin\n"
                                               "begincmap\n"
                                               "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                               "/CMapName /Adobe-Identity-UCS def\n"
                                               "/CMapType 2 def\n"
                                               "1 begincodespacerange\n"
                                               "<0000> <ffff>\n"
                                               "endcodespacerange\n") +
                                   r.map +
                                   "endbfchar\n"
                                   "endcmap\n"
                                   "CMapName currentdict /CMap defineresource pop\n"
                                   "                     end\n"
                                   "end\n";
        QOH tounicode = type0.getKey("/ToUnicode");
        EXPECT_EQ(stream_text(tounicode), golden);
    }
}

TEST_F(VectorPdf, WithoutTextNeitherFaceGetsWidthsOrAUnicodeMap) {
    std::vector<Slide> slides(1);
    slides[0].items = {placed(0), placed(1, 60)};
    auto done = export_vector_pdf(source.string(), slides, with_test_face(), out);
    ASSERT_TRUE(done.has_value()) << done.error();
    QPDF o;
    o.processFile(out.string().c_str());
    QOH fonts = QPDFPageDocumentHelper(o).getAllPages()[0].getObjectHandle().getKey("/Resources").getKey("/Font");
    for (const char* key : {"/F1", "/F2"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(fonts.getKey(key).hasKey("/ToUnicode"));
        EXPECT_FALSE(fonts.getKey(key).getKey("/DescendantFonts").getArrayItem(0).hasKey("/W"));
        // The font programs are embedded even though no text uses them; only the parts derived
        // from written glyphs are left out.
        EXPECT_TRUE(fonts.getKey(key).getKey("/DescendantFonts").getArrayItem(0).getKey("/FontDescriptor").getKey(
            "/FontFile2").isStream());
    }
}

TEST_F(VectorPdf, QpdfWarningsBecomeExportLines) {
    // The startxref offset points nowhere: QPDF rebuilds the cross-reference table.
    std::string bytes = qm::fixtures::pages(2);
    const auto at = bytes.rfind("startxref\n");
    ASSERT_NE(at, std::string::npos);
    // "startxref\n" is 10 characters long, so this is where the number begins. The table and the
    // objects lie before it, so shortening the number moves none of them; only the pointer to the
    // table is wrong.
    const auto digits = at + 10;
    bytes.replace(digits, bytes.find('\n', digits) - digits, "9");
    const auto damaged = write(bytes, "damaged.pdf");
    std::vector<std::string> lines;
    PdfExportOptions options;
    // Each call has to deliver one complete line: the prefix at its start and a single line feed
    // at its end, as the loop below checks.
    options.log = [&](const std::string& line) { lines.push_back(line); };
    std::vector<Slide> slides(1);
    slides[0].items = {placed(1)};
    auto done = export_vector_pdf(damaged, slides, options, out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));
    EXPECT_NE(run("pdftotext " + quoted(out.string()) + " - 2>/dev/null").find("Page 2"), std::string::npos);
    ASSERT_FALSE(lines.empty());
    bool reconstructed = false;
    for (const auto& l : lines) {
        EXPECT_EQ(l.rfind("[export] ", 0), 0u) << l;
        EXPECT_TRUE(l.ends_with("\n")) << l;
        EXPECT_EQ(std::count(l.begin(), l.end(), '\n'), 1) << l;
        reconstructed = reconstructed || l.find("reconstruct") != std::string::npos;
    }
    EXPECT_TRUE(reconstructed) << lines.front();

    // A sound source gives no line.
    lines.clear();
    // The same options are used again, so an empty list shows that the exporter writes no lines of
    // its own.
    ASSERT_TRUE(export_vector_pdf(source.string(), slides, options, out).has_value());
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

namespace {

// One numbered A4 page with `from` replaced by `to` (the same length, so the
// cross-reference table stays right).
std::string edited_page(const std::string& from, const std::string& to) {
    std::string bytes = qm::fixtures::pages(1);
    // Only the first match is changed, so the text has to occur as plain bytes in the fixture and
    // belong to the page. The replacements are padded for this: "/Contents 4 0 R " and
    // "/Contents[9 0 R]" are both 16 characters.
    const auto at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(from.size(), to.size());
    // replace() throws when the position is npos; the guard leaves a failed expectation as the
    // only report.
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

} // namespace

TEST_F(VectorPdf, BrokenPagesAndDestinationsGiveTheirTexts) {
    struct Row {
        const char* name;
        std::string source;  // empty: the fixture's three pages
        fs::path destination;
        std::string error;   // the whole text, or its start when it ends in ": "
    };
    // A folder of that name lets the whole deck be written to its temporary first; the failure
    // comes at the rename, since a file cannot replace a folder.
    fs::create_directory(dir.path() / "folder.pdf");
    const fs::path missing_folder = dir.path() / "gone" / "deck.pdf";
    const Row rows[] = {
        {"a Contents array naming a missing object", edited_page("/Contents 4 0 R ", "/Contents[9 0 R]"), out,
         "content ref?"},
        {"Contents as a number", edited_page("/Contents 4 0 R ", "/Contents 12345 "), out, "Contents kiểu lạ"},
        {"no Contents", edited_page("/Contents 4 0 R ", "/Kontents 4 0 R "), out, "load pdf: trang 1: thiếu /Contents"},
        {"no box", edited_page("/MediaBox", "/MediaBux"), out, "trang thiếu MediaBox/CropBox"},
        {"a folder that does not exist", "", missing_folder, "save " + missing_folder.string() + ": "},
        {"a folder in the destination's place", "", dir.path() / "folder.pdf", "rename "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string src = r.source.empty() ? source.string() : write(r.source, "broken.pdf");
        std::vector<Slide> slides(1);
        slides[0].items = {placed(0)};
        auto done = export_vector_pdf(src, slides, {}, r.destination);
        ASSERT_FALSE(done.has_value());
        // The middle of the temporary's name changes from run to run, so the text is checked at
        // both ends. Its end must be the bare system message for EISDIR.
        if (r.error == "rename ") {
            // The hidden temporary's name, then the system's cause alone.
            EXPECT_EQ(done.error().rfind("rename " + dir.path().string() + "/.folder.pdf.", 0), 0u) << done.error();
            EXPECT_TRUE(done.error().ends_with(std::string(".tmp: ") + std::strerror(EISDIR))) << done.error();
        } else if (r.error.ends_with(": ")) {
            EXPECT_EQ(done.error().rfind(r.error, 0), 0u) << done.error();
        } else {
            EXPECT_EQ(done.error(), r.error);
        }
    }
    // Nothing half-written is left anywhere.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"broken.pdf", "folder.pdf", "source.pdf"}));
    // The export neither put its file inside the folder nor removed the folder to make room.
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder.pdf"));
}

TEST_F(VectorPdf, OneFormPerSourcePageHowEverOftenItIsPlaced) {
    qm::fixtures::PdfBuilder b;
    qm::fixtures::PageSpec spec;
    spec.content = "BT /F1 12 Tf 72 720 Td (Joined) Tj ET";
    QOH page = b.add_page(spec);
    QPDF& q = b.qpdf();
    // The page's drawing is split so that no stream makes sense alone: one sets the colour, one
    // gives the rectangle and one fills it. Losing a stream or changing their order would change
    // the picture.
    page.replaceKey("/Contents", QOH::newArray({QOH::newStream(&q, "0 0 1 rg"), QOH::newStream(&q, "10 10 50 50 re"),
                                                QOH::newStream(&q, "f")}));
    const auto src = write(b.write(), "three.pdf");
    { std::ofstream(out) << "an older deck"; }

    std::vector<Slide> slides(4);
    // Slides 0 and 3 place the page twice and need its form, slide 1 shows it alone and slide 2
    // stays empty. One deck thus holds both roads for the same source page.
    slides[0].items = {placed(0), placed(0, 50)};
    slides[1].items = {placed(0)};
    slides[3].items = {placed(0), placed(0, 30)};
    auto done = export_vector_pdf(src, slides, {}, out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));

    QPDF o;
    o.processFile(out.string().c_str());
    auto pages = QPDFPageDocumentHelper(o).getAllPages();
    ASSERT_EQ(pages.size(), 4u);
    std::set<QPDFObjGen> forms;
    for (std::size_t i : {0u, 3u}) {
        SCOPED_TRACE(i);
        QOH res = pages[i].getObjectHandle().getKey("/Resources");
        ASSERT_EQ(res.getKey("/XObject").getKeys(), (std::set<std::string>{"/X1"}));
        forms.insert(res.getKey("/XObject").getKey("/X1").getObjGen());
    }
    // Both slides name the form X1 in their own resources, and the set keeps one object number, so
    // the name leads to the same object on each.
    EXPECT_EQ(forms.size(), 1u);
    const std::string first = stream_text(pages[0].getObjectHandle().getKey("/Contents"));
    EXPECT_EQ(std::count(first.begin(), first.end(), 'D'), 2) << first;  // "/X1 Do" twice
    // The three streams joined in order, a line feed between them.
    QOH form = pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/X1");
    EXPECT_EQ(stream_text(form), "0 0 1 rg\n10 10 50 50 re\nf");
    // Alone on its slide the page keeps its three streams, framed by ours.
    QOH alone = pages[1].getObjectHandle().getKey("/Contents");
    ASSERT_TRUE(alone.isArray());
    // One stream opens the frame, the page's own three follow untouched at indexes 1 to 3, and one
    // closes it: 1 + 3 + 1 = 5.
    ASSERT_EQ(alone.getArrayNItems(), 5);
    for (int k : {1, 2, 3}) EXPECT_EQ(stream_text(alone.getArrayItem(k)), (std::array{"0 0 1 rg", "10 10 50 50 re", "f"}[k - 1]));
    EXPECT_FALSE(pages[1].getObjectHandle().getKey("/Resources").hasKey("/XObject"));

    // The empty slide: an empty stream, and only the fonts and the procedure sets.
    QOH empty = pages[2].getObjectHandle();
    EXPECT_EQ(stream_text(empty.getKey("/Contents")), "");
    // The whole key set is compared, so no graphics states or forms from neighbouring slides leak
    // into an empty one.
    EXPECT_EQ(empty.getKey("/Resources").getKeys(), (std::set<std::string>{"/Font", "/ProcSet"}));
    EXPECT_EQ(empty.getKey("/Resources").getKey("/ProcSet").unparse(), "[ /PDF /Text ]");
    // Without font files F1 and F2 are Helvetica and Helvetica-Bold.
    QOH fonts = empty.getKey("/Resources").getKey("/Font");
    EXPECT_EQ(fonts.getKey("/F1").getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_EQ(fonts.getKey("/F2").getKey("/BaseFont").getName(), "/Helvetica-Bold");
    EXPECT_EQ(fonts.getKey("/F1").getKey("/Encoding").getName(), "/WinAnsiEncoding");
    // The older file of that name is replaced.
    EXPECT_NE(slurp(out), "an older deck");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"deck.pdf", "source.pdf", "three.pdf"}));
}

namespace {

// Pages of the deck at `out` as the engine draws them.
std::vector<qm::exporter::SlideBitmap> drawn_pages(const fs::path& deck, std::size_t count, uint32_t W, uint32_t H) {
    std::vector<Slide> whole(count);
    for (std::size_t i = 0; i < count; ++i) whole[i].items = {placed(uint32_t(i), 0, 0, 100, float(W) / float(H))};
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    auto drawn = compose_slides(deck.string(), whole, all, W, H, qm::exporter::testing_support::fonts());
    EXPECT_TRUE(drawn.has_value()) << drawn.error();
    return drawn ? *drawn : std::vector<qm::exporter::SlideBitmap>{};
}

// A page alone on a slide, and the same page under a second one placed off
// the slide (so that it goes through a form): the deck as the engine draws it
// and the slides as the image export composes them, both `W` x `H`.
struct DeckAndImages {
    std::vector<qm::exporter::SlideBitmap> deck, images;
};
DeckAndImages alone_and_under_another(const std::string& src, const fs::path& out, uint32_t W, uint32_t H) {
    std::vector<Slide> slides(2);
    slides[0].items = {placed(0, 0, 0, 100, 2.0f)};
    // The second placement starts at 300 percent, far outside the 0 to 100 of the slide, so it
    // adds nothing to see. It only makes two placements, which sends the first page down the form
    // road.
    slides[1].items = {placed(0, 0, 0, 100, 2.0f), placed(0, 300, 300, 10, 2.0f)};
    PdfExportOptions options;
    options.width = W, options.height = H;
    DeckAndImages both;
    auto done = export_vector_pdf(src, slides, options, out);
    EXPECT_TRUE(done.has_value()) << done.error();
    // The two lists stay empty after a failure, so callers assert their sizes before reading any
    // pixel.
    if (!done) return both;
    EXPECT_TRUE(qpdf_check(out));
    both.deck = drawn_pages(out, 2, W, H);
    auto composed = compose_slides(src, slides, {0, 1}, W, H, qm::exporter::testing_support::fonts());
    EXPECT_TRUE(composed.has_value()) << composed.error();
    if (composed) both.images = std::move(*composed);
    return both;
}

// Pixels whose channels differ by more than `tolerance`.
int differing(const qm::exporter::SlideBitmap& a, const qm::exporter::SlideBitmap& b, int tolerance = 0) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance) {
                ++n;
                break;
            }
    return n;
}

// Every q has its Q and both text objects are closed. That matters, because a page that leaves
// something open is put into a form and could not test the direct road.
const char* const k_shapes_and_text =
    "0.2 0.4 0.8 rg 20 20 160 90 re f 0 0 0 RG 1.3 w 10 190 m 390 13 l S "
    "q 0.9 0.1 0.1 rg 300 100 m 380 190 l 250 170 l f Q "
    "BT /F1 23 Tf 30 150 Td (Windowed pages, same pixels) Tj ET BT /F2 11 Tf 210 60 Td (0123456789) Tj ET";

std::vector<qm::core::Mark> highlight_and_text() {
    qm::core::Mark hi;
    hi.kind = qm::core::ToolKind::Highlighter;
    hi.pts = {{5, 40}, {95, 45}};
    hi.width = 30, hi.opacity = 0.35f, hi.color = {1, 0.85f, 0};
    qm::core::Mark text;
    text.kind = qm::core::ToolKind::Text;
    text.pts = {{8, 85}};
    text.text = "Xin chào";
    return {hi, text};
}

} // namespace

TEST_F(VectorPdf, AOnePageSlideDrawsThePageItselfExactlyAsItsFormWould) {
    // Upright, and turned with a crop box and a cropped placement.
    qm::fixtures::PdfBuilder b;
    qm::fixtures::PageSpec spec;
    spec.size = {400, 200};
    spec.content = k_shapes_and_text;
    b.add_page(spec);
    spec.rotate = 90;
    b.add_page(spec).replaceKey("/CropBox", QOH::parse("[20 10 380 190]"));
    const auto src = write(b.write(), "shapes.pdf");
    qm::core::PlacedPage upright = placed(0, 10, 8, 70, 2.0f), turned = placed(1, 30, 4, 30, 180.0f / 360.0f);
    turned.crop = {0.1f, 0.05f, 0.2f, 0.1f};
    // The crop box is 360 by 180 and the quarter turn makes it 180 wide and 360 high. The first
    // two crop values cut the width to 1 - 0.1 - 0.05 = 0.85 and the last two the height to 1 -
    // 0.2 - 0.1 = 0.7, leaving 153 by 252.
    turned.aspect = (180.0f * 0.85f) / (360.0f * 0.7f);
    // The same slide with a second page far off the slide takes the form road.
    const auto off = placed(0, 300, 300, 10, 2.0f);
    std::vector<Slide> slides(4);
    slides[0].items = {upright};
    slides[1].items = {upright, off};
    slides[2].items = {turned};
    slides[3].items = {turned, off};
    for (auto& s : slides) s.marks = highlight_and_text();
    auto done = export_vector_pdf(src, slides, with_fonts(), out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));

    QPDF o;
    o.processFile(out.string().c_str());
    auto pages = QPDFPageDocumentHelper(o).getAllPages();
    ASSERT_EQ(pages.size(), 4u);
    for (std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        QOH res = pages[i].getObjectHandle().getKey("/Resources");
        EXPECT_FALSE(res.hasKey("/XObject"));
        // The source's own F1 and F2 stay; the marks' faces get free names.
        EXPECT_EQ(res.getKey("/Font").getKeys(), (std::set<std::string>{"/F1", "/F2", "/F1_1", "/F2_1"}));
        EXPECT_EQ(res.getKey("/Font").getKey("/F1").getKey("/BaseFont").getName(), "/Helvetica");
        EXPECT_EQ(res.getKey("/Font").getKey("/F1_1").getKey("/BaseFont").getName(), "/AAAAAA+BeVietnamPro-BVP-R");
        EXPECT_NE(contents_text(pages[i].getObjectHandle()).find("/F1_1 "), std::string::npos);
    }
    EXPECT_TRUE(pages[1].getObjectHandle().getKey("/Resources").hasKey("/XObject"));

    constexpr uint32_t W = 960, H = 540;
    const auto drawn = drawn_pages(out, 4, W, H);
    ASSERT_EQ(drawn.size(), 4u);
    for (std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(qm::exporter::testing_support::all_white(drawn[i]));
        // Even neighbours are compared: slide 0 with 1 and slide 2 with 3, direct against form.
        // Not one pixel may differ, so both roads must place, turn, clip and mark the page
        // identically; the looser count is only printed to help judge a failure.
        EXPECT_EQ(differing(drawn[i], drawn[i + 1]), 0) << "with tolerance 2: " << differing(drawn[i], drawn[i + 1], 2);
    }
    const std::string text = run("pdftotext " + quoted(out.string()) + " - 2>/dev/null");
    EXPECT_NE(text.find("Windowed pages"), std::string::npos) << text;
    EXPECT_NE(text.find("Xin chào"), std::string::npos) << text;
}

TEST_F(VectorPdf, APageStackedOnAnotherHidesWhatItCoversAsTheImagesDo) {
    // Page 0 is red all over, page 2 white but for a green stripe down its
    // left edge and, like most pages, paints no paper of its own.
    namespace ts = qm::exporter::testing_support;
    const auto src = write(ts::colour_pages_pdf(), "colours.pdf");
    constexpr uint32_t W = 960, H = 540;
    const auto red_under = placed(0, 0, 0, 100, float(W) / float(H));
    // Listed first, drawn last: the stacking order decides, not the list.
    auto white_over = placed(2, 25, 25, 50, 2.0f);
    white_over.z = 1;
    auto cropped_over = white_over;
    cropped_over.crop = {0.25f, 0, 0, 0};
    // Cutting a quarter off the left leaves 0.75 of the width, so the aspect 2.0 becomes 1.5. The
    // frame's left edge stays at x = 240, and since the stripe is cut away the probe at x = 244
    // now finds white.
    cropped_over.aspect = 1.5f;
    std::vector<Slide> slides(2);
    slides[0].items = {white_over, red_under};
    slides[1].items = {cropped_over, red_under};
    auto done = export_vector_pdf(src, slides, {}, out);
    ASSERT_TRUE(done.has_value()) << done.error();

    const auto drawn = drawn_pages(out, 2, W, H);
    auto composed = compose_slides(src, slides, {0, 1}, W, H, ts::fonts());
    ASSERT_TRUE(composed.has_value()) << composed.error();
    ASSERT_EQ(drawn.size(), 2u);
    struct Spot {
        std::size_t slide;
        uint32_t x, y;
        ts::Px colour;
    };
    const Spot spots[] = {
        {0, 480, 270, ts::white},  // the upper page's paper
        {0, 30, 30, ts::red},      // the lower page beside it
        {0, 244, 270, ts::green},  // the upper page's stripe
        {1, 480, 270, ts::white},  // the cropped page's paper; its stripe is cut away
        {1, 244, 270, ts::white},
        {1, 30, 500, ts::red},
    };
    // Each spot is checked in both outputs against a fixed colour. Comparing the two only with
    // each other would let the same mistake in both pass.
    for (const Spot& s : spots) {
        SCOPED_TRACE(::testing::Message() << "slide " << s.slide << " at " << s.x << ", " << s.y);
        EXPECT_TRUE(ts::near(ts::pixel((*composed)[s.slide], s.x, s.y), s.colour));
        EXPECT_TRUE(ts::near(ts::pixel(drawn[s.slide], s.x, s.y), s.colour));
    }
}

TEST_F(VectorPdf, ShownAnnotationsAreDrawnOverTheirPageAsTheImagesDrawThem) {
    qm::fixtures::PdfBuilder b;
    qm::fixtures::PageSpec spec;
    spec.size = {400, 200};
    spec.content = "0 1 0 rg 0 0 8 200 re f";
    QOH page = b.add_page(spec);
    QPDF& q = b.qpdf();
    auto appearance = [&](const char* content, const char* extra = "") {
        QOH ap = QOH::newStream(&q, content);
        // The appearance box is 10 by 10 whatever the annotation's size, so the exporter must
        // scale it to /Rect. The extra entry can add a /Matrix, which has to be applied before
        // that fitting.
        ap.replaceDict(QOH::parse(fmt::format("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] {} >>", extra)));
        return ap;
    };
    auto annot = [&](const char* rect, int flags, QOH normal, const char* extra = "", const char* kind = "/Square") {
        QOH a = QOH::parse(fmt::format("<< /Type /Annot /Subtype {} /Rect {} /F {} {} >>", kind, rect, flags, extra));
        QOH ap = QOH::newDictionary();
        ap.replaceKey("/N", normal);
        a.replaceKey("/AP", ap);
        // Each annotation becomes an object of its own, so the page's /Annots array refers to it
        // instead of containing it.
        return q.makeIndirectObject(a);
    };
    const char* blue = "0 0 1 rg 0 0 10 10 re f";
    const char* red = "1 0 0 rg 0 0 10 10 re f";
    QOH states = QOH::newDictionary();
    // The two states have different colours: black shows that /AS was followed, while red would
    // mean that the wrong appearance was drawn.
    states.replaceKey("/On", appearance("0 0 0 rg 0 0 10 10 re f"));
    states.replaceKey("/Off", appearance(red));
    page.replaceKey(
        "/Annots",
        QOH::newArray({
            annot("[100 50 200 100]", 4, appearance(blue)),                    // shown, stretched to its rectangle
            annot("[250 50 350 100]", 2, appearance(red)),                     // hidden
            annot("[250 5 350 40]", 32, appearance(red)),                      // kept from view
            annot("[250 120 350 180]", 4, states, "/AS /On"),                  // the state's appearance
            annot("[20 120 60 180]", 4, appearance("0 0 0 rg 0 0 5 10 re f", "/Matrix [0 1 -1 0 0 0]")),  // turned
            annot("[120 120 200 180]", 4, appearance(red), "", "/Popup"),      // a pop-up, closed
        }));
    const auto src = write(b.write(), "annotated.pdf");
    const auto [drawn, composed] = alone_and_under_another(src, out, 960, 480);
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(composed.size(), 2u);
    namespace ts = qm::exporter::testing_support;
    // Page points are 2.4 pixels, y from the top.
    struct Spot {
        uint32_t x, y;
        ts::Px colour;
    };
    // The bitmap is 2.4 times the page, with y counted downwards: (360, 300) is page point (150,
    // 75), inside the blue rectangle, and (720, 420) is (300, 25), inside the one kept from view.
    // The hidden annotations are red, so white there proves they were left out.
    const Spot spots[] = {
        {360, 300, ts::blue}, {720, 300, ts::white}, {720, 420, ts::white}, {720, 120, {0, 0, 0}},
        {400, 120, ts::white}, {4, 240, ts::green},
    };
    for (std::size_t i = 0; i < 2; ++i)
        for (const Spot& s : spots) {
            SCOPED_TRACE(::testing::Message() << "slide " << i << " at " << s.x << ", " << s.y);
            EXPECT_TRUE(ts::near(ts::pixel(composed[i], s.x, s.y), s.colour));
            EXPECT_TRUE(ts::near(ts::pixel(drawn[i], s.x, s.y), s.colour));
        }
    // No spot tests the turned appearance; this comparison covers it. Of the 460,800 pixels fewer
    // than 400 may differ by more than 16, which leaves room for edges but not for a misplaced
    // rectangle.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_LT(differing(drawn[i], composed[i], 16), 400) << i;
}

TEST_F(VectorPdf, ALayerTheSourceHidesStaysHidden) {
    // A red square on a layer that is off, a blue one on a layer that is on,
    // drawn by the page and by its annotations.
    qm::fixtures::PdfBuilder b;
    QPDF& q = b.qpdf();
    QOH hidden = q.makeIndirectObject(QOH::parse("<< /Type /OCG /Name (Hidden) >>"));
    QOH shown = q.makeIndirectObject(QOH::parse("<< /Type /OCG /Name (Shown) >>"));
    // The content names its layers only as oc1 and oc2; this dictionary ties the names to the
    // layer objects. If the copied page lost it, the hidden square could no longer be matched to
    // its layer.
    QOH properties = QOH::newDictionary();
    properties.replaceKey("/oc1", hidden);
    properties.replaceKey("/oc2", shown);
    QOH resources = QOH::newDictionary();
    resources.replaceKey("/Properties", properties);
    qm::fixtures::PageSpec spec;
    spec.size = {400, 200};
    spec.content = "/OC /oc1 BDC 1 0 0 rg 20 20 100 100 re f EMC /OC /oc2 BDC 0 0 1 rg 200 20 100 100 re f EMC";
    QOH page = b.add_page(spec, resources);
    // An annotation on each layer: a red square on the hidden one, a blue one on the other.
    auto annot = [&](const char* rect, const char* colour, QOH layer) {
        QOH ap = QOH::newStream(&q, fmt::format("{} rg 0 0 10 10 re f", colour));
        ap.replaceDict(QOH::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"));
        QOH a = QOH::parse(fmt::format("<< /Type /Annot /Subtype /Square /Rect {} /F 4 >>", rect));
        QOH appearances = QOH::newDictionary();
        appearances.replaceKey("/N", ap);
        a.replaceKey("/AP", appearances);
        // An annotation belongs to a layer through its own /OC entry, separately from the marks in
        // the page's content, so the exporter has to honour both.
        a.replaceKey("/OC", layer);
        return q.makeIndirectObject(a);
    };
    page.replaceKey("/Annots", QOH::newArray({annot("[20 140 120 190]", "1 0 0", hidden),
                                              annot("[200 140 300 190]", "0 0 1", shown)}));
    QOH config = QOH::newDictionary();
    config.replaceKey("/ON", QOH::newArray({shown}));
    config.replaceKey("/OFF", QOH::newArray({hidden}));
    QOH layers = QOH::newDictionary();
    layers.replaceKey("/OCGs", QOH::newArray({hidden, shown}));
    layers.replaceKey("/D", config);
    // Whether a layer is on is stated here, in the catalog, and not in the layer or the page.
    // Copying pages alone would therefore lose it and the red squares would appear.
    q.getRoot().replaceKey("/OCProperties", layers);
    const auto src = write(b.write(), "layers.pdf");
    // Drawn straight into its slide's page, and as a form beside another page.
    const auto [drawn, composed] = alone_and_under_another(src, out, 960, 480);
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(composed.size(), 2u);
    namespace ts = qm::exporter::testing_support;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        for (const qm::exporter::SlideBitmap* image : {&composed[i], &drawn[i]}) {
            EXPECT_TRUE(ts::near(ts::pixel(*image, 168, 336), ts::white));  // page point (70, 60)
            EXPECT_TRUE(ts::near(ts::pixel(*image, 600, 336), ts::blue));   // page point (250, 60)
            EXPECT_TRUE(ts::near(ts::pixel(*image, 168, 60), ts::white));   // page point (70, 175)
            EXPECT_TRUE(ts::near(ts::pixel(*image, 600, 60), ts::blue));    // page point (250, 175)
        }
    }
}

TEST_F(VectorPdf, LayersHiddenInMergedSourcesStayHidden) {
    // Two files, each with a layer hidden (by name, and by a base state of
    // OFF), merged as a folder of PDFs is; the deck of their pages hides both.
    const auto layered = [&](const char* first, const char* second, const char* settings, const char* name) {
        const std::vector<std::string> names{first, second};
        const std::vector<qm::fixtures::LayeredPage> pages{{{0}, {1}}};
        return write(qm::fixtures::layered(names, pages, settings), name);
    };
    // The second layer of each file is hidden, once by being listed as off and once by a base
    // state of OFF that excepts the first. The merged file has one default configuration for both:
    // applying b.pdf's base state to all would hide A1, which a.pdf does not list as on, and
    // ignoring it would show B2.
    const fs::path inputs[] = {
        layered("A1", "A2", "<< /OCGs [{0} {1}] /D << /OFF [{1}] >> >>", "a.pdf"),
        layered("B1", "B2", "<< /OCGs [{0} {1}] /D << /BaseState /OFF /ON [{0}] >> >>", "b.pdf"),
    };
    const fs::path merged = dir.path() / "merged.pdf";
    auto counts = qm::pdf::merge_pdfs(inputs, merged);
    ASSERT_TRUE(counts.has_value()) << counts.error();
    constexpr uint32_t W = 800, H = 120;  // the page's shape, twice its size
    const float aspect = float(qm::fixtures::layered_page.width / qm::fixtures::layered_page.height);
    std::vector<Slide> slides(2);
    for (uint32_t i = 0; i < 2; ++i) slides[i].items = {placed(i, 0, 0, 100, aspect)};
    PdfExportOptions options;
    options.width = W, options.height = H;
    auto done = export_vector_pdf(merged.string(), slides, options, out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));
    const auto drawn = drawn_pages(out, 2, W, H);
    ASSERT_EQ(drawn.size(), 2u);
    namespace ts = qm::exporter::testing_support;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The bitmap is twice the page's size, so the square's page position is doubled, and 60 is
        // the middle of the 120 pixel height. The first layer's square must be black on both
        // slides and the second one's absent.
        EXPECT_TRUE(ts::near(ts::pixel(drawn[i], uint32_t(2 * qm::fixtures::layer_square_x(0)), 60), {0, 0, 0}));
        EXPECT_TRUE(ts::near(ts::pixel(drawn[i], uint32_t(2 * qm::fixtures::layer_square_x(1)), 60), ts::white));
    }
}

TEST_F(VectorPdf, APageThatLeavesAStateOpenOrRestoresTooOftenKeepsItsForm) {
    struct Row {
        const char* name;
        const char* content;
        qm::core::Point probe;  // slide percent, outside the placed frame
        qm::exporter::testing_support::Px expected;
    };
    // An extra Q would drop the frame's clip and paint the whole slide; an
    // open q would keep the clip over the marks and hide the highlighter.
    const Row rows[] = {
        {"one Q too many", "Q 0 0 1 rg -2000 -2000 6000 6000 re f", {2, 95}, qm::exporter::testing_support::white},
        {"a q never restored", "q 0 0 1 rg 0 0 400 200 re f", {90, 42}, {255, 0, 0}},
        {"a text object left open", "BT /F1 20 Tf 10 10 Td (Open) Tj", {90, 42}, {255, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<qm::fixtures::PageSpec> pages(1);
        pages[0].size = {400, 200};
        pages[0].content = r.content;
        const auto src = write(qm::fixtures::build_pdf(pages), "open.pdf");
        std::vector<Slide> slides(1);
        // At 480 by 270 the frame covers x 144 to 336 and y 27 to 123. The probes fall at about
        // (9, 256) and (432, 113), both outside it, where only a lost clip or the highlighter can
        // leave colour.
        slides[0].items = {placed(0, 30, 10, 40, 2.0f)};
        qm::core::Mark hi;
        hi.kind = qm::core::ToolKind::Highlighter;
        hi.pts = {{75, 42}, {98, 42}};
        hi.width = 40, hi.color = {1, 0, 0};
        slides[0].marks = {hi};
        auto done = export_vector_pdf(src, slides, {}, out);
        ASSERT_TRUE(done.has_value()) << done.error();
        QPDF o;
        o.processFile(out.string().c_str());
        // There is just one page on the slide, which would normally be drawn directly. The form
        // shows that the exporter noticed the unbalanced content; inside a form such a state ends
        // with the form.
        EXPECT_EQ(QPDFPageDocumentHelper(o).getAllPages()[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKeys(),
                  (std::set<std::string>{"/X1"}));
        constexpr uint32_t W = 480, H = 270;
        const auto drawn = drawn_pages(out, 1, W, H);
        ASSERT_EQ(drawn.size(), 1u);
        const auto px = qm::exporter::testing_support::pixel(drawn[0], uint32_t(r.probe.x * W / 100), uint32_t(r.probe.y * H / 100));
        EXPECT_TRUE(qm::exporter::testing_support::near(px, r.expected, 2)) << px[0] << "," << px[1] << "," << px[2];
    }
}

TEST_F(VectorPdf, SlidesOfOnePageEachCostNoMoreThanTheirPagesCopiedAlone) {
    const auto src = write(qm::fixtures::pages(20), "twenty.pdf");
    std::vector<Slide> slides(21);
    for (uint32_t i = 0; i < 20; ++i) slides[i].items = {placed(i, 20, 5, 60, 595.0f / 842.0f)};
    // Slide 20 shows page 0 again at another place and size. It can share the page's stream with
    // slide 0 but needs a frame of its own.
    slides[20].items = {placed(0, 10, 5, 40, 595.0f / 842.0f)};
    auto done = export_vector_pdf(src, slides, {}, out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));
    const auto copied = dir.path() / "copied.pdf";
    // qpdf's own copy of the twenty pages is the yardstick. The deck has 21 slides with frames and
    // fonts, yet may be at most a tenth larger, which leaves no room for pages stored twice.
    ASSERT_EQ(std::system(("qpdf --empty --pages " + quoted(src) + " 1-20 -- " + quoted(copied.string())).c_str()), 0);
    EXPECT_LE(double(fs::file_size(out)), 1.1 * double(fs::file_size(copied)))
        << fs::file_size(out) << " B against " << fs::file_size(copied) << " B";

    QPDF o;
    o.processFile(out.string().c_str());
    auto pages = QPDFPageDocumentHelper(o).getAllPages();
    ASSERT_EQ(pages.size(), 21u);
    for (auto& obj : o.getAllObjects()) {
        if (obj.isStream()) {
            EXPECT_FALSE(obj.getDict().getKey("/Subtype").isNameAndEquals("/Form"));
        }
    }
    // A page shown alone on two slides is one copy of its stream; frames of
    // the same place are one stream.
    QOH first = pages[0].getObjectHandle().getKey("/Contents"), again = pages[20].getObjectHandle().getKey("/Contents");
    // Item 0 of /Contents is the opening frame and item 1 the source page's stream. Slides 0 and 1
    // share a frame because their placement is the same, 20, 5 and 60; slide 20, at 10, 5 and 40,
    // does not.
    EXPECT_EQ(first.getArrayItem(1).getObjGen(), again.getArrayItem(1).getObjGen());
    EXPECT_EQ(first.getArrayItem(0).getObjGen(), pages[1].getObjectHandle().getKey("/Contents").getArrayItem(0).getObjGen());
    EXPECT_NE(first.getArrayItem(0).getObjGen(), again.getArrayItem(0).getObjGen());
}

namespace {

// Page `index` of a PDF as `mutool draw` rasterises it at 72 dpi (RGBA).
std::optional<qm::exporter::SlideBitmap> mutool_page(const fs::path& pdf, int index, const fs::path& dir) {
    const fs::path ppm = dir / fmt::format("mutool-{}.ppm", index);
    run("mutool draw -q -r 72 -o " + quoted(ppm.string()) + " " + quoted(pdf.string()) + " " +
        std::to_string(index + 1) + " 2>/dev/null");
    const std::string bytes = slurp(ppm);
    fs::remove(ppm);
    unsigned w = 0, h = 0, max = 0;
    int header = 0;
    // %n stores how many characters were read but does not add to the result, so a full header
    // still returns 3. One whitespace byte separates the header from the pixels, hence the + 1
    // below. A maximum of 255 means one byte per channel, which the copying relies on.
    if (std::sscanf(bytes.c_str(), "P6 %u %u %u%n", &w, &h, &max, &header) != 3 || max != 255) return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(header) + 1;
    // A cut file is turned away before the loop reads w x h x 3 bytes from it.
    if (bytes.size() < start + std::size_t{w} * h * 3) return std::nullopt;
    qm::exporter::SlideBitmap b;
    b.width = w, b.height = h;
    b.pixels.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        for (int c = 0; c < 3; ++c) b.pixels[i * 4 + c] = static_cast<uint8_t>(bytes[start + i * 3 + c]);
        b.pixels[i * 4 + 3] = 255;
    }
    return b;
}

} // namespace

// A rotated, cropped, moved, reversed or oddly sized page lands in the vector
// deck where the image export draws it, turned and cut the same way, through
// both roads (a page alone on its slide, and a form beside another page).
TEST_F(VectorPdf, OddPageGeometryLandsWhereTheImageExportDrawsIt) {
    namespace fx = qm::fixtures;
    const auto list = fx::odd_geometry_list();
    const auto src = write(fx::odd_geometry(list), "odd.pdf");
    constexpr uint32_t W = 480, H = 270;
    std::vector<Slide> slides;
    std::vector<qm::core::PlacedPage> frames;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto v = fx::visible_box(list[i]);
        const int turn = fx::shown_turn(list[i].rotate);
        float aspect = static_cast<float>((v[2] - v[0]) / (v[3] - v[1]));
        // A quarter turn swaps the sides the viewer sees: a box of 200 by 100 has aspect 2 lying
        // flat and 0.5 once turned.
        if (turn == 90 || turn == 270) aspect = 1 / aspect;
        // As wide as fits 80 % of the slide either way.
        const float w = std::min(80.0f, 80.0f * aspect * float(H) / float(W));
        auto p = placed(uint32_t(i), 10, 10, w, aspect);
        auto cut = p;
        cut.crop = {0.1f, 0.2f, 0.15f, 0.05f};
        // The first two crop values narrow the page to 0.7 of its width and the last two shorten
        // it to 0.8 of its height, so the aspect is multiplied by 0.875.
        cut.aspect = aspect * (1 - 0.1f - 0.2f) / (1 - 0.15f - 0.05f);
        cut.w = std::min(80.0f, 80.0f * cut.aspect * float(H) / float(W));
        const auto off = placed(0, 300, 300, 10, 1);
        // Each source page yields four slides: whole alone, whole as a form, cropped alone,
        // cropped as a form. The frame is pushed twice so that frames[s] matches slides[s]. The
        // loop below depends on this order: s / 4 is the page, s % 4 < 2 means whole and an odd s
        // means form.
        for (const auto& f : {p, cut}) {
            slides.push_back({});
            slides.back().items = {f};
            slides.push_back({});
            slides.back().items = {f, off};
            frames.push_back(f);
            frames.push_back(f);
        }
    }
    PdfExportOptions options;
    options.width = W, options.height = H;
    auto done = export_vector_pdf(src, slides, options, out);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(qpdf_check(out));
    std::vector<std::size_t> all(slides.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const auto images = compose_slides(src, slides, all, W, H, qm::exporter::testing_support::fonts());
    ASSERT_TRUE(images.has_value()) << images.error();
    ASSERT_EQ(images->size(), slides.size());
    for (std::size_t s = 0; s < slides.size(); ++s) {
        const std::size_t page = s / 4;
        SCOPED_TRACE(fmt::format("slide {} (page {}, {}, {})", s, page, s % 4 < 2 ? "whole" : "cropped",
                                 s % 2 ? "form" : "alone"));
        const auto drawn = mutool_page(out, int(s), dir.path());
        ASSERT_TRUE(drawn.has_value());
        ASSERT_EQ(drawn->width, W);
        ASSERT_EQ(drawn->height, H);
        const auto& image = (*images)[s];
        // Only the frame's anti-aliased edges may differ.
        const auto& f = frames[s];
        const double fw = f.w * W / 100, fh = fw / f.aspect;
        // The allowance is two pixels for each pixel of the frame's perimeter, plus 8. A frame of
        // 216 by 216 gives 2 x 432 x 2 + 8 = 1736, far below its 46,656 pixels, so a page turned
        // the wrong way does not pass as edge noise.
        EXPECT_LE(differing(image, *drawn, 48), int(2 * (fw + fh) * 2 + 8));
        if (s % 4 < 2) {
            // Whole pages: the quadrants a viewer shows, in the image export.
            const auto shown = fx::shown_quadrants(list[page].rotate);
            const double x0 = f.x * W / 100, y0 = f.y * H / 100;
            for (int q = 0; q < 4; ++q) {
                // The quadrants run left to right and then down: q % 2 picks the right half and q
                // / 2 the lower one. Sampling the middle of each, at a quarter or three quarters
                // of the frame, keeps away from the blended edges.
                const auto x = uint32_t(x0 + fw * (q % 2 ? 0.75 : 0.25)), y = uint32_t(y0 + fh * (q / 2 ? 0.75 : 0.25));
                const auto px = qm::exporter::testing_support::pixel(image, x, y);
                const auto want = shown[std::size_t(q)];
                // The fixed colours check the image export alone. The vector deck is tied to it by
                // the pixel comparison above, so together they show that both turn the page as a
                // viewer would.
                EXPECT_TRUE(qm::exporter::testing_support::near(px, {want.r, want.g, want.b}, 12))
                    << "quadrant " << q << " at " << x << "," << y;
            }
        }
    }
}
