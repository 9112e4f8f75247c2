#pragma once
// The renderer tests' application: one per process, offscreen unless the
// environment names a platform, made by whichever test asks first.
#include "qm/qml_guard/qml_guard.hpp"

#include <QGuiApplication>

#include <cstdlib>

namespace qm::renderer::testing {

inline QGuiApplication& offscreen_app() {
  static int argc = 3;
  static char name[] = "renderer_tests";
  static char flag[] = "-platform";
  static char offscreen[] = "offscreen";
  static char* argv[] = {name, flag, offscreen, nullptr};
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return *app;
  if (std::getenv("QT_QPA_PLATFORM")) argc = 1;
  auto* app = new QGuiApplication(argc, argv);
  qm::qml_guard::install();
  return *app;
}

}  // namespace qm::renderer::testing
