/*
 * Saves, loads and damages project archives in temporary folders, and compares what is left on
 * disk as well as what the calls return. Tests on the ArchiveTest fixture get a fresh TempDir that
 * holds both the archives and the extraction root, so a directory listing shows stray temporaries
 * and partial extractions. Damage is made by reading an archive back, changing its bytes or header
 * fields and writing it again. Tests that expect exact temporary or extracted names read the
 * sequence number before the call that uses it.
 */
#include "core_fixtures.hpp"
#include "qm/core/archive.hpp"
#include "qm/core/file_names.hpp"
#include "zip_test_util.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <chrono>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

using namespace qm::core;
using namespace qm::core::testing;
namespace fs = std::filesystem;

namespace {

const std::string pdf_text = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";

// The span views the string's own storage. A temporary argument therefore lasts only to the end of
// the full expression, which is enough for a save made in the same statement.
std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Sorted because directory_iterator promises no order. A folder that does not exist gives the same
// empty list as an empty one, so tests that need the folder itself check for it separately.
std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct ArchiveTest : ::testing::Test {
    TempDir dir;
    fs::path root() const { return dir.path / "tmproot"; }
    fs::path slides() const { return root() / "quillmere-slides"; }
    // An empty thumb yields an archive without a thumb.png entry. The result is checked with
    // EXPECT because ASSERT can only return from a void function.
    fs::path save_example(const std::string& name, const std::string& thumb = "PNGDATA") {
        fs::path target = dir.path / name;
        auto ok = save_project_file(target, golden_record_form, bytes(pdf_text), bytes(thumb));
        EXPECT_TRUE(ok) << ok.error();
        return target;
    }
    std::expected<LoadedProjectFile, std::string> load(const fs::path& file) {
        return load_project_file(file, root());
    }
};

} // namespace

TEST_F(ArchiveTest, SaveThenLoad) {
    fs::path file = save_example("talk.pdfqm");
    // Read before the load, which uses this number in the name of the extracted PDF.
    uint64_t seq = peek_extract_sequence();
    auto loaded = load(file);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->project_json, golden_record_form);
    EXPECT_EQ(std::string(loaded->thumbnail.begin(), loaded->thumbnail.end()), "PNGDATA");
    EXPECT_EQ(loaded->source_pdf_path, slides() / extracted_pdf_name(file, ::getpid(), seq));
    EXPECT_EQ(read_all(loaded->source_pdf_path), pdf_text);
    // The exact listing also shows that the save left no temporary beside the project.
    EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"talk.pdfqm", "tmproot"}));
    EXPECT_EQ(folder_names(slides()).size(), 1u);
}

TEST_F(ArchiveTest, EntriesOrderMethodAndDate) {
    fs::path with_thumb = save_example("a.pdfqm");
    fs::path without = save_example("b.pdfqm", "");
    auto entries = local_entries(read_all(with_thumb));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "project.json");
    EXPECT_EQ(entries[1].name, "source.pdf");
    EXPECT_EQ(entries[2].name, "thumb.png");
    for (const auto& e : entries) {
        // Method 8 is deflate. The DOS date packs year since 1980, month and day as 7, 4 and 5
        // bits, so 0x21 is month 1, day 1 of 1980: a fixed date, not the time of the save.
        EXPECT_EQ(e.method, 8) << e.name;
        EXPECT_EQ(e.dos_time, 0) << e.name;
        EXPECT_EQ(e.dos_date, 0x21) << e.name;
        EXPECT_EQ(e.extra_len, 0) << e.name;  // no ZIP64 or other extra fields
        EXPECT_FALSE(e.flags & 1) << e.name;   // not encrypted
    }
    auto two = local_entries(read_all(without));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].name, "project.json");
    EXPECT_EQ(two[1].name, "source.pdf");
    auto loaded = load(without);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->thumbnail.empty());
}

TEST_F(ArchiveTest, EmptyPdfAndStreamedPdf) {
    fs::path empty = dir.path / "empty.pdfqm";
    ASSERT_TRUE(save_project_file(empty, "{}", std::span<const uint8_t>{}, std::span<const uint8_t>{}));
    auto a = load(empty);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(read_all(a->source_pdf_path), "");

    fs::path source = dir.path / "big.pdf";
    std::string big(3 << 20, '\0');
    std::mt19937 rng(7);
    // Sixteen evenly drawn values carry four bits a byte, so the 3 MiB deflate to about half and
    // no further. Both the plain and the compressed stream thus span many buffers, and the fixed
    // seed repeats the same content on each run.
    for (auto& c : big) c = static_cast<char>(rng() % 16);
    write_all(source, big);
    fs::path streamed = dir.path / "streamed.pdfqm";
    auto ok = save_project_file(streamed, golden_record_form, source, std::span<const uint8_t>{});
    ASSERT_TRUE(ok) << ok.error();
    auto b = load(streamed);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(read_all(b->source_pdf_path), big);
}

TEST_F(ArchiveTest, SaveReplacesAnExistingProject) {
    fs::path target = dir.path / "p.pdfqm";
    write_all(target, "old");
    ASSERT_TRUE(save_project_file(target, "{\"v\": 2}", bytes(pdf_text), {}));
    auto loaded = load(target);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->project_json, "{\"v\": 2}");
    EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"p.pdfqm", "tmproot"}));
}

// A project opened through a link (a desktop shortcut to the real file) is
// saved into the file the link names: the link stays, and the target, the
// one the user opens later, has the new content.
TEST_F(ArchiveTest, SaveThroughALinkReplacesItsTarget) {
    fs::create_directories(dir.path / "work");
    fs::create_directories(dir.path / "desk");
    const fs::path real = dir.path / "work" / "plan.pdfqm";
    write_all(real, "old");
    ::chmod(real.c_str(), 0640);
    // A relative link is resolved from the folder that holds it, not from the working directory.
    // The second link is absolute and dangling: its target does not exist yet, and the save has to
    // create it there.
    fs::create_symlink("../work/plan.pdfqm", dir.path / "desk" / "plan.pdfqm");
    fs::create_symlink(dir.path / "work" / "fresh.pdfqm", dir.path / "desk" / "fresh.pdfqm");
    for (const fs::path& link : {dir.path / "desk" / "plan.pdfqm", dir.path / "desk" / "fresh.pdfqm"}) {
        SCOPED_TRACE(link.string());
        ASSERT_TRUE(save_project_file(link, "{\"v\": 3}", bytes(pdf_text), {}));
        EXPECT_TRUE(fs::is_symlink(link));
        auto loaded = load(fs::canonical(link));
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->project_json, "{\"v\": 3}");
    }
    // Neither folder may keep a temporary, whichever of them the save used for it.
    EXPECT_EQ(folder_names(dir.path / "work"), (std::vector<std::string>{"fresh.pdfqm", "plan.pdfqm"}));
    EXPECT_EQ(folder_names(dir.path / "desk"), (std::vector<std::string>{"fresh.pdfqm", "plan.pdfqm"}));
    struct stat st{};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the target's permissions, not the link's
}

TEST_F(ArchiveTest, FailedSavesLeaveTargetAndNoTemporary) {
    const long pid = ::getpid();
    // Missing folder: the temporary cannot be created.
    uint64_t n = peek_save_sequence();
    fs::path nowhere = dir.path / "missing" / "p.pdfqm";
    auto r1 = save_project_file(nowhere, "{}", bytes(pdf_text), {});
    ASSERT_FALSE(r1);
    EXPECT_EQ(r1.error(), fmt::format("tạo {}/missing/.quillmere-{}-{}.tmp: No such file or directory",
                                      dir.path.string(), pid, n));
    // A folder in the way of the rename; the next save takes the next number.
    fs::path blocked = dir.path / "blocked.pdfqm";
    // The non-empty folder makes the final rename fail, after the archive was fully written. The
    // temporary exists by then and has to be removed, which the listing at the end confirms.
    fs::create_directories(blocked / "inside");
    auto r2 = save_project_file(blocked, "{}", bytes(pdf_text), {});
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error(), fmt::format("rename {}/.quillmere-{}-{}.tmp: Is a directory", dir.path.string(), pid, n + 1));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // A source PDF that cannot be read leaves the old project as it was.
    fs::path target = dir.path / "keep.pdfqm";
    write_all(target, "old bytes");
    auto r3 = save_project_file(target, "{}", dir.path / "no-such.pdf", {});
    ASSERT_FALSE(r3);
    EXPECT_EQ(r3.error(), fmt::format("zip start source.pdf: {}/no-such.pdf: No such file or directory",
                                      dir.path.string()));
    EXPECT_EQ(read_all(target), "old bytes");
    EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"blocked.pdfqm", "keep.pdfqm"}));
}

TEST_F(ArchiveTest, LoadErrorTexts) {
    fs::path missing = dir.path / "none.pdfqm";
    EXPECT_EQ(load(missing).error(), fmt::format("mở {}: No such file or directory", missing.string()));

    fs::path junk = dir.path / "junk.pdfqm";
    write_all(junk, std::string(500, 'x'));
    EXPECT_EQ(load(junk).error(), fmt::format("zip {}: Not a zip archive", junk.string()));

    fs::path no_json = dir.path / "nojson.pdfqm";
    make_zip(no_json, {{"source.pdf", pdf_text}});
    EXPECT_EQ(load(no_json).error(), "thiếu project.json: No such file");

    fs::path no_pdf = dir.path / "nopdf.pdfqm";
    make_zip(no_pdf, {{"project.json", "{}"}, {"thumb.png", "x"}});
    EXPECT_EQ(load(no_pdf).error(), "thiếu source.pdf: No such file");
    // The extraction folder exists by now although nothing was extracted, so the empty listing at
    // the end of the test is not owed to a missing folder.
    EXPECT_TRUE(fs::is_directory(slides()));

    fs::path bad_utf8 = dir.path / "utf8.pdfqm";
    // The text before the bad byte, {"a": ", is seven bytes long, so 0xC3 sits at offset 7. It
    // opens a two-byte sequence, and 0x28 is not a continuation byte.
    make_zip(bad_utf8, {{"project.json", "{\"a\": \"\xc3\x28\"}"}, {"source.pdf", pdf_text}});
    EXPECT_EQ(load(bad_utf8).error(), "đọc json: stream did not contain valid UTF-8 (byte 7)");

    // The last archive held a good source.pdf, yet its failed load leaves no extracted copy
    // either.
    EXPECT_TRUE(folder_names(slides()).empty());
}

TEST_F(ArchiveTest, OnlyRegularFilesAreOpened) {
    EXPECT_EQ(load(dir.path).error(), fmt::format("mở {}: Is a directory", dir.path.string()));
    fs::path fifo = dir.path / "fifo.pdfqm";
    // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load(fifo).error(), fmt::format("mở {}: not a regular file", fifo.string()));
}

TEST_F(ArchiveTest, LeftoverTemporaryOfAnotherProcessIsLeftAlone) {
    uint64_t n = peek_save_sequence();
    // The stale file takes the very name the next save would pick, with this process's pid and
    // number n. The save has to step past it to n + 1 rather than overwrite it, which is why the
    // sequence ends at n + 2.
    fs::path stale = dir.path / save_temp_name(::getpid(), n);
    write_all(stale, "someone else's");
    fs::path target = save_example("t.pdfqm");
    EXPECT_TRUE(load(target).has_value());
    EXPECT_EQ(read_all(stale), "someone else's");
    EXPECT_EQ(peek_save_sequence(), n + 2);
}

// A save removes what saves killed midway left: only temporaries of a process
// that no longer runs, an hour old or more.
TEST_F(ArchiveTest, ASaveRemovesOldTemporariesOfProcessesThatAreGone) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and buffered output the child inherited from the test program.
    if (child == 0) ::_exit(0);
    // Waiting also reaps the child; as a zombie its pid would still count as existing.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a pid that no longer runs
    const auto hours_ago = [](const fs::path& p, int hours) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(hours));
    };
    // Each file but the first breaks one condition for removal: gone_fresh is too young, running
    // belongs to a live process, folder is not a file, and other does not have the form of a
    // temporary's name.
    const fs::path gone = dir.path / save_temp_name(child, 3);
    const fs::path gone_fresh = dir.path / save_temp_name(child, 4);
    const fs::path running = dir.path / save_temp_name(1, 5);  // init runs
    const fs::path folder = dir.path / save_temp_name(child, 6);
    const fs::path other = dir.path / ".quillmere-notes.tmp";
    for (const auto& p : {gone, gone_fresh, running, other}) write_all(p, "left");
    fs::create_directory(folder);
    // The ages are set last, since writing a file would renew its time. gone_fresh is left out on
    // purpose.
    for (const auto& p : {gone, running, folder, other}) hours_ago(p, 2);

    ASSERT_TRUE(load(save_example("t.pdfqm")).has_value());
    EXPECT_FALSE(fs::exists(gone));
    for (const auto& p : {gone_fresh, running, folder, other}) {
        SCOPED_TRACE(p.filename().string());
        EXPECT_TRUE(fs::exists(p));
    }
}

TEST_F(ArchiveTest, StoredAndExtraEntriesLoad) {
    fs::path file = dir.path / "stored.pdfqm";
    // Entries are found by name, not by position: here the PDF comes before project.json, with
    // unrelated entries around them, and the data is stored rather than deflated.
    make_zip(file, {{"readme.txt", "hello"}, {"source.pdf", pdf_text}, {"project.json", "{}"}, {"../evil.pdf", "x"}},
             ZIP_CM_STORE);
    auto loaded = load(file);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(read_all(loaded->source_pdf_path), pdf_text);
    EXPECT_EQ(loaded->source_pdf_path.parent_path(), slides());
    // The two places "../evil.pdf" would reach if it were joined to the root or to the slides
    // folder. The extracted PDF's name comes from the archive's own path, not from an entry name.
    EXPECT_FALSE(fs::exists(dir.path / "evil.pdf"));
    EXPECT_FALSE(fs::exists(root() / "evil.pdf"));
}

TEST_F(ArchiveTest, UnreadableOrOversizedThumbnailIsDropped) {
    fs::path big = dir.path / "bigthumb.pdfqm";
    // The thumbnail is optional, so one of 17 MiB is left out and the project still opens.
    make_zip(big, {{"project.json", "{}"}, {"source.pdf", pdf_text}, {"thumb.png", std::string(17 << 20, 'p')}});
    auto a = load(big);
    ASSERT_TRUE(a) << a.error();
    EXPECT_TRUE(a->thumbnail.empty());

    fs::path bad = save_example("badthumb.pdfqm");
    std::string data = read_all(bad);
    // Flipping one bit of the stored CRC makes the entry's intact data fail its check. The load
    // treats that like a missing thumbnail, unlike the same damage in project.json or source.pdf.
    ASSERT_TRUE(patch_entry(data, "thumb.png", [](EntryFields& f) { f.crc ^= 1; }));
    write_all(bad, data);
    auto b = load(bad);
    ASSERT_TRUE(b) << b.error();
    EXPECT_TRUE(b->thumbnail.empty());
}

TEST_F(ArchiveTest, EncryptedEntryIsNotOpenable) {
    fs::path file = dir.path / "enc.pdfqm";
    if (!make_zip(file, {{"project.json", "{}"}, {"source.pdf", pdf_text}}, ZIP_CM_DEFLATE, "project.json"))
        GTEST_SKIP() << "libzip without encryption support";
    // The reason comes from libzip when the entry is opened, so it carries the prefix of an entry
    // that cannot be opened, not that of a failed read.
    EXPECT_EQ(load(file).error(), "thiếu project.json: No password provided");
}

TEST_F(ArchiveTest, UnknownCompressionMethod) {
    fs::path file = save_example("m.pdfqm");
    std::string data = read_all(file);
    // The entry is present but names a method libzip cannot decode. Opening it fails before any
    // data arrives, hence the prefix for a missing entry and no extracted file.
    ASSERT_TRUE(patch_entry(data, "source.pdf", [](EntryFields& f) { f.method = 97; }));
    write_all(file, data);
    EXPECT_EQ(load(file).error(), "thiếu source.pdf: Compression method not supported");
    EXPECT_TRUE(folder_names(slides()).empty());
}

TEST_F(ArchiveTest, CrcMismatchLeavesNoFile) {
    fs::path file = save_example("crc.pdfqm");
    std::string data = read_all(file);
    // libzip compares the CRC only once it has reached the end of the entry. By then the PDF's
    // bytes have been copied out, so the load has to remove a file it had already written.
    ASSERT_TRUE(patch_entry(data, "source.pdf", [](EntryFields& f) { f.crc ^= 0x1234; }));
    write_all(file, data);
    EXPECT_EQ(load(file).error(), "chép pdf: CRC error");
    EXPECT_TRUE(folder_names(slides()).empty());

    fs::path json = save_example("crcjson.pdfqm");
    data = read_all(json);
    ASSERT_TRUE(patch_entry(data, "project.json", [](EntryFields& f) { f.crc ^= 1; }));
    write_all(json, data);
    EXPECT_EQ(load(json).error(), "đọc json: CRC error");
}

TEST_F(ArchiveTest, ZipBombsAreStoppedAtTheDeclaredSize) {
    // An entry that inflates far beyond the size it declares.
    fs::path file = dir.path / "bomb.pdfqm";
    make_zip(file, {{"project.json", "{}"}, {"source.pdf", std::string(4 << 20, '\0')}});
    std::string data = read_all(file);
    // The entry really inflates to 4 MiB, so the copy has to stop by the declared 1000 bytes and
    // not by the end of the data.
    ASSERT_TRUE(patch_entry(data, "source.pdf", [](EntryFields& f) { f.size = 1000; }));
    write_all(file, data);
    EXPECT_EQ(load(file).error(), "chép pdf: entry holds more data than its declared size");
    EXPECT_TRUE(folder_names(slides()).empty());

    // A project.json that claims more than 64 MiB is refused before it is read.
    fs::path big = save_example("bigjson.pdfqm");
    data = read_all(big);
    // 100 << 20 is 104857600, the number in the expected message. The real entry is tiny, so the
    // refusal rests on the declared size alone.
    ASSERT_TRUE(patch_entry(data, "project.json", [](EntryFields& f) { f.size = 100u << 20; }));
    write_all(big, data);
    EXPECT_EQ(load(big).error(), "đọc json: project.json is larger than 64 MiB (104857600 bytes)");

    // A source.pdf that claims more than it holds (or than the disk holds) leaves nothing behind.
    fs::path huge = save_example("huge.pdfqm");
    data = read_all(huge);
    // Just under 4 GiB, and still below 0xFFFFFFFF, which in a ZIP header means that the size is
    // in a ZIP64 field.
    ASSERT_TRUE(patch_entry(data, "source.pdf", [](EntryFields& f) { f.size = 0xFFFFFFF0u; }));
    write_all(huge, data);
    auto h = load(huge);
    ASSERT_FALSE(h);
    // rfind with position 0 is a starts-with test. Only the prefix is compared, so it stays open
    // which check on the size refuses the entry.
    EXPECT_EQ(h.error().rfind("chép pdf: ", 0), 0u) << h.error();
    EXPECT_TRUE(folder_names(slides()).empty());
}

TEST_F(ArchiveTest, TruncatedArchive) {
    fs::path file = save_example("cut.pdfqm");
    std::string data = read_all(file);
    // A ZIP's directory and its end record lie at the end of the file, so the first half has
    // entries but no index to find them by.
    write_all(file, data.substr(0, data.size() / 2));
    EXPECT_EQ(load(file).error(), fmt::format("zip {}: Not a zip archive", file.string()));
}

TEST_F(ArchiveTest, SeededDamageNeverLeavesPartialFiles) {
    fs::path good = save_example("good.pdfqm");
    const std::string original = read_all(good);
    // A fixed seed, so a failing round can be run again with the same damage.
    std::mt19937 rng(99);
    // Every failure must start with one of the load's own prefixes, whatever reason follows it.
    const std::vector<std::string> prefixes = {"zip ", "thiếu ", "đọc json: ", "chép pdf: ", "tạo "};
    int loaded_ok = 0;
    for (int round = 0; round < 300; ++round) {
        std::string data = original;
        switch (round % 3) {
        case 0:
            // Flips one to four bits. The bound is drawn anew on each pass: the first always runs,
            // since 0 is below 1 + 0, and a fifth never does, since 4 is not below 1 + 3.
            for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) data[rng() % data.size()] ^= 1 << (rng() % 8);
            break;
        // The remainder is below the full size, so this always cuts at least one byte and may
        // leave an empty file.
        case 1: data.resize(rng() % data.size()); break;
        // Inserts 1 to 40 copies of one byte before the end, which shifts everything after it away
        // from the recorded offsets.
        default: data.insert(rng() % data.size(), std::string(1 + rng() % 40, static_cast<char>(rng()))); break;
        }
        fs::path file = dir.path / "damaged.pdfqm";
        write_all(file, data);
        auto r = load(file);
        if (r) {
            ++loaded_ok;
            // Damage may fall where the load does not need the bytes, such as the thumbnail.
            // Success is then allowed, but only with the PDF unchanged.
            EXPECT_EQ(read_all(r->source_pdf_path), pdf_text);
            // Removed so that a later failing round can expect an empty folder.
            fs::remove(r->source_pdf_path);
            continue;
        }
        bool known = std::any_of(prefixes.begin(), prefixes.end(),
                                 [&](const std::string& p) { return r.error().rfind(p, 0) == 0; });
        EXPECT_TRUE(known) << r.error();
        EXPECT_TRUE(folder_names(slides()).empty()) << "round " << round << ": " << r.error();
    }
    // Guards the test itself: if every round loaded, the damage would have tested nothing.
    EXPECT_LT(loaded_ok, 300);
}

TEST(ArchiveDefaultRoot, ExtractsUnderThePrivateTemporaryFolder) {
    TempDir dir;
    fs::path file = dir.path / "x.pdfqm";
    ASSERT_TRUE(save_project_file(file, "{}", bytes(pdf_text), {}));
    auto r = load_project_file(file);
    ASSERT_TRUE(r) << r.error();
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp ? tmp : "/tmp";
    // Without a root argument the folder name carries the effective user id, so users sharing one
    // temporary folder get separate ones.
    EXPECT_EQ(r->source_pdf_path.parent_path(), base / fmt::format("quillmere-{}", ::geteuid()) / "quillmere-slides");
    EXPECT_EQ(fs::status(r->source_pdf_path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // This extraction lies outside the TempDir, so the test removes it by hand.
    fs::remove(r->source_pdf_path);
}


TEST(ArchiveSequence, FirstExtractionOfAProcessIsNumberZero) {
    // The counter belongs to the process, so zero can only be expected when no load came before,
    // as when this test runs alone.
    if (peek_extract_sequence() != 0) GTEST_SKIP() << "other loads ran earlier in this process";
    TempDir dir;
    fs::path file = dir.path / "first.pdfqm";
    ASSERT_TRUE(save_project_file(file, "{}", bytes(pdf_text), {}));
    auto r = load_project_file(file, dir.path / "root");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->source_pdf_path.filename().string(),
              fmt::format("first-{}-{}-0.pdf", path_hash_hex(file), ::getpid()));
}

// A PDF read through a descriptor kept open: what its name holds by now does
// not matter, and the descriptor's own offset is left where it was.
TEST_F(ArchiveTest, SaveStreamsThePdfFromAnOpenDescriptor) {
    const fs::path pdf = dir.path / "bài giảng.pdf";
    std::string big = pdf_text;
    big.resize(300000, 'x');  // several reads' worth
    write_all(pdf, big);
    const int fd = ::open(pdf.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An offset other than zero shows two things: the save reads from the start of the file
    // regardless, and it leaves the offset at 7.
    ASSERT_EQ(::lseek(fd, 7, SEEK_SET), 7);
    // The open descriptor keeps the removed file's data alive, while the same name now leads to a
    // different, shorter file.
    fs::remove(pdf);
    write_all(pdf, "another, shorter file");
    const fs::path target = dir.path / "talk.pdfqm";
    // The second round would store a short or empty PDF if the first had moved the descriptor's
    // offset.
    for (int round = 0; round < 2; ++round) {
        auto ok = save_project_file_from_fd(target, golden_record_form, fd, bytes("PNGDATA"));
        ASSERT_TRUE(ok) << ok.error();
        auto loaded = load(target);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(read_all(loaded->source_pdf_path), big) << round;
        EXPECT_EQ(loaded->project_json, golden_record_form);
    }
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 7);
    // A descriptor that is not a file fails as a missing PDF does, before the target is touched.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const std::string before = read_all(target);
    auto refused = save_project_file_from_fd(target, golden_record_form, pipe_fds[0], {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "zip start source.pdf: not a regular file");
    EXPECT_EQ(read_all(target), before);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::close(fd);
}

TEST_F(ArchiveTest, WhoMayReadAWrittenFile) {
    struct Row {
        FileReaders readers;
        std::optional<mode_t> replaced;  // the mode of the file it replaces, if any
        mode_t written;
    };
    // The umask decides the mode of a new file: 0666 without the bits of 022 is 0644. It applies
    // to the whole process, so it is put back at the end.
    const mode_t umask_now = ::umask(022);
    const Row rows[] = {
        {FileReaders::usual, std::nullopt, 0644},
        {FileReaders::usual, 0640, 0640},
        {FileReaders::owner_only, std::nullopt, 0600},
        {FileReaders::owner_only, 0644, 0600},
    };
    int n = 0;
    for (const auto& r : rows) {
        const fs::path target = dir.path / fmt::format("r{}.pdfqm", n++);
        if (r.replaced) {
            write_all(target, "old");
            // Set with chmod because the mode given at creation is cut by the umask.
            ASSERT_EQ(::chmod(target.c_str(), *r.replaced), 0);
        }
        const fs::path pdf = dir.path / "source.pdf";
        write_all(pdf, pdf_text);
        const int fd = ::open(pdf.c_str(), O_RDONLY | O_CLOEXEC);
        // The second pass replaces the file the first one wrote, so the expected mode must also
        // survive a repeated save. For owner_only that holds even where the replaced file was
        // 0644.
        for (bool from_fd : {false, true}) {
            auto ok = from_fd ? save_project_file_from_fd(target, "{}", fd, {}, r.readers)
                              : save_project_file(target, "{}", pdf, {}, r.readers);
            ASSERT_TRUE(ok) << ok.error();
            struct stat st{};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, r.written) << n << " " << from_fd;
        }
        ::close(fd);
    }
    ::umask(umask_now);
}

// A pipe or a device under the chosen name (or at the end of one's own link)
// is not a project file: the save is refused before a byte is written and the
// node stays what it was.
TEST_F(ArchiveTest, ASaveOntoASpecialFileIsRefusedAndTheNodeStays) {
    const fs::path fifo = dir.path / "talk.pdfqm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = dir.path / "link.pdfqm";
    fs::create_symlink(fifo, link);
    const fs::path pdf = dir.path / "deck.pdf";
    write_all(pdf, pdf_text);
    const int fd = ::open(pdf.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const fs::path& chosen : {fifo, link}) {
        SCOPED_TRACE(chosen.string());
        // The in-memory, path and descriptor forms of the save must all refuse alike. All three
        // run before the first result is checked.
        const std::expected<void, std::string> results[] = {
            save_project_file(chosen, "{}", bytes(pdf_text), {}),
            save_project_file(chosen, "{}", pdf, {}),
            save_project_file_from_fd(chosen, "{}", fd, {}),
        };
        for (const auto& r : results) {
            ASSERT_FALSE(r);
            // The message names the FIFO even when the link was chosen, because the link is
            // followed before the check.
            EXPECT_EQ(r.error(), "write " + fifo.string() + ": not a regular file");
        }
        struct stat st{};
        // lstat looks at the node itself, so a link put in its place would not pass for the FIFO.
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"deck.pdf", "link.pdfqm", "talk.pdfqm"}));
    }
    ::close(fd);
}

// What runs once the archive is complete decides whether it replaces the
// project: a source found changed since it was opened leaves the old file.
TEST_F(ArchiveTest, ASaveRefusedBeforeItsPublishLeavesTheTargetAndNoTemporary) {
    const fs::path pdf = dir.path / "deck.pdf";
    write_all(pdf, pdf_text);
    const fs::path target = dir.path / "talk.pdfqm";
    write_all(target, "the project as it was");
    const int fd = ::open(pdf.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int asked = 0;
    // The callback's text comes back unchanged, without a prefix. It is asked exactly once, and
    // its refusal must also clear away the finished temporary.
    auto refused = save_project_file_from_fd(target, "{}", fd, {}, FileReaders::usual,
                                             [&]() -> std::expected<void, std::string> {
                                                 ++asked;
                                                 return std::unexpected(std::string("changed"));
                                             });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "changed");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read_all(target), "the project as it was");
    EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"deck.pdf", "talk.pdfqm"}));
    // Shows that the callback alone caused the refusal: the same target and descriptor are saved
    // once it agrees.
    auto saved = save_project_file_from_fd(target, "{}", fd, {}, FileReaders::usual,
                                           []() -> std::expected<void, std::string> { return {}; });
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_NE(read_all(target), "the project as it was");
    ::close(fd);
}

TEST(ArchiveBounds, WhichSourceEntriesAreExtracted) {
    constexpr uint64_t MiB = uint64_t{1} << 20, GiB = uint64_t{1} << 30;
    struct Row {
        uint64_t declared, compressed;
        bool plausible;
    };
    // The rows pin a limit of 256:1 that counts only from 64 MiB up. 64 MiB is 256 times 256 KiB
    // and passes; one compressed byte less fails. The largest 64-bit size and a compressed size of
    // zero check that the arithmetic neither wraps round nor divides by zero.
    const Row rows[] = {
        {4 * MiB, 4 * 1024, true},           // small: any ratio
        {64 * MiB - 1, 1, true},             // just below the size it is judged from
        {64 * MiB, 256 * 1024, true},        // 256:1
        {64 * MiB, 256 * 1024 - 1, false},   // just past it
        {300 * MiB, 20 * MiB, true},         // a PDF that deflates well: 15:1
        {4 * GiB, 4 * MiB, false},           // the bomb: 1024:1
        {~uint64_t{0}, 1, false},            // no overflow
        {100 * MiB, 0, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(plausible_pdf_entry(r.declared, r.compressed), r.plausible) << r.declared << " from " << r.compressed;

    struct Room {
        uint64_t declared, free_bytes;
        bool fits;
    };
    // The free space must cover the entry plus a reserve, the larger of 128 MiB and a quarter of
    // the entry: 10 MiB needs 138 MiB, and 4 GiB needs 5 GiB. The two reserves meet at an entry of
    // 512 MiB. An empty entry still needs the 128 MiB, so no free space fails.
    const Room rooms[] = {
        {10 * MiB, 10 * MiB + 128 * MiB, true},
        {10 * MiB, 10 * MiB + 128 * MiB - 1, false},  // the disk would be nearly full
        {4 * GiB, 5 * GiB, true},                     // a quarter of the entry stays free
        {4 * GiB, 5 * GiB - 1, false},
        {4 * GiB, 2 * GiB, false},
        {0, 0, false},
    };
    for (const auto& r : rooms)
        EXPECT_EQ(extraction_fits(r.declared, r.free_bytes), r.fits) << r.declared << " in " << r.free_bytes;
}

// An entry that declares far more than its compressed bytes could hold as a
// PDF is refused before anything is extracted: the open does not spend its
// time or the disk on it.
TEST_F(ArchiveTest, ASourceEntryDeclaringFarMoreThanItCompressesIsNotExtracted) {
    const fs::path file = dir.path / "bomb.pdfqm";
    ASSERT_TRUE(make_zip(file, {{"project.json", "{}"}, {"source.pdf", std::string(4 << 20, '\0')}}));
    std::string data = read_all(file);
    // 1000 << 20 is the 1048576000 in the message, well above 64 MiB. The 4 MiB of zeros deflate
    // to a few KiB, so the declared ratio is far beyond 256:1.
    ASSERT_TRUE(patch_entry(data, "source.pdf", [](EntryFields& f) { f.size = 1000u << 20; }));
    write_all(file, data);
    auto refused = load(file);
    ASSERT_FALSE(refused);
    // Compared only up to "from", because the compressed size that follows depends on the deflate
    // library.
    EXPECT_EQ(refused.error().rfind("chép pdf: the PDF in the archive declares 1048576000 bytes from ", 0), 0u)
        << refused.error();
    EXPECT_EQ(refused.error().find("source.pdf"), std::string::npos) << "read as a damaged file, not a missing entry";
    EXPECT_TRUE(folder_names(slides()).empty());

    // The same 4 MiB of zeros as it really is: 1000:1 but small, so it opens.
    ASSERT_TRUE(make_zip(file, {{"project.json", "{}"}, {"source.pdf", std::string(4 << 20, '\0')}}));
    // Shows that the declared size led to the refusal, not the zeros: 4 MiB is below the size from
    // which the ratio counts.
    auto loaded = load(file);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(fs::file_size(loaded->source_pdf_path), 4u << 20);
}
