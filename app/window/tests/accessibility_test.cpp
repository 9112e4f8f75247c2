// What a screen reader finds in the started main window: every button, text
// and image of the top bar, the side panel and the slide strip, walked from
// the window's own accessible interface, by region, role and name.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/i18n/qt_translator.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

enum class Region { top, side, strip, other };

const char* region_name(Region r)
{
    switch (r) {
    case Region::top: return "top bar";
    case Region::side: return "side panel";
    case Region::strip: return "slide strip";
    case Region::other: break;
    }
    return "other";
}

// The band an item is drawn in, from the window's own band names.
Region region_of(QObject* object)
{
    for (auto* item = qobject_cast<QQuickItem*>(object); item; item = item->parentItem()) {
        const QString name = item->objectName();
        if (name == QLatin1String("top_band"))
            return Region::top;
        if (name == QLatin1String("side_band"))
            return Region::side;
        if (name == QLatin1String("bottom_band"))
            return Region::strip;
    }
    return Region::other;
}

QString role_name(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button: return QStringLiteral("button");
    case QAccessible::StaticText: return QStringLiteral("text");
    case QAccessible::Graphic: return QStringLiteral("image");
    default: return QStringLiteral("role %1").arg(int(role));
    }
}

struct Node {
    Region region;
    QAccessibleInterface* iface;
    QString role;
    QString name;
};

void collect(QAccessibleInterface* iface, std::vector<Node>& out)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        out.push_back({region_of(child->object()), child, role_name(child->role()), child->text(QAccessible::Name)});
        collect(child, out);
    }
}

// An entry the window should report. `own_child` marks what the layout makes
// under a condition or once per model row (a conditional cell, a repeated
// row, an icon cell that exists while its field has an icon): the rest is the
// window's fixed tree, which is counted against the design's numbers.
struct Expected {
    Region region;
    const char* role;
    QString name;
    bool own_child = false;
};

// One window for every case: it goes only after the last one. (A window
// taken down while the animations a language switch started still run leaves
// them to the next window's animation timer.)
class Accessibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        QAccessible::setActive(true);
        win = &qm::ui_testing::shown_window(1440, 820);
        win->window().resize(1440, 820);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        english(false);
        qm::ui::AppBridge& b = win->bridge();
        b.set_file_status(QStringLiteral("no file"));
        b.set_page_count(0);
        b.set_page_size_label(QString());
        b.mark_rows_a()->clear();
        b.pdf_page_rows()->clear();
        b.set_slide_count(1);
        b.slide_page_counts()->set_values({});
        b.slide_mark_counts()->set_values({});
        win->window().resize(1440, 820);
        QCoreApplication::processEvents();
    }

    void english(bool on)
    {
        qm::i18n::switch_language(on, &win->engine());
        win->bridge().set_ui_language(on ? 1 : 0);
        QCoreApplication::processEvents();
    }

    std::vector<Node> nodes() const
    {
        std::vector<Node> all;
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&win->window());
        EXPECT_NE(root, nullptr);
        if (root)
            collect(root, all);
        std::erase_if(all, [](const Node& n) { return n.region == Region::other; });
        return all;
    }

    // The first node of `region` with that role and name, or null.
    static const Node* node_of(const std::vector<Node>& all, Region region, const char* role, const QString& name)
    {
        const auto it = std::find_if(all.begin(), all.end(), [&](const Node& n) {
            return n.region == region && n.role == QLatin1String(role) && n.name == name;
        });
        return it == all.end() ? nullptr : &*it;
    }
    static int count_of(const std::vector<Node>& all, Region region, const char* role)
    {
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const Node& n) {
            return n.region == region && n.role == QLatin1String(role);
        }));
    }

    qm::ui::AppWindow* win = nullptr;
};

// "region role: name" lines, sorted, for a readable difference: the same
// lines of what the window reports (Node) and of what it should (Expected).
template <class Entry>
QStringList lines(const std::vector<Entry>& all)
{
    QStringList out;
    for (const Entry& e : all)
        out << QStringLiteral("%1 %2: %3").arg(QLatin1String(region_name(e.region)), QString(e.role), e.name);
    out.sort();
    return out;
}

std::vector<Expected> start_tree(bool english)
{
    const auto t = [english](const char* vi, const char* en) { return QString::fromUtf8(english ? en : vi); };
    const Region top = Region::top, side = Region::side, strip = Region::strip;
    std::vector<Expected> e = {
        // Top bar: brand, document status, the link buttons, theme and File.
        {top, "image", "Quillmere"},
        {top, "text", "Quill"},
        {top, "text", "mere"},
        {top, "image", ""},
        {top, "text", t("Chưa có tệp", "No file")},
        {top, "text", t("0 trang PDF", "PDF pages: 0")},
        {top, "button", "Feedback"},
        {top, "text", "Feedback"},
        {top, "button", "Join Discord"},
        {top, "text", "Join Discord"},
        {top, "button", "Help"},
        {top, "text", "Help"},
        {top, "button", t("Giao diện", "Theme")},
        {top, "image", ""},
        {top, "text", t("Giao diện: Sáng", "Theme: Light")},
        {top, "image", ""},
        {top, "button", t("Tệp", "File")},
        {top, "image", ""},
        {top, "text", t("Tệp", "File")},
        {top, "image", ""},
        // The add-page tile and the current-slide card's header.
        {top, "image", ""},
        {top, "text", t("Thêm trang PDF", "Add PDF page")},
        {top, "text", t("TRANG", "SLIDES")},
        {top, "text", "01"},
        {top, "text", "/ 01"},
        {top, "text", "00"},
        {top, "text", t("TRANG PDF", "PDF PAGES")},
        // The language buttons (one per row of the language list) and the
        // card's current-page title (while the slide has no page).
        {top, "button", t("Tiếng Việt", "Vietnamese"), true},
        {top, "text", "VI", true},
        {top, "button", t("Tiếng Anh", "English"), true},
        {top, "text", "EN", true},
        {top, "text", t("Slide này chưa có trang PDF", "No PDF pages on this slide yet"), true},
    };
    // Side panel: the twelve tools, the stroke section, the quick colours, the marks header.
    const char* tools[][2] = {{"Chọn", "Select"},   {"Bút", "Pen"},          {"Tô sáng", "Highlight"},
                              {"Đường", "Line"},    {"Mũi tên", "Arrow"},    {"Khung", "Frame"},
                              {"Elip", "Ellipse"},  {"Mây", "Cloud"},        {"Chữ", "Text"},
                              {"Ghi chú", "Notes"}, {"Chỉ điểm", "Pointer"}, {"Tẩy", "Eraser"}};
    for (const auto& tool : tools) {
        e.push_back({side, "button", t(tool[0], tool[1])});
        e.push_back({side, "image", ""});
        e.push_back({side, "text", t(tool[0], tool[1])});
    }
    e.push_back({side, "text", t("NÉT · MÀU", "STROKE · COLOR")});
    e.push_back({side, "button", t("Thuộc tính", "Properties")});
    e.push_back({side, "text", "3 px"});
    e.push_back({side, "image", ""});
    for (int i = 0; i < 6; ++i)
        e.push_back({side, "button", t("Chọn màu", "Pick color")});
    e.push_back({side, "text", t("ĐÁNH DẤU", "MARKS")});
    e.push_back({side, "text", "00"});
    e.push_back({side, "image", ""});  // the more-below chevron
    // The undo and clear buttons (cells of a rail 520 px tall or more) and the
    // empty marks list.
    e.push_back({side, "button", t("Hoàn tác", "Undo"), true});
    e.push_back({side, "image", "", true});
    e.push_back({side, "text", t("Hoàn tác", "Undo"), true});
    e.push_back({side, "button", t("Xoá hết", "Clear all"), true});
    e.push_back({side, "image", "", true});
    e.push_back({side, "text", t("Xoá hết", "Clear all"), true});
    e.push_back({side, "text", t("Chưa có đánh dấu.", "No marks yet."), true});
    // Slide strip: heading, add tile, the two fields, the pan row and its card, Present.
    const std::vector<Expected> band = {
        {strip, "text", t("TRANG", "SLIDES")},
        {strip, "button", t("Thêm trang trình chiếu", "Add slide")},
        {strip, "image", ""},
        {strip, "button", QString::fromUtf8("1920 × 1080 · 16:9")},
        {strip, "image", ""},
        {strip, "text", QString::fromUtf8("1920 × 1080 · 16:9")},
        {strip, "button", t("Trượt", "Slide")},
        {strip, "image", ""},
        {strip, "text", t("Trượt", "Slide")},
        {strip, "button", t("Lia máy Ken Burns", "Ken Burns pan")},
        {strip, "image", ""},
        {strip, "text", t("Lia máy", "Pan")},
        {strip, "text", t("Lia máy · hiệu ứng Ken Burns", "Pan · Ken Burns effect")},
        {strip, "text", t("Khi chiếu, trang PDF trôi và phóng nhẹ.",
                          "While presenting, the PDF page drifts and zooms slowly.")},
        {strip, "button", t("Trình chiếu", "Present")},
        {strip, "image", ""},
        {strip, "text", t("Trình chiếu", "Present")},
        // The captions of a window 1100 px wide or more, the fields' icon cells.
        {strip, "text", t("KHỔ", "SIZE"), true},
        {strip, "text", t("CHUYỂN CẢNH", "TRANSITION"), true},
        {strip, "image", "", true},
        {strip, "image", "", true},
    };
    e.insert(e.end(), band.begin(), band.end());
    return e;
}

TEST_F(Accessibility, EveryButtonTextAndImageOfTheBandsIsReported)
{
    for (const bool in_english : {false, true}) {
        SCOPED_TRACE(in_english ? "English" : "Vietnamese");
        english(in_english);
        const std::vector<Expected> expected = start_tree(in_english);
        const std::vector<Node> all = nodes();
        EXPECT_EQ(lines(all), lines(expected));

        // The fixed tree holds 29 buttons, 26 images and 38 texts.
        std::map<std::pair<Region, std::string>, int> fixed;
        for (const Expected& x : expected)
            if (!x.own_child)
                ++fixed[{x.region, x.role}];
        const std::map<std::pair<Region, std::string>, int> design = {
            {{Region::top, "button"}, 5},    {{Region::side, "button"}, 19}, {{Region::strip, "button"}, 5},
            {{Region::top, "image"}, 7},     {{Region::side, "image"}, 14},  {{Region::strip, "image"}, 5},
            {{Region::top, "text"}, 15},     {{Region::side, "text"}, 16},   {{Region::strip, "text"}, 7},
        };
        EXPECT_EQ(fixed, design);

        for (const Node& n : all) {
            QObject* object = n.iface->object();
            if (n.role == QLatin1String("text")) {
                // A text is named by what it shows (a caps label by its capitals).
                const QVariant shown = object->property("shown_text");
                const QString text = shown.isValid() ? shown.toString() : object->property("text").toString();
                EXPECT_EQ(n.name, text) << region_name(n.region);
                EXPECT_TRUE(n.iface->text(QAccessible::Description).isEmpty()) << n.name.toStdString();
            } else if (n.role == QLatin1String("image")) {
                EXPECT_TRUE(n.iface->actionInterface() == nullptr
                            || n.iface->actionInterface()->actionNames().isEmpty());
            }
        }
    }
}

TEST_F(Accessibility, ALabelFollowsItsText)
{
    auto name_of = [&](QAccessibleInterface* iface) { return iface->text(QAccessible::Name); };
    // Tall enough for three marks in full rows with their coordinates.
    win->window().resize(1440, 1000);
    QCoreApplication::processEvents();
    std::vector<Node> all = nodes();
    const Node* status = node_of(all, Region::top, "text", QStringLiteral("Chưa có tệp"));
    const Node* count = node_of(all, Region::top, "text", QStringLiteral("0 trang PDF"));
    const Node* marks = node_of(all, Region::side, "text", QStringLiteral("00"));
    const Node* quill = node_of(all, Region::top, "text", QStringLiteral("Quill"));
    const int side_images = count_of(all, Region::side, "image");
    ASSERT_TRUE(status && count && marks && quill);
    QAccessibleInterface* status_iface = status->iface;
    QAccessibleInterface* count_iface = count->iface;
    QAccessibleInterface* marks_iface = marks->iface;
    QAccessibleInterface* quill_iface = quill->iface;

    win->bridge().set_file_status(QStringLiteral("Đề án nhà phố.pdf"));
    win->bridge().set_page_count(12);
    win->bridge().set_page_size_label(QStringLiteral("A3"));
    win->bridge().mark_rows_a()->set_rows({QVariantMap{{"kind", "pen"}, {"id", 1}},
                                           QVariantMap{{"kind", "rect"}, {"id", 2}},
                                           QVariantMap{{"kind", "text"}, {"id", 3}, {"text", "abc"}}});
    QCoreApplication::processEvents();
    EXPECT_EQ(name_of(status_iface), QStringLiteral("Đề án nhà phố.pdf"));
    EXPECT_EQ(name_of(count_iface), QStringLiteral("12 trang PDF · A3"));
    EXPECT_EQ(name_of(marks_iface), QStringLiteral("03"));
    english(true);
    EXPECT_EQ(name_of(count_iface), QStringLiteral("PDF pages: 12 · A3"));
    // The product name's two parts are fixed labels, in either language.
    EXPECT_EQ(name_of(quill_iface), QStringLiteral("Quill"));
    english(false);

    // The marks list's rows report their texts and kind icons as well.
    all = nodes();
    for (const char* name : {"01", "02", "03", "Bút", "Khung", "Chữ · abc", "x", "y"})
        EXPECT_NE(node_of(all, Region::side, "text", QString::fromUtf8(name)), nullptr) << name;
    EXPECT_EQ(count_of(all, Region::side, "image"), side_images + 3);
}


TEST_F(Accessibility, CardsOfBothStripsReportTheirTextsAndPictures)
{
    const int top_images = count_of(nodes(), Region::top, "image");
    win->bridge().set_file_status(QStringLiteral("plan.pdf"));
    win->bridge().set_page_count(2);
    win->bridge().pdf_page_rows()->set_rows(
        {QVariantMap{{"page", 0}, {"label", "P01"}, {"title", "Mặt bằng"}}, QVariantMap{{"page", 1}, {"label", "P02"}}});
    win->bridge().set_slide_count(2);
    win->bridge().slide_page_counts()->set_values({2, 0});
    win->bridge().slide_mark_counts()->set_values({0, 0});
    std::vector<Node> all;
    const auto has = [&](Region region, const char* role, const char* name) {
        return node_of(all, region, role, QString::fromUtf8(name)) != nullptr;
    };
    // Cards are made between frames, a few at a time: wait for every one asked about.
    ASSERT_TRUE(qm::ui_testing::pump_until([&] {
        all = nodes();
        return has(Region::top, "text", "MẶT BẰNG · P01") && has(Region::top, "text", "P02") &&
               count_of(all, Region::top, "image") == top_images + 4 && has(Region::strip, "text", "Trang 1") &&
               has(Region::strip, "text", "Trang 2");
    }));
    // A page card: its button and caption.
    EXPECT_TRUE(has(Region::top, "text", "MẶT BẰNG · P01"));
    // Each card's thumbnail and, while its picture has not come, the placeholder's icon.
    EXPECT_EQ(count_of(all, Region::top, "image"), top_images + 4);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Node& n) {
                  return n.region == Region::top && n.name == QString::fromUtf8("Đặt trang PDF vào slide");
              }),
              2);
    // A slide card: its button and caption, in the widest cards the summary after a separator.
    EXPECT_TRUE(has(Region::strip, "button", "Trang 1"));
    EXPECT_TRUE(has(Region::strip, "text", "Trang 1"));
    EXPECT_TRUE(has(Region::strip, "text", "·"));
    EXPECT_TRUE(has(Region::strip, "text", "2 trang PDF"));
    EXPECT_TRUE(has(Region::strip, "text", "trống"));
}
} // namespace
