// Page objects. The page's content stream is passed through a processor of
// our own that numbers the painting operators (one object per path-painting
// operator, text-show operator, image, shading and form XObject; a clip-only
// "W n" is none) and forwards everything to MuPDF's run processor. Counting
// measures each object with a recording device; rendering uses the same pass
// and leaves out the objects that are switched off.
#include "engine.hpp"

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
};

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
    fn(ctx, n->chain, args...);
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
  if (pass.record) {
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
  if (is_shown(*n->pass, index))
    if (auto fn = n->chain->*Member) fn(ctx, n->chain, args...);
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
// to the text objects shown since the last text call.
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
  if (muted(pass)) return;
  fz_rect r = fz_bound_text(ctx, text, stroke, ctm);
  if (pass.in_show < 0 && pass.current >= 0) {  // text inside a form or pattern being placed
    add_bounds(pass, pass.current, r);
    return;
  }
  add_bounds(pass, pass.text_owner, r);
  if (pass.in_show >= 0)
    pass.text_owner = pass.in_show;  // what follows in this operator is its own
  else
    pass.text_buffered = false;
}

void rec_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace*,
                   const float*, float, fz_color_params) {
  add_current(dev, fz_bound_path(ctx, path, nullptr, ctm));
}
// Half the line width around the path: MuPDF's own stroke bounds allow for
// the longest possible miter, which makes short thin strokes look large.
void rec_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                     fz_colorspace*, const float*, float, fz_color_params) {
  fz_rect r = fz_bound_path(ctx, path, nullptr, ctm);
  const float e = (stroke ? stroke->linewidth : 1.0f) * 0.5f * fz_matrix_expansion(ctm);
  add_current(dev, fz_rect{r.x0 - e, r.y0 - e, r.x1 + e, r.y1 + e});
}
void rec_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
                   float, fz_color_params) {
  add_text(ctx, dev, text, nullptr, ctm);
}
void rec_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                     fz_colorspace*, const float*, float, fz_color_params) {
  add_text(ctx, dev, text, stroke, ctm);
}
void rec_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  add_text(ctx, dev, text, nullptr, ctm);
}
void rec_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect) {
  add_text(ctx, dev, text, stroke, ctm);
}
void rec_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  add_text(ctx, dev, text, nullptr, ctm);
}
void rec_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float, fz_color_params) {
  add_current(dev, fz_intersect_rect(fz_bound_shade(ctx, shade, ctm), pass_of(dev).page_area));
}
void rec_fill_image(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, float, fz_color_params) {
  add_current(dev, fz_transform_rect(fz_unit_rect, ctm));
}
void rec_fill_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, fz_colorspace*, const float*, float,
                         fz_color_params) {
  add_current(dev, fz_transform_rect(fz_unit_rect, ctm));
}
void rec_begin_mask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
  ++pass_of(dev).mask_depth;
}
void rec_end_mask(fz_context*, fz_device* dev) {
  Pass& pass = pass_of(dev);
  if (pass.mask_depth > 0) --pass.mask_depth;
}
int rec_begin_tile(fz_context*, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
  ++pass_of(dev).tile_depth;
  return 0;
}
void rec_end_tile(fz_context*, fz_device* dev) {
  Pass& pass = pass_of(dev);
  if (pass.tile_depth > 0) --pass.tile_depth;
}

fz_device* new_recorder(fz_context* ctx, Pass* pass) {
  Recorder* rec = fz_new_derived_device(ctx, Recorder);
  rec->pass = pass;
  rec->super.fill_path = rec_fill_path;
  rec->super.stroke_path = rec_stroke_path;
  rec->super.fill_text = rec_fill_text;
  rec->super.stroke_text = rec_stroke_text;
  rec->super.clip_text = rec_clip_text;
  rec->super.clip_stroke_text = rec_clip_stroke_text;
  rec->super.ignore_text = rec_ignore_text;
  rec->super.fill_shade = rec_fill_shade;
  rec->super.fill_image = rec_fill_image;
  rec->super.fill_image_mask = rec_fill_image_mask;
  rec->super.begin_mask = rec_begin_mask;
  rec->super.end_mask = rec_end_mask;
  rec->super.begin_tile = rec_begin_tile;
  rec->super.end_tile = rec_end_tile;
  return &rec->super;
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
  fz_rect media{};
  fz_matrix unused;
  fz_device* dev = nullptr;
  pdf_processor* proc = nullptr;
  fz_var(dev);
  fz_var(proc);
  // Page space: the run processor is given no page transform.
  fz_try(ctx) {
    pdf_page_transform(ctx, page->page, &media, &unused);
    pass.page_area = media;
    dev = new_recorder(ctx, &pass);
    pdf_processor* run = pdf_new_run_processor(ctx, dev, fz_identity, "View", nullptr, nullptr, nullptr);
    proc = new_numbering(ctx, run, &pass, "View");
    pdf_process_contents(ctx, proc, page->doc->pdf, pdf_page_resources(ctx, page->page),
                         pdf_page_contents(ctx, page->page), nullptr);
    pdf_close_processor(ctx, proc);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
    fz_drop_device(ctx, dev);
  }
  fz_catch(ctx) {
    // A damaged stream keeps the objects found before the damage.
  }
  // A page that outgrew the budget or the object limit gives no objects:
  // a partial list would hide that the page cannot be drawn either.
  if (budget.exceeded() || pass.too_many) {
    page->unusable = true;
    page->objects.clear();
    page->objects.shrink_to_fit();
    return false;
  }
  return true;
}

namespace {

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
    default_cs = pdf_load_default_colorspaces(ctx, doc, pg);
    if (default_cs) fz_set_default_colorspaces(ctx, dev, default_cs);
    fz_rect media;
    fz_matrix page_ctm;
    pdf_page_transform(ctx, pg, &media, &page_ctm);
    fz_matrix full = fz_concat(page_ctm, ctm);
    media = fz_transform_rect(media, full);
    if (pg->transparency) {
      pdf_obj* group = pdf_page_group(ctx, pg);
      if (pdf_obj* cs = group ? pdf_dict_get(ctx, group, PDF_NAME(CS)) : nullptr) {
        fz_try(ctx) { group_cs = pdf_load_colorspace(ctx, cs); }
        fz_catch(ctx) { group_cs = nullptr; }
      } else if (!group) {
        group_cs = fz_keep_colorspace(ctx, fz_default_output_intent(ctx, default_cs));
      }
      fz_begin_group(ctx, dev, media, group_cs, 1, 0, 0, 1);
    }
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

}  // namespace

void run_page_contents(fz_context* ctx, fpdf_page_t__* page, fz_device* dev, fz_matrix ctm, const char* usage) {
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
  std::lock_guard lock(library_lock());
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
