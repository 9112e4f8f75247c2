/*
 * Decides how windows share one Vulkan device: which adapter is picked, whether one thread or
 * several submit, and which queue index a window gets. QueueShare keeps a taken flag per queue and
 * a count of holders, so a successful take() needs one give_back() of the same index.
 */
#include "qm/renderer/vulkan_sharing.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qm::renderer {

std::optional<std::size_t> adapter_by_name(std::span<const AdapterInfo> adapters, std::string_view wanted)
{
    for (std::size_t i = 0; i < adapters.size(); ++i)
        if (adapters[i].presents && adapters[i].name.find(wanted) != std::string::npos)
            return i;
    return std::nullopt;
}

std::string no_matching_adapter_error(std::string_view value)
{
    return fmt::format("{} is set to \"{}\" but no matching adapter was found", adapter_name_variable, value);
}

RenderLoop render_loop_from(const std::optional<std::string>& qsg_render_loop)
{
    return qsg_render_loop && *qsg_render_loop == "basic" ? RenderLoop::basic : RenderLoop::threaded;
}

// Basic has one slot whatever the family offers. Threaded clamps the count, so 0 still gives one
// slot and a large family stops at max_shared_queues.
QueueShare::QueueShare(uint32_t family_queue_count, RenderLoop loop)
    : loop_(loop),
      taken_(loop == RenderLoop::basic ? 1 : std::clamp<uint32_t>(family_queue_count, 1, max_shared_queues), false)
{
}

std::optional<uint32_t> QueueShare::take()
{
    if (loop_ == RenderLoop::basic) {
        taken_[0] = true;
        ++holders_;
        return 0;
    }
    const auto free = std::find(taken_.begin(), taken_.end(), false);
    if (free == taken_.end())
        return std::nullopt;
    *free = true;
    ++holders_;
    return static_cast<uint32_t>(free - taken_.begin());
}

void QueueShare::give_back(uint32_t index)
{
    // An index out of range or already free is ignored, so a repeated call cannot lower the count
    // twice.
    if (index >= taken_.size() || !taken_[index])
        return;
    --holders_;
    // In basic mode the holders share slot 0, so its flag stays set until the last one leaves;
    // cleared sooner, the check above would drop the remaining calls.
    if (loop_ == RenderLoop::threaded || holders_ == 0)
        taken_[index] = false;
}

std::string own_device_line(std::string_view window, uint32_t family, uint32_t family_queue_count)
{
    return fmt::format("The {} window gets a Vulkan device of its own: queue family {} of the shared device has {} "
                       "queue{}, each already submitted to by another window's render thread",
                       window, family, family_queue_count, family_queue_count == 1 ? "" : "s");
}

} // namespace qm::renderer
