// A child program for the process tests; the first argument picks what it does.
#include "qm/platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Writes straight to the descriptor without buffering, so the line reaches the parent even if the
// child then hangs.
void say(const std::string& s) {
    (void)qm::platform::write_all(1, s + "\n");
}

[[noreturn]] void hang() {
    // pause returns after a handled signal, hence the loop.
    for (;;) ::pause();
}

} // namespace

int main(int argc, char** argv) {
    // Missing arguments become empty strings; an unknown or absent command falls through to exit
    // code 2.
    std::string cmd = argc > 1 ? argv[1] : "";
    std::string arg = argc > 2 ? argv[2] : "";
    if (cmd == "exit") return std::atoi(arg.c_str());
    if (cmd == "echo") {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            if (!qm::platform::write_all(1, std::string_view(buf, static_cast<size_t>(n)))) return 3;
        }
    }
    if (cmd == "env") {
        const char* v = std::getenv(arg.c_str());
        // The "=" tells a variable set to nothing from one that is not set.
        say(v ? std::string("=") + v : "(unset)");
        return 0;
    }
    if (cmd == "args") {
        for (int i = 2; i < argc; ++i) say(argv[i]);
        return 0;
    }
    if (cmd == "nice") {
        errno = 0;
        say(std::to_string(::getpriority(PRIO_PROCESS, 0)));
        return 0;
    }
    if (cmd == "pdeathsig") {
        int sig = 0;
        ::prctl(PR_GET_PDEATHSIG, &sig);
        say(std::to_string(sig));
        return 0;
    }
    if (cmd == "sigpipe") {
        struct sigaction sa {};
        ::sigaction(SIGPIPE, nullptr, &sa);
        say(sa.sa_handler == SIG_IGN ? "ignored" : "not ignored");
        return 0;
    }
    if (cmd == "fds") {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            int fd = std::atoi(e.path().filename().c_str());
            if (fd > 2) ++n;
        }
        // With only 0, 1 and 2 inherited, the listing opens one more, so n is 1 and 0 is printed.
        say(std::to_string(n - 1)); // the listing's own descriptor
        return 0;
    }
    if (cmd == "sleep") {
        say("ready");
        hang();
    }
    if (cmd == "flood" || cmd == "stuck") {
        // Fills its output pipe; "flood" gives up when the reader goes away,
        // "stuck" then hangs on (and ignores the end of its input).
        std::string block(65536, 'x');
        for (;;) {
            // The write fails instead of killing the child because it was started with SIGPIPE
            // ignored.
            if (!qm::platform::write_all(1, block)) {
                if (cmd == "stuck") hang();
                return 4;
            }
        }
    }
    if (cmd == "grandchild") {
        qm::platform::SpawnOptions o;
        // Resolved here, because /proc/self/exe names the program of whichever process follows it,
        // which could be the exec helper.
        o.program = std::filesystem::canonical("/proc/self/exe");
        o.args = {"sleep"};
        // Keeps the grandchild's "ready" out of the pipe on which the parent reads the pid.
        o.stdout_mode = qm::platform::Stdio::null;
        auto child = qm::platform::spawn_process(o);
        if (!child) return 5;
        say(std::to_string(child->pid()));
        // Staying here keeps the handle alive; returning would drop it and end the grandchild
        // before the test kills this process.
        hang();
    }
    return 2;
}
