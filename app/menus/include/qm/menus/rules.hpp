#pragma once
// Decisions of the top bar's pop-ups as pure functions: the rectangle a
// click-away frame leaves free, where the theme card goes, and the rows the
// About dialog shows.

#include <QString>

#include <vector>

namespace qm::menus {

// ---- click-away frame -------------------------------------------------------
// The anchor hole cut into the covered area (0, 0, width, height). Edges are
// clamped into the area and never cross; a NaN operand yields the other one,
// so a NaN anchor edge falls back to the area's edge.
struct Hole {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    bool operator==(const Hole&) const = default;
};
Hole clamp_anchor(double area_width, double area_height, double anchor_x, double anchor_y, double anchor_width,
                  double anchor_height);

// ---- theme card ---------------------------------------------------------------
// The card starts at the top bar's pop-up x but never later than 320 px before
// the window's right edge, and always ends 24 px inside it.
struct CardSpan {
    double x = 0;
    double width = 0;
    bool operator==(const CardSpan&) const = default;
};
CardSpan theme_card_span(double window_width, double popup_x);

// ---- About rows ------------------------------------------------------------------
struct AboutRecord {
    QString label;
    bool mono = false;
    QString value;
    bool operator==(const AboutRecord&) const = default;
};

// What the licence row names; every name has its text in LICENSES.md.
inline constexpr const char* licence_summary =
    "AGPL-3.0 · GPL-2.0+ · LGPL-3.0 · LGPL-2.1+ · Apache-2.0 · BSD · MIT · ISC · OFL 1.1";
inline constexpr const char* platform_credits = "Made with Qt · MuPDF";
inline constexpr const char* font_credits = "Baloo 2 · Be Vietnam Pro · Noto Sans Mono";
inline constexpr const char* icon_credits = "Lucide";

// The host of an address, without scheme, port, path or trailing dot.
QString host_of(const QString& url);

// The six rows in order VERSION, PLATFORM, WEBSITE, FONTS, ICONS, LICENSES.
// `ui_language` 1 is English; every other value Vietnamese.
std::vector<AboutRecord> about_records(int ui_language, const QString& app_version);
// The WEBSITE label in that language: its value is drawn muted.
QString website_label(int ui_language);

} // namespace qm::menus
