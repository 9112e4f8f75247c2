// Registration of the UI's QML types, fonts and import path.
//
// How C++ types reach the markup (follow this when adding one):
// - Singletons and items of this module (app/bridge, app/ui/src) carry
//   QML_ELEMENT (+ QML_SINGLETON with a static create(QQmlEngine*, QJSEngine*))
//   in a header listed in the qm_ui target; they appear under "Quillmere.Ui".
// - Quick items in renderer/ carry QML_ELEMENT and appear under
//   "Quillmere.Renderer" (import Quillmere.Renderer); adding a header and a
//   source to renderer/ is all it takes.
// - Both modules are static libraries without plugins; prepare_engine() calls
//   their generated registration functions once per process, so no plugin
//   loading is involved. Any engine that loads our markup goes through it.
#include "qm/ui/app_window.hpp"

#include "qm/renderer/register.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <mutex>

extern void qml_register_types_Quillmere_Ui();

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
        qml_register_types_Quillmere_Ui();
        qm::renderer::register_qml_types();
        register_fonts();
    });
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

} // namespace qm::ui
