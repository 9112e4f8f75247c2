#pragma once
// One Vulkan device for the program's Vulkan windows: which adapter it is made
// on, and which of its queues each window's render thread submits to.
// Qt-free; the Vulkan calls live with the Qt code (vulkan_device.hpp).
//
//   auto pick = adapter_by_name(adapters, lowered_wanted);       // QM_VK_ADAPTER_NAME
//   QueueShare queues(family_queue_count, RenderLoop::threaded);
//   create the device with queues.queues_to_create() queues;
//   if (auto index = queues.take()) share(*index); else own_device(own_device_line(...));
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::renderer {

// Names the adapter the Vulkan windows use, by a part of its name in any letter case.
inline constexpr std::string_view adapter_name_variable = "QM_VK_ADAPTER_NAME";

struct AdapterInfo {
    std::string name;       // lower-cased by the caller (Unicode lower-casing)
    bool presents = false;  // can draw to the program's windows and present there
};

// The first adapter that presents whose name contains `wanted` (lower-cased
// too); an empty `wanted` takes the first adapter that presents.
std::optional<std::size_t> adapter_by_name(std::span<const AdapterInfo> adapters, std::string_view wanted);

// "QM_VK_ADAPTER_NAME is set to "{value}" but no matching adapter was found".
std::string no_matching_adapter_error(std::string_view value);

// Where the windows' frames are drawn and submitted: each window on a render
// thread of its own (Qt's threaded loop, its default), or all on the UI thread
// (QSG_RENDER_LOOP=basic).
enum class RenderLoop { threaded, basic };
RenderLoop render_loop_from(const std::optional<std::string>& qsg_render_loop);

// A device asks for at most this many queues of its family.
inline constexpr uint32_t max_shared_queues = 8;

// The queues of the shared device's graphics family and the windows that
// submit to them. Vulkan wants a queue's submissions externally synchronised,
// and Qt's render threads take no lock of ours: under the threaded loop each
// window gets a queue no other window submits to. Under the basic loop one
// thread submits for every window, so they all share queue 0.
class QueueShare {
public:
    QueueShare(uint32_t family_queue_count, RenderLoop loop);

    // How many queues the device is made with (at least 1).
    uint32_t queues_to_create() const { return static_cast<uint32_t>(taken_.size()); }
    // The queue a new window submits to; none when every queue already has a
    // render thread of its own (the window then needs a device of its own).
    std::optional<uint32_t> take();
    // The window that held `index` is gone.
    void give_back(uint32_t index);
    // Windows that hold a queue.
    std::size_t holders() const { return holders_; }

private:
    RenderLoop loop_;
    std::vector<bool> taken_;
    std::size_t holders_ = 0;
};

// The line a window on a device of its own writes: why it is not on the shared one.
std::string own_device_line(std::string_view window, uint32_t family, uint32_t family_queue_count);

} // namespace qm::renderer
