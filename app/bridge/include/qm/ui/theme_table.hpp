#pragma once
// The theme tokens in declared order, one row each:
//   COLOR(name, light, dark, high contrast)  colour chosen by the mode
//   FLAG(name, light, dark, high contrast)   bool chosen by the mode
//   CONST(type, name, value)                 the same in every mode
// rgb(0xrrggbb) is opaque; at(0xrrggbb, p) is that colour at opacity p/100;
// clear() is fully transparent black.

#define QM_THEME_TOKENS(COLOR, FLAG, CONST) \
    COLOR(c_fixed, rgb(0x1f5faf), rgb(0x1f5faf), rgb(0x1f5faf)) \
    COLOR(c_tint_2, rgb(0xe2eaf5), rgb(0x182b45), clear()) \
    COLOR(bg, rgb(0xffffff), rgb(0x161a23), rgb(0x000000)) \
    COLOR(canvas_2, rgb(0xeef1f6), rgb(0x0b1220), rgb(0x000000)) \
    COLOR(line_2, rgb(0xe3e7ef), rgb(0x2b3341), rgb(0x6fc3df)) \
    COLOR(c, rgb(0x1f5faf), rgb(0x1f5faf), rgb(0x1f5faf)) \
    COLOR(c_btn, rgb(0x1f5faf), rgb(0x1f5faf), rgb(0x000000)) \
    COLOR(c_btn_hover, rgb(0x2a6bbe), rgb(0x2a6bbe), rgb(0x000000)) \
    COLOR(c_on, rgb(0xffffff), rgb(0xffffff), rgb(0xffffff)) \
    COLOR(c_ring, rgb(0x1f5faf), rgb(0x6fa0e6), rgb(0xf38518)) \
    COLOR(c_tint, rgb(0xe2eaf5), rgb(0x182b45), clear()) \
    COLOR(c_txt, rgb(0x1f5faf), rgb(0x84b0f0), rgb(0x1aebff)) \
    COLOR(canvas, rgb(0xeef1f6), rgb(0x0b1220), rgb(0x000000)) \
    COLOR(hover_soft, rgb(0xeef1f6), at(0xffffff, 8), rgb(0x000000)) \
    COLOR(danger, rgb(0xb42318), rgb(0xf97066), rgb(0xf38518)) \
    COLOR(panel_soft, rgb(0xf4f6fc), at(0x1a2130, 60), rgb(0x000000)) \
    COLOR(fg, rgb(0x1b2433), rgb(0xe6eaf2), rgb(0xffffff)) \
    COLOR(fg_soft, rgb(0x475467), rgb(0xc3cad4), rgb(0xffffff)) \
    COLOR(surface, rgb(0xffffff), rgb(0x141821), rgb(0x000000)) \
    CONST(QString, font_body, QStringLiteral("Be Vietnam Pro")) \
    CONST(QString, font_disp, QStringLiteral("Baloo 2")) \
    CONST(QString, font_mono, QStringLiteral("Noto Sans Mono")) \
    COLOR(c_txt_2, rgb(0x1f5faf), rgb(0x84b0f0), rgb(0x1aebff)) \
    COLOR(shade, at(0x1b2433, 10), at(0xffffff, 7), clear()) \
    COLOR(white, rgb(0xffffff), rgb(0xffffff), rgb(0xffffff)) \
    COLOR(c_hc, rgb(0x1f5faf), rgb(0x1f5faf), rgb(0x1aebff)) \
    FLAG(hc, false, false, true) \
    COLOR(orange, rgb(0xf38518), rgb(0xf38518), rgb(0xf38518)) \
    COLOR(hover, rgb(0xeef1f6), rgb(0x252b38), rgb(0x000000)) \
    COLOR(ink, at(0x10141c, 82), at(0x10141c, 82), rgb(0x000000)) \
    COLOR(grey, rgb(0xa3adbf), rgb(0xa3adbf), rgb(0xd5dce8)) \
    COLOR(paper, rgb(0xf4f6fa), rgb(0xf4f6fa), rgb(0xf4f6fa)) \
    COLOR(ink_line, at(0xffffff, 12), at(0xffffff, 12), rgb(0xffffff)) \
    COLOR(line, rgb(0xe3e7ef), rgb(0x2b3341), rgb(0x6fc3df)) \
    COLOR(slate, rgb(0x5b6573), rgb(0xa8b4c6), rgb(0xd6d6dd)) \
    CONST(double, size_12, 12.0) \
    CONST(double, size_0_8, 0.8) \
    COLOR(muted, rgb(0x667085), rgb(0xa3adbf), rgb(0xd6d6dd)) \
    COLOR(slate_2, rgb(0x7a8494), rgb(0x8c96a9), rgb(0xa0a0ac)) \
    COLOR(slate_3, rgb(0x6b7483), rgb(0x8e98aa), rgb(0xa0a0ac)) \
    COLOR(slate_4, rgb(0x5b6573), rgb(0xa3adbf), rgb(0xffffff)) \
    COLOR(panel, rgb(0xf4f6fa), rgb(0x1d222d), rgb(0x000000)) \
    COLOR(fg_on_fill, rgb(0xffffff), rgb(0xf4f6fa), rgb(0xffffff)) \
    COLOR(shadow, at(0x0f1e3c, 14), at(0x000000, 55), clear()) \
    COLOR(shadow_2, at(0x0f1e3c, 18), at(0x000000, 60), clear()) \
    COLOR(ink_dark, rgb(0x0b0f17), rgb(0x0b0f17), rgb(0x0b0f17)) \
    CONST(double, r, 20.0) \
    CONST(double, r_pill, 999.0) \
    CONST(double, r_sm, 14.0) \
    CONST(double, r_lg, 24.0) \
    COLOR(panel_alt, rgb(0xf1f4f9), rgb(0x1a2233), rgb(0xf1f4f9)) \
    COLOR(scrim, at(0x0f172a, 62), at(0x05080e, 80), at(0x000000, 80)) \
    COLOR(c_select, rgb(0xe2eaf5), at(0x1f5faf, 24), clear()) \
    COLOR(c_link, rgb(0x1f5faf), rgb(0x5b8fd6), rgb(0x1aebff)) \
    COLOR(c_link_2, rgb(0x1f5faf), rgb(0xffffff), rgb(0x1aebff)) \
    COLOR(c_glow, at(0x1f5faf, 35), at(0x1f5faf, 35), clear()) \
    COLOR(shade_2, at(0x1b2433, 18), at(0x000000, 18), clear()) \
    COLOR(hover_line, at(0x0f172a, 8), at(0xffffff, 16), rgb(0xffffff)) \
    COLOR(c_glow_2, at(0x1f5faf, 35), at(0x000000, 80), clear()) \
    COLOR(bg_2, rgb(0xffffff), rgb(0x161a23), rgb(0x000000)) \
    COLOR(hover_2, rgb(0xeef1f6), rgb(0x252b38), rgb(0x000000)) \
    COLOR(hover_3, rgb(0xeef1f6), rgb(0x252b38), rgb(0x000000)) \
    COLOR(ink_soft, at(0x000000, 20), at(0xffffff, 50), rgb(0xffffff)) \
    CONST(int, dur_fast, 140) \
    CONST(int, dur, 220) \
    COLOR(fg_2, rgb(0x1b2433), rgb(0xe6eaf2), rgb(0xffffff)) \
    COLOR(muted_2, rgb(0x667085), rgb(0xa3adbf), rgb(0xd6d6dd)) \
    COLOR(muted_3, rgb(0x667085), rgb(0xa3adbf), rgb(0xd6d6dd)) \
    COLOR(line_strong, rgb(0xc5ccd8), rgb(0x3a4456), rgb(0x6fc3df)) \
    COLOR(icon, rgb(0x98a2b3), rgb(0x64748b), rgb(0xffffff))
