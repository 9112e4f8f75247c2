/*
 * Opens a project archive and unpacks it in one pass: the JSON record and the thumbnail go into
 * memory, the PDF into a private temporary folder, and the caller gets all three in one result.
 * Every entry goes through open_entry for its declared size, is judged against a limit, then
 * passes through stream_entry, which holds the data to that size. A bad record or PDF fails the
 * whole load, while a bad thumbnail only leaves the thumbnail empty. Two small guards release the
 * libzip handles on every return path.
 */
#include "qm/core/archive.hpp"

#include "json_text.hpp"
#include "qm/core/file_names.hpp"
#include "qm/core/project_json.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/folders.hpp"
#include "zip_library.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qm::core {

namespace {
// Process-wide; with the pid it keeps overlapping temporaries apart.
std::atomic<uint64_t> extract_sequence{0};
} // namespace

// Shows the number the next extraction would take without taking it; a load running on another
// thread may use it first.
uint64_t peek_extract_sequence() { return extract_sequence.load(); }

// Entries below the threshold pass unjudged; from there on, the compressed bytes times the allowed
// ratio must reach the declared size.
bool plausible_pdf_entry(uint64_t declared, uint64_t compressed) {
    if (declared < ratio_checked_from_bytes) return true;
    // Widened: a declared size near 2^64 must not overflow.
    return static_cast<unsigned __int128>(compressed) * max_plausible_pdf_ratio >= declared;
}

// Asks for a reserve of 128 MiB or a quarter of the PDF, whichever is larger. A 400 MiB PDF needs
// 528 MiB free, a 1 GiB one needs 1.25 GiB. The first comparison must stay in front: it keeps the
// unsigned subtraction from wrapping when less is free than declared.
bool extraction_fits(uint64_t declared, uint64_t free_bytes) {
    const uint64_t margin = std::max<uint64_t>(uint64_t{128} << 20, declared / 4);
    return free_bytes >= declared && free_bytes - declared >= margin;
}

namespace {

constexpr size_t chunk_size = 8192;

// Owns the open archive and, through it, the descriptor given to zip_fdopen. Discarding suits a
// reader, since nothing is to be written back.
struct Archive {
    zip_t* za = nullptr;
    ~Archive() {
        if (za) libzip().zip_discard(za);
    }
};

// Must be declared after the Archive it reads from, so that destruction closes the entry before
// the archive goes.
struct Entry {
    zip_file_t* file = nullptr;
    ~Entry() {
        if (file) libzip().zip_fclose(file);
    }
};

// Opens an entry by its exact name; the declared size goes to `size`, the
// compressed size (when the directory gives one) to `compressed`.
std::expected<zip_file_t*, std::string> open_entry(zip_t* za, const char* name, uint64_t& size,
                                                   uint64_t* compressed = nullptr) {
    zip_int64_t idx = libzip().zip_name_locate(za, name, ZIP_FL_ENC_RAW);
    if (idx < 0) return std::unexpected(std::string(libzip().zip_strerror(za)));
    zip_stat_t st;
    libzip().zip_stat_init(&st);
    // An entry without a known size is refused, because the limits and the streaming check all
    // rest on that number.
    if (libzip().zip_stat_index(za, static_cast<zip_uint64_t>(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::unexpected(std::string(libzip().zip_strerror(za)));
    size = st.size;
    // With no compressed size in the directory the declared size stands in, so the ratio check
    // sees one to one.
    if (compressed) *compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : st.size;
    zip_file_t* f = libzip().zip_fopen_index(za, static_cast<zip_uint64_t>(idx), 0);
    if (!f) return std::unexpected(std::string(libzip().zip_strerror(za)));
    return f;
}

// Streams exactly `size` bytes of the entry to `sink`; more or fewer is an error.
// The CRC is checked by the library when the end of the data is read.
template <typename Sink>
std::expected<void, std::string> stream_entry(zip_file_t* f, uint64_t size, Sink&& sink) {
    char buf[chunk_size];
    uint64_t total = 0;
    for (;;) {
        zip_int64_t n = libzip().zip_fread(f, buf, sizeof buf);
        if (n < 0) return std::unexpected(std::string(libzip().zip_file_strerror(f)));
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // Tested before the sink runs, so a sink never receives more than `size` bytes and the
        // space reserved for them is enough.
        if (total > size) return std::unexpected(std::string("entry holds more data than its declared size"));
        if (auto ok = sink(buf, static_cast<size_t>(n)); !ok) return ok;
    }
    // Reached only after a read returned 0. For 10000 declared bytes the reads may give 8192, 1808
    // and 0; stopping once the total matched would skip the read that finds the end.
    if (total != size) return std::unexpected(std::string("entry holds less data than its declared size"));
    return {};
}

// The thumbnail is optional: a missing, oversized or damaged one gives an empty vector, and bytes
// collected before a failure are dropped.
std::vector<uint8_t> read_thumbnail(zip_t* za) {
    uint64_t size = 0;
    if (libzip().zip_name_locate(za, "thumb.png", ZIP_FL_ENC_RAW) < 0) return {};
    auto f = open_entry(za, "thumb.png", size);
    if (!f) return {};
    Entry entry{*f};
    if (size > max_thumbnail_bytes) return {};
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    auto ok = stream_entry(entry.file, size, [&](const char* p, size_t n) -> std::expected<void, std::string> {
        out.insert(out.end(), p, p + n);
        return {};
    });
    if (!ok) return {};
    return out;
}

} // namespace

std::expected<LoadedProjectFile, std::string> load_project_file(const fs::path& file) {
    auto root = platform::temp_root();
    if (!root) return std::unexpected(fmt::format("tạo temp: {}", root.error()));
    return load_project_file(file, *root);
}

// Needs a folder for temporaries from the caller; the extracted PDF stays there after a successful
// return, and its path is in the result.
std::expected<LoadedProjectFile, std::string> load_project_file(const fs::path& file, const fs::path& temp_root) {
    if (auto opened = open_libzip(); !opened) return std::unexpected(opened.error());
    // Non-blocking so that a FIFO given as the project cannot hang the open.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(fmt::format("mở {}: {}", file.string(), std::strerror(errno)));
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        // The text is built before close, which may overwrite errno.
        std::string err = fmt::format("mở {}: {}", file.string(), std::strerror(errno));
        ::close(fd);
        return std::unexpected(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(fmt::format("mở {}: {}", file.string(),
                                           S_ISDIR(st.st_mode) ? "Is a directory" : "not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int zerr = 0;
    Archive archive;
    // On success libzip takes over the descriptor, so only the failure branch below closes it.
    // ZIP_CHECKCONS makes libzip compare the directory with the entry headers and refuse an
    // archive where they disagree.
    archive.za = libzip().zip_fdopen(fd, ZIP_CHECKCONS, &zerr);
    if (!archive.za) {
        ::close(fd);
        zip_error_t e;
        libzip().zip_error_init_with_code(&e, zerr);
        std::string err = fmt::format("zip {}: {}", file.string(), libzip().zip_error_strerror(&e));
        libzip().zip_error_fini(&e);
        return std::unexpected(err);
    }
    zip_t* za = archive.za;

    LoadedProjectFile out;
    {
        uint64_t size = 0;
        auto f = open_entry(za, "project.json", size);
        if (!f) return std::unexpected(missing_entry_error_text("project.json", f.error()));
        Entry entry{*f};
        // Checked before the reserve, so a false size in the directory cannot ask for a huge
        // allocation.
        if (size > max_project_json_bytes)
            return std::unexpected(fmt::format("đọc json: project.json is larger than 64 MiB ({} bytes)", size));
        out.project_json.reserve(static_cast<size_t>(size));
        auto ok = stream_entry(entry.file, size, [&](const char* p, size_t n) -> std::expected<void, std::string> {
            out.project_json.append(p, n);
            return {};
        });
        if (!ok) return std::unexpected(fmt::format("đọc json: {}", ok.error()));
        size_t bad = 0;
        if (!json::valid_utf8(out.project_json, &bad))
            return std::unexpected(fmt::format("đọc json: stream did not contain valid UTF-8 (byte {})", bad));
    }

    out.thumbnail = read_thumbnail(za);

    auto folder = platform::private_subdir(temp_root, slides_folder_name);
    if (!folder) return std::unexpected(fmt::format("tạo temp: {}", folder.error()));
    // The number is used up even when a later step fails, so two loads in this process never share
    // a target name.
    const uint64_t seq = extract_sequence.fetch_add(1);
    fs::path target = *folder / extracted_pdf_name(file, static_cast<long>(::getpid()), seq);

    uint64_t size = 0, compressed = 0;
    auto f = open_entry(za, "source.pdf", size, &compressed);
    if (!f) return std::unexpected(missing_entry_error_text("source.pdf", f.error()));
    Entry entry{*f};

    // Judged before a byte is extracted: a small entry that claims a huge
    // size would hold the open and fill the disk for nothing.
    if (!plausible_pdf_entry(size, compressed))
        return std::unexpected(copy_pdf_error_text(fmt::format(
            "the PDF in the archive declares {} bytes from {} compressed, more than a PDF expands", size,
            compressed)));
    // If the file system cannot be asked, the check is skipped and a full disk shows up as a write
    // error instead. f_bavail counts blocks open to ordinary users, in units of f_frsize.
    struct statvfs vfs{};
    if (::statvfs(folder->c_str(), &vfs) == 0) {
        const uint64_t free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        if (!extraction_fits(size, free_bytes))
            return std::unexpected(copy_pdf_error_text(fmt::format(
                "No space left on device: source.pdf needs {} bytes and room to spare, {} are free", size,
                free_bytes)));
    }

    auto out_file = platform::AtomicFile::create(target, 0600);
    if (!out_file) return std::unexpected(create_temp_error_text(target, out_file.error()));
    auto ok = stream_entry(entry.file, size, [&](const char* p, size_t n) {
        return out_file->write(std::string_view(p, n));
    });
    if (!ok) return std::unexpected(copy_pdf_error_text(ok.error()));
    if (auto done = out_file->commit(); !done) return std::unexpected(copy_pdf_error_text(done.error()));
    // Set only after the commit, so a returned path names a complete PDF whose length matched the
    // archive.
    out.source_pdf_path = target;
    return out;
}

} // namespace qm::core
