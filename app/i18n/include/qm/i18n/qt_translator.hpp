#pragma once
// Serves the markup's qsTr() texts from the same catalogue as tr(), so that one
// language switch changes the program's texts and the markup's together.
#include <QTranslator>

class QQmlEngine;

namespace qm::i18n {

class CatalogueTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source_text,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override;
};

// Sets the UI language flag, (un)installs the markup translation and asks the
// engine (when given) to re-evaluate every translated binding at once.
void switch_language(bool english, QQmlEngine* engine);

} // namespace qm::i18n
