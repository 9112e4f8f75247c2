/*
 * Runs a small markup object through a real engine and switches the language both ways. The same
 * object is read throughout, so the changed texts prove that live bindings are re-evaluated, not
 * just newly created ones.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include "qm/i18n/qt_translator.hpp"
#include "qm/i18n/tr.hpp"

namespace {
// QCoreApplication keeps referring to argc and argv, so both must outlive it and cannot be locals.
int g_argc = 1;
char g_arg0[] = "i18n_tests";
char* g_argv[] = {g_arg0, nullptr};
QCoreApplication& app()
{
    // Created on first use and never deleted, so it stays until the process ends.
    static QCoreApplication* a = new QCoreApplication(g_argc, g_argv);
    return *a;
}
} // namespace

TEST(CatalogueTranslator, MarkupTextsSwitchWithTheLanguage)
{
    app();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(import QtQml
QtObject {
    property string open: qsTr("Mở PDF")
    property string unknown: qsTr("Chữ chưa có trong bảng")
})", QUrl("qrc:/probe.qml"));
    std::unique_ptr<QObject> obj(component.create());
    ASSERT_TRUE(obj) << component.errorString().toStdString();

    EXPECT_EQ(obj->property("open").toString().toStdString(), "Mở PDF");
    qm::i18n::switch_language(true, &engine);
    EXPECT_TRUE(qm::i18n::english_ui());
    EXPECT_EQ(obj->property("open").toString().toStdString(), "Open PDF");
    EXPECT_EQ(obj->property("unknown").toString().toStdString(), "Chữ chưa có trong bảng");
    EXPECT_EQ(qm::i18n::tr("Mở PDF"), "Open PDF");

    // Also puts the process-wide flag back for tests that run later.
    qm::i18n::switch_language(false, &engine);
    EXPECT_FALSE(qm::i18n::english_ui());
    EXPECT_EQ(obj->property("open").toString().toStdString(), "Mở PDF");
    EXPECT_EQ(qm::i18n::tr("Mở PDF"), "Mở PDF");
}
