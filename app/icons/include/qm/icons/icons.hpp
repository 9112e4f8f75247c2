#pragma once
#include <QString>

namespace qm::icons {

// Resource path of a UI icon by name ("plus", "logo"); the file exists only
// when the name is listed in app/icons/icons.txt (or is the logo).
QString icon_path(const QString& name);

}  // namespace qm::icons
