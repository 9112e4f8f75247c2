#include "qm/platform/end_request.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qm::platform {

namespace {

int write_end = -1;
int read_end = -1;
volatile std::sig_atomic_t requested = 0;

extern "C" void on_end_signal(int sig)
{
    // Only what a signal handler may do: a flag, one write, errno kept.
    requested = sig;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(write_end, &byte, 1);
    errno = saved;
}

} // namespace

std::expected<int, std::string> catch_end_requests()
{
    if (read_end >= 0)
        return read_end;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    write_end = fds[1];
    read_end = fds[0];
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    // The first request ends the program in its order; a second one, should
    // that order hang, ends it at once as before.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // One ignored at launch stays ignored: under nohup a closed terminal
        // does not end the program, nor Ctrl+C one started in the background.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(sig, &sa, nullptr) != 0)
            return std::unexpected(std::string("sigaction: ") + std::strerror(errno));
    }
    return read_end;
}

const volatile std::sig_atomic_t* end_request_flag() { return &requested; }

int take_end_request(int fd)
{
    unsigned char byte = 0;
    int sig = 0;
    // Several requests read as one: the program ends once.
    while (::read(fd, &byte, 1) == 1)
        sig = byte;
    return sig;
}

} // namespace qm::platform
