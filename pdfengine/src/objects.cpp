// Page objects. The page's content stream is passed through a processor of
// our own that numbers the painting operators (one object per path-painting
// operator, text-show operator, image, shading and form XObject; a clip-only
// "W n" is none) and forwards everything to MuPDF's run processor. Counting
// runs the contents once, faithfully, through a device that measures each
// object and records the run in a display list; drawing replays that record
// and drops the painting calls of switched-off objects. Where that cannot be
// done exactly (text, forms, a path that also clips, printing) drawing runs
// the contents again and leaves out the objects that are switched off.
#include "engine.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm::engine {
namespace {

struct GState {
  float line_width;
  int text_render;
};

// Shared by the numbering processor and the recording device of one pass.
struct Pass {
  std::vector<fpdf_pageobject_t__>* record = nullptr;  // counting: objects appended here
  const std::vector<fpdf_pageobject_t__>* shown = nullptr;  // rendering: active flags
  fpdf_page_t__* page = nullptr;
  std::vector<GState>* stack = nullptr;
  fz_rect page_area{};  // bounds for shadings that fill everything
  int next = 0;
  int current = -1;
  // MuPDF gathers glyphs and hands them to the device later (at the next
  // change of text render mode, at ET, ...). While counting, the text of each
  // text-show operator is given a render mode other than its predecessor's,
  // which makes MuPDF hand over each operator's glyphs separately.
  int in_show = -1;        // the text object being shown right now
  int text_owner = -1;     // whose glyphs the next text call carries
  int text_prev = -1;      // the last text object shown
  bool text_buffered = false;
  int tile_depth = 0;
  int mask_depth = 0;
  bool too_many = false;
  GState gs{1.0f, 0};
  // Counting: whether text is shown with the render-mode trick that measures
  // each operator alone (the page's record is then not made).
  bool measure_text = true;
  // Counting with a record: the list device, and the object whose marks are
  // open in it.
  fz_device* list = nullptr;
  int tag = -1;
  int tag_type = FPDF_PAGEOBJ_UNKNOWN;
  bool tag_separable = false;
};

// A mark in the record: begin_layer with this prefix and the object's index.
constexpr char k_tag_prefix = '\x1f';

void end_tag(fz_context* ctx, Pass& pass) {
  if (pass.tag < 0) return;
  if (pass.record && static_cast<size_t>(pass.tag) < pass.record->size())
    (*pass.record)[pass.tag].separable = pass.tag_separable;
  pass.tag = -1;
  fz_end_layer(ctx, pass.list);
}

void begin_tag(fz_context* ctx, Pass& pass, int index, int type) {
  if (!pass.list) return;
  if (pass.tag >= 0) {  // left open by a failed operator: never separable
    pass.tag_separable = false;
    end_tag(ctx, pass);
  }
  char name[16];
  name[0] = k_tag_prefix;
  fz_snprintf(name + 1, sizeof name - 1, "%d", index);
  fz_begin_layer(ctx, pass.list, name);
  pass.tag = index;
  pass.tag_type = type;
  pass.tag_separable = true;
}

// What the recording device saw while a mark is open: the object stays
// separable only if its operator gave painting calls of its own kind alone.
enum class Call { path_paint, image_paint, shade_paint, other };
void note_call(Pass& pass, Call call) {
  if (pass.tag < 0) return;
  const bool own = (call == Call::path_paint && pass.tag_type == FPDF_PAGEOBJ_PATH) ||
                   (call == Call::image_paint && pass.tag_type == FPDF_PAGEOBJ_IMAGE) ||
                   (call == Call::shade_paint && pass.tag_type == FPDF_PAGEOBJ_SHADING);
  if (!own) pass.tag_separable = false;
}

struct Numbering {
  pdf_processor super;
  pdf_processor* chain;
  Pass* pass;
};

Numbering* self(pdf_processor* p) { return reinterpret_cast<Numbering*>(p); }

template <typename T>
struct Forward;
template <typename... Args>
struct Forward<void (*)(fz_context*, pdf_processor*, Args...)> {
  template <auto Member>
  static void call(fz_context* ctx, pdf_processor* proc, Args... args) {
    Numbering* n = self(proc);
    n->chain->hidden = proc->hidden;
    if (auto fn = n->chain->*Member) fn(ctx, n->chain, args...);
  }
};
#define QM_FORWARD(name) \
  super.name = &Forward<decltype(pdf_processor::name)>::template call<&pdf_processor::name>

bool is_shown(const Pass& pass, int index) {
  if (!pass.shown || index < 0 || static_cast<size_t>(index) >= pass.shown->size()) return true;
  return (*pass.shown)[index].active;
}

// More objects than any drawing needs: a page made only to fill memory.
constexpr size_t k_max_objects = size_t{1} << 22;

int begin_object(fz_context* ctx, Pass& pass, int type) {
  int index = pass.next++;
  if (pass.record) {
    if (pass.record->size() >= k_max_objects) {
      pass.too_many = true;
      fz_throw(ctx, FZ_ERROR_ABORT, "too many page objects");
    }
    fpdf_pageobject_t__ obj;
    obj.page = pass.page;
    obj.type = type;
    obj.line_width = pass.gs.line_width;
    pass.record->push_back(obj);
  }
  pass.current = index;
  return index;
}

template <auto Member, typename... Args>
void paint_path(fz_context* ctx, pdf_processor* proc, Args... args) {
  Numbering* n = self(proc);
  int index = begin_object(ctx, *n->pass, FPDF_PAGEOBJ_PATH);
  n->chain->hidden = proc->hidden;
  // A switched-off path still ends the path, so a pending clip survives.
  if (!is_shown(*n->pass, index)) {
    if (n->chain->op_n) n->chain->op_n(ctx, n->chain);
  } else if (auto fn = n->chain->*Member) {
    begin_tag(ctx, *n->pass, index, FPDF_PAGEOBJ_PATH);
    fn(ctx, n->chain, args...);
    end_tag(ctx, *n->pass);
  }
  n->pass->current = -1;
}

template <auto Member, typename... Args>
void show_text(fz_context* ctx, pdf_processor* proc, Args... args) {
  Numbering* n = self(proc);
  Pass& pass = *n->pass;
  pdf_processor* chain = n->chain;
  int index = begin_object(ctx, pass, FPDF_PAGEOBJ_TEXT);
  chain->hidden = proc->hidden;
  if (pass.record && pass.measure_text) {
    pass.text_owner = pass.text_buffered ? pass.text_prev : index;
    pass.in_show = index;
    // Fill and invisible text measure alike; alternating them separates the
    // glyphs of neighbouring operators.
    if (chain->op_Tr) chain->op_Tr(ctx, chain, (index & 1) ? 0 : 3);
    if (auto fn = chain->*Member) fn(ctx, chain, args...);
    pass.in_show = -1;
    pass.text_prev = pass.text_owner = index;
    pass.text_buffered = true;
  } else {
    // Switched-off text is shown invisibly (or as clip only), so the text
    // position still advances and text clips still apply.
    bool shown = is_shown(pass, index);
    int mode = pass.gs.text_render;
    if (!shown && chain->op_Tr) chain->op_Tr(ctx, chain, mode >= 4 ? 7 : 3);
    if (auto fn = chain->*Member) fn(ctx, chain, args...);
    if (!shown && chain->op_Tr) chain->op_Tr(ctx, chain, mode);
  }
  pass.current = -1;
}

template <auto Member, int Type, typename... Args>
void place(fz_context* ctx, pdf_processor* proc, Args... args) {
  Numbering* n = self(proc);
  int index = begin_object(ctx, *n->pass, Type);
  n->chain->hidden = proc->hidden;
  if (is_shown(*n->pass, index)) {
    if (auto fn = n->chain->*Member) {
      if constexpr (Type != FPDF_PAGEOBJ_FORM) begin_tag(ctx, *n->pass, index, Type);
      fn(ctx, n->chain, args...);
      end_tag(ctx, *n->pass);
    }
  }
  n->pass->current = -1;
}

void op_w(fz_context* ctx, pdf_processor* proc, float width) {
  self(proc)->pass->gs.line_width = width;
  Forward<decltype(pdf_processor::op_w)>::call<&pdf_processor::op_w>(ctx, proc, width);
}

void op_Tr(fz_context* ctx, pdf_processor* proc, int render) {
  self(proc)->pass->gs.text_render = render;
  Forward<decltype(pdf_processor::op_Tr)>::call<&pdf_processor::op_Tr>(ctx, proc, render);
}

void op_q(fz_context* ctx, pdf_processor* proc) {
  Pass& pass = *self(proc)->pass;
  pass.stack->push_back(pass.gs);
  Forward<decltype(pdf_processor::op_q)>::call<&pdf_processor::op_q>(ctx, proc);
}

void op_Q(fz_context* ctx, pdf_processor* proc) {
  Pass& pass = *self(proc)->pass;
  if (!pass.stack->empty()) {
    pass.gs = pass.stack->back();
    pass.stack->pop_back();
  }
  Forward<decltype(pdf_processor::op_Q)>::call<&pdf_processor::op_Q>(ctx, proc);
}

void close_numbering(fz_context* ctx, pdf_processor* proc) { pdf_close_processor(ctx, self(proc)->chain); }
void drop_numbering(fz_context* ctx, pdf_processor* proc) { pdf_drop_processor(ctx, self(proc)->chain); }

// Takes over `chain`.
pdf_processor* new_numbering(fz_context* ctx, pdf_processor* chain, Pass* pass, const char* usage) {
  Numbering* n = nullptr;
  fz_var(n);
  fz_try(ctx) { n = static_cast<Numbering*>(pdf_new_processor(ctx, sizeof(Numbering))); }
  fz_catch(ctx) {
    pdf_drop_processor(ctx, chain);
    fz_rethrow(ctx);
  }
  n->chain = chain;
  n->pass = pass;
  pdf_processor& super = n->super;
  super.usage = usage;
  super.close_processor = close_numbering;
  super.drop_processor = drop_numbering;
  QM_FORWARD(op_j);
  QM_FORWARD(op_J);
  QM_FORWARD(op_M);
  QM_FORWARD(op_d);
  QM_FORWARD(op_ri);
  QM_FORWARD(op_i);
  QM_FORWARD(op_gs_begin);
  QM_FORWARD(op_gs_BM);
  QM_FORWARD(op_gs_ca);
  QM_FORWARD(op_gs_CA);
  QM_FORWARD(op_gs_SMask);
  QM_FORWARD(op_gs_end);
  QM_FORWARD(op_cm);
  QM_FORWARD(op_m);
  QM_FORWARD(op_l);
  QM_FORWARD(op_c);
  QM_FORWARD(op_v);
  QM_FORWARD(op_y);
  QM_FORWARD(op_h);
  QM_FORWARD(op_re);
  QM_FORWARD(op_n);
  QM_FORWARD(op_W);
  QM_FORWARD(op_Wstar);
  QM_FORWARD(op_BT);
  QM_FORWARD(op_ET);
  QM_FORWARD(op_Tc);
  QM_FORWARD(op_Tw);
  QM_FORWARD(op_Tz);
  QM_FORWARD(op_TL);
  QM_FORWARD(op_Tf);
  QM_FORWARD(op_Ts);
  QM_FORWARD(op_Td);
  QM_FORWARD(op_TD);
  QM_FORWARD(op_Tm);
  QM_FORWARD(op_Tstar);
  QM_FORWARD(op_d0);
  QM_FORWARD(op_d1);
  QM_FORWARD(op_CS);
  QM_FORWARD(op_cs);
  QM_FORWARD(op_SC_pattern);
  QM_FORWARD(op_sc_pattern);
  QM_FORWARD(op_SC_shade);
  QM_FORWARD(op_sc_shade);
  QM_FORWARD(op_SC_color);
  QM_FORWARD(op_sc_color);
  QM_FORWARD(op_G);
  QM_FORWARD(op_g);
  QM_FORWARD(op_RG);
  QM_FORWARD(op_rg);
  QM_FORWARD(op_K);
  QM_FORWARD(op_k);
  QM_FORWARD(op_MP);
  QM_FORWARD(op_DP);
  QM_FORWARD(op_BMC);
  QM_FORWARD(op_BDC);
  QM_FORWARD(op_EMC);
  QM_FORWARD(op_BX);
  QM_FORWARD(op_EX);
  QM_FORWARD(op_gs_OP);
  QM_FORWARD(op_gs_op);
  QM_FORWARD(op_gs_OPM);
  QM_FORWARD(op_gs_UseBlackPtComp);
  QM_FORWARD(op_END);
  super.op_w = op_w;
  super.op_Tr = op_Tr;
  super.op_q = op_q;
  super.op_Q = op_Q;
  super.op_S = paint_path<&pdf_processor::op_S>;
  super.op_s = paint_path<&pdf_processor::op_s>;
  super.op_F = paint_path<&pdf_processor::op_F>;
  super.op_f = paint_path<&pdf_processor::op_f>;
  super.op_fstar = paint_path<&pdf_processor::op_fstar>;
  super.op_B = paint_path<&pdf_processor::op_B>;
  super.op_Bstar = paint_path<&pdf_processor::op_Bstar>;
  super.op_b = paint_path<&pdf_processor::op_b>;
  super.op_bstar = paint_path<&pdf_processor::op_bstar>;
  super.op_TJ = show_text<&pdf_processor::op_TJ, pdf_obj*>;
  super.op_Tj = show_text<&pdf_processor::op_Tj, char*, size_t>;
  super.op_squote = show_text<&pdf_processor::op_squote, char*, size_t>;
  super.op_dquote = show_text<&pdf_processor::op_dquote, float, float, char*, size_t>;
  super.op_BI = place<&pdf_processor::op_BI, FPDF_PAGEOBJ_IMAGE, fz_image*, const char*>;
  super.op_Do_image = place<&pdf_processor::op_Do_image, FPDF_PAGEOBJ_IMAGE, const char*, fz_image*>;
  super.op_sh = place<&pdf_processor::op_sh, FPDF_PAGEOBJ_SHADING, const char*, fz_shade*>;
  super.op_Do_form = place<&pdf_processor::op_Do_form, FPDF_PAGEOBJ_FORM, const char*, pdf_obj*, pdf_obj*>;
  return &n->super;
}

// The recording device: adds what each painting call covers to the object
// being painted. Text may reach it late (MuPDF gathers glyphs), so text goes
// to the text objects shown since the last text call. With a record, every
// call also goes on to the list device.
struct Recorder {
  fz_device super;
  Pass* pass;
};

void add_bounds(Pass& pass, int index, fz_rect r) {
  if (!pass.record || index < 0 || static_cast<size_t>(index) >= pass.record->size()) return;
  if (fz_is_empty_rect(r) || fz_is_infinite_rect(r)) return;
  fpdf_pageobject_t__& obj = (*pass.record)[index];
  obj.bounds = obj.has_bounds ? fz_union_rect(obj.bounds, r) : r;
  obj.has_bounds = true;
}

Pass& pass_of(fz_device* dev) { return *reinterpret_cast<Recorder*>(dev)->pass; }
bool muted(const Pass& pass) { return pass.tile_depth > 0 || pass.mask_depth > 0; }

void add_current(fz_device* dev, fz_rect r) {
  Pass& pass = pass_of(dev);
  if (!muted(pass)) add_bounds(pass, pass.current, r);
}

void add_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (muted(pass)) return;
  if (pass.in_show < 0 && pass.current >= 0) {  // text inside a form or pattern being placed
    add_bounds(pass, pass.current, fz_bound_text(ctx, text, stroke, ctm));
    return;
  }
  // Gathered text cannot be told apart by operator: measured later.
  if (!pass.measure_text) return;
  fz_rect r = fz_bound_text(ctx, text, stroke, ctm);
  add_bounds(pass, pass.text_owner, r);
  if (pass.in_show >= 0)
    pass.text_owner = pass.in_show;  // what follows in this operator is its own
  else
    pass.text_buffered = false;
}

void rec_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::path_paint);
  add_current(dev, fz_bound_path(ctx, path, nullptr, ctm));
  if (pass.list) fz_fill_path(ctx, pass.list, path, even_odd, ctm, cs, color, alpha, cp);
}
// Half the line width around the path: MuPDF's own stroke bounds allow for
// the longest possible miter, which makes short thin strokes look large.
void rec_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                     fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::path_paint);
  fz_rect r = fz_bound_path(ctx, path, nullptr, ctm);
  const float e = (stroke ? stroke->linewidth : 1.0f) * 0.5f * fz_matrix_expansion(ctm);
  add_current(dev, fz_rect{r.x0 - e, r.y0 - e, r.x1 + e, r.y1 + e});
  if (pass.list) fz_stroke_path(ctx, pass.list, path, stroke, ctm, cs, color, alpha, cp);
}
void rec_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_clip_path(ctx, pass.list, path, even_odd, ctm, scissor);
}
void rec_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect scissor) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_clip_stroke_path(ctx, pass.list, path, stroke, ctm, scissor);
}
void rec_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params cp) {
  add_text(ctx, dev, text, nullptr, ctm);
  if (fz_device* list = pass_of(dev).list) fz_fill_text(ctx, list, text, ctm, cs, color, alpha, cp);
}
void rec_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                     fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  add_text(ctx, dev, text, stroke, ctm);
  if (fz_device* list = pass_of(dev).list) fz_stroke_text(ctx, list, text, stroke, ctm, cs, color, alpha, cp);
}
void rec_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  add_text(ctx, dev, text, nullptr, ctm);
  if (fz_device* list = pass_of(dev).list) fz_clip_text(ctx, list, text, ctm, scissor);
}
void rec_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect scissor) {
  add_text(ctx, dev, text, stroke, ctm);
  if (fz_device* list = pass_of(dev).list) fz_clip_stroke_text(ctx, list, text, stroke, ctm, scissor);
}
void rec_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  add_text(ctx, dev, text, nullptr, ctm);
  if (fz_device* list = pass_of(dev).list) fz_ignore_text(ctx, list, text, ctm);
}
void rec_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::shade_paint);
  add_current(dev, fz_intersect_rect(fz_bound_shade(ctx, shade, ctm), pass.page_area));
  if (pass.list) fz_fill_shade(ctx, pass.list, shade, ctm, alpha, cp);
}
void rec_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params cp) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::image_paint);
  add_current(dev, fz_transform_rect(fz_unit_rect, ctm));
  if (pass.list) fz_fill_image(ctx, pass.list, image, ctm, alpha, cp);
}
void rec_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                         const float* color, float alpha, fz_color_params cp) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::image_paint);
  add_current(dev, fz_transform_rect(fz_unit_rect, ctm));
  if (pass.list) fz_fill_image_mask(ctx, pass.list, image, ctm, cs, color, alpha, cp);
}
void rec_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_clip_image_mask(ctx, pass.list, image, ctm, scissor);
}
void rec_pop_clip(fz_context* ctx, fz_device* dev) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_pop_clip(ctx, pass.list);
}
void rec_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                    const float* bc, fz_color_params cp) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  ++pass.mask_depth;
  if (pass.list) fz_begin_mask(ctx, pass.list, area, luminosity, cs, bc, cp);
}
void rec_end_mask(fz_context* ctx, fz_device* dev) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.mask_depth > 0) --pass.mask_depth;
  if (pass.list) fz_end_mask(ctx, pass.list);
}
void rec_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                     int blendmode, float alpha) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_begin_group(ctx, pass.list, area, cs, isolated, knockout, blendmode, alpha);
}
void rec_end_group(fz_context* ctx, fz_device* dev) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_end_group(ctx, pass.list);
}
int rec_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                   fz_matrix ctm, int id) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  ++pass.tile_depth;
  // The cell is always run: it is measured, and the list keeps it whole.
  if (pass.list) (void)fz_begin_tile_id(ctx, pass.list, area, view, xstep, ystep, ctm, id);
  return 0;
}
void rec_end_tile(fz_context* ctx, fz_device* dev) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.tile_depth > 0) --pass.tile_depth;
  if (pass.list) fz_end_tile(ctx, pass.list);
}
void rec_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_render_flags(ctx, pass.list, set, clear);
}
void rec_set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_set_default_colorspaces(ctx, pass.list, cs);
}
void rec_begin_layer(fz_context* ctx, fz_device* dev, const char* name) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_begin_layer(ctx, pass.list, name);
}
void rec_end_layer(fz_context* ctx, fz_device* dev) {
  Pass& pass = pass_of(dev);
  note_call(pass, Call::other);
  if (pass.list) fz_end_layer(ctx, pass.list);
}

fz_device* new_recorder(fz_context* ctx, Pass* pass) {
  Recorder* rec = fz_new_derived_device(ctx, Recorder);
  rec->pass = pass;
  rec->super.fill_path = rec_fill_path;
  rec->super.stroke_path = rec_stroke_path;
  rec->super.clip_path = rec_clip_path;
  rec->super.clip_stroke_path = rec_clip_stroke_path;
  rec->super.fill_text = rec_fill_text;
  rec->super.stroke_text = rec_stroke_text;
  rec->super.clip_text = rec_clip_text;
  rec->super.clip_stroke_text = rec_clip_stroke_text;
  rec->super.ignore_text = rec_ignore_text;
  rec->super.fill_shade = rec_fill_shade;
  rec->super.fill_image = rec_fill_image;
  rec->super.fill_image_mask = rec_fill_image_mask;
  rec->super.clip_image_mask = rec_clip_image_mask;
  rec->super.pop_clip = rec_pop_clip;
  rec->super.begin_mask = rec_begin_mask;
  rec->super.end_mask = rec_end_mask;
  rec->super.begin_group = rec_begin_group;
  rec->super.end_group = rec_end_group;
  rec->super.begin_tile = rec_begin_tile;
  rec->super.end_tile = rec_end_tile;
  rec->super.render_flags = rec_render_flags;
  rec->super.set_default_colorspaces = rec_set_default_colorspaces;
  rec->super.begin_layer = rec_begin_layer;
  rec->super.end_layer = rec_end_layer;
  return &rec->super;
}

// One counting run of the contents in page space. With `list`, the run is
// the faithful one (as drawn, with the page's default colour spaces) and is
// recorded there. False when MuPDF failed part-way; what was found before
// stays. Owns no C++ objects, so a MuPDF failure may leave it.
bool counting_run(fz_context* ctx, fpdf_page_t__* page, Pass& pass, fz_display_list* list,
                  fz_default_colorspaces* default_cs) {
  bool ok = true;
  fz_device* dev = nullptr;
  fz_device* list_dev = nullptr;
  pdf_processor* proc = nullptr;
  fz_var(ok);
  fz_var(dev);
  fz_var(list_dev);
  fz_var(proc);
  fz_try(ctx) {
    fz_rect media{};
    fz_matrix unused;
    pdf_page_transform(ctx, page->page, &media, &unused);
    pass.page_area = media;
    if (list) list_dev = fz_new_list_device(ctx, list);
    pass.list = list_dev;
    dev = new_recorder(ctx, &pass);
    pdf_processor* run = pdf_new_run_processor(ctx, dev, fz_identity, "View", nullptr, default_cs, nullptr);
    proc = new_numbering(ctx, run, &pass, "View");
    pdf_process_contents(ctx, proc, page->doc->pdf, pdf_page_resources(ctx, page->page),
                         pdf_page_contents(ctx, page->page), nullptr);
    pdf_close_processor(ctx, proc);
    if (pass.tag >= 0) {
      end_tag(ctx, pass);
      ok = false;  // an operator failed inside its marks
    }
    fz_close_device(ctx, dev);
    if (list_dev) fz_close_device(ctx, list_dev);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
    fz_drop_device(ctx, dev);
    fz_drop_device(ctx, list_dev);
  }
  fz_catch(ctx) { ok = false; }
  pass.list = nullptr;
  return ok;
}

bool has_text(const fpdf_page_t__* page) {
  for (const auto& obj : page->objects)
    if (obj.type == FPDF_PAGEOBJ_TEXT) return true;
  return false;
}

}  // namespace

bool build_page_objects(fz_context* ctx, fpdf_page_t__* page, const CallBudget& budget) {
  if (page->objects_built) return !page->unusable;
  page->objects_built = true;
  if (!check_page_contents(ctx, page)) return false;
  std::vector<GState> stack;
  Pass pass;
  pass.record = &page->objects;
  pass.page = page;
  pass.stack = &stack;
  fz_display_list* list = nullptr;
  fz_default_colorspaces* default_cs = nullptr;
  fz_var(list);
  fz_var(default_cs);
  fz_try(ctx) {
    default_cs = pdf_load_default_colorspaces(ctx, page->doc->pdf, page->page);
    list = fz_new_display_list(ctx, page->box);
  }
  fz_catch(ctx) {
    fz_drop_default_colorspaces(ctx, default_cs);
    default_cs = nullptr;
    list = nullptr;  // not made: the objects are counted without a record
  }
  pass.measure_text = list == nullptr;
  const bool complete = counting_run(ctx, page, pass, list, default_cs);
  fz_drop_default_colorspaces(ctx, default_cs);
  // A damaged stream keeps the objects found before the damage; drawing then
  // runs the contents as before.
  if (list && complete && !budget.exceeded() && !pass.too_many)
    page->record = list;
  else
    fz_drop_display_list(ctx, list);
  page->text_bounds_pending = !pass.measure_text && has_text(page);
  // A page that outgrew the budget or the object limit gives no objects:
  // a partial list would hide that the page cannot be drawn either.
  if (budget.exceeded() || pass.too_many) {
    page->unusable = true;
    page->text_bounds_pending = false;
    page->objects.clear();
    page->objects.shrink_to_fit();
    return false;
  }
  return true;
}

void measure_text_objects(fz_context* ctx, fpdf_page_t__* page) {
  if (!page->text_bounds_pending) return;
  page->text_bounds_pending = false;
  std::vector<fpdf_pageobject_t__> measured;
  std::vector<GState> stack;
  Pass pass;
  pass.record = &measured;
  pass.page = page;
  pass.stack = &stack;
  (void)counting_run(ctx, page, pass, nullptr, nullptr);
  for (size_t i = 0; i < page->objects.size() && i < measured.size(); ++i) {
    fpdf_pageobject_t__& obj = page->objects[i];
    if (obj.type != FPDF_PAGEOBJ_TEXT || measured[i].type != FPDF_PAGEOBJ_TEXT) continue;
    obj.has_bounds = measured[i].has_bounds;
    obj.bounds = measured[i].bounds;
  }
}

namespace {

// What running a page's contents sets up first, for the run and the replay
// alike: the page's default colour spaces on the device, and its
// transparency group opened when it has one. The caller drops both outputs
// and closes the group; returns the page transform joined to `ctm`.
fz_matrix open_page_frame(fz_context* ctx, pdf_document* doc, pdf_page* pg, fz_device* dev, fz_matrix ctm,
                          fz_default_colorspaces** default_cs, fz_colorspace** group_cs) {
  *default_cs = pdf_load_default_colorspaces(ctx, doc, pg);
  if (*default_cs) fz_set_default_colorspaces(ctx, dev, *default_cs);
  fz_rect media;
  fz_matrix page_ctm;
  pdf_page_transform(ctx, pg, &media, &page_ctm);
  const fz_matrix full = fz_concat(page_ctm, ctm);
  media = fz_transform_rect(media, full);
  if (pg->transparency) {
    pdf_obj* group = pdf_page_group(ctx, pg);
    if (pdf_obj* cs = group ? pdf_dict_get(ctx, group, PDF_NAME(CS)) : nullptr) {
      fz_try(ctx) { *group_cs = pdf_load_colorspace(ctx, cs); }
      fz_catch(ctx) { *group_cs = nullptr; }
    } else if (!group) {
      *group_cs = fz_keep_colorspace(ctx, fz_default_output_intent(ctx, *default_cs));
    }
    fz_begin_group(ctx, dev, media, *group_cs, 1, 0, 0, 1);
  }
  return full;
}

// False when MuPDF failed part-way. Catches instead of rethrowing: a longjmp
// out of this frame would skip the destructor of the state stack.
bool run_filtered_contents(fz_context* ctx, fpdf_page_t__* page, fz_device* dev, fz_matrix ctm, const char* usage) {
  bool ok = true;
  fz_var(ok);
  pdf_page* pg = page->page;
  pdf_document* doc = page->doc->pdf;
  std::vector<GState> stack;
  Pass pass;
  pass.shown = &page->objects;
  pass.page = page;
  pass.stack = &stack;
  fz_default_colorspaces* default_cs = nullptr;
  fz_colorspace* group_cs = nullptr;
  pdf_processor* proc = nullptr;
  fz_var(default_cs);
  fz_var(group_cs);
  fz_var(proc);
  fz_try(ctx) {
    const fz_matrix full = open_page_frame(ctx, doc, pg, dev, ctm, &default_cs, &group_cs);
    pdf_processor* run = pdf_new_run_processor(ctx, dev, full, usage, nullptr, default_cs, nullptr);
    proc = new_numbering(ctx, run, &pass, usage);
    pdf_process_contents(ctx, proc, doc, pdf_page_resources(ctx, pg), pdf_page_contents(ctx, pg), nullptr);
    pdf_close_processor(ctx, proc);
    if (pg->transparency) fz_end_group(ctx, dev);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
    fz_drop_colorspace(ctx, group_cs);
    fz_drop_default_colorspaces(ctx, default_cs);
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

// Replays the page's record onto `target`: the marks are taken out, and
// the painting calls inside the marks of a switched-off object are dropped.
struct Replay {
  fz_device super;
  fz_device* target;
  const std::vector<fpdf_pageobject_t__>* objects;
  bool in_mark;
  bool dropping;
};

Replay& replay_of(fz_device* dev) { return *reinterpret_cast<Replay*>(dev); }
fz_device* target_of(fz_device* dev) { return replay_of(dev).target; }
bool dropped(fz_device* dev) { return replay_of(dev).dropping; }

void rp_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
                  const float* color, float alpha, fz_color_params cp) {
  if (!dropped(dev)) fz_fill_path(ctx, target_of(dev), path, even_odd, ctm, cs, color, alpha, cp);
}
void rp_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                    fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  if (!dropped(dev)) fz_stroke_path(ctx, target_of(dev), path, stroke, ctm, cs, color, alpha, cp);
}
void rp_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
  fz_clip_path(ctx, target_of(dev), path, even_odd, ctm, scissor);
}
void rp_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                         fz_matrix ctm, fz_rect scissor) {
  fz_clip_stroke_path(ctx, target_of(dev), path, stroke, ctm, scissor);
}
void rp_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                  const float* color, float alpha, fz_color_params cp) {
  fz_fill_text(ctx, target_of(dev), text, ctm, cs, color, alpha, cp);
}
void rp_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                    fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  fz_stroke_text(ctx, target_of(dev), text, stroke, ctm, cs, color, alpha, cp);
}
void rp_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  fz_clip_text(ctx, target_of(dev), text, ctm, scissor);
}
void rp_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                         fz_matrix ctm, fz_rect scissor) {
  fz_clip_stroke_text(ctx, target_of(dev), text, stroke, ctm, scissor);
}
void rp_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  fz_ignore_text(ctx, target_of(dev), text, ctm);
}
void rp_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp) {
  if (!dropped(dev)) fz_fill_shade(ctx, target_of(dev), shade, ctm, alpha, cp);
}
void rp_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params cp) {
  if (!dropped(dev)) fz_fill_image(ctx, target_of(dev), image, ctm, alpha, cp);
}
void rp_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                        const float* color, float alpha, fz_color_params cp) {
  if (!dropped(dev)) fz_fill_image_mask(ctx, target_of(dev), image, ctm, cs, color, alpha, cp);
}
void rp_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
  fz_clip_image_mask(ctx, target_of(dev), image, ctm, scissor);
}
void rp_pop_clip(fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, target_of(dev)); }
void rp_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
                   fz_color_params cp) {
  fz_begin_mask(ctx, target_of(dev), area, luminosity, cs, bc, cp);
}
void rp_end_mask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, target_of(dev)); }
void rp_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                    int blendmode, float alpha) {
  fz_begin_group(ctx, target_of(dev), area, cs, isolated, knockout, blendmode, alpha);
}
void rp_end_group(fz_context* ctx, fz_device* dev) { fz_end_group(ctx, target_of(dev)); }
int rp_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                  int id) {
  return fz_begin_tile_id(ctx, target_of(dev), area, view, xstep, ystep, ctm, id);
}
void rp_end_tile(fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, target_of(dev)); }
void rp_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
  fz_render_flags(ctx, target_of(dev), set, clear);
}
void rp_set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
  fz_set_default_colorspaces(ctx, target_of(dev), cs);
}
// A mark opens and closes around one operator and holds no other layer, so
// the end met while a mark is open is the mark's.
void rp_begin_layer(fz_context* ctx, fz_device* dev, const char* name) {
  Replay& r = replay_of(dev);
  if (name && name[0] == k_tag_prefix) {
    const long index = std::strtol(name + 1, nullptr, 10);
    r.in_mark = true;
    r.dropping = index >= 0 && static_cast<size_t>(index) < r.objects->size() && !(*r.objects)[index].active;
    return;
  }
  fz_begin_layer(ctx, r.target, name);
}
void rp_end_layer(fz_context* ctx, fz_device* dev) {
  Replay& r = replay_of(dev);
  if (r.in_mark) {
    r.in_mark = false;
    r.dropping = false;
    return;
  }
  fz_end_layer(ctx, r.target);
}

fz_device* new_replay(fz_context* ctx, fz_device* target, const std::vector<fpdf_pageobject_t__>* objects) {
  Replay* r = fz_new_derived_device(ctx, Replay);
  r->target = target;
  r->objects = objects;
  r->in_mark = false;
  r->dropping = false;
  r->super.fill_path = rp_fill_path;
  r->super.stroke_path = rp_stroke_path;
  r->super.clip_path = rp_clip_path;
  r->super.clip_stroke_path = rp_clip_stroke_path;
  r->super.fill_text = rp_fill_text;
  r->super.stroke_text = rp_stroke_text;
  r->super.clip_text = rp_clip_text;
  r->super.clip_stroke_text = rp_clip_stroke_text;
  r->super.ignore_text = rp_ignore_text;
  r->super.fill_shade = rp_fill_shade;
  r->super.fill_image = rp_fill_image;
  r->super.fill_image_mask = rp_fill_image_mask;
  r->super.clip_image_mask = rp_clip_image_mask;
  r->super.pop_clip = rp_pop_clip;
  r->super.begin_mask = rp_begin_mask;
  r->super.end_mask = rp_end_mask;
  r->super.begin_group = rp_begin_group;
  r->super.end_group = rp_end_group;
  r->super.begin_tile = rp_begin_tile;
  r->super.end_tile = rp_end_tile;
  r->super.render_flags = rp_render_flags;
  r->super.set_default_colorspaces = rp_set_default_colorspaces;
  r->super.begin_layer = rp_begin_layer;
  r->super.end_layer = rp_end_layer;
  return &r->super;
}

// The record stands for the run of the contents when drawing for viewing and
// every switched-off object can be dropped from it.
bool can_replay(const fpdf_page_t__* page, const char* usage) {
  if (!page->record || std::strcmp(usage, "View") != 0) return false;
  if (page->inactive_count == 0) return true;
  for (const auto& obj : page->objects)
    if (!obj.active && !obj.separable) return false;
  return true;
}

// What pdf_run_page_contents does around the contents, with the record in
// their place. False when MuPDF failed part-way.
bool run_recorded_contents(fz_context* ctx, fpdf_page_t__* page, fz_device* dev, fz_matrix ctm) {
  bool ok = true;
  fz_var(ok);
  pdf_page* pg = page->page;
  fz_default_colorspaces* default_cs = nullptr;
  fz_colorspace* group_cs = nullptr;
  fz_device* replay = nullptr;
  fz_var(default_cs);
  fz_var(group_cs);
  fz_var(replay);
  fz_try(ctx) {
    const fz_matrix full = open_page_frame(ctx, page->doc->pdf, pg, dev, ctm, &default_cs, &group_cs);
    replay = new_replay(ctx, dev, &page->objects);
    fz_run_display_list(ctx, page->record, replay, full, fz_infinite_rect, nullptr);
    fz_close_device(ctx, replay);
    if (pg->transparency) fz_end_group(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, replay);
    fz_drop_colorspace(ctx, group_cs);
    fz_drop_default_colorspaces(ctx, default_cs);
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

}  // namespace

void run_page_contents(fz_context* ctx, fpdf_page_t__* page, fz_device* dev, fz_matrix ctm, const char* usage) {
  if (can_replay(page, usage)) {
    if (!run_recorded_contents(ctx, page, dev, ctm)) fz_throw(ctx, FZ_ERROR_GENERIC, "page contents failed");
    return;
  }
  if (page->inactive_count == 0) {
    pdf_run_page_contents_with_usage(ctx, page->page, dev, ctm, usage, nullptr);
    return;
  }
  // Fails as the unfiltered run does, from a frame that owns no C++ objects.
  if (!run_filtered_contents(ctx, page, dev, ctm, usage))
    fz_throw(ctx, FZ_ERROR_GENERIC, "page contents failed");
}

}  // namespace qm::engine

using namespace qm::engine;

extern "C" {

FPDF_EXPORT int FPDF_CALLCONV FPDFPage_CountObjects(FPDF_PAGE page) {
  if (!page) return -1;
  EngineCall call;
  if (!build_page_objects(ctx(), page, call.budget)) {
    set_last_error(FPDF_ERR_PAGE);
    return -1;
  }
  set_last_error(FPDF_ERR_SUCCESS);
  return static_cast<int>(page->objects.size());
}

FPDF_EXPORT FPDF_PAGEOBJECT FPDF_CALLCONV FPDFPage_GetObject(FPDF_PAGE page, int index) {
  if (!page || index < 0) return nullptr;
  EngineCall call;
  if (!build_page_objects(ctx(), page, call.budget) || static_cast<size_t>(index) >= page->objects.size())
    return nullptr;
  return &page->objects[index];
}

FPDF_EXPORT int FPDF_CALLCONV FPDFPageObj_GetType(FPDF_PAGEOBJECT page_object) {
  if (!page_object) return FPDF_PAGEOBJ_UNKNOWN;
  std::lock_guard lock(library_lock());
  return page_object->type;
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDFPageObj_GetBounds(FPDF_PAGEOBJECT page_object, float* left, float* bottom,
                                                          float* right, float* top) {
  if (!page_object || !left || !bottom || !right || !top) return 0;
  EngineCall call;
  if (page_object->type == FPDF_PAGEOBJ_TEXT) measure_text_objects(ctx(), page_object->page);
  if (!page_object->has_bounds) return 0;
  *left = page_object->bounds.x0;
  *bottom = page_object->bounds.y0;
  *right = page_object->bounds.x1;
  *top = page_object->bounds.y1;
  return 1;
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDFPageObj_GetStrokeWidth(FPDF_PAGEOBJECT page_object, float* width) {
  if (!page_object || !width) return 0;
  std::lock_guard lock(library_lock());
  *width = page_object->line_width;
  return 1;
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDFPageObj_SetIsActive(FPDF_PAGEOBJECT page_object, FPDF_BOOL active) {
  if (!page_object) return 0;
  std::lock_guard lock(library_lock());
  bool now = active != 0;
  if (page_object->active != now) {
    page_object->active = now;
    page_object->page->inactive_count += now ? -1 : 1;
  }
  return 1;
}

}  // extern "C"
