/*
 * Rebuilds document signatures by hand with fnv1a and compares them with what document_signature
 * returns. The expected input is the size as 8 bytes, the modification seconds as 8, the
 * nanoseconds as 4, then up to 65536 bytes from the start and up to 65536 from the end. Tests
 * write a file first and set its time afterwards, because a later write would move the time and so
 * the signature.
 */
#include "qm/render/signature.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

using namespace qm::render;
using qm::render::testing::TempDir;

namespace {

// The stream is flushed and closed on return, so a set_mtime call that follows is not undone by a
// late write.
void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void set_mtime(const std::filesystem::path& p, time_t sec, long nsec) {
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Hashes the low n bytes of v, least significant first, whatever the host's byte order: le(h, 500,
// 4) feeds in f4 01 00 00.
std::uint64_t le(std::uint64_t h, std::uint64_t v, int n) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return fnv1a(h, b);
}

// The values repeat every 256 bytes. In a 300,000-byte file the last 65536 bytes start at offset
// 234464, 224 into a cycle, so head and tail begin differently (3 and 35) and swapping them would
// show.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

}  // namespace

TEST(Signature, FnvKnownValues) {
    EXPECT_EQ(fnv1a(kFnvOffsetBasis, {}), 0xcbf29ce484222325ull);
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(fnv1a(kFnvOffsetBasis, a), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(signature_hex(0x1f), "000000000000001f");
    EXPECT_EQ(signature_hex(0xABCDEF0123456789ull), "abcdef0123456789");
}

TEST(Signature, EmptyFileHashesSizeAndTimeOnly) {
    TempDir dir;
    auto p = dir.path() / "empty.pdf";
    write_file(p, {});
    set_mtime(p, 1'700'000'000, 123'456'789);
    std::uint64_t h = le(kFnvOffsetBasis, 0, 8);
    h = le(h, 1'700'000'000, 8);
    h = le(h, 123'456'700, 4);  // at 100 ns resolution
    EXPECT_EQ(document_signature(p), h);
}

TEST(Signature, SmallFileIsHashedTwiceInFull) {
    TempDir dir;
    auto p = dir.path() / "small.pdf";
    auto bytes = pattern(100);
    write_file(p, bytes);
    set_mtime(p, 1'600'000'000, 0);
    std::uint64_t h = le(kFnvOffsetBasis, 100, 8);
    h = le(h, 1'600'000'000, 8);
    h = le(h, 0, 4);
    h = fnv1a(h, bytes);
    h = fnv1a(h, bytes);
    EXPECT_EQ(document_signature(p), h);
}

TEST(Signature, LargeFileUsesHeadAndTailOnly) {
    TempDir dir;
    auto p = dir.path() / "large.pdf";
    auto bytes = pattern(300'000);
    write_file(p, bytes);
    set_mtime(p, 1'600'000'000, 500);
    const auto before = document_signature(p);
    std::uint64_t h = le(kFnvOffsetBasis, bytes.size(), 8);
    h = le(h, 1'600'000'000, 8);
    h = le(h, 500, 4);
    h = fnv1a(h, std::span(bytes).first(65536));
    h = fnv1a(h, std::span(bytes).last(65536));
    EXPECT_EQ(before, h);

    bytes[150'000] ^= 0xFF;  // the middle is not read
    write_file(p, bytes);
    // Rewriting moved the time, so it is put back; otherwise the comparison would fail even with
    // the middle ignored.
    set_mtime(p, 1'600'000'000, 500);
    EXPECT_EQ(document_signature(p), before);
    bytes[10] ^= 0xFF;  // the head is
    write_file(p, bytes);
    set_mtime(p, 1'600'000'000, 500);
    EXPECT_NE(document_signature(p), before);
}

TEST(Signature, TouchingChangesItCopyingWithTimeDoesNot) {
    TempDir dir;
    auto a = dir.path() / "a.pdf";
    auto b = dir.path() / "other-name.pdf";
    write_file(a, pattern(5000));
    set_mtime(a, 1'650'000'000, 0);
    const auto sig = document_signature(a);
    std::filesystem::copy_file(a, b);
    set_mtime(b, 1'650'000'000, 0);
    EXPECT_EQ(document_signature(b), sig);  // the path plays no part
    set_mtime(a, 1'650'000'001, 0);
    EXPECT_NE(document_signature(a), sig);
}

TEST(Signature, MissingFileIsTheOffsetBasis) {
    TempDir dir;
    EXPECT_EQ(document_signature(dir.path() / "nope.pdf"), kFnvOffsetBasis);
}

// A blocking open of a FIFO for reading waits for a writer, and none comes here, so such an open
// would hang the test.
TEST(Signature, FifoIsHashedBySizeAndTimeWithoutBlocking) {
    TempDir dir;
    auto p = dir.path() / "fifo.pdf";
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    set_mtime(p, 1'700'000'000, 0);
    std::uint64_t h = le(kFnvOffsetBasis, 0, 8);
    h = le(h, 1'700'000'000, 8);
    h = le(h, 0, 4);
    EXPECT_EQ(document_signature(p), h);
}

// Each 64-bit input takes one xor and one multiply, unlike fnv1a, which does both for every byte.
TEST(Signature, MergeSignatureTakesEachInputAsOneWordInOrder) {
    const std::vector<DocumentSignature> two{0x1122334455667788ull, 0x0102030405060708ull};
    std::uint64_t h = kFnvOffsetBasis;
    h = (h ^ 0x1122334455667788ull) * kFnvPrime;
    h = (h ^ 0x0102030405060708ull) * kFnvPrime;
    EXPECT_EQ(merge_signature(two), h);
    const std::vector<DocumentSignature> swapped{two[1], two[0]};
    EXPECT_NE(merge_signature(swapped), h);
    EXPECT_EQ(merge_signature({}), kFnvOffsetBasis);
}
