// qm_ui_look: starts the main window with sample values in the bridge and
// saves a screenshot, for a look at the real window (e.g. under xvfb-run).
//   qm_ui_look [--out FILE.png] [--size WxH] [--theme 0|1|2] [--presenting] [--outline] [--placed-page]
//              [--tool ID] [--marks N] [--scroll PX] [--lang vi|en] [--wait MS] [--drag X,Y] [--set PROPERTY=VALUE]...
// --placed-page puts one page on the current slide at 33 % / 20 % and selects it.
// --tool sets the active tool, --marks gives the current slide N marks,
// --scroll scrolls the tool rail down by PX.
// --outline draws the outlines of the bands onto the saved picture only.
// --wait MS waits MS milliseconds after showing before the picture (default 700).
// --drag X,Y shows a PDF page being dragged with the pointer at X,Y.
// --page X,Y,W places that page at X %, Y % and W % of the slide instead;
// --pages N puts N pages on the slide (the first selected), --crop crops the
// selected one; --sources N lists N PDF sources; --hover X,Y moves the
// pointer there before the picture.
// --set writes an AppBridge property (e.g. dialog_kind=close, status_text=Đã lưu)
// after the sample values, so a layer can be looked at.
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/start_theme.hpp"
#include "qm/ui/theme.hpp"
#include "qm/i18n/qt_translator.hpp"
#include "qm/core/geometry.hpp"
#include "qm/core/mark_path.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <optional>

// Runs as one pass: the options go into locals, the window is created, the bridge gets its sample
// values, the --set pairs follow, and the picture is taken by a timer inside app.exec(). A --set
// pair written before the samples could be overwritten by them. Returns 2 for a bad option or a
// property the bridge refuses, 1 when the window cannot be created or shown or the picture cannot
// be saved, and 0 otherwise.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QString out = QStringLiteral("ui_look.png");
    int width = 1456, height = 859, theme = 0;
    bool presenting = false, outline = false, placed_page = false;
    QString tool = QStringLiteral("select");
    int marks = 0, wait_ms = 700;
    double scroll = 0;
    std::optional<QPointF> drag_at;
    std::optional<QPointF> hover_at;
    double page_x = 33, page_y = 20, page_w = 30;
    int pages = 1, sources = 0;
    bool crop = false;
    // Empty while --lang is not given, and the language is then left alone further down. A value
    // other than en counts as not English.
    std::optional<bool> english;
    QList<QPair<QString, QString>> settings;
    // QGuiApplication has by now taken its own options, such as -platform, out of the list, so
    // they do not reach the unknown-option branch below.
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value matches only while another argument follows. A lone --out
        // at the end therefore falls through the whole chain and is reported as unknown. The ++i
        // consumes the value, so the loop does not read it as an option.
        if (a == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else if (a == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            // Anything but two parts leaves the size as it was: --size 800 keeps 1456 by 859. A
            // part that is no number becomes 0, which is what toInt gives on failure.
            if (wh.size() == 2) {
                width = wh[0].toInt();
                height = wh[1].toInt();
            }
        } else if (a == QLatin1String("--theme") && i + 1 < args.size())
            theme = args[++i].toInt();
        else if (a == QLatin1String("--tool") && i + 1 < args.size())
            tool = args[++i];
        else if (a == QLatin1String("--marks") && i + 1 < args.size())
            marks = args[++i].toInt();
        else if (a == QLatin1String("--scroll") && i + 1 < args.size())
            scroll = args[++i].toDouble();
        else if (a == QLatin1String("--wait") && i + 1 < args.size())
            wait_ms = args[++i].toInt();
        else if (a == QLatin1String("--drag") && i + 1 < args.size()) {
            const QStringList xy = args[++i].split(QLatin1Char(','));
            if (xy.size() == 2)
                drag_at = QPointF(xy[0].toDouble(), xy[1].toDouble());
        } else if (a == QLatin1String("--presenting"))
            presenting = true;
        else if (a == QLatin1String("--outline"))
            outline = true;
        else if (a == QLatin1String("--page") && i + 1 < args.size()) {
            const QStringList v = args[++i].split(QLatin1Char(','));
            // Three parts are taken or none. placed_page is set either way, so a malformed value
            // still shows a page, at the default 33, 20 and 30.
            if (v.size() == 3) {
                page_x = v[0].toDouble();
                page_y = v[1].toDouble();
                page_w = v[2].toDouble();
            }
            placed_page = true;
        } else if (a == QLatin1String("--pages") && i + 1 < args.size()) {
            pages = args[++i].toInt();
            placed_page = true;
        } else if (a == QLatin1String("--crop")) {
            crop = true;
            placed_page = true;
        } else if (a == QLatin1String("--sources") && i + 1 < args.size())
            sources = args[++i].toInt();
        else if (a == QLatin1String("--hover") && i + 1 < args.size()) {
            const QStringList v = args[++i].split(QLatin1Char(','));
            if (v.size() == 2)
                hover_at = QPointF(v[0].toDouble(), v[1].toDouble());
        } else if (a == QLatin1String("--placed-page"))
            placed_page = true;
        else if (a == QLatin1String("--lang") && i + 1 < args.size())
            english = args[++i] == QLatin1String("en");
        else if (a == QLatin1String("--set") && i + 1 < args.size()) {
            const QString pair = args[++i];
            // The first equals sign splits the pair, so the value may hold more of them:
            // status_text=a=b sets status_text to a=b. Position 0 is an empty name and -1 a
            // missing sign, and both end the run; an empty value is allowed.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                std::fprintf(stderr, "--set wants PROPERTY=VALUE, got %s\n", qPrintable(pair));
                return 2;
            }
            settings.append({pair.left(eq), pair.mid(eq + 1)});
        }
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
            return 2;
        }
    }

    qm::ui::set_start_theme_mode(theme);
    auto win = qm::ui::AppWindow::create();
    if (!win) {
        std::fprintf(stderr, "create AppWindow: %s\n", win.error().c_str());
        return 1;
    }
    qm::ui::AppBridge& bridge = win->bridge();
    bridge.set_file_status(QStringLiteral("sample-deck.pdf"));
    bridge.set_slide_count(3);
    // Equal to the number of page rows built in the loop below; change the two together.
    bridge.set_page_count(12);
    bridge.set_page_size_label(QStringLiteral("A4 landscape"));
    bridge.set_presenting(presenting);
    QList<QVariantMap> rows;
    for (int i = 0; i < 12; ++i) {
        // A made-up page picture for every other page; the rest wait for theirs.
        QImage thumb;
        if (i % 2 == 0) {
            thumb = QImage(141, 100, QImage::Format_RGB32);
            // The hue is wrapped to stay within the 0 to 359 that fromHsv accepts: row 10 gets 370
            // % 360 = 10.
            thumb.fill(QColor::fromHsv((i * 37) % 360, 60, 235));
            QPainter p(&thumb);
            p.setPen(QColor(40, 50, 70));
            p.drawRect(10, 10, 120, 18);
            p.drawLine(10, 45, 130, 45);
            p.drawLine(10, 60, 110, 60);
        }
        // The version is 0 while a page has no picture and 1 once it has. Code and label count
        // from 1 but page from 0, so the third row has label 3 and page 2.
        rows.append({{QStringLiteral("image"), thumb},
                     {QStringLiteral("thumbnail"), thumb},
                     {QStringLiteral("version"), thumb.isNull() ? 0 : 1},
                     {QStringLiteral("code"), QString::number(i + 1)},
                     {QStringLiteral("label"), QString::number(i + 1)},
                     {QStringLiteral("title"), QStringLiteral("sample-deck.pdf")},
                     {QStringLiteral("page"), i}});
    }
    bridge.pdf_page_rows()->set_rows(rows);
    if (placed_page) {
        QImage page(1200, 848, QImage::Format_RGB32);
        page.fill(QColor(250, 250, 252));
        QPainter p(&page);
        p.setPen(QPen(QColor(40, 50, 70), 4));
        p.drawRect(60, 60, 1080, 120);
        for (int y = 260; y < 800; y += 60)
            p.drawLine(60, y, 1140, y);
        // Ended by hand because p lives until the block closes. A QImage copied while a painter is
        // active on it is copied in full, and the rows below take one copy after another.
        p.end();
        QList<QVariantMap> page_rows;
        // Built from the back, so the row of k = 0 comes last and has the highest z. With --pages
        // 3 the rows are id 3 at 21, 21 with z 1, id 2 at 13, 13 with z 2, then id 1 at the --page
        // position with z 3.
        for (int k = pages - 1; k >= 0; --k) {
            const bool first = k == 0;
            page_rows.append({{QStringLiteral("id"), k + 1}, {QStringLiteral("page"), k},
                              {QStringLiteral("x"), first ? page_x : 5.0 + 8 * k},
                              {QStringLiteral("y"), first ? page_y : 5.0 + 8 * k},
                              {QStringLiteral("w"), first ? page_w : 20.0},
                              {QStringLiteral("aspect"), 1200.0 / 848.0},
                              {QStringLiteral("crop_left"), first && crop ? 0.1 : 0.0},
                              {QStringLiteral("z"), pages - k},
                              {QStringLiteral("image"), page}});
        }
        bridge.page_rows_a()->set_rows(page_rows);
        // Id 1 is the row of k = 0, the one that took the --page and --crop values.
        bridge.set_selected_page(1);
    }
    bridge.set_tool(tool);
    QList<QVariantMap> mark_rows;
    // Runs parallel to kind_of below: entry k of both must mean the same kind, and both need nine
    // entries because k is i % 9.
    const char* kinds[] = {"pen", "rect", "text", "arrow", "note", "ellipse", "cloud", "hi", "line"};
    const qm::core::ToolKind kind_of[] = {qm::core::ToolKind::Pen,     qm::core::ToolKind::Rect,
                                          qm::core::ToolKind::Text,    qm::core::ToolKind::Arrow,
                                          qm::core::ToolKind::Note,    qm::core::ToolKind::Ellipse,
                                          qm::core::ToolKind::Cloud,   qm::core::ToolKind::Highlighter,
                                          qm::core::ToolKind::Line};
    // Rows as the program builds them, for a canvas about as wide as the window shows it.
    const float canvas_w = 930, canvas_h = 523;
    for (int i = 0; i < marks; ++i) {
        const int k = i % 9;
        // Nine marks fill a grid of three by three, 30 percent apart, and each further nine are
        // shifted by 2 percent so that they do not hide the ones before. For i = 13 the cell is
        // column 1, row 1: left is 8 + 30 + 2 = 40 and top is 10 + 30 + 2 = 42.
        const float left = 8.0f + static_cast<float>((i % 9) % 3) * 30.0f + static_cast<float>(i / 9) * 2.0f;
        const float top = 10.0f + static_cast<float>((i % 9) / 3) * 30.0f + static_cast<float>(i / 9) * 2.0f;
        qm::core::Mark m;
        m.kind = kind_of[k];
        // The special cases go by position in the two arrays above: 7 is the highlighter, wide and
        // translucent, 3 the arrow and 8 the line. Reordering the arrays means changing these
        // numbers too.
        m.width = k == 7 ? 16.0f : 3.0f;
        m.opacity = k == 7 ? 0.4f : 1.0f;
        m.arrows = k == 3 ? 1 : 0;
        m.dash = k == 8 ? 1 : 0;
        // Pen and highlighter run through four points; the other kinds are given by two, 20 across
        // and 16 down from each other. All points are percentages of the canvas.
        m.pts = k == 0 || k == 7
                    ? std::vector<qm::core::Point>{{left, top + 10}, {left + 6, top + 2}, {left + 12, top + 14},
                                                   {left + 20, top + 4}}
                    : std::vector<qm::core::Point>{{left, top}, {left + 20, top + 16}};
        const qm::core::MarkBox b = qm::core::mark_box(m.pts);
        // Padded by the stroke and a few pixels, as the row builder does.
        const float pad_x = (m.width + 6) * 100 / canvas_w, pad_y = (m.width + 6) * 100 / canvas_h;
        // The corner stays in percent while the box size is turned into pixels. A stroke of 3 is
        // padded by 9 pixels a side, which is 900 / 930 = 0.97 percent across and 900 / 523 = 1.72
        // percent down, so the frame is 18 pixels larger than the mark's box in both directions.
        const qm::core::MarkPathFrame f{b.left - pad_x, b.top - pad_y, canvas_w, canvas_h,
                                        (b.width + 2 * pad_x) * canvas_w / 100, (b.height + 2 * pad_y) * canvas_h / 100,
                                        qm::core::output_unit(canvas_w)};
        const qm::core::MarkPath path = qm::core::mark_path(m, f);
        const QColor colour = k == 4 ? QColor(0xff, 0xe0, 0x8a) : QColor::fromHsv((i * 53) % 360, 200, 220);
        // The box goes in twice, in percent and in pixels, and x and y repeat its corner. Ids
        // start at 1; kinds other than text and note get an empty text.
        mark_rows.append({{QStringLiteral("kind"), QString::fromLatin1(kinds[k])},
                          {QStringLiteral("id"), i + 1},
                          {QStringLiteral("text"), k == 2 || k == 4 ? QStringLiteral("Ghi chú %1").arg(i + 1) : QString()},
                          {QStringLiteral("color"), colour},
                          {QStringLiteral("fill"), path.fill},
                          {QStringLiteral("fill_color"), colour},
                          {QStringLiteral("opacity"), m.opacity},
                          {QStringLiteral("stroke_width"), m.width},
                          {QStringLiteral("font_size"), 40.0},
                          {QStringLiteral("path"), QString::fromStdString(path.text)},
                          {QStringLiteral("box_x"), f.box_x},
                          {QStringLiteral("box_y"), f.box_y},
                          {QStringLiteral("box_w"), b.width + 2 * pad_x},
                          {QStringLiteral("box_h"), b.height + 2 * pad_y},
                          {QStringLiteral("box_w_px"), f.box_w_px},
                          {QStringLiteral("box_h_px"), f.box_h_px},
                          {QStringLiteral("x"), f.box_x},
                          {QStringLiteral("y"), f.box_y}});
    }
    bridge.mark_rows_a()->set_rows(mark_rows);
    // The bridge value and the translator are switched together, so that the language stored in
    // the bridge matches the texts on screen.
    if (english) {
        bridge.set_ui_language(*english ? 1 : 0);
        qm::i18n::switch_language(*english, &win->engine());
    }
    if (sources > 0) {
        QList<QVariantMap> source_rows;
        for (int k = 0; k < sources; ++k)
            source_rows.append({{QStringLiteral("value"), QStringLiteral("/home/user/Talks/2026/part %1 of the deck.pdf").arg(k + 1)}});
        bridge.source_rows()->set_rows(source_rows);
    }
    for (const auto& [name, value] : settings) {
        // setProperty returns false for a name that is no declared property and for a text that
        // cannot be converted to the property's type, so a typing mistake ends the run instead of
        // giving a misleading picture. Pairs are written in the order given, and a repeated name
        // keeps its last value.
        if (!bridge.setProperty(qPrintable(name), value)) {
            std::fprintf(stderr, "cannot set %s\n", qPrintable(name));
            return 2;
        }
    }

    if (drag_at) {
        // The start lies 40 pixels left of and above the pointer: --drag 600,400 starts at 560,
        // 360. Dragging is switched on last, when the image, the page and both positions are in
        // place for whatever reacts to it.
        qm::ui::PageDragState& drag = win->page_drag();
        QImage thumb(141, 100, QImage::Format_RGB32);
        thumb.fill(QColor::fromHsv(200, 60, 235));
        drag.set_image(thumb);
        drag.set_page(0);
        drag.set_start_x(drag_at->x() - 40);
        drag.set_start_y(drag_at->y() - 40);
        drag.set_x(drag_at->x());
        drag.set_y(drag_at->y());
        drag.set_dragging(true);
    }

    QQuickWindow& window = win->window();
    window.resize(width, height);
    if (auto shown = win->show(); !shown) {
        std::fprintf(stderr, "show window: %s\n", shown.error().c_str());
        return 1;
    }
    if (scroll > 0) {
        // Looked up by object name; when no such item is found the option has no effect.
        if (QObject* rail_scroll = win->find_item(QStringLiteral("tool_scroll")))
            rail_scroll->setProperty("contentY", scroll);
    }
    if (hover_at) {
        // Fires at half the wait, 350 of the default 700 ms, which leaves the other half for hover
        // effects to play out before the picture. The event is sent straight to the window, so the
        // real pointer stays where it is.
        QTimer::singleShot(wait_ms / 2, &app, [&] {
            QMouseEvent move(QEvent::MouseMove, *hover_at, *hover_at, window.mapToGlobal(*hover_at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &move);
        });
    }
    // Set by the picture's callback and returned after exec. The callbacks may hold references to
    // locals of main because exec runs inside main.
    int status = 0;
    QTimer::singleShot(wait_ms, &app, [&] {
        QImage shot = window.grabWindow();
        if (outline) {
            // Paints on the grabbed image, not in the scene. The painter ends with this block,
            // before the image is saved.
            QPainter p(&shot);
            p.setPen(QPen(QColor(255, 0, 128), 2));
            for (const char* name : {"top_band", "side_band", "workspace_band", "bottom_band"}) {
                auto* item = qobject_cast<QQuickItem*>(win->find_item(QString::fromLatin1(name)));
                // qobject_cast passes a null through, so a band that is not found is skipped like
                // a hidden one.
                if (!item || !item->isVisible())
                    continue;
                const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                const qreal dpr = shot.devicePixelRatio();
                p.drawRect(QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).adjusted(1, 1, -1, -1));
                p.drawText(QPointF(r.x() * dpr + 8, r.y() * dpr + 20), QString::fromLatin1(name));
            }
        }
        // The picture format follows from the file suffix, so an unknown suffix fails here just as
        // an unwritable folder does.
        if (!shot.save(out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            status = 1;
        } else {
            std::printf("%s %dx%d\n", qPrintable(out), shot.width(), shot.height());
        }
        // Reached after success and failure alike; without it exec would keep running with the
        // window open.
        app.quit();
    });
    app.exec();
    return status;
}
