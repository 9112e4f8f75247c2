/*
 * Checks the file naming, draft and load error rules of qm::files, mostly through tables of inputs
 * and expected results. Each table loop prints its input on a mismatch, so the failing row can be
 * found. The rules that need to know which names are taken get a predicate, and the draft schedule
 * gets its time points as arguments, so no test here touches the disk or waits. The old draft
 * names also depend on the interface language, a setting that outlasts the call, so that test
 * switches it and then puts it back to false.
 */
#include "qm/files/rules.hpp"
#include "qm/core/file_names.hpp"
#include "qm/i18n/tr.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace qm::files;

TEST(Rules, PdfIsKnownByItsExtensionInAnyCase)
{
    struct Row {
        const char* path;
        bool pdf;
    };
    // Only the last extension counts, so deck.pdf.txt is not a PDF. A name that is just ".pdf" is
    // a hidden file without an extension.
    const std::vector<Row> rows{
        {"/a/deck.pdf", true}, {"/a/DECK.PDF", true}, {"deck.Pdf", true}, {"/a/deck.pdfqm", false},
        {"/a/deck", false},    {"/a/.pdf", false},    {"/a/..", false},   {"/a/deck.pdf.txt", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(is_pdf_path(r.path), r.pdf) << r.path;
}

TEST(Rules, SavePathsGetTheProjectExtension)
{
    struct Row {
        const char* chosen;
        const char* saved;
    };
    // An extension that already matches in any case is kept as typed. Otherwise the last one is
    // replaced, so v1.2.talk loses only ".talk", and a name without one gets it appended.
    const std::vector<Row> rows{
        {"/d/talk.PDFQM", "/d/talk.PDFQM"}, {"/d/talk.pdfqm", "/d/talk.pdfqm"}, {"/d/talk.pdf", "/d/talk.pdfqm"},
        {"/d/talk", "/d/talk.pdfqm"},       {"/d/v1.2.talk", "/d/v1.2.pdfqm"},  {"/d/.hidden", "/d/.hidden.pdfqm"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(with_project_extension(r.chosen).string(), r.saved) << r.chosen;
}

TEST(Rules, TitleStemOrNothing)
{
    struct Row {
        const char* title;
        std::optional<std::string> stem;
    };
    // The title may be a full path, whose folders are dropped. An empty title and ".." yield no
    // stem at all, which the optional keeps apart from an empty string.
    const std::vector<Row> rows{
        {"Bài giảng.pdf", "Bài giảng"}, {"/x/report.final.pdf", "report.final"}, {".profile", ".profile"},
        {"noext", "noext"},             {"", std::nullopt},                      {"..", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(title_stem(r.title), r.stem) << r.title;
}

TEST(Rules, LoadErrorsAreClassed)
{
    struct Row {
        const char* error;
        const char* cls;
    };
    // The "chép pdf" prefix does not settle the class: the same step can end as unreadable,
    // invalid or disk full, depending on the rest of the message.
    const std::vector<Row> rows{
        {"zip open: not a zip archive", "không đọc được tệp"},
        {"thiếu project.json: not found", "không đọc được tệp"},
        {"chép pdf: source.pdf truncated", "không đọc được tệp"},
        {"newer file format v2", "tệp mới hơn phiên bản app này"},
        {"expected value at line 1 column 1", "tệp không hợp lệ"},
        // An archive whose PDF declares far more than it compresses, and one with no room to come out.
        {"chép pdf: the PDF in the archive declares 4294967295 bytes from 4194304 compressed, more than a PDF expands",
         "tệp không hợp lệ"},
        {"chép pdf: No space left on device: source.pdf needs 1000 bytes and room to spare, 10 are free", "ổ đĩa đầy"},
        {"chép pdf: write /tmp/x: No space left on device", "ổ đĩa đầy"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(open_error_class(r.error), r.cls) << r.error;
}

TEST(Rules, OldDraftNamesInBothLanguages)
{
    struct Row {
        bool english;
        int n;
        const char* name;
    };
    // The first draft carries no number; counting shows from 2 on.
    const std::vector<Row> rows{
        {false, 1, "plan (nháp cũ).pdfqm"},      {false, 2, "plan (nháp cũ 2).pdfqm"},
        {false, 999, "plan (nháp cũ 999).pdfqm"}, {true, 1, "plan (old draft).pdfqm"},
        {true, 3, "plan (old draft 3).pdfqm"},
    };
    for (const auto& r : rows) {
        qm::i18n::set_english_ui(r.english);
        EXPECT_EQ(qm::files::old_draft_name("plan", r.n), r.name) << r.n;
    }
    qm::i18n::set_english_ui(false);

    // A document name near the limit: the stem is cut on a character boundary
    // so that the whole name still fits a folder.
    std::string stem = "Bài giảng ";
    // Stops at 240 bytes or just past, so that every suffix below pushes the name over 255 and
    // forces a cut.
    while (stem.size() < 240)
        stem += "ắ";
    // Here the name field holds only the suffix expected after the shortened stem.
    for (const auto& r : std::vector<Row>{{false, 1, " (nháp cũ).pdfqm"}, {false, 999, " (nháp cũ 999).pdfqm"},
                                          {true, 12, " (old draft 12).pdfqm"}}) {
        qm::i18n::set_english_ui(r.english);
        const std::string name = qm::files::old_draft_name(stem, r.n);
        EXPECT_LE(name.size(), 255u) << r.n;
        // The repeated letter takes three bytes, so a cut on a character boundary leaves at most
        // two of the 255 unused.
        EXPECT_GE(name.size(), 253u) << r.n;  // cut by no more than one character
        // Must stop the test on failure, since the subtraction below relies on the name being at
        // least as long as the suffix.
        ASSERT_TRUE(name.ends_with(r.name)) << name;
        const std::string kept = name.substr(0, name.size() - std::string(r.name).size());
        EXPECT_TRUE(stem.starts_with(kept)) << kept;
        EXPECT_EQ(qm::core::utf8_prefix(kept, kept.size()), kept);  // whole characters only
    }
    qm::i18n::set_english_ui(false);

    // The first free one; none when all 999 are taken.
    const auto taken_below = [](int limit) {
        // Takes the limit by value because the returned predicate outlives this call. Numbers 1 to
        // limit - 1 count as taken, so a limit of 1 leaves all free and 1000 blocks all 999.
        return [limit](const std::string& name) {
            for (int n = 1; n < limit; ++n)
                if (name == qm::files::old_draft_name("plan", n))
                    return true;
            return false;
        };
    };
    EXPECT_EQ(qm::files::free_old_draft_name("plan", taken_below(1)), "plan (nháp cũ).pdfqm");
    EXPECT_EQ(qm::files::free_old_draft_name("plan", taken_below(3)), "plan (nháp cũ 3).pdfqm");
    EXPECT_EQ(qm::files::free_old_draft_name("plan", taken_below(1000)), std::nullopt);
}

TEST(Rules, TheDocumentADraftFollows)
{
    using P = std::filesystem::path;
    EXPECT_EQ(qm::files::document_stem("/d/plan.pdf"), "plan");
    EXPECT_EQ(qm::files::document_stem("/d/a.b.pdfqm"), "a.b");
    EXPECT_EQ(qm::files::document_stem("/d/.hidden"), ".hidden");
    // A path ending in a slash has no file name, which gives an empty stem here.
    EXPECT_EQ(qm::files::document_stem("/d/"), "");
    // The first argument wins, then the second unless it is empty, then the third; with none of
    // them there is no document.
    EXPECT_EQ(qm::files::draft_document(P("/d/p.pdfqm"), "/d/a.pdf", P("/t/x.pdf")), P("/d/p.pdfqm"));
    EXPECT_EQ(qm::files::draft_document(std::nullopt, "/d/a.pdf", P("/t/x.pdf")), P("/d/a.pdf"));
    EXPECT_EQ(qm::files::draft_document(std::nullopt, "", P("/t/x.pdf")), P("/t/x.pdf"));
    EXPECT_EQ(qm::files::draft_document(std::nullopt, "", std::nullopt), std::nullopt);
}

TEST(Rules, ADraftIsDueOnceAWholePeriodPassed)
{
    using namespace std::chrono;
    const steady_clock::time_point t0{};
    qm::files::DraftSchedule s{seconds(60), t0};
    EXPECT_FALSE(s.due(t0 + seconds(59)));
    EXPECT_TRUE(s.due(t0 + seconds(60)));
    // A true answer restarts the period: after the run at 60 the next is due from 120, so 61 is
    // too early and 125 is late enough.
    EXPECT_FALSE(s.due(t0 + seconds(61)));  // counted from the tick that ran
    EXPECT_TRUE(s.due(t0 + seconds(125)));
}

TEST(FilesRules, ACopyGoesUnderTheFirstFreeNumber)
{
    struct Row {
        std::set<std::string> taken;
        const char* path;
        const char* copy;
    };
    // Numbering starts at 2 and goes before the last extension, or at the end of a name without
    // one.
    const Row rows[] = {
        {{}, "/d/talk.pdfqm", "/d/talk (2).pdfqm"},
        {{"/d/talk (2).pdfqm", "/d/talk (3).pdfqm"}, "/d/talk.pdfqm", "/d/talk (4).pdfqm"},
        {{}, "/d/notes", "/d/notes (2)"},
        {{}, "/d/v1.2.pdfqm", "/d/v1.2 (2).pdfqm"},
    };
    for (const auto& r : rows) {
        const auto copy = qm::files::copy_beside(r.path, [&](const std::filesystem::path& p) { return r.taken.contains(p.string()); });
        EXPECT_EQ(copy.string(), r.copy) << r.path;
    }
    // Every number taken: the last one tried.
    EXPECT_EQ(qm::files::copy_beside("/d/a.pdfqm", [](const std::filesystem::path&) { return true; }).string(),
              "/d/a (9999).pdfqm");
}
