/* modify_shared.cpp - what the Modify setters of several object types share: the step that
 * replaces an attribute value, the assignment of a descriptor row with the effects the row
 * names, the growth of the Gridform's extent, the slide-up word, the link arguments, and
 * the background, brush, pen and font groups. */
#include "props/modify.h"
#include "syntax/attr_tables.h"
#include "view/painters.h"
#include "view/report_layout.h"
#include "view/view.h"

/* ---- Attribute replacement ----------------------------------------------------------------- */

void gfModifyFreeAttr(GFModifyContext* m, GFAttrValue* value) {
  if (value && !value->shared) gfExprFree(m->definition, value);
}

void gfModifyInvalidateObject(GFModifyContext* m, GFObject* object) {
  if (object) gfInvalidateObjectRow(m->definition, object, -1, 1);
}

void gfModifyReplaceAttr(GFModifyContext* m, GFObject* object, GFAttrValue** slot,
                         GFAttrValue* value, bool quiet) {
  if (!quiet) gfModifyInvalidateObject(m, object);
  gfModifyFreeAttr(m, *slot);
  *slot = value;
  gfModifyInvalidateObject(m, object);
  if (object) {
    gfDependUnregister(m->definition, object);
    gfDependRegister(m->definition, object);
  }
}

/* ---- Assignment by descriptor row ----------------------------------------------------------- */

/* The extent after an object's x, width or border changed, by its type's edge rule. */
static void extend_object(GFModifyContext* m, const GFObjectTypeDesc* type, GFObject* o) {
  if (type->flags & GF_TF_EDGE_LINE) {
    const GFLineObject* line = (const GFLineObject*)o;
    gfModifyExtendLine(m, line->x1, line->x2);
    return;
  }
  bool border = type->border && (type->flags & GF_TF_BORDER_MODIFY);
  gfModifyExtendX(m, o->x, o->width, border ? *(GFAttrValue**)type->border(o) : nullptr);
}

void gfModifyRowEffects(GFModifyContext* m, const GFAttrDesc* row, void* record, GFObject* object) {
  GFControl* c = m->definition;
  uint32_t e = row->effect;
  const GFObjectTypeDesc* type = object ? gfObjectType(object->type) : nullptr;
  uint16_t type_flags = type ? type->flags : 0;
  if (e & GF_AE_RELAYOUT) m->relayout_now = 1;
  if (e & GF_AE_FULL_RELAYOUT) m->full_relayout = 1;
  if (e & GF_AE_RECALCULATE) m->recalculate = 1;
  if (e & GF_AE_LABELS) m->label_rebuild = 1;
  if ((e & GF_AE_NESTED_PAGE) && !object && (c->flags_b & GF_FB_HAS_REPORT)) {
    int measure = 1;                      /* the preview pages its reports as paper does */
    gfForEachObject(c, &measure, gfNestedSetPrinting, GF_OBJ_REPORT);
  }
  /* the Gridform's own settings rebuild the grid; of the objects only grid columns do */
  if ((e & GF_AE_GRID) && (!object || (type_flags & GF_TF_GRID)) && c->grid_columns)
    m->grid_rebuild = 1;
  if ((e & GF_AE_POINTER) && (row->store == GF_AS_PTR || gfAttrGetInt(row, record)))
    c->flags_a |= GF_FA_POINTER_HANDLING;
  if (type && (type_flags & GF_TF_ROW_PLACED)) {
    if (e & GF_AE_PLACE) m->full_relayout = 1;
  } else if (type && (e & GF_AE_EXTENT)) {
    extend_object(m, type, object);
  }
  if ((e & GF_AE_WRAP) && object && (object->flags & GF_OF_HEIGHT_AUTOSIZE)) m->full_relayout = 1;
  if ((e & GF_AE_TOUCH) && object) gfModifyTouchColumn(m, object);
  if ((e & GF_AE_PICTURE) && object) gfDropObjectPicture(object);  /* others hold none */
  if ((e & GF_AE_DEPENDENCIES) && object) {
    gfDependUnregister(c, object);
    gfDependRegister(c, object);
  }
  if (e & GF_AE_INVALIDATE) {
    if (object) gfInvalidateObjectRow(c, object, -1, 1);
    else gfGetViewSeam()->invalidate(c);
  }
}

/* Reads a root of the row's kind into its member: with the replacement step, or stored
 * plainly for a quiet row. 0, or 1 when the value does not read. */
static int assign_root(GFModifyContext* m, const GFAttrDesc* row, void* at, GFObject* object) {
  GFAttrValue** slot = (GFAttrValue**)row->slot(at);
  if (!(row->effect & GF_AE_QUIET)) return gfModifyReadReplace(m, object, slot, row->kind, row->unit);
  int failed = 0;
  GFAttrValue* v = gfModifyReadValue(m, &failed, row->kind, row->unit);
  if (failed) return 1;
  gfModifyFreeAttr(m, *slot);
  *slot = v;
  return 0;
}

int gfModifyAssignRow(GFModifyContext* m, const GFAttrDesc* row, void* record, GFObject* object) {
  if (row->effect & GF_AE_FIXED) return 1;
  if ((row->effect & GF_AE_RICH_ONLY) && m->definition->processing != GF_STYLE_RICHTEXT)
    return 1;
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot) return 1;
  bool lenient = (row->effect & GF_AE_LENIENT) != 0;
  switch (row->form) {
    case GF_AF_ATTR:
      if (assign_root(m, row, at, object)) return 1;
      break;
    case GF_AF_INT: {
      int32_t n = 0;
      if (gfModifyReadInt(m, &n) || n < row->min || n > row->max)
        return lenient ? gfModifyLetPass(m, row->id) : 1;
      gfAttrSetInt(row, record, n);
      break;
    }
    case GF_AF_BOOL: {
      int failed = 0;
      int on = gfModifyReadBool(m, &failed);
      if (failed) return 1;
      gfAttrSetInt(row, record, on);
      break;
    }
    case GF_AF_TEXT: {
      WCHAR* text = gfModifyReadString(m);
      if (!text) return lenient ? gfModifyLetPass(m, row->id) : 1;
      vm_mem_free(m->heap, gfAttrGetPtr(row, record));
      gfAttrSetPtr(row, record, text);
      break;
    }
    case GF_AF_SLIDE:
      if (gfModifySlideUp(m, object)) return 1;
      break;
    default:
      return 1;                           /* the forms of the setters' own code */
  }
  gfModifyRowEffects(m, row, record, object);
  return 0;
}

/* ---- Extent ---------------------------------------------------------------------------------- */

/* The constant of an integer value, or false when it has none (an expression). */
static bool int_constant(const GFAttrValue* value, int32_t* out) {
  if (!value || value->expression || value->kind != GF_ATTR_INT) return false;
  *out = value->int_constant;
  return true;
}

/* Grows the widest extent to edge (kept within 32 bits); the extent never shrinks here. */
static void grow_extent(GFModifyContext* m, int64_t edge) {
  GFControl* c = m->definition;
  if (edge > INT32_MAX) edge = INT32_MAX;
  if (edge > c->widest_extent) {
    c->widest_extent = (int32_t)edge;
    m->scroll_bars = 1;
  }
}

void gfModifyExtendX(GFModifyContext* m, const GFAttrValue* x, const GFAttrValue* width,
                     const GFAttrValue* border) {
  int32_t left = 0, wide = 0, b = 0;
  if (!int_constant(x, &left) || !int_constant(width, &wide)) return;
  int_constant(border, &b);
  grow_extent(m, (int64_t)left + wide +
                     gfPixelsToUnitsX(m->definition, gfTargetOf(m->definition), gfBorderExtraPixels(b)));
}

void gfModifyExtendLine(GFModifyContext* m, const GFAttrValue* x1, const GFAttrValue* x2) {
  int32_t a = 0, b = 0;
  if (!int_constant(x1, &a) || !int_constant(x2, &b)) return;
  grow_extent(m, a > b ? a : b);
}

/* ---- Slide ------------------------------------------------------------------ */

int gfModifySlideUp(GFModifyContext* m, GFObject* object) {
  if (!object) return 1;
  GFControl* c = m->definition;
  WCHAR* word = gfModifyReadWord(m);
  if (!word) return 1;
  uint16_t both = GF_OF_SLIDEUP_ALLABOVE | GF_OF_SLIDEUP_DIRECTLYABOVE;
  uint16_t set;
  if (!lstrcmpiW(word, u"allabove")) set = GF_OF_SLIDEUP_ALLABOVE;
  else if (!lstrcmpiW(word, u"directlyabove")) set = GF_OF_SLIDEUP_DIRECTLYABOVE;
  else if (!lstrcmpiW(word, u"no") || !lstrcmpiW(word, u"false") || !lstrcmpiW(word, u"off") ||
           !qx_strcmpW(word, u"0"))
    set = 0;
  else return 1;
  object->flags = (uint16_t)((object->flags & ~both) | set);
  if (c->detail_band && c->detail_band->height_autosize) m->full_relayout = 1;
  gfInvalidateObjectRow(c, object, -1, 1);
  return 0;
}

/* ---- HTML link arguments --------------------------------------------------------------------- */

static void free_link_args(GFModifyContext* m, GFHtmlLink* link) {
  for (int16_t i = 0; i < link->arg_count; i++) {
    vm_mem_free(m->heap, link->args[i].name);
    gfModifyFreeAttr(m, link->args[i].value);
  }
  vm_mem_free(m->heap, link->args);
  link->args = nullptr;
  link->arg_count = 0;
}

GFHtmlLink* gfModifyHtmlLinkArgs(GFModifyContext* m, int* failed, GFHtmlLink* link) {
  WCHAR* text = gfModifyReadString(m);
  if (!text) {
    *failed = 1;
    return link;
  }
  /* the pairs are read into a record of their own: refused, they change nothing */
  GFHtmlLink read{};
  int error = 0;
  gfParseLinkArgs(&m->parse, &error, text, &read);
  GFHtmlLink* target = error ? nullptr : link ? link : vm_mem_new<GFHtmlLink>(m->heap, 0);
  if (!target) {
    free_link_args(m, &read);
    vm_mem_free(m->heap, text);
    *failed = 1;
    return link;
  }
  free_link_args(m, target);
  vm_mem_free(m->heap, target->args_text);
  target->args_text = text;
  target->args = read.args;
  target->arg_count = read.arg_count;
  return target;
}

/* ---- Groups --------------------------------------------------------------------------------- */

/* A group's keyword: the slot its value goes to and the value's unit. */
struct GroupSlot {
  int16_t id;
  GFAttrValue** slot;
  int16_t unit;
};

/* Reads an integer value (string for FONT.FACE) into the slot of path's keyword: 1, 0 when
 * the value failed, -1 when path is none of the group's keywords. */
static int read_group(GFModifyContext* m, GFObject* object, const GroupSlot* slots, int count,
                      int16_t id, int kind_of_face) {
  for (int i = 0; i < count; i++) {
    if (slots[i].id != id) continue;
    int failed = 0;
    int kind = kind_of_face == id ? GF_ATTR_STRING : GF_ATTR_INT;
    GFAttrValue* v = gfModifyReadValue(m, &failed, kind, slots[i].unit);
    if (failed) return 0;
    /* the groups leave out the first invalidation of the replacement step */
    gfModifyReplaceAttr(m, object, slots[i].slot, v, true);
    return 1;
  }
  return GF_NOT_AN_ATTRIBUTE;
}

int gfModifyBackground(GFModifyContext* m, GFObject* object, GFBackgroundAttrs* group,
                       const WCHAR* path) {
  int16_t id = gfKeywordLookup(path, gfKwBackground, gfKwBackgroundCount);
  if (id < 0) return GF_NOT_AN_ATTRIBUTE;
  const GroupSlot slots[] = {{GFKW_BACKGROUND_COLOR, &group->color, GF_UNIT_NONE},
                             {GFKW_BACKGROUND_MODE, &group->mode, GF_UNIT_NONE}};
  return read_group(m, object, slots, 2, id, -1);
}

int gfModifyBrush(GFModifyContext* m, GFObject* object, GFBrushAttrs* group, const WCHAR* path) {
  int16_t id = gfKeywordLookup(path, gfKwBrush, gfKwBrushCount);
  if (id < 0) return GF_NOT_AN_ATTRIBUTE;
  const GroupSlot slots[] = {{GFKW_BRUSH_COLOR, &group->color, GF_UNIT_NONE},
                             {GFKW_BRUSH_HATCH, &group->hatch, GF_UNIT_NONE}};
  group->varies = 1;                      /* painting makes the brush anew */
  return read_group(m, object, slots, 2, id, -1);
}

int gfModifyPen(GFModifyContext* m, GFObject* object, GFPenAttrs* group, const WCHAR* path) {
  int16_t id = gfKeywordLookup(path, gfKwPen, gfKwPenCount);
  if (id < 0) return GF_NOT_AN_ATTRIBUTE;
  const GroupSlot slots[] = {{GFKW_PEN_COLOR, &group->color, GF_UNIT_NONE},
                             {GFKW_PEN_STYLE, &group->style, GF_UNIT_NONE},
                             {GFKW_PEN_WIDTH, &group->width, GF_UNIT_HORIZONTAL}};
  group->varies = 1;                      /* painting makes the pen anew */
  int r = read_group(m, object, slots, 3, id, -1);
  if (r == 1 && id == GFKW_PEN_WIDTH) gfInvalidateObjectRow(m->definition, object, -1, 1);
  return r;
}

/* The slot of a font keyword. */
static int font_slot(int16_t id) {
  switch (id) {
    case GFKW_FONT_CHARSET: return GF_FONT_CHARSET;
    case GFKW_FONT_ESCAPEMENT: return GF_FONT_ESCAPEMENT;
    case GFKW_FONT_FACE: return GF_FONT_FACE;
    case GFKW_FONT_FAMILY: return GF_FONT_FAMILY;
    case GFKW_FONT_HEIGHT: return GF_FONT_HEIGHT;
    case GFKW_FONT_ITALIC: return GF_FONT_ITALIC;
    case GFKW_FONT_ORIENTATION: return GF_FONT_ORIENTATION;
    case GFKW_FONT_PITCH: return GF_FONT_PITCH;
    case GFKW_FONT_STRIKETHROUGH: return GF_FONT_STRIKETHROUGH;
    case GFKW_FONT_UNDERLINE: return GF_FONT_UNDERLINE;
    case GFKW_FONT_WEIGHT: return GF_FONT_WEIGHT;
    default: return GF_FONT_WIDTH;
  }
}

/*
** A font keyword. A font record that other objects hold too is first replaced by a private
** copy whose values stay those of the shared record, each marked shared, so that the
** replacement never releases a value another object still uses.
*/
int gfModifyFont(GFModifyContext* m, GFObject* object, GFFontRecord** font, const WCHAR* path) {
  int16_t id = gfKeywordLookup(path, gfKwFont, gfKwFontCount);
  if (id < 0) return GF_NOT_AN_ATTRIBUTE;
  int failed = 0;
  int kind = id == GFKW_FONT_FACE ? GF_ATTR_STRING : GF_ATTR_INT;
  int unit = id == GFKW_FONT_WIDTH ? GF_UNIT_HORIZONTAL : GF_UNIT_NONE;
  GFAttrValue* v = gfModifyReadValue(m, &failed, kind, unit);
  if (failed) return 0;
  GFFontRecord* record = *font;
  if (!record || record->shared) {
    GFFontRecord* own = vm_mem_new<GFFontRecord>(m->heap, 0);
    if (!own) {
      gfModifyFreeAttr(m, v);
      return 0;
    }
    for (int i = 0; record && i < GF_FONT_SLOTS; i++) {
      own->slots[i] = record->slots[i];
      if (own->slots[i]) own->slots[i]->shared = 1;
    }
    *font = record = own;
  }
  gfModifyReplaceAttr(m, object, &record->slots[font_slot(id)], v, true);
  return 1;
}

int gfModifyReadReplace(GFModifyContext* m, GFObject* object, GFAttrValue** slot, int kind, int unit) {
  int failed = 0;
  GFAttrValue* v = gfModifyReadValue(m, &failed, kind, unit);
  if (failed) return 1;
  gfModifyReplaceAttr(m, object, slot, v);
  return 0;
}
