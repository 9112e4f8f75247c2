#pragma once
// Messages to the page buffer manager. The manager itself lives elsewhere; the
// render thread only needs to be able to send these.
#include "qm/render/channel.hpp"
#include "qm/render/messages.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace qm::render {

namespace buffer {

struct SetDocument {
    DocumentSignature signature = 0;
    std::string path;
    // Keeps `path` naming the opened file while the buffer's workers may read it.
    std::shared_ptr<const platform::HeldFile> held{};
};

struct PageImage {
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    RenderKey key = 0;
    std::uint64_t generation = 0;
};

struct Region {
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    RenderKey key = 0;
    std::uint64_t generation = 0;
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct WorkerLine {
    std::uint64_t worker = 0;
    std::string line;
};

struct WorkerExited {
    std::uint64_t worker = 0;
};

struct Interactive {
    bool active = false;
};

struct Shutdown {
    Sender<std::monostate> ack;
};

}  // namespace buffer

// Variant index = kind number 0..6.
using BufferRequest = std::variant<buffer::SetDocument, buffer::PageImage, buffer::Region, buffer::WorkerLine,
                                   buffer::WorkerExited, buffer::Interactive, buffer::Shutdown>;

}  // namespace qm::render
