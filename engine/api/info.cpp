/* info.cpp - the design-tool information interface: the context a design tool opens on a
 * loaded definition, the bands in display order with their groups, the walk over a band's
 * objects (label replicas skipped), the column walk, and the small entries (presentation
 * style, sparse names, table, width, file name). */
#include "api/info.h"
#include "model/output.h"
#include "props/describe_internal.h"
#include "store/store.h"
#include "syntax/attr_tables.h"

/* ---- Texts through the descriptor rows ------------------------------------------------- */

/* Whether a row keeps a compiled root (its source is the text) rather than a text. */
static bool keeps_root(const GFAttrDesc* row) {
  // A root can be marked either by the row's form or by one of two write modes, so three tests are
  // needed. gfInfoRowText casts the stored pointer on this answer: a root row missed here would
  // have its GFAttrValue read as characters.
  return row->form == GF_AF_ATTR || row->write == GF_AW_ATTR || row->write == GF_AW_ATTR_ALWAYS;
}

// Finds the row and, through at, the place inside the record the row describes, then reads the
// pointer kept there. The answer points at the definition's own text, not at a copy, so callers
// must not free it.
const WCHAR* gfInfoRowText(const GFAttrTable* table, const void* record, const WCHAR* keyword) {
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(table, record, keyword, &at);
  // Only rows that store a pointer can be read as text. A row with a numeric or flag store would
  // have its number taken for an address; those go through gfInfoAttrInt instead.
  if (!row || !at || row->store != GF_AS_PTR) return nullptr;
  void* value = gfAttrGetPtr(row, at);
  if (!value) return nullptr;
  return keeps_root(row) ? ((const GFAttrValue*)value)->source : (const WCHAR*)value;
}

const WCHAR* gfInfoAttrText(const GFObject* object, const WCHAR* keyword) {
  const GFObjectTypeDesc* type = object ? gfObjectType(object->type) : nullptr;
  return type ? gfInfoRowText(type->rows, object, keyword) : nullptr;
}

// The 0 for a missing object, type or row looks the same as a stored 0, so a caller that must tell
// them apart has to look for the row itself.
int32_t gfInfoAttrInt(const GFObject* object, const WCHAR* keyword) {
  const GFObjectTypeDesc* type = object ? gfObjectType(object->type) : nullptr;
  if (!type) return 0;
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(type->rows, object, keyword, &at);
  return row && at ? gfAttrGetInt(row, at) : 0;
}

// An expression list is judged by its first item alone. A list without items keeps its own root
// and is classed as that; a missing root counts as 1, the same answer as a string.
int16_t gfInfoResultType(const GFAttrValue* root) {
  if (root && root->items && root->item_count > 0) root = root->items[0];   /* an expression list */
  if (!root) return 1;
  switch (gfExprResultClass(root)) {
    case 1: return 2;                     /* number */
    case 5: return 5;                     /* time */
    case 6: return 3;                     /* datetime */
    default: return 1;                    /* string, boolean, date, bitmap, none */
  }
}

/* ---- Blocks of the context ---------------------------------------------------------------- */

void* gfInfoAlloc(GFInfoContext* context, size_t bytes) {
  // There is no block list before gfInfoBegin has succeeded in making one, nor after gfInfoEnd. A
  // block handed out then would have no list to free it, so the request is refused.
  if (!context->blocks) return nullptr;
  void* block = vm_mem_alloc(context->heap, bytes, context->group);
  if (!block) return nullptr;
  // The block is listed before the caller sees it, because gfInfoEnd frees only what the list
  // holds. When the append fails the block is given back at once and the caller gets the same NULL
  // as for no memory.
  if (!vm_list_append(context->blocks, block)) {
    vm_mem_free(context->heap, block);
    return nullptr;
  }
  // Callers count on the zeros: gfInfoCopy takes its terminator from them, and the record fields
  // add_region does not set stay NULL or 0.
  memset(block, 0, bytes);
  return block;
}

// A negative length means the whole text up to its terminator. A length of 0 or more is copied as
// given without looking for a terminator, so it must not reach past the text. With length 3, four
// characters are allocated and the last one stays the zero from gfInfoAlloc.
WCHAR* gfInfoCopy(GFInfoContext* context, const WCHAR* text, int32_t length) {
  if (!text) return nullptr;
  if (length < 0) length = lstrlenW(text);
  WCHAR* copy = (WCHAR*)gfInfoAlloc(context, sizeof(WCHAR) * ((size_t)length + 1));
  if (copy) memcpy(copy, text, sizeof(WCHAR) * (size_t)length);
  return copy;
}

GFInfoSort* gfInfoSortRecord(GFInfoContext* context, GFSortKeys* keys) {
  if (!keys || keys->count <= 0) return nullptr;
  // The record ends in an array of entries, so its size is the offset of that array plus one entry
  // per key. The expression texts are not copied into it: they belong to the key roots and last
  // only as long as the keys do.
  GFInfoSort* sort = (GFInfoSort*)gfInfoAlloc(
      context, offsetof(GFInfoSort, entries) + sizeof(GFInfoSortEntry) * (size_t)keys->count);
  if (!sort) return nullptr;
  sort->count = keys->count;
  GFSortKey* key = gfSortKeyItems(keys);
  for (int16_t i = 0; i < keys->count; i++) {
    sort->entries[i].expression = gfInfoRootText(key[i].root);
    sort->entries[i].order = key[i].descending ? 'd' : 'a';
  }
  return sort;
}

/* ---- Regions ---------------------------------------------------------------------------- */

/* Appends the region of a band (NULL: nothing); the record is a block of the context. */
static GFInfoRegion* add_region(GFInfoContext* context, GFBand* band, int16_t kind, int16_t number) {
  if (!band) return nullptr;
  GFInfoRegion* r = (GFInfoRegion*)gfInfoAlloc(context, sizeof(GFInfoRegion));
  // If only the append fails, the record is missing from the walk but still sits in the block
  // list, so gfInfoEnd frees it.
  if (!r || !vm_list_append(context->regions, r)) return nullptr;
  r->first = band->first;
  r->height = band->height;
  r->kind = kind;
  r->number = number;
  // A compiled root, where the band has one, takes precedence over the plain text kept beside it;
  // the colour below follows the same rule.
  r->pointer = band->pointer ? band->pointer->source : band->pointer_text;
  r->color = band->color ? band->color->source : band->color_text;
  r->autosize = band->height_autosize;
  return r;
}

/* The group-by texts of a group region, a block of the context. */
static void add_group_items(GFInfoContext* context, GFInfoRegion* r, GFGroup* g) {
  // The region is NULL when add_region ran out of memory; the group then simply has no record to
  // fill.
  if (!r || g->by_count <= 0) return;
  const WCHAR** by = (const WCHAR**)gfInfoAlloc(context, sizeof(WCHAR*) * (size_t)g->by_count);
  if (!by) return;
  for (int16_t i = 0; i < g->by_count; i++) by[i] = gfInfoRootText(g->by[i]);
  // The count is set only once the array exists, so a region whose array could not be made shows 0
  // items rather than a count with a NULL array.
  r->by_count = g->by_count;
  r->by = by;
}

// Clears the context without freeing what it held, so a context already in use must go through
// gfInfoEnd first. With no control it stays empty, and the region, object and column walks then
// answer 0 or NULL.
void gfInfoBegin(GFControl* control, GFInfoContext* context) {
  if (!context) return;
  memset(context, 0, sizeof *context);
  // Marks the column walk as not started: gfInfoGetNextColumn refuses positions below 1 until
  // gfInfoGetFirstColumn has set one.
  context->column = -1;
  if (!control) return;
  /* a dynamic crosstab would be described by the crosstab definition the control keeps;
     this engine keeps none apart from the control, which is described itself */
  context->control = control;
  context->heap = control->heap;
  context->group = control->group;
  context->blocks = vm_list_create(control->heap, control->group);
  context->regions = vm_list_create(control->heap, control->group);
  // One list may exist without the other here; gfInfoEnd tests each on its own. The control is
  // already set, so the column walk works even when the regions could not be listed.
  if (!context->blocks || !context->regions) return;

  // The order of the add_region calls from here down is the order gfInfoRegionFirst and
  // gfInfoRegionNext report, so a new band must be added at its display position.
  add_region(context, control->background_band, GF_REGION_BACKGROUND, 0);
  for (GFBand* b = gfFirstHeaderBand(control); b; b = b->next)
    add_region(context, b, GF_REGION_HEADER, b->level);
  int16_t n = 0;
  GFGroup* inner = nullptr;
  for (GFGroup* g = control->groups; g; g = g->next) {
    GFInfoRegion* r = add_region(context, &g->header, GF_REGION_GROUP_HEADER, ++n);
    add_group_items(context, r, g);
    if (r) {
      r->sort = gfInfoSortRecord(context, g->sort);
      r->newpage = g->newpage != 0;
      r->resetpagecount = g->resetpagecount != 0;
    }
    // After the loop this is the last group of the chain, the innermost one, from which the
    // trailers are walked back through prev.
    inner = g;
  }
  add_region(context, control->detail_band, GF_REGION_DETAIL, 0);
  int16_t position = 0;                   /* trailers follow the detail band innermost first */
  // Trailers are numbered by position, not by group. With three groups the headers get 1, 2, 3
  // from the outside in, while the trailers get 1 for the third group, 2 for the second and 3 for
  // the first.
  for (GFGroup* g = inner; g; g = g->prev)
    add_group_items(context, add_region(context, &g->trailer, GF_REGION_GROUP_TRAILER, ++position), g);
  add_region(context, control->summary_band, GF_REGION_SUMMARY, 0);
  add_region(context, control->footer_band, GF_REGION_FOOTER, 0);
  add_region(context, control->foreground_band, GF_REGION_FOREGROUND, 0);
}

void gfInfoEnd(GFInfoContext* context) {
  if (!context) return;
  // The region records are blocks too, so they are freed here with their items, and the region
  // list is then destroyed without its items. Destroying the items of both lists would free each
  // region twice.
  if (context->blocks) vm_list_destroy_all(context->blocks);   /* regions among them */
  if (context->regions) vm_list_destroy(context->regions);
  // Cleared pointers make a second gfInfoEnd harmless and make gfInfoAlloc and the region walk
  // refuse further work.
  context->blocks = context->regions = nullptr;
  context->object = nullptr;
}

/* The region at the list's cursor; NULL before the first or after the last. */
static GFInfoRegion* current_region(GFInfoContext* context) {
  VmList* list = context->regions;
  return list && list->cursor && !list->before_head ? (GFInfoRegion*)list->cursor->item : nullptr;
}

static int copy_region(GFInfoContext* context, GFInfoRegion* r, GFInfoRegion* out) {
  // Moving to a region also moves the object cursor to the band's first object, or to NULL past
  // the last region. That object still has to be fetched with gfInfoGetFirstObject:
  // gfInfoGetNextObject called directly would start at the one after it.
  context->object = r ? r->first : nullptr;
  if (!r) return 0;
  if (out) *out = *r;
  return 1;
}

int gfInfoRegionFirst(GFInfoContext* context, GFInfoRegion* region) {
  if (!context || !context->regions) return 0;
  return copy_region(context, (GFInfoRegion*)vm_list_first(context->regions), region);
}

int gfInfoRegionNext(GFInfoContext* context, GFInfoRegion* region) {
  if (!context || !context->regions) return 0;
  return copy_region(context, (GFInfoRegion*)vm_list_next(context->regions), region);
}

/* ---- Objects ------------------------------------------------------------------------------ */

/* The first object from o on that is no label replica, kept as the cursor. */
static GFObject* settle(GFInfoContext* context, GFObject* o) {
  while (o && (o->flags & GF_OF_GENERATED)) o = o->next;
  // At the end of the band the cursor becomes NULL, so further gfInfoGetNextObject calls keep
  // answering NULL until a region or first-object call sets it again.
  context->object = o;
  return o;
}

GFObject* gfInfoGetFirstObject(GFInfoContext* context) {
  if (!context) return nullptr;
  GFInfoRegion* r = current_region(context);
  return settle(context, r ? r->first : nullptr);
}

GFObject* gfInfoGetNextObject(GFInfoContext* context) {
  if (!context || !context->object) return nullptr;
  return settle(context, context->object->next);
}

int gfInfoGetObjectType(GFInfoContext*, const GFObject* object) {
  return object && object->type >= 0 && object->type < GF_OBJECT_TYPES ? object->type : -1;
}

/* ---- Columns ------------------------------------------------------------------------------- */

static void describe_column(const GFColumn* c, int16_t number, GFInfoTableColumn* out) {
  memset(out, 0, sizeof *out);
  out->name = c->name;
  out->dbname = c->dbname;
  out->validation = c->validation ? c->validation->source : c->validation_text;
  out->validation_message = c->validation_msg ? c->validation_msg->source : c->validation_msg_text;
  out->values = c->values;
  out->compute = c->compute;
  out->initial = c->initial;
  // The stored length of a char column counts one more than is reported: 21 comes out as 20. A
  // length of 0 stays 0, and other types are passed on unchanged.
  out->length = c->type == GF_TYPE_CHAR && c->length > 0 ? c->length - 1 : c->length;
  out->number = number;
  out->type = c->type;
  out->key = (c->flags & GF_COL_KEY) != 0;
  out->updatable = (c->flags & GF_COL_UPDATE) != 0;
  out->criteria_dialog = (c->flags & GF_COL_CRITERIA_DIALOG) != 0;
  out->identity = (c->flags & GF_COL_IDENTITY) != 0;
  // The flag says the column is left out, so its sense is turned round here.
  out->update_where = (c->flags & GF_COL_NO_WHERE) == 0;
  out->decimals = c->decimals;
}

// context->column is the next entry to look at, not the last one reported. With column_count 4 and
// a blob at 2, the calls report 1, then 3, then answer 0.
int gfInfoGetNextColumn(GFInfoContext* context, GFInfoTableColumn* column) {
  if (!context || !column || !context->control) return 0;
  GFTable* table = context->control->table;
  if (!table || context->column < 1) return 0;
  /* blob columns are skipped: the walk goes on to the columns after them */
  while (context->column < table->column_count && gfIsBlobColumn(&table->columns[context->column]))
    context->column++;
  if (context->column >= table->column_count) return 0;
  describe_column(&table->columns[context->column], context->column, column);
  context->column++;
  return 1;
}

int gfInfoGetFirstColumn(GFInfoContext* context, GFInfoTableColumn* column) {
  if (!context) return 0;
  // Entry 0 of the table's columns is not part of the walk; the numbers reported start at 1.
  context->column = 1;
  return gfInfoGetNextColumn(context, column);
}

/* ---- Small entries ----------------------------------------------------------------------------- */

int gfInfoProcessType(GFControl* control) { return control ? control->processing : 0; }

const WCHAR* gfInfoSparse(GFInfoContext* context) {
  return context && context->control ? context->control->sparse_names : nullptr;
}

GFTable* gfInfoTableExtract(GFControl* control) { return control ? control->table : nullptr; }

int gfInfoGetGFWidth(HWND window) {
  GFControl* control = gfControlFromWindow(window);
  if (!control) return 0;
  // The widest extent serves unless labels are printed in two or more columns; then the width is
  // that of the labels side by side, so a label width of 2000 with 3 columns gives 6000 units
  // before the conversion to pixels.
  int32_t width = control->widest_extent;
  if (control->processing == GF_STYLE_LABEL && control->label_columns >= 2)
    width = (int32_t)control->label_width * control->label_columns;
  return gfUnitsToPixelsX(control, gfWindowTarget(control), width);
}

void gfInfoSetQRPFileName(GFControl* control, const WCHAR* file_name) {
  if (!control || !file_name) return;
  GFStoreState* state = gfStoreStateOf(control);
  if (!state || state->file_name) return;  /* the first name stays */
  // The name is copied into the control's heap, so the caller keeps its own text. If the copy
  // yields NULL the field stays empty and a later call can still set it.
  state->file_name = vm_mem_strdup(control->heap, file_name, control->group);
}
