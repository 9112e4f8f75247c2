// The file type, the application entry and the launcher progress, in a private sandbox.
#include <gtest/gtest.h>

#include "qm/platform/process.hpp"
#include "qm/shell/desktop_integration.hpp"

#include <qm/fixtures/temp_dir.hpp>
#include "qm/fixtures/read_file.hpp"

#include <QCoreApplication>
#include <QMimeDatabase>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qm::shell;
using qm::fixtures::slurp;

namespace {

std::vector<fs::path> system_path() { return {"/usr/local/bin", "/usr/bin", "/bin"}; }

// The executable path holds both a space and a double quote, so each registration made with this
// setup also exercises the quoting of the Exec line. The callback keeps the lines pointer, so the
// vector must outlive the setup.
AssociationSetup setup_in(const fs::path& home, std::vector<std::string>* lines)
{
    AssociationSetup s;
    s.data_home = home;
    s.executable = "/opt/Quill mere/bin/quill\"mere";
    s.type_comment = "Quillmere project";
    s.logo_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\"/>";
    s.path = system_path();
    s.line = [lines](const std::string& l) { lines->push_back(l); };
    return s;
}

// Runs a program to its end; its exit code, or -1.
int run(const fs::path& program, const std::vector<std::string>& args, std::string* out = nullptr)
{
    qm::platform::SpawnOptions o;
    o.program = program;
    o.args = args;
    o.stdout_mode = out ? qm::platform::Stdio::pipe : qm::platform::Stdio::null;
    o.stderr_mode = out ? qm::platform::Stdio::pipe : qm::platform::Stdio::null;
    o.die_with_parent = false;
    auto child = qm::platform::spawn_process(o);
    if (!child)
        return -1;
    if (out) {
        // The pipes are read before wait is called, because a child blocked on a full pipe would
        // not exit. Each inner loop runs until read reports end of file or an error.
        for (int fd : {child->stdout_fd(), child->stderr_fd()}) {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0)
                out->append(buf, static_cast<size_t>(n));
        }
    }
    return child->wait().code;
}

} // namespace

// Two layers of escaping meet in the expected values. Quoting the argument turns a double quote
// into \" and a backslash into \\, then the entry file's string rules double each backslash,
// giving \\" and \\\\. A percent sign is doubled because a single one starts a field code such as
// %f.
TEST(DesktopEntry, ExecQuotesAndEscapes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/quillmere", R"("/usr/bin/quillmere" %f)"},
        {"/opt/Quill mere/q", R"("/opt/Quill mere/q" %f)"},
        {"/opt/a\"b/q", R"("/opt/a\\"b/q" %f)"},
        {"/opt/a\\b/q", R"("/opt/a\\\\b/q" %f)"},
        {"/opt/$HOME`x`/q", R"("/opt/\\$HOME\\`x\\`/q" %f)"},
        {"/opt/100%/q", R"("/opt/100%%/q" %f)"},
    };
    for (const auto& [exe, value] : cases)
        EXPECT_EQ(desktop_exec_value(exe), std::string(value)) << exe;
    // A line break, a byte that cannot occur in UTF-8, an overlong encoding of the slash and an
    // empty path are each refused with EINVAL.
    for (const char* bad : {"/opt/a\nb/q", "/opt/\xff/q", "/opt/\xc0\xaf/q", ""})
        EXPECT_EQ(desktop_exec_value(bad), std::unexpected(EINVAL)) << bad;
}

// The first registration into an empty data folder reports true and logs nothing; the same setup
// again reports false. The checks in between read back the entry, the icon and the type
// description.
TEST(DesktopEntry, WrittenOnceAndAcceptedByTheTools)
{
    qm::fixtures::TempDir dir("assoc");
    std::vector<std::string> lines;
    const auto s = setup_in(dir.path(), &lines);
    EXPECT_TRUE(register_file_association(s));
    EXPECT_TRUE(lines.empty());
    const fs::path entry = dir.path() / "applications" / "quillmere.desktop";
    const std::string text = slurp(entry);
    // Read without the C++ escapes, the file holds quill\\"mere between the quotes, the doubly
    // escaped form of the one quote in the path.
    EXPECT_NE(text.find("Exec=\"/opt/Quill mere/bin/quill\\\\\"mere\" %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=application/x-quillmere-project;\n"), std::string::npos);
    EXPECT_NE(text.find("Icon=quillmere\n"), std::string::npos);
    EXPECT_EQ(slurp(dir.path() / "icons/hicolor/scalable/apps/quillmere.svg"), s.logo_svg);
    const std::string xml = slurp(dir.path() / "mime/packages/quillmere.xml");
    EXPECT_NE(xml.find("<comment>Quillmere project</comment>"), std::string::npos);
    EXPECT_NE(xml.find("<glob pattern=\"*.pdfqm\"/>"), std::string::npos);
    EXPECT_FALSE(register_file_association(s));  // nothing changed, nothing written

    // The validator runs only where it is installed. Its output is searched as well as its exit
    // code, so a message holding "error" fails the test even when the exit code is 0.
    if (::access("/usr/bin/desktop-file-validate", X_OK) == 0) {
        std::string out;
        EXPECT_EQ(run("/usr/bin/desktop-file-validate", {entry.string()}, &out), 0) << out;
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
    }
}

TEST(DesktopEntry, AFreshMimeDatabaseKnowsTheType)
{
    qm::fixtures::TempDir dir("assoc-mime");
    std::vector<std::string> lines;
    ASSERT_TRUE(register_file_association(setup_in(dir.path(), &lines)));
    // Qt reads the data folders on first use, so this process's database is fresh.
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static. An instance made by an earlier test in the process is reused, since only one may
    // exist.
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    QMimeDatabase db;
    // MatchExtension goes by the name alone, so x.pdfqm need not exist.
    EXPECT_EQ(db.mimeTypeForFile("x.pdfqm", QMimeDatabase::MatchExtension).name().toStdString(),
              "application/x-quillmere-project");
}

// A plain file stands where the applications folder belongs, so the entry fails with ENOTDIR. The
// type description and the icon must still be written, which shows that one failing part does not
// stop the others.
TEST(DesktopEntry, AFileInTheWayIsRefusedWithItsErrno)
{
    qm::fixtures::TempDir dir("assoc-blocked");
    std::ofstream(dir.path() / "applications") << "not a folder";
    std::vector<std::string> lines;
    register_file_association(setup_in(dir.path(), &lines));
    EXPECT_EQ(lines, std::vector<std::string>{"[win] đăng ký .pdfqm lỗi " + std::to_string(ENOTDIR)});
    EXPECT_TRUE(fs::exists(dir.path() / "mime/packages/quillmere.xml"));
    EXPECT_TRUE(fs::exists(dir.path() / "icons/hicolor/scalable/apps/quillmere.svg"));

    lines.clear();
    auto bad = setup_in(dir.path(), &lines);
    // The blocking file is still there, yet EINVAL is expected and not ENOTDIR: the unusable path
    // is reported ahead of the folder. The other two files exist from the first call, so the
    // result is false.
    bad.executable = "/opt/a\nb/quillmere";
    EXPECT_FALSE(register_file_association(bad));
    EXPECT_EQ(lines, std::vector<std::string>{"[win] đăng ký .pdfqm lỗi " + std::to_string(EINVAL)});
}

// The update tools are looked for as a program is: a folder that has the
// tool's name is passed over, and a folder of PATH given relative to the
// working folder still finds it.
TEST(DesktopEntry, TheUpdateToolsAreFoundAsProgramsAre)
{
    qm::fixtures::TempDir dir("assoc-tools");
    const fs::path ran = dir.path() / "ran.txt";
    const fs::path tools = dir.path() / "tools";
    fs::create_directories(tools);
    fs::create_directories(dir.path() / "decoy" / "update-desktop-database");
    // The fake tool records its first argument, which shows both that it ran and which folder it
    // was given.
    std::ofstream(tools / "update-desktop-database") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << ran.string() << "'\n";
    ::chmod((tools / "update-desktop-database").c_str(), 0755);
    const fs::path was = fs::current_path();
    // The second case names its folder as just "tools", which resolves only from here. The former
    // working folder is put back after the loop.
    fs::current_path(dir.path());
    struct Case {
        const char* name;
        std::vector<fs::path> path;
    };
    const Case cases[] = {
        {"past a folder of that name", {dir.path() / "decoy", tools}},
        {"in a relative folder", {"tools"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own data folder, because registering into one that is already up to
        // date returns false.
        const fs::path home = dir.path() / "home" / c.name;
        std::vector<std::string> lines;
        auto s = setup_in(home, &lines);
        s.path = c.path;
        fs::remove(ran);
        EXPECT_TRUE(register_file_association(s));
        // The record is read straight after the call, so registration has to wait for the tool to
        // finish. The argument expected is the applications folder of this case's home.
        EXPECT_EQ(slurp(ran), (home / "applications").string());
    }
    fs::current_path(was);
}

// Starts a bus of its own with a monitor attached, points this process at it through the
// environment, and looks for the progress signal in the monitor's output. The desktop's real
// session bus is not involved.
TEST(LauncherProgress, PrivateBusSeesTheSignal)
{
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0 || ::access("/usr/bin/dbus-monitor", X_OK) != 0)
        GTEST_SKIP() << "no dbus-daemon";
    qm::fixtures::TempDir dir("bus");
    const std::string address = "unix:path=" + (dir.path() / "bus").string();
    const fs::path config = dir.path() / "session.conf";
    // The policy lets any client own names, send and eavesdrop; eavesdropping is what allows the
    // monitor to see signals not addressed to it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>"
                          << address
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    qm::platform::SpawnOptions daemon;
    daemon.program = "/usr/bin/dbus-daemon";
    // With --nofork the spawned child is the daemon itself, so the kill at the end reaches it.
    daemon.args = {"--config-file=" + config.string(), "--nofork"};
    daemon.stdout_mode = daemon.stderr_mode = qm::platform::Stdio::null;
    daemon.die_with_parent = false;
    auto bus = qm::platform::spawn_process(daemon);
    ASSERT_TRUE(bus) << bus.error();
    // The socket appears once the daemon is listening. 500 waits of 10 ms bound this at about 5
    // seconds.
    for (int i = 0; i < 500 && !fs::exists(dir.path() / "bus"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const fs::path seen = dir.path() / "monitor.txt";
    qm::platform::SpawnOptions monitor;
    monitor.program = "/usr/bin/dbus-monitor";
    monitor.args = {"--address", address, "interface='com.canonical.Unity.LauncherEntry'"};
    monitor.stdout_mode = qm::platform::Stdio::pipe;
    monitor.stderr_mode = qm::platform::Stdio::null;
    monitor.die_with_parent = false;
    auto mon = qm::platform::spawn_process(monitor);
    ASSERT_TRUE(mon) << mon.error();

    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // The monitor needs a moment to subscribe; send until it reports the signal (bounded).
    std::string out;
    // The descriptor is made non-blocking so that the read loop below stops when the pipe is empty
    // and the signal can be sent again. Blocking reads would hang there, because the monitor keeps
    // its end open.
    const int fd = mon->stdout_fd();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // At most 200 rounds of 25 ms, about 5 seconds. 0.25 is exact in binary, so the monitor's text
    // for it can be matched literally. If the signal never shows, the checks after the loop fail
    // and print what was seen.
    for (int i = 0; i < 200 && out.find("double 0.25") == std::string::npos; ++i) {
        launcher_progress(0.25);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
    }
    EXPECT_NE(out.find("member=Update"), std::string::npos) << out;
    EXPECT_NE(out.find("application://quillmere.desktop"), std::string::npos) << out;
    EXPECT_NE(out.find("double 0.25"), std::string::npos) << out;
    mon->kill();
    bus->kill();
}
