#pragma once
// The program's Vulkan windows on one Vulkan device. Qt 6.4 makes a device
// for each window unless it is handed one; the first Vulkan window's device
// is made here and handed to every later one while any of them lives, each
// with a queue of its own for its render thread (vulkan_sharing.hpp). When the
// family has no queue left, the window gets a device of its own on the same
// adapter and one qm.renderer line says why. QM_VK_ADAPTER_NAME picks the
// adapter by a part of its name.
//
//   qm::renderer::set_vulkan_options(qm::renderer::vulkan_options_from(get));  // at start
//   qm::renderer::prepare_vulkan_window(window, "main");  // before the window's first show
#include "qm/renderer/vulkan_sharing.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQuickWindow;
class QVulkanInstance;
class QWindow;
struct VkPhysicalDevice_T;  // VkPhysicalDevice is a pointer to it

namespace qm::renderer {

struct VulkanOptions {
    std::optional<std::string> adapter_name;  // QM_VK_ADAPTER_NAME; a value that is not UTF-8 counts as unset
    std::optional<int> adapter_index;         // QT_VK_PHYSICAL_DEVICE_INDEX, when the name is unset
    RenderLoop loop = RenderLoop::threaded;   // QSG_RENDER_LOOP
};

// The options from the environment record (`get` answers for one name).
VulkanOptions vulkan_options_from(const std::function<std::optional<std::string>(std::string_view)>& get);
// Set once at start, before the first window, on the UI thread.
void set_vulkan_options(VulkanOptions options);
const VulkanOptions& vulkan_options();

// The adapters of `instance` as the name match sees them (names lower-cased,
// whether each has a graphics queue family that can present to `window`),
// with that family's index (-1: none) and queue count, and the handles the
// device is made from.
struct AdapterList {
    std::vector<AdapterInfo> adapters;
    std::vector<int> families;
    std::vector<uint32_t> family_queue_counts;
    std::vector<VkPhysicalDevice_T*> physicals;
};
AdapterList list_adapters(QVulkanInstance& instance, QWindow& window);

// Before the window's first show, when the windows draw with Vulkan: the
// window gets the program's Vulkan instance and the shared device with a
// queue of its own, or (no queue left) its adapter alone. `name` is the
// window's in the lines ("main", "presenter"). Does nothing on other back
// ends; what fails is said on qm.renderer and the window left to Qt's choice.
void prepare_vulkan_window(QQuickWindow& window, std::string_view name);

// The Vulkan device the window's scene graph draws with; 0 when it draws
// with another API or has not started.
std::uintptr_t window_vulkan_device(const QQuickWindow& window);

} // namespace qm::renderer
