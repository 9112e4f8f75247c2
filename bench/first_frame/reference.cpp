// The reference for the first frame: a bare Qt Quick window (one QML Window of
// the program's default size, nothing in it) drawn once by the same Qt;
// "[perf] first frame" on standard error when the first frame is swapped,
// then it quits.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 800; visible: true; color: \"#f4f6fa\" }");
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        std::fputs("[perf] first frame\n", stderr);
        std::fflush(stderr);
        QCoreApplication::quit();
    }, Qt::QueuedConnection);
    return app.exec();
}
