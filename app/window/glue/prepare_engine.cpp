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

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <mutex>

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

void register_fonts()
{
    for (const char* file : font_files) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
            qFatal("cannot register the embedded font %s", file);
    }
    QFont font(QStringLiteral("Be Vietnam Pro"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

} // namespace

void prepare_engine(QQmlEngine& engine)
{
    static std::once_flag once;
    std::call_once(once, [] {
#define QM_UI_MODULE(name) qml_register_types_##name();
#include "qm_ui_modules.inc"
#undef QM_UI_MODULE
        qm::renderer::register_qml_types();
        register_fonts();
    });
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

} // namespace qm::ui
