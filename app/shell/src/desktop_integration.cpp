/*
 * Registers the program with the user's desktop and shows progress on its launcher icon.
 * Registration builds a MIME package, a desktop entry and an icon in memory, writes those whose
 * bytes differ from the files on disk, and runs the database tools only after a change, so a
 * repeated start costs little more than three reads. It can run on a detached thread. Launcher
 * progress is separate: a session bus signal that names the same desktop file.
 */
#include "qm/shell/desktop_integration.hpp"

#include "qm/platform/atomic_file.hpp"
#include "qm/platform/process.hpp"
#include "qm/shell/search_path.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace qm::shell {

namespace {

// Strict check, one code point per turn: the lead byte gives the length n, and n - 1 continuation
// bytes must follow inside the text. Empty text passes.
bool valid_utf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        // Strips the length bits from the lead byte, then each continuation byte adds six bits.
        // For C3 A9: n = 2, C3 & 1F = 3, then (3 << 6) | 29 = E9 (all hexadecimal).
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// Quotes are left as they are, so the result suits element text but not attribute values.
std::string xml_escape(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// A localestring value: backslashes and line breaks escaped.
std::string entry_string(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// A file that cannot be opened reads as an empty string; the caller gets no error.
std::string read_all(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The callback gets the line without a newline; only the standard error path adds one.
void write_line(const AssociationSetup& setup, const std::string& line)
{
    if (setup.line) {
        setup.line(line);
        return;
    }
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

// Writes `bytes` to `path` unless it holds them already: 0 unchanged, 1 written, -errno refused.
int write_if_changed(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && read_all(path) == bytes)
        return 0;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return -ec.value();
    // Tests the folder, not the target: AtomicFile needs to create its file there, and this gives
    // a plain errno before anything is created.
    if (::access(path.parent_path().c_str(), W_OK) != 0)
        return -errno;
    // Cleared so that a failure below does not report a stale errno. If the failing call sets
    // none, EIO stands in, which keeps the result negative.
    errno = 0;
    auto file = platform::AtomicFile::create(path, 0644);
    if (!file)
        return -(errno ? errno : EIO);
    if (!file->write(bytes) || !file->commit())
        return -(errno ? errno : EIO);
    return 1;
}

// Output is discarded and a tool that does not start is ignored: the files are already written,
// and the caller has nothing to undo.
void run_tool(const std::filesystem::path& program, const std::filesystem::path& folder)
{
    platform::SpawnOptions options;
    options.program = program;
    options.args = {folder.string()};
    options.stdin_mode = platform::Stdio::null;
    options.stdout_mode = platform::Stdio::null;
    options.stderr_mode = platform::Stdio::null;
    options.die_with_parent = false;  // a database half-rebuilt helps nobody
    if (auto child = platform::spawn_process(options))
        child->stop(std::chrono::seconds(30));
}

// Sends without waiting for an answer, and does nothing when there is no session bus. The
// application address must carry the desktop file's name, since that is how a launcher matches the
// update to its icon.
void send_launcher_update(double progress, bool visible)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/quillmere/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << QStringLiteral("application://%1").arg(QString::fromUtf8(desktop_file_name.data(), desktop_file_name.size()))
           << properties;
    bus.send(signal);
}

} // namespace

// Applies two layers of escaping in order: first the quoting of an Exec argument, then the string
// rule on the quoted result. For /a$b% the first pass gives "/a\$b%%" and the second "/a\\$b%%",
// followed by %f for the file to open. An empty path, invalid UTF-8 or a control character gives
// EINVAL.
std::expected<std::string, int> desktop_exec_value(const std::filesystem::path& exe)
{
    const std::string& raw = exe.native();
    if (raw.empty() || !valid_utf8(raw))
        return std::unexpected(EINVAL);
    std::string quoted = "\"";
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return std::unexpected(EINVAL);
        // Inside double quotes: " ` $ \ take a backslash; % is a field code's mark.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The value is itself a string, whose own rule doubles every backslash.
    std::string value;
    for (const char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value + " %f";
}

std::string mime_package_xml(std::string_view comment)
{
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"{}\">\n"
        "    <comment>{}</comment>\n"
        "    <glob pattern=\"*.pdfqm\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n",
        project_mime_type, xml_escape(comment));
}

// The comment is escaped here, but exec goes in unchanged: it must come from desktop_exec_value,
// and escaping it again would double its backslashes.
std::string desktop_entry_text(std::string_view exec, std::string_view comment)
{
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Quillmere\n"
                       "Comment={}\n"
                       "Exec={}\n"
                       "Icon=quillmere\n"
                       "Terminal=false\n"
                       "Categories=Office;Presentation;\n"
                       "MimeType={};\n",
                       entry_string(comment), exec, project_mime_type);
}

// True only when at least one file was written. False covers both "all up to date" and "nothing
// could be written"; the refusals show up only as log lines.
bool register_file_association(const AssociationSetup& setup)
{
    if (setup.executable.empty() || setup.data_home.empty())
        return false;
    const auto exec = desktop_exec_value(setup.executable);
    if (!exec) {
        write_line(setup, fmt::format("[win] đăng ký .pdfqm lỗi {}", exec.error()));
        return false;
    }
    const auto mime = setup.data_home / "mime";
    const auto apps = setup.data_home / "applications";
    const struct {
        std::filesystem::path path;
        std::string bytes;
    } files[] = {
        {mime / "packages" / "quillmere.xml", mime_package_xml(setup.type_comment)},
        {apps / std::string(desktop_file_name), desktop_entry_text(*exec, setup.type_comment)},
        {setup.data_home / "icons" / "hicolor" / "scalable" / "apps" / "quillmere.svg", setup.logo_svg},
    };
    bool mime_changed = false, any_changed = false;
    // One refused file does not stop the others. Index 0 must stay the MIME package, because
    // mime_changed is taken from that position.
    for (size_t i = 0; i < std::size(files); ++i) {
        const int r = write_if_changed(files[i].path, files[i].bytes);
        if (r < 0) {
            write_line(setup, fmt::format("[win] đăng ký .pdfqm lỗi {}", -r));
            continue;
        }
        any_changed = any_changed || r == 1;
        mime_changed = mime_changed || (i == 0 && r == 1);
    }
    if (mime_changed)
        if (auto tool = find_on_path(setup.path, "update-mime-database"); !tool.empty())
            run_tool(tool, mime);
    // Runs after any written file, even when only the icon changed. A tool missing from the search
    // path is skipped silently.
    if (any_changed)
        if (auto tool = find_on_path(setup.path, "update-desktop-database"); !tool.empty())
            run_tool(tool, apps);
    return any_changed;
}

// The setup is moved into the thread, so it outlives the caller. Its line callback then runs on
// that thread, and the result is dropped.
void start_file_association(AssociationSetup setup)
{
    std::thread([setup = std::move(setup)] { register_file_association(setup); }).detach();
}

void launcher_progress(double fraction) { send_launcher_update(fraction, true); }

void launcher_progress_clear() { send_launcher_update(0.0, false); }

} // namespace qm::shell
