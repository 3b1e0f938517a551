/* modify_gridform_more.cpp - the Gridform settings of Modify that act beyond storing a value:
 * zoom and print preview, the query mode, the table's sort, filter, storage and update
 * settings, the scroll positions, the help, HTML and rich-text settings, the crosstab
 * words. modify_gridform.cpp reads the path and hands each keyword it does not handle
 * itself to gfModifyGridformMore. */
#include "data/diskstore.h"
#include "data/groups.h"
#include "data/query.h"
#include "model/htmlattrs.h"
#include "props/modify.h"
#include "syntax/attr_tables.h"
#include "view/paint.h"
#include "view/report_layout.h"
#include "view/view.h"

namespace {

/* Messages of the rich-text window's protocol (the outside rich-text control). */
#define RTM_PREVIEW 3013                  /* wParam 1 or 0: print preview on or off */
#define RTM_CLEAR 3001                    /* before a band's text is put anew */
#define RTM_SELECT_BODY 3023
#define RTM_PUT_TEXT 3050                 /* wParam the part (0 body, 2 header, 3 footer),
                                             lParam the text */
#define RTM_EDIT_HEADER 3057              /* the header or footer is edited until ... */
#define RTM_EDIT_FOOTER 3058
#define RTM_EDIT_DONE 3059                /* ... the body is edited again */
#define RTM_OPTION 3070                   /* wParam an option code, lParam its value */

/* A yes/no value: 0 read (*on set), 1 failed. */
int read_yes_no(GFModifyContext* m, int* on) {
  int failed = 0;
  *on = gfModifyReadBool(m, &failed);
  return failed;
}

/* An integer of a lenient setting: true when it reads and lies in min .. max. When it does
 * not, the statement still succeeds and the setting stays (gfModifyLetPass). */
bool read_lenient(GFModifyContext* m, int32_t min, int32_t max, int32_t* out) {
  int32_t n = 0;
  if (gfModifyReadInt(m, &n) || n < min || n > max) return false;
  *out = n;
  return true;
}

void set_bit(uint32_t* word, uint32_t bit, int on) { *word = on ? *word | bit : *word & ~bit; }

/* Replaces a text of the control with a new one read from a string literal; false when no
 * literal follows. */
bool replace_text(GFModifyContext* m, WCHAR** slot) {
  WCHAR* text = gfModifyReadString(m);
  if (!text) return false;
  vm_mem_free(m->heap, *slot);
  *slot = text;
  return true;
}

/* The window of the control, or NULL when it has none. */
HWND window_of(GFControl* c) {
  GFWindowState* state = gfWindowState(c);
  return state ? state->window : nullptr;
}

/* What a change of the picture's scale asks for: cached fonts and pictures made again,
 * the rows laid out anew. */
void rescale(GFModifyContext* m) {
  gfFreeGdiCaches(m->definition, 0);
  gfReleaseObjectResources(m->definition);
  m->relayout_now = 1;
}

/* ---- Print and preview ----------------------------------------------------------------- */

/* PRINT.PREVIEW: in the rich-text style the rich-text window is told; otherwise preview may
 * not be left by a Gridform with nested reports or by labels (always shown as pages). */
int modify_preview(GFModifyContext* m) {
  GFControl* c = m->definition;
  int on = 0;
  if (read_yes_no(m, &on)) return 1;
  if (c->processing == GF_STYLE_RICHTEXT) {
    if (HWND w = window_of(c)) SendMessageW(w, RTM_PREVIEW, on ? 1 : 0, 0);
    return 0;
  }
  if (!on && ((c->flags_b & GF_FB_HAS_REPORT) || c->processing == GF_STYLE_LABEL)) return 1;
  /* a position on the screen means nothing on a page, and one on a page nothing on the screen */
  if (!on != !(c->state & GF_ST_PREVIEW)) gfPreviewScrollReset(c);
  set_bit(&c->state, GF_ST_PREVIEW, on);
  set_bit(&c->flags_a, GF_FA_PRINT_PREVIEW, on);
  if (on) c->state |= GF_ST_EDITOR_HIDDEN;
  else c->state &= ~GF_ST_EDITOR_HIDDEN;
  rescale(m);
  if (c->flags_b & GF_FB_HAS_REPORT) gfForEachObject(c, &on, gfNestedSetPrinting, GF_OBJ_REPORT);
  return 0;
}

/* PRINT.PREVIEW.ZOOM: a negative zoom fits the page; the scale changes only in preview. */
int modify_preview_zoom(GFModifyContext* m) {
  GFControl* c = m->definition;
  int32_t n = 0;
  if (!read_lenient(m, INT16_MIN, 32000, &n)) return gfModifyLetPass(m, GFKW_GF_PRINT_PREVIEW_ZOOM);
  c->preview_zoom = (int16_t)n;
  set_bit(&c->state, GF_ST_PREVIEW_ZOOM_FIT, n < 0);
  if (c->state & GF_ST_PREVIEW) rescale(m);
  if (c->flags_b & GF_FB_HAS_REPORT)    /* every level shows at the preview's scale */
    gfForEachObject(c, &c->preview_zoom, gfNestedSetPreview, GF_OBJ_REPORT);
  return 0;
}

/* ---- Query mode ---------------------------------------------------------------------------- */

/* Whether query mode may be asked of the control at all: not in the styles named (a bit per
 * style), not with more than one label across, only for a SELECT, and for the mode and the
 * clear not with nested reports (but for a nested child not yet linked to its parent). */
static const WCHAR* query_refusal(GFControl* c, uint32_t refused_styles, bool nested_refused) {
  if (refused_styles & (1u << c->processing)) return u"its presentation style has no query mode";
  if (c->processing == GF_STYLE_LABEL && c->label_columns > 1)
    return u"labels of more than one column have no query mode";
  if (!c->table || c->table->data_source != GF_SOURCE_RETRIEVE)
    return u"only a Gridform retrieved by a SELECT has a query mode";
  if (nested_refused && gfQueryNestedRefused(c))
    return u"a Gridform holding nested reports does not change its query mode";
  return nullptr;
}

/* As above; a refusal is noted with its reason (statement names the attribute) before the
 * statement fails. */
bool query_allowed(GFModifyContext* m, uint32_t refused_styles, bool nested_refused,
                   const WCHAR* statement) {
  const WCHAR* why = query_refusal(m->definition, refused_styles, nested_refused);
  if (!why) return true;
  WCHAR note[192];
  qx_snprintfW(note, 192, u"%s: %s; nothing changed", statement, why);
  gfNote(m->definition, note);
  return false;
}

#define STYLE(s) (1u << (s))
const uint32_t not_in_query_styles = STYLE(GF_STYLE_LABEL) | STYLE(GF_STYLE_GRAPH) |
                                     STYLE(GF_STYLE_CROSSTAB) | STYLE(GF_STYLE_RICHTEXT);

int modify_querymode(GFModifyContext* m) {
  GFControl* c = m->definition;
  int on = 0;
  if (read_yes_no(m, &on) || !query_allowed(m, not_in_query_styles, true, u"gridform.querymode")) return 1;
  if (on == ((c->flags_a & GF_FA_QUERYMODE) != 0)) return 0;
  if (!gfToggleQueryMode(c, 1)) {
    gfNote(c, u"gridform.querymode: the query mode could not be switched; nothing changed");
    return 1;
  }
  if (!(c->flags_b & GF_FB_NESTED_CHILD)) m->relayout_now = 1;
  return 0;
}

int modify_queryclear(GFModifyContext* m) {
  GFControl* c = m->definition;
  int on = 0;
  uint32_t refused = STYLE(GF_STYLE_GRAPH) | STYLE(GF_STYLE_CROSSTAB) | STYLE(GF_STYLE_RICHTEXT);
  if (read_yes_no(m, &on) || !on || !query_allowed(m, refused, true, u"gridform.queryclear")) return 1;
  if (!c->table->query_state) return 0;   /* nothing typed yet */
  gfQueryClear(c);
  if (!(c->flags_b & GF_FB_NESTED_CHILD)) m->relayout_now = 1;
  return 0;
}

/* QUERYSORT: name, yes or no; name and yes turn the sort row on, name also orders by
 * column names. */
int modify_querysort(GFModifyContext* m) {
  GFControl* c = m->definition;
  WCHAR* word = gfModifyReadWord(m);
  if (!word || !query_allowed(m, not_in_query_styles, false, u"gridform.querysort")) return 1;
  bool by_name = !lstrcmpiW(word, u"name");
  bool on = by_name || !lstrcmpiW(word, u"yes");
  if (!on && lstrcmpiW(word, u"no")) return 1;
  if (on != ((c->flags_b & GF_FB_QUERYSORT) != 0)) {
    if (!gfToggleQuerySort(c)) return 1;
    m->relayout_now = 1;
  }
  set_bit(&c->flags_b, GF_FB_QUERYSORT_BY_NAME, by_name);
  return 0;
}
#undef STYLE

/* ---- The table ------------------------------------------------------------------------------ */

/* TABLE.SORT and TABLE.FILTER: a text that does not read leaves the old one and the
 * statement succeeds; the caller hears of it through a note. */
int modify_sort(GFModifyContext* m) {
  GFControl* c = m->definition;
  WCHAR* text = gfModifyReadString(m);
  if (!text) return gfModifyLetPass(m, GFKW_GF_TABLE_SORT);
  GFTable* t = c->table;
  if (!t || gfParseSortCriteria(c, m->symbols, text, &t->sort_criteria, 0) < 0) {
    gfNote(c, u"gridform.table.sort: the sort criteria do not read; the old ones stay");
  } else {
    vm_mem_free(m->heap, t->sort_text);
    t->sort_text = text;
    text = nullptr;
  }
  vm_mem_free(m->heap, text);
  return 0;
}

int modify_filter(GFModifyContext* m) {
  GFControl* c = m->definition;
  WCHAR* text = gfModifyReadString(m);
  if (!text) return gfModifyLetPass(m, GFKW_GF_TABLE_FILTER);
  if (!c->table || gfSetFilterExpression(c, text) < 0)
    gfNote(c, u"gridform.table.filter: the filter does not compile; the old one stays");
  vm_mem_free(m->heap, text);
  return 0;
}

/* TABLE.DATA.STORAGE: memory or disk; the values move at once. */
int modify_storage(GFModifyContext* m) {
  GFControl* c = m->definition;
  WCHAR* word = gfModifyReadWord(m);
  if (!word || !c->table) return 1;
  int mode = !lstrcmpiW(word, u"memory") ? GF_STORAGE_MEMORY
             : !lstrcmpiW(word, u"disk") ? GF_STORAGE_DISK
                                         : -1;
  if (mode < 0) return 1;
  if (mode == c->table->storage_mode) return 0;
  return gfDiskStoreSwitch(c->heap, c->table, mode) ? 1 : 0;
}

/* RETRIEVE.ASNEEDED: turned off while rows are pending, the open cursor is read to its end. */
int modify_asneeded(GFModifyContext* m) {
  GFControl* c = m->definition;
  int on = 0;
  if (read_yes_no(m, &on) || !c->table) return 1;
  GFTable* t = c->table;
  bool was = (t->flags & GF_TF_ASNEEDED) != 0;
  if (on) t->flags |= GF_TF_ASNEEDED;
  else if (was) {
    gfRetrieveMore(c, 1);
    t->flags &= ~GF_TF_ASNEEDED;
    m->full_relayout = 1;
  }
  return 0;
}

/* The update method a TABLE.<method>.* keyword names, and which part of it. */
struct MethodKeyword {
  int16_t id;
  int16_t method;                         /* GFUpdateMethodId */
  int16_t part;                           /* 0 type, 1 name, 2 arguments */
};
const MethodKeyword method_keywords[] = {
    {GFKW_GF_TABLE_DELETE_TYPE, GF_METHOD_DELETE, 0},
    {GFKW_GF_TABLE_DELETE_METHOD, GF_METHOD_DELETE, 1},
    {GFKW_GF_TABLE_DELETE_ARGUMENTS, GF_METHOD_DELETE, 2},
    {GFKW_GF_TABLE_INSERT_TYPE, GF_METHOD_INSERT, 0},
    {GFKW_GF_TABLE_INSERT_METHOD, GF_METHOD_INSERT, 1},
    {GFKW_GF_TABLE_INSERT_ARGUMENTS, GF_METHOD_INSERT, 2},
    {GFKW_GF_TABLE_UPDATE_TYPE, GF_METHOD_UPDATE, 0},
    {GFKW_GF_TABLE_UPDATE_METHOD, GF_METHOD_UPDATE, 1},
    {GFKW_GF_TABLE_UPDATE_ARGUMENTS, GF_METHOD_UPDATE, 2},
};

void free_update_args(VM_HEAP heap, GFUpdateArgList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; i++) {
    GFUpdateArg* a = &list->items[i];
    vm_mem_free(heap, a->name);
    vm_mem_free(heap, a->column_name);
    vm_mem_free(heap, a->expression_text);
  }
  vm_mem_free(heap, list);
}

/* A type makes the table's record of update methods on first use; a name or an argument
 * list needs that record. */
int modify_method(GFModifyContext* m, const MethodKeyword& k) {
  GFTable* t = m->definition->table;
  if (!t) return 1;
  if (k.part == 0) {
    int type = gfParseUpdateMethodType(&m->parse);
    if (type < 0) return 1;
    if (!t->update_methods) t->update_methods = vm_mem_new<GFUpdateMethods>(m->heap, 0);
    if (!t->update_methods) return 1;
    t->update_methods->methods[k.method].type = (int16_t)type;
    return 0;
  }
  if (!t->update_methods) return 1;
  GFUpdateMethod* method = &t->update_methods->methods[k.method];
  if (k.part == 1) return replace_text(m, &method->name) ? 0 : 1;
  GFUpdateArgList* args = gfParseUpdateArgs(&m->parse);
  if (!args) return 1;
  gfBindUpdateArgColumns(t, args);
  free_update_args(m->heap, method->arguments);
  method->arguments = args;
  return 0;
}

/* TABLE.CROSSTABDATA(n): the n-th crosstab data text. */
int modify_crosstab_data(GFModifyContext* m, int32_t index) {
  GFTable* t = m->definition->table;
  WCHAR* text = gfModifyReadString(m);
  if (!text || !t) {
    vm_mem_free(m->heap, text);
    return 1;
  }
  GFTextList* list = gfParseCrosstabData(&m->parse, index, t->crosstab_data, text);
  if (!list) {
    vm_mem_free(m->heap, text);
    return 1;
  }
  t->crosstab_data = list;
  m->relayout_now = 1;
  return 0;
}

/* ---- Scroll positions --------------------------------------------------------------------- */

/* The positions are given in control units; negative ones scroll to the start. */
int modify_scroll(GFModifyContext* m, int16_t id) {
  GFControl* c = m->definition;
  int32_t n = 0;
  if (!read_lenient(m, INT32_MIN, INT32_MAX, &n)) return gfModifyLetPass(m, id);
  GFWindowState* state = gfWindowState(c);
  if (!state || !state->window) return 0;  /* nothing is scrolled without a window */
  bool split = state->split_position > 0;
  if (n < 0) n = 0;
  switch (id) {
    case GFKW_GF_HORIZONTALSCROLLPOSITION:
      gfHScroll(c, nullptr, gfUnitsToPixelsX(c, gfWindowTarget(c), n), GF_SCROLL_ABSOLUTE);
      break;
    case GFKW_GF_HORIZONTALSCROLLPOSITION2:
      if (split)
        gfHScroll(c, state->split_children[GF_CHILD_RIGHT_BAR], gfUnitsToPixelsX(c, gfWindowTarget(c), n),
                  GF_SCROLL_ABSOLUTE);
      break;
    case GFKW_GF_HORIZONTALSCROLLSPLIT:
      if (split) gfSetSplitPosition(c, n);
      break;
    default:
      if (c->state & GF_ST_LAYOUT_PENDING) gfLayoutRows(c, nullptr);
      gfVScroll(c, nullptr, gfUnitsToPixelsY(c, gfWindowTarget(c), n), GF_SCROLL_ABSOLUTE);
      break;
  }
  return 0;
}

/* ---- HTML settings ---------------------------------------------------------------------- */

struct HtmlGenValue {
  int16_t id;
  GFAttrValue* GFHtmlGenAttrs::*member;
  int16_t kind;
};
const HtmlGenValue htmlgen_values[] = {
    {GFKW_GF_HTMLGEN_BROWSER, &GFHtmlGenAttrs::browser, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_COMMONJSFILE, &GFHtmlGenAttrs::common_js_file, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_DATEJSFILE, &GFHtmlGenAttrs::date_js_file, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_HTMLVERSION, &GFHtmlGenAttrs::html_version, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_NUMBERJSFILE, &GFHtmlGenAttrs::number_js_file, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_OBJECTNAME, &GFHtmlGenAttrs::object_name, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_RESOURCEBASE, &GFHtmlGenAttrs::resource_base, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_STRINGJSFILE, &GFHtmlGenAttrs::string_js_file, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_USERJSFILE, &GFHtmlGenAttrs::user_js_file, GF_ATTR_STRING},
    {GFKW_GF_HTMLGEN_CLIENTEVENTS, &GFHtmlGenAttrs::client_events, GF_ATTR_BOOL},
    {GFKW_GF_HTMLGEN_CLIENTVALIDATION, &GFHtmlGenAttrs::client_validation, GF_ATTR_BOOL},
    {GFKW_GF_HTMLGEN_CLIENTCOMPUTEDFIELDS, &GFHtmlGenAttrs::client_computed_fields, GF_ATTR_BOOL},
    {GFKW_GF_HTMLGEN_CLIENTFORMATTING, &GFHtmlGenAttrs::client_formatting, GF_ATTR_BOOL},
    {GFKW_GF_HTMLGEN_CLIENTSCRIPTABLE, &GFHtmlGenAttrs::client_scriptable, GF_ATTR_BOOL},
    {GFKW_GF_HTMLGEN_FIRSTONPAGE, &GFHtmlGenAttrs::first_on_page, GF_ATTR_BOOL},
    {GFKW_GF_HTMLGEN_GENERATEJAVASCRIPT, &GFHtmlGenAttrs::generate_javascript, GF_ATTR_BOOL},
    {GFKW_GF_HTMLGEN_NETSCAPELAYERS, &GFHtmlGenAttrs::netscape_layers, GF_ATTR_BOOL},
    {GFKW_GF_HTMLGEN_PAGESIZE, &GFHtmlGenAttrs::page_size, GF_ATTR_INT},
    {GFKW_GF_HTMLGEN_TABINDEXBASE, &GFHtmlGenAttrs::tab_index_base, GF_ATTR_INT},
};

struct HtmlTableValue {
  int16_t id;
  GFAttrValue* GFHtmlTableAttrs::*member;
  int16_t kind;
};
const HtmlTableValue htmltable_values[] = {
    {GFKW_GF_HTMLTABLE_BORDER, &GFHtmlTableAttrs::border, GF_ATTR_INT},
    {GFKW_GF_HTMLTABLE_CELLPADDING, &GFHtmlTableAttrs::cell_padding, GF_ATTR_INT},
    {GFKW_GF_HTMLTABLE_CELLSPACING, &GFHtmlTableAttrs::cell_spacing, GF_ATTR_INT},
    {GFKW_GF_HTMLTABLE_WIDTH, &GFHtmlTableAttrs::width, GF_ATTR_INT},
    {GFKW_GF_HTMLTABLE_GENERATECSS, &GFHtmlTableAttrs::generate_css, GF_ATTR_BOOL},
    {GFKW_GF_HTMLTABLE_NOWRAP, &GFHtmlTableAttrs::nowrap, GF_ATTR_BOOL},
};

/* The settings records, made on first use (a new page state as the htmlgen statement
 * leaves it). */
GFHtmlGenAttrs* html_gen(GFModifyContext* m) {
  GFControl* c = m->definition;
  if (!c->html_gen) {
    GFHtmlGenAttrs* made = vm_mem_new<GFHtmlGenAttrs>(m->heap, 0);
    if (made) made->page = GF_HTML_PAGE_RESET;
    c->html_gen = made;
  }
  return (GFHtmlGenAttrs*)c->html_gen;
}

GFHtmlTableAttrs* html_table(GFModifyContext* m) {
  GFControl* c = m->definition;
  if (!c->html_table) c->html_table = vm_mem_new<GFHtmlTableAttrs>(m->heap, 0);
  return (GFHtmlTableAttrs*)c->html_table;
}

/* Reads a value of kind into the member of the record: 0, 1 failed. */
int replace_setting(GFModifyContext* m, GFAttrValue** slot, int kind) {
  int failed = 0;
  GFAttrValue* v = gfModifyReadValue(m, &failed, kind);
  if (failed) return 1;
  gfModifyFreeAttr(m, *slot);
  *slot = v;
  return 0;
}

/* The htmlgen and htmltable settings; -1 when id is none of them. */
int modify_html(GFModifyContext* m, int16_t id) {
  for (const HtmlGenValue& h : htmlgen_values)
    if (h.id == id) {
      GFHtmlGenAttrs* g = html_gen(m);
      if (!g || replace_setting(m, &(g->*h.member), h.kind)) return 1;
      if (id == GFKW_GF_HTMLGEN_PAGESIZE) g->page.first_row = -1;
      return 0;
    }
  for (const HtmlTableValue& h : htmltable_values)
    if (h.id == id) {
      GFHtmlTableAttrs* t = html_table(m);
      return !t || replace_setting(m, &(t->*h.member), h.kind);
    }
  switch (id) {
    case GFKW_GF_HTMLGEN_SELFLINK: case GFKW_GF_HTMLGEN_SELFLINKARGS: {
      GFHtmlGenAttrs* g = html_gen(m);
      if (!g) return 1;
      if (id == GFKW_GF_HTMLGEN_SELFLINKARGS) {
        int failed = 0;
        g->self_link = gfModifyHtmlLinkArgs(m, &failed, g->self_link);
        return failed;
      }
      if (!g->self_link) g->self_link = vm_mem_new<GFHtmlLink>(m->heap, 0);
      return !g->self_link || replace_setting(m, &g->self_link->link, GF_ATTR_STRING);
    }
    case GFKW_GF_HTMLGEN_FOURGLWEB: {
      int on = 0;
      return read_yes_no(m, &on);           /* the generator keeps no such page kind */
    }
    default: return GF_NOT_AN_ATTRIBUTE;
  }
}

/* ---- Rich text ------------------------------------------------------------------------------- */

/* The rich-text option codes of message RTM_OPTION, by keyword. */
struct RichOption {
  int16_t id;
  int16_t code;
  bool integer;                           /* a colour; the others are yes/no */
};
const RichOption rich_options[] = {
    {GFKW_GF_RICHTEXT_BACKCOLOR, 3082, true},
    {GFKW_GF_RICHTEXT_INPUTFIELDBACKCOLOR, 3083, true},
    {GFKW_GF_RICHTEXT_INPUTFIELDSVISIBLE, 3077, false},
    {GFKW_GF_RICHTEXT_INPUTFIELDNAMESVISIBLE, 3079, false},
    {GFKW_GF_RICHTEXT_WORDWRAP, 3072, false},
    {GFKW_GF_RICHTEXT_POPMENU, 3080, false},
    {GFKW_GF_RICHTEXT_PICTUREFRAME, 3078, false},
    {GFKW_GF_RICHTEXT_READONLY, 3087, false},
    {GFKW_GF_RICHTEXT_DISPLAYONLY, 3087, false},
    {GFKW_GF_RICHTEXT_RETURNSVISIBLE, 3073, false},
    {GFKW_GF_RICHTEXT_RULERBAR, 3085, false},
    {GFKW_GF_RICHTEXT_SPACESVISIBLE, 3074, false},
    {GFKW_GF_RICHTEXT_TABBAR, 3084, false},
    {GFKW_GF_RICHTEXT_TABSVISIBLE, 3075, false},
    {GFKW_GF_RICHTEXT_TOOLBAR, 3086, false},
};

/*
** A rich-text option: outside the rich-text style the value is not read and the statement
** succeeds (the value then meets the loop as a statement of its own); in it the value is
** kept in the settings (for Describe and the writer) and handed to the rich-text window.
** -1 when id is none of the options.
*/
int modify_rich_option(GFModifyContext* m, int16_t id) {
  GFControl* c = m->definition;
  for (const RichOption& o : rich_options) {
    if (o.id != id) continue;
    if (c->processing != GF_STYLE_RICHTEXT || !c->richtext) return 0;
    int32_t value = 0;
    int on = 0;
    if (o.integer ? gfModifyReadInt(m, &value) : read_yes_no(m, &on)) return 1;
    const GFAttrDesc* row = gfAttrFind(&gfGridformRows, id);
    if (row) gfAttrSetInt(row, c, o.integer ? value : on);
    if (HWND w = window_of(c)) SendMessageW(w, RTM_OPTION, (WPARAM)o.code, o.integer ? value : on);
    m->relayout_now = 1;
    return 0;
  }
  return GF_NOT_AN_ATTRIBUTE;
}

/* HEADER.TEXT, DETAIL.TEXT, FOOTER.TEXT: rich-text style only; the band's text is kept and
 * the rich-text window gets a copy for the part (2 header, 0 detail, 3 footer). */
int modify_band_text(GFModifyContext* m, int16_t id) {
  GFControl* c = m->definition;
  if (c->processing != GF_STYLE_RICHTEXT || !c->richtext) return 1;
  GFRichTextSettings* rt = c->richtext;
  WCHAR** slot = id == GFKW_GF_HEADER_TEXT   ? &rt->header_text
                 : id == GFKW_GF_DETAIL_TEXT ? &rt->detail_text
                                             : &rt->footer_text;
  if (!replace_text(m, slot)) return 1;
  if (HWND w = window_of(c)) {
    bool body = id == GFKW_GF_DETAIL_TEXT;
    if (!body) SendMessageW(w, id == GFKW_GF_HEADER_TEXT ? RTM_EDIT_HEADER : RTM_EDIT_FOOTER, 0, 0);
    SendMessageW(w, RTM_SELECT_BODY, 0, 0);
    SendMessageW(w, RTM_CLEAR, 0, 0);
    SendMessageW(w, RTM_PUT_TEXT, body ? 0 : id == GFKW_GF_HEADER_TEXT ? 2 : 3, (LPARAM)*slot);
    if (!body) SendMessageW(w, RTM_EDIT_DONE, 0, 0);
  }
  m->relayout_now = 1;
  return 0;
}

/* ---- Crosstab ------------------------------------------------------------------------------- */

GFCrosstabObject* crosstab_of(GFControl* c) {
  GFBand* bands[] = {c->foreground_band, c->detail_band, c->summary_band, c->background_band};
  for (GFBand* b : bands)
    for (GFObject* o = b ? b->first : nullptr; o; o = o->next)
      if (o->type == GF_OBJ_CROSSTAB) return (GFCrosstabObject*)o;
  return nullptr;
}

int modify_crosstab(GFModifyContext* m, int16_t id) {
  GFControl* c = m->definition;
  GFCrosstabObject* x = crosstab_of(c);
  switch (id) {
    case GFKW_GF_CROSSTAB_SOURCENAMES:
      return x && replace_text(m, &x->source_names) ? 0 : 1;
    case GFKW_GF_CROSSTAB_COLUMNS: case GFKW_GF_CROSSTAB_ROWS: case GFKW_GF_CROSSTAB_VALUES: {
      WCHAR* text = gfModifyReadString(m);  /* the crosstab is redefined by its own dialog */
      vm_mem_free(m->heap, text);
      return text ? 0 : 1;
    }
    case GFKW_GF_CROSSTAB_DYNAMIC: case GFKW_GF_CROSSTAB_IGNORENEW: {
      int on = 0;
      if (!x || read_yes_no(m, &on)) return 1;
      int dynamic = id == GFKW_GF_CROSSTAB_DYNAMIC ? on : !on;
      /* a crosstab's columns are built once: the setting can be confirmed, not changed */
      return dynamic == x->dynamic || !dynamic ? 1 : 0;
    }
    default:                              /* STATICMODE: only a crosstab's base definition */
      return 1;
  }
}

/* ---- The rest -------------------------------------------------------------------------------- */

/* The help keywords stand in the keyword table in the order of GFHelpText. */
static_assert(GFKW_GF_HELP_TYPEID_SETSORTEXPR - GFKW_GF_HELP_FILE == GF_HELP_SETSORTEXPR &&
              GFKW_GF_HELP_TYPEID_IMPORTFILE - GFKW_GF_HELP_FILE == GF_HELP_IMPORTFILE);

/* A yes/no kept as a bit of a flag word; invalidate repaints the control after it. */
int modify_flag(GFModifyContext* m, uint32_t* word, uint32_t bit, bool invalidate) {
  int on = 0;
  if (read_yes_no(m, &on)) return 1;
  set_bit(word, bit, on);
  if (invalidate) gfGetViewSeam()->invalidate(m->definition);
  return 0;
}

/* TIMER_INTERVAL: timer 1 runs again at the new interval when anything shows the time. */
int modify_timer(GFModifyContext* m) {
  GFControl* c = m->definition;
  int32_t n = 0;
  if (gfModifyReadInt(m, &n)) return 1;
  c->timer_interval = n;
  GFWindowState* state = gfWindowState(c);
  if (!state || !state->window) return 0;
  if (state->gridform_timer) KillTimer(state->window, GF_TIMER_GRIDFORM);
  state->gridform_timer = 0;
  if (c->timer_dependents) {
    SetTimer(state->window, GF_TIMER_GRIDFORM, gfGridformTimerInterval(c), nullptr);
    state->gridform_timer = 1;
  }
  return 0;
}

/* SELECTED: the cell selection from its text; a value that is no string literal leaves the
 * selection, a text that does not read fails the statement (the selection kept). */
int modify_selected(GFModifyContext* m) {
  WCHAR* text = gfModifyReadString(m);
  if (!text) return gfModifyLetPass(m, GFKW_GF_SELECTED);
  int read = gfSelectionParse(m->definition, text);
  vm_mem_free(m->heap, text);
  return read ? 0 : 1;
}

/* EXPORT.XML.USETEMPLATE: the template the export.xml statement uses; without that statement
 * the value is read and nothing changes. */
int modify_use_template(GFModifyContext* m) {
  WCHAR* text = gfModifyReadString(m);
  if (!text) return 1;
  GFXmlTemplateList* list = m->definition->export_xml;
  if (!list) {
    vm_mem_free(m->heap, text);
    return 0;
  }
  int kept = gfXmlTemplateListSetUseTemplate(list, text);
  vm_mem_free(m->heap, text);
  return kept ? 0 : 1;
}

/* LABEL.SHAPE: a shape word; another word, or none, leaves the shape. */
int modify_label_shape(GFModifyContext* m) {
  GFControl* c = m->definition;
  WCHAR* word = gfModifyReadWord(m);
  if (!word) return gfModifyLetPass(m, GFKW_GF_LABEL_SHAPE);
  const GFAttrDesc* row = gfAttrFind(&gfGridformRows, GFKW_GF_LABEL_SHAPE);
  int32_t shape = 0;
  if (!gfAttrWordValue(row, word, &shape)) return gfModifyLetPass(m, GFKW_GF_LABEL_SHAPE);
  gfAttrSetInt(row, c, shape);
  m->label_rebuild = 1;
  return 0;
}

}  // namespace

int gfModifyGridformMore(GFModifyContext* m, int16_t id, int32_t index) {
  GFControl* c = m->definition;
  GFTable* t = c->table;
  for (const MethodKeyword& k : method_keywords)
    if (k.id == id) return modify_method(m, k);
  if (id >= GFKW_GF_HELP_FILE && id <= GFKW_GF_HELP_TYPEID_SETSORTEXPR)
    return replace_text(m, &c->help_texts[id - GFKW_GF_HELP_FILE]) ? 0 : 1;
  int r = modify_html(m, id);
  if (r < 0) r = modify_rich_option(m, id);
  if (r >= 0) return r;
  switch (id) {
    case GFKW_GF_ZOOM: {
      int32_t n = 0;
      if (!read_lenient(m, 1, 32000, &n)) return gfModifyLetPass(m, id);
      if (c->processing == GF_STYLE_GRAPH || c->processing == GF_STYLE_OLE) return 0;
      /* a scroll position of the old scale names no row at the new one: the view starts
         again at the top */
      gfPreviewScrollReset(c);
      c->zoom = (int16_t)n;
      rescale(m);
      if (c->flags_b & GF_FB_HAS_REPORT)   /* the nested reports show at the same scale */
        gfForEachObject(c, &c->zoom, gfNestedSetZoomCallback, GF_OBJ_REPORT);
      return 0;
    }
    case GFKW_GF_FONT_BIAS: {
      int32_t n = 0;
      if (gfModifyReadInt(m, &n) || n < INT16_MIN || n > INT16_MAX) return 1;
      c->font_bias = (int16_t)n;
      rescale(m);
      return 0;
    }
    case GFKW_GF_PROCESSING: {
      if (c->processing == GF_STYLE_CROSSTAB) return 1;
      int32_t n = 0;
      if (!read_lenient(m, GF_STYLE_FORM, GF_STYLE_RICHTEXT, &n)) return gfModifyLetPass(m, id);
      c->processing = (int16_t)n;
      m->relayout_now = 1;
      return 0;
    }
    case GFKW_GF_PRINT_PREVIEW: return modify_preview(m);
    case GFKW_GF_PRINT_PREVIEW_ZOOM: return modify_preview_zoom(m);
    case GFKW_GF_PRINT_PREVIEW_RULERS: {
      int fail = modify_flag(m, &c->state, GF_ST_PREVIEW_RULERS, false);
      if (!fail && (c->state & GF_ST_PREVIEW)) rescale(m);
      return fail;
    }
    case GFKW_GF_PRINT_OVERRIDEPRINTJOB:
      return modify_flag(m, &c->flags_b, GF_FB_OVERRIDE_PRINTJOB, false);
    case GFKW_GF_SHOWDEFINITION: return modify_flag(m, &c->state, GF_ST_NAME_DISPLAY, true);
    case GFKW_GF_READONLY:
      if (c->processing == GF_STYLE_CROSSTAB) return 1;
      return modify_flag(m, &c->state, GF_ST_READ_ONLY, true);
    case GFKW_GF_HELP_COMMAND: return gfModifyReadInt(m, &c->help_command);
    case GFKW_GF_PRINTER: return replace_text(m, &c->printer) ? 0 : 1;
    case GFKW_GF_OLE_CLIENT_CLASS: return t && replace_text(m, &t->ole_client_class) ? 0 : 1;
    case GFKW_GF_OLE_CLIENT_NAME: return t && replace_text(m, &t->ole_client_name) ? 0 : 1;
    case GFKW_GF_TIMER_INTERVAL: return modify_timer(m);
    case GFKW_GF_LABEL_SHAPE: return modify_label_shape(m);
    case GFKW_GF_SPARSE: {
      if (!replace_text(m, &c->sparse_names)) return gfModifyLetPass(m, id);
      gfParseSuppressList(c);
      gfGetViewSeam()->invalidate(c);
      return 0;
    }
    case GFKW_GF_SELECTED: return modify_selected(m);
    case GFKW_GF_EXPORT_XML_USETEMPLATE: return modify_use_template(m);
    case GFKW_GF_QUERYMODE: return modify_querymode(m);
    case GFKW_GF_QUERYCLEAR: return modify_queryclear(m);
    case GFKW_GF_QUERYSORT: return modify_querysort(m);
    case GFKW_GF_TABLE_SORT: return modify_sort(m);
    case GFKW_GF_TABLE_FILTER: return modify_filter(m);
    case GFKW_GF_TABLE_UPDATETABLE: case GFKW_GF_TABLE_LANGUAGE:
      if (!t || !replace_text(m, id == GFKW_GF_TABLE_LANGUAGE ? &t->language : &t->update_table))
        return gfModifyLetPass(m, id);
      return 0;
    case GFKW_GF_TABLE_UPDATEWHERE: {
      int32_t n = 0;
      if (!t || !read_lenient(m, 0, 2, &n)) return gfModifyLetPass(m, id);
      t->update_where = (int16_t)n;
      return 0;
    }
    case GFKW_GF_TABLE_UPDATEKEYINPLACE:
      return t ? modify_flag(m, &t->flags, GF_TF_UPDATEKEYINPLACE, false) : 1;
    case GFKW_GF_TABLE_DATA_STORAGE: return modify_storage(m);
    case GFKW_GF_RETRIEVE_ASNEEDED: return modify_asneeded(m);
    case GFKW_GF_TABLE_CROSSTABDATA: return modify_crosstab_data(m, index);
    case GFKW_GF_STORAGEPAGESIZE: {
      WCHAR* word = gfModifyReadWord(m);
      if (!word) return gfModifyLetPass(m, id);
      return lstrcmpiW(word, u"large") && lstrcmpiW(word, u"medium") && lstrcmpiW(word, u"default");
    }
    case GFKW_GF_HORIZONTALSCROLLPOSITION: case GFKW_GF_HORIZONTALSCROLLPOSITION2:
    case GFKW_GF_HORIZONTALSCROLLSPLIT: case GFKW_GF_VERTICALSCROLLPOSITION:
      return modify_scroll(m, id);
    case GFKW_GF_HEADER_TEXT: case GFKW_GF_DETAIL_TEXT: case GFKW_GF_FOOTER_TEXT:
      return modify_band_text(m, id);
    case GFKW_GF_CROSSTAB_SOURCENAMES: case GFKW_GF_CROSSTAB_STATICMODE:
    case GFKW_GF_CROSSTAB_COLUMNS: case GFKW_GF_CROSSTAB_ROWS: case GFKW_GF_CROSSTAB_VALUES:
    case GFKW_GF_CROSSTAB_DYNAMIC: case GFKW_GF_CROSSTAB_IGNORENEW:
      return modify_crosstab(m, id);
    default: return GF_NOT_AN_ATTRIBUTE;
  }
}
