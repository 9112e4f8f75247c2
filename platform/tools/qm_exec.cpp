// qm-exec STATUS_FD PARENT_PID NICE DIE_WITH_PARENT PROGRAM [ARGS...]
//
// Runs PROGRAM in this same process after the steps posix_spawn cannot take:
// the parent-death signal (checked against a parent that already died), the
// nice value and an ignored SIGPIPE. A failed exec is reported to the parent
// as an errno on STATUS_FD; a successful one closes it (close-on-exec).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long parse(const char* s, bool* ok) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    *ok = errno == 0 && end != s && *end == '\0';
    return v;
}

[[noreturn]] void fail(int status_fd, int err) {
    if (status_fd >= 0) {
        ssize_t n = ::write(status_fd, &err, sizeof err);
        (void)n;
    }
    _exit(127);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        static const char usage[] = "qm-exec: internal helper of Quillmere\n";
        ssize_t n = ::write(2, usage, sizeof usage - 1);
        (void)n;
        return 2;
    }
    bool ok1, ok2, ok3, ok4;
    int status_fd = static_cast<int>(parse(argv[1], &ok1));
    pid_t parent = static_cast<pid_t>(parse(argv[2], &ok2));
    int nice = static_cast<int>(parse(argv[3], &ok3));
    long die = parse(argv[4], &ok4);
    if (!ok1 || !ok2 || !ok3 || !ok4) fail(ok1 ? status_fd : -1, EINVAL);
    ::fcntl(status_fd, F_SETFD, FD_CLOEXEC);

    if (die != 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the line above; then nobody would
        // ever send the signal.
        if (::getppid() != parent) _exit(1);
    }
    if (nice != 0) ::setpriority(PRIO_PROCESS, 0, nice); // a raise may be refused; run anyway
    ::signal(SIGPIPE, SIG_IGN);

    ::execv(argv[5], argv + 5);
    fail(status_fd, errno);
}
