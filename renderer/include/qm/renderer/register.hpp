#pragma once
// The renderer's Quick items are registered with QML under "Quillmere.Renderer"
// (QML_ELEMENT in their headers). This makes the module's types known; it is
// called once per process by qm::ui::prepare_engine.

namespace qm::renderer {
void register_qml_types();
}
