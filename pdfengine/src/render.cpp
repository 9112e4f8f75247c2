// Drawing a page into a bitmap.
#include "bitmap.hpp"

#include <algorithm>
#include <cmath>

using namespace qm::engine;

namespace {

// Display space of the page (after /Rotate, origin top-left, in points) to
// the device rectangle, turned by `rotate` quarter turns clockwise.
fz_matrix display_to_device(const fz_rect& box, int start_x, int start_y, int size_x, int size_y, int rotate) {
  const float w = box.x1 - box.x0, h = box.y1 - box.y0;
  fz_matrix m = fz_translate(-box.x0, -box.y0);
  float rw = w, rh = h;  // size of the page after the extra turn
  switch (rotate & 3) {
    case 1:  // (x, y) -> (h - y, x)
      m = fz_concat(m, fz_matrix{0, 1, -1, 0, h, 0});
      rw = h, rh = w;
      break;
    case 2:  // (x, y) -> (w - x, h - y)
      m = fz_concat(m, fz_matrix{-1, 0, 0, -1, w, h});
      break;
    case 3:  // (x, y) -> (y, w - x)
      m = fz_concat(m, fz_matrix{0, -1, 1, 0, 0, w});
      rw = h, rh = w;
      break;
    default:
      break;
  }
  m = fz_concat(m, fz_scale(static_cast<float>(size_x) / rw, static_cast<float>(size_y) / rh));
  return fz_concat(m, fz_translate(static_cast<float>(start_x), static_cast<float>(start_y)));
}

// Premultiplies (before) or unpremultiplies (after) the alpha pixels of a
// region: MuPDF composes premultiplied, the bitmap holds straight alpha.
void convert_alpha(fpdf_bitmap_t__* bm, const fz_irect& r, bool premultiply) {
  for (int y = r.y0; y < r.y1; ++y) {
    std::uint8_t* px = bm->buffer + static_cast<int64_t>(y) * bm->stride + static_cast<int64_t>(r.x0) * 4;
    for (int x = r.x0; x < r.x1; ++x, px += 4) {
      const unsigned a = px[3];
      if (a == 255) continue;
      for (int c = 0; c < 3; ++c) {
        if (premultiply)
          px[c] = static_cast<std::uint8_t>((px[c] * a + 127) / 255);
        else
          px[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (px[c] * 255 + a / 2) / a));
      }
    }
  }
}

bool any_translucent(const fpdf_bitmap_t__* bm, const fz_irect& r) {
  for (int y = r.y0; y < r.y1; ++y) {
    const std::uint8_t* px = bm->buffer + static_cast<int64_t>(y) * bm->stride + static_cast<int64_t>(r.x0) * 4;
    for (int x = r.x0; x < r.x1; ++x, px += 4)
      if (px[3] != 255) return true;
  }
  return false;
}

void set_opaque(fpdf_bitmap_t__* bm, const fz_irect& r) {
  for (int y = r.y0; y < r.y1; ++y) {
    std::uint8_t* px = bm->buffer + static_cast<int64_t>(y) * bm->stride + static_cast<int64_t>(r.x0) * 4;
    for (int x = r.x0; x < r.x1; ++x, px += 4) px[3] = 255;
  }
}

void draw(fz_context* c, fpdf_bitmap_t__* bitmap, fpdf_page_t__* page, fz_colorspace* cs, int alpha,
          const fz_irect& clip, fz_matrix to_device, int flags) {
  const char* usage = (flags & FPDF_PRINTING) ? "Print" : "View";
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  fz_var(pix);
  fz_var(dev);
  fz_try(c) {
    pix = fz_new_pixmap_with_data(c, cs, bitmap->width, bitmap->height, nullptr, alpha, bitmap->stride, bitmap->buffer);
    dev = fz_new_draw_device_with_bbox(c, to_device, pix, &clip);
    run_page_contents(c, page, dev, fz_identity, usage);
    if (flags & FPDF_ANNOT) {
      pdf_run_page_annots_with_usage(c, page->page, dev, fz_identity, usage, nullptr);
      pdf_run_page_widgets_with_usage(c, page->page, dev, fz_identity, usage, nullptr);
    }
    fz_close_device(c, dev);
  }
  fz_always(c) {
    fz_drop_device(c, dev);
    fz_drop_pixmap(c, pix);
  }
  fz_catch(c) {
    // What was drawn before the damage stays in the bitmap.
  }
}

}  // namespace

extern "C" {

FPDF_EXPORT void FPDF_CALLCONV FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                                                     int size_x, int size_y, int rotate, int flags) {
  if (!bitmap || !page || size_x == 0 || size_y == 0) return;
  EngineCall call;
  fz_context* c = ctx();
  const fz_rect& box = page->box;
  if (!c || box.x1 <= box.x0 || box.y1 <= box.y0) return;
  // The last error tells the caller how this draw went.
  set_last_error(FPDF_ERR_SUCCESS);
  // A page whose contents are refused is not drawn at all.
  if (!check_page_contents(c, page)) {
    set_last_error(FPDF_ERR_PAGE);
    return;
  }

  // Only the device rectangle, cut to the bitmap, is touched.
  fz_irect clip{start_x, start_y, static_cast<int>(std::clamp<int64_t>(int64_t{start_x} + size_x, INT32_MIN, INT32_MAX)),
                static_cast<int>(std::clamp<int64_t>(int64_t{start_y} + size_y, INT32_MIN, INT32_MAX))};
  if (clip.x1 < clip.x0) std::swap(clip.x0, clip.x1);
  if (clip.y1 < clip.y0) std::swap(clip.y0, clip.y1);
  clip = fz_intersect_irect(clip, fz_irect{0, 0, bitmap->width, bitmap->height});
  if (fz_is_empty_irect(clip)) return;

  const bool rgb_order = flags & FPDF_REVERSE_BYTE_ORDER;
  fz_colorspace* cs = nullptr;
  int alpha = 0;
  bool straight_alpha = false;
  switch (bitmap->format) {
    case FPDFBitmap_Gray: cs = fz_device_gray(c); break;
    case FPDFBitmap_BGR: cs = rgb_order ? fz_device_rgb(c) : fz_device_bgr(c); break;
    case FPDFBitmap_BGRx:
      // The fourth byte is drawn as an opaque alpha channel.
      cs = rgb_order ? fz_device_rgb(c) : fz_device_bgr(c);
      alpha = 1;
      set_opaque(bitmap, clip);
      break;
    case FPDFBitmap_BGRA:
      cs = rgb_order ? fz_device_rgb(c) : fz_device_bgr(c);
      alpha = 1;
      straight_alpha = any_translucent(bitmap, clip);
      break;
    default: return;
  }
  if (straight_alpha) convert_alpha(bitmap, clip, true);

  draw(c, bitmap, page, cs, alpha, clip, display_to_device(box, start_x, start_y, size_x, size_y, rotate), flags);
  if (straight_alpha) convert_alpha(bitmap, clip, false);
  // What was drawn before the budget ran out stays; the caller learns of it.
  if (call.budget.exceeded()) set_last_error(FPDF_ERR_PAGE);
}

}  // extern "C"
