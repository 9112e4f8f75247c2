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

// A pass over the page before a very large draw that adds up the layer
// buffers the draw would hold at once: each transparency group and soft mask
// gets a buffer of its area, cut to the clips around it. It counts no more
// than the draw will allocate, so a page it refuses could not have been drawn
// within the call's budget; refusing it here costs one run of the contents
// instead of filling buffers of hundreds of megabytes until the budget runs out.
struct LayerForecast {
  static constexpr int k_depth = 512;  // deeper nesting is not followed
  fz_device super;
  fz_irect scissors[k_depth];  // innermost at top - 1
  size_t layers[k_depth];      // bytes of the open layers
  int layer_of[k_depth];       // 1 where the scissor belongs to a layer
  int top;                     // scissors in use
  int lost;                    // pushes beyond k_depth, popped first
  size_t bytes_per_pixel;
  size_t open;
  size_t peak;
};

LayerForecast& forecast_of(fz_device* dev) { return *reinterpret_cast<LayerForecast*>(dev); }

void push_scissor(fz_device* dev, fz_rect r, size_t layer_bytes_per_pixel) {
  LayerForecast& f = forecast_of(dev);
  if (f.top >= LayerForecast::k_depth) {
    ++f.lost;
    return;
  }
  const fz_irect inner = fz_intersect_irect(fz_irect_from_rect(r), f.scissors[f.top - 1]);
  f.scissors[f.top] = inner;
  f.layer_of[f.top] = layer_bytes_per_pixel > 0;
  f.layers[f.top] = fz_is_empty_irect(inner)
                        ? 0
                        : size_t(inner.x1 - inner.x0) * size_t(inner.y1 - inner.y0) * layer_bytes_per_pixel;
  f.open += f.layers[f.top];
  f.peak = std::max(f.peak, f.open);
  ++f.top;
}
void pop_scissor(fz_device* dev) {
  LayerForecast& f = forecast_of(dev);
  if (f.lost > 0) {
    --f.lost;
    return;
  }
  if (f.top <= 1) return;
  --f.top;
  f.open -= f.layers[f.top];
}

void fc_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect) {
  push_scissor(dev, fz_bound_path(ctx, path, nullptr, ctm), 0);
}
void fc_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                         fz_matrix ctm, fz_rect) {
  push_scissor(dev, fz_bound_path(ctx, path, stroke, ctm), 0);
}
void fc_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  push_scissor(dev, fz_bound_text(ctx, text, nullptr, ctm), 0);
}
void fc_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                         fz_matrix ctm, fz_rect) {
  push_scissor(dev, fz_bound_text(ctx, text, stroke, ctm), 0);
}
void fc_clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, fz_rect) {
  push_scissor(dev, fz_transform_rect(fz_unit_rect, ctm), 0);
}
void fc_pop_clip(fz_context*, fz_device* dev) { pop_scissor(dev); }
// A soft mask's buffer lives until its end; what it leaves acts as a clip
// until pop_clip.
void fc_begin_mask(fz_context*, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*, fz_color_params) {
  push_scissor(dev, area, forecast_of(dev).bytes_per_pixel);
}
void fc_end_mask(fz_context*, fz_device* dev) {
  LayerForecast& f = forecast_of(dev);
  if (f.lost == 0 && f.top > 1 && f.layer_of[f.top - 1]) {
    f.open -= f.layers[f.top - 1];
    f.layers[f.top - 1] = 0;
    f.layer_of[f.top - 1] = 0;
  }
}
void fc_begin_group(fz_context*, fz_device* dev, fz_rect area, fz_colorspace*, int, int, int, float) {
  push_scissor(dev, area, forecast_of(dev).bytes_per_pixel);
}
void fc_end_group(fz_context*, fz_device* dev) { pop_scissor(dev); }
// Pattern cells are not run: their buffers are not counted.
int fc_begin_tile(fz_context*, fz_device*, fz_rect, fz_rect, float, float, fz_matrix, int) { return 1; }

// The largest sum of layer bytes the page's contents hold at once when drawn
// with `to_device` into `clip`, as far as the contents could be run.
size_t forecast_layers(fz_context* ctx, fpdf_page_t__* page, fz_matrix to_device, const fz_irect& clip,
                       size_t bytes_per_pixel, const char* usage) {
  LayerForecast* f = nullptr;
  size_t peak = 0;
  fz_var(f);
  fz_var(peak);
  fz_try(ctx) {
    f = fz_new_derived_device(ctx, LayerForecast);
    f->scissors[0] = clip;
    f->top = 1;
    f->bytes_per_pixel = bytes_per_pixel;
    f->super.clip_path = fc_clip_path;
    f->super.clip_stroke_path = fc_clip_stroke_path;
    f->super.clip_text = fc_clip_text;
    f->super.clip_stroke_text = fc_clip_stroke_text;
    f->super.clip_image_mask = fc_clip_image_mask;
    f->super.pop_clip = fc_pop_clip;
    f->super.begin_mask = fc_begin_mask;
    f->super.end_mask = fc_end_mask;
    f->super.begin_group = fc_begin_group;
    f->super.end_group = fc_end_group;
    f->super.begin_tile = fc_begin_tile;
    run_page_contents(ctx, page, &f->super, to_device, usage);
    fz_close_device(ctx, &f->super);
  }
  fz_always(ctx) {
    if (f) {
      peak = f->peak;
      fz_drop_device(ctx, &f->super);
    }
  }
  fz_catch(ctx) {
    // What ran before the failure still counts.
  }
  return peak;
}

// Only draws whose full-size layer is this large are forecast first: below
// it, a page needs dozens of nested full-size layers to reach the budget.
constexpr size_t k_forecast_layer_bytes = k_call_budget / 16;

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
  const fz_matrix to_device = display_to_device(box, start_x, start_y, size_x, size_y, rotate);
  const size_t bytes_per_pixel = static_cast<size_t>(fz_colorspace_n(c, cs)) + 1;
  const size_t full_layer = size_t(clip.x1 - clip.x0) * size_t(clip.y1 - clip.y0) * bytes_per_pixel;
  if (full_layer >= k_forecast_layer_bytes &&
      forecast_layers(c, page, to_device, clip, bytes_per_pixel, (flags & FPDF_PRINTING) ? "Print" : "View") >
          k_call_budget) {
    set_last_error(FPDF_ERR_PAGE);
    return;
  }
  if (straight_alpha) convert_alpha(bitmap, clip, true);

  draw(c, bitmap, page, cs, alpha, clip, to_device, flags);
  if (straight_alpha) convert_alpha(bitmap, clip, false);
  // What was drawn before the budget ran out stays; the caller learns of it.
  if (call.budget.exceeded()) set_last_error(FPDF_ERR_PAGE);
}

}  // extern "C"
