#pragma once
// The shell's QM_ switches, taken once from the configuration record.
#include <cstdint>
#include <optional>
#include <string>

namespace qm::platform {
class Config;
}

namespace qm::shell {

struct ShellSwitches {
    bool stderr_direct = false;            // QM_STDERR_DIRECT set: no forwarding pipe
    bool mem_log = false;                  // QM_MEM_LOG set
    bool slow_render = false;              // QM_SLOW_RENDER set
    std::optional<std::string> settings;   // QM_SETTINGS
    std::optional<std::string> fix_command_dir;  // QM_FIX_COMMAND_DIR (set, any value)
    bool input_fix_test = false;           // QM_INPUT_FIX_TEST exactly "1"
    // Paths that replace a dialog count only when not empty.
    std::optional<std::string> test_open;
    std::optional<std::string> test_open_pdf;
    std::optional<std::string> test_save;
    std::optional<std::string> test_export_pdf;
    std::optional<std::string> test_export_img;
    std::optional<std::string> test_export_usb;
    std::optional<std::string> test_export_mp4;
    bool test_presenter = false;           // QM_TEST_PRESENTER set
    bool pres_diag = false;                // QM_PRES_DIAG set
    // Test hooks of this build (listed in --help).
    std::optional<int64_t> test_quit_ms;   // QM_TEST_QUIT_MS: quit the loop after N ms
    std::optional<std::string> test_panic; // QM_TEST_PANIC: "terminate" or "qfatal" once the loop runs
    std::optional<int64_t> test_draft_ms;  // QM_TEST_DRAFT_MS: the draft period in ms (at least 1) instead of 60 s
    bool test_ui_cpu_time = false;         // QM_TEST_UI_CPU_TIME set: "[ui-slow]" counts the UI thread's CPU time
};

ShellSwitches read_shell_switches(const qm::platform::Config& cfg);

} // namespace qm::shell
