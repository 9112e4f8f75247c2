// What the program does with files it does not own, through the real program:
// a source PDF written in place while it is open, a pipe where a file would be
// written, and a project whose PDF is a compressed bomb.
#include "one_page_project.hpp"
#include "qm/core/archive.hpp"
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"

#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>
#include <qm/fixtures/wait.hpp>

#include <fmt/format.h>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::wait_until;
using qm::fixtures::slurp;

namespace {

// The number of placed pages an archive holds on its slides; -1 when it cannot be read.
int placed_pages(const fs::path& archive, const fs::path& peek)
{
    auto file = qm::core::load_project_file(archive, peek);
    if (!file)
        return -1;
    auto record = qm::core::read_project_json(file->project_json);
    if (!record)
        return -1;
    int n = 0;
    for (const auto& slide : record->slides)
        n += static_cast<int>(slide.items.size());
    return n;
}

bool is_a_fifo(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A slide with one placed page of a one-page PDF, as the project's record.
std::string one_slide_json()
{
    return qm::test::one_page_slide_json(0, {0.7071f}, "bomb.pdf").value_or(std::string());
}

// A source of `size` zero bytes that libzip deflates as it reads: the bomb is
// made without its inflated bytes ever being on disk.
struct Zeros {
    std::uint64_t size = 0, at = 0;
    zip_error_t error;
};

zip_int64_t zeros_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* z = static_cast<Zeros*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        z->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const std::uint64_t n = std::min<std::uint64_t>(len, z->size - z->at);
        std::memset(data, 0, n);
        z->at += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = z->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&z->error, data, len);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// A project whose "source.pdf" inflates to `size` zero bytes, about a
// thousandth of that on disk.
bool write_bomb(const fs::path& path, std::uint64_t size, const std::string& json)
{
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    static Zeros zeros;
    zeros.size = size;
    zeros.at = 0;
    zip_error_init(&zeros.error);
    zip_source_t* j = zip_source_buffer(za, json.data(), json.size(), 0);
    zip_source_t* z = zip_source_function(za, zeros_source, &zeros);
    if (!j || zip_file_add(za, "project.json", j, 0) < 0 || !z || zip_file_add(za, "source.pdf", z, 0) < 0) {
        zip_discard(za);
        return false;
    }
    return zip_close(za) == 0;
}

} // namespace

// Open a PDF, place a page and save; the PDF is then cut short in place (the
// same file, as some editors, generators and sync tools write it). The next
// draft, the next save and an export are refused with the reason; the project
// and the draft keep their bytes and no export is written.
TEST(FileSafety, ASourceCutShortInPlaceIsNotSavedDraftedOrExported)
{
    qm::fixtures::TempDir dir{"file-safety-source"};
    const fs::path pdf = dir.path() / "deck.pdf";
    const fs::path saved = dir.path() / "saved.pdfqm";
    const fs::path draft = dir.path() / "deck.pdfqm.autosave";
    const fs::path exported = dir.path() / "exported.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(5)));

    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()},
                    {{"QM_TEST_DRAFT_MS", "200"},
                     {"QM_TEST_SAVE", saved.string()},
                     {"QM_TEST_EXPORT_PDF", exported.string()}});
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) { return r.value("pages", 0) == 5; }))
        << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"place","idx":4})"));
    ASSERT_TRUE(wait_until([&] { return placed_pages(draft, dir.path() / "peek") == 1; })) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"save"})"));
    ASSERT_TRUE(wait_until([&] { return placed_pages(saved, dir.path() / "peek") == 1; })) << h.stderr_text();
    const std::string project_bytes = slurp(saved), draft_bytes = slurp(draft);

    fs::resize_file(pdf, 1000);
    ASSERT_TRUE(h.send(R"({"act":"place","idx":3})"));
    EXPECT_TRUE(h.wait_for_stderr("[M5] autosave FAILED: PDF nguồn đã thay đổi trên đĩa kể từ khi mở"))
        << h.stderr_text();

    const std::string refused_save = "Save failed: the source PDF changed on disk since it was opened";
    ASSERT_TRUE(h.send(R"({"act":"save"})"));
    EXPECT_TRUE(h.send_until(R"({"act":"state"})",
                             [&](const nlohmann::json& r) { return r.value("status", "") == refused_save; }))
        << h.stderr_text();
    const std::string refused_export = "Export failed: the source PDF changed on disk since it was opened";
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"pdf"})"));
    EXPECT_TRUE(h.wait_for_stderr("[M5] " + refused_export)) << h.stderr_text();

    EXPECT_EQ(slurp(saved), project_bytes);
    EXPECT_EQ(slurp(draft), draft_bytes);
    EXPECT_FALSE(fs::exists(exported));
    EXPECT_EQ(h.stderr_text().find("Saved → "), h.stderr_text().rfind("Saved → "))
        << "a second save said it worked";
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

// A pipe where the project or an export would go stays a pipe: nothing is
// written, and the status says the file could not be written.
TEST(FileSafety, APipeWhereAFileWouldGoIsLeftAndTheWriteRefused)
{
    qm::fixtures::TempDir dir{"file-safety-fifo"};
    const fs::path pdf = dir.path() / "deck.pdf";
    const fs::path images = dir.path() / "images", usb = dir.path() / "usb";
    fs::create_directories(images);
    fs::create_directories(usb);
    const fs::path fifos[] = {dir.path() / "talk.pdfqm", dir.path() / "deck-out.pdf", dir.path() / "deck.mp4",
                              images / "Slide 01.png", usb / "01.jpg"};
    for (const auto& f : fifos)
        ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0) << f;
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2)));

    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()},
                    {{"QM_TEST_SAVE", fifos[0].string()},
                     {"QM_TEST_EXPORT_PDF", fifos[1].string()},
                     {"QM_TEST_EXPORT_MP4", fifos[2].string()},
                     {"QM_TEST_EXPORT_IMG", images.string()},
                     {"QM_TEST_EXPORT_USB", usb.string()}});
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) { return r.value("pages", 0) == 2; }))
        << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"place","idx":1})"));
    // Each refusal as the status shows it, and the line it leaves on standard error.
    struct Run {
        const char* command;
        const char* status;
        const char* line;
    };
    const Run runs[] = {
        {R"({"act":"save"})", "Save failed: couldn't write the file", ": not a regular file"},
        {R"({"act":"pdf","op":"pdf"})", "Export failed: couldn't write the file", "[M5] Export failed: couldn't write"},
        {R"({"act":"pdf","op":"mp4"})", "Export failed: couldn't write the file", "[M5] Export failed: couldn't write"},
        {R"({"act":"pdf","op":"img"})", "Export failed: couldn't write the file", "[M5] Export failed: couldn't write"},
        {R"({"act":"pdf","op":"usb"})", "Export failed: couldn't write the file", "[M5] Export failed: couldn't write"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.command);
        const std::size_t before = qm::fixtures::count_of(h.stderr_text(), r.line);
        ASSERT_TRUE(h.send(r.command));
        EXPECT_TRUE(wait_until([&] { return qm::fixtures::count_of(h.stderr_text(), r.line) > before; }))
            << h.stderr_text();
        auto state = h.send(R"({"act":"state"})");
        ASSERT_TRUE(state);
        EXPECT_EQ(state->record.value("status", ""), r.status);
    }
    for (const auto& f : fifos)
        EXPECT_TRUE(is_a_fifo(f)) << f;
    const auto names = [](const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (!e.path().filename().string().ends_with(".autosave"))  // a minute's draft is no export
                out.insert(e.path().filename().string());
        return out;
    };
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"deck.pdf", "talk.pdfqm", "deck-out.pdf", "deck.mp4",
                                                        "images", "usb"}));
    EXPECT_EQ(names(images), std::set<std::string>{"Slide 01.png"});
    EXPECT_EQ(names(usb), std::set<std::string>{"01.jpg"});
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

// A small project whose PDF inflates to hundreds of MiB of zeros is refused
// before any of it is extracted, and the window answers all along.
TEST(FileSafety, ACompressedBombProjectIsRefusedUnextracted)
{
    qm::fixtures::TempDir dir{"file-safety-bomb"};
    const fs::path bomb = dir.path() / "bomb.pdfqm";
    ASSERT_TRUE(write_bomb(bomb, std::uint64_t{256} << 20, one_slide_json()));
    ASSERT_LT(fs::file_size(bomb), std::uintmax_t{2} << 20);

    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", bomb.string()});
    EXPECT_TRUE(h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) {
        return r.value("status", "") == "Open failed: invalid file";
    })) << h.stderr_text();
    EXPECT_TRUE(h.wait_for_stderr("the PDF in the archive declares 268435456 bytes from ")) << h.stderr_text();
    const fs::path slides = h.root() / "tmp" / fmt::format("quillmere-{}", ::getuid()) / "quillmere-slides";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(slides, ec))
        ADD_FAILURE() << "extracted: " << e.path();
    // Still answering, and with no document.
    auto r = h.send(R"({"act":"state"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->record.value("pages", -1), 0);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
