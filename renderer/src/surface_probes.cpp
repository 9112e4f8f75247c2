#include "qm/renderer/surface_probes.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QVulkanFunctions>
#include <QVulkanInstance>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(qm_renderer_log, "qm.renderer", QtInfoMsg)

namespace qm::renderer {

void prepare_graphics_defaults()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    QSurfaceFormat::setDefaultFormat(format);
}

bool back_end_forced(const std::function<bool(std::string_view)>& is_set)
{
    return is_set("QSG_RHI_BACKEND") || is_set("QT_QUICK_BACKEND") || is_set("QMLSCENE_DEVICE");
}

namespace {

struct GlAttempt {
    const char* name;
    bool es;
    int major, minor;
};

ProbeResult probe_opengl(bool adopt_format)
{
    const QSurfaceFormat base = QSurfaceFormat::defaultFormat();
    const GlAttempt attempts[] = {{"OpenGL ES 3.0", true, 3, 0}, {"OpenGL ES 2.0", true, 2, 0}, {"default OpenGL", false, 0, 0}};
    std::string last_error;
    for (const GlAttempt& attempt : attempts) {
        QSurfaceFormat format = base;
        if (attempt.es) {
            format.setRenderableType(QSurfaceFormat::OpenGLES);
            format.setVersion(attempt.major, attempt.minor);
        }
        QOpenGLContext context;
        context.setFormat(format);
        context.setShareContext(QOpenGLContext::globalShareContext());
        if (!context.create()) {
            last_error = fmt::format("the platform made no {} context", attempt.name);
            continue;
        }
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid())
            return std::unexpected(std::string(
                "Skia Renderer: Failed to make newly created OpenGL context current: no offscreen surface"));
        if (!context.makeCurrent(&surface))
            return std::unexpected(fmt::format(
                "Skia Renderer: Failed to make newly created OpenGL context current: {} context", attempt.name));
        const bool has_shader = context.getProcAddress("glCreateShader") != nullptr;
        context.doneCurrent();
        if (!has_shader)
            return std::unexpected(
                std::string("Failed to initialize OpenGL driver: Could not locate glCreateShader symbol"));
        if (adopt_format)
            QSurfaceFormat::setDefaultFormat(format);
        return {};
    }
    return std::unexpected("Error creating OpenGL context: " + last_error);
}

ProbeResult probe_vulkan()
{
    QVulkanInstance instance;
    if (!instance.create()) {
        if (instance.errorCode() == VK_SUCCESS)  // the platform plugin offers no Vulkan
            return std::unexpected(std::string("QVulkanInstance::create() failed: no Vulkan on this platform"));
        return std::unexpected(fmt::format("QVulkanInstance::create() failed (VkResult {})",
                                           static_cast<int>(instance.errorCode())));
    }
    QVulkanFunctions* f = instance.functions();
    uint32_t count = 0;
    if (!f || f->vkEnumeratePhysicalDevices(instance.vkInstance(), &count, nullptr) != VK_SUCCESS || count == 0)
        return std::unexpected(std::string("no Vulkan physical device"));
    // Qt Quick takes the adapter this variable names; one beyond the list is no adapter.
    if (const char* wanted = std::getenv("QT_VK_PHYSICAL_DEVICE_INDEX"); wanted && *wanted) {
        char* end = nullptr;
        const long index = std::strtol(wanted, &end, 10);
        if (*end == '\0' && (index < 0 || static_cast<unsigned long>(index) >= count))
            return std::unexpected(fmt::format("no Vulkan physical device {} (of {})", index, count));
    }
    return {};
}

QSGRendererInterface::GraphicsApi graphics_api(SurfaceKind kind)
{
    switch (kind) {
    case SurfaceKind::opengl:
        return QSGRendererInterface::OpenGL;
    case SurfaceKind::vulkan:
        return QSGRendererInterface::Vulkan;
    case SurfaceKind::software:
        break;
    }
    return QSGRendererInterface::Software;
}

std::optional<SurfaceKind> kind_of(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::OpenGL:
        return SurfaceKind::opengl;
    case QSGRendererInterface::Vulkan:
        return SurfaceKind::vulkan;
    case QSGRendererInterface::Software:
        return SurfaceKind::software;
    default:
        return std::nullopt;
    }
}

std::string api_name(QSGRendererInterface::GraphicsApi api)
{
    if (auto kind = kind_of(api))
        return std::string(surface_kind_name(*kind));
    return fmt::format("graphics API {}", static_cast<int>(api));
}

} // namespace

ProbeResult probe_surface(SurfaceKind kind, bool adopt_format)
{
    switch (kind) {
    case SurfaceKind::opengl:
        return probe_opengl(adopt_format);
    case SurfaceKind::vulkan:
        return probe_vulkan();
    case SurfaceKind::software:
        break;
    }
    return {};
}

std::optional<std::string> named_back_end_failure(std::string_view rhi_backend)
{
    std::optional<SurfaceKind> kind;
    if (rhi_backend == "opengl" || rhi_backend == "gl")
        kind = SurfaceKind::opengl;
    else if (rhi_backend == "vulkan")
        kind = SurfaceKind::vulkan;
    if (!kind)
        return std::nullopt;
    ProbeResult result = probe_surface(*kind, false);
    if (result)
        return std::nullopt;
    std::string text = no_surface_error({{*kind, result.error()}});
    qCInfo(qm_renderer_log).noquote() << QString::fromStdString(text);
    return text;
}

SurfaceChoice apply_surface_choice()
{
    SurfaceChoice choice = choose_surface([](SurfaceKind kind) { return probe_surface(kind); });
    for (const std::string& line : choice.lines)
        qCInfo(qm_renderer_log).noquote() << QString::fromStdString(line);
    if (choice.chosen)
        QQuickWindow::setGraphicsApi(graphics_api(*choice.chosen));
    return choice;
}

std::optional<SurfaceKind> window_surface_kind(const QQuickWindow& window)
{
    QSGRendererInterface* ri = window.rendererInterface();
    return ri ? kind_of(ri->graphicsApi()) : std::nullopt;
}

void watch_window_back_end(QQuickWindow& window, BackEndWatch watch)
{
    auto shared = std::make_shared<BackEndWatch>(std::move(watch));
    auto first = std::make_shared<std::atomic<bool>>(false);
    QPointer<QQuickWindow> weak(&window);
    // frameSwapped comes from the render thread in the threaded loop: the
    // context object makes the call queued to the UI thread there.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [shared, first, weak] {
        if (first->exchange(true) || !weak)
            return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              shared->start)
                            .count();
        const auto kind = window_surface_kind(*weak);
        shared->line(fmt::format("[renderer] first frame on {} t={}ms",
                                 kind ? surface_kind_name(*kind) : std::string_view("unknown"), ms));
    });
    QObject::connect(&window, &QQuickWindow::sceneGraphError, &window,
                     [shared, weak](QQuickWindow::SceneGraphError, const QString& message) {
                         const auto api = weak && weak->rendererInterface()
                                              ? weak->rendererInterface()->graphicsApi()
                                              : QQuickWindow::graphicsApi();
                         const std::string text = fmt::format("Could not initialize any Skia surface. Tried {}: {}",
                                                              api_name(api), message.toStdString());
                         qCInfo(qm_renderer_log).noquote() << QString::fromStdString(text);
                         shared->fail(text);
                     });
}

} // namespace qm::renderer
