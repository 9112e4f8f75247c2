// The pop-ups' pure rules: the click-away hole, the theme card's span and the
// About rows, in tables.
#include "qm/menus/rules.hpp"

#include "qm/i18n/tr.hpp"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using qm::menus::Hole;

// Used only as an input below; the expected holes are all ordinary numbers, because NaN compares
// unequal even to itself.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A Hole lists left, right, top, bottom, while the inputs give a corner and a size: x 0 with width
// 152 becomes 0 and 152, y 144 with height 651 becomes 144 and 795.
TEST(ClampAnchor, Table) {
    struct Case {
        const char* what;
        double w, h, x, y, aw, ah;
        Hole hole;
    };
    // Each edge is clamped to the area by itself: x -40 with width 152 gives 0 and 112, and y 800
    // with height 200 stops at 859 instead of 1000. A negative size collapses to the anchor's
    // corner. A NaN edge lands on the far side, so NaN x gives an empty hole at 1456, while a NaN
    // area width leaves the right edge unclamped at 10 + 152 = 162.
    const Case cases[] = {
        {"inside", 1456, 859, 0, 144, 152, 651, {0, 152, 144, 795}},
        {"partly left and below", 1456, 859, -40, 800, 152, 200, {0, 112, 800, 859}},
        {"partly right", 1456, 859, 1400, 144, 152, 100, {1400, 1456, 144, 244}},
        {"width 0", 1456, 859, 0, 144, 0, 651, {0, 0, 144, 795}},
        {"height 0", 1456, 859, 0, 144, 152, 0, {0, 152, 144, 144}},
        {"wholly right", 1456, 859, 2000, 144, 152, 651, {1456, 1456, 144, 795}},
        {"beyond a small window", 100, 80, 120, 144, 152, 651, {100, 100, 80, 80}},
        {"negative size", 1456, 859, 300, 300, -50, -50, {300, 300, 300, 300}},
        {"NaN x", 1456, 859, nan, 144, 152, 651, {1456, 1456, 144, 795}},
        {"NaN width", 1456, 859, 10, 144, nan, 651, {10, 1456, 144, 795}},
        {"NaN y and height", 1456, 859, 0, nan, 152, nan, {0, 152, 859, 859}},
        {"NaN area", nan, 859, 10, 144, 152, 651, {10, 162, 144, 795}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qm::menus::clamp_anchor(c.w, c.h, c.x, c.y, c.aw, c.ah), c.hole) << c.what;
    }
}

TEST(ThemeCardSpan, Table) {
    struct Case {
        double window_width, popup_x, x, width;
    };
    // The right edge stays 24 inside the window and the width never drops below 296. At 1456 the
    // right edge is 1432, so a pop-up at 900 gets 532, and one at 1300 is pulled left to 1432 -
    // 296 = 1136. In a window of 300 the minimum still holds, which makes x negative: 276 - 296 =
    // -20.
    const Case cases[] = {
        {1456, 1300, 1136, 296},
        {1456, 900, 900, 532},
        {1456, 1136, 1136, 296},
        {300, 100, -20, 296},
        {200, 150, -120, 296},
    };
    for (const Case& c : cases) {
        const auto s = qm::menus::theme_card_span(c.window_width, c.popup_x);
        EXPECT_EQ(s.x, c.x) << c.window_width << " " << c.popup_x;
        EXPECT_EQ(s.width, c.width) << c.window_width << " " << c.popup_x;
        EXPECT_EQ(s.x + s.width, c.window_width - 24);
    }
}

// The host comes back without scheme, port, path or trailing dot and in lower case; a missing
// scheme is accepted.
TEST(HostOf, Table) {
    EXPECT_EQ(qm::menus::host_of(QStringLiteral("https://quillmere.app/")), QStringLiteral("quillmere.app"));
    EXPECT_EQ(qm::menus::host_of(QStringLiteral("http://Example.org:8080/a/b")), QStringLiteral("example.org"));
    EXPECT_EQ(qm::menus::host_of(QStringLiteral("quillmere.app/x")), QStringLiteral("quillmere.app"));
    EXPECT_EQ(qm::menus::host_of(QStringLiteral("https://quillmere.app./")), QStringLiteral("quillmere.app"));
}

TEST(AboutRecords, BothLanguagesAndEmptyVersion) {
    const QString licences =
        QString::fromUtf8("AGPL-3.0 · GPL-2.0+ · LGPL-3.0 · LGPL-2.1+ · Apache-2.0 · BSD · MIT · ISC · OFL 1.1");
    struct Case {
        int language;
        QString version;
        std::vector<qm::menus::AboutRecord> rows;
    };
    // An empty version keeps its row with an empty value, so both languages yield six rows in the
    // same order.
    const Case cases[] = {
        {1, QStringLiteral("0.1.1"),
         {{QStringLiteral("VERSION"), true, QStringLiteral("0.1.1")},
          {QStringLiteral("PLATFORM"), false, QString::fromUtf8("Made with Qt · MuPDF")},
          {QStringLiteral("WEBSITE"), false, QStringLiteral("quillmere.app")},
          {QStringLiteral("FONTS"), false, QString::fromUtf8("Baloo 2 · Be Vietnam Pro · Noto Sans Mono")},
          {QStringLiteral("ICONS"), false, QStringLiteral("Lucide")},
          {QStringLiteral("LICENSES"), false, licences}}},
        {0, QString(),
         {{QString::fromUtf8("PHIÊN BẢN"), true, QString()},
          {QString::fromUtf8("NỀN TẢNG"), false, QString::fromUtf8("Made with Qt · MuPDF")},
          {QString::fromUtf8("TRANG CHỦ"), false, QStringLiteral("quillmere.app")},
          {QString::fromUtf8("PHÔNG CHỮ"), false, QString::fromUtf8("Baloo 2 · Be Vietnam Pro · Noto Sans Mono")},
          {QString::fromUtf8("BIỂU TƯỢNG"), false, QStringLiteral("Lucide")},
          {QString::fromUtf8("GIẤY PHÉP"), false, licences}}},
    };
    for (const Case& c : cases) {
        // Comparing whole vectors also pins the order and number of the rows, not just their
        // texts.
        EXPECT_EQ(qm::menus::about_records(c.language, c.version), c.rows) << c.language;
    }
    // Any language other than English reads as Vietnamese.
    EXPECT_EQ(qm::menus::about_records(7, QStringLiteral("x")), qm::menus::about_records(0, QStringLiteral("x")));
    EXPECT_EQ(qm::menus::website_label(1), QStringLiteral("WEBSITE"));
    EXPECT_EQ(qm::menus::website_label(0), QString::fromUtf8("TRANG CHỦ"));
}

TEST(AboutRecords, LabelsMatchTheCatalogue) {
    const auto vi = qm::menus::about_records(0, QString());
    const auto en = qm::menus::about_records(1, QString());
    // Rows are paired by index, which relies on both languages returning equally long lists.
    for (size_t i = 0; i < vi.size(); ++i) {
        EXPECT_EQ(qm::i18n::translation_lookup(true, vi[i].label.toStdString()), en[i].label.toStdString());
    }
}

TEST(AboutRecords, EveryNamedLicenceIsInLicensesFile) {
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/LICENSES.md");
    ASSERT_TRUE(in.good());
    std::stringstream ss;
    ss << in.rdbuf();
    const QString text = QString::fromStdString(ss.str());
    // The separator includes its spaces; the split names would otherwise carry blanks into the
    // search below.
    const QStringList names = QString::fromUtf8(qm::menus::licence_summary).split(QString::fromUtf8(" · "));
    // Guards the split itself: with a changed separator the summary could stay one long name.
    EXPECT_EQ(names.size(), 9);
    for (const QString& name : names) {
        // A literal, case-sensitive substring search, so the plus in GPL-2.0+ has to appear in the
        // file as written.
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
    }
}

} // namespace
