/* depend.cpp - dependency lists: every drawing object is registered in the lists of what
 * its attribute expressions read (columns, the set of rows, the rows on display, the
 * clock, the current row), so that a change invalidates only the objects that depend on
 * it, in the rows concerned. Invalidation goes through the view seam. */
#include <string.h>

#include <vector>

#include "expr/eval_internal.h"
#include "model/objects.h"

#define DEPEND_OTHER_ROW GF_DEPEND_OTHER_ROW

/* ---- Nodes ---------------------------------------------------------------------------------- */

/* The same, the node made by `make` (zeroed) when one is needed. */
template <class Make>
static inline GFDependNode* add_node(GFDependNode** head, GFObject* object, int flags, int16_t column, Make make) {
  GFDependNode* old = *head;
  if (old && old->object == object) {  /* the object's node heads the list: merge */
    old->flags |= (int16_t)flags;
    if (column) old->column = column;
    return old;
  }
  GFDependNode* node = make();
  if (!node) return old;  /* out of memory: the object is not repainted by this list */
  node->object = object;
  node->next = old;
  node->column = column;
  node->flags = (int16_t)flags;
  if (old) old->prev = node;
  *head = node;
  return old;
}

GFDependNode* gfDependAdd(GFControl* control, GFDependNode** head, GFObject* object, int flags,
                          int16_t column) {
  return add_node(head, object, flags, column, [control] {
    auto* node = (GFDependNode*)vm_mem_alloc(control->heap, sizeof(GFDependNode), 0);
    if (node) memset(node, 0, sizeof *node);
    return node;
  });
}

void gfDependUnlink(GFControl* control, GFDependNode** head, GFDependNode* node) {
  if (node->prev) node->prev->next = node->next;
  else *head = node->next;
  if (node->next) node->next->prev = node->prev;
  vm_mem_free(control->heap, node);
}

static void unlink_object(GFControl* control, GFDependNode** head, GFObject* object) {
  for (GFDependNode* n = *head; n;) {
    GFDependNode* next = n->next;
    if (n->object == object) gfDependUnlink(control, head, n);
    n = next;
  }
}

void gfDependUnregister(GFControl* control, GFObject* object) {
  if (!control || !object) return;
  if (GFTable* table = control->table) {
    for (int c = 1; c < table->column_count; c++) unlink_object(control, &table->columns[c].dependents, object);
    unlink_object(control, &table->row_dependents, object);
  }
  unlink_object(control, &control->page_dependents, object);
  unlink_object(control, &control->timer_dependents, object);
  unlink_object(control, &control->current_row_dependents, object);
}

static void unlink_generated(GFControl* control, GFDependNode** head) {
  for (GFDependNode* n = *head; n;) {
    GFDependNode* next = n->next;
    if (n->object && (n->object->flags & GF_OF_GENERATED)) gfDependUnlink(control, head, n);
    n = next;
  }
}

void gfDependUnregisterGenerated(GFControl* control) {
  if (!control) return;
  if (GFTable* table = control->table) {
    for (int c = 1; c < table->column_count; c++) unlink_generated(control, &table->columns[c].dependents);
    unlink_generated(control, &table->row_dependents);
  }
  for (GFDependNode** head : {&control->page_dependents, &control->timer_dependents, &control->current_row_dependents})
    unlink_generated(control, head);
}

/* ---- Walking trees ----------------------------------------------------------------------------- */

/* One registration: the object, the column object's own column while its column's
 * computation is walked, whether an aggregate was met, and the computed fields and
 * aggregates followed.
 * The two node stacks live here so that the many roots of one object reuse their blocks. */
struct DependWalk {
  GFControl* control;
  GFObject* object;
  int16_t through_column;
  bool met_aggregate;
  std::vector<const void*> followed;
  std::vector<const GFExprNode*> pending, more;
  /* A font record found to read nothing while every object is registered: the objects that
   * share it (most share one) pass over it. NULL when registering one object. */
  GFAttrValue* const** quiet_font;
  /* Registering every object: the nodes come packed, one after another (each is freed on its
   * own like any other). NULL when registering one object. */
  VmPackedRun* nodes;
};

static bool in_header_or_footer(GFControl* control, GFObject* object) {
  if (!object->band) return false;
  if (object->band == control->footer_band) return true;
  for (GFBand* b = control->header_band; b; b = b->next)
    if (b == object->band) return true;
  return false;
}

static void add(DependWalk* w, GFDependNode** head, int flags = 0) {
  if (VmPackedRun* run = w->nodes)
    add_node(head, w->object, flags, w->through_column,
             [run] { return (GFDependNode*)vm_mem_packed_run_alloc(run, sizeof(GFDependNode)); });
  else
    gfDependAdd(w->control, head, w->object, flags, w->through_column);
}

static void add_rows(DependWalk* w) {
  if (w->control->table) add(w, &w->control->table->row_dependents);
}

/* Prepares a root for the walk: binds its expression's aggregates and answers what to walk
 * (nothing for a pointer name or a placeholder). */
static const GFExprNode* root_body(DependWalk* w, GFAttrValue* root) {
  if (!root || (root->flags & GF_ATTR_DEFERRED) || root->kind == GF_ATTR_POINTER) return nullptr;
  if (root->kind != GF_ATTR_BITMAP && root->kind != GF_EK_STATEMENT_LIST && root->expression)
    root->expression = gfExprBindAggregates(w->control, root->expression);
  return root;
}

/* Whether the walk met this computed field or aggregate before (else it is noted now). */
static bool seen_before(DependWalk* w, const void* what) {
  for (const void* seen : w->followed)
    if (seen == what) return true;
  w->followed.push_back(what);
  return false;
}

/* Acts on one node; answers whether its children are walked too. */
static bool visit(DependWalk* w, const GFExprNode* node, std::vector<const GFExprNode*>* more) {
  GFControl* control = w->control;
  GFTable* table = control->table;
  int kind = node->kind;
  switch (gfExprKindShape(kind)) {
    case GF_SHAPE_ROOT: {
      GFAttrValue* root = const_cast<GFAttrValue*>(static_cast<const GFAttrValue*>(node));
      if (kind == GF_EK_STATEMENT_LIST) {
        for (int16_t i = root->item_count; i-- > 0;)
          if (const GFExprNode* item = root_body(w, root->items[i])) more->push_back(item);
        return false;
      }
      if (kind == GF_ATTR_POINTER || (root->flags & GF_ATTR_DEFERRED)) return false;
      if (root->expression) more->push_back(root->expression);
      return false;
    }
    case GF_SHAPE_COLUMN: {
      const GFExprColumn* c = static_cast<const GFExprColumn*>(node);
      if (table && c->column >= 1 && c->column < table->column_count)
        add(w, &table->columns[c->column].dependents, c->offset ? DEPEND_OTHER_ROW : 0);
      if (in_header_or_footer(control, w->object) && w->object->type != GF_OBJ_GRAPH)
        add(w, &control->page_dependents);
      return false;
    }
    case GF_SHAPE_RESULT_REF: {
      add_rows(w);
      /* the aggregate's argument, once per registration: an argument may hold results of
       * other aggregates, and a loaded image may make them name each other in a ring */
      const GFExprNode* aggregate = gfAggregateOfResult(control, node);
      if (aggregate && !seen_before(w, aggregate))
        if (const GFExprNode* argument = static_cast<const GFExprAggregate*>(aggregate)->argument)
          more->push_back(argument);
      if (static_cast<const GFExprResultRef*>(node)->range == -2) add(w, &control->page_dependents);
      return false;
    }
    case GF_SHAPE_AGGREGATE: w->met_aggregate = true; return true;
    case GF_SHAPE_CROSSTAB:
      if (table)
        for (int c = 1; c < table->column_count; c++) add(w, &table->columns[c].dependents);
      return false;
    case GF_SHAPE_NAMED: {
      /* the computed field's own expression, once per registration */
      GFExprSymbols* symbols = control->symbols;
      const WCHAR* name = static_cast<const GFExprNamed*>(node)->name;
      GFSymbolCompute* compute = symbols && symbols->computes && name
                                     ? (GFSymbolCompute*)vm_hash_find(symbols->computes, name) : nullptr;
      if (!compute || !compute->root || seen_before(w, compute->root)) return false;
      if (const GFExprNode* body = root_body(w, compute->root)) more->push_back(body);
      return false;
    }
    default: break;
  }
  switch (kind) {
    case GF_EK_TODAY: case GF_EK_NOW: add(w, &control->timer_dependents); return true;
    case GF_EK_GETROW: case GF_EK_PAGE: case GF_EK_DESCRIBE:
      add_rows(w);
      add(w, &control->page_dependents);
      return kind == GF_EK_DESCRIBE;
    case GF_EK_PAGECOUNT: case GF_EK_ROWCOUNT: add_rows(w); return false;
    case GF_EK_ISROWMODIFIED:
      if (table)
        for (int c = 1; c < table->column_count; c++) add(w, &table->columns[c].dependents);
      return false;
    case GF_EK_CURRENTROW: add(w, &control->current_row_dependents); return false;
    case GF_EK_ISSELECTED:
      if (table) table->flags |= GF_TF_USES_ISSELECTED;
      return true;
    case GF_EK_GETTEXT: case GF_EK_FUNCTION_NONE: return false;
    default: return true;
  }
}

/* Walks a tree depth first without recursion (operator chains may be as deep as the text
 * is long). */
static void walk(DependWalk* w, const GFExprNode* node) {
  std::vector<const GFExprNode*>& pending = w->pending;
  std::vector<const GFExprNode*>& more = w->more;
  pending.clear();
  if (node) pending.push_back(node);
  while (!pending.empty()) {
    const GFExprNode* n = pending.back();
    pending.pop_back();
    more.clear();
    bool children = visit(w, n, &more);
    for (size_t i = more.size(); i-- > 0;) pending.push_back(more[i]);
    if (children)
      for (int i = gfExprChildCount(n); i-- > 0;)
        if (GFExprNode* child = gfExprChildAt(n, i)) pending.push_back(child);
  }
}

/* A constant (a root with neither expression nor items) depends on nothing: most roots of a
 * definition are, and they skip the walk. */
static void walk_body(DependWalk* w, GFAttrValue* root) {
  if (const GFExprNode* body = root_body(w, root)) walk(w, body);
}

/* Most attribute slots of an object are empty or constant: those are passed over here, in
 * line, for they are many (every slot of every object). */
static inline void walk_root(DependWalk* w, GFAttrValue* root) {
  if (!root || (!root->expression && root->kind != GF_EK_STATEMENT_LIST)) return;
  walk_body(w, root);
}

void gfDependWalk(GFControl* control, GFObject* object, GFAttrValue* tree) {
  DependWalk w{control, object, 0, false, {}, {}, {}, nullptr, nullptr};
  walk_root(&w, tree);
}

/* ---- Registering objects ------------------------------------------------------------------------ */

static void walk_font(DependWalk* w, GFAttrValue* const* slots) {
  if (w->quiet_font && *w->quiet_font == slots) return;
  bool reads = false;
  for (int i = 0; i < GF_FONT_SLOTS; i++) {
    GFAttrValue* root = slots[i];
    if (i == GF_FONT_ESCAPEMENT || !root || (!root->expression && root->kind != GF_EK_STATEMENT_LIST)) continue;
    reads = true;
    walk_body(w, root);
  }
  if (!reads && w->quiet_font) *w->quiet_font = slots;
}

/* A graph axis: every attribute but DISPLAYEVERYNLABELS, MAXVALDATETIME, MINVALDATETIME and
 * ROUNDTOUNIT; its text parts are not walked. */
static void walk_axis(DependWalk* w, GFGraphAxis* axis) {
  for (int i = 0; i < GF_AXIS_SLOTS; i++)
    if (i != GF_AXIS_DISPLAYEVERYNLABELS && i != GF_AXIS_MAXVALDATETIME &&
        i != GF_AXIS_MINVALDATETIME && i != GF_AXIS_ROUNDTOUNIT)
      walk_root(w, axis->slots[i]);
}

/* Each root in turn, in line (an object's slots are many; a list made for a loop costs more
 * than the checks). */
template <class... Roots>
static inline void walk_roots(DependWalk* w, Roots... roots) {
  (walk_root(w, roots), ...);
}

static void walk_position(DependWalk* w, GFObject* o) {
  walk_roots(w, o->x, o->y, o->height, o->width);
}

/* A group box or a button: the font, the background and colour, the position, the border
 * and the caption text. */
static void walk_captioned(DependWalk* w, GFFontRecord* font, const GFBackgroundAttrs& background,
                           GFAttrValue* color, GFAttrValue* border, GFAttrValue* text) {
  if (font) walk_font(w, font->slots);
  walk_roots(w, background.mode, background.color, color);
  walk_position(w, w->object);
  walk_root(w, border);
  walk_root(w, text);
}

/* Readies a walk for registering object: its stacks and followed set are kept (every object
 * of a control is registered through one walk, so their blocks are made once). */
static void begin_object(DependWalk* w, GFObject* object) {
  w->object = object;
  w->through_column = 0;
  w->met_aggregate = false;
  w->followed.clear();
}

static void register_column_object(DependWalk& w, int column) {
  GFControl* control = w.control;
  GFObject* object = w.object;
  GFTable* table = control->table;
  if (!table || column < 1 || column >= table->column_count) return;
  GFColumnObject* c = (GFColumnObject*)object;
  begin_object(&w, object);                       /* a walk of its own from here */
  if (in_header_or_footer(control, object)) add(&w, &control->page_dependents);
  add(&w, &table->columns[column].dependents);
  if (GFAttrValue* compute = table->columns[column].compute_root) {
    w.through_column = (int16_t)column;  /* nodes made through the computation carry it */
    walk_root(&w, compute);
    if (w.met_aggregate) table->columns[column].flags |= GF_COL_USES_AGGREGATE;
    w.through_column = 0;
    w.met_aggregate = false;
  }
  walk_roots(&w, c->color, object->x, object->y, object->height, object->width, c->alignment, c->border,
             c->protect, c->format, table->columns[column].validation);
  if (c->font) walk_font(&w, c->font->slots);
  walk_root(&w, c->background.mode);
  walk_root(&w, c->background.color);
}

void gfDependRegisterColumnObject(GFControl* control, GFObject* object, int column) {
  DependWalk w{control, object, 0, false, {}, {}, {}, nullptr, nullptr};
  register_column_object(w, column);
}

static void register_object(DependWalk& w, GFObject* object) {
  GFControl* control = w.control;
  if (!control || !object) return;
  begin_object(&w, object);
  walk_root(&w, object->visible);
  walk_root(&w, object->tag);
  switch (object->type) {
    case GF_OBJ_BITMAP: {
      GFBitmapObject* b = (GFBitmapObject*)object;
      walk_root(&w, b->file_name);
      walk_position(&w, object);
      walk_roots(&w, b->stretch, b->rotation, b->page, b->transparent_color);
      break;
    }
    case GF_OBJ_COLUMN: register_column_object(w, ((GFColumnObject*)object)->column_id); break;
    case GF_OBJ_COMPUTE: {
      GFComputeObject* c = (GFComputeObject*)object;
      if (c->font) walk_font(&w, c->font->slots);
      walk_root(&w, c->background.mode);
      walk_root(&w, c->background.color);
      walk_root(&w, c->color);
      walk_position(&w, object);
      walk_root(&w, c->format);
      w.followed.clear();  /* the expression's walk has a followed set of its own */
      walk_root(&w, c->expression);
      w.followed.clear();
      walk_root(&w, c->alignment);
      walk_root(&w, c->border);
      break;
    }
    case GF_OBJ_TEXT: {
      GFTextObject* t = (GFTextObject*)object;
      if (t->font) walk_font(&w, t->font->slots);
      walk_roots(&w, t->background.mode, t->background.color, t->color);
      walk_position(&w, object);
      walk_roots(&w, t->alignment, t->border, t->text);
      break;
    }
    case GF_OBJ_GROUPBOX: {
      GFGroupBoxObject* g = (GFGroupBoxObject*)object;
      walk_captioned(&w, g->font, g->background, g->color, g->border, g->text);
      break;
    }
    case GF_OBJ_ELLIPSE: case GF_OBJ_RECTANGLE: case GF_OBJ_ROUNDRECTANGLE: {
      GFRectangleObject* r = (GFRectangleObject*)object;
      walk_roots(&w, r->pen.style, r->pen.width, r->pen.color, r->brush.hatch, r->brush.color,
                 r->background.mode, r->background.color);
      walk_position(&w, object);
      if (object->type == GF_OBJ_ROUNDRECTANGLE) {
        walk_root(&w, ((GFRoundRectangleObject*)object)->ellipse_height);
        walk_root(&w, ((GFRoundRectangleObject*)object)->ellipse_width);
      }
      break;
    }
    case GF_OBJ_LINE: {
      GFLineObject* l = (GFLineObject*)object;
      walk_roots(&w, l->pen.style, l->pen.width, l->pen.color, l->background.mode, l->background.color,
                 l->x1, l->y1, l->x2, l->y2);
      break;
    }
    case GF_OBJ_GRAPH: {
      GFGraphObject* g = (GFGraphObject*)object;
      add_rows(&w);
      if (g->range != 0) add(&w, &control->page_dependents);
      walk_position(&w, object);
      walk_root(&w, g->graph_type);
      walk_root(&w, g->title);
      for (GFGraphAxis* axis : {&g->category_axis, &g->series_axis, &g->values_axis}) walk_axis(&w, axis);
      walk_roots(&w, g->rotation, g->perspective, g->series, g->category, g->values, g->overlap_percent,
                 g->spacing, g->depth, g->color, g->border);
      break;
    }
    case GF_OBJ_OLE: {
      GFOleObject* o = (GFOleObject*)object;
      walk_position(&w, object);
      walk_root(&w, o->group_by);
      walk_root(&w, o->target);
      break;
    }
    case GF_OBJ_REPORT: {
      GFReportObject* r = (GFReportObject*)object;
      walk_position(&w, object);
      for (int16_t i = 0; r->nest_arguments && i < r->nest_arguments->count; i++)
        walk_root(&w, r->nest_arguments->items[i]);
      break;
    }
    case GF_OBJ_TABLEBLOB: {
      GFTableBlobObject* t = (GFTableBlobObject*)object;
      walk_position(&w, object);
      walk_roots(&w, t->template_name, t->ole_class, t->client_name);
      break;
    }
    case GF_OBJ_BUTTON: {
      GFButtonObject* b = (GFButtonObject*)object;
      walk_captioned(&w, b->font, b->background, b->color, b->border, b->text);
      break;
    }
    default: break;
  }
  if (object->band && object->band == control->background_band) add(&w, &control->page_dependents);
}

void gfDependRegister(GFControl* control, GFObject* object) {
  DependWalk w{control, object, 0, false, {}, {}, {}, nullptr, nullptr};
  register_object(w, object);
}

/* An object none of whose attributes reads anything: the lists its kind and place alone put
 * it in, as register_object leaves them when every root it walks is empty or constant. */
static void register_quiet(DependWalk& w, GFObject* object) {
  GFControl* control = w.control;
  begin_object(&w, object);
  if (object->type == GF_OBJ_COLUMN) {
    GFTable* table = control->table;
    int column = ((GFColumnObject*)object)->column_id;
    if (table && column >= 1 && column < table->column_count) {
      if (in_header_or_footer(control, object)) add(&w, &control->page_dependents);
      add(&w, &table->columns[column].dependents);
    }
  } else if (object->type == GF_OBJ_GRAPH) {
    add_rows(&w);
    if (((GFGraphObject*)object)->range != 0) add(&w, &control->page_dependents);
  }
  if (object->band && object->band == control->background_band) add(&w, &control->page_dependents);
}

/* The objects to walk, as a set of addresses open-addressed in a power of two. */
struct ReadingSet {
  std::vector<const GFObject*> slots;
  size_t mask = 0;
  static size_t hash(const GFObject* o) { return (size_t)(((uintptr_t)o >> 3) * 0x9E3779B97F4A7C15ull >> 32); }
  explicit ReadingSet(GFObject* const* objects, size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    slots.assign(size, nullptr);
    mask = size - 1;
    for (size_t i = 0; i < count; i++) {
      size_t at = hash(objects[i]) & mask;
      while (slots[at] && slots[at] != objects[i]) at = (at + 1) & mask;
      slots[at] = objects[i];
    }
  }
  bool holds(const GFObject* o) const {
    for (size_t at = hash(o) & mask;; at = (at + 1) & mask) {
      if (slots[at] == o) return true;
      if (!slots[at]) return false;
    }
  }
};

struct RegisterAll {
  DependWalk* walk;
  const ReadingSet* reading;                      /* NULL: every object is walked */
};

static int register_one(GFControl*, GFObject* object, void* data) {
  auto* all = (RegisterAll*)data;
  if (all->reading && !all->reading->holds(object)) register_quiet(*all->walk, object);
  else register_object(*all->walk, object);
  return 0;
}

static void register_all(GFControl* control, const ReadingSet* reading) {
  GFAttrValue* const* quiet_font = nullptr;
  VmPackedRun nodes;
  bool packed = vm_mem_packed_run_begin(control->heap, 0, &nodes) == 0;
  DependWalk w{control, nullptr, 0, false, {}, {}, {}, &quiet_font, packed ? &nodes : nullptr};
  RegisterAll all{&w, reading};
  gfForEachObject(control, &all, register_one, 0);
  if (packed) vm_mem_packed_run_end(&nodes);
}

void gfDependRegisterAll(GFControl* control) { register_all(control, nullptr); }

void gfDependRegisterAllReading(GFControl* control, GFObject* const* reading, size_t count) {
  ReadingSet set(reading, count);
  register_all(control, &set);
}

/* ---- Invalidating ---------------------------------------------------------------------------- */

void gfInvalidateObjectRow(GFControl* control, GFObject* object, int32_t row, int border) {
  if (!control || !object || control->processing == GF_STYLE_RICHTEXT) return;
  gfGetViewSeam()->invalidate_object_row(control, object, row, border);
}

static int invalidate_compute(GFControl* control, GFObject* object, void*) {
  gfInvalidateObjectRow(control, object, -1, 1);
  return 0;                               /* on to the next compute */
}

void gfInvalidateAllComputes(GFControl* control) {
  if (control) gfForEachObject(control, nullptr, invalidate_compute, GF_OBJ_COMPUTE);
}

void gfInvalidateDependents(GFControl* control, GFDependNode* list, int32_t row) {
  if (!control) return;
  bool suspended = control->state & GF_ST_REDRAW_OFF;
  if (suspended && !(control->flags_a & GF_FA_HAS_GRAPH) && !(control->table && control->table->blob_count))
    return;  /* repainted as a whole when drawing resumes */
  for (GFDependNode* n = list; n; n = n->next) {
    if (n->flags & DEPEND_OTHER_ROW) gfGetViewSeam()->invalidate(control);
    gfInvalidateObjectRow(control, n->object, row, 1);
  }
}
