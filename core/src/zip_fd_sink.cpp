/*
 * Turns libzip's write commands for a new archive into pwrite calls on a descriptor the caller
 * passed in. zip_fd_sink_create hands libzip a heap-allocated Sink, and libzip then drives
 * everything through callback, one command at a time. Small writes gather in the buffer, which
 * goes out when it would overflow, before a seek and at commit; a large write bypasses it. A
 * failed write leaves its cause in the Sink's error, which libzip fetches with ZIP_SOURCE_ERROR.
 * The descriptor is not closed here, so it stays the caller's.
 */
#include "zip_fd_sink.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace qm::core {
namespace {

struct Sink {
    int fd = -1;
    std::string buf;        // bytes not yet written, starting at buf_start
    uint64_t buf_start = 0; // file offset of buf[0]
    uint64_t size = 0;      // bytes of the archive so far
    zip_error_t error;

    uint64_t pos() const { return buf_start + buf.size(); }

    bool pwrite_all(const char* data, size_t len, uint64_t at) {
        while (len > 0) {
            ssize_t n = ::pwrite(fd, data, len, static_cast<off_t>(at));
            if (n < 0) {
                if (errno == EINTR) continue;
                libzip().zip_error_set(&error, ZIP_ER_WRITE, errno);
                return false;
            }
            // pwrite may take fewer bytes than asked, so all three move on together and the loop
            // sends the rest.
            data += n;
            len -= static_cast<size_t>(n);
            at += static_cast<uint64_t>(n);
        }
        return true;
    }

    bool flush() {
        if (buf.empty()) return true;
        bool ok = pwrite_all(buf.data(), buf.size(), buf_start);
        // Moves on even after a failed write, so a flush leaves pos() unchanged.
        buf_start += buf.size();
        buf.clear();
        return ok;
    }
};

constexpr size_t buffer_size = 8192;

zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<Sink*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return libzip().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                       ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                       ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                       ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                       ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT: {
        // A new, empty archive: nothing to read back.
        if (len < sizeof(zip_stat_t)) return -1;
        auto* st = static_cast<zip_stat_t*>(data);
        libzip().zip_stat_init(st);
        st->size = 0;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return libzip().zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL: return 0;
    case ZIP_SOURCE_FREE:
        libzip().zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        s->buf.clear();
        s->buf_start = 0;
        s->size = 0;
        // Drops what the file held before; a shorter archive would otherwise keep the old tail.
        if (::ftruncate(s->fd, 0) != 0) {
            libzip().zip_error_set(&s->error, ZIP_ER_WRITE, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_WRITE: {
        const char* bytes = static_cast<const char*>(data);
        // With 8000 bytes buffered, a write of 500 flushes first and is then buffered alone; a sum
        // of exactly 8192 still fits.
        if (s->buf.size() + len > buffer_size && !s->flush()) return -1;
        // The buffer is empty here: any bytes in it plus this length would have exceeded the limit
        // and been flushed. That makes buf_start the right offset for the direct write.
        if (len >= buffer_size) {
            if (!s->pwrite_all(bytes, len, s->buf_start)) return -1;
            s->buf_start += len;
        } else {
            s->buf.append(bytes, len);
        }
        // Rewriting a header must not shrink the size: after 100 bytes, a seek to 10 and a write
        // of 4, pos() is 14 and size stays 100.
        s->size = std::max(s->size, s->pos());
        return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        // ZIP_SOURCE_GET_ARGS, with the error set through the opened library.
        if (len < sizeof(zip_source_args_seek_t)) {
            libzip().zip_error_set(&s->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* args = static_cast<zip_source_args_seek_t*>(data);
        // The buffer is one unbroken run from buf_start, so it must be written out before that
        // offset changes.
        if (!s->flush()) return -1;
        zip_int64_t base = args->whence == SEEK_SET ? 0
                           : args->whence == SEEK_CUR ? static_cast<zip_int64_t>(s->pos())
                                                      : static_cast<zip_int64_t>(s->size);
        zip_int64_t target = base + args->offset;
        if (target < 0) {
            libzip().zip_error_set(&s->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        s->buf_start = static_cast<uint64_t>(target);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(s->pos());
    case ZIP_SOURCE_COMMIT_WRITE:
        if (!s->flush()) return -1;
        if (::fsync(s->fd) != 0) {
            libzip().zip_error_set(&s->error, ZIP_ER_WRITE, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        // Drops only the unwritten bytes; those already in the file stay until the next begin
        // truncates it.
        s->buf.clear();
        return 0;
    case ZIP_SOURCE_REMOVE: return 0;
    default: libzip().zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

} // namespace

zip_source_t* zip_fd_sink_create(int fd, zip_error_t* error) {
    auto* s = new Sink;
    s->fd = fd;
    s->buf.reserve(buffer_size);
    libzip().zip_error_init(&s->error);
    zip_source_t* src = libzip().zip_source_function_create(callback, s, error);
    if (!src) {
        // Without a source no ZIP_SOURCE_FREE will come, so the Sink is released here.
        libzip().zip_error_fini(&s->error);
        delete s;
    }
    return src;
}

} // namespace qm::core
