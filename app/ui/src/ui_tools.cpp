/*
 * Finds embedded markup files by component name and rounds numbers for the markup.
 */
#include "ui_tools.hpp"

#include <QFile>
#include <cmath>

namespace qm::ui {

QUrl UiTools::component_url(const QString& name) const
{
    if (name.isEmpty())
        return {};
    const QString path = QStringLiteral(":/qt/qml/Quillmere/Ui/") + name + QStringLiteral(".qml");
    if (!QFile::exists(path))
        return {};
    // QFile takes the ":/" form, while a URL needs "qrc:/".
    return QUrl(QStringLiteral("qrc") + path);
}

double UiTools::round_half_away(double value) const { return std::round(value); }

} // namespace qm::ui
