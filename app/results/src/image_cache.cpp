#include "qm/results/image_cache.hpp"

#include <algorithm>

namespace qm::results {

QImage UiPageImageCache::cached_page_image(const ShownCounts& shown, std::uint32_t page, std::uint32_t width,
                                           std::uint32_t height, QImage image)
{
    const std::uint64_t stamp = ++m_counter;
    std::erase_if(m_entries, [&](const auto& entry) {
        auto it = shown.find(std::get<0>(entry.first));
        return it == shown.end() || it->second == 0;
    });

    const Key key{page, width, height};
    // The image to show: the cached one when present, else the new one.
    const QImage result = m_entries.try_emplace(key, Entry{stamp, std::move(image)}).first->second.image;

    const auto it = shown.find(page);
    const std::uint32_t allowed = it == shown.end() ? 1u : std::max<std::uint32_t>(1, it->second);
    for (;;) {
        std::uint32_t held = 0;
        auto oldest = m_entries.end();
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e) {
            if (std::get<0>(e->first) != page)
                continue;
            ++held;
            if (oldest == m_entries.end() || e->second.stamp < oldest->second.stamp)
                oldest = e;
        }
        if (held <= allowed)
            break;
        m_entries.erase(oldest);
    }
    // Even when the trim removed the entry itself (the oldest of a page now
    // shown by fewer rows), its image still serves this render.
    return result;
}

} // namespace qm::results
