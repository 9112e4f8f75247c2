/*
 * Answers Qt's translation requests from the table that tr() uses. switch_language sets the flag
 * first, then installs or removes the translator, and refreshes the engine last, so the
 * re-evaluated bindings already see the new language.
 */
#include "qm/i18n/qt_translator.hpp"

#include <QCoreApplication>
#include <QQmlEngine>

#include "qm/i18n/tr.hpp"

namespace qm::i18n {

QString CatalogueTranslator::translate(const char*, const char* source_text, const char*, int) const
{
    // An empty answer tells Qt "no translation": the markup keeps its Vietnamese source.
    if (!source_text || !english_ui())
        return {};
    const auto& table = translation_table();
    auto it = table.find(source_text);
    return it == table.end() ? QString() : QString::fromStdString(it->second);
}

// The base class counts as empty while it has no loaded .qm data; here the texts come from the
// table instead.
bool CatalogueTranslator::isEmpty() const { return false; }

void switch_language(bool english, QQmlEngine* engine)
{
    // Remembered between calls, so repeating the same language neither installs a second
    // translator nor removes one twice.
    static CatalogueTranslator* translator = nullptr;
    set_english_ui(english);
    auto* app = QCoreApplication::instance();
    if (app) {
        if (english && !translator) {
            translator = new CatalogueTranslator(app);
            QCoreApplication::installTranslator(translator);
        } else if (!english && translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
            translator = nullptr;
        }
    }
    if (engine)
        engine->retranslate();
}

} // namespace qm::i18n
