#pragma once
#include <string>
#include <thread>
#include <string_view>

namespace qm::platform {

// Names the calling thread: the kernel gets the first 15 bytes, log lines the full name
// (kept thread_local).
void set_thread_name(std::string_view name);
// Gives another thread its kernel name at once, so that its starter need not
// wait for it to name itself; the full name stays the thread's own to set.
void set_thread_name(std::thread& thread, std::string_view name);
// The full name given by set_thread_name, else the kernel's name of the thread.
std::string current_thread_name();

enum class Priority { idle, below_normal, normal, above_normal };

// idle 19, below normal 10, normal 0, above normal -5.
int nice_value(Priority p);

// Sets the calling thread's nice value; false (and nothing changed) when not permitted.
bool set_thread_priority(int nice_value);
bool set_thread_priority(Priority p);

} // namespace qm::platform
