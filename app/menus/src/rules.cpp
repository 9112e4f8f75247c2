/*
 * Computes pop-up geometry and the About rows from the arguments and fixed tables, without any
 * state. The geometry functions are independent of each other, while the About rows combine the
 * label table, the credit texts and the host taken from the website address.
 */
#include "qm/menus/rules.hpp"

#include "qm/shell/support_links.hpp"

#include <QUrl>

#include <cmath>

namespace qm::menus {

Hole clamp_anchor(double area_width, double area_height, double anchor_x, double anchor_y, double anchor_width,
                  double anchor_height)
{
    // fmin/fmax return the other operand for a NaN one.
    Hole h;
    // With a width of 400, an anchor from 390 to 440 gives 390 to 400. One starting at 500 gives
    // 400 to 400, an empty hole, because right is never below left.
    h.left = std::fmax(0.0, std::fmin(area_width, anchor_x));
    h.right = std::fmax(h.left, std::fmin(area_width, anchor_x + anchor_width));
    h.top = std::fmax(0.0, std::fmin(area_height, anchor_y));
    h.bottom = std::fmax(h.top, std::fmin(area_height, anchor_y + anchor_height));
    return h;
}

CardSpan theme_card_span(double window_width, double popup_x)
{
    CardSpan s;
    // A 1456 px window has its limit at 1136: popup_x 1200 gives x 1136 and width 296, popup_x
    // 1000 gives width 432.
    s.x = std::fmin(popup_x, window_width - 24 - 296);
    s.width = window_width - 24 - s.x;
    return s;
}

QString host_of(const QString& url)
{
    const QUrl parsed(url);
    QString host = parsed.host();
    // Without a scheme QUrl sees only a path, so "example.org/a" falls back to the text before the
    // first slash.
    if (host.isEmpty())
        host = url.section(QLatin1Char('/'), 0, 0);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

namespace {

struct Label {
    const char* vi;
    const char* en;
};
constexpr Label labels[] = {
    {"PHIÊN BẢN", "VERSION"},  {"NỀN TẢNG", "PLATFORM"},   {"TRANG CHỦ", "WEBSITE"},
    {"PHÔNG CHỮ", "FONTS"},    {"BIỂU TƯỢNG", "ICONS"},    {"GIẤY PHÉP", "LICENSES"},
};

// The row is not checked and must be 0 to 5.
QString label_in(int ui_language, int row)
{
    return QString::fromUtf8(ui_language == 1 ? labels[row].en : labels[row].vi);
}

} // namespace

QString website_label(int ui_language) { return label_in(ui_language, 2); }

std::vector<AboutRecord> about_records(int ui_language, const QString& app_version)
{
    const QString site = host_of(QString::fromUtf8(qm::shell::website_url.data(),
                                                   static_cast<qsizetype>(qm::shell::website_url.size())));
    return {
        {label_in(ui_language, 0), true, app_version},
        {label_in(ui_language, 1), false, QString::fromUtf8(platform_credits)},
        {label_in(ui_language, 2), false, site},
        {label_in(ui_language, 3), false, QString::fromUtf8(font_credits)},
        {label_in(ui_language, 4), false, QString::fromUtf8(icon_credits)},
        {label_in(ui_language, 5), false, QString::fromUtf8(licence_summary)},
    };
}

} // namespace qm::menus
