#include "qm/renderer/render_ahead.hpp"

#include "box_shadow.hpp"
#include "qm/renderer/box_shadow_image.hpp"
#include "qm/renderer/dot_band.hpp"
#include "tinted_icon.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace qm::renderer {

std::shared_future<void> render_ahead(QQuickWindow& window) {
  std::vector<std::function<void()>> jobs, icon_jobs, sheet_jobs;
  std::set<BoxShadowKey> shadows;
  // The visual tree, shown items only (a hidden shadow makes its image once
  // it is shown); shadows first, as they take the longest.
  std::vector<QQuickItem*> stack{window.contentItem()};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    if (!item->isVisible()) continue;
    if (auto* shadow = qobject_cast<BoxShadow*>(item)) {
      if (auto key = shadow->image_key(); key && shadows.insert(*key).second)
        jobs.push_back([key = *key] { box_shadow_cache().lookup_pieces(key); });
    } else if (auto* icon = qobject_cast<TintedIcon*>(item)) {
      icon_jobs.push_back(icon->image_job());
    } else if (auto* band = qobject_cast<DotBand*>(item)) {
      if (auto job = band->sheet_job()) sheet_jobs.push_back(std::move(job));
    }
    const auto children = item->childItems();
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  jobs.insert(jobs.end(), icon_jobs.begin(), icon_jobs.end());
  jobs.insert(jobs.end(), sheet_jobs.begin(), sheet_jobs.end());
  std::packaged_task<void()> task([jobs = std::move(jobs)] {
    for (const auto& job : jobs) job();
  });
  std::shared_future<void> done = task.get_future().share();
  // The caches outlive the thread: made before it starts, they go last.
  box_shadow_cache();
  // On a thread of Qt's global pool: the raster engine then draws each fill
  // whole on it, instead of handing the fill's parts to that same pool and
  // waiting for them beside the first frame's own fills.
  auto shared = std::make_shared<std::packaged_task<void()>>(std::move(task));
  QThreadPool::globalInstance()->start([shared] { (*shared)(); });
  return done;
}

}  // namespace qm::renderer
