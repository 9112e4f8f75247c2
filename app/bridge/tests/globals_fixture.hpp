#pragma once
// A fresh engine prepared for the UI module, with its singletons reachable the
// way the markup reaches them.

#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>
#include <memory>

namespace qm::ui::test {

class GlobalsFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ui_testing::app();
        engine = std::make_unique<QQmlEngine>();
        prepare_engine(*engine);
    }
    void TestBody() override {}

    UiGlobals& globals() { return UiGlobals::of(*engine); }

    // Evaluates the singleton `name` in markup and returns the object it gives.
    QObject* from_markup(const char* name)
    {
        QQmlComponent component(engine.get());
        component.setData(QByteArray("import QtQml\nimport Quillmere.Bridge\nQtObject { readonly property QtObject it: ") +
                              name + "\n}",
                          QUrl(QStringLiteral("qrc:/qm_test/Probe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        if (!probe) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        return probe->property("it").value<QObject*>();
    }
    QObject* bridge_from_markup() { return from_markup("AppBridge"); }

    // Builds a component from markup text (with the module imported) and
    // keeps it alive for the test.
    QObject* make(const QByteArray& body)
    {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Quillmere.Bridge\n" + body, QUrl(QStringLiteral("qrc:/qm_test/Made.qml")));
        QObject* object = component.create();
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        made.emplace_back(object);
        return object;
    }

    std::vector<std::unique_ptr<QObject>> made;
    std::unique_ptr<QQmlEngine> engine;

    ~GlobalsFixture() override
    {
        made.clear();
        engine.reset();
    }
};

} // namespace qm::ui::test
