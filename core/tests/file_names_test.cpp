/*
 * Pins the names derived from a document's path: stems, save temporaries, extracted PDFs, drafts
 * and locks, with the FNV-1a hashes that keep many of them apart. The expected strings are written
 * out in full where possible, since files already on disk are found again by these exact names.
 * The hash values proved here recur as literal parts of the names tested further down.
 */
#include "qm/core/file_names.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace qm::core;

// Just the last extension is cut, so an autosave keeps ".pdfqm" in its stem, and a leading dot
// does not start an extension. Paths without a usable file name fall back to "project". The
// invalid byte 0xff becomes U+FFFD, the three bytes ef bf bd.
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

// The limit is 80 bytes, not characters. After 79 letters the two-byte character would end at byte
// 81, so it is dropped whole; after 78 it ends at exactly 80 and stays.
TEST(FileNames, StemCutOnCharacterBoundary) {
    std::string name = std::string(79, 'a') + "\xc3\xa9" + "tail";
    EXPECT_EQ(project_stem("/x/" + name + ".pdfqm"), std::string(79, 'a'));
    // The "c" is a separate literal because a hex escape takes in all hex digits that follow:
    // "\xa9c" would be one escape.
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
        // Below 0x10000000 the top hex digit is zero. About one hash in sixteen qualifies, so the
        // unbounded loop ends soon.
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

// The owner is read back from the first number, and the second may go up to the largest 64-bit
// value. Near misses must give no owner: a missing dot, an empty or zero number, an extra part,
// trailing text, or 12345678901, which exceeds a 32-bit process id.
TEST(FileNames, ASaveTemporaryNamesItsProcess) {
    EXPECT_EQ(save_temp_owner(save_temp_name(1234, 7)), 1234);
    EXPECT_EQ(save_temp_owner(".quillmere-99-18446744073709551615.tmp"), 99);
    for (const char* other : {"quillmere-1-2.tmp", ".quillmere--2.tmp", ".quillmere-12-.tmp", ".quillmere-a-1.tmp",
                              ".quillmere-0-1.tmp", ".quillmere-12-3.tmpx", ".quillmere-12-3", ".quillmere-1-2-3.tmp",
                              ".quillmere-12345678901-1.tmp", ".deck.pdfqm.12-0-0000abcd.tmp", ""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(save_temp_owner(other).has_value());
    }
}

TEST(FileNames, Fnv1a64KnownValues) {
    struct Row {
        const char* text;
        uint64_t hash;
    };
    const Row rows[] = {{"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
    for (const auto& r : rows)
        EXPECT_EQ(fnv1a_64(r.text), r.hash) << r.text;
}

TEST(FileNames, DraftAndLockNames) {
    struct Row {
        const char* document;
        const char* beside;
    };
    const Row rows[] = {{"/d/report.pdf", "/d/report.pdfqm.autosave"},
                        {"/d/plan.pdfqm", "/d/plan.pdfqm.autosave"},
                        {"/d/notes", "/d/notes.pdfqm.autosave"},
                        {"/d/v1.2.pdf", "/d/v1.2.pdfqm.autosave"}};
    for (const auto& r : rows)
        EXPECT_EQ(draft_beside(r.document).string(), r.beside) << r.document;

    // A project's own draft never takes the name of the PDF's beside it.
    const Row own[] = {{"/d/report.pdf", "/d/report.pdfqm.autosave"},
                       {"/d/plan.pdfqm", "/d/plan.project.pdfqm.autosave"},
                       {"/d/Plan.PDFQM", "/d/Plan.project.pdfqm.autosave"},
                       {"/d/v1.2.pdfqm", "/d/v1.2.project.pdfqm.autosave"},
                       {"/d/slides", "/d/slides.pdfqm.autosave"},
                       {"/d/.pdfqm", "/d/.pdfqm.pdfqm.autosave"}};
    for (const auto& r : own)
        EXPECT_EQ(own_draft_beside(r.document).string(), r.beside) << r.document;
    EXPECT_NE(own_draft_beside("/d/plan.pdf"), own_draft_beside("/d/plan.pdfqm"));
    EXPECT_NE(own_draft_beside("/d/plan"), own_draft_beside("/d/plan.pdfqm"));

    EXPECT_EQ(temp_draft_folder_name(""), "Quillmere-autosave");
    EXPECT_EQ(temp_draft_folder_name("a"), "Quillmere-autosave-e40c292c");
    EXPECT_EQ(temp_draft_file_name("a"), "a-e40c292c.pdfqm.autosave");
    // These names pad the hash to eight digits, unlike path_hash_hex. A path ending in a slash
    // leaves the stem empty here instead of using "project".
    EXPECT_EQ(temp_draft_file_name("/d/report.pdf"),
              fmt::format("report-{:08x}.pdfqm.autosave", fnv1a_32("/d/report.pdf")));
    EXPECT_EQ(temp_draft_file_name("/d/"), fmt::format("-{:08x}.pdfqm.autosave", fnv1a_32("/d/")));
    // Lock names use the 64-bit hash; this is the "foobar" value from the test above.
    EXPECT_EQ(lock_file_name("foobar"), "85944171f73967e8.lock");
    EXPECT_EQ(lock_file_name("a"), "af63dc4c8601ec8c.lock");
}
