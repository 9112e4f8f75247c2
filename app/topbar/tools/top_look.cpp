// qm_top_look: the main window with a document's page thumbnails in the page
// strip, saved as a screenshot, for a look at the top region (xvfb-run).
//   qm_top_look --thumbs DIR [--out FILE.png] [--theme 0|1|2] [--size WxH] [--hover N] [--scroll PX]
// DIR holds one image per page, named so that sorting the names orders the pages.
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"

#include <QCollator>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// Exits with 2 on an unknown option, with 1 when the window cannot be created or shown or the
// image cannot be saved, and with 0 otherwise.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QString out = QStringLiteral("top_look.png"), thumbs;
  int width = 1456, height = 859, theme = 0, hover = -1;
  double scroll = 0;
  // Qt has already taken its own options, such as -platform, out of this list, so they do not
  // reach the unknown option branch.
  const QStringList args = app.arguments();
  // Steps over name and value pairs; the bound keeps args[i + 1] inside the list.
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& a = args[i];
    const QString& v = args[i + 1];
    if (a == QLatin1String("--out")) out = v;
    else if (a == QLatin1String("--thumbs")) thumbs = v;
    else if (a == QLatin1String("--theme")) theme = v.toInt();
    else if (a == QLatin1String("--hover")) hover = v.toInt();
    else if (a == QLatin1String("--scroll")) scroll = v.toDouble();
    else if (a == QLatin1String("--size")) {
      // "1200x800" gives two parts and sets both sides; a value with any other number of parts
      // leaves 1456 by 859.
      const QStringList wh = v.split(QLatin1Char('x'));
      if (wh.size() == 2) width = wh[0].toInt(), height = wh[1].toInt();
    } else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
      return 2;
    }
  }
  QStringList files = QDir(thumbs).entryList(QDir::Files, QDir::NoSort);
  // Numeric mode puts page-2 before page-10, which a plain string sort would swap. The position in
  // this order becomes the page index below.
  QCollator collator;
  collator.setNumericMode(true);
  std::sort(files.begin(), files.end(), collator);

  auto win = qm::ui::AppWindow::create();
  if (!win) {
    std::fprintf(stderr, "create AppWindow: %s\n", win.error().c_str());
    return 1;
  }
  qm::ui::AppBridge& bridge = win->bridge();
  win->theme().set_mode(theme);
  const int pages = static_cast<int>(files.size());
  QList<QVariantMap> rows;
  QVariantList uses;
  for (int i = 0; i < pages; ++i) {
    const QImage image(QDir(thumbs).filePath(files[i]));
    rows.append({{QStringLiteral("thumbnail"), image},
                 {QStringLiteral("label"), i == 2 ? QStringLiteral("iii") : QString()},
                 {QStringLiteral("title"), i == 1 ? QStringLiteral("Intro") : QString()},
                 {QStringLiteral("page"), i}});
    // One entry per page, in step with rows: the pages at index 1 and 4 count as used once, the
    // others not at all.
    uses.append(i == 1 || i == 4 ? 1 : 0);
  }
  bridge.set_file_status(QStringLiteral("fixture-%1.pdf").arg(pages));
  bridge.set_page_count(pages);
  bridge.set_page_size_label(QStringLiteral("A4 landscape"));
  bridge.set_slide_count(5);
  bridge.pdf_page_rows()->set_rows(rows);
  bridge.page_use_counts()->set_values(uses);
  bridge.slide_page_counts()->set_values({1, 2, 0, 1, 1});
  win->nav().set_current_slide(1);

  QQuickWindow& window = win->window();
  window.resize(width, height);
  if (auto shown = win->show(); !shown) {
    std::fprintf(stderr, "show window: %s\n", shown.error().c_str());
    return 1;
  }
  // Runs from the event loop, once the window is shown. The references captured here stay valid
  // because main does not return before app.exec() does.
  QTimer::singleShot(300, &app, [&] {
    if (auto* region = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("top_band"))))
      if (!region->childItems().isEmpty())
        if (QObject* top = region->childItems().first()->property("item").value<QObject*>())
          top->setProperty("strip_scroll_x", scroll);
    // Scroll shifts the target along with the strip: hover 2 with scroll -100 gives x = 24 + 288 -
    // 100 + 40 = 252, y = 86. The default of -1 sends no move.
    if (hover >= 0) QTest::mouseMove(&window, QPoint(static_cast<int>(24 + 144 * hover + scroll + 40), 56 + 30));
  });
  int status = 0;
  // Fires 600 ms after the scroll and hover step, so that their effect can be drawn before the
  // grab.
  QTimer::singleShot(900, &app, [&] {
    const QImage shot = window.grabWindow();
    if (!shot.save(out)) status = 1;
    std::printf("%s %dx%d\n", qPrintable(out), shot.width(), shot.height());
    app.exit(status);
  });
  return app.exec();
}
