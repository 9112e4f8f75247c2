/*
 * Turns a kind string, a window size and preferred sizes into texts, flags and rectangles, keeping
 * no state, so the calls may come in any order. Whatever depends on the kind passes through
 * kind_of, and the card's place follows from form_of. card_paddings and card_column take a flag
 * instead of a kind: it must be the answer of compact() for the same kind and height, or the
 * contents are laid out for another card. The sizes 420 x 188 and 560 x 56 are written out in
 * several functions and must change together.
 */
#include "qm/dialogs/rules.hpp"

#include <QtGlobal>

#include <algorithm>

namespace qm::dialogs {

namespace {

// Holds the source form only; QT_TR_NOOP marks the literal at the call and returns it unchanged,
// so the lookup is left to whoever reads the flag.
Text tr_text(const char* source) { return {QString::fromUtf8(source), true}; }
// Shown as written in both languages.
Text english_only(const char* source) { return {QString::fromUtf8(source), false}; }

}  // namespace

// Case matters: "Recover" matches no row and becomes open, as does an empty string.
Kind kind_of(const QString& dialog_kind)
{
    if (dialog_kind == QLatin1String("delete-slide"))
        return Kind::delete_slide;
    if (dialog_kind == QLatin1String("replace-source"))
        return Kind::replace_source;
    if (dialog_kind == QLatin1String("remove-source"))
        return Kind::remove_source;
    if (dialog_kind == QLatin1String("recover"))
        return Kind::recover;
    if (dialog_kind == QLatin1String("close"))
        return Kind::close;
    if (dialog_kind == QLatin1String("changed-on-disk"))
        return Kind::changed_on_disk;
    return Kind::open;
}

// A {} in the discard place gives an empty source. offers_discard lists the same kinds by hand, so
// a change here needs one there.
KindTexts kind_texts(const QString& dialog_kind)
{
    const Text cancel = tr_text(QT_TR_NOOP("Hủy"));
    const Text save_title = tr_text(QT_TR_NOOP("Lưu thay đổi?"));
    const Text dont_save = tr_text(QT_TR_NOOP("Không lưu"));
    const Text save = tr_text(QT_TR_NOOP("Lưu"));
    switch (kind_of(dialog_kind)) {
    case Kind::delete_slide:
        return {english_only("Delete slide?"),
                tr_text(QT_TR_NOOP("Slide có nội dung. Xóa slide này? Có thể Undo.")), cancel, {},
                english_only("Delete")};
    case Kind::replace_source:
        return {english_only("Replace PDF?"),
                tr_text(QT_TR_NOOP("Các trang PDF đã đặt sẽ được gỡ khỏi slide. Replace / Cancel.")), cancel,
                {}, english_only("Replace")};
    case Kind::remove_source:
        return {english_only("Remove PDF?"),
                tr_text(QT_TR_NOOP("Tệp này đang được dùng trên slide. Gỡ tệp và các trang đã đặt?")), cancel,
                {}, english_only("Remove")};
    case Kind::recover:
        return {recover_header(),
                tr_text(QT_TR_NOOP("Phiên trước kết thúc đột ngột.\nKhôi phục bản nháp chưa lưu?")),
                tr_text(QT_TR_NOOP("Để sau")), tr_text(QT_TR_NOOP("Bỏ nháp")), tr_text(QT_TR_NOOP("Khôi phục"))};
    case Kind::close:
        return {save_title, tr_text(QT_TR_NOOP("Dự án có thay đổi chưa lưu.\nLưu trước khi đóng Quillmere?")),
                cancel, dont_save, save};
    case Kind::changed_on_disk:
        return {tr_text(QT_TR_NOOP("Tệp đã đổi trên đĩa")),
                tr_text(QT_TR_NOOP("Tệp dự án đã được lưu từ nơi khác sau khi mở ở đây.\nGhi đè lên bản đó?")),
                cancel, tr_text(QT_TR_NOOP("Lưu bản sao")), tr_text(QT_TR_NOOP("Ghi đè"))};
    case Kind::open:
        break;
    }
    return {save_title, tr_text(QT_TR_NOOP("Dự án có thay đổi chưa lưu.\nLưu trước khi mở dự án khác?")), cancel,
            dont_save, save};
}

Text recover_header() { return tr_text(QT_TR_NOOP("Khôi phục bản nháp?")); }

bool is_recover(const QString& dialog_kind) { return kind_of(dialog_kind) == Kind::recover; }

bool compact(const QString& dialog_kind, double window_height)
{
    // Strictly less: 559 gives the bar, 560 the card.
    return is_recover(dialog_kind) && window_height < 560;
}

bool offers_discard(const QString& dialog_kind)
{
    switch (kind_of(dialog_kind)) {
    case Kind::delete_slide:
    case Kind::replace_source:
    case Kind::remove_source:
        return false;
    // A kind added to the enum offers a discard unless it is listed above.
    default:
        return true;
    }
}

bool in_open_layer(const QString& dialog_kind) { return !is_recover(dialog_kind); }

Form form_of(const QString& dialog_kind, double window_height)
{
    if (!is_recover(dialog_kind))
        return Form::centred_card;
    return compact(dialog_kind, window_height) ? Form::bar : Form::corner_card;
}

Rect card_rect(const QString& dialog_kind, double window_width, double window_height)
{
    switch (form_of(dialog_kind, window_height)) {
    case Form::centred_card:
        // Not rounded: a 1456 x 859 window gives x 518 and y 335.5, and one 400 wide gives x -10.
        return {(window_width - 420) / 2, (window_height - 188) / 2, 420, 188};
    case Form::corner_card:
        return {window_width - 420 - 24, window_height - 188 - 72, 420, 188};
    case Form::bar:
        break;
    }
    // The bar keeps the corner card's margins, 24 at the right and 72 below: 1456 x 540 gives x
    // 872 and y 412.
    return {window_width - 560 - 24, window_height - 56 - 72, 560, 56};
}

Paddings card_paddings(bool compact)
{
    if (compact)
        return {16, 9, 9, 9, 8, 560 - 16 - 9};
    return {24, 24, 24, 24, 8, 420 - 24 - 24};
}

Column card_column(bool compact, double title_height, double message_height)
{
    const Paddings p = card_paddings(compact);
    const double card_height = compact ? 56 : 188;
    Column c;
    // Counted from the bottom edge: 188 - 24 - 38 = 126 in the card, 56 - 9 - 38 = 9 in the bar.
    c.row_y = card_height - p.bottom - button_height;
    if (compact)
        return c;
    // The message stretches: it takes what the title and the row leave, and
    // never less than its own height (a longer text then overflows downwards).
    c.title_y = p.top;
    c.title_height = std::max(0.0, title_height);
    c.message_y = c.title_y + c.title_height + p.spacing;
    // With a title 20 high the message starts at 52 and gets at least 126 - 8 - 52 = 66.
    c.message_height = std::max(std::max(0.0, message_height), c.row_y - p.spacing - c.message_y);
    return c;
}

std::vector<Cell> share_row(std::span<const double> preferred, std::span<const double> stretch, double total,
                            double spacing)
{
    const size_t n = preferred.size();
    std::vector<Cell> cells(n);
    // Must come before n - 1 below, which would wrap around for an unsigned zero.
    if (n == 0)
        return cells;
    double wanted = 0;
    double stretch_sum = 0;
    for (size_t i = 0; i < n; ++i) {
        wanted += std::max(0.0, preferred[i]);
        stretch_sum += i < stretch.size() ? std::max(0.0, stretch[i]) : 1.0;
    }
    // May be negative when the spacings alone exceed the total; the widths then become 0 while x
    // still advances by the spacing.
    const double room = total - spacing * static_cast<double>(n - 1);
    const double spare = room - wanted;
    double x = 0;
    for (size_t i = 0; i < n; ++i) {
        const double pref = std::max(0.0, preferred[i]);
        const double s = i < stretch.size() ? std::max(0.0, stretch[i]) : 1.0;
        double width = pref;
        // Preferred 50, 60 and 70 with equal stretches, total 372 and spacing 8: room 356, spare
        // 176, so each cell grows by 58.67. If all stretches are 0, the spare stays unused at the
        // end.
        if (spare >= 0) {
            if (stretch_sum > 0)
                width += spare * s / stretch_sum;
        } else {
            // Two cells of 100 in a total of 100 with spacing 8 have room 92 and get 46 each. The
            // test on wanted avoids dividing by zero.
            width = wanted > 0 ? std::max(0.0, room) * pref / wanted : 0;
        }
        cells[i] = {x, width};
        x += width + spacing;
    }
    return cells;
}

Rect toast_rect(double window_width, double window_height)
{
    return {(window_width - toast_width) / 2, window_height - 122, toast_width, toast_height};
}

Cell toast_text_cell(double natural_width)
{
    const double room = toast_width - 2 * toast_padding;
    const double width = std::clamp(natural_width, 0.0, room);
    // A width of 100 starts at 16 + 94 = 110; one of 400 is cut to 288 and starts at 16.
    return {toast_padding + (room - width) / 2, width};
}

// Exactly 288 still fits.
bool toast_text_elided(double natural_width) { return natural_width > toast_width - 2 * toast_padding; }

}  // namespace qm::dialogs
