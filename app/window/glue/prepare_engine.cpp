// Registration of the UI's QML types, fonts and import path.
//
// How C++ types reach the markup (follow this when adding one):
// - Each window feature's glue/ (and the bridge, app/bridge) is the C++ half of
//   its QML module ("Quillmere.<Feature>", see cmake/QmUi.cmake): singletons
//   and items carry QML_ELEMENT (+ QML_SINGLETON with a static
//   create(QQmlEngine*, QJSEngine*)) in a header of that folder.
// - Quick items in renderer/ carry QML_ELEMENT and appear under
//   "Quillmere.Renderer" (import Quillmere.Renderer); adding a header and a
//   source to renderer/ is all it takes.
// - All modules are static libraries without plugins; prepare_engine() calls
//   their generated registration functions once per process (the build writes
//   their list), so no plugin loading is involved. Any engine that loads our
//   markup goes through it.
#include "qm/ui/app_window.hpp"

#include "qm/renderer/register.hpp"
#include "start_up.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QGuiApplication>
#include <QResource>
#include <fontconfig/fontconfig.h>
#include <QQmlEngine>
#include <mutex>
#include <system_error>
#include <thread>

// The build lists every module declared with qm_ui_module().
#define QM_UI_MODULE(name) extern void qml_register_types_##name();
#include "qm_ui_modules.inc"
#undef QM_UI_MODULE

namespace qm::ui {

namespace {

// Registered in this order: the faces the UI uses.
constexpr const char* font_files[] = {
    ":/qm/fonts/Baloo2-Bold.ttf",          ":/qm/fonts/Baloo2-Medium.ttf",
    ":/qm/fonts/BeVietnamPro-Bold.ttf",    ":/qm/fonts/BeVietnamPro-Medium.ttf",
    ":/qm/fonts/BeVietnamPro-Regular.ttf", ":/qm/fonts/BeVietnamPro-SemiBold.ttf",
    ":/qm/fonts/NotoSansMono-Bold.ttf",    ":/qm/fonts/NotoSansMono-Regular.ttf",
};

// The fonts are registered on a thread of their own (the font database is
// thread-safe): setting up fontconfig and reading the faces take longer than
// making the engine and loading the window's markup, which they run beside.
// Nothing lays out text before finish_font_registration() has waited for it.
// The program starts it as soon as the application object is made
// (begin_font_setup); not earlier, as that object still writes the
// environment fontconfig reads.
// Never destroyed: the thread may still run when the process ends early.
struct FontState {
    std::mutex mutex;  // held while joining, so the thread never takes it
    std::thread thread;
    bool begun = false;  // the thread started, or the fonts registered here
    bool done = false;
    const char* failed_font = nullptr;  // written by the thread, read after the join
};

FontState& fonts()
{
    static FontState* state = new FontState;
    return *state;
}

// Added as the resource's own bytes, not by its name: Qt would copy a named
// resource whole, here and again on each thread that makes a face of it; the
// bytes in the program's image are read in place, and only the tables a face
// uses are touched.
int add_font(const char* file)
{
    const QString name = QString::fromLatin1(file);
    const QResource resource(name);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.size() > 0)
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())));
    return QFontDatabase::addApplicationFont(name);
}

void register_fonts()
{
    for (const char* file : font_files) {
        if (add_font(file) < 0) {
            fonts().failed_font = file;
            return;
        }
    }
    // Qt's list of families, made on first use: here rather than on the
    // thread that lays out the first text.
    (void)QFontDatabase::families();
}

void font_thread_main()
{
    FcInit();
    register_fonts();
}

// The faces of the texts the first frame shows (the window's tests read the
// shown texts against this list). Their engines are the first text layout's
// largest cost; made while the type loader reads the markup, that time is
// spent while this thread would otherwise only wait.
constexpr StartFace start_face_list[] = {
    {"Baloo 2", 20, 700},         {"Be Vietnam Pro", 12, 500}, {"Be Vietnam Pro", 13, 400},
    {"Be Vietnam Pro", 13, 500},  {"Be Vietnam Pro", 13, 600}, {"Be Vietnam Pro", 13, 700},
    {"Be Vietnam Pro", 14, 600},  {"Be Vietnam Pro", 14, 700}, {"Noto Sans Mono", 12, 500},
    {"Noto Sans Mono", 12, 600},  {"Noto Sans Mono", 12, 700}, {"Noto Sans Mono", 13, 600},
};

} // namespace

std::span<const StartFace> start_faces() { return start_face_list; }

void make_start_faces(const std::function<void()>& between)
{
    // A layout, as a text item makes one: the engine, its shaper and the
    // metrics the items ask for first.
    for (const StartFace& face : start_face_list) {
        QFont font(QString::fromLatin1(face.family));
        font.setPixelSize(face.pixel_size);
        font.setWeight(static_cast<QFont::Weight>(face.weight));
        QTextLayout layout(QStringLiteral("Ag"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        (void)QFontMetricsF(font).height();
        between();
    }
}

void begin_font_registration()
{
    // The font database needs the application object (create checks it).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    FontState& state = fonts();
    std::lock_guard lock(state.mutex);
    if (state.begun)
        return;
    state.begun = true;
    try {
        state.thread = std::thread(font_thread_main);
    } catch (const std::system_error&) {
        register_fonts();  // no thread: here, as before
    }
}

void begin_font_setup() { begin_font_registration(); }

void finish_font_registration()
{
    begin_font_registration();
    FontState& state = fonts();
    std::lock_guard lock(state.mutex);
    if (state.done)
        return;
    if (state.thread.joinable())
        state.thread.join();
    state.done = true;
    if (state.failed_font)
        qFatal("cannot register the embedded font %s", state.failed_font);
    QFont font(QStringLiteral("Be Vietnam Pro"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

void register_engine_types(QQmlEngine& engine)
{
    static std::once_flag once;
    std::call_once(once, [] {
#define QM_UI_MODULE(name) qml_register_types_##name();
#include "qm_ui_modules.inc"
#undef QM_UI_MODULE
        qm::renderer::register_qml_types();
    });
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void prepare_engine(QQmlEngine& engine)
{
    begin_font_registration();
    register_engine_types(engine);
    finish_font_registration();
}

} // namespace qm::ui
