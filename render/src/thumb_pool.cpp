#include "qm/render/thumb_pool.hpp"

namespace qm::render {

std::atomic<std::uint32_t>& thumb_pool_page_count() {
    static auto& value = *new std::atomic<std::uint32_t>(0);
    return value;
}

std::atomic<std::uint32_t>& thumb_priority_page() {
    static auto& value = *new std::atomic<std::uint32_t>(0);
    return value;
}

std::atomic<std::uint32_t>& thumb_first_screen_pages() {
    static auto& value = *new std::atomic<std::uint32_t>(0);
    return value;
}

}  // namespace qm::render
