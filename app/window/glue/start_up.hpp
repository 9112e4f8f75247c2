#pragma once
// The parts of prepare_engine that AppWindow::create spreads over its own
// start-up, so that the fonts are read while the markup loads.

class QQmlEngine;

namespace qm::ui {

// Starts registering the embedded fonts on a thread (once per process).
void begin_font_registration();
// Waits for the fonts and makes the UI's face the application font (once).
void finish_font_registration();
// Registers the UI's QML types (once per process) and adds the import path.
void register_engine_types(QQmlEngine& engine);

} // namespace qm::ui
