/* writer_objects.cpp - the syntax writer's drawing-object statements: one statement per
 * object, band by band, with the common pieces, the attribute groups and each type's own
 * attributes in a fixed order, so that the text reads back into equal objects. */
#include <stdarg.h>

#include <initializer_list>

#include "data/data.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "props/props.h"
#include "props/writer_text.h"
#include "syntax/attr_tables.h"

using writer_text::put;
using writer_text::put_escaped;
using writer_text::putf;

/* ---- Appending ---------------------------------------------------------------------- */

/* name=value and one blank, the value raw. */
static void put_raw(GFDescribeContext* d, const WCHAR* name, const WCHAR* value) {
  if (!value) return;
  put(d, name);
  put(d, u"=");
  put(d, value);
  put(d, u" ");
}

/* name=yes or name=no and one blank. */
static void put_yes_no(GFDescribeContext* d, const WCHAR* name, bool on) {
  put(d, name);
  put(d, on ? u"=yes " : u"=no ");
}

void gfSyntaxWriteAttr(GFDescribeContext* d, const GFAttrValue* attribute, const WCHAR* name) {
  if (!attribute) return;
  gfSyntaxWriteText(d, name, attribute->source ? attribute->source : u"");
}

/* ---- Pieces of the rows' hooks ----------------------------------------------------------- */

/* The band piece of an object's band; nothing for a band the control does not know. */
static void write_band(GFDescribeContext* d, const GFBand* band) {
  const GFControl* c = d->control;
  if (band == c->detail_band) return put(d, u"band=detail ");
  for (const GFBand* b = c->header_band; b; b = b->next) {
    if (b != band) continue;
    if (c->header_band->next) return putf(d, u"band=header[%d] ", b->level + 1);
    return put(d, u"band=header ");
  }
  if (band == c->footer_band) return put(d, u"band=footer ");
  if (band == c->summary_band) return put(d, u"band=summary ");
  if (band == c->foreground_band) return put(d, u"band=foreground ");
  if (band == c->background_band) return put(d, u"band=background ");
  int n = 1;
  for (const GFGroup* g = c->groups; g; g = g->next, n++) {
    if (band == &g->header) return putf(d, u"band=header.%d ", n);
    if (band == &g->trailer) return putf(d, u"band=trailer.%d ", n);
  }
}

/* prefix + name */
static void write_prefixed(GFDescribeContext* d, const GFAttrValue* a, const WCHAR* prefix,
                           const WCHAR* name) {
  if (!a) return;
  WCHAR full[96];
  qx_snprintfW(full, 96, u"%s%s", prefix, name);
  gfSyntaxWriteAttr(d, a, full);
}

static void write_graph_text(GFDescribeContext* d, const GFGraphTextAttrs* t, const WCHAR* p) {
  for (int16_t i = 0; i < gfGraphTextRows.count; i++) {
    const GFAttrDesc* row = &gfGraphTextRows.rows[i];
    write_prefixed(d, (const GFAttrValue*)gfAttrGetPtr(row, t), p, row->name);
  }
}

static void write_graph_axis(GFDescribeContext* d, const GFGraphAxis* a, const WCHAR* p) {
  for (int16_t i = 0; i < gfGraphAxisRows.count; i++) {
    const GFAttrDesc* row = &gfGraphAxisRows.rows[i];
    write_prefixed(d, (const GFAttrValue*)gfAttrGetPtr(row, a), p, row->name);
  }
  WCHAR part[48];
  qx_snprintfW(part, 48, u"%sdispattr.", p);
  write_graph_text(d, &a->text, part);
  qx_snprintfW(part, 48, u"%slabeldispattr.", p);
  write_graph_text(d, &a->label_text, part);
}

/* ---- Column objects ----------------------------------------------------------------- */

/* Yes/no options of the column's edit style, in the order given (the writer's own, not the
 * rows'): each written name=yes or name=no by its option row. */
static void write_options(GFDescribeContext* d, const GFColumnObject* o, const GFAttrTable& rows,
                          std::initializer_list<int16_t> ids) {
  for (int16_t id : ids) {
    const GFAttrDesc* row = gfAttrFind(&rows, id);
    put_yes_no(d, row->name, gfAttrGetInt(row, o));
  }
}

/* The style's CASE as prefix.case=upper or =lower; =any when it is neither and any is
 * written. */
static void write_case(GFDescribeContext* d, const GFColumnObject* o, const GFEditStyleDesc* style,
                       bool any) {
  const WCHAR* value = o->edit_style & style->case_upper   ? u"upper"
                       : o->edit_style & style->case_lower ? u"lower"
                       : any                               ? u"any"
                                                           : nullptr;
  if (value) putf(d, u"%scase=%s ", style->prefix, value);
}

static void write_edit(GFDescribeContext* d, const GFColumnObject* o, const GFEditStyleDesc* style) {
  const GFEditSettings* s = (const GFEditSettings*)o->edit_settings;
  if (s) {
    gfSyntaxWriteAttr(d, s->format, u"edit.format");
    if (!s->focus_rectangle) put(d, u"edit.focusrectangle=no ");
    /* written both ways: the setting is off unless the statement turns it on */
    put_yes_no(d, u"edit.siponfocus", s->sip_on_focus);
  }
  write_options(d, o, *style->options,
                {GFKW_COL_EDIT_AUTOHSCROLL, GFKW_COL_EDIT_AUTOSELECT, GFKW_COL_EDIT_AUTOVSCROLL});
  write_case(d, o, style, true);
  write_options(d, o, *style->options,
                {GFKW_COL_EDIT_CODETABLE, GFKW_COL_EDIT_DISPLAYONLY, GFKW_COL_EDIT_HSCROLLBAR});
  putf(d, u"edit.inputeditmode=%d ", o->input_mode);
  putf(d, u"edit.limit=%d ", o->limit);
  write_options(d, o, *style->options,
                {GFKW_COL_EDIT_PASSWORD, GFKW_COL_EDIT_VSCROLLBAR, GFKW_COL_EDIT_VALIDATECODE,
                 GFKW_COL_EDIT_NILISNULL, GFKW_COL_EDIT_REQUIRED});
}

static void write_ddlb(GFDescribeContext* d, const GFColumnObject* o, const GFEditStyleDesc* style) {
  write_options(d, o, *style->options, {GFKW_COL_DDLB_ALLOWEDIT, GFKW_COL_DDLB_AUTOHSCROLL});
  putf(d, u"ddlb.inputeditmode=%d ", o->input_mode);
  putf(d, u"ddlb.limit=%d ", o->limit);
  write_options(d, o, *style->options,
                {GFKW_COL_DDLB_SHOWLIST, GFKW_COL_DDLB_SORTED, GFKW_COL_DDLB_USEASBORDER,
                 GFKW_COL_DDLB_VSCROLLBAR});
  write_case(d, o, style, false);
  write_options(d, o, *style->options, {GFKW_COL_DDLB_NILISNULL, GFKW_COL_DDLB_REQUIRED});
}

static void write_checkbox(GFDescribeContext* d, const GFColumnObject* o, const GFEditStyleDesc* style) {
  const GFCheckboxSettings* s = (const GFCheckboxSettings*)o->edit_settings;
  if (!s) return;                         /* a checkbox without its texts writes no style */
  write_options(d, o, *style->options,
                {GFKW_COL_CHECKBOX_LEFTTEXT, GFKW_COL_CHECKBOX_SCALE, GFKW_COL_CHECKBOX_THREED});
  gfSyntaxWriteText(d, u"checkbox.text", s->text ? s->text : u"");
  gfSyntaxWriteText(d, u"checkbox.on", s->on ? s->on : u"");
  gfSyntaxWriteText(d, u"checkbox.off", s->off ? s->off : u"");
  if (o->edit_style & GF_ES_CHECKBOX_OTHER)
    gfSyntaxWriteText(d, u"checkbox.other", s->other ? s->other : u"");
}

static void write_radio(GFDescribeContext* d, const GFColumnObject* o, const GFEditStyleDesc* style) {
  putf(d, u"radiobuttons.columns=%d ", o->limit);
  write_options(d, o, *style->options,
                {GFKW_COL_RADIOBUTTONS_LEFTTEXT, GFKW_COL_RADIOBUTTONS_SCALE,
                 GFKW_COL_RADIOBUTTONS_THREED});
}

static void write_ddgf(GFDescribeContext* d, const GFColumnObject* o, const GFEditStyleDesc* style) {
  const GFDdgfSettings* s = (const GFDdgfSettings*)o->edit_settings;
  write_options(d, o, *style->options,
                {GFKW_COL_DDGF_ALLOWEDIT, GFKW_COL_DDGF_AUTOHSCROLL, GFKW_COL_DDGF_AUTORETRIEVE,
                 GFKW_COL_DDGF_USEASBORDER});
  write_case(d, o, style, false);
  put_raw(d, u"ddgf.datacolumn", s ? s->data_column : nullptr);
  put_raw(d, u"ddgf.displaycolumn", s ? s->display_column : nullptr);
  write_options(d, o, *style->options, {GFKW_COL_DDGF_HSCROLLBAR, GFKW_COL_DDGF_HSPLITSCROLL});
  putf(d, u"ddgf.inputeditmode=%d ", o->input_mode);
  putf(d, u"ddgf.limit=%d ", o->limit);
  put_raw(d, u"ddgf.name", s ? s->name : nullptr);
  write_options(d, o, *style->options, {GFKW_COL_DDGF_NILISNULL});
  if (s) {
    putf(d, u"ddgf.percentwidth=%d ", s->percent_width);
    if (s->lines) putf(d, u"ddgf.lines=%d ", s->lines);
  }
  write_options(d, o, *style->options,
                {GFKW_COL_DDGF_REQUIRED, GFKW_COL_DDGF_SHOWLIST, GFKW_COL_DDGF_VSCROLLBAR});
}

static void write_editmask(GFDescribeContext* d, const GFColumnObject* o, const GFEditStyleDesc* style) {
  const GFEditMaskSettings* s = (const GFEditMaskSettings*)o->edit_settings;
  uint32_t w = o->edit_style;
  if (s) {
    put_yes_no(d, u"editmask.focusrectangle", s->focus_rectangle);
    put_yes_no(d, u"editmask.siponfocus", s->sip_on_focus);
  }
  write_options(d, o, *style->options,
                {GFKW_COL_EDITMASK_AUTOSKIP, GFKW_COL_EDITMASK_REQUIRED,
                 GFKW_COL_EDITMASK_READONLY, GFKW_COL_EDITMASK_CODETABLE,
                 GFKW_COL_EDITMASK_SPIN});
  /* the spin settings are kept even while spin is off */
  if (s && ((w & GF_ES_MASK_SPIN) || s->spin_increment))
    putf(d, u"editmask.spinincr=%d ", s->spin_increment);
  if (s && s->spin_range) gfSyntaxWriteText(d, u"editmask.spinrange", s->spin_range);
  if (s) gfSyntaxWriteAttr(d, s->mask, u"editmask.mask");
  putf(d, u"editmask.inputeditmode=%d ", o->input_mode);
  if (w & GF_ES_MASK_USEFORMAT) put(d, u"editmask.useformat=yes ");
}

/* The writer of each style's pieces, in the order of gfEditStyles: each style writes its
 * keywords in its own order (not its rows'), which stored definitions keep. */
using StyleWriter = void (*)(GFDescribeContext*, const GFColumnObject*, const GFEditStyleDesc*);
struct StyleWriterRow {
  uint32_t code;
  StyleWriter write;
};
constexpr StyleWriterRow style_writers[GF_EDIT_STYLE_COUNT] = {
    {GF_EDIT_EDIT, write_edit},         {GF_EDIT_DDLB, write_ddlb},
    {GF_EDIT_DDGF, write_ddgf},         {GF_EDIT_CHECKBOX, write_checkbox},
    {GF_EDIT_MASK, write_editmask},     {GF_EDIT_RADIO, write_radio},
};
constexpr bool writers_follow_styles() {
  for (int i = 0; i < GF_EDIT_STYLE_COUNT; i++)
    if (style_writers[i].code != gfEditStyles[i].code) return false;
  return true;
}
static_assert(writers_follow_styles(), "one writer per row of gfEditStyles, in its order");

/* The edit-style pieces of the style the edit-style word names (nothing for none). */
static void write_edit_style(GFDescribeContext* d, const GFColumnObject* o) {
  const GFEditStyleDesc* style = gfEditStyleOf(o->edit_style);
  if (style) style_writers[style - gfEditStyles].write(d, o, style);
}

/* The id the writer gave a table column; 0 when the column was not written. */
static int32_t written_id(const GFDescribeContext* d, int16_t column) {
  const GFTable* t = d->control->table;
  if (!t || column < 1 || column >= t->column_count) return 0;
  return t->columns[column].id;
}

static int32_t written_column_id(const GFDescribeContext* d, const GFColumnObject* o) {
  return written_id(d, o->column_id);
}

/* ---- Walks -------------------------------------------------------------------------- */

/* The rows that the writer writes by its own code. */
static void write_object_hook(GFDescribeContext* d, const GFAttrDesc* row, const void* record) {
  const GFObject* o = (const GFObject*)record;
  switch (row->hook) {
    case GF_AH_SLIDEUP:
      if (o->flags & GF_OF_SLIDEUP_ALLABOVE) put(d, u"slideup=allabove ");
      else if (o->flags & GF_OF_SLIDEUP_DIRECTLYABOVE) put(d, u"slideup=directlyabove ");
      break;
    case GF_AH_BAND:
      write_band(d, o->band);
      break;
    case GF_AH_COLUMN_ID:  /* the id the table statement gave the column */
      putf(d, u"%s=%d ", row->name, written_id(d, (int16_t)gfAttrGetInt(row, record)));
      break;
    case GF_AH_ROW_IN_DETAIL:
      putf(d, u"%s=%d ", row->name, gfAttrGetInt(row, record) + 1);
      break;
    case GF_AH_ACCELERATOR:
      if (int32_t c = gfAttrGetInt(row, record)) {
        WCHAR one[2] = {(WCHAR)c, 0};
        gfSyntaxWriteText(d, row->name, one);
      }
      break;
    case GF_AH_EDIT_STYLE:
      write_edit_style(d, (const GFColumnObject*)o);
      break;
    case GF_AH_TAB_SEQUENCE: {  /* outside the tab order: 0 */
      int32_t tab = gfAttrGetInt(row, record);
      putf(d, u"%s=%d ", row->name, tab == GF_TAB_NONE ? 0 : tab);
      break;
    }
    case GF_AH_NEST:
      if (const GFNestArguments* n = (const GFNestArguments*)gfAttrGetPtr(row, record)) {
        putf(d, u"%s=\n(", row->name);
        for (int16_t i = 0; i < n->count; i++) {
          if (i) put(d, u",");
          put(d, u"(\"");
          put_escaped(d, n->items[i] && n->items[i]->source ? n->items[i]->source : u"");
          put(d, u"\")");
        }
        put(d, u")");
      }
      break;
    case GF_AH_SOURCE_NAMES:
      if (const WCHAR* names = (const WCHAR*)gfAttrGetPtr(row, record)) {
        putf(d, u"%s = \"", row->name);
        put_escaped(d, names);
        put(d, u"\" ");
      }
      break;
    case GF_AH_GRAPH_TEXT:
      write_graph_text(d, (const GFGraphTextAttrs*)gfAttrGroupOf(row, record), row->name);
      break;
    case GF_AH_GRAPH_AXIS:
      write_graph_axis(d, (const GFGraphAxis*)gfAttrGroupOf(row, record), row->name);
      break;
    default:
      break;
  }
}

/* An object that shows a table column is written only when its column was. */
static bool column_written(const GFDescribeContext* d, const GFAttrTable* rows,
                           const GFObject* o) {
  for (int16_t i = 0; i < rows->count; i++)
    if (rows->rows[i].hook == GF_AH_COLUMN_ID)
      return written_id(d, (int16_t)gfAttrGetInt(&rows->rows[i], o)) > 0;
  return true;
}

void gfSyntaxWriteObjects(GFDescribeContext* d, const GFObject* first) {
  for (const GFObject* o = first; o; o = o->next) {
    if (o->flags & GF_OF_GENERATED) continue;
    const GFObjectTypeDesc* t = gfObjectType(o->type);
    if (!t || !column_written(d, t->rows, o)) continue;
    put(d, t->keyword);
    put(d, u"(");
    writer_text::write_rows(d, t->rows, o, write_object_hook);
    put(d, t->close);
  }
}

/* ---- Rich-text fields ---------------------------------------------------------------- */

static void write_rich_column(GFDescribeContext* d, const GFColumnObject* o) {
  int32_t id = written_column_id(d, o);
  if (id <= 0) return;
  putf(d, u"column(id=%ld ", id);
  gfSyntaxWriteAttr(d, o->width, u"width");
  gfSyntaxWriteAttr(d, o->alignment, u"alignment");
  gfSyntaxWriteAttr(d, o->format, u"format");
  gfSyntaxWriteAttr(d, o->visible, u"visible");
  putf(d, u"tabsequence=%d ", o->tab_sequence == GF_TAB_NONE ? 0 : o->tab_sequence);
  put_yes_no(d, u"lineremove", o->column_flags & GF_CF_LINEREMOVE);
  put_yes_no(d, u"multiline", o->column_flags & GF_CF_MULTILINE);
  put_yes_no(d, u"width.autosize", o->flags & GF_OF_WIDTH_AUTOSIZE);
  put(d, u")" CRLF);
}

static void write_rich_compute(GFDescribeContext* d, const GFComputeObject* o) {
  put(d, u"compute(");
  if (o->name) {  /* a compute without a name writes no empty name piece */
    put(d, u"name=");
    put(d, o->name);
  }
  put(d, o->line_remove ? u" lineremove=yes " : u" lineremove=no ");
  put_yes_no(d, u"multiline", o->multiline);
  put_yes_no(d, u"width.autosize", o->flags & GF_OF_WIDTH_AUTOSIZE);
  gfSyntaxWriteAttr(d, o->width, u"width");
  gfSyntaxWriteAttr(d, o->alignment, u"alignment");
  gfSyntaxWriteAttr(d, o->format, u"format");
  gfSyntaxWriteAttr(d, o->expression, u"expression");
  gfSyntaxWriteAttr(d, o->visible, u"visible");
  put(d, u")" CRLF);
}

/*
** The object statements of the control: for a rich-text Gridform its input fields and
** computed fields; otherwise band by band (background, the header chain, summary, footer,
** detail, foreground, then each group's header and trailer band).
*/
void gfSyntaxWriteAllObjects(GFDescribeContext* d) {
  const GFControl* c = d->control;
  if (c->processing == GF_STYLE_RICHTEXT) {
    const GFRichTextSettings* rt = c->richtext;
    if (!rt) return;
    if (rt->input_fields)
      for (void* o = vm_list_first(rt->input_fields); o; o = vm_list_next(rt->input_fields))
        write_rich_column(d, (const GFColumnObject*)o);
    /* the reader puts each compute at the front of the list: written last to first, the
       text reads back into the same order */
    int32_t n = rt->computes ? vm_list_count(rt->computes) : 0;
    if (n > 0) {
      const GFComputeObject** all = (const GFComputeObject**)vm_mem_alloc(
          d->scratch_heap, n * sizeof(GFComputeObject*), d->scratch_group);
      if (!all) return writer_text::fail(d);
      int32_t i = 0;
      for (void* o = vm_list_first(rt->computes); o && i < n; o = vm_list_next(rt->computes))
        all[i++] = (const GFComputeObject*)o;
      while (i > 0) write_rich_compute(d, all[--i]);
      vm_mem_free(d->scratch_heap, all);
    }
    return;
  }
  if (c->background_band) gfSyntaxWriteObjects(d, c->background_band->first);
  for (const GFBand* b = c->header_band; b; b = b->next) gfSyntaxWriteObjects(d, b->first);
  if (c->summary_band) gfSyntaxWriteObjects(d, c->summary_band->first);
  if (c->footer_band) gfSyntaxWriteObjects(d, c->footer_band->first);
  if (c->detail_band) gfSyntaxWriteObjects(d, c->detail_band->first);
  if (c->foreground_band) gfSyntaxWriteObjects(d, c->foreground_band->first);
  for (const GFGroup* g = c->groups; g; g = g->next) {
    gfSyntaxWriteObjects(d, g->header.first);
    gfSyntaxWriteObjects(d, g->trailer.first);
  }
}
