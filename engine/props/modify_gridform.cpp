/* modify_gridform.cpp - Modify of the Gridform itself (gridform.attribute = value): the
 * settings of the gridform statement, read and range-checked in the form of its descriptor
 * rows (syntax/attr_tables.h), the bands' heights, colours and pointers (group bands as
 * header.n and trailer.n, header bands of a level as header.color[n]), the Gridform's
 * pointer, the retrieve text and the syntax-modified flag. */
#include "props/describe_internal.h"
#include "props/modify.h"
#include "syntax/attr_tables.h"

namespace {

/* Keywords that only Describe answers and that have no row of the gridform statement (the
 * rows say so themselves): assigning them fails. */
const int16_t describe_only[] = {
    GFKW_GF_ATTRIBUTES, GFKW_GF_COLUMN_COUNT, GFKW_GF_DATA, GFKW_GF_DATA_HTML,
    GFKW_GF_DATA_HTMLTABLE, GFKW_GF_DATA_XML, GFKW_GF_HTMLTABLE_STYLESHEET,
    GFKW_GF_TABLE_ARGUMENTS, GFKW_GF_TABLE_COLUMNS, GFKW_GF_VISUALOBJECTS,
    GFKW_GF_FIRSTROWONPAGE, GFKW_GF_LASTROWONPAGE, GFKW_GF_NESTED, GFKW_GF_OBJECTS,
    GFKW_GF_BANDS, GFKW_GF_STORAGE, GFKW_GF_SELECTED_DATA, GFKW_GF_VERTICALSCROLLMAXIMUM,
    GFKW_GF_HORIZONTALSCROLLMAXIMUM, GFKW_GF_HORIZONTALSCROLLMAXIMUM2, GFKW_GF_TYPE,
    GFKW_GF_NAME, GFKW_GF_TABLE_GRIDCOLUMNS, GFKW_GF_SYNTAX, GFKW_GF_SYNTAX_DATA,
    GFKW_GF_TABLE_SELECT_ATTRIBUTE, GFKW_GF_TABLE_SQLSELECT, GFKW_GF_STORAGEFULL,
};

template <size_t N>
bool listed(const int16_t (&list)[N], int16_t id) {
  for (int16_t x : list)
    if (x == id) return true;
  return false;
}

GFBand* header_of_level(const GFControl* c, int32_t n) {
  if (n <= 1) return gfFirstHeaderBand(c);
  for (GFBand* b = gfFirstHeaderBand(c); b; b = b->next)
    if (b->level + 1 == n) return b;
  return nullptr;
}

/* height, color or pointer of a band. */
int modify_band(GFModifyContext* m, GFBand* band, const WCHAR* part) {
  if (!band) return 1;
  GFControl* c = m->definition;
  if (!qx_strcmpW(part, u"height")) {
    int32_t n = 0;
    if (gfModifyReadInt(m, &n) || n < 0) return 1;
    band->height = n;
    int32_t total = 0;
    for (GFGroup* g = c->groups; g; g = g->next) total += g->header.height;
    c->group_header_height = total;
    m->relayout_now = 1;
    return 0;
  }
  bool color = !qx_strcmpW(part, u"color");
  if (!color && qx_strcmpW(part, u"pointer")) return 1;
  int failed = 0;
  GFAttrValue* v = gfModifyReadValue(m, &failed, color ? GF_ATTR_INT : GF_ATTR_POINTER);
  if (failed) return 1;
  GFAttrValue** slot = color ? &band->color : &band->pointer;
  gfModifyFreeAttr(m, *slot);
  *slot = v;
  WCHAR** text = color ? &band->color_text : &band->pointer_text;
  vm_mem_free(m->heap, *text);
  *text = nullptr;
  if (!color) c->flags_a |= GF_FA_POINTER_HANDLING;
  gfGetViewSeam()->invalidate(c);
  m->full_relayout = 1;
  return 0;
}

/* header.n.x and trailer.n.x: the band of group level n (1 or below: the first group). */
int modify_group_band(GFModifyContext* m, int16_t id, const WCHAR* rest) {
  int32_t n = 0;
  const WCHAR* p = rest;
  while (*p >= u'0' && *p <= u'9' && p - rest < 7) n = n * 10 + (*p++ - u'0');
  if (p == rest || *p != u'.') return 1;  /* no level, or more than 6 digits */
  GFGroup* g = m->definition->groups;
  for (int32_t k = 1; g && k < n; k++) g = g->next;
  if (!g) return 1;
  return modify_band(m, id == GFKW_GF_HEADER ? &g->header : &g->trailer, p + 1);
}

void free_arg_refs(VM_HEAP heap, GFArgRefList* list) {
  if (!list) return;
  for (int i = 0; i < list->count; i++) vm_mem_free(heap, list->items[i].name);
  vm_mem_free(heap, list);
}

/*
** TABLE.SELECT and TABLE.PROCEDURE: the new retrieve text has its argument references marked
** and bound to the retrieval arguments; only when every reference binds does it replace
** the old text (else the old text and references stay and the statement fails).
*/
int modify_retrieve(GFModifyContext* m, uint8_t source) {
  GFTable* t = m->definition->table;
  WCHAR* text = gfModifyReadString(m);
  if (!text) return 1;
  if (!t) {
    vm_mem_free(m->heap, text);
    return 1;
  }
  GFTable probe{};
  probe.arg_decls = t->arg_decls;
  WCHAR* marked = gfMarkRetrieveArgs(&m->parse, &probe, text);
  vm_mem_free(m->heap, text);
  if (!marked || !gfBindRetrieveArgs(&m->parse, &probe)) {
    vm_mem_free(m->heap, marked);
    free_arg_refs(m->heap, probe.arg_refs);
    return 1;
  }
  free_arg_refs(m->heap, t->arg_refs);
  t->arg_refs = probe.arg_refs;
  vm_mem_free(m->heap, t->retrieve);
  t->retrieve = marked;
  t->data_source = source;
  return 0;
}

/* gridform.header[n].height, .color, .pointer: the tokens "[", n, "]", "." and the word
 * follow the identifier. */
int modify_header_index(GFModifyContext* m) {
  int32_t level = 0;
  if (!gfModifyAcceptPunct(m, u"[") || gfModifyReadInt(m, &level) || !gfModifyAcceptPunct(m, u"]") ||
      !vm_scan_accept(m->scanner, VM_TOK_DOT))
    return 1;
  WCHAR* part = gfModifyReadWord(m);
  if (!part || gfModifyExpectEquals(m)) return 1;
  CharLowerW(part);
  GFBand* band = header_of_level(m->definition, level);
  if (level > 1 && !band) return 1;
  return modify_band(m, band, part);
}

}  // namespace

int gfModifyGridform(GFModifyContext* m, const WCHAR* path) {
  GFControl* c = m->definition;
  if (!qx_strcmpW(path, u"header") && vm_scan_peek(m->scanner) == VM_TOK_PUNCT)
    return modify_header_index(m);
  WCHAR keyword[GF_MODIFY_NAME_MAX + 1];
  lstrcpynW(keyword, path, GF_MODIFY_NAME_MAX + 1);
  /* header.n.x, trailer.n.x: a dot and a digit behind the band word */
  const WCHAR* group_rest = nullptr;
  for (WCHAR* p = keyword; *p; p++)
    if (*p == u'.' && p[1] >= u'0' && p[1] <= u'9') {
      *p = 0;
      group_rest = p + 1;
      break;
    }
  int32_t level = 0;
  bool indexed = !group_rest && gfBandNameIndex(keyword, &level);
  if (indexed)
    for (WCHAR* p = keyword; *p; p++)
      if (*p == u'[') *p = 0;
  int16_t id = gfKeywordLookup(keyword, gfKwGridform, gfKwGridformCount);
  if (id < 0 || listed(describe_only, id)) return 1;
  if (group_rest && id != GFKW_GF_HEADER && id != GFKW_GF_TRAILER) return 1;
  if (indexed && id != GFKW_GF_HEADER_COLOR && id != GFKW_GF_HEADER_HEIGHT &&
      id != GFKW_GF_HEADER_POINTER)
    return 1;
  /* "(n)" follows table.crosstabdata only; behind another keyword it is taken, and the
     statement fails at the "=" then missing */
  int32_t entry = 0;
  if (gfModifyAcceptPunct(m, u"(") || vm_scan_accept(m->scanner, VM_TOK_LPAREN)) {
    if (id != GFKW_GF_TABLE_CROSSTABDATA || gfModifyReadInt(m, &entry)) return 1;
    if (!gfModifyAcceptPunct(m, u")") && !vm_scan_accept(m->scanner, VM_TOK_RPAREN)) return 1;
  }
  if (gfModifyExpectEquals(m)) return 1;
  m->value_offset = vm_scan_offset(m->scanner);
  const WCHAR* band_attribute = nullptr;
  GFBand* band = gfBandOfKeyword(c, id, header_of_level(c, level), &band_attribute);
  if (band_attribute) return modify_band(m, band, band_attribute);
  switch (id) {
    case GFKW_GF_HEADER: case GFKW_GF_TRAILER:
      return group_rest ? modify_group_band(m, id, group_rest) : 1;
    case GFKW_GF_DETAIL_HEIGHT_AUTOSIZE: {
      int failed = 0;
      int on = gfModifyReadBool(m, &failed);
      if (failed || !c->detail_band) return 1;
      c->detail_band->height_autosize = (int16_t)on;
      m->full_relayout = 1;
      return 0;
    }
    case GFKW_GF_POINTER: {
      int failed = 0;
      GFAttrValue* v = gfModifyReadValue(m, &failed, GF_ATTR_POINTER);
      if (failed) return 1;
      gfModifyFreeAttr(m, c->pointer);
      c->pointer = v;
      vm_mem_free(m->heap, c->pointer_text);
      c->pointer_text = nullptr;
      c->flags_a |= GF_FA_POINTER_HANDLING;
      return 0;
    }
    case GFKW_GF_TABLE_SELECT: return modify_retrieve(m, GF_SOURCE_RETRIEVE);
    case GFKW_GF_TABLE_PROCEDURE: return modify_retrieve(m, GF_SOURCE_PROCEDURE);
    case GFKW_GF_PRINT_CLIPTEXT: {
      int failed = 0;
      int on = gfModifyReadBool(m, &failed);
      if (failed) return 1;
      c->flags_c = on ? c->flags_c | GF_FC_PRINT_CLIPTEXT : c->flags_c & ~GF_FC_PRINT_CLIPTEXT;
      return 0;
    }
    case GFKW_GF_SYNTAX_MODIFIED: {
      int failed = 0;
      int on = gfModifyReadBool(m, &failed);
      if (failed) return 1;
      c->state = on ? c->state | GF_ST_SYNTAX_MODIFIED : c->state & ~GF_ST_SYNTAX_MODIFIED;
      return 0;
    }
    default: break;
  }
  const GFAttrDesc* row = gfAttrFind(&gfGridformRows, id);
  if (row && (row->effect & GF_AE_NO_VALUE)) return 0;
  int more = gfModifyGridformMore(m, id, entry);
  if (more >= 0) return more;
  if (!row) return 1;
  return gfModifyAssignRow(m, row, c, nullptr);
}
