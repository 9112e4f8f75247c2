#pragma once
// The parts of prepare_engine that AppWindow::create spreads over its own
// start-up, so that the fonts are read while the markup loads.

#include <functional>
#include <span>

class QQmlEngine;

namespace qm::ui {

// Starts registering the embedded fonts on a thread (once per process).
void begin_font_registration();
// Waits for the fonts and makes the UI's face the application font (once).
void finish_font_registration();
// Makes this thread's font engines for the faces the first frame's texts
// use (after finish_font_registration); Qt keeps font engines per thread.
void make_start_faces(const std::function<void()>& between);
// The faces make_start_faces makes: family, pixel size, weight.
struct StartFace {
    const char* family;
    int pixel_size;
    int weight;
};
std::span<const StartFace> start_faces();
// Registers the UI's QML types (once per process) and adds the import path.
void register_engine_types(QQmlEngine& engine);

} // namespace qm::ui
