#include "qm/files/rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace qm::files;

TEST(Rules, PdfIsKnownByItsExtensionInAnyCase)
{
    struct Row {
        const char* path;
        bool pdf;
    };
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
    const std::vector<Row> rows{
        {"zip open: not a zip archive", "không đọc được tệp"},
        {"thiếu project.json: not found", "không đọc được tệp"},
        {"chép pdf: source.pdf truncated", "không đọc được tệp"},
        {"newer file format v2", "tệp mới hơn phiên bản app này"},
        {"expected value at line 1 column 1", "tệp không hợp lệ"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(open_error_class(r.error), r.cls) << r.error;
}
