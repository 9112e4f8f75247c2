#pragma once
// Blurred rounded-rectangle shadow images and the small cache that shares them
// between items with equal shadows.

#include <QImage>
#include <QPointF>

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace qm::renderer {

// Lengths in physical pixels. An outer shadow keeps offset (0, 0) in its key:
// the offset only moves the image when it is drawn.
struct BoxShadowKey {
  float width = 0;
  float height = 0;
  std::uint32_t rgba = 0;  // 0xRRGGBBAA
  float blur = 0;
  std::array<float, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
  float spread = 0;
  float offset_x = 0;
  float offset_y = 0;
  bool inset = false;
  auto operator<=>(const BoxShadowKey&) const = default;
};

struct BoxShadowStyle {
  float width = 0;  // logical item size
  float height = 0;
  std::uint32_t rgba = 0;
  float blur = 0;
  std::array<float, 4> radii{};
  float spread = 0;
  float offset_x = 0;
  float offset_y = 0;
  bool inset = false;
};

// None when the colour is fully transparent or the item is under 1 physical pixel.
std::optional<BoxShadowKey> box_shadow_key(const BoxShadowStyle& style, double scale);

// RGBA premultiplied image; a null image when there is nothing to draw.
QImage render_box_shadow(const BoxShadowKey& key);
// The same image blurred at full size (a large outer shadow is otherwise
// rendered smaller and widened through its flat middle).
QImage render_box_shadow_unstretched(const BoxShadowKey& key);

// Whether the item draws at all (an outer shadow without offset, spread and blur does not).
bool box_shadow_drawn(const BoxShadowStyle& style, double scale);

// Where the image's top-left corner lies in the item, in physical pixels.
QPointF box_shadow_origin(const BoxShadowStyle& style, double scale);

// Up to 16 images, the least recently used one leaving first.
class BoxShadowCache {
public:
  static constexpr std::size_t capacity = 16;
  QImage lookup(const BoxShadowKey& key);
  std::size_t size() const;
  void clear();

private:
  struct Entry {
    QImage image;
    std::uint64_t last_use = 0;
  };
  mutable std::mutex mutex_;
  std::map<BoxShadowKey, Entry> entries_;
  std::uint64_t counter_ = 0;
};

}  // namespace qm::renderer
