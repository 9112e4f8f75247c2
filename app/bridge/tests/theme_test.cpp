// Theme tokens per mode, against the palette table; alpha bytes by the
// published opacity rule; mode changes notify exactly the tokens that change.
#include "globals_fixture.hpp"

#include <QMetaProperty>
#include <QSignalSpy>
#include <map>

namespace {

using Globals = qm::ui::test::GlobalsFixture;

// One colour in three modes. Each text is "#rrggbb", "#rrggbb at opacity" or "transparent", the
// forms parse() understands.
struct Token {
    // The property name on the Theme singleton, looked up as text; a misspelt name gives an
    // invalid colour rather than a compile error.
    const char* name;
    const char* light;
    const char* dark;
    const char* high_contrast;
};

// An opacity used here has to be a key of alpha_bytes, spelt the same way: "0.6" and "0.60" are
// two keys with the same byte.
const Token colour_tokens[] = {
    {"c_fixed", "#1f5faf", "#1f5faf", "#1f5faf"},
    {"c_tint_2", "#e2eaf5", "#182b45", "transparent"},
    {"bg", "#ffffff", "#161a23", "#000000"},
    {"canvas_2", "#eef1f6", "#0b1220", "#000000"},
    {"line_2", "#e3e7ef", "#2b3341", "#6fc3df"},
    {"c", "#1f5faf", "#1f5faf", "#1f5faf"},
    {"c_btn", "#1f5faf", "#1f5faf", "#000000"},
    {"c_btn_hover", "#2a6bbe", "#2a6bbe", "#000000"},
    {"c_on", "#ffffff", "#ffffff", "#ffffff"},
    {"c_ring", "#1f5faf", "#6fa0e6", "#f38518"},
    {"c_tint", "#e2eaf5", "#182b45", "transparent"},
    {"c_txt", "#1f5faf", "#84b0f0", "#1aebff"},
    {"canvas", "#eef1f6", "#0b1220", "#000000"},
    {"hover_soft", "#eef1f6", "#ffffff at 0.08", "#000000"},
    {"danger", "#b42318", "#f97066", "#f38518"},
    {"panel_soft", "#f4f6fc", "#1a2130 at 0.6", "#000000"},
    {"fg", "#1b2433", "#e6eaf2", "#ffffff"},
    {"fg_soft", "#475467", "#c3cad4", "#ffffff"},
    {"surface", "#ffffff", "#141821", "#000000"},
    {"c_txt_2", "#1f5faf", "#84b0f0", "#1aebff"},
    {"shade", "#1b2433 at 0.10", "#ffffff at 0.07", "transparent"},
    {"white", "#ffffff", "#ffffff", "#ffffff"},
    {"c_hc", "#1f5faf", "#1f5faf", "#1aebff"},
    {"orange", "#f38518", "#f38518", "#f38518"},
    {"hover", "#eef1f6", "#252b38", "#000000"},
    {"ink", "#10141c at 0.82", "#10141c at 0.82", "#000000"},
    {"grey", "#a3adbf", "#a3adbf", "#d5dce8"},
    {"paper", "#f4f6fa", "#f4f6fa", "#f4f6fa"},
    {"ink_line", "#ffffff at 0.12", "#ffffff at 0.12", "#ffffff"},
    {"line", "#e3e7ef", "#2b3341", "#6fc3df"},
    {"slate", "#5b6573", "#a8b4c6", "#d6d6dd"},
    {"muted", "#667085", "#a3adbf", "#d6d6dd"},
    {"slate_2", "#7a8494", "#8c96a9", "#a0a0ac"},
    {"slate_3", "#6b7483", "#8e98aa", "#a0a0ac"},
    {"slate_4", "#5b6573", "#a3adbf", "#ffffff"},
    {"panel", "#f4f6fa", "#1d222d", "#000000"},
    {"fg_on_fill", "#ffffff", "#f4f6fa", "#ffffff"},
    {"shadow", "#0f1e3c at 0.14", "#000000 at 0.55", "transparent"},
    {"shadow_2", "#0f1e3c at 0.18", "#000000 at 0.60", "transparent"},
    {"ink_dark", "#0b0f17", "#0b0f17", "#0b0f17"},
    {"panel_alt", "#f1f4f9", "#1a2233", "#f1f4f9"},
    {"scrim", "#0f172a at 0.62", "#05080e at 0.80", "#000000 at 0.80"},
    {"c_select", "#e2eaf5", "#1f5faf at 0.24", "transparent"},
    {"c_link", "#1f5faf", "#5b8fd6", "#1aebff"},
    {"c_link_2", "#1f5faf", "#ffffff", "#1aebff"},
    {"c_glow", "#1f5faf at 0.35", "#1f5faf at 0.35", "transparent"},
    {"shade_2", "#1b2433 at 0.18", "#000000 at 0.18", "transparent"},
    {"hover_line", "#0f172a at 0.08", "#ffffff at 0.16", "#ffffff"},
    {"c_glow_2", "#1f5faf at 0.35", "#000000 at 0.80", "transparent"},
    {"bg_2", "#ffffff", "#161a23", "#000000"},
    {"hover_2", "#eef1f6", "#252b38", "#000000"},
    {"hover_3", "#eef1f6", "#252b38", "#000000"},
    {"ink_soft", "#000000 at 0.20", "#ffffff at 0.5", "#ffffff"},
    {"fg_2", "#1b2433", "#e6eaf2", "#ffffff"},
    {"muted_2", "#667085", "#a3adbf", "#d6d6dd"},
    {"muted_3", "#667085", "#a3adbf", "#d6d6dd"},
    {"line_strong", "#c5ccd8", "#3a4456", "#6fc3df"},
    {"icon", "#98a2b3", "#64748b", "#ffffff"},
};

// The alpha bytes of the opacities the palette uses.
const std::map<std::string, int> alpha_bytes = {
    {"0.07", 18}, {"0.08", 20}, {"0.10", 25},  {"0.12", 31},  {"0.14", 36},  {"0.16", 41},
    {"0.18", 46}, {"0.20", 51}, {"0.24", 61},  {"0.35", 89},  {"0.5", 127},  {"0.55", 140},
    {"0.6", 153}, {"0.60", 153}, {"0.62", 158}, {"0.80", 204}, {"0.82", 209},
};

// Turns a table text into a colour. "#ffffff at 0.08" gives white from the first seven characters,
// then "0.08" is looked up and sets alpha to 20.
QColor parse(const std::string& text)
{
    // Transparent means black with alpha 0. The comparison covers all four channels, so a
    // transparent white would not match.
    if (text == "transparent")
        return QColor(0, 0, 0, 0);
    QColor c(QString::fromStdString(text.substr(0, 7)));
    // Without the marker the colour stays opaque. With it, the four characters of " at " are
    // skipped, and an opacity missing from the map throws instead of passing with a wrong alpha.
    const auto at = text.find(" at ");
    if (at != std::string::npos)
        c.setAlpha(alpha_bytes.at(text.substr(at + 4)));
    return c;
}

// Takes a column of the table, not a mode, because several modes can share the light column.
void expect_mode(QObject* theme, int column)
{
    for (const Token& t : colour_tokens) {
        SCOPED_TRACE(t.name);
        const char* text = column == 0 ? t.light : column == 1 ? t.dark : t.high_contrast;
        const QColor got = theme->property(t.name).value<QColor>();
        // Compares the packed 8-bit channels. A bare number would be hard to read in a failure, so
        // the message adds the colour with its alpha in hex.
        EXPECT_EQ(got.rgba(), parse(text).rgba()) << got.name(QColor::HexArgb).toStdString() << " vs " << text;
    }
}

TEST_F(Globals, ColourTokensForEachMode)
{
    QObject* theme = from_markup("Theme");
    // Nothing here walks the theme's own properties, so a row dropped from the table would go
    // unnoticed without this count.
    EXPECT_EQ(std::size(colour_tokens), 58u);
    // Pairs of mode and expected column. Modes 3 and -1 are out of range and must read as light;
    // the last two pairs return to dark and light to show that no colour sticks from an earlier
    // mode.
    const std::pair<int, int> modes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {1, 1}, {0, 0}};
    for (auto [mode, column] : modes) {
        SCOPED_TRACE(mode);
        theme->setProperty("mode", mode);
        expect_mode(theme, column);
        EXPECT_EQ(theme->property("hc").toBool(), column == 2);
    }
}

TEST_F(Globals, ConstantTokens)
{
    QObject* theme = from_markup("Theme");
    // The same values are asked for in each mode, so a font, radius, size or duration that
    // followed the mode would fail.
    for (int mode : {0, 1, 2}) {
        theme->setProperty("mode", mode);
        EXPECT_EQ(theme->property("font_body").toString(), "Be Vietnam Pro");
        EXPECT_EQ(theme->property("font_disp").toString(), "Baloo 2");
        EXPECT_EQ(theme->property("font_mono").toString(), "Noto Sans Mono");
        EXPECT_DOUBLE_EQ(theme->property("r").toDouble(), 20);
        EXPECT_DOUBLE_EQ(theme->property("r_sm").toDouble(), 14);
        EXPECT_DOUBLE_EQ(theme->property("r_lg").toDouble(), 24);
        EXPECT_DOUBLE_EQ(theme->property("r_pill").toDouble(), 999);
        EXPECT_DOUBLE_EQ(theme->property("size_12").toDouble(), 12);
        EXPECT_DOUBLE_EQ(theme->property("size_0_8").toDouble(), 0.8);
        EXPECT_EQ(theme->property("dur_fast").toInt(), 140);
        EXPECT_EQ(theme->property("dur").toInt(), 220);
    }
}

TEST_F(Globals, WindowBackgroundAndHighContrastEdges)
{
    qm::ui::Theme& theme = globals().theme();
    // A new theme starts in light mode; this is checked before the first set_mode call.
    EXPECT_EQ(theme.mode(), 0);
    EXPECT_EQ(theme.bg(), QColor("#ffffff"));
    theme.set_mode(1);
    EXPECT_EQ(theme.bg(), QColor("#161a23"));
    theme.set_mode(2);
    EXPECT_EQ(theme.bg(), QColor("#000000"));
    EXPECT_EQ(theme.c_ring(), QColor("#f38518"));
    // In high contrast the shadows, shades and glows vanish altogether, so the alpha must be 0 and
    // not merely small.
    for (const QColor& c : {theme.shadow(), theme.shadow_2(), theme.shade(), theme.shade_2(), theme.c_glow(), theme.c_glow_2()})
        EXPECT_EQ(c.alpha(), 0);
}

TEST_F(Globals, ModeChangeNotifiesOnlyChangedTokens)
{
    QObject* theme = from_markup("Theme");
    const QMetaObject* meta = theme->metaObject();
    // Finds the notify signal through the property's name, so the name has to exist and its
    // property must have such a signal.
    auto spy_for = [&](const char* name) {
        return std::make_unique<QSignalSpy>(theme, meta->property(meta->indexOfProperty(name)).notifySignal());
    };
    auto bg = spy_for("bg");
    auto c = spy_for("c");
    auto white = spy_for("white");
    auto mode = spy_for("mode");
    // The mode goes from 0 to 3, so its own signal fires, but both modes use the light column and
    // no colour may be announced.
    theme->setProperty("mode", 3); // still the light column
    EXPECT_EQ(mode->count(), 1);
    EXPECT_EQ(bg->count(), 0);
    // Light to dark changes bg from #ffffff to #161a23, while c and white have equal texts in both
    // columns and must stay silent.
    theme->setProperty("mode", 1);
    EXPECT_EQ(bg->count(), 1);
    EXPECT_EQ(c->count(), 0);
    EXPECT_EQ(white->count(), 0);
    // Setting the mode it already has is no change: the count stays at 2, from the steps to 3 and
    // to 1.
    theme->setProperty("mode", 1);
    EXPECT_EQ(mode->count(), 2);
}

TEST_F(Globals, MarkupBindingsFollowTheMode)
{
    // The binding is made in light mode and never touched again, so the later colours can only
    // come through the theme's notifications.
    QObject* probe = make("Item { property color back: Theme.bg }");
    globals().theme().set_mode(1);
    EXPECT_EQ(probe->property("back").value<QColor>(), QColor("#161a23"));
    globals().theme().set_mode(0);
    EXPECT_EQ(probe->property("back").value<QColor>(), QColor("#ffffff"));
}

// Needs no fixture, as the function is called directly, without an engine or a theme.
TEST(ThemeAlpha, OpacityToAlphaByte)
{
    // The bytes are 255 times the opacity taken to the nearest whole number, with halves going
    // down: 0.07 gives 17.85 and so 18, 0.10 gives 25.5 and so 25, 0.5 gives 127.5 and so 127.
    for (const auto& [text, byte] : alpha_bytes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(qm::ui::alpha_of_opacity(std::stod(text)), byte);
    }
    EXPECT_EQ(qm::ui::alpha_of_opacity(0), 0);
    EXPECT_EQ(qm::ui::alpha_of_opacity(1), 255);
    // Opacities outside 0 to 1 are held at the ends, so -0.5 gives 0 and 2 gives 255 instead of
    // wrapping around.
    EXPECT_EQ(qm::ui::alpha_of_opacity(-0.5), 0);
    EXPECT_EQ(qm::ui::alpha_of_opacity(2), 255);
}

TEST_F(Globals, ThemeHelpersForTheMarkup)
{
    // Calls the helper from markup with colours as text. The expected alphas, 25 and 127, are both
    // halves that go down, so a helper that rounded them up would fail.
    QObject* probe = make("Item { property color faded: Theme.with_alpha('#1b2433', 0.10)\n"
                          "       property color half: Theme.with_alpha('#ffffff', 0.5) }");
    EXPECT_EQ(probe->property("faded").value<QColor>(), QColor(0x1b, 0x24, 0x33, 25));
    EXPECT_EQ(probe->property("half").value<QColor>(), QColor(255, 255, 255, 127));
}

} // namespace
