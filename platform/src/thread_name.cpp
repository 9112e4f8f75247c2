#include "qm/platform/thread_name.hpp"

#include <algorithm>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::platform {
namespace {
thread_local std::string t_full_name;
}

namespace {
// The kernel keeps 15 bytes plus the terminator; cut on a UTF-8 boundary.
std::string kernel_name(std::string_view name) {
    size_t cut = std::min<size_t>(name.size(), 15);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}
}  // namespace

void set_thread_name(std::string_view name) {
    t_full_name.assign(name);
    pthread_setname_np(pthread_self(), kernel_name(name).c_str());
}

void set_thread_name(std::thread& thread, std::string_view name) {
    if (thread.joinable()) pthread_setname_np(thread.native_handle(), kernel_name(name).c_str());
}

std::string current_thread_name() {
    if (!t_full_name.empty()) return t_full_name;
    char buf[32] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) == 0) return buf;
    return {};
}

int nice_value(Priority p) {
    switch (p) {
    case Priority::idle: return 19;
    case Priority::below_normal: return 10;
    case Priority::normal: return 0;
    case Priority::above_normal: return -5;
    }
    return 0;
}

bool set_thread_priority(int nice) {
    // On Linux the nice value belongs to the thread (its task id), not the process.
    auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, tid, nice) == 0;
}

bool set_thread_priority(Priority p) { return set_thread_priority(nice_value(p)); }

} // namespace qm::platform
