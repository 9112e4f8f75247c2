#pragma once
// Blurred rounded-rectangle shadow images and the small cache that shares them
// between items with equal shadows.

#include <QImage>
#include <QPointF>
#include <QRect>

#include <array>
#include <compare>
#include <functional>
#include <future>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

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

// A shadow as drawn: a small image and how to stretch it. A large outer
// shadow is flat along the middle of each side, so its column keep_x stands
// for cut_x + 1 columns of the whole image and its row keep_y for cut_y + 1
// rows; nothing is stretched when both cuts are 0.
struct BoxShadowPieces {
  QImage image;
  int keep_x = 0, keep_y = 0;
  int cut_x = 0, cut_y = 0;
};
BoxShadowPieces render_box_shadow_pieces(const BoxShadowKey& key);

// Up to nine (source in the small image, target in the whole image) pairs in
// physical pixels that draw the whole shadow from its pieces.
struct BoxShadowPiece {
  QRect source;
  QRect target;
};
std::vector<BoxShadowPiece> box_shadow_piece_rects(const BoxShadowPieces& pieces);

// What an item draws while its size changes by fractions of a pixel (a window
// being resized): a large outer shadow is drawn from the pieces of its size
// taken down to whole physical pixels, one cache entry for every fraction, and
// its flat middle is stretched by the fraction left over. A side that is not
// stretched, and an inner shadow, keep their exact length and no fraction.
struct BoxShadowWholeKey {
  BoxShadowKey key;
  QPointF fraction;
};
BoxShadowWholeKey box_shadow_whole_key(const BoxShadowKey& key);

// The targets of box_shadow_piece_rects with the flat middle `fraction`
// longer and what lies after it moved by as much.
std::vector<QRectF> box_shadow_piece_targets(const BoxShadowPieces& pieces, QPointF fraction);

// Whether the item draws at all (an outer shadow without offset, spread and blur does not).
bool box_shadow_drawn(const BoxShadowStyle& style, double scale);

// Where the image's top-left corner lies in the item, in physical pixels.
QPointF box_shadow_origin(const BoxShadowStyle& style, double scale);

// Up to 16 shadows, the least recently used one leaving first. Safe from any
// thread; a shadow is blurred outside the lock by the first thread that asks
// for it, and a thread asking for one being blurred waits for that one only.
class BoxShadowCache {
public:
  static constexpr std::size_t capacity = 16;
  // `draw` makes the small image of a key (tests); by default the blur.
  explicit BoxShadowCache(std::function<QImage(const BoxShadowKey&)> draw = {});
  QImage lookup(const BoxShadowKey& key);
  // The pieces only: no whole image is made (what an item draws from).
  BoxShadowPieces lookup_pieces(const BoxShadowKey& key);
  std::size_t size() const;
  void clear();

private:
  struct Entry {
    BoxShadowPieces pieces;
    QImage image;  // the whole image, made when first asked for
    std::uint64_t last_use = 0;
  };
  // With `lock` held on entry and on return; let go while a blur is made or waited for.
  Entry& entry(std::unique_lock<std::mutex>& lock, const BoxShadowKey& key);
  std::function<QImage(const BoxShadowKey&)> draw_;
  mutable std::mutex mutex_;
  std::map<BoxShadowKey, Entry> entries_;
  // The small images the entries are drawn from, by their own keys (ready,
  // or being blurred by the thread that first asked).
  std::map<BoxShadowKey, std::shared_future<QImage>> smalls_;
  std::uint64_t counter_ = 0;
};

}  // namespace qm::renderer
