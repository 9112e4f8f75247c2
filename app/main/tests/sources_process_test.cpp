// The built program's PDF sources through its command folder: saving with no
// PDF, adding a PDF and removing it again, and a merged folder opened from
// the thumbnail disk cache on a second run.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>
#include <qm/render/signature.hpp>
#include <qm/render/thumb_cache.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;

namespace {

constexpr const char* k_state = R"({"act":"state"})";

// The program's temporary folder.
fs::path temp_folder(const DriverHarness& h) { return h.root() / "tmp" / ("quillmere-" + std::to_string(::geteuid())); }

// The working PDFs in the program's temporary folder.
std::vector<std::string> working_pdfs(const DriverHarness& h)
{
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that cannot be opened sets ec and ends the loop, so a missing folder gives an empty
    // list instead of an exception. The check after close() relies on this, since the folder
    // itself may be gone by then.
    for (fs::directory_iterator it(temp_folder(h), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("quillmere"))
            out.push_back(name);
    }
    return out;
}

} // namespace

// Starts the program on a path that was never written, so it runs with zero pages, then asks it to
// save. The refusal is looked for twice: in the polled status and as a whole line on stderr.
TEST(SourcesProcess, SavingWithNoPdfSaysSoInEnglish)
{
    qm::fixtures::TempDir dir{"sources-save"};
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", (dir.path() / "missing.pdf").string()});
    ASSERT_TRUE(h.started());
    // The fallback values are chosen to fail the test: a record that lacks busy or pages reads as
    // busy with -1 pages, so polling goes on until the program really reports an idle window with
    // 0 pages.
    ASSERT_TRUE(h.send_until(k_state, [](const auto& r) {
        return r.value("width", 0.0) > 0 && !r.value("busy", true) && r.value("pages", -1) == 0;
    })) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"save"})"));
    const auto said = h.send_until(k_state, [](const auto& r) {
        return r.value("status", std::string()) == "No PDF pages to save yet";
    });
    EXPECT_TRUE(said) << h.stderr_text();
    EXPECT_NE(h.stderr_text().find("[M5] No PDF pages to save yet\n"), std::string::npos) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0);
}

// Adds b.pdf to an open a.pdf and takes it out again, following the page count from 5 to 5 + 3 = 8
// and back to 5.
TEST(SourcesProcess, AddingAPdfAndRemovingItAgain)
{
    qm::fixtures::TempDir dir{"sources-add"};
    const fs::path a = dir.path() / "a.pdf", b = dir.path() / "b.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(a, qm::fixtures::pages(5)));
    ASSERT_TRUE(qm::fixtures::write_pdf(b, qm::fixtures::pages(3, qm::fixtures::a4_landscape)));
    // The add-pdf command carries no path; b.pdf reaches the program only through this environment
    // variable.
    DriverHarness h(QM_QUILLMERE_EXE, {a.string()}, {{"QM_TEST_OPEN_PDF", b.string()}});
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(h.send_until(k_state, [](const auto& r) { return r.value("pages", 0) == 5; })) << h.stderr_text();

    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"add-pdf"})"));
    const auto added = h.send_until(k_state, [](const auto& r) { return r.value("pages", 0) == 8; });
    ASSERT_TRUE(added) << h.stderr_text();
    EXPECT_EQ(added->record["sources"], nlohmann::json::parse(R"([["a.pdf",5],["b.pdf",3]])"));
    EXPECT_NE(h.stderr_text().find("[app] thêm bản vẽ: " + temp_folder(h).string() + "/quillmere_merged_add-"),
              std::string::npos)
        << h.stderr_text();

    ASSERT_TRUE(h.send(R"({"act":"remove","idx":1})"));
    // The page count alone is not enough to go on: the source list must have shrunk and the work
    // must have ended before the record and the folder are examined.
    const auto removed = h.send_until(k_state, [](const auto& r) {
        return r.value("pages", 0) == 5 && !r.value("busy", true) && r["sources"].size() == 1;
    });
    ASSERT_TRUE(removed) << h.stderr_text();
    EXPECT_EQ(removed->record["sources"], nlohmann::json::parse(R"([["a.pdf",5]])"));
    EXPECT_EQ(removed->record["confirm"], "");  // none of b's pages was placed: no question

    // The working PDFs of this run go with it.
    const auto during = working_pdfs(h);
    // Counted while the program still runs, so that the empty list after close() shows files being
    // removed and not that there were none.
    EXPECT_EQ(during.size(), 2u) << ::testing::PrintToString(during);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    EXPECT_TRUE(working_pdfs(h).empty()) << ::testing::PrintToString(working_pdfs(h));
}

// Runs the program twice on one folder with a shared cache home. The first run must fill the cache
// completely before it closes, or the second could not report all 5 pages as coming from it.
TEST(SourcesProcess, AMergedFolderOpensFromTheDiskCacheOnTheSecondRun)
{
    qm::fixtures::TempDir dir{"sources-warm"};
    const fs::path folder = dir.path() / "set", cache_home = dir.path() / "cache";
    fs::create_directories(folder);
    fs::create_directories(cache_home);
    const std::array<fs::path, 2> inputs{folder / "a.pdf", folder / "b.pdf"};
    ASSERT_TRUE(qm::fixtures::write_pdf(inputs[0], qm::fixtures::pages(2)));
    ASSERT_TRUE(qm::fixtures::write_pdf(inputs[1], qm::fixtures::pages(3)));
    const std::array<qm::render::DocumentSignature, 2> sigs{qm::render::document_signature(inputs[0]),
                                                            qm::render::document_signature(inputs[1])};
    // The key has to equal the one the program derives for the folder, or the wait below would
    // never see its entries. The signatures are given in the order a, b, the same order in which
    // the sources are reported.
    const auto sig = qm::render::merge_signature(sigs);
    // This path lies under the folder passed as XDG_CACHE_HOME, so the test looks at the program's
    // own cache and not at the user's.
    const auto cache = qm::render::make_thumb_cache(cache_home / "quillmere" / "Quillmere_thumbs");
    const auto cache_filled = [&] {
        if (!fs::exists(qm::render::thumb_cache_meta_path(cache, sig)))
            return false;
        // Pages are numbered through the merged document: 2 from a and 3 from b give 0 to 4.
        for (std::uint32_t p = 0; p < 5; ++p)
            if (!qm::render::thumb_cache_entry_valid(cache, sig, p, 200))
                return false;
        return true;
    };
    const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", cache_home.string()}};
    {
        // The block ends the first program before the second one starts on the same cache.
        DriverHarness first(QM_QUILLMERE_EXE, {folder.string()}, env);
        ASSERT_TRUE(first.send_until(k_state, [](const auto& r) { return r.value("pages", 0) == 5; }))
            << first.stderr_text();
        // The thumbnails reach the disk after the strip: wait for them (a hang guard bounds it).
        bool filled = false;
        // Checks before each sleep and stops at the first success; 6000 sleeps of 20 ms bound the
        // wait at about 120 s plus the time of the checks.
        for (int i = 0; i < 6000 && !(filled = cache_filled()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(filled) << first.stderr_text();
        // Proves the cache started cold, so the message in the second run is due to what this run
        // wrote.
        EXPECT_EQ(first.stderr_text().find("opened TU CACHE"), std::string::npos);
        EXPECT_EQ(first.close().code, 0);
    }
    DriverHarness second(QM_QUILLMERE_EXE, {folder.string()}, env);
    const auto opened = second.send_until(k_state, [](const auto& r) { return r.value("pages", 0) == 5; });
    ASSERT_TRUE(opened) << second.stderr_text();
    EXPECT_EQ(opened->record["sources"], nlohmann::json::parse(R"([["a",2],["b",3]])"));
    EXPECT_NE(second.stderr_text().find("[render] opened TU CACHE: 5 pages"), std::string::npos) << second.stderr_text();
    EXPECT_EQ(second.close().code, 0);
}

// Places a page from each source, then removes b twice: a cancelled question must change nothing,
// and a confirmed one must drop only b's page.
TEST(SourcesProcess, RemovingASourceWithPlacedPagesAsksThroughTheDialog)
{
    qm::fixtures::TempDir dir{"sources-ask"};
    const fs::path a = dir.path() / "a.pdf", b = dir.path() / "b.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(a, qm::fixtures::pages(5)));
    ASSERT_TRUE(qm::fixtures::write_pdf(b, qm::fixtures::pages(3, qm::fixtures::a4_landscape)));
    DriverHarness h(QM_QUILLMERE_EXE, {a.string()}, {{"QM_TEST_OPEN_PDF", b.string()}});
    ASSERT_TRUE(h.send_until(k_state, [](const auto& r) { return r.value("pages", 0) == 5; })) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"add-pdf"})"));
    ASSERT_TRUE(h.send_until(k_state, [](const auto& r) { return r.value("pages", 0) == 8; })) << h.stderr_text();
    // Indexes start at 0 across both files: a has 0 to 4 and b has 5 to 7, so 6 is b's second
    // page.
    ASSERT_TRUE(h.send(R"({"act":"place","idx":6})"));  // one of b's pages
    ASSERT_TRUE(h.send(R"({"act":"place","idx":2})"));
    // Lists page indexes in item order. It needs a record whose project has at least one slide.
    const auto pages_placed = [](const nlohmann::json& r) {
        std::vector<int> out;
        for (const auto& item : r["project"]["slides"][0]["items"])
            out.push_back(item["page"].get<int>());
        return out;
    };

    const auto asked = h.send(R"({"act":"remove","idx":1})");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->record["confirm"], "remove-source");
    const auto cancelled = h.send(R"({"act":"answer","op":"cancel"})");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->record["confirm"], "");
    EXPECT_EQ(cancelled->record["pages"], 8);
    EXPECT_EQ(pages_placed(cancelled->record), (std::vector<int>{6, 2}));

    // The cancel closed the question, so the removal has to be requested again before it can be
    // answered.
    ASSERT_TRUE(h.send(R"({"act":"remove","idx":1})"));
    ASSERT_TRUE(h.send(R"({"act":"answer","op":"save"})"));
    const auto removed = h.send_until(k_state, [](const auto& r) {
        return r.value("pages", 0) == 5 && !r.value("busy", true) && r["sources"].size() == 1;
    });
    ASSERT_TRUE(removed) << h.stderr_text();
    // Page 2 keeps its index because a's pages come before the removed ones.
    EXPECT_EQ(pages_placed(removed->record), std::vector<int>{2});
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
