#pragma once
// The UI thread's cache of placed-page images: renders of a page are kept per
// (page, width, height), at most as many per page as canvas rows show that
// page, and dropped once no row shows the page any more.
#include <QImage>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace qm::results {

class UiPageImageCache {
public:
    using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // page, width, height
    // How many canvas rows show each page.
    using ShownCounts = std::map<std::uint32_t, std::uint32_t>;

    // Forgets pages no row shows, keeps `image` unless (page, width, height)
    // is cached already, trims the page to its allowance (oldest stamp first)
    // and returns the image to show.
    QImage cached_page_image(const ShownCounts& shown, std::uint32_t page, std::uint32_t width,
                             std::uint32_t height, QImage image);

    void clear() { m_entries.clear(); }
    // The pages it holds a render of, each once, in order.
    std::vector<std::uint32_t> pages() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& [key, entry] : m_entries)
            if (out.empty() || out.back() != std::get<0>(key))
                out.push_back(std::get<0>(key));
        return out;
    }
    std::size_t size() const { return m_entries.size(); }
    bool contains(std::uint32_t page, std::uint32_t width, std::uint32_t height) const
    {
        return m_entries.contains({page, width, height});
    }

private:
    struct Entry {
        std::uint64_t stamp = 0;
        QImage image;
    };
    std::map<Key, Entry> m_entries;
    std::uint64_t m_counter = 0;
};

} // namespace qm::results
