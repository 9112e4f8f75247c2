/*
 * Checks the catalogue from the inside out: first the decoding of one quoted string, then whole
 * entries from small PO texts, and last the built-in catalogue. The parser tests compare the
 * resulting tables, so they also cover what must be left out.
 */
#include <gtest/gtest.h>

#include "qm/i18n/catalogue.hpp"

using qm::i18n::parse_catalogue;
using qm::i18n::unquote_po_string;

TEST(UnquotePo, Cases)
{
    // The inputs are raw literals, so their backslashes reach the decoder unchanged, while the
    // expected texts use ordinary C++ escapes. "a\nb" thus goes in with a backslash and an n and
    // comes out with a line feed.
    struct Case { const char* in; std::string out; };
    const Case cases[] = {
        {R"("abc")", "abc"},
        {R"(  "abc"  )", "abc"},
        {R"("a\nb")", "a\nb"},
        {R"("a\tb")", "a\tb"},
        {R"("say \"hi\"")", "say \"hi\""},
        {R"("back\\slash")", "back\\slash"},
        {R"("\x")", "x"},
        {R"("ends\")", "ends"},  // backslash before the closing quote ends the string
        {R"("")", ""},
        {R"(")", ""},
        {R"(abc)", ""},
        {R"("abc)", ""},
        {R"(abc")", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unquote_po_string(c.in), c.out) << c.in;
}

TEST(ParseCatalogue, EntriesHeaderContinuationsAndComments)
{
    // One text mixes the cases so that state left over from one entry would show in the next: a
    // header, split strings, CRLF and indented lines, a repeated id, a foreign keyword and a stray
    // continuation.
    const std::string po =
        "# comment\n"
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Language: en\\n\"\n"
        "\n"
        "msgid \"Mở PDF\"\n"
        "msgstr \"Open PDF\"\n"
        "\n"
        "msgid \"Dự án\\n\"\n"
        "\"hai dòng\"\n"
        "msgstr \"Two\\n\"\n"
        "\"lines\"\n"
        "\r\n"
        "  msgid \"Thụt\"\r\n"
        "\tmsgstr \"Indented\"\r\n"
        "\n"
        "msgid \"Chưa dịch\"\n"
        "msgstr \"\"\n"
        "\n"
        "msgid \"Lặp\"\n"
        "msgstr \"first\"\n"
        "\n"
        "msgid \"Lặp\"\n"
        "msgstr \"second\"\n"
        "\"ignored after blank? no: continues\"\n"
        "msgctxt \"ignored keyword\"\n"
        "\n"
        "\"stray continuation in state none\"\n"
        "msgid\n"
        "msgid \"Không dòng trống\"\n"
        "msgstr \"No blank line at end\"";
    const auto table = parse_catalogue(po);
    // Of eight quoted msgids, the header has an empty id and one entry an empty text, and the two
    // equal ids share one slot: 8 - 2 - 1 = 5.
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.at("Mở PDF"), "Open PDF");
    EXPECT_EQ(table.at("Dự án\nhai dòng"), "Two\nlines");
    EXPECT_EQ(table.at("Thụt"), "Indented");
    // The later entry wins together with its continuation line. The msgctxt line adds nothing, and
    // the stray string after the blank line meets state none.
    EXPECT_EQ(table.at("Lặp"), "secondignored after blank? no: continues");
    EXPECT_EQ(table.at("Không dòng trống"), "No blank line at end");
    EXPECT_FALSE(table.contains(""));
    EXPECT_FALSE(table.contains("Chưa dịch"));
}

TEST(ParseCatalogue, MsgidStartsANewEntryWithoutBlankLine)
{
    // The second msgid itself has to store the pair "a"/"A", as no blank line does it.
    const auto table = parse_catalogue("msgid \"a\"\nmsgstr \"A\"\nmsgid \"b\"\nmsgstr \"B\"\n");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("a"), "A");
    EXPECT_EQ(table.at("b"), "B");
}

TEST(ParseCatalogue, BuiltinCatalogueHasEveryPair)
{
    const auto table = parse_catalogue(qm::i18n::builtin_catalogue());
    // A lower bound, so that adding entries does not break the test.
    EXPECT_GE(table.size(), 254u);
    EXPECT_EQ(table.at("Mở PDF"), "Open PDF");
    EXPECT_EQ(table.at("Dự án có thay đổi chưa lưu.\nLưu trước khi đóng Quillmere?"),
              "This project has unsaved changes.\nSave before closing Quillmere?");
    EXPECT_EQ(table.at("Đang xuất {}… {}%"), "Exporting {}… {}%");
    EXPECT_EQ(table.at("{} đánh dấu"), "Marks: {}");
    // Filling goes by position and count: a hole lost in the English text would drop an argument,
    // and an extra one would vanish or take the wrong one. The order of the arguments is not
    // compared.
    for (const auto& [id, text] : table) {
        // Placeholders must survive translation one for one.
        auto count = [](const std::string& s) {
            size_t n = 0;
            // Steps by 2, the length of a hole, just as fill_placeholders does.
            for (size_t p = s.find("{}"); p != std::string::npos; p = s.find("{}", p + 2))
                ++n;
            return n;
        };
        EXPECT_EQ(count(id), count(text)) << id;
    }
}
