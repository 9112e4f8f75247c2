/*
 * Lets the program's Vulkan windows share one logical device, each submitting to a queue of its
 * own, instead of making a device per window. prepare_vulkan_window gives a window the common
 * instance, then a queue of the device in slot if that device can present to it and has one free;
 * otherwise the window gets another device. Windows hold the shared device by strong references
 * and slot only by a weak one, so it is destroyed after the last of them. The options must be set
 * before the first window is prepared, and a window prepared before its scene graph starts.
 */
#include "qm/renderer/vulkan_device.hpp"

#include "qm/platform/text.hpp"
#include "qm/renderer/surface_probes.hpp"

#include <QObject>
#include <QQuickGraphicsDevice>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>
#include <QVulkanFunctions>
#include <QVulkanInstance>

#include <fmt/format.h>

#include <array>
#include <expected>
#include <memory>
#include <vector>

namespace qm::renderer {

namespace {

// The one copy of the options, made at first use; choose_adapter and make_device read it each time
// a device is made.
VulkanOptions& options_cell()
{
    static VulkanOptions options;
    return options;
}

// One instance for every Vulkan window: a device serves only the instance it
// was made on. Made at the first Vulkan window, kept to the end.
QVulkanInstance* program_instance()
{
    static std::unique_ptr<QVulkanInstance> instance;
    // A failure is remembered too: later windows get null at once, without another try or another
    // log line.
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto made = std::make_unique<QVulkanInstance>();
        // What Qt Quick's own instance asks for; an extension the loader lacks is left out.
        made->setExtensions({QByteArrayLiteral("VK_KHR_get_physical_device_properties2")});
        if (made->create())
            instance = std::move(made);
        else
            qCInfo(qm_renderer_log).noquote() << QString::fromStdString(fmt::format(
                "QVulkanInstance::create() failed (VkResult {})", static_cast<int>(made->errorCode())));
    }
    return instance.get();
}

// The shared device: its adapter, its graphics family and the windows' queues.
struct SharedDevice {
    // Not owned, and needed by the destructor, so the instance must outlive this object.
    QVulkanInstance* instance = nullptr;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    uint32_t family = 0;
    // What the adapter's family offers; queues decides how many of them the device is made with.
    uint32_t family_queue_count = 0;
    QueueShare queues{1, RenderLoop::threaded};

    SharedDevice() = default;
    // A copy would destroy the same device twice.
    SharedDevice(const SharedDevice&) = delete;
    SharedDevice& operator=(const SharedDevice&) = delete;
    ~SharedDevice()
    {
        // The last window using it is gone, and its scene graph with it.
        if (device != VK_NULL_HANDLE) {
            // Destroyed through the instance's function table for this device, which is dropped
            // only afterwards because the call needs it.
            instance->deviceFunctions(device)->vkDestroyDevice(device, nullptr);
            instance->resetDeviceFunctions(device);
        }
    }
};

// The device the next Vulkan window may share: alive while a window holds it.
std::weak_ptr<SharedDevice> slot;

// A wanted name comes first, then a wanted index, then the first adapter that presents. A name
// without a match is an error, but an index that cannot be used falls through: index 2 in a list
// of two gives the first presenting adapter.
std::expected<std::size_t, std::string> choose_adapter(const AdapterList& list)
{
    const VulkanOptions& options = options_cell();
    if (options.adapter_name) {
        // The list holds names in lower case, so the wanted one is lowered the same way.
        const std::string wanted = QString::fromStdString(*options.adapter_name).toLower().toStdString();
        if (auto index = adapter_by_name(list.adapters, wanted))
            return *index;
        return std::unexpected(no_matching_adapter_error(*options.adapter_name));
    }
    if (options.adapter_index) {
        const int index = *options.adapter_index;
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (index >= 0 && static_cast<std::size_t>(index) < list.adapters.size() && list.families[index] >= 0)
            return static_cast<std::size_t>(index);
    }
    for (std::size_t i = 0; i < list.adapters.size(); ++i)
        if (list.adapters[i].presents)
            return i;
    return std::unexpected(std::string("Failed to find an appropriate adapter: no Vulkan adapter presents to the window"));
}

std::expected<std::shared_ptr<SharedDevice>, std::string> make_device(QVulkanInstance& instance, QWindow& window)
{
    const AdapterList list = list_adapters(instance, window);
    if (list.adapters.empty())
        return std::unexpected(std::string("Failed to find an appropriate adapter: no Vulkan physical device"));
    auto chosen = choose_adapter(list);
    if (!chosen)
        return std::unexpected(chosen.error());
    const VkPhysicalDevice physical = list.physicals[*chosen];
    const auto family = static_cast<uint32_t>(list.families[*chosen]);

    auto shared = std::make_shared<SharedDevice>();
    shared->instance = &instance;
    shared->physical = physical;
    shared->family = family;
    shared->family_queue_count = list.family_queue_counts[*chosen];
    shared->queues = QueueShare(shared->family_queue_count, options_cell().loop);

    // Not null here: list_adapters returns an empty list when there is no function table, and that
    // case has already returned.
    QVulkanFunctions* f = instance.functions();
    // Vulkan reads queueCount entries from this array, so queues_to_create() must not exceed
    // max_shared_queues.
    std::array<float, max_shared_queues> priorities;
    priorities.fill(1.0f);
    VkDeviceQueueCreateInfo queue_info{};
    queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue_info.queueFamilyIndex = family;
    queue_info.queueCount = shared->queues.queues_to_create();
    queue_info.pQueuePriorities = priorities.data();
    // Every feature the adapter has: Qt Quick reads the adapter's features
    // and takes those of an adopted device for granted.
    VkPhysicalDeviceFeatures features{};
    f->vkGetPhysicalDeviceFeatures(physical, &features);
    const char* extensions[] = {"VK_KHR_swapchain"};
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue_info;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    info.pEnabledFeatures = &features;
    VkDevice device = VK_NULL_HANDLE;
    if (const VkResult r = f->vkCreateDevice(physical, &info, nullptr, &device); r != VK_SUCCESS)
        return std::unexpected(fmt::format("Failed to create device: VkResult {}", static_cast<int>(r)));
    // Stored only after success: on the failure return above, the destructor finds a null handle
    // and destroys nothing.
    shared->device = device;
    return shared;
}

// The window submits to queue `index` of the shared device until it goes.
void hand_over(QQuickWindow& window, const std::shared_ptr<SharedDevice>& shared, uint32_t index)
{
    window.setGraphicsDevice(QQuickGraphicsDevice::fromDeviceObjects(shared->physical, shared->device,
                                                                     static_cast<int>(shared->family),
                                                                     static_cast<int>(index)));
    // Emitted once the window's scene graph, and its use of the device, has ended.
    auto held = std::make_shared<std::shared_ptr<SharedDevice>>(shared);
    QObject::connect(&window, &QObject::destroyed, [held, index] {
        // The index goes back before the reference is dropped, since dropping the last one
        // destroys the queues along with the device.
        if (*held) {
            (*held)->queues.give_back(index);
            held->reset();
        }
    });
}

} // namespace

// Reads the variables through `get`. An index that is empty or not a number is ignored, while "-1"
// is kept as a number and passed over later by choose_adapter.
VulkanOptions vulkan_options_from(const std::function<std::optional<std::string>(std::string_view)>& get)
{
    VulkanOptions options;
    if (auto name = get(adapter_name_variable); name && platform::valid_utf8(*name))
        options.adapter_name = *name;
    if (auto index = get("QT_VK_PHYSICAL_DEVICE_INDEX"); index && !index->empty()) {
        bool ok = false;
        const int value = QString::fromStdString(*index).toInt(&ok);
        if (ok)
            options.adapter_index = value;
    }
    options.loop = render_loop_from(get("QSG_RENDER_LOOP"));
    return options;
}

void set_vulkan_options(VulkanOptions options) { options_cell() = std::move(options); }
const VulkanOptions& vulkan_options() { return options_cell(); }

// The four vectors run in parallel, in the order Vulkan enumerates the adapters. One that cannot
// present stays in with family -1 and a queue count of 0, so that a wanted index still means the
// same adapter.
AdapterList list_adapters(QVulkanInstance& instance, QWindow& window)
{
    AdapterList list;
    QVulkanFunctions* f = instance.functions();
    uint32_t count = 0;
    if (!f || f->vkEnumeratePhysicalDevices(instance.vkInstance(), &count, nullptr) != VK_SUCCESS)
        return list;
    std::vector<VkPhysicalDevice> physicals(count);
    f->vkEnumeratePhysicalDevices(instance.vkInstance(), &count, physicals.data());
    for (uint32_t i = 0; i < count; ++i) {
        VkPhysicalDeviceProperties props{};
        f->vkGetPhysicalDeviceProperties(physicals[i], &props);
        uint32_t family_count = 0;
        f->vkGetPhysicalDeviceQueueFamilyProperties(physicals[i], &family_count, nullptr);
        std::vector<VkQueueFamilyProperties> families(family_count);
        f->vkGetPhysicalDeviceQueueFamilyProperties(physicals[i], &family_count, families.data());
        int family = -1;
        // Takes the first family that can both draw and present to this window: if family 0 only
        // transfers and family 1 does both, the result is 1.
        for (uint32_t k = 0; k < family_count && family < 0; ++k)
            if ((families[k].queueFlags & VK_QUEUE_GRAPHICS_BIT) && families[k].queueCount > 0 &&
                instance.supportsPresent(physicals[i], k, &window))
                family = static_cast<int>(k);
        list.adapters.push_back({QString::fromUtf8(props.deviceName).toLower().toStdString(), family >= 0});
        list.families.push_back(family);
        list.family_queue_counts.push_back(family >= 0 ? families[family].queueCount : 0);
        list.physicals.push_back(physicals[i]);
    }
    return list;
}

void prepare_vulkan_window(QQuickWindow& window, std::string_view name)
{
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::Vulkan)
        return;
    QVulkanInstance* instance = program_instance();
    if (!instance)
        return;
    if (!window.vulkanInstance())
        window.setVulkanInstance(instance);
    if (window.vulkanInstance() != instance)
        return;  // someone else's instance: its devices are not ours to hand out
    // Asking whether an adapter presents to the window needs its native window, and that has to be
    // created with the instance already set.
    if (!window.handle())
        window.create();
    if (!window.handle())
        return;

    // The lock keeps the device alive through this block, even if its last window goes meanwhile.
    if (std::shared_ptr<SharedDevice> shared = slot.lock()) {
        // An adapter that cannot present to this window serves it not: a new device, quietly.
        if (instance->supportsPresent(shared->physical, shared->family, &window)) {
            if (const auto index = shared->queues.take()) {
                hand_over(window, shared, *index);
                return;
            }
            qCInfo(qm_renderer_log).noquote()
                << QString::fromStdString(own_device_line(name, shared->family, shared->family_queue_count));
            // With no queue left, Qt makes this window a device of its own on the same adapter;
            // slot still names the shared one.
            window.setGraphicsDevice(QQuickGraphicsDevice::fromPhysicalDevice(shared->physical));
            return;
        }
    }
    // On failure the window is left without a device from here, and only the log tells of it.
    auto made = make_device(*instance, window);
    if (!made) {
        qCInfo(qm_renderer_log).noquote() << QString::fromStdString(made.error());
        return;
    }
    // The newest device is the one later windows share.
    slot = *made;
    // A fresh share must have a queue to give, as the result is used unchecked. Once this function
    // returns, the window's connection is what keeps the device alive.
    hand_over(window, *made, *(*made)->queues.take());
}

// Gives 0 when the window has no renderer interface, draws with another API or has no device to
// report.
std::uintptr_t window_vulkan_device(const QQuickWindow& window)
{
    QSGRendererInterface* ri = window.rendererInterface();
    if (!ri || ri->graphicsApi() != QSGRendererInterface::Vulkan)
        return 0;
    // For Vulkan the resource is a pointer to the VkDevice handle, not the handle itself, hence
    // the extra dereference below.
    void* resource = ri->getResource(const_cast<QQuickWindow*>(&window), QSGRendererInterface::DeviceResource);
    return resource ? reinterpret_cast<std::uintptr_t>(*static_cast<VkDevice*>(resource)) : 0;
}

} // namespace qm::renderer
