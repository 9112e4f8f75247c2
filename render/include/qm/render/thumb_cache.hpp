#pragma once
// The thumbnail disk cache: one file per 200-px page thumbnail and one
// metadata file per document, named after the document signature, kept
// across runs under <cache root>/Quillmere_thumbs/cache. Every file is written
// under a unique temporary name and renamed; a file whose length is not
// exactly what its contents imply is a miss. No failure is ever reported.
#include "qm/render/messages.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {

inline constexpr std::uint64_t kThumbCacheTrimAbove = 268'435'456;  // 256 MiB
inline constexpr std::uint64_t kThumbCacheTrimTo = 201'326'592;     // 192 MiB
inline constexpr std::int64_t kThumbCacheTrimEverySeconds = 10;
inline constexpr std::uint32_t kMetaMaxPages = 10'000;

// Where the cache lives and the state of its trim check. Copies share the state.
struct ThumbCache {
    std::filesystem::path root;  // ".../Quillmere_thumbs"
    // Whole seconds since the Unix epoch (replaceable in tests).
    std::function<std::int64_t()> unix_seconds;

    struct State {
        std::mutex mutex;
        std::int64_t last_trim_check = 0;  // 0: never
        bool checked = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

// A cache rooted at `root` with the real wall clock and a fresh trim state.
ThumbCache make_thumb_cache(std::filesystem::path root);
// <cache root of the user>/Quillmere_thumbs, one shared state per process.
std::expected<ThumbCache, std::string> default_thumb_cache();

std::filesystem::path thumb_cache_dir(const ThumbCache& cache);  // not created
std::string thumb_cache_page_name(DocumentSignature sig, std::uint32_t page, std::uint32_t width);
std::string thumb_cache_meta_name(DocumentSignature sig);
std::filesystem::path thumb_cache_page_path(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page,
                                            std::uint32_t width);
std::filesystem::path thumb_cache_meta_path(const ThumbCache& cache, DocumentSignature sig);

// True for the names the cache itself writes (entries, metadata, their
// temporaries); the trim deletes nothing else.
bool is_thumb_cache_file_name(std::string_view name);

// ---- Entries: u32 width, u32 height (little-endian), width × height × 4 RGBA bytes.
std::string encode_thumb_cache_entry(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> pixels);
std::optional<PageImage> decode_thumb_cache_entry(std::string_view bytes);

std::optional<PageImage> read_thumb_cache_entry(const ThumbCache& cache, DocumentSignature sig,
                                                std::uint32_t page, std::uint32_t width);
// An entry-format file anywhere (the pool's result files share the layout).
std::optional<PageImage> read_thumb_cache_entry_file(const std::filesystem::path& path);
// Whether the entry exists with exactly the length its header implies (reads only the header).
bool thumb_cache_entry_valid(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page,
                             std::uint32_t width);
// Writes the entry, then trims the folder when the last check is 10 s old or more.
void write_thumb_cache_entry(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page,
                             std::uint32_t nominal_width, std::uint32_t image_width, std::uint32_t image_height,
                             std::span<const std::uint8_t> pixels);

// Over 256 MiB in the folder: deletes our files, oldest first, until at most 192 MiB remain.
void trim_thumb_cache(const ThumbCache& cache);

// ---- Metadata: u32 page count, count × (f32, f32) sizes, count × labels
// (u32 length + UTF-8 code, u32 length + UTF-8 title).
struct ThumbCacheMeta {
    std::uint32_t page_count = 0;
    std::vector<PageSize> page_sizes;
    std::vector<PageLabel> page_labels;
};

std::string encode_thumb_cache_meta(std::uint32_t page_count, std::span<const PageSize> sizes,
                                    std::span<const PageLabel> labels);
// Only 1..10,000 pages, every size finite and not negative, every label
// present and valid UTF-8, and nothing after the last label.
std::optional<ThumbCacheMeta> decode_thumb_cache_meta(std::string_view bytes);

std::optional<ThumbCacheMeta> read_meta_cache_entry(const ThumbCache& cache, DocumentSignature sig);
bool meta_cache_entry_exists(const ThumbCache& cache, DocumentSignature sig);
void write_meta_cache_entry(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page_count,
                            std::span<const PageSize> sizes, std::span<const PageLabel> labels);

// One listing of the cache folder: does every page 0..page_count-1 have its width-200 entry?
bool thumb_cache_has_all_pages(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page_count);

// ---- Work folders of the thumbnail pool: <root>/work-{pid}-{n}, fresh and empty.
std::optional<std::filesystem::path> make_thumb_work_dir(const ThumbCache& cache, std::uint64_t n);

// ---- The "thumb-store" thread's job: thumbnails collected from a pool.
struct StoredThumb {
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};
// Idle priority, 2 ms between entries; stops early once *stop is true.
void write_thumb_cache_thread(ThumbCache cache, DocumentSignature sig, std::vector<StoredThumb> entries,
                              const std::atomic<bool>* stop = nullptr);

// The default label of page i: "P" and i + 1 in at least two digits, empty title.
PageLabel default_page_label(std::uint32_t page);

}  // namespace qm::render
