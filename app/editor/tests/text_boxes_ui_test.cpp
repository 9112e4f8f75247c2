// Text and note marks on the real window: their boxes, sized by the
// program's own text metrics, hold a text mark on one line and a note in the
// lines the metrics counted, whatever the script, weight or length.
#include "editor_support.hpp"
#include "qm/core/geometry.hpp"
#include "qm/editor/text_metrics.hpp"

#include <QQuickItem>

#include <vector>

namespace {

using namespace qm::editor::test;
namespace core = qm::core;

class TextBoxes : public ShownEditorCase {
protected:
    void SetUp() override
    {
        ShownEditorCase::SetUp();
        if (HasFatalFailure())
            return;
        // The rows are built for the slide as the layers draw it.
        std::vector<QQuickItem*> layers;
        collect(window().window().contentItem(), QStringLiteral("layer_a"), layers);
        ASSERT_EQ(layers.size(), 1u);
        canvas = {layers[0]->width(), layers[0]->height()};
        ASSERT_GT(canvas.first, 100);
    }
    void TearDown() override
    {
        bridge().set_tool(QStringLiteral("select"));
        ShownEditorCase::TearDown();
    }
    // The text child of the front view of mark `id`.
    QQuickItem* text_of(int id, const char* name)
    {
        std::vector<QQuickItem*> views;
        collect(window().window().contentItem(), QStringLiteral("mark_layer"), views);
        for (QQuickItem* v : views) {
            if (v->property("mark_id").toInt() != id || v->property("layer_name").toString() != QLatin1String("a"))
                continue;
            std::vector<QQuickItem*> texts;
            collect(v, QString::fromLatin1(name), texts);
            return texts.empty() ? nullptr : texts[0];
        }
        return nullptr;
    }
    int write(int tool, float x0, float y0, float x1, float y1, const char* text, bool bold)
    {
        bridge().set_tool(tool == 7 ? QStringLiteral("text") : QStringLiteral("note"));
        bridge().set_bold_text(bold);
        window().invoke_begin_tool_gesture(tool, x0, y0);
        window().invoke_tool_gesture_move(x1, y1);
        window().invoke_commit_drawn_mark();
        const int id = bridge().selected_mark();
        bridge().set_edit_text(QString::fromUtf8(text));
        window().invoke_apply_text_style(id);
        settle();
        return id;
    }
};

struct Sample {
    const char* text;
    bool bold;
};

const Sample samples[] = {
    {"Xin chào các bạn", false},
    {"Đường thẳng, mũi tên và ghi chú", true},
    {"Người ưu tiên: Ngô Thị Hương Giang — Trường Đại học Bách khoa Hà Nội", false},
    {"WWWWWW MMMMMM iiiiii", true},
};

TEST_F(TextBoxes, ATextMarkStaysOnOneLine)
{
    float y = 5;
    for (const Sample& s : samples) {
        const int id = write(7, 5, y, 5, y, s.text, s.bold);
        y += 12;
        QQuickItem* text = text_of(id, "mark_text");
        ASSERT_NE(text, nullptr) << s.text;
        EXPECT_EQ(text->property("text").toString().toStdString(), s.text);
        EXPECT_EQ(text->property("lineCount").toInt(), 1) << s.text;
        EXPECT_FALSE(text->property("truncated").toBool()) << s.text;
        EXPECT_LE(text->property("contentWidth").toDouble(), text->width()) << s.text;
    }
}

TEST_F(TextBoxes, ANoteWrapsIntoTheLinesTheMetricsCounted)
{
    float x = 2;
    for (const Sample& s : samples) {
        // A narrow note: long texts wrap.
        const int id = write(8, x, 10, x + 18, 20, s.text, s.bold);
        x += 24;
        const core::Mark* mark = nullptr;
        for (const auto& m : project().slides[0].marks)
            if (core::ui_id(m.id) == id)
                mark = &m;
        ASSERT_NE(mark, nullptr);
        const float u = static_cast<float>(canvas.first) / 1920.0f;
        const float px = std::max(mark->font_size * u, 6.0f);
        const core::MarkBox box = core::mark_box(mark->pts);
        const float wrap = std::max(box.width / 100.0f * static_cast<float>(canvas.first) - 12.0f * u, 20.0f * u);
        const auto lines = qm::editor::wrap_text_lines(mark->text, px, mark->bold, wrap);
        QQuickItem* text = text_of(id, "mark_note_text");
        ASSERT_NE(text, nullptr) << s.text;
        // The inner width is the box's, margin included: never narrower than the metrics' wrap.
        EXPECT_LE(text->property("lineCount").toInt(), static_cast<int>(lines)) << s.text;
        EXPECT_GE(text->property("lineCount").toInt(), static_cast<int>(lines) - 1) << s.text;
        EXPECT_FALSE(text->property("truncated").toBool()) << s.text;
        if (lines > 2) {
            EXPECT_GT(text->property("lineCount").toInt(), 1) << s.text;
        }
    }
}

} // namespace
