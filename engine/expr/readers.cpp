/* readers.cpp - the attribute readers: each evaluates a root for the row of the context it
 * is given, falls back to the constant when the expression gives null, keeps the cached value
 * and the needs-evaluation flag current, converts integer units to pixels, compiles
 * display formats and loads mouse pointers through the control's pointer chain. */
#include <string.h>

#include "expr/eval_internal.h"
#include "model/events.h"
#include "model/objects.h"
#include "model/output.h"
#include "qxvm25_image.h"

#define ATTR_NUMBER_TEXT_MAX 50           /* units of a number written by gfEvalAttrText */
// The buffer itself is 32 units larger, which leaves room for the fraction that append_fraction
// adds after formatting.
#define ATTR_DATE_TEXT_MAX 90             /* units of a date or time written there */
#define COMPUTE_TEXT_MAX 1023             /* display text of a computed field */
// Up to this length the fixed buffer still has 100 units to spare for what a display format adds;
// a longer text gets a block of its length plus 100, so the same room.
#define COMPUTE_LONG_TEXT 923             /* longer texts get their own buffer */
#define HYPERLINK_CURSOR 320              /* the engine's own cursor resource */

// The row is taken as given; the display text functions limit it to the table themselves.
GFEvalContext gfEvalRow(GFControl* control, int32_t row) { return GFEvalContext{control, row, control->table}; }

GFEvalContext gfEvalCursor(GFControl* control) {
  GFTable* table = control->table;
  return GFEvalContext{control, table ? table->current_row : -1, table};
}

/* The context's row limited to the last row of the table. */
static GFEvalContext limited(const GFEvalContext* at) {
  // Works on a copy, so the caller's context keeps its row. With 10 rows, row 12 becomes 9; with
  // an empty table row 0 becomes -1.
  GFEvalContext ctx = *at;
  if (ctx.table && ctx.row >= ctx.table->buffers[GF_PRIMARY].count)
    ctx.row = ctx.table->buffers[GF_PRIMARY].count - 1;
  return ctx;
}

// A root without an expression has the same value for every row, so one reading settles it. With
// an expression the flag stays as it is, since the next row may give another value.
static void settle(GFAttrValue* root) {
  if (!root->expression) root->needs_eval = 0;
}

/* Control units of an attribute to pixels of the output the control draws for now. */
static int32_t to_pixels(GFControl* control, int unit, int32_t v) {
  const GFOutputTarget* target = gfTargetOf(control);
  if (unit == GF_UNIT_HORIZONTAL) return gfUnitsToPixelsX(control, target, v);
  if (unit == GF_UNIT_VERTICAL) return gfUnitsToPixelsY(control, target, v);
  return v;
}

/* ---- Numbers ------------------------------------------------------------------------ */

int32_t gfEvalIntAttr(const GFEvalContext* ctx, GFAttrValue* root) {
  // The context must not be null even when the root is; a null root reads as 0.
  GFControl* control = ctx->control;
  if (!root) return 0;
  double v = gfEvalNumber(root, ctx);
  // The test v != v catches NaN. The limits are checked before the cast because converting an
  // out-of-range double to an integer is undefined; within them the fraction is dropped, so 3.7
  // gives 3.
  root->int_cache = gfIsNullNumber(v) || v != v ? root->int_constant
                    : v >= 2147483647.0        ? INT32_MAX
                    : v <= -2147483648.0       ? INT32_MIN
                                               : (int32_t)v;
  settle(root);
  // Comes after the fallback because int_constant is kept in control units too: int_cache ends up
  // in pixels, int_constant never does.
  root->int_cache = to_pixels(control, root->unit, root->int_cache);
  return root->int_cache;
}

// Neither evaluates the expression nor touches the cache, so no row is needed.
int32_t gfIntAttrConstant(GFControl* control, GFAttrValue* root) {
  return root ? to_pixels(control, root->unit, root->int_constant) : 0;
}

// Puts a new root without the expression in the slot. The constant and the cached value are taken
// over as they stand, and only the unit comes from the caller. Pointers to the old root must not
// be used afterwards; if the new root can't be allocated, the old one stays in place.
void gfIntAttrToConstant(GFControl* control, GFAttrValue** slot, int unit) {
  GFAttrValue* old = *slot;
  if (!old) return;
  GFAttrValue* root = vm_mem_new<GFAttrValue>(control->heap, control->group);
  if (!root) return;
  root->kind = old->kind;
  root->source = vm_mem_strdup(control->heap, old->source, control->group);
  root->int_cache = old->int_cache;
  root->int_constant = old->int_constant;
  root->unit = (int16_t)unit;
  *slot = root;
  gfExprFree(control, old);
}

// The reverse of a reading: pixels become control units, and source, constant and cache are all
// set from the one value so that they agree. The root must not be null.
void gfIntAttrSetPixels(GFControl* control, GFAttrValue* root, int32_t pixels) {
  const GFOutputTarget* target = gfTargetOf(control);
  int32_t value = root->unit == GF_UNIT_HORIZONTAL ? gfPixelsToUnitsX(control, target, pixels)
                  : root->unit == GF_UNIT_VERTICAL ? gfPixelsToUnitsY(control, target, pixels)
                                                   : pixels;
  // Holds the longest 32-bit value, "-2147483648", with its terminator.
  WCHAR text[16];
  qx_snprintfW(text, 16, u"%ld", (long)value);
  // Copied before the old source is freed, so the throw leaves the root unchanged.
  WCHAR* copy = vm_mem_strdup(control->heap, text, control->group);
  if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  vm_mem_free(control->heap, root->source);
  root->source = copy;
  // Keeps the caller's pixels rather than converting value back, which could differ by rounding.
  root->int_cache = pixels;
  root->int_constant = value;
  root->needs_eval = 0;
}

// Works like the integer reader but without limits or unit conversion.
double gfEvalDoubleAttr(const GFEvalContext* ctx, GFAttrValue* root) {
  if (!root) return 0;
  double v = gfEvalNumber(root, ctx);
  root->number_cache = gfIsNullNumber(v) ? root->number_constant : v;
  settle(root);
  return root->number_cache;
}

/* ---- Texts ------------------------------------------------------------------------------ */

/* Replaces the cached text by the root's value (the constant when it is null). */
static const WCHAR* refresh_text(const GFEvalContext* ctx, GFAttrValue* root) {
  GFControl* control = ctx->control;
  // The old cache goes first, so a pointer returned by an earlier reading of this root is invalid
  // from here on.
  vm_mem_free(control->heap, root->text_cache);
  root->text_cache = nullptr;
  GFRefString* s = root->expression ? gfEvalString(root->expression, ctx) : nullptr;
  const WCHAR* text = s ? s->text : root->text_constant;
  // The copy must be made before the string is released below, because text may point into it.
  if (text) root->text_cache = vm_mem_strdup(control->heap, text, control->group);
  gfRefStringRelease(control, s);
  settle(root);
  return root->text_cache;
}

// The text belongs to the root: callers must not free it, and it lasts until the next reading.
const WCHAR* gfEvalStringAttr(const GFEvalContext* ctx, GFAttrValue* root) {
  return root ? refresh_text(ctx, root) : nullptr;
}

GFDateTime gfEvalDatetimeAttr(const GFEvalContext* ctx, GFAttrValue* root) {
  if (!root) return gfNullDateTime();
  GFDateTime v;
  gfEvalDatetime(&v, root, ctx);
  // A time is null without its time part, the other kinds without their date part; a datetime with
  // a date but no time therefore counts as a value.
  bool null = root->kind == GF_ATTR_TIME ? !gfHasTime(v) : !gfHasDate(v);
  root->datetime_cache = null ? root->datetime_constant : v;
  settle(root);
  return root->datetime_cache;
}

/* The column type a format root is compiled for: its data kind, numbers for a kind that
 * has no display format of its own. */
static int format_type(uint8_t data_kind) {
  switch (data_kind) {
    case GF_TYPE_CHAR: case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
    case GF_TYPE_NUMBER: case GF_TYPE_DECIMAL: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG:
      return data_kind;
    default: return GF_TYPE_NUMBER;
  }
}

// Keeps two caches on the root, the format's text and its compiled form. The compiled form is
// returned and stays the root's property, so callers must not free it.
const WCHAR* gfEvalFormatAttr(const GFEvalContext* ctx, GFAttrValue* root) {
  GFControl* control = ctx->control;
  if (!root) return nullptr;
  vm_mem_free(control->heap, root->format_cache);
  root->format_cache = nullptr;
  const WCHAR* text = refresh_text(ctx, root);
  if (!text) return nullptr;
  root->format_cache = gfCompileDisplayFormat(control, text, format_type(root->data_kind));
  /* regional formats follow the settings on every read */
  static const WCHAR* const regional[] = {u"[currency]", u"[shortdate]", u"[longdate]"};
  // Has to follow refresh_text, which clears the flag for a constant root. Setting it again makes
  // gfFormatAttr compile these formats anew each time.
  for (const WCHAR* r : regional)
    if (lstrcmpiW(text, r) == 0) root->needs_eval = 1;
  return (const WCHAR*)root->format_cache;
}

const WCHAR* gfFormatAttr(const GFEvalContext* ctx, GFAttrValue* root) {
  if (!root) return nullptr;
  // A missing compiled format also leads to a new evaluation, so a format that gave none is tried
  // again on the next call.
  if (!root->needs_eval && root->format_cache) return (const WCHAR*)root->format_cache;
  return gfEvalFormatAttr(ctx, root);
}

/* ---- Mouse pointers ----------------------------------------------------------------------- */

struct SystemPointer {
  const WCHAR* name;
  UINT id;                                /* 0: the engine's hyperlink cursor */
};
// Names are compared ignoring case and include the "!". Some share a cursor: BEAM! and IBEAM! are
// both 32513, ARROW! and ICON! both 32512.
static const SystemPointer system_pointers[] = {
    {u"APPSTARTING!", 32650}, {u"ARROW!", 32512},  {u"BEAM!", 32513},     {u"CROSS!", 32515},
    {u"HELP!", 32651},        {u"HOURGLASS!", 32514}, {u"HYPERLINK!", 0}, {u"IBEAM!", 32513},
    {u"ICON!", 32512},        {u"NO!", 32648},     {u"SIZE!", 32646},     {u"SIZENESW!", 32643},
    {u"SIZENS!", 32645},      {u"SIZENWSE!", 32642}, {u"SIZEWE!", 32644}, {u"UPARROW!", 32516},
};

static const SystemPointer* system_pointer(const WCHAR* name) {
  for (const SystemPointer& p : system_pointers)
    if (lstrcmpiW(name, p.name) == 0) return &p;
  return nullptr;
}

/* The cursor of the Gridform window class. */
static HCURSOR class_cursor() { return LoadCursorW(nullptr, IDC_ARROW); }

/* The cursor of a pointer name: a system pointer, else the picture of that name in the
 * application's picture directory, loaded by the virtual machine's image kit. */
static HCURSOR load_pointer(GFControl* control, const WCHAR* name) {
  const SystemPointer* p = system_pointer(name);
  if (!p) {
    GFControlState* state = gfControlState(control);
    return vm_load_pointer(control->heap, control->group, state ? state->window : nullptr, name, 0, control->app);
  }
  if (p->id) return LoadCursorW(nullptr, MAKEINTRESOURCEW(p->id));
  // The cursor has to be added to the registered module before LoadCursorW can find it there.
  HINSTANCE engine = qx_module_register(u"qxgfe25");
  qx_module_add_cursor(engine, HYPERLINK_CURSOR);
  return LoadCursorW(engine, MAKEINTRESOURCEW(HYPERLINK_CURSOR));
}

// Never gives a null cursor of its own accord: whatever fails on the way ends in the class cursor.
// Loaded cursors are shared through the control's chain, one entry per name, and the root
// remembers its entry.
HCURSOR gfEvalPointerAttr(const GFEvalContext* ctx, GFAttrValue* root) {
  GFControl* control = ctx->control;
  if (!root) return class_cursor();
  GFPointerEntry* entry = (GFPointerEntry*)root->pointer_entry;
  // With the flag clear the name isn't evaluated again; the remembered entry is enough, and its
  // cursor is loaded now if it has none.
  if (!root->needs_eval && entry) {
    if (!entry->cursor) entry->cursor = load_pointer(control, entry->name);
    return entry->cursor ? entry->cursor : class_cursor();
  }
  const WCHAR* name = refresh_text(ctx, root);
  if (!name || !*name) return class_cursor();
  // Follows the link that ends the chain, so a new entry can be appended without a second walk.
  GFPointerEntry** tail = &control->pointers;
  for (GFPointerEntry* e = control->pointers; e; tail = &e->next, e = e->next) {
    // Case matters here, unlike in the system names: "ARROW!" and "arrow!" get an entry each.
    if (lstrcmpW(e->name, name) != 0) continue;
    e->uses++;
    if (!e->cursor) e->cursor = load_pointer(control, e->name);
    root->pointer_entry = e;
    return e->cursor ? e->cursor : class_cursor();
  }
  HCURSOR cursor = load_pointer(control, name);
  GFPointerEntry* e = cursor ? vm_mem_new<GFPointerEntry>(control->heap, 0) : nullptr;
  if (e && !(e->name = vm_mem_strdup(control->heap, name, 0))) {
    vm_mem_free(control->heap, e);
    e = nullptr;
  }
  // Reached without a cursor as well as without memory; the root then remembers nothing, so the
  // next reading tries the name again.
  if (!e) {
    if (cursor) DestroyCursor(cursor);    /* a picture's cursor is ours; shared ones refuse */
    root->pointer_entry = nullptr;
    return class_cursor();
  }
  e->uses = 1;
  e->cursor = cursor;
  e->system = 1;
  *tail = e;
  root->pointer_entry = e;
  return cursor;
}

// Leaves the chain empty. The pointer_entry of a root is not cleared, so it must not be followed
// after this call.
void gfPointerChainFree(GFControl* control) {
  while (GFPointerEntry* e = control->pointers) {
    // The head moves on before the entry is freed, since its next link is gone afterwards.
    control->pointers = e->next;
    if (e->cursor) DestroyCursor(e->cursor);  /* shared cursors refuse, as they should */
    vm_mem_free(control->heap, e->name);
    vm_mem_free(control->heap, e);
  }
}

/* ---- Display texts ----------------------------------------------------------------------------- */

static WCHAR* heap_text(GFControl* control, const WCHAR* text) {
  // A null text becomes an empty one. The copy belongs to the caller of the display functions, who
  // has to free it.
  return vm_mem_strdup(control->heap, text ? text : u"", 0);
}

/* Appends the microseconds of a time with a fraction after the regional time separator,
 * trailing zeros removed. */
static void append_fraction(WCHAR* out, int maximum, const GFDateTime& v) {
  if (!gfHasTime(v) || !v.microseconds) return;
  WCHAR separator[11];
  vm_get_profile_string(u"intl", u"sTime", u":", separator, 11);
  WCHAR digits[32];
  // Six digits with leading zeros keep the place value: with ":" as separator, 250000 gives
  // ":250000" and then ":25", while 5 gives ":000005".
  qx_snprintfW(digits, 32, u"%s%06ld", separator, (long)v.microseconds);
  int n = lstrlenW(digits);
  while (n > 0 && digits[n - 1] == u'0') digits[--n] = 0;
  // Only the room left behind the existing text is offered, so an overlong result is cut and still
  // terminated.
  int have = lstrlenW(out);
  lstrcpynW(out + have, digits, maximum - have);
}

static WCHAR* format_datetime_root(GFControl* control, const GFAttrValue* root, GFDateTime v) {
  bool null = root->kind == GF_ATTR_TIME ? !gfHasTime(v) : !gfHasDate(v);
  // A datetime without a time part is written as a date alone.
  const WCHAR* text = root->kind == GF_ATTR_TIME ? u"[TIME]"
                      : root->kind == GF_ATTR_DATE || !gfHasTime(v) ? u"[SHORTDATE]"
                                                                  : u"[SHORTDATE] [TIME]";
  WCHAR* format = gfCompileDisplayFormat(control, text, root->kind == GF_ATTR_TIME ? GF_TYPE_TIME : GF_TYPE_DATETIME);
  WCHAR out[ATTR_DATE_TEXT_MAX + 32];
  vm_format_datetime(out, ATTR_DATE_TEXT_MAX, format, (VmDateTime*)&v, null);
  vm_mem_free(control->heap, format);
  if (!null && root->kind != GF_ATTR_DATE) append_fraction(out, ATTR_DATE_TEXT_MAX + 32, v);
  return heap_text(control, out);
}

// Gives a new heap text for the caller, or null for a null root. A null string or a kind without a
// case gives an empty text.
WCHAR* gfEvalAttrText(const GFEvalContext* ctx, GFAttrValue* root) {
  GFControl* control = ctx->control;
  if (!root) return nullptr;
  GFEvalContext at = limited(ctx);
  switch (root->kind) {
    case GF_ATTR_BOOL: {
      int16_t b = root->expression ? gfEvalBool(root, &at) : root->bool_constant;
      return heap_text(control, b ? u"true" : u"false");
    }
    case GF_ATTR_NUMBER: case GF_ATTR_INT: {
      double v = gfEvalNumber(root, &at);
      WCHAR* format = gfCompileDisplayFormat(control, nullptr, GF_TYPE_NUMBER);   /* the default */
      WCHAR out[ATTR_NUMBER_TEXT_MAX];
      vm_format_number(out, ATTR_NUMBER_TEXT_MAX, format, v, gfIsNullNumber(v));
      vm_mem_free(control->heap, format);
      return heap_text(control, out);
    }
    case GF_ATTR_STRING: case GF_ATTR_BITMAP: {
      GFRefString* s = gfEvalString(root, &at);
      WCHAR* out = heap_text(control, s ? s->text : nullptr);
      gfRefStringRelease(control, s);
      return out;
    }
    case GF_ATTR_DATE: case GF_ATTR_TIME: case GF_ATTR_DATETIME: {
      GFDateTime v;
      return format_datetime_root(control, root, *gfEvalDatetime(&v, root, &at));
    }
    default: return heap_text(control, nullptr);
  }
}

WCHAR* gfComputeDisplayText(const GFEvalContext* ctx, GFComputeObject* compute, uint32_t* status) {
  GFControl* control = ctx->control;
  uint32_t answer = 0;
  GFAttrValue* root = compute ? compute->expression : nullptr;
  GFEvalContext at = limited(ctx);
  const WCHAR* format = nullptr;
  // The format is read for the caller's row as given, while the value below uses the limited row.
  if (compute && compute->format) format = gfFormatAttr(ctx, compute->format);
  // Starts out empty, so a missing compute, a missing root or a kind without a case gives an empty
  // text and status 0.
  WCHAR buffer[COMPUTE_TEXT_MAX + 1] = {0};
  WCHAR* out = nullptr;
  switch (root ? root->kind : -1) {
    case GF_ATTR_NUMBER: case GF_ATTR_INT: {
      double v = gfEvalNumber(root, &at);
      answer = vm_format_number(buffer, COMPUTE_TEXT_MAX, format, v, gfIsNullNumber(v));
      break;
    }
    case GF_ATTR_STRING: case GF_ATTR_BITMAP: case GF_ATTR_BOOL: {
      // The truth value is turned into a string so that it passes through the string format like
      // any other text.
      GFRefString* s = root->kind == GF_ATTR_BOOL ? gfRefStringFrom(&at, gfEvalBool(root, &at) ? u"true" : u"false")
                                                  : gfEvalString(root, &at);
      int32_t length = s ? s->length : 0;
      if (length > COMPUTE_LONG_TEXT) {
        out = (WCHAR*)vm_mem_alloc(control->heap, ((size_t)length + 100) * sizeof(WCHAR), 0);
        // If the block can't be allocated, out stays null and the empty buffer is returned
        // instead.
        if (out) answer = vm_format_string(out, length + 99, format, s->text, 0);
      } else {
        answer = vm_format_string(buffer, COMPUTE_TEXT_MAX, format, s ? s->text : nullptr, s == nullptr);
      }
      // Released only after formatting, which reads the string's own text.
      gfRefStringRelease(control, s);
      break;
    }
    case GF_ATTR_DATE: case GF_ATTR_DATETIME: case GF_ATTR_TIME: {
      GFDateTime v;
      gfEvalDatetime(&v, root, &at);
      bool null = root->kind == GF_ATTR_TIME ? !gfHasTime(v) : !gfHasDate(v);
      answer = vm_format_datetime(buffer, COMPUTE_TEXT_MAX, format, (VmDateTime*)&v, null);
      break;
    }
    default: break;
  }
  if (status) *status = answer;
  // A long text is already a heap block and is handed over as it is; the fixed buffer has to be
  // copied. Either way the caller owns the result.
  return out ? out : heap_text(control, buffer);
}
