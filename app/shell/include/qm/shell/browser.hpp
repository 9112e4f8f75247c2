#pragma once
// Opening a web address in the user's browser through the desktop's opener,
// started with an argument vector (never through a shell) and waited for, so
// that a failure can say why.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::shell {

inline constexpr std::string_view browser_opener = "xdg-open";

// Runs the opener found first in `folders` with `url` as its one argument and
// waits for it to end. The error is the cause, for "[support] Cannot open
// browser: {}": the system's error text when the opener cannot be found or
// started ("xdg-open: No such file or directory"), or how it ended when it
// failed ("/usr/bin/xdg-open exited with status 3"); the opener's own
// messages go to standard error before it.
std::expected<void, std::string> open_in_browser(std::string_view url,
                                                 const std::vector<std::filesystem::path>& folders);

} // namespace qm::shell
