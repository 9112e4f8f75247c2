/*
 * Checks the dialog and toast rules as plain calculations: a kind word goes in and texts, flags or
 * a form come out, or sizes go in and rectangles and cells come out. No window or QML item is
 * created, so the numbers depend on neither fonts nor a screen. The larger case sets sit in tables
 * walked by a loop, with a trace that names the failing row. The wording test passes each text
 * through shown(), so it compares what the reader gets after the translation lookup. The tests
 * share no state and can run in any order.
 */
#include "qm/dialogs/rules.hpp"

#include "qm/i18n/tr.hpp"

#include <gtest/gtest.h>

#include <array>

using namespace qm::dialogs;

namespace {

// The text a person sees in one language.
QString shown(const Text& t, bool english)
{
    // An untranslated text ignores the language, which is why the table expects "Delete slide?"
    // unchanged in its Vietnamese row as well as its English one.
    if (!t.translated)
        return t.source;
    // The lookup is asked for both languages, with the source text as its key. Both conversions
    // use UTF-8, so Vietnamese letters survive the round trip.
    return QString::fromStdString(qm::i18n::translation_lookup(english, t.source.toStdString()));
}

// One expected dialog in one language, as UTF-8 text. An empty discard stands for a kind that
// offers no such choice.
struct TextCase {
    const char* kind;
    bool english;
    const char* title;
    const char* message;
    const char* cancel;
    const char* discard;
    const char* primary;
};

}  // namespace

TEST(DialogTexts, EveryKindInBothLanguages)
{
    const TextCase cases[] = {
        {"delete-slide", false, "Delete slide?", "Slide có nội dung. Xóa slide này? Có thể Undo.", "Hủy", "", "Delete"},
        {"delete-slide", true, "Delete slide?", "This slide contains content. Delete it? You can undo this.", "Cancel",
         "", "Delete"},
        {"replace-source", false, "Replace PDF?", "Các trang PDF đã đặt sẽ được gỡ khỏi slide. Replace / Cancel.",
         "Hủy", "", "Replace"},
        {"replace-source", true, "Replace PDF?", "Placed PDF pages will be removed from slides. Replace / Cancel.",
         "Cancel", "", "Replace"},
        {"remove-source", false, "Remove PDF?", "Tệp này đang được dùng trên slide. Gỡ tệp và các trang đã đặt?",
         "Hủy", "", "Remove"},
        {"remove-source", true, "Remove PDF?", "This file is used on slides. Remove it and its placed pages?",
         "Cancel", "", "Remove"},
        {"recover", false, "Khôi phục bản nháp?", "Phiên trước kết thúc đột ngột.\nKhôi phục bản nháp chưa lưu?",
         "Để sau", "Bỏ nháp", "Khôi phục"},
        {"recover", true, "Restore draft?", "The previous session ended unexpectedly.\nRestore the unsaved draft?",
         "Later", "Discard draft", "Restore"},
        {"close", false, "Lưu thay đổi?", "Dự án có thay đổi chưa lưu.\nLưu trước khi đóng Quillmere?", "Hủy",
         "Không lưu", "Lưu"},
        {"close", true, "Save changes?", "This project has unsaved changes.\nSave before closing Quillmere?", "Cancel",
         "Don't save", "Save"},
        {"open", false, "Lưu thay đổi?", "Dự án có thay đổi chưa lưu.\nLưu trước khi mở dự án khác?", "Hủy",
         "Không lưu", "Lưu"},
        {"open", true, "Save changes?", "This project has unsaved changes.\nSave before opening another project?",
         "Cancel", "Don't save", "Save"},
        {"changed-on-disk", false, "Tệp đã đổi trên đĩa",
         "Tệp dự án đã được lưu từ nơi khác sau khi mở ở đây.\nGhi đè lên bản đó?", "Hủy", "Lưu bản sao", "Ghi đè"},
        {"changed-on-disk", true, "File changed on disk",
         "The project file was saved elsewhere since it was opened here.\nOverwrite that version?", "Cancel",
         "Save a copy", "Overwrite"},
        // Unknown words and a capitalised "Recover" read as "open".
        {"whatever", false, "Lưu thay đổi?", "Dự án có thay đổi chưa lưu.\nLưu trước khi mở dự án khác?", "Hủy",
         "Không lưu", "Lưu"},
        {"Recover", true, "Save changes?", "This project has unsaved changes.\nSave before opening another project?",
         "Cancel", "Don't save", "Save"},
        {" close", false, "Lưu thay đổi?", "Dự án có thay đổi chưa lưu.\nLưu trước khi mở dự án khác?", "Hủy",
         "Không lưu", "Lưu"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.english ? " en" : " vi"));
        const KindTexts t = kind_texts(QString::fromUtf8(c.kind));
        // The expected strings must be decoded as UTF-8; read as Latin-1, each accented letter
        // would become several wrong characters.
        EXPECT_EQ(shown(t.title, c.english), QString::fromUtf8(c.title));
        EXPECT_EQ(shown(t.message, c.english), QString::fromUtf8(c.message));
        EXPECT_EQ(shown(t.cancel, c.english), QString::fromUtf8(c.cancel));
        EXPECT_EQ(shown(t.discard, c.english), QString::fromUtf8(c.discard));
        EXPECT_EQ(shown(t.primary, c.english), QString::fromUtf8(c.primary));
        // Ties two separate rules together: a kind has a discard text exactly when offers_discard
        // says so. "delete-slide" gives an empty source and false, "close" a label and true, so a
        // kind changed in just one of the two fails here.
        EXPECT_EQ(t.discard.source.isEmpty(), !offers_discard(QString::fromUtf8(c.kind)));
    }
    // The header repeats the title of the "recover" rows above, so the two wordings have to change
    // together.
    EXPECT_EQ(shown(recover_header(), false), QStringLiteral("Khôi phục bản nháp?"));
    EXPECT_EQ(shown(recover_header(), true), QStringLiteral("Restore draft?"));
}

TEST(DialogTexts, ConfirmationTitlesAndLabelsNeverPassThroughTranslation)
{
    // The wording test can't tell an untranslated text from one whose lookup returns it unchanged,
    // so the flag is checked directly. Discard is left out because these three kinds offer none.
    for (const char* kind : {"delete-slide", "replace-source", "remove-source"}) {
        const KindTexts t = kind_texts(QString::fromLatin1(kind));
        EXPECT_FALSE(t.title.translated) << kind;
        EXPECT_FALSE(t.primary.translated) << kind;
        EXPECT_TRUE(t.message.translated) << kind;
        EXPECT_TRUE(t.cancel.translated) << kind;
    }
    for (const char* kind : {"recover", "close", "open"}) {
        const KindTexts t = kind_texts(QString::fromLatin1(kind));
        // For these kinds all five texts are translated, title and primary label included, unlike
        // the confirmations above.
        for (const Text& text : {t.title, t.message, t.cancel, t.discard, t.primary})
            EXPECT_TRUE(text.translated) << kind << " " << text.source.toStdString();
    }
}

TEST(DialogRules, FlagsByKindAndHeight)
{
    struct Case {
        const char* kind;
        double height;
        bool compact, discard, open_layer;
        Form form;
    };
    // Being compact takes both the exact word "recover" and a height below 560: 559 is compact,
    // 560 is not. "Recover" at 400 is not compact either, because the match is case-sensitive and
    // the word falls back to the rules of "open".
    const Case cases[] = {
        {"recover", 559, true, true, false, Form::bar},
        {"recover", 560, false, true, false, Form::corner_card},
        {"recover", 540, true, true, false, Form::bar},
        {"Recover", 400, false, true, true, Form::centred_card},
        {"close", 400, false, true, true, Form::centred_card},
        {"open", 859, false, true, true, Form::centred_card},
        {"delete-slide", 400, false, false, true, Form::centred_card},
        {"replace-source", 859, false, false, true, Form::centred_card},
        {"remove-source", 859, false, false, true, Form::centred_card},
        {"anything", 859, false, true, true, Form::centred_card},
    };
    for (const Case& c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        SCOPED_TRACE(testing::Message() << c.kind << " H " << c.height);
        EXPECT_EQ(compact(kind, c.height), c.compact);
        EXPECT_EQ(offers_discard(kind), c.discard);
        // Of the kinds in the table, "recover" alone stays out of the open layer, whatever its
        // height.
        EXPECT_EQ(in_open_layer(kind), c.open_layer);
        // The form follows from kind and height together: a compact "recover" is the bar, a taller
        // one the corner card, and the other kinds are centred at any height.
        EXPECT_EQ(form_of(kind, c.height), c.form);
    }
}

TEST(DialogGeometry, CardPlacement)
{
    struct Case {
        const char* kind;
        double w, h;
        Rect card;
    };
    // Centred cards halve the spare room: (1456 - 420) / 2 = 518 and (859 - 188) / 2 = 335.5.
    // "recover" keeps 24 from the right and 72 from the bottom in both forms: 1456 - 24 - 420 =
    // 1012 and 859 - 72 - 188 = 599 for the card, 1456 - 24 - 560 = 872 and 540 - 72 - 56 = 412
    // for the bar.
    const Case cases[] = {
        {"close", 1456, 859, {518, 335.5, 420, 188}},
        {"recover", 1456, 859, {1012, 599, 420, 188}},
        {"recover", 1456, 540, {872, 412, 560, 56}},
        {"recover", 1456, 560, {1012, 300, 420, 188}},
        {"recover", 1456, 559, {872, 431, 560, 56}},
        // Odd sizes keep their half pixels.
        {"delete-slide", 1457, 861, {518.5, 336.5, 420, 188}},
        // A narrow window: the card overhangs, nothing clamps it.
        {"open", 400, 480, {-10, 146, 420, 188}},
        {"recover", 400, 600, {-44, 340, 420, 188}},
        {"recover", 500, 480, {-84, 352, 560, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.w << "x" << c.h);
        EXPECT_EQ(card_rect(QString::fromLatin1(c.kind), c.w, c.h), c.card);
    }
}

TEST(DialogGeometry, PaddingsAndColumn)
{
    // The last value is the width left for content: 420 - 24 - 24 = 372 here, and 560 - 16 - 9 =
    // 535 for the bar below.
    EXPECT_EQ(card_paddings(false), (Paddings{24, 24, 24, 24, 8, 372}));
    EXPECT_EQ(card_paddings(true), (Paddings{16, 9, 9, 9, 8, 535}));
    // Title and message that fit: the message stretches down to 118, the row at 126.
    EXPECT_EQ(card_column(false, 28, 44), (Column{24, 28, 60, 58, 126}));
    // Too tall together: the message keeps its own height and overflows.
    EXPECT_EQ(card_column(false, 28, 80), (Column{24, 28, 60, 80, 126}));
    // The bar holds the row alone.
    EXPECT_EQ(card_column(true, 28, 44).row_y, 9);
}

TEST(DialogGeometry, ShareRow)
{
    // Two buttons in the card: each gets its label's width plus half the rest.
    {
        const std::array<double, 2> pref{30, 50};
        const std::array<double, 2> stretch{1, 1};
        // The spare width is 372 - 8 - 30 - 50 = 284, so equal stretches add 142 to each label.
        // The second cell starts after the first and the gap, at 172 + 8 = 180.
        const auto cells = share_row(pref, stretch, 372, 8);
        // Stops the test before the indexing below if the count is wrong.
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(cells[0], (Cell{0, 30 + 142}));
        EXPECT_EQ(cells[1], (Cell{180, 50 + 142}));
        EXPECT_DOUBLE_EQ(cells[0].width + cells[1].width, 364);
    }
    // The bar: header 1.6 parts of the spare width, each button 1.
    {
        const std::array<double, 4> pref{120, 50, 90, 60};
        const std::array<double, 4> stretch{1.6, 1, 1, 1};
        const auto cells = share_row(pref, stretch, 535, 8);
        ASSERT_EQ(cells.size(), 4u);
        // Three gaps of 8 make 24, and the preferred widths add up to 320.
        const double spare = 535 - 24 - 320;  // 191
        // The stretches sum to 1.6 + 3 = 4.6, so one part is about 41.5 and the header gains about
        // 66.4.
        const double part = spare / 4.6;
        EXPECT_DOUBLE_EQ(cells[0].x, 0);
        EXPECT_DOUBLE_EQ(cells[0].width, 120 + 1.6 * part);
        EXPECT_DOUBLE_EQ(cells[1].width, 50 + part);
        EXPECT_DOUBLE_EQ(cells[2].width, 90 + part);
        EXPECT_DOUBLE_EQ(cells[3].width, 60 + part);
        EXPECT_DOUBLE_EQ(cells[1].x, cells[0].width + 8);
        // The last cell has to end at the row's right edge, so no width is lost or added by the
        // sharing.
        EXPECT_DOUBLE_EQ(cells[3].x + cells[3].width, 535);
    }
    // Labels wider than the row: cells shrink by their widths and still fill it.
    {
        const std::array<double, 2> pref{300, 100};
        // The labels want 400 but only 372 - 8 = 364 is there, so each gets 364 / 400 of its
        // width: 300 becomes 273 and 100 becomes 91. Stretches play no part when nothing is spare,
        // so none are passed.
        const auto cells = share_row(pref, {}, 372, 8);
        EXPECT_DOUBLE_EQ(cells[0].width, 273);
        EXPECT_DOUBLE_EQ(cells[1].width, 91);
        EXPECT_DOUBLE_EQ(cells[1].x, 281);
    }
    // No cells is a valid input and gives an empty result.
    EXPECT_TRUE(share_row({}, {}, 372, 8).empty());
}

TEST(ToastGeometry, PlacementAndTextCell)
{
    // Centred across, (1456 - 320) / 2 = 568, with 86 left below: 859 - 86 - 36 = 737.
    EXPECT_EQ(toast_rect(1456, 859), (Rect{568, 737, 320, 36}));
    // A window smaller than the toast gives negative positions, since nothing clamps them: (301 -
    // 320) / 2 = -9.5 and 100 - 86 - 36 = -22.
    EXPECT_EQ(toast_rect(301, 100), (Rect{-9.5, -22, 320, 36}));
    // Short text centred, long text from 16 over 288 px.
    EXPECT_EQ(toast_text_cell(100), (Cell{110, 100}));
    // At 288 the centring offset reaches zero, so the text starts at 16; wider texts keep this
    // same cell.
    EXPECT_EQ(toast_text_cell(288), (Cell{16, 288}));
    EXPECT_EQ(toast_text_cell(289), (Cell{16, 288}));
    EXPECT_EQ(toast_text_cell(1000), (Cell{16, 288}));
    // Elision begins only above 288; a text that fits exactly is shown whole.
    EXPECT_FALSE(toast_text_elided(288));
    EXPECT_TRUE(toast_text_elided(289));
}
