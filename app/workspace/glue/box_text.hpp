#pragma once
// Text painted into a box as the canvas's text items lay it out: the
// window's font at a pixel size, left and top aligned, wrapped at word
// boundaries within the box's width; lines go on while they fit in its
// height (the first always shows), and the last line shown ends in "…" when
// text is left over. One line wider than the box is cut with "…" too.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace qm::ui {

struct BoxText {
    QString text;
    QRectF rect;
    int pixel_size = 12;
    bool bold = false;
    QColor color = Qt::black;
    // Layout in the font's design metrics (the scene graph's own text
    // rendering) or in the hinted metrics of the native rendering.
    bool design_metrics = false;
};

void paint_box_text(QPainter& p, const BoxText& box);

} // namespace qm::ui
