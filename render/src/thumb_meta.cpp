/*
 * Stores a document's page count, page sizes and labels in one binary cache entry, and tells
 * whether its thumbnails are all present. Writing encodes to a byte string and goes through a
 * temporary name that is then renamed; reading loads the whole entry and decodes it strictly, so
 * damage that is noticed gives an empty result. The layout is little-endian: the count, a width
 * and height per page, then a length-prefixed code and title per page. It carries no version or
 * tags, so encoder and decoder must change together.
 */
#include "cache_io.hpp"
#include "qm/render/thumb_cache.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <unordered_set>

namespace qm::render {

namespace {

constexpr std::uint64_t kMaxMetaBytes = 64ull * 1024 * 1024;

// Leading bytes of a title that marks a generated drawing sheet; such a title reads back empty.
constexpr std::string_view kDrawingTitlePrefix = "BẢN VẼ ";

// Allocated once and never destroyed, so a write that runs while static objects are being torn
// down still finds a live mutex.
std::mutex& meta_write_mutex() {
    static auto& m = *new std::mutex;
    return m;
}

// Low byte first whatever the machine's byte order: 0x01020304 is appended as 04 03 02 01, which
// Reader::u32 reverses.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Builds the code point in cp so that range checks can run on it. For C3 A9 the lead gives len 2
// and cp 3, and the next byte makes (3 << 6) | 0x29 = 0xE9. An empty string passes.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<std::uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

// Cursor over borrowed bytes, which must outlive it and the views text() returns. pos_ never
// passes the end, so size minus pos_ cannot wrap in the length checks.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::optional<std::uint32_t> u32() {
        if (bytes_.size() - pos_ < 4) return std::nullopt;
        std::uint32_t v = 0;
        // Through uint8_t first: where char is signed, a byte such as 0xFF would otherwise widen
        // to 0xFFFFFFFF and spill into the higher bits.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return v;
    }
    std::optional<float> f32() {
        auto v = u32();
        if (!v) return std::nullopt;
        return std::bit_cast<float>(*v);
    }
    std::optional<std::string_view> text() {
        auto len = u32();
        if (!len || bytes_.size() - pos_ < *len) return std::nullopt;
        auto out = bytes_.substr(pos_, *len);
        pos_ += *len;
        return out;
    }
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

// Does not compare page_count with the two spans; they must hold one element per page or the entry
// will not decode as written. One page with code "A1" and an empty title takes 4 + 8 + (4 + 2) + 4
// = 22 bytes.
std::string encode_thumb_cache_meta(std::uint32_t page_count, std::span<const PageSize> sizes,
                                    std::span<const PageLabel> labels) {
    std::string out;
    put_u32(out, page_count);
    for (const auto& [w, h] : sizes) {
        put_u32(out, std::bit_cast<std::uint32_t>(w));
        put_u32(out, std::bit_cast<std::uint32_t>(h));
    }
    for (const auto& label : labels) {
        put_u32(out, static_cast<std::uint32_t>(label.code.size()));
        out += label.code;
        put_u32(out, static_cast<std::uint32_t>(label.title.size()));
        out += label.title;
    }
    return out;
}

std::optional<ThumbCacheMeta> decode_thumb_cache_meta(std::string_view bytes) {
    Reader r(bytes);
    auto count = r.u32();
    // The bound comes before the reserves, so a damaged count cannot ask for a huge allocation.
    if (!count || *count < 1 || *count > kMetaMaxPages) return std::nullopt;
    ThumbCacheMeta meta;
    meta.page_count = *count;
    meta.page_sizes.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto w = r.f32();
        auto h = r.f32();
        if (!w || !h) return std::nullopt;
        // A size the engine could not have given is a damaged file.
        if (!std::isfinite(*w) || !std::isfinite(*h) || *w < 0 || *h < 0) return std::nullopt;
        meta.page_sizes.emplace_back(*w, *h);
    }
    meta.page_labels.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto code = r.text();
        if (!code || !valid_utf8(*code)) return std::nullopt;
        auto title = r.text();
        if (!title || !valid_utf8(*title)) return std::nullopt;
        PageLabel label{std::string(*code), std::string(*title)};
        if (title->starts_with(kDrawingTitlePrefix)) label.title.clear();
        meta.page_labels.push_back(std::move(label));
    }
    // Exactly the length the contents imply.
    if (!r.at_end()) return std::nullopt;
    return meta;
}

std::optional<ThumbCacheMeta> read_meta_cache_entry(const ThumbCache& cache, DocumentSignature sig) {
    auto bytes = detail::read_regular_file(thumb_cache_meta_path(cache, sig), kMaxMetaBytes);
    if (!bytes) return std::nullopt;
    return decode_thumb_cache_meta(*bytes);
}

// lstat does not follow links and nothing is opened, so true means only that the name is taken;
// read_meta_cache_entry can still come back empty.
bool meta_cache_entry_exists(const ThumbCache& cache, DocumentSignature sig) {
    struct stat st {};
    return ::lstat(thumb_cache_meta_path(cache, sig).c_str(), &st) == 0;
}

void write_meta_cache_entry(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page_count,
                            std::span<const PageSize> sizes, std::span<const PageLabel> labels) {
    const auto dir = thumb_cache_dir(cache);
    if (!detail::ensure_dir(cache.root) || !detail::ensure_dir(dir)) return;
    const std::string bytes = encode_thumb_cache_meta(page_count, sizes, labels);
    const std::string temp = fmt::format(".meta{}", ::getpid());
    // One temporary name per process: writers of this process take turns.
    std::lock_guard lock(meta_write_mutex());
    if (detail::write_then_rename(dir, temp, thumb_cache_meta_name(sig), bytes) ==
        detail::WriteResult::name_taken) {
        // Left by a dead process that had our pid.
        ::unlink((dir / temp).c_str());
        detail::write_then_rename(dir, temp, thumb_cache_meta_name(sig), bytes);
    }
}

// Lists the directory once and looks names up in a set instead of asking the file system page by
// page. For sig 0x1a the prefix is 000000000000001a_p. A directory that cannot be opened counts as
// complete only for zero pages. Names are compared, not contents.
bool thumb_cache_has_all_pages(const ThumbCache& cache, DocumentSignature sig, std::uint32_t page_count) {
    const std::string prefix = fmt::format("{:016x}_p", sig);
    std::unordered_set<std::string> names;
    DIR* d = ::opendir(thumb_cache_dir(cache).c_str());
    if (!d) return page_count == 0;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.starts_with(prefix)) names.emplace(name);
    }
    ::closedir(d);
    for (std::uint32_t p = 0; p < page_count; ++p) {
        if (!names.contains(thumb_cache_page_name(sig, p, kThumbnailWidth))) return false;
    }
    return true;
}

}  // namespace qm::render
