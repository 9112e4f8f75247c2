#pragma once
// Decisions of the confirmation dialog and the status toast, as pure
// functions: which texts a question shows, which form the dialog takes, and
// where its card, button cells and the toast's text go.

#include <QString>

#include <span>
#include <vector>

namespace qm::dialogs {

// ---- kinds and texts ------------------------------------------------------
// The question rows. A kind is compared byte for byte; a non-empty kind that
// names no row reads as `open`.
enum class Kind { delete_slide, replace_source, remove_source, recover, close, changed_on_disk, open };
Kind kind_of(const QString& dialog_kind);

// A shown text: its source form, and whether it goes through translation.
// The confirmation titles and primary labels exist in English only.
struct Text {
    QString source;
    bool translated = true;
    bool operator==(const Text&) const = default;
};

struct KindTexts {
    Text title;
    Text message;  // two sentences are separated by one line break
    Text cancel;
    Text discard;  // empty source when the kind offers no discard
    Text primary;
};
KindTexts kind_texts(const QString& dialog_kind);
// The bar's header, shown only for "recover" in a low window.
Text recover_header();

// The three answers the dialog sends, and what the window's close sends.
inline constexpr const char* answer_save = "save";
inline constexpr const char* answer_cancel = "cancel";
inline constexpr const char* answer_discard = "discard";

bool is_recover(const QString& dialog_kind);
// The slim bar: "recover" in a window less than 560 px high.
bool compact(const QString& dialog_kind, double window_height);
bool offers_discard(const QString& dialog_kind);
// Whether the dialog's buttons belong to the blocking layer (every kind but
// "recover"): they keep focus while the window's layers block, and take Escape.
bool in_open_layer(const QString& dialog_kind);

// ---- geometry ---------------------------------------------------------------
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

enum class Form { centred_card, corner_card, bar };
Form form_of(const QString& dialog_kind, double window_height);
// The card (and its shadow) in window coordinates; never clamped into the window.
Rect card_rect(const QString& dialog_kind, double window_width, double window_height);

struct Paddings {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    double spacing = 0;       // of the card column and of the button row
    double inner_width = 0;   // card width less left and right
    bool operator==(const Paddings&) const = default;
};
Paddings card_paddings(bool compact);

inline constexpr double button_height = 38;

// The card column (title, message, button row) in card coordinates, from the
// preferred heights of the title and the message. In the bar only the row
// exists.
struct Column {
    double title_y = 0;
    double title_height = 0;
    double message_y = 0;
    double message_height = 0;
    double row_y = 0;
    bool operator==(const Column&) const = default;
};
Column card_column(bool compact, double title_height, double message_height);

// One cell of a horizontal row: its x from the row's start and its width.
struct Cell {
    double x = 0;
    double width = 0;
    bool operator==(const Cell&) const = default;
};
// Cells get their preferred widths; what is left of `total` once the spacings
// are taken is shared in proportion to the stretches. When the preferred
// widths do not fit, each cell gives up room in proportion to its preferred
// width (never below 0). Missing stretches count as 1.
std::vector<Cell> share_row(std::span<const double> preferred, std::span<const double> stretch, double total,
                            double spacing);

// ---- toast --------------------------------------------------------------------
inline constexpr double toast_width = 320;
inline constexpr double toast_height = 36;
inline constexpr double toast_padding = 16;
Rect toast_rect(double window_width, double window_height);
// The message cell inside the strip: a short text centred, a text wider than
// the 288 px between the paddings cut to them (and elided).
Cell toast_text_cell(double natural_width);
bool toast_text_elided(double natural_width);

}  // namespace qm::dialogs
