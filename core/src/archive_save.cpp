/*
 * Writes a project archive to a hidden temporary beside its target and renames it into place, so
 * the old project stays whole until the new one is complete. The public save functions differ only
 * in how they supply the PDF: as bytes, as a path or as an open descriptor; each passes save_with
 * a callback that adds that entry. Adding an entry only registers a source, and the data is read
 * and compressed in zip_close, so buffers, files and descriptors must stay valid until then. The
 * error texts at the end are shared with the loading code.
 */
#include "qm/core/archive.hpp"

#include "qm/core/file_names.hpp"
#include "qm/platform/atomic_file.hpp"
#include "zip_fd_sink.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qm::core {

namespace {
// Process-wide; with the pid it keeps overlapping temporaries apart.
std::atomic<uint64_t> save_sequence{0};
} // namespace

// Shows the number the next save would try first, without reserving it.
uint64_t peek_save_sequence() { return save_sequence.load(); }

namespace {

// Entries carry no ZIP64 fields, so each must stay below 4 GiB.
constexpr uint64_t max_entry_bytes = 0xFFFFFFFFull;

// Copies the message, since libzip's string belongs to the error object and goes when that is
// finished.
std::string zip_text(zip_error_t* e) { return libzip().zip_error_strerror(e); }

// The hidden temporary beside the target; removed unless released.
struct TempFile {
    fs::path path;
    int fd = -1;
    bool keep = false;
    // Runs on every early return of save_with. An empty path means there is no file of ours to
    // remove, and fd is -1 once the save has closed it itself.
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

// Takes over `src` in all cases: the archive owns it once it is added, and a failed add frees it
// here. A null source is accepted and reported, so callers can pass a creation result straight in.
std::expected<void, std::string> add_entry(zip_t* za, const char* name, zip_source_t* src) {
    if (!src) return std::unexpected(fmt::format("zip start {}: {}", name, libzip().zip_strerror(za)));
    zip_int64_t idx = libzip().zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        std::string err = fmt::format("zip start {}: {}", name, libzip().zip_strerror(za));
        libzip().zip_source_free(src);
        return std::unexpected(err);
    }
    auto i = static_cast<zip_uint64_t>(idx);
    // The DOS date 0x21 is day 1 plus month 1 shifted by five bits, in year 0: 1 January 1980.
    // With this fixed stamp the time of saving does not alter the archive. A failure here must not
    // free `src`, which the archive now owns.
    if (libzip().zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 6) != 0 ||
        libzip().zip_file_set_dostime(za, i, 0, 0x21, 0) != 0)
        return std::unexpected(fmt::format("zip start {}: {}", name, libzip().zip_strerror(za)));
    return {};
}

std::expected<void, std::string> add_buffer(zip_t* za, const char* name, const void* data, uint64_t size) {
    // 0xFFFFFFFF itself is refused too, as ZIP reserves it to say that the size is in a ZIP64
    // field; the largest entry is 4294967294 bytes.
    if (size >= max_entry_bytes)
        return std::unexpected(fmt::format("zip write {}: entry of 4 GiB or more", name));
    // The last argument, 0, leaves the memory with the caller: libzip neither copies nor frees it.
    return add_entry(za, name, libzip().zip_source_buffer(za, data, size, 0));
}

std::expected<void, std::string> add_file(zip_t* za, const char* name, const fs::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(fmt::format("zip start {}: {}: {}", name, path.string(), std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(fmt::format("zip start {}: {}: not a regular file", name, path.string()));
    if (static_cast<uint64_t>(st.st_size) >= max_entry_bytes)
        return std::unexpected(fmt::format("zip write {}: entry of 4 GiB or more", name));
    // libzip opens the path again when it needs the data, so the file must stay in place until
    // zip_close; the length is the one measured here.
    return add_entry(za, name, libzip().zip_source_file(za, path.c_str(), 0, st.st_size));
}

// A source that reads a descriptor by position, from its start to the size it had when added.
struct FdSource {
    // Borrowed: neither closing nor freeing the source closes it.
    int fd = -1;
    uint64_t size = 0;
    uint64_t pos = 0;
    zip_error_t error;
};

// Called by libzip with one command at a time. The state lives on the heap and ends with
// ZIP_SOURCE_FREE, after which it must not be touched.
zip_int64_t fd_source_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<FdSource*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        // The list must match the cases below and end with -1. Seeking is not offered, so libzip
        // reads the source from front to back.
        return libzip().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                       ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                       ZIP_SOURCE_SUPPORTS, -1);
    // Rewinds, so a source opened a second time gives the whole file again.
    case ZIP_SOURCE_OPEN: s->pos = 0; return 0;
    case ZIP_SOURCE_READ: {
        // Bytes appended to the file since it was added are left out. With a size of 10000 and
        // reads of 8192, the second call wants 1808 and the third wants 0, which reports the end.
        const uint64_t want = std::min<uint64_t>(len, s->size - s->pos);
        if (want == 0) return 0;
        for (;;) {
            // pread leaves the descriptor's own offset alone, so the caller's position does not
            // move and does not matter. A short read is fine: pos advances by what came, and
            // libzip asks again.
            const ssize_t n = ::pread(s->fd, data, want, static_cast<off_t>(s->pos));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                libzip().zip_error_set(&s->error, ZIP_ER_READ, errno);
                return -1;
            }
            if (n == 0) {
                // Cut short since it was added: never an archive with a shorter PDF than it says.
                libzip().zip_error_set(&s->error, ZIP_ER_READ, EIO);
                return -1;
            }
            s->pos += static_cast<uint64_t>(n);
            return n;
        }
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) return -1;
        auto* st = static_cast<zip_stat_t*>(data);
        libzip().zip_stat_init(st);
        st->size = s->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return libzip().zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        libzip().zip_error_fini(&s->error);
        delete s;
        return 0;
    default:
        libzip().zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Measures through the descriptor, so a file renamed or unlinked since it was opened can still be
// saved.
std::expected<void, std::string> add_fd(zip_t* za, const char* name, int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return std::unexpected(fmt::format("zip start {}: {}", name, std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("zip start {}: not a regular file", name));
    if (static_cast<uint64_t>(st.st_size) >= max_entry_bytes)
        return std::unexpected(fmt::format("zip write {}: entry of 4 GiB or more", name));
    auto* state = new FdSource{fd, static_cast<uint64_t>(st.st_size), 0, {}};
    libzip().zip_error_init(&state->error);
    zip_error_t err;
    libzip().zip_error_init(&err);
    zip_source_t* src = libzip().zip_source_function_create(fd_source_callback, state, &err);
    libzip().zip_error_fini(&err);
    if (!src) {
        // Without a source no ZIP_SOURCE_FREE will ever come, so the state is released here;
        // add_entry then reports the null source.
        libzip().zip_error_fini(&state->error);
        delete state;
    }
    return add_entry(za, name, src);
}

// The order of steps carries the guarantee: finish the archive, close it, ask before_publish,
// check the target again, and only then rename. Every return before the rename leaves the target
// as it was, and TempFile removes the temporary.
template <typename AddPdf>
std::expected<void, std::string> save_with(const fs::path& chosen, std::string_view project_json,
                                           AddPdf&& add_pdf, std::span<const uint8_t> thumbnail,
                                           FileReaders readers = FileReaders::usual,
                                           const BeforePublish& before_publish = {}) {
    if (auto opened = open_libzip(); !opened) return std::unexpected(opened.error());
    TempFile tmp;
    // Saved through a link, the project it names is replaced and the link stays.
    const fs::path target = platform::write_target(chosen);
    // A pipe or a device under the name stays one: nothing is written for it.
    if (auto ok = platform::check_replaceable(target); !ok) return std::unexpected(ok.error());
    // The temporary must be in the target's own folder, because rename cannot cross file systems.
    const fs::path dir = target.parent_path();
    // Hidden temporaries of saves that never finished (a process killed while
    // it saved) would stay beside the projects for good, each as large as one.
    platform::remove_dead_temporaries(dir, save_temp_owner);
    // A leftover of a crashed process that had our pid may hold the name: take the next number.
    for (int attempt = 0;; ++attempt) {
        const uint64_t seq = save_sequence.fetch_add(1);
        tmp.path = dir / save_temp_name(static_cast<long>(::getpid()), seq);
        // O_EXCL makes the name ours or fails, and O_NOFOLLOW refuses a link there. The umask
        // narrows 0666 as for any new file.
        tmp.fd = ::open(tmp.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        readers == FileReaders::owner_only ? 0600 : 0666);
        if (tmp.fd >= 0) break;
        // Allows 64 retries, each with a fresh number; any other error ends the save at once.
        if (errno == EEXIST && attempt < 64) continue;
        std::string err = fmt::format("tạo {}: {}", tmp.path.string(), std::strerror(errno));
        tmp.path.clear();  // not ours: never remove what we did not create
        return std::unexpected(err);
    }
    // Replacing a project keeps its permission bits; a file for its owner only
    // stays so, whatever the one it replaces allowed.
    struct stat old{};
    // On a first save there is no old file, and the mode from open stays.
    if (readers == FileReaders::usual && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(tmp.fd, old.st_mode & 07777);

    zip_error_t zerr;
    libzip().zip_error_init(&zerr);
    zip_source_t* sink = zip_fd_sink_create(tmp.fd, &zerr);
    zip_t* za = sink ? libzip().zip_open_from_source(sink, ZIP_CREATE | ZIP_TRUNCATE, &zerr) : nullptr;
    if (!za) {
        std::string err = fmt::format("tạo {}: {}", tmp.path.string(), zip_text(&zerr));
        // zip_open_from_source takes over the sink only when it succeeds.
        if (sink) libzip().zip_source_free(sink);
        libzip().zip_error_fini(&zerr);
        return std::unexpected(err);
    }
    libzip().zip_error_fini(&zerr);

    // The message argument is built before the archive is discarded, so it may still quote
    // zip_strerror. Every failure between opening and a successful zip_close must go through here,
    // or the archive handle leaks.
    auto fail = [&](std::string err) {
        libzip().zip_discard(za);
        return std::unexpected(std::move(err));
    };
    if (auto ok = add_buffer(za, "project.json", project_json.data(), project_json.size()); !ok)
        return fail(ok.error());
    if (auto ok = add_pdf(za); !ok) return fail(ok.error());
    if (!thumbnail.empty())
        if (auto ok = add_buffer(za, "thumb.png", thumbnail.data(), thumbnail.size()); !ok)
            return fail(ok.error());
    // Errors in reading the PDF or writing the temporary surface here. A failed close leaves the
    // archive open, so it still needs the discard; a successful one frees `za`.
    if (libzip().zip_close(za) != 0) return fail(fmt::format("zip finish: {}", libzip().zip_strerror(za)));

    int fd = tmp.fd;
    // Cleared before closing, so the destructor cannot close a number that may already belong to
    // another file. The result of close counts, as some file systems report a failed write only
    // then.
    tmp.fd = -1;
    if (::close(fd) != 0) return std::unexpected(fmt::format("zip finish: {}", std::strerror(errno)));
    // Last chance for the caller to stop: the new archive is complete and the old project still
    // untouched.
    if (before_publish)
        if (auto ok = before_publish(); !ok) return std::unexpected(ok.error());
    // Repeated because something else may have taken the name while the archive was being written.
    if (auto ok = platform::check_replaceable(target); !ok) return std::unexpected(ok.error());
    if (::rename(tmp.path.c_str(), target.c_str()) != 0)
        return std::unexpected(fmt::format("rename {}: {}", tmp.path.string(), std::strerror(errno)));
    tmp.keep = true;
    // Syncing the folder makes the rename itself last through a power cut. Failure is ignored,
    // since the project is already in place. A bare file name has an empty parent, hence ".".
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

} // namespace

std::expected<void, std::string> save_project_file(const fs::path& target, std::string_view project_json,
                                                   std::span<const uint8_t> source_pdf,
                                                   std::span<const uint8_t> thumbnail) {
    return save_with(
        target, project_json,
        [&](zip_t* za) { return add_buffer(za, "source.pdf", source_pdf.data(), source_pdf.size()); }, thumbnail);
}

std::expected<void, std::string> save_project_file(const fs::path& target, std::string_view project_json,
                                                   const fs::path& source_pdf_path,
                                                   std::span<const uint8_t> thumbnail, FileReaders readers) {
    return save_with(
        target, project_json, [&](zip_t* za) { return add_file(za, "source.pdf", source_pdf_path); },
        thumbnail, readers);
}

// The descriptor stays the caller's and must remain open until this returns.
std::expected<void, std::string> save_project_file_from_fd(const fs::path& target, std::string_view project_json,
                                                           int source_pdf_fd, std::span<const uint8_t> thumbnail,
                                                           FileReaders readers, const BeforePublish& before_publish) {
    return save_with(
        target, project_json, [&](zip_t* za) { return add_fd(za, "source.pdf", source_pdf_fd); }, thumbnail,
        readers, before_publish);
}

std::string missing_entry_error_text(std::string_view entry, std::string_view cause) {
    return fmt::format("thiếu {}: {}", entry, cause);
}

std::string create_temp_error_text(const fs::path& path, std::string_view cause) {
    return fmt::format("tạo {}: {}", path.string(), cause);
}

std::string copy_pdf_error_text(std::string_view cause) { return fmt::format("chép pdf: {}", cause); }

} // namespace qm::core
