// Layers (optional content) travel with imported pages: the groups the pages
// use come along with their states and the lists a viewer shows, and join
// the destination's own settings.
//
// Each source's settings are first brought into one shape, its "part": its
// carried groups, and each configuration with its states spelt out (a base
// state of OFF becomes an explicit /OFF list, since the joined settings start
// from ON) and its lists cut down to the carried groups. The destination's
// /OCProperties is then made anew from its own part and every source's.
#include "engine.hpp"

#include <atomic>

namespace qm::engine {

std::uint64_t next_document_serial() {
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}

ImportedSource& imported_source(fpdf_document_t__* dest, const fpdf_document_t__* src) {
  for (ImportedSource& s : dest->imported)
    if (s.serial == src->serial) return s;
  ImportedSource& s = dest->imported.emplace_back();
  s.serial = src->serial;
  return s;
}

void forget_imports(fz_context* ctx, fpdf_document_t__* doc) {
  for (ImportedSource& s : doc->imported) {
    pdf_drop_graft_map(ctx, s.map);
    pdf_drop_obj(ctx, s.layers);
  }
  doc->imported.clear();
  pdf_drop_obj(ctx, doc->own_layers);
  doc->own_layers = nullptr;
  doc->own_layers_taken = false;
}

namespace {

// Hostile settings are bounded: nesting of the viewer's list, entries read
// from one part's lists, objects searched for layers per import, names of
// one intent.
constexpr int k_max_order_depth = 32;
constexpr size_t k_max_list_entries = size_t{1} << 18;
constexpr size_t k_max_walk = size_t{1} << 22;
constexpr int k_max_intents = 16;

// MuPDF unwinds by longjmp, so nothing below owns a C++ object: the sets
// live in the caller, outside its fz_try, and are only filled here.
struct Sets {
  std::unordered_set<int> carried;  // source numbers of the groups that come along
  std::unordered_set<int> a, b, c;  // scratch, each use says what it holds
  std::unordered_set<int> default_off;  // what a part's default turns off
};

// How groups named in one part's lists become the destination's.
struct Scope {
  pdf_document* dest = nullptr;
  pdf_graft_map* map = nullptr;                      // null: the objects are the destination's already
  const std::unordered_set<int>* carried = nullptr;  // null: every group
  size_t budget = k_max_list_entries;
  std::unordered_set<int>* open_lists = nullptr;     // lists of the viewer's list being copied, for loops
};

// The destination's reference for a carried group, or null.
pdf_obj* group_of(fz_context* ctx, Scope& s, pdf_obj* obj) {
  if (!pdf_is_indirect(ctx, obj)) return nullptr;
  if (s.carried && !s.carried->contains(pdf_to_num(ctx, obj))) return nullptr;
  // Already copied with the pages, so the map hands back that copy.
  return s.map ? pdf_graft_mapped_object(ctx, s.map, obj) : pdf_keep_obj(ctx, obj);
}

// Appends the carried groups of the array `list` to `out`, each once: `seen`
// holds destination numbers and is added to.
void push_groups(fz_context* ctx, Scope& s, pdf_obj* out, pdf_obj* list, std::unordered_set<int>& seen) {
  const int n = pdf_array_len(ctx, list);
  for (int i = 0; i < n && s.budget > 0; ++i, --s.budget) {
    pdf_obj* g = group_of(ctx, s, pdf_array_get(ctx, list, i));
    if (!g) continue;
    if (seen.insert(pdf_to_num(ctx, g)).second)
      pdf_array_push_drop(ctx, out, g);
    else
      pdf_drop_obj(ctx, g);
  }
}

// The viewer's list with only carried groups. A nested list keeps its label
// while anything is left under it; the children of a group left out move up
// into its place, so they stay in the list.
void copy_order(fz_context* ctx, Scope& s, pdf_obj* out, pdf_obj* list, int depth) {
  const int n = pdf_array_len(ctx, list);
  bool parent_dropped = false;
  for (int i = 0; i < n && s.budget > 0; ++i, --s.budget) {
    pdf_obj* item = pdf_array_get(ctx, list, i);
    const bool children_of_dropped = parent_dropped;
    parent_dropped = false;
    if (pdf_is_array(ctx, item)) {
      if (depth >= k_max_order_depth) continue;
      // A list that holds itself is copied once, where it first appears.
      const int num = pdf_is_indirect(ctx, item) ? pdf_to_num(ctx, item) : 0;
      if (num > 0 && !s.open_lists->insert(num).second) continue;
      if (children_of_dropped && !pdf_is_string(ctx, pdf_array_get(ctx, item, 0))) {
        copy_order(ctx, s, out, item, depth + 1);
      } else {
        pdf_obj* sub = pdf_array_push_array(ctx, out, 4);
        copy_order(ctx, s, sub, item, depth + 1);
        const int left = pdf_array_len(ctx, sub);
        if (left == 0 || (left == 1 && pdf_is_string(ctx, pdf_array_get(ctx, sub, 0))))
          pdf_array_delete(ctx, out, pdf_array_len(ctx, out) - 1);
      }
      if (num > 0) s.open_lists->erase(num);
    } else if (pdf_is_string(ctx, item)) {
      if (i == 0 && depth > 0) pdf_array_push(ctx, out, item);
    } else if (pdf_obj* g = group_of(ctx, s, item)) {
      pdf_array_push_drop(ctx, out, g);
    } else {
      parent_dropped = pdf_is_indirect(ctx, item);
    }
  }
}

// Lists of groups (radio-button sets): each cut down, empty ones left out.
void copy_group_lists(fz_context* ctx, Scope& s, pdf_obj* out, pdf_obj* lists, std::unordered_set<int>& seen) {
  const int n = pdf_array_len(ctx, lists);
  for (int i = 0; i < n && s.budget > 0; ++i, --s.budget) {
    pdf_obj* list = pdf_array_get(ctx, lists, i);
    if (!pdf_is_array(ctx, list)) continue;
    pdf_obj* sub = pdf_array_push_array(ctx, out, 4);
    seen.clear();
    push_groups(ctx, s, sub, list, seen);
    if (pdf_array_len(ctx, sub) == 0) pdf_array_delete(ctx, out, pdf_array_len(ctx, out) - 1);
  }
}

// Usage application dictionaries (/AS): event, categories, carried groups.
void copy_usage(fz_context* ctx, Scope& s, pdf_obj* out, pdf_obj* list, std::unordered_set<int>& seen) {
  const int n = pdf_array_len(ctx, list);
  for (int i = 0; i < n && s.budget > 0; ++i, --s.budget) {
    pdf_obj* entry = pdf_array_get(ctx, list, i);
    pdf_obj* event = pdf_dict_gets(ctx, entry, "Event");
    if (!pdf_is_name(ctx, event)) continue;
    pdf_obj* usage = pdf_array_push_dict(ctx, out, 3);
    pdf_dict_puts(ctx, usage, "Event", event);
    pdf_obj* categories = pdf_dict_gets(ctx, entry, "Category");
    pdf_obj* names = pdf_new_array(ctx, s.dest, 2);
    pdf_dict_puts_drop(ctx, usage, "Category", names);
    const int m = pdf_is_name(ctx, categories) ? 1 : pdf_array_len(ctx, categories);
    for (int k = 0; k < m && k < k_max_intents; ++k) {
      pdf_obj* name = pdf_is_name(ctx, categories) ? categories : pdf_array_get(ctx, categories, k);
      if (pdf_is_name(ctx, name)) pdf_array_push(ctx, names, name);
    }
    pdf_obj* groups = pdf_dict_put_array(ctx, usage, PDF_NAME(OCGs), 4);
    seen.clear();
    push_groups(ctx, s, groups, pdf_dict_get(ctx, entry, PDF_NAME(OCGs)), seen);
    if (pdf_array_len(ctx, groups) == 0) pdf_array_delete(ctx, out, pdf_array_len(ctx, out) - 1);
  }
}

// One configuration in the part's shape: /ON and /OFF spelt out for a base
// state of ON, the lists cut down, names and intent kept. `groups` are the
// part's groups; `default_off`, for an alternate configuration, the groups
// the part's default turns off (what a base state of Unchanged leaves so).
// On return `sets.a` holds the destination numbers of the groups it turns off.
void normal_config(fz_context* ctx, Scope& s, Sets& sets, pdf_obj* out, pdf_obj* config, pdf_obj* groups,
                   const std::unordered_set<int>* default_off) {
  pdf_obj* off = pdf_dict_put_array(ctx, out, PDF_NAME(OFF), 4);
  pdf_obj* on = pdf_dict_put_array(ctx, out, PDF_NAME(ON), 4);
  sets.a.clear();
  push_groups(ctx, s, off, pdf_dict_get(ctx, config, PDF_NAME(OFF)), sets.a);
  // A group in both lists is off: the reader applies /OFF after /ON.
  sets.b = sets.a;
  push_groups(ctx, s, on, pdf_dict_get(ctx, config, PDF_NAME(ON)), sets.b);
  pdf_obj* base = pdf_dict_get(ctx, config, PDF_NAME(BaseState));
  const bool base_off = pdf_name_eq(ctx, base, PDF_NAME(OFF));
  const bool unchanged = default_off && pdf_name_eq(ctx, base, PDF_NAME(Unchanged));
  if (base_off || unchanged) {
    const int n = pdf_array_len(ctx, groups);
    for (int i = 0; i < n; ++i) {
      pdf_obj* g = pdf_array_get(ctx, groups, i);
      const int num = pdf_to_num(ctx, g);
      if (!sets.b.insert(num).second) continue;  // named in /ON or /OFF
      if (base_off || default_off->contains(num)) {
        pdf_array_push(ctx, off, g);
        sets.a.insert(num);
      }
    }
  }
  if (pdf_obj* order = pdf_dict_get(ctx, config, PDF_NAME(Order)); pdf_is_array(ctx, order)) {
    sets.c.clear();
    if (pdf_is_indirect(ctx, order)) sets.c.insert(pdf_to_num(ctx, order));
    s.open_lists = &sets.c;
    copy_order(ctx, s, pdf_dict_put_array(ctx, out, PDF_NAME(Order), 4), order, 0);
  }
  // Radio-button sets, locks and usage events left empty say nothing.
  if (pdf_obj* rb = pdf_dict_get(ctx, config, PDF_NAME(RBGroups)); pdf_is_array(ctx, rb))
    copy_group_lists(ctx, s, pdf_dict_put_array(ctx, out, PDF_NAME(RBGroups), 2), rb, sets.c);
  if (pdf_obj* locked = pdf_dict_get(ctx, config, PDF_NAME(Locked)); pdf_is_array(ctx, locked)) {
    sets.c.clear();
    push_groups(ctx, s, pdf_dict_put_array(ctx, out, PDF_NAME(Locked), 2), locked, sets.c);
  }
  if (pdf_obj* as = pdf_dict_get(ctx, config, PDF_NAME(AS)); pdf_is_array(ctx, as))
    copy_usage(ctx, s, pdf_dict_put_array(ctx, out, PDF_NAME(AS), 2), as, sets.c);
  for (pdf_obj* key : {PDF_NAME(RBGroups), PDF_NAME(Locked), PDF_NAME(AS)})
    if (pdf_obj* list = pdf_dict_get(ctx, out, key); list && pdf_array_len(ctx, list) == 0) pdf_dict_del(ctx, out, key);
  if (pdf_obj* intent = pdf_dict_get(ctx, config, PDF_NAME(Intent)); pdf_is_name(ctx, intent) || pdf_is_array(ctx, intent)) {
    pdf_obj* names = pdf_dict_put_array(ctx, out, PDF_NAME(Intent), 2);
    const int m = pdf_is_name(ctx, intent) ? 1 : pdf_array_len(ctx, intent);
    for (int k = 0; k < m && k < k_max_intents; ++k) {
      pdf_obj* name = pdf_is_name(ctx, intent) ? intent : pdf_array_get(ctx, intent, k);
      if (pdf_is_name(ctx, name)) pdf_array_push(ctx, names, name);
    }
  }
  for (pdf_obj* key : {PDF_NAME(Name), PDF_NAME(Creator)})
    if (pdf_obj* text = pdf_dict_get(ctx, config, key); pdf_is_string(ctx, text)) pdf_dict_put(ctx, out, key, text);
  if (pdf_obj* mode = pdf_dict_gets(ctx, config, "ListMode"); pdf_is_name(ctx, mode))
    pdf_dict_puts(ctx, out, "ListMode", mode);
}

// The part of one document's settings `props`: << /OCGs /D /Configs >>.
void build_part(fz_context* ctx, Scope& s, Sets& sets, pdf_obj* out, pdf_obj* props) {
  pdf_obj* groups = pdf_dict_put_array(ctx, out, PDF_NAME(OCGs), 8);
  sets.a.clear();
  push_groups(ctx, s, groups, pdf_dict_get(ctx, props, PDF_NAME(OCGs)), sets.a);
  pdf_obj* d = pdf_dict_put_dict(ctx, out, PDF_NAME(D), 4);
  normal_config(ctx, s, sets, d, pdf_dict_get(ctx, props, PDF_NAME(D)), groups, nullptr);
  pdf_obj* configs = pdf_dict_get(ctx, props, PDF_NAME(Configs));
  const int n = pdf_array_len(ctx, configs);
  if (n == 0) return;
  sets.default_off = sets.a;
  pdf_obj* alternates = pdf_dict_put_array(ctx, out, PDF_NAME(Configs), n);
  for (int i = 0; i < n && s.budget > 0; ++i, --s.budget) {
    pdf_obj* config = pdf_array_get(ctx, configs, i);
    if (pdf_is_dict(ctx, config))
      normal_config(ctx, s, sets, pdf_array_push_dict(ctx, alternates, 8), config, groups, &sets.default_off);
  }
}

// Configuration `k` of part `chosen` among the parts, or their defaults when
// chosen is -1; every other part takes part in with its default.
pdf_obj* config_of(fz_context* ctx, pdf_obj* parts, int i, int chosen, int k) {
  pdf_obj* part = pdf_array_get(ctx, parts, i);
  return i == chosen ? pdf_array_get(ctx, pdf_dict_get(ctx, part, PDF_NAME(Configs)), k)
                     : pdf_dict_get(ctx, part, PDF_NAME(D));
}

// A list of that configuration; an alternate without a viewer's list or
// radio-button sets shows its part's default ones, as a reader does.
pdf_obj* list_of(fz_context* ctx, pdf_obj* parts, int i, int chosen, int k, pdf_obj* key) {
  pdf_obj* own = pdf_dict_get(ctx, config_of(ctx, parts, i, chosen, k), key);
  if (!own && i == chosen && (key == PDF_NAME(Order) || key == PDF_NAME(RBGroups)))
    own = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, parts, i), PDF_NAME(D)), key);
  return own;
}

bool any_has(fz_context* ctx, pdf_obj* parts, int chosen, int k, pdf_obj* key) {
  for (int i = 0; i < pdf_array_len(ctx, parts); ++i)
    if (list_of(ctx, parts, i, chosen, k, key)) return true;
  return false;
}

// One configuration of the joined settings, from the parts' configurations:
// states and lists joined in part order, names from the chosen one, the
// intents of all.
void joined_config(fz_context* ctx, Sets& sets, pdf_obj* out, pdf_obj* parts, int chosen, int k) {
  Scope s{pdf_get_bound_document(ctx, out), nullptr, nullptr, k_max_list_entries};
  const int n = pdf_array_len(ctx, parts);
  // The default is named as the first part that names its own.
  pdf_obj* named = chosen >= 0 ? config_of(ctx, parts, chosen, chosen, k) : nullptr;
  for (int i = 0; i < n && !named; ++i)
    if (pdf_dict_get(ctx, config_of(ctx, parts, i, chosen, k), PDF_NAME(Name))) named = config_of(ctx, parts, i, chosen, k);
  for (pdf_obj* key : {PDF_NAME(Name), PDF_NAME(Creator)})
    if (pdf_obj* text = pdf_dict_get(ctx, named, key)) pdf_dict_put(ctx, out, key, text);
  for (int i = -1; i < n; ++i) {
    pdf_obj* mode = pdf_dict_gets(ctx, i < 0 ? named : config_of(ctx, parts, i, chosen, k), "ListMode");
    if (mode) {
      pdf_dict_puts(ctx, out, "ListMode", mode);
      break;
    }
  }
  pdf_obj* on = pdf_dict_put_array(ctx, out, PDF_NAME(ON), 8);
  pdf_obj* off = pdf_dict_put_array(ctx, out, PDF_NAME(OFF), 8);
  sets.a.clear();
  sets.b.clear();
  for (int i = 0; i < n; ++i) {
    pdf_obj* config = config_of(ctx, parts, i, chosen, k);
    push_groups(ctx, s, on, pdf_dict_get(ctx, config, PDF_NAME(ON)), sets.a);
    push_groups(ctx, s, off, pdf_dict_get(ctx, config, PDF_NAME(OFF)), sets.b);
  }
  // Once any part has a viewer's list, a part without one lists its groups
  // flat at its place: a reader shows only what the list names. A list that
  // follows a group is that group's children, so a part that ends with a
  // group and comes before one that begins with a list goes into a list of
  // its own.
  if (any_has(ctx, parts, chosen, k, PDF_NAME(Order))) {
    pdf_obj* order = pdf_dict_put_array(ctx, out, PDF_NAME(Order), 8);
    for (int i = 0; i < n; ++i) {
      pdf_obj* own = list_of(ctx, parts, i, chosen, k, PDF_NAME(Order));
      if (!own) own = pdf_dict_get(ctx, pdf_array_get(ctx, parts, i), PDF_NAME(OCGs));
      const int m = pdf_array_len(ctx, own);
      if (m == 0) continue;
      pdf_obj* into = order;
      if (pdf_is_indirect(ctx, pdf_array_get(ctx, own, m - 1))) {
        for (int j = i + 1; j < n; ++j) {
          pdf_obj* next = list_of(ctx, parts, j, chosen, k, PDF_NAME(Order));
          if (!next) next = pdf_dict_get(ctx, pdf_array_get(ctx, parts, j), PDF_NAME(OCGs));
          if (pdf_array_len(ctx, next) == 0) continue;
          if (pdf_is_array(ctx, pdf_array_get(ctx, next, 0))) into = pdf_array_push_array(ctx, order, m);
          break;
        }
      }
      for (int j = 0; j < m; ++j) pdf_array_push_drop(ctx, into, pdf_deep_copy_obj(ctx, pdf_array_get(ctx, own, j)));
    }
  }
  for (pdf_obj* key : {PDF_NAME(RBGroups), PDF_NAME(AS)}) {
    if (!any_has(ctx, parts, chosen, k, key)) continue;
    pdf_obj* all = pdf_dict_put_array(ctx, out, key, 4);
    for (int i = 0; i < n; ++i) {
      pdf_obj* own = list_of(ctx, parts, i, chosen, k, key);
      for (int j = 0; j < pdf_array_len(ctx, own); ++j)
        pdf_array_push_drop(ctx, all, pdf_deep_copy_obj(ctx, pdf_array_get(ctx, own, j)));
    }
  }
  if (any_has(ctx, parts, chosen, k, PDF_NAME(Locked))) {
    pdf_obj* locked = pdf_dict_put_array(ctx, out, PDF_NAME(Locked), 4);
    sets.c.clear();
    for (int i = 0; i < n; ++i)
      push_groups(ctx, s, locked, list_of(ctx, parts, i, chosen, k, PDF_NAME(Locked)), sets.c);
  }
  // A group is honoured when its intent is the configuration's: the joined
  // intent is every part's, a part without one being View.
  if (any_has(ctx, parts, chosen, k, PDF_NAME(Intent))) {
    pdf_obj* names = pdf_dict_put_array(ctx, out, PDF_NAME(Intent), 2);
    for (int i = 0; i < n; ++i) {
      pdf_obj* own = list_of(ctx, parts, i, chosen, k, PDF_NAME(Intent));
      const int m = own ? pdf_array_len(ctx, own) : 1;
      for (int j = 0; j < m; ++j) {
        pdf_obj* name = own ? pdf_array_get(ctx, own, j) : PDF_NAME(View);
        if (!pdf_array_contains(ctx, names, name)) pdf_array_push(ctx, names, name);
      }
    }
    if (pdf_array_contains(ctx, names, PDF_NAME(All)))
      pdf_dict_put(ctx, out, PDF_NAME(Intent), PDF_NAME(All));
    else if (pdf_array_len(ctx, names) == 1 && pdf_name_eq(ctx, pdf_array_get(ctx, names, 0), PDF_NAME(View)))
      pdf_dict_del(ctx, out, PDF_NAME(Intent));
  }
}

// The joined /OCProperties of the parts.
void join_parts(fz_context* ctx, Sets& sets, pdf_obj* out, pdf_obj* parts) {
  Scope s{pdf_get_bound_document(ctx, out), nullptr, nullptr, k_max_list_entries};
  const int n = pdf_array_len(ctx, parts);
  pdf_obj* groups = pdf_dict_put_array(ctx, out, PDF_NAME(OCGs), 8);
  sets.a.clear();
  for (int i = 0; i < n; ++i)
    push_groups(ctx, s, groups, pdf_dict_get(ctx, pdf_array_get(ctx, parts, i), PDF_NAME(OCGs)), sets.a);
  joined_config(ctx, sets, pdf_dict_put_dict(ctx, out, PDF_NAME(D), 8), parts, -1, -1);
  pdf_obj* alternates = nullptr;
  for (int i = 0; i < n; ++i) {
    pdf_obj* own = pdf_dict_get(ctx, pdf_array_get(ctx, parts, i), PDF_NAME(Configs));
    for (int k = 0; k < pdf_array_len(ctx, own); ++k) {
      if (!alternates) alternates = pdf_dict_put_array(ctx, out, PDF_NAME(Configs), 2);
      joined_config(ctx, sets, pdf_array_push_dict(ctx, alternates, 8), parts, i, k);
    }
  }
}

// Collects into `walked` the source objects reachable from the stack: what
// the graft copied with a page (its resources and contents). Page objects
// are not entered, so a resource that names a page does not reach the
// layers of every page.
void walk(fz_context* ctx, std::vector<pdf_obj*>& stack, std::unordered_set<int>& walked, size_t& budget) {
  while (!stack.empty() && budget > 0) {
    pdf_obj* obj = stack.back();
    stack.pop_back();
    --budget;
    if (pdf_is_indirect(ctx, obj) && !walked.insert(pdf_to_num(ctx, obj)).second) continue;
    obj = pdf_resolve_indirect_chain(ctx, obj);
    if (pdf_is_dict(ctx, obj)) {
      pdf_obj* type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
      if (pdf_name_eq(ctx, type, PDF_NAME(Page)) || pdf_name_eq(ctx, type, PDF_NAME(Pages))) continue;
      for (int i = 0; i < pdf_dict_len(ctx, obj); ++i) {
        pdf_obj* v = pdf_dict_get_val(ctx, obj, i);
        if (pdf_is_indirect(ctx, v) || pdf_is_dict(ctx, v) || pdf_is_array(ctx, v)) stack.push_back(v);
      }
    } else if (pdf_is_array(ctx, obj)) {
      for (int i = 0; i < pdf_array_len(ctx, obj); ++i) {
        pdf_obj* v = pdf_array_get(ctx, obj, i);
        if (pdf_is_indirect(ctx, v) || pdf_is_dict(ctx, v) || pdf_is_array(ctx, v)) stack.push_back(v);
      }
    }
  }
  stack.clear();
}

struct Made {
  pdf_obj* part = nullptr;
  pdf_obj* own = nullptr;
  pdf_obj* parts = nullptr;
  pdf_obj* joined = nullptr;
};

void carry(fz_context* ctx, fpdf_document_t__* dest, const fpdf_document_t__* src, ImportedSource& link,
           const std::vector<int>& pages, std::vector<pdf_obj*>& stack, Sets& sets, Made& made) {
  pdf_obj* props = pdf_dict_getp(ctx, pdf_trailer(ctx, src->pdf), "Root/OCProperties");
  pdf_obj* groups = pdf_dict_get(ctx, props, PDF_NAME(OCGs));
  if (!pdf_is_dict(ctx, props) || !pdf_is_array(ctx, groups)) return;
  size_t budget = k_max_walk;
  for (int index : pages) {
    if (index < 0 || static_cast<size_t>(index) >= src->pages.size()) continue;
    pdf_obj* page = src->pages[static_cast<size_t>(index)];
    pdf_obj* resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    for (pdf_obj* v : {resources, contents})
      if (v) stack.push_back(v);
    walk(ctx, stack, link.walked, budget);
  }
  // The source's groups that the imported pages use, and nothing new: done.
  sets.carried.clear();
  for (int i = 0; i < pdf_array_len(ctx, groups); ++i)
    if (pdf_obj* g = pdf_array_get(ctx, groups, i); pdf_is_indirect(ctx, g) && link.walked.contains(pdf_to_num(ctx, g)))
      sets.carried.insert(pdf_to_num(ctx, g));
  if (sets.carried.size() == link.layer_count) return;

  Scope s{dest->pdf, link.map, &sets.carried, k_max_list_entries};
  made.part = pdf_new_dict(ctx, dest->pdf, 3);
  build_part(ctx, s, sets, made.part, props);
  pdf_drop_obj(ctx, link.layers);
  link.layers = pdf_keep_obj(ctx, made.part);
  link.layer_count = sets.carried.size();

  // The destination's own settings, taken as they were before the first
  // source's came in, every group of theirs kept.
  if (!dest->own_layers_taken) {
    pdf_obj* mine = pdf_dict_getp(ctx, pdf_trailer(ctx, dest->pdf), "Root/OCProperties");
    pdf_obj* my_groups = pdf_dict_get(ctx, mine, PDF_NAME(OCGs));
    if (pdf_is_dict(ctx, mine) && pdf_is_array(ctx, my_groups)) {
      sets.carried.clear();
      for (int i = 0; i < pdf_array_len(ctx, my_groups); ++i)
        if (pdf_obj* g = pdf_array_get(ctx, my_groups, i); pdf_is_indirect(ctx, g)) sets.carried.insert(pdf_to_num(ctx, g));
      Scope own{dest->pdf, nullptr, &sets.carried, k_max_list_entries};
      made.own = pdf_new_dict(ctx, dest->pdf, 3);
      build_part(ctx, own, sets, made.own, mine);
      dest->own_layers = pdf_keep_obj(ctx, made.own);
    }
    dest->own_layers_taken = true;
  }

  made.parts = pdf_new_array(ctx, dest->pdf, static_cast<int>(dest->imported.size()) + 1);
  if (dest->own_layers) pdf_array_push(ctx, made.parts, dest->own_layers);
  for (const ImportedSource& other : dest->imported)
    if (other.layers) pdf_array_push(ctx, made.parts, other.layers);
  made.joined = pdf_new_dict(ctx, dest->pdf, 3);
  join_parts(ctx, sets, made.joined, made.parts);
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, dest->pdf), PDF_NAME(Root));
  pdf_dict_put_drop(ctx, root, PDF_NAME(OCProperties), pdf_add_object(ctx, dest->pdf, made.joined));
  // The reader's copy of the states is made again from the new settings.
  pdf_drop_ocg(ctx, dest->pdf);
  dest->pdf->ocg = nullptr;
}

}  // namespace

void carry_layers(fz_context* ctx, fpdf_document_t__* dest, const fpdf_document_t__* src, ImportedSource& link,
                  const std::vector<int>& pages) {
  std::vector<pdf_obj*> stack;
  Sets sets;
  Made made;
  fz_try(ctx) { carry(ctx, dest, src, link, pages, stack, sets, made); }
  fz_always(ctx) {
    pdf_drop_obj(ctx, made.part);
    pdf_drop_obj(ctx, made.own);
    pdf_drop_obj(ctx, made.parts);
    pdf_drop_obj(ctx, made.joined);
  }
  fz_catch(ctx) { fz_warn(ctx, "layers of imported pages left behind: %s", fz_caught_message(ctx)); }
}

}  // namespace qm::engine
