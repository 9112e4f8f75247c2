/*
 * Lays a text out line by line inside a box and draws it with a painter, ending in "…" where text
 * is left over. Layout runs first and yields the lines to draw as they stand plus, when something
 * is cut, a replacement text for the last visible line. Painting then draws those lines from the
 * kept layout and sets the replacement in a small layout of its own at the same height. Both steps
 * build their font from the same box, so their measurements agree.
 */
#include "box_text.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace qm::ui {

namespace {

QFont box_font(const BoxText& box)
{
    QFont font = QGuiApplication::font();
    // QFont refuses a pixel size of 0 or less, so a tiny canvas still gets size 1.
    font.setPixelSize(std::max(1, box.pixel_size));
    font.setWeight(box.bold ? QFont::Bold : QFont::Normal);
    return font;
}

// The laid-out lines: every line shown but the last cut one, and the text of
// that one (empty when nothing is cut).
struct Laid {
    // Stays null when there is nothing to draw. The lines are handles into this layout, so it must
    // outlive their drawing.
    std::unique_ptr<QTextLayout> layout;
    int shown = 0;
    QString elided;
    qreal elided_y = 0;
};

Laid lay_out(const BoxText& box)
{
    Laid out;
    const qreal width = box.rect.width(), height = box.rect.height();
    // Written as a negated comparison, so a NaN size is turned away too.
    if (box.text.isEmpty() || !(width > 0) || !(height > 0))
        return out;
    QString text = box.text;
    // QTextLayout breaks at the line separator character, not at a plain newline.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = box_font(box);
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    option.setUseDesignMetrics(box.design_metrics);
    out.layout->setTextOption(option);
    out.layout->setCacheEnabled(true);
    out.layout->beginLayout();
    qreal y = 0;
    std::vector<QTextLine> lines;
    for (;;) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // A line that no longer fits ends the box: the one before it is cut.
        if (!lines.empty() && y + line.height() > height) {
            // With a height of 30 and lines of 14, the third line would end at 42, so the second,
            // at y 14, becomes the cut one.
            const QTextLine last = lines.back();
            const bool wrapped = text.at(line.textStart() - 1) != QChar::LineSeparator;
            const QFontMetricsF metrics(font);
            QString tail;
            if (wrapped) {
                // After a soft wrap the cut line is joined with the overflowing one, so the
                // elision has text beyond the width to cut.
                tail = text.mid(last.textStart(), line.textStart() + line.textLength() - last.textStart());
                tail.replace(QChar::LineSeparator, QLatin1Char(' '));
                out.elided = metrics.elidedText(tail, Qt::ElideRight, width);
            } else {
                tail = text.mid(last.textStart(), last.textLength());
                // After a hard break the line may be short, so "…" takes the place of its last
                // character instead of relying on the width.
                if (!tail.isEmpty())
                    tail[tail.size() - 1] = QChar(0x2026);
                if (metrics.horizontalAdvance(QChar(0x2026)) + last.naturalTextWidth() >= width)
                    tail = metrics.elidedText(tail, Qt::ElideRight, width);
                out.elided = tail;
            }
            out.elided_y = last.y();
            lines.pop_back();
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines.push_back(line);
    }
    out.layout->endLayout();
    out.shown = static_cast<int>(lines.size());
    // The whole text on one line wider than the box: cut at the box's end.
    if (out.elided.isEmpty() && out.shown == 1 && out.layout->lineCount() == 1 &&
        out.layout->lineAt(0).naturalTextWidth() > width) {
        out.elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
        out.elided_y = 0;
        out.shown = 0;
    }
    return out;
}

} // namespace

void paint_box_text(QPainter& p, const BoxText& box)
{
    const Laid laid = lay_out(box);
    if (!laid.layout)
        return;
    p.save();
    p.setPen(box.color);
    p.setFont(box_font(box));
    for (int i = 0; i < laid.shown; ++i)
        laid.layout->lineAt(i).draw(&p, box.rect.topLeft());
    if (!laid.elided.isEmpty()) {
        QTextLayout cut(laid.elided, box_font(box));
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        // The replacement is already cut to the width; wrapping could push its end onto a second
        // line that is never created.
        option.setWrapMode(QTextOption::NoWrap);
        option.setUseDesignMetrics(box.design_metrics);
        cut.setTextOption(option);
        cut.beginLayout();
        QTextLine line = cut.createLine();
        if (line.isValid()) {
            line.setLineWidth(box.rect.width());
            line.setPosition(QPointF(0, laid.elided_y));
        }
        cut.endLayout();
        if (line.isValid())
            line.draw(&p, box.rect.topLeft());
    }
    p.restore();
}

} // namespace qm::ui
