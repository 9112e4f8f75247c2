#pragma once
// Fatal errors leave a "PANIC …" line in the launch log before the program ends:
// uncaught exceptions (the terminate handler) and Qt's fatal messages.
#include <string_view>

namespace qm::shell {

// Installs the terminate handler and Qt's message handler, keeping the
// previous ones, which still run after the line is written. Call once.
void install_panic_hook();

// Ends the program: "PANIC <message>" to the launch log, the message to
// standard error, then abort.
[[noreturn]] void fatal(std::string_view message);

} // namespace qm::shell
