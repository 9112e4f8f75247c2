/*
 * Makes the QML module's types known by calling its registration function.
 */
#include "qm/renderer/register.hpp"

extern void qml_register_types_Quillmere_Renderer();

namespace qm::renderer {

void register_qml_types() { qml_register_types_Quillmere_Renderer(); }

} // namespace qm::renderer
