#pragma once
// Values the program knows before it makes its main window (the language,
// the document's status, ...): given to the bridge of the next window tree
// made, before its markup reads them. Set afterwards, each would evaluate
// again every binding that read the initial value. UI thread.
#include <functional>

namespace qm::ui {

class AppBridge;

// `fill` runs once, on the bridge of the next set of singletons made.
void set_bridge_start(std::function<void(AppBridge&)> fill);

} // namespace qm::ui
