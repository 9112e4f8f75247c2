// The references for the first frame, each a window of the program's default
// size with nothing in it, drawn once by the same Qt; "[perf] first frame" on
// standard error when the first frame is swapped, then it quits.
//   QM_REF_LEVEL 0  a bare Qt Quick window (the goal's reference);
//   QM_REF_LEVEL 1  the same, with every shared library the program needs
//                   at start loaded first and the program's application
//                   object (QApplication: its file dialogs are widgets);
//   QM_REF_LEVEL 2  level 1, with the program's QML types registered and
//                   every module its markup imports imported by the window.
//   QM_REF_LEVEL 3  level 1 with the program's fonts, showing the scene file
//                   named by QM_REF_SCENE: the program's first frame written
//                   as Qt's own items with fixed values (QM_SCENE_DUMP), so
//                   what a window that looks like ours costs the toolkit.
// What lies between two levels is the toolkit's and the libraries' share;
// what lies above level 2 is the program's own.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if QM_REF_LEVEL >= 1
#include <QApplication>

#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#endif

#if QM_REF_LEVEL == 3
#include "qm/ui/app_window.hpp"

#include <QImage>
#include <QUrl>
#include <cstdlib>
#endif

#if QM_REF_LEVEL == 2
#include "qm/renderer/register.hpp"

#define QM_UI_MODULE(name) extern void qml_register_types_##name();
#include "qm_ui_modules.inc"
#undef QM_UI_MODULE
#endif

namespace {

#if QM_REF_LEVEL >= 1
// The libraries the program names in its dynamic section (DT_NEEDED): read
// from the built program itself, so the list follows its link line. Only the
// headers and the dynamic section are read (the file carries its debug data).
std::vector<std::string> needed_libraries(const char* program)
{
    std::vector<std::string> out;
    std::ifstream in(program, std::ios::binary);
    const auto read_at = [&in](std::size_t offset, std::size_t size) {
        std::string bytes(size, '\0');
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        return in ? bytes : std::string();
    };
    Elf64_Ehdr eh{};
    const std::string head = read_at(0, sizeof eh);
    if (head.size() != sizeof eh || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0)
        return out;
    std::memcpy(&eh, head.data(), sizeof eh);
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    const std::string table = read_at(eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    if (table.size() != sections.size() * sizeof(Elf64_Shdr))
        return out;
    std::memcpy(sections.data(), table.data(), table.size());
    for (const auto& section : sections) {
        if (section.sh_type != SHT_DYNAMIC || section.sh_link >= sections.size())
            continue;
        const auto& names = sections[section.sh_link];
        const std::string strings = read_at(names.sh_offset, names.sh_size) + '\0';
        const std::string entries = read_at(section.sh_offset, section.sh_size);
        std::vector<Elf64_Dyn> dyn(entries.size() / sizeof(Elf64_Dyn));
        std::memcpy(dyn.data(), entries.data(), dyn.size() * sizeof(Elf64_Dyn));
        for (const auto& entry : dyn) {
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.size())
                out.emplace_back(strings.c_str() + entry.d_un.d_val);
        }
    }
    return out;
}
#endif

#if QM_REF_LEVEL == 2
// Every module the program's markup imports (written by the build from it).
const char* const window_markup =
#include "first_frame_imports.inc"
    "Window { width: 1440; height: 820; visible: true; color: \"#f4f6fa\" }";
#else
const char* const window_markup =
    "import QtQuick\nWindow { width: 1440; height: 820; visible: true; color: \"#f4f6fa\" }";
#endif

}  // namespace

int main(int argc, char** argv)
{
#if QM_REF_LEVEL >= 1
    // The program beside this reference; its libraries are loaded the way the
    // loader would (lazily bound, global), before anything else runs.
    std::string program = argv[0];
    program = program.substr(0, program.find_last_of('/') + 1) + "quillmere";
    const auto libraries = needed_libraries(program.c_str());
    if (libraries.empty()) {
        std::fprintf(stderr, "no libraries read from %s\n", program.c_str());
        return 1;
    }
    for (const auto& name : libraries)
        if (!dlopen(name.c_str(), RTLD_LAZY | RTLD_GLOBAL)) {
            std::fprintf(stderr, "cannot load %s: %s\n", name.c_str(), dlerror());
            return 1;
        }
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    QQmlApplicationEngine engine;
#if QM_REF_LEVEL == 2
#define QM_UI_MODULE(name) qml_register_types_##name();
#include "qm_ui_modules.inc"
#undef QM_UI_MODULE
    qm::renderer::register_qml_types();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
#endif
#if QM_REF_LEVEL == 3
    const char* scene = std::getenv("QM_REF_SCENE");
    if (!scene || !*scene) {
        std::fputs("QM_REF_SCENE names no scene file\n", stderr);
        return 1;
    }
    qm::ui::prepare_engine(engine);  // the fonts, as the program registers them
    engine.load(QUrl::fromLocalFile(QString::fromLocal8Bit(scene)));
#else
    engine.loadData(window_markup);
#endif
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    // At the swap itself, as the program times it (the render thread's under
    // the threaded loop; the quit goes to the UI thread).
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&app] {
        std::fputs("[perf] first frame\n", stderr);
        std::fflush(stderr);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }, Qt::DirectConnection);
#if QM_REF_LEVEL == 3
    // A look at the scene (QM_REF_GRAB=file.png), beside the program's.
    if (const char* grab = std::getenv("QM_REF_GRAB"); grab && *grab) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, grab] {
            window->grabWindow().save(QString::fromLocal8Bit(grab));
        }, static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
#endif
    return app.exec();
}
