// One "thumb-io" thread: feeds a pipe-mode worker page numbers, reads its
// records and forwards them; restarts a worker that dies once.
#include "pool_internal.hpp"

#include "qm/thumbs/record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <thread>
#include <fstream>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::thumbs::detail {

namespace {

// Buffered reads from a worker's output, 256 KiB at a time: one record of an
// A4-shaped 200 px thumbnail fits whole.
class RecordReader {
public:
    explicit RecordReader(int fd) : fd_(fd), buf_(262144) {}

    enum class Wait { data, timeout, closed };
    Wait wait(std::chrono::milliseconds timeout) {
        if (pos_ < len_) return Wait::data;
        pollfd p{fd_, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (rc == 0) return Wait::timeout;
        if (rc < 0) return errno == EINTR ? Wait::timeout : Wait::closed;
        return Wait::data; // readable, or hung up: the read tells which
    }

    bool read(std::byte* dst, std::size_t n) {
        while (n > 0) {
            if (pos_ == len_) {
                if (n >= buf_.size()) {
                    // Large remainders go straight to their destination.
                    ssize_t got = ::read(fd_, dst, n);
                    if (got < 0 && errno == EINTR) continue;
                    if (got <= 0) return false;
                    dst += got;
                    n -= static_cast<std::size_t>(got);
                    continue;
                }
                ssize_t got = ::read(fd_, buf_.data(), buf_.size());
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return false;
                pos_ = 0;
                len_ = static_cast<std::size_t>(got);
            }
            std::size_t take = std::min(n, len_ - pos_);
            std::copy_n(buf_.data() + pos_, take, dst);
            pos_ += take;
            dst += take;
            n -= take;
        }
        return true;
    }

private:
    int fd_;
    std::vector<std::byte> buf_;
    std::size_t pos_ = 0, len_ = 0;
};

// True when the worker sits in read() on its standard input: it has taken
// every line it was sent and written every answer it will give to them.
bool waiting_for_input(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    std::string fd;
    if (!(f >> nr >> fd)) return false;
    return nr == SYS_read && fd == "0x0";
}

// Bytes written to a pipe that its reader has not taken yet (-1 when unknown).
int unread_input(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

bool readable_now(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

enum class End { marker, receiver_gone, closed, garbage };

} // namespace

void thumb_io_thread(PoolCore& core, std::shared_ptr<platform::ChildProcess> child,
                     std::shared_ptr<ThumbPageQueue> queue, render::Sender<render::ThumbPoolResult> results,
                     std::vector<std::string> worker_args, std::uint32_t workers) {
    const PoolOptions& opt = core.options();
    int restarts_left = opt.restarts;
    std::deque<std::uint32_t> retry; // pages a dead worker held, asked again first
    for (;;) {
        platform::UniqueFd in = child->take_stdin();
        platform::UniqueFd out = child->take_stdout();
        RecordReader reader(out.get());
        std::deque<std::uint32_t> asked; // sent and not yet answered, in order
        std::size_t target = 2;

        auto ask = [&] {
            if (!in) return false;
            std::optional<std::uint32_t> page;
            if (!retry.empty()) {
                page = retry.front();
                retry.pop_front();
            } else {
                // Nothing while the first screen is drawn without the workers; a
                // pool given up meanwhile ends its worker.
                if (!queue->wait_while_held([&] { return core.stopping() || results.receiver_gone(); })) {
                    in.reset();
                    return false;
                }
                while (results.queued() >= opt.backlog_limit) {
                    if (core.stopping() || results.receiver_gone()) {
                        in.reset();
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                page = queue->next();
                if (page)
                    if (const auto line = queue->first_page_line(*page); !line.empty())
                        (void)platform::write_all(2, line);
            }
            if (!page) {
                in.reset(); // nothing left: the worker reads the end of its input
                return false;
            }
            asked.push_back(*page);
            if (!platform::write_all(in.get(), fmt::format("{}\n", *page))) in.reset();
            return true;
        };
        auto top_up = [&] {
            while (asked.size() < target && in && ask()) {
            }
        };
        top_up();

        End end = End::closed;
        for (;;) {
            auto w = reader.wait(opt.idle_check);
            if (w == RecordReader::Wait::timeout) {
                // A page that cannot be drawn gets no answer. When every page
                // this worker holds failed, it waits for input while we wait
                // for output: hand it more work instead. Checked in this order:
                // its input is empty (nothing can wake it), it sits in read(),
                // and every answer it wrote before is already read.
                if (!asked.empty() && in && unread_input(in.get()) == 0 && waiting_for_input(child->pid()) &&
                    !readable_now(out.get())) {
                    asked.clear();
                    top_up();
                }
                continue;
            }
            std::array<std::byte, k_record_header_size> head;
            if (w == RecordReader::Wait::closed || !reader.read(head.data(), head.size())) break;
            auto h = decode_record_header(head);
            if (!h) {
                end = head == end_marker() ? End::marker : End::garbage;
                break;
            }
            auto it = std::find(asked.begin(), asked.end(), h->page);
            if (it == asked.end()) {
                end = End::garbage;
                break;
            }
            render::ThumbPoolResult r;
            r.page = h->page;
            r.image.width = h->width;
            r.image.height = h->height;
            r.image.pixels.resize(h->pixel_bytes());
            if (!reader.read(reinterpret_cast<std::byte*>(r.image.pixels.data()), r.image.pixels.size())) break;
            // Answers come in the order asked: pages before this one failed.
            asked.erase(asked.begin(), std::next(it));
            if (!results.send(std::move(r))) {
                end = End::receiver_gone;
                break;
            }
            if (target == 2) {
                auto left = queue->remaining();
                if (left && *left < std::uint64_t{3} * workers) target = 1;
            }
            top_up();
        }

        // Close its input and our end of its output, so that a worker blocked
        // writing a record fails with EPIPE; one that still does not leave is killed.
        in.reset();
        out.reset();
        const platform::ExitStatus st = child->stop(opt.stop_grace);
        core.release_worker(child);
        const bool died = end == End::garbage || (end == End::closed && !(st.exited() && st.code == 0));
        if (!died || core.stopping()) return;

        retry.insert(retry.begin(), asked.begin(), asked.end());
        const bool work_left = !retry.empty() || queue->remaining() != std::optional<std::uint64_t>(0);
        if (restarts_left-- > 0 && work_left) {
            auto next = core.spawn_worker(worker_args, true);
            if (next) {
                child = *next;
                continue;
            }
            (void)platform::write_all(2, fmt::format("[thumb-pool] spawn failed: {}\n", next.error()));
        }
        // The first page it held is the one it died on; the others go back to
        // the workers still running.
        if (!retry.empty()) retry.pop_front();
        queue->give_back({retry.begin(), retry.end()});
        return;
    }
}

} // namespace qm::thumbs::detail
