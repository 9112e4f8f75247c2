/*
 * Keeps page thumbnails on disk, one file each, holding width, height and pixels under a name
 * built from document signature, page and nominal width. A reader accepts a file only if its
 * length agrees with its header, so a cut-off file counts as a miss. Writing goes through a
 * temporary name and then, at intervals, trims the folder by deleting the oldest files. The time
 * of the last trim check lives in the cache's state, guarded by its mutex.
 */
#include "qm/render/thumb_cache.hpp"

#include "cache_io.hpp"
#include "qm/platform/folders.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/render/signature.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <regex>
#include <system_error>
#include <thread>

namespace qm::render {

namespace {

// The 8 header bytes plus 64 MiB of pixels; at 4 bytes a pixel, a 4096 × 4096 image just fits.
constexpr std::uint64_t kMaxEntryBytes = 8 + 64ull * 1024 * 1024;

// Created once and not destroyed, so a thread still writing while the process exits can use it.
std::atomic<std::uint64_t>& entry_counter() {
    static auto& value = *new std::atomic<std::uint64_t>(0);
    return value;
}

std::int64_t real_unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The caller must make sure that four bytes exist from `at`. The cast to an unsigned byte keeps
// values above 127 from being sign-extended over the higher bytes.
std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

// 8 + w × h × 4, or nothing when that does not fit in 64 bits (a damaged header
// could otherwise wrap around to a small length).
std::optional<std::uint64_t> entry_length(std::uint32_t w, std::uint32_t h) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
    // The product of two 32-bit numbers fits in 64 bits, but four times it may not: 2^31 × 2^31
    // pixels would wrap to 0, and a bare 8-byte header would then pass as a complete entry.
    if (pixels > (UINT64_MAX - 8) / 4) return std::nullopt;
    return 8 + pixels * 4;
}

struct Listed {
    std::string name;
    std::uint64_t size = 0;
    struct timespec mtime {};
};

// A folder that cannot be opened gives an empty list, and an entry that vanishes during the
// listing is skipped. Names foreign to the cache are listed too, so whoever deletes must filter
// them.
std::vector<Listed> list_folder(const std::filesystem::path& dir) {
    std::vector<Listed> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        out.push_back({std::string(name), static_cast<std::uint64_t>(st.st_size), st.st_mtim});
    }
    ::closedir(d);
    return out;
}

// Asking also claims the check: the time is recorded under the same lock, so of several threads
// writing at once only one gets true. The first call is due whatever the clock says.
bool trim_check_due(const ThumbCache& cache) {
    const std::int64_t now = cache.unix_seconds ? cache.unix_seconds() : real_unix_seconds();
    std::lock_guard lock(cache.state->mutex);
    auto& st = *cache.state;
    // A clock that went back counts as no time passed.
    const std::int64_t elapsed = std::max<std::int64_t>(0, now - st.last_trim_check);
    if (st.checked && elapsed < kThumbCacheTrimEverySeconds) return false;
    st.checked = true;
    st.last_trim_check = now;
    return true;
}

}  // namespace

ThumbCache make_thumb_cache(std::filesystem::path root) {
    ThumbCache cache;
    cache.root = std::move(root);
    cache.unix_seconds = real_unix_seconds;
    return cache;
}

std::expected<ThumbCache, std::string> default_thumb_cache() {
    auto root = platform::cache_root();
    if (!root) return std::unexpected(root.error());
    // One state for every cache returned here, so they share a single trim schedule however often
    // this is called.
    static auto& state = *new std::shared_ptr<ThumbCache::State>(std::make_shared<ThumbCache::State>());
    ThumbCache cache = make_thumb_cache(*root / "Quillmere_thumbs");
    cache.state = state;
    return cache;
}

std::filesystem::path thumb_cache_dir(const ThumbCache& cache) { return cache.root / "cache"; }

// Signature 0x1a2b, page 7 and width 160 give "0000000000001a2b_p0007_w160.bin". A change of
// format must be matched in is_thumb_cache_file_name, or trimming will pass over the new files.
std::string thumb_cache_page_name(DocumentSignature sig, std::uint32_t page, std::uint32_t width) {
    return fmt::format("{:016x}_p{:04}_w{}.bin", sig, page, width);
}

std::string thumb_cache_meta_name(DocumentSignature sig) { return fmt::format("{:016x}_meta.bin", sig); }

std::filesystem::path thumb_cache_page_path(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page,
                                            std::uint32_t width) {
    return thumb_cache_dir(cache) / thumb_cache_page_name(sig, page, width);
}

std::filesystem::path thumb_cache_meta_path(const ThumbCache& cache, DocumentSignature sig) {
    return thumb_cache_dir(cache) / thumb_cache_meta_name(sig);
}

// Decides what trimming may delete: page files, meta files and both kinds of temporary file. The
// whole name must match, so "x.tmp12_3" is left alone while ".tmp12_3" is not.
bool is_thumb_cache_file_name(std::string_view name) {
    static const auto& pattern = *new std::regex(
        R"(([0-9a-f]{16}_p[0-9]{4,}_w[0-9]+\.bin)|([0-9a-f]{16}_meta\.bin)|(\.tmp[0-9]+_[0-9]+)|(\.meta[0-9]+))");
    return std::regex_match(name.begin(), name.end(), pattern);
}

std::string encode_thumb_cache_entry(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> pixels) {
    std::string out;
    out.reserve(8 + pixels.size());
    put_u32(out, width);
    put_u32(out, height);
    out.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return out;
}

std::optional<PageImage> decode_thumb_cache_entry(std::string_view bytes) {
    if (bytes.size() < 8) return std::nullopt;
    const std::uint32_t w = get_u32(bytes, 0);
    const std::uint32_t h = get_u32(bytes, 4);
    if (w == 0 || h == 0) return std::nullopt;
    const auto expected = entry_length(w, h);
    // The length must be exact, so extra bytes are refused as well as missing ones: a 2 × 3 image
    // needs 8 + 24 = 32.
    if (!expected || bytes.size() != *expected) return std::nullopt;
    PageImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 8,
                      reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
    return img;
}

std::optional<PageImage> read_thumb_cache_entry_file(const std::filesystem::path& path) {
    auto bytes = detail::read_regular_file(path, kMaxEntryBytes);
    if (!bytes) return std::nullopt;
    return decode_thumb_cache_entry(*bytes);
}

std::optional<PageImage> read_thumb_cache_entry(const ThumbCache& cache, DocumentSignature sig,
                                                std::uint32_t page, std::uint32_t width) {
    return read_thumb_cache_entry_file(thumb_cache_page_path(cache, sig, page, width));
}

// Judges an entry by its header and file size alone, which spares reading the pixels; their
// content is not checked.
bool thumb_cache_entry_valid(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page,
                             std::uint32_t width) {
    // Non-blocking, so that a FIFO in its place cannot hold the caller.
    int fd = ::open(thumb_cache_page_path(cache, sig, page, width).c_str(),
                    O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool valid = false;
    struct stat st {};
    char header[8];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, header, 8, 0) == 8) {
        const std::string_view h(header, 8);
        const std::uint32_t w = get_u32(h, 0), ht = get_u32(h, 4);
        const auto expected = entry_length(w, ht);
        valid = w != 0 && ht != 0 && expected && static_cast<std::uint64_t>(st.st_size) == *expected &&
                *expected <= kMaxEntryBytes;
    }
    ::close(fd);
    return valid;
}

// The nominal width goes into the name, where readers look for it, and the image's real width into
// the header; the two may differ. Failure is not reported, and the page is then simply not cached.
void write_thumb_cache_entry(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page,
                             std::uint32_t nominal_width, std::uint32_t image_width, std::uint32_t image_height,
                             std::span<const std::uint8_t> pixels) {
    const auto dir = thumb_cache_dir(cache);
    if (!detail::ensure_dir(cache.root) || !detail::ensure_dir(dir)) return;
    // Anything else could never be read back.
    if (image_width == 0 || image_height == 0 ||
        pixels.size() != static_cast<std::uint64_t>(image_width) * image_height * 4)
        return;
    const std::string bytes = encode_thumb_cache_entry(image_width, image_height, pixels);
    const std::string final_name = thumb_cache_page_name(sig, page, nominal_width);
    // A name left by a dead process with our pid is skipped, never reused.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The pid keeps processes apart and the counter keeps threads apart. Leftovers match the
        // pattern for cache files, so trimming can remove them.
        const std::string temp = fmt::format(".tmp{}_{}", ::getpid(), entry_counter().fetch_add(1));
        // Only a taken name is worth another try; success or any other failure ends the loop.
        if (detail::write_then_rename(dir, temp, final_name, bytes) != detail::WriteResult::name_taken) break;
    }
    if (trim_check_due(cache)) trim_thumb_cache(cache);
}

void trim_thumb_cache(const ThumbCache& cache) {
    const auto dir = thumb_cache_dir(cache);
    auto listed = list_folder(dir);
    std::uint64_t total = 0;
    for (const auto& e : listed) total += e.size;
    // Trimming starts above one limit and goes down to another, so that a folder near the limit is
    // not trimmed again after a few writes.
    if (total <= kThumbCacheTrimAbove) return;
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
        return a.mtime.tv_nsec < b.mtime.tv_nsec;
    });
    for (const auto& e : listed) {
        if (total <= kThumbCacheTrimTo) break;
        // Foreign files count towards the total but are not deleted, so the folder may stay above
        // the target.
        if (!is_thumb_cache_file_name(e.name)) continue;
        // A file that could not be removed still takes up room, so its size stays in the total.
        if (::unlink((dir / e.name).c_str()) == 0) total -= e.size;
    }
}

std::optional<std::filesystem::path> make_thumb_work_dir(const ThumbCache& cache, std::uint64_t n) {
    const auto path = cache.root / fmt::format("work-{}-{}", ::getpid(), n);
    std::error_code ec;
    // Clears what an earlier process with the same pid may have left. It would equally clear a
    // folder in use, so `n` must differ between live folders of one process.
    std::filesystem::remove_all(path, ec);
    if (!detail::ensure_dir(cache.root) || !detail::ensure_dir(path)) return std::nullopt;
    return path;
}

// Runs on a thread of its own, since it lowers the priority of the thread it is on. `stop` may be
// null; otherwise it must outlive the call, and it is read between entries, so a write under way
// is finished first.
void write_thumb_cache_thread(ThumbCache cache, DocumentSignature sig, std::vector<StoredThumb> entries,
                              const std::atomic<bool>* stop) {
    platform::set_thread_priority(platform::Priority::idle);
    for (auto& e : entries) {
        if (stop && stop->load()) return;
        write_thumb_cache_entry(cache, sig, e.page, kThumbnailWidth, e.width, e.height, e.pixels);
        // Swapping with an empty vector frees the pixels at once, where clear() would keep the
        // memory until the whole list is done.
        std::vector<std::uint8_t>().swap(e.pixels);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Pages count from 0 and labels from 1: page 0 gives "P01" and page 99 "P100". Widening first
// keeps the highest page number from wrapping to 0.
PageLabel default_page_label(std::uint32_t page) {
    return PageLabel{fmt::format("P{:02}", static_cast<std::uint64_t>(page) + 1), {}};
}

}  // namespace qm::render
