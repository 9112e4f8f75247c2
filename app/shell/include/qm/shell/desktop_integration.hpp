#pragma once
// The program's place on a freedesktop desktop: the project file type
// (application/x-quillmere-project, *.pdfqm), the application entry that opens
// it and the logo, written under the user's data folder ($XDG_DATA_HOME) by a
// short thread at start, only when something changed; and the launcher
// progress shown on the program's task-bar entry during exports.
#include <cerrno>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::shell {

inline constexpr std::string_view project_mime_type = "application/x-quillmere-project";
inline constexpr std::string_view desktop_file_name = "quillmere.desktop";

// The Exec value: the executable quoted and escaped by the Desktop Entry rules,
// then " %f". A path with a newline or other control byte, or that is not
// UTF-8, gives EINVAL (it cannot be written in the file safely).
std::expected<std::string, int> desktop_exec_value(const std::filesystem::path& exe);
// The shared-mime-info package and the desktop entry, as written.
std::string mime_package_xml(std::string_view comment);
std::string desktop_entry_text(std::string_view exec, std::string_view comment);

struct AssociationSetup {
    std::filesystem::path data_home;          // $XDG_DATA_HOME (or ~/.local/share)
    std::filesystem::path executable;         // the running program
    std::string type_comment;                 // "Dự án Quillmere" in the language of the moment
    std::string logo_svg;                     // the logo's bytes
    std::vector<std::filesystem::path> path;  // the folders of PATH, for the update tools
    std::function<void(const std::string&)> line;  // default: standard error
};

// Writes the three files where they differ from what is there and then runs
// update-mime-database and update-desktop-database when found on the path.
// A refused write: "[win] đăng ký .pdfqm lỗi {errno}", and the next file is tried.
// Returns whether anything was written.
bool register_file_association(const AssociationSetup& setup);
// The same on a thread of its own (start-up).
void start_file_association(AssociationSetup setup);

// The launcher progress of the program's entry (com.canonical.Unity.LauncherEntry
// Update); nothing happens without a session bus.
void launcher_progress(double fraction);
void launcher_progress_clear();

} // namespace qm::shell
