// The guard every UI test runs under: a QML warning fails the running case
// unless the case declared it, and a case that listens to the messages itself
// leaves the guard in place.
#include "qm/qml_guard/qml_guard.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using qm::qml_guard::ExpectedQmlWarning;
using qm::qml_guard::MessageTap;

// An object and the engine that made it, the object going first. An engine
// kept for the process's life would hold its script heap to the end, where
// the leak checker sees what only that heap points to as lost.
struct Made {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> object;
};

Made make(const QByteArray& markup)
{
    qm::ui_testing::app();
    Made made{std::make_unique<QQmlEngine>(), nullptr};
    QQmlComponent component(made.engine.get());
    component.setData(markup, QUrl(QStringLiteral("qrc:/qm_test/Scratch.qml")));
    made.object.reset(component.create());
    EXPECT_NE(made.object, nullptr) << component.errorString().toStdString();
    return made;
}

// Two sizes that each follow the other: the engine reports a binding loop.
void make_binding_loop() { make("import QtQuick\nItem { width: height + 1; height: width + 1 }"); }

// A handler that writes a read-only property.
void write_read_only()
{
    make("import QtQuick\nItem { readonly property int fixed: 1; Component.onCompleted: fixed = 2 }");
}

TEST(QmlGuard, BindingLoopFailsTheCase)
{
    EXPECT_NONFATAL_FAILURE(make_binding_loop(), "Binding loop detected");
}

TEST(QmlGuard, DeclaredWarningPasses)
{
    ExpectedQmlWarning expected(QStringLiteral("Binding loop detected"));
    make_binding_loop();
    EXPECT_GE(expected.seen(), 1);
}

TEST(QmlGuard, OnlyTheDeclaredTextIsAccepted)
{
    ExpectedQmlWarning expected(QStringLiteral("Binding loop detected"));
    make_binding_loop();
    EXPECT_NONFATAL_FAILURE(write_read_only(), "Cannot assign to read-only property");
}

TEST(QmlGuard, ADeclaredWarningThatNeverComesFails)
{
    EXPECT_NONFATAL_FAILURE({ ExpectedQmlWarning expected(QStringLiteral("Binding loop detected")); }, "never came");
}

TEST(QmlGuard, HoldsWhileAndAfterATapListens)
{
    {
        // Made before the application: the guard goes in below it all the same.
        MessageTap tap(QtWarningMsg);
        EXPECT_NONFATAL_FAILURE(make_binding_loop(), "Binding loop detected");
        EXPECT_TRUE(tap.lines().filter(QStringLiteral("Binding loop detected")).size() >= 1);
    }
    EXPECT_NONFATAL_FAILURE(make_binding_loop(), "Binding loop detected");
}

TEST(QmlGuard, HoldsAfterAHandlerIsSwappedAndPutBack)
{
    static int seen = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++seen; });
    qInstallMessageHandler(previous);
    EXPECT_NONFATAL_FAILURE(make_binding_loop(), "Binding loop detected");
    EXPECT_EQ(seen, 0);
}

TEST(QmlGuard, ComesBackAfterAHandlerThatDroppedIt)
{
    // What a case that "restored" Qt's default handler did; each case start
    // puts the guard back the same way.
    qInstallMessageHandler(nullptr);
    qm::qml_guard::install();
    EXPECT_NONFATAL_FAILURE(make_binding_loop(), "Binding loop detected");
}

TEST(QmlGuard, WhatCountsAsAQmlWarning)
{
    struct Case {
        QtMsgType type;
        const char* category;
        const char* file;
        const char* text;
        bool counts;
    };
    const Case cases[] = {
        {QtWarningMsg, "qml", nullptr, "console.warn line", true},
        {QtWarningMsg, "js", nullptr, "TypeError: Cannot read property 'x' of null", true},
        {QtWarningMsg, "qt.qml.binding.removal", nullptr, "a binding was removed", true},
        {QtCriticalMsg, "default", nullptr, "qrc:/qt/qml/Quillmere/Window/AppWindow.qml:12:5: ReferenceError: x is not defined", true},
        {QtWarningMsg, "default", "qrc:/qt/qml/Quillmere/Menus/FileMenu.qml", "some text", true},
        {QtWarningMsg, "default", nullptr, "QQmlComponent: Component is not ready", true},
        {QtWarningMsg, "default", nullptr, "<Unknown File>: Cannot assign to read-only property", true},
        {QtDebugMsg, "qml", nullptr, "console.log line", false},
        {QtInfoMsg, "qt.qml.binding.removal", nullptr, "a binding was removed", false},
        {QtWarningMsg, "default", nullptr, "QStandardPaths: XDG_RUNTIME_DIR not set", false},
        {QtWarningMsg, "qt.qpa.fonts", nullptr, "font not found", false},
    };
    for (const Case& c : cases) {
        const QMessageLogContext context(c.file, 1, nullptr, c.category);
        EXPECT_EQ(qm::qml_guard::is_qml_warning(c.type, context, QString::fromUtf8(c.text)), c.counts)
            << c.category << ": " << c.text;
    }
}

} // namespace
