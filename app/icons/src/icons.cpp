/*
 * Wraps a name into its resource path: "plus" becomes ":/qm/icons/plus.svg".
 */
#include "qm/icons/icons.hpp"

namespace qm::icons {

QString icon_path(const QString& name) { return QStringLiteral(":/qm/icons/") + name + QStringLiteral(".svg"); }

}  // namespace qm::icons
