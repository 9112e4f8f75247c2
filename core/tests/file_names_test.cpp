#include "qm/core/file_names.hpp"

#include <gtest/gtest.h>

using namespace qm::core;

TEST(FileNames, StemRule) {
    struct Case {
        const char* path;
        const char* stem;
    };
    const Case cases[] = {
        {"/home/u/talk.pdfqm", "talk"},
        {"/home/u/talk.pdfqm.autosave", "talk.pdfqm"},
        {"/home/u/.hidden", ".hidden"},
        {"/home/u/noext", "noext"},
        {"/home/u/", "project"},
        {"/home/u/..", "project"},
        {"", "project"},
        {"rel/name.x", "name"},
        {"/a/bad\xff.pdfqm", "bad\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(project_stem(c.path), c.stem) << c.path;
}

TEST(FileNames, StemCutOnCharacterBoundary) {
    std::string name = std::string(79, 'a') + "\xc3\xa9" + "tail";
    EXPECT_EQ(project_stem("/x/" + name + ".pdfqm"), std::string(79, 'a'));
    std::string exact = std::string(78, 'b') + "\xc3\xa9" + "c";
    EXPECT_EQ(project_stem("/x/" + exact + ".pdfqm"), std::string(78, 'b') + "\xc3\xa9");
}

TEST(FileNames, Fnv1aAndHexWithoutLeadingZeros) {
    EXPECT_EQ(fnv1a_32(""), 0x811c9dc5u);
    EXPECT_EQ(fnv1a_32("a"), 0xe40c292cu);
    EXPECT_EQ(fnv1a_32("foobar"), 0xbf9cf968u);
    // Find a path whose hash starts with a zero nibble: its hex form is shorter.
    for (int i = 0;; ++i) {
        std::string path = "/p/" + std::to_string(i) + ".pdfqm";
        if (fnv1a_32(path) < 0x10000000u) {
            std::string hex = path_hash_hex(path);
            EXPECT_LT(hex.size(), 8u);
            EXPECT_NE(hex.front(), '0');
            EXPECT_EQ(std::stoul(hex, nullptr, 16), fnv1a_32(path));
            break;
        }
    }
}

TEST(FileNames, TemporaryAndExtractedNames) {
    EXPECT_EQ(save_temp_name(1234, 7), ".quillmere-1234-7.tmp");
    EXPECT_EQ(extracted_pdf_name("/d/talk.pdfqm", 42, 0), "talk-" + path_hash_hex("/d/talk.pdfqm") + "-42-0.pdf");
}
