/* writer.cpp - the syntax writer: turns a control record back into object syntax text
 * that gfCompile reads again. Sections go in a fixed order, one statement per line with
 * CR LF line ends; quoted texts are escaped so that they read back unchanged. */
#include "data/data.h"
#include "model/objects.h"
#include "props/props.h"
#include "props/writer_text.h"

/* ---- Appending ---------------------------------------------------------------------- */

namespace writer_text {

void put(GFDescribeContext* d, const WCHAR* text) {
  gfTextAppend(d->out_heap, d->out_group, &d->text, &d->capacity, &d->length, text);
}

void putf(GFDescribeContext* d, const WCHAR* format, ...) {
  WCHAR piece[512];
  va_list args;
  va_start(args, format);
  qx_vsnprintfW(piece, 512, format, args);
  va_end(args);
  put(d, piece);
}

void put_escaped(GFDescribeContext* d, const WCHAR* text) {
  WCHAR* escaped = gfSyntaxEscape(d, text);
  if (!escaped) return;
  put(d, escaped);
  vm_mem_free(d->scratch_heap, escaped);
}

}  // namespace writer_text

using writer_text::put;
using writer_text::put_escaped;
using writer_text::putf;

/* name="text" and one blank, when the text is set. */
void gfSyntaxWriteText(GFDescribeContext* d, const WCHAR* name, const WCHAR* text) {
  if (!text) return;
  put(d, name);
  put(d, u"=\"");
  put_escaped(d, text);
  put(d, u"\" ");
}

/* A blank, then name="text", when the text is set (pieces inside the gridform statement). */
static void put_setting(GFDescribeContext* d, const WCHAR* name, const WCHAR* text) {
  if (!text) return;
  put(d, u" ");
  gfSyntaxWriteText(d, name, text);
}

static const WCHAR* yes_no(bool on) { return on ? u"yes" : u"no"; }

/* ---- The gridform statement ---------------------------------------------------------------- */

static const WCHAR* shape_word(int16_t shape) {
  return shape == 3 ? u"oval" : shape == 5 ? u"rectangle" : u"roundrectangle";
}

/* Settings that the writer adds when they differ from the statement's defaults, so that
 * nothing a definition set is lost on the way back. */
static void write_gridform_extras(GFDescribeContext* d, const GFControl* c) {
  put_setting(d, u"message.title", c->message_title);
  put_setting(d, u"print.filename", c->print_file_name);
  put_setting(d, u"print.page.range", c->print_page_range);
  if (c->print_page_range_include) putf(d, u" print.page.rangeinclude=%d", c->print_page_range_include);
  if (c->print_color) putf(d, u" print.color=%d", c->print_color);
  if (c->print_copies) putf(d, u" print.copies=%d", c->print_copies);
  if (c->print_duplex) putf(d, u" print.duplex=%d", c->print_duplex);
  if (c->print_quality) putf(d, u" print.quality=%d", c->print_quality);
  if (c->print_scale) putf(d, u" print.scale=%d", c->print_scale);
  if (!(c->flags_b & GF_FB_PRINT_COLLATE)) put(d, u" print.collate=no");
  if (c->flags_a & GF_FA_PRINT_PREVIEW) put(d, u" print.preview=yes");
  if (c->grid_color != -1) putf(d, u" grid.color=%d", c->grid_color);
  if (c->font_bias) putf(d, u" font.bias=%d", c->font_bias);
  if (c->flags_c & GF_FC_HTMLGF) put(d, u" htmlgf=yes");
  bool app_quiet = c->app && c->app->no_prompt;
  bool quiet = c->flags_b & GF_FB_QUIET;
  if (quiet != app_quiet) putf(d, u" nouserprompt=%s", yes_no(quiet));
  if (const GFTable* t = c->table) {
    put_setting(d, u"ole.client.class", t->ole_client_class);
    put_setting(d, u"ole.client.name", t->ole_client_name);
  }
}

static void write_label(GFDescribeContext* d, const GFControl* c) {
  put(d, u" label.name=\"");
  if (c->label_name) put_escaped(d, c->label_name);
  putf(d,
       u"\" label.width=%d label.height=%d label.rows=%d label.rows.spacing=%d "
       u"label.columns=%d label.columns.spacing=%d label.topdown=%s label.sheet=%s "
       u"label.shape=%s label.ellipse_height=%d label.ellipse_width=%d",
       c->label_width, c->label_height, c->label_rows, c->label_rows_spacing, c->label_columns,
       c->label_columns_spacing, yes_no(c->label_topdown), yes_no(c->label_sheet),
       shape_word(c->label_shape), c->label_ellipse_height, c->label_ellipse_width);
}

/* The rich-text settings, from the settings record. */
static void write_richtext(GFDescribeContext* d, const GFRichTextSettings* rt) {
  if (!rt) return;
  putf(d, u" richtext.inputfieldbackcolor=%ld richtext.backcolor=%ld ",
       rt->input_field_background_color, rt->background_color);
  static const struct {
    uint32_t bit;
    bool written_when_set;
    const WCHAR* piece;
  } pieces[] = {
      {0x80000000u, false, u" richtext.headerfooter=no"},
      {0x20000000u, false, u" richtext.popmenu=no"},
      {0x40000000u, false, u" richtext.wordwrap=no"},
      {0x8000000u, true, u" richtext.inputfieldnamesvisible=yes"},
      {0x4000000u, true, u" richtext.inputfieldsvisible=yes"},
      {0x10000000u, true, u" richtext.pictureframe=yes"},
      {0x2000000u, true, u" richtext.tabsvisible=yes"},
      {0x800000u, true, u" richtext.returnsvisible=yes"},
      {0x1000000u, true, u" richtext.spacesvisible=yes"},
      {0x400000u, true, u" richtext.tabbar=yes"},
      {0x200000u, true, u" richtext.rulerbar=yes"},
      {0x100000u, true, u" richtext.toolbar=yes"},
      {0x80000u, true, u" richtext.displayonly=yes"},
  };
  for (const auto& p : pieces)
    if (((rt->options & p.bit) != 0) == p.written_when_set) put(d, p.piece);
  put_setting(d, u"richtext.initialfile", rt->initial_file);
}

static void write_gridform(GFDescribeContext* d, const GFControl* c) {
  putf(d, u"gridform ( units=%d timer_interval=%ld color=%ld processing=%d", c->units,
       c->timer_interval, c->background_color, c->processing);
  if (c->pointer || c->pointer_text) {
    put(d, u" ");
    gfSyntaxWriteRoot(d, u"pointer", c->pointer, c->pointer_text);
  }
  if (c->print_document_name) {
    put(d, u" print.documentname=\"");
    put_escaped(d, c->print_document_name);
    put(d, u"\" ");
  }
  putf(d,
       u" print.orientation=%d print.margin.left=%ld print.margin.right=%ld "
       u"print.margin.top=%ld print.margin.bottom=%ld",
       c->print_orientation, c->print_margin_left, c->print_margin_right, c->print_margin_top,
       c->print_margin_bottom);
  putf(d, u" print.paper.size=%d print.paper.source=%d", c->print_paper_size,
       c->print_paper_source);
  if (c->flags_b & GF_FB_PRINT_PROMPT) put(d, u" print.prompt=yes");
  if (c->flags_c & GF_FC_PRINT_BUTTONS) put(d, u" print.buttons=yes");
  if (c->flags_c & GF_FC_PREVIEW_BUTTONS) put(d, u" print.preview.buttons=yes");
  if (c->print_columns > 1) {
    /* A column count without a width keeps the width unset when read back. */
    putf(d, u" print.columns=%d", c->print_columns);
    if (c->print_column_width >= 1) putf(d, u" print.columns.width=%ld", c->print_column_width);
  }
  bool grid = c->processing == GF_STYLE_GRID || c->processing == GF_STYLE_CROSSTAB;
  if (grid) putf(d, u" grid.lines=%d", c->grid_lines);
  if (grid && !(c->flags_b & GF_FB_GRID_COLUMNMOVE)) put(d, u" grid.columnmove=no");
  putf(d, u" selected.mouse=%s", yes_no(c->flags_a & GF_FA_SELECTED_MOUSE));
  if (c->row_resize) putf(d, u" row.resize=%d", c->row_resize);
  if (c->processing == GF_STYLE_LABEL) write_label(d, c);
  if (c->processing != GF_STYLE_LABEL && c->rows_per_detail != 1)
    putf(d, u" rows_per_detail=%ld", c->rows_per_detail);
  if (c->processing == GF_STYLE_RICHTEXT) write_richtext(d, c->richtext);
  write_gridform_extras(d, c);
  put(d, u")" CRLF);
}

/* ---- Bands -------------------------------------------------------------------------- */

/* name(height=... color="..." pointer="..." height.autosize=yes) */
void gfSyntaxWriteBand(GFDescribeContext* d, const WCHAR* name, const GFBand* band) {
  if (!band) return;
  put(d, name);
  putf(d, u"(height=%ld ", band->height);
  gfSyntaxWriteRoot(d, u"color", band->color, band->color_text);
  gfSyntaxWriteRoot(d, u"pointer", band->pointer, band->pointer_text);
  if (band->height_autosize) put(d, u" height.autosize=yes");
  put(d, u")" CRLF);
}

static void write_rich_band(GFDescribeContext* d, const WCHAR* name, const WCHAR* text) {
  put(d, u" ");
  put(d, name);
  put(d, u"(text=\"");
  if (text) put_escaped(d, text);
  put(d, u"\")" CRLF);
}

static void write_bands(GFDescribeContext* d, const GFControl* c) {
  if (c->processing == GF_STYLE_RICHTEXT) {
    const GFRichTextSettings* rt = c->richtext;
    write_rich_band(d, u"detail", rt ? rt->detail_text : nullptr);
    write_rich_band(d, u"header", rt ? rt->header_text : nullptr);
    write_rich_band(d, u"footer", rt ? rt->footer_text : nullptr);
    return;
  }
  const GFBand* first = c->header_band;
  if (first && !first->next) {
    gfSyntaxWriteBand(d, u"header", first);
  } else {
    for (const GFBand* b = first; b; b = b->next) {
      WCHAR name[32];
      qx_snprintfW(name, 32, u"header[%d]", b->level + 1);
      gfSyntaxWriteBand(d, name, b);
    }
  }
  gfSyntaxWriteBand(d, u"summary", c->summary_band);
  gfSyntaxWriteBand(d, u"footer", c->footer_band);
  gfSyntaxWriteBand(d, u"detail", c->detail_band);
}

/* ---- The table statement ------------------------------------------------------------ */

/* The type piece of a column that has no compute text ("" for a type without a word). */
static void write_column_type(GFDescribeContext* d, const GFColumn* col) {
  switch (col->type) {
    case GF_TYPE_CHAR: putf(d, u"type=char(%ld) ", col->length - 1); break;
    case GF_TYPE_NUMBER: put(d, u"type=number "); break;
    case GF_TYPE_DATETIME: put(d, u"type=datetime "); break;
    case GF_TYPE_DATE: put(d, u"type=date "); break;
    case GF_TYPE_TIME: put(d, u"type=time "); break;
    case GF_TYPE_TIMESTAMP: put(d, u"type=timestamp "); break;
    case GF_TYPE_BLOB: case GF_TYPE_BLOB_RUNTIME: put(d, u"type=blob "); break;
    case GF_TYPE_DECIMAL: putf(d, u"type=decimal(%d) ", col->decimals); break;
    case GF_TYPE_REAL: put(d, u"type=real "); break;
    case GF_TYPE_LONG: put(d, u"type=long "); break;
    case GF_TYPE_ULONG: put(d, u"type=ulong "); break;
    default: break;
  }
}

/* One "column=(...)" entry. */
static void write_column(GFDescribeContext* d, const GFColumn* col) {
  put(d, u"column=(");
  if (col->compute)
    gfSyntaxWriteText(d, u"compute", col->compute);
  else
    write_column_type(d, col);
  if (col->flags & GF_COL_KEY) put(d, u"key=yes ");
  if (col->flags & GF_COL_IDENTITY) put(d, u"identity=yes ");
  if (col->flags & GF_COL_UPDATE) put(d, u"update=yes ");
  put(d, col->flags & GF_COL_NO_WHERE ? u"updatewhereclause=no " : u"updatewhereclause=yes ");
  if (col->flags & GF_COL_CRITERIA_DIALOG) put(d, u"criteria.dialog=yes ");
  gfSyntaxWriteText(d, u"validation", col->validation_text);
  gfSyntaxWriteText(d, u"validationmsg", col->validation_msg_text);
  gfSyntaxWriteText(d, u"initial", col->initial);
  if (col->name) {
    put(d, u"name=");
    put(d, col->name);
    put(d, u" ");
  }
  gfSyntaxWriteText(d, u"dbname", col->dbname);
  if (col->values) {
    put(d, CRLF u" ");
    gfSyntaxWriteText(d, u"values", col->values);
  }
  put(d, u" )" CRLF);
}

/*
** The retrieve text with each argument mark (U+0100) replaced by its reference name, as a
** new text in the control's heap; NULL when the table has no retrieve text. The query
** criteria of query mode are not merged here.
*/
WCHAR* gfRetrieveTextWithArgs(GFDescribeContext* d, int merge) {
  (void)merge;
  const GFControl* c = d->control;
  const GFTable* t = c->table;
  if (!t || !t->retrieve) return nullptr;
  WCHAR* text = nullptr;
  int32_t capacity = 0, length = 0, k = 0;
  for (const WCHAR* p = t->retrieve; *p; p++) {
    if (*p == GF_ARG_MARK && t->arg_refs && k < t->arg_refs->count)
      gfTextAppend(c->heap, 0, &text, &capacity, &length, t->arg_refs->items[k++].name);
    else
      gfTextAppendChar(c->heap, 0, &text, &capacity, &length, *p);
  }
  if (!text) text = vm_mem_strdup(c->heap, u"", 0);
  return text;
}

static const WCHAR* method_verbs[GF_METHOD_COUNT] = {u"delete", u"insert", u"update"};

/* The argument list of an update method, in the form the table statement reads. */
static void write_update_args(GFDescribeContext* d, const GFUpdateArgList* list) {
  static const WCHAR* directions[] = {u"", u"IN", u"OUT", u"INOUT"};
  put(d, u"(");
  for (int32_t i = 0; i < list->count; i++) {
    const GFUpdateArg* a = &list->items[i];
    if (i) put(d, u", ");
    put(d, u"(\"");
    put_escaped(d, a->name);
    put(d, u"\", ");
    switch (a->source) {
      case GF_UARG_COLUMN:
        put(d, u"COLUMN=(\"");
        put_escaped(d, a->column_name);
        putf(d, u"\", %s, %s)", a->version == GF_UARG_ORIG ? u"ORIG" : u"NEW",
             directions[a->direction <= GF_UARG_INOUT ? a->direction : 0]);
        break;
      case GF_UARG_COMPUTE:
        put(d, u"COMPUTE=(\"");
        put_escaped(d, a->column_name);
        put(d, u"\")");
        break;
      case GF_UARG_EXPRESSION:
        put(d, u"EXPRESSION=(\"");
        put_escaped(d, a->expression_text);
        put(d, u"\")");
        break;
      default:
        put(d, u"UNUSED");
        break;
    }
    put(d, u")");
  }
  put(d, u")");
}

static void write_methods(GFDescribeContext* d, const GFUpdateMethods* m) {
  static const int order[] = {GF_METHOD_INSERT, GF_METHOD_DELETE, GF_METHOD_UPDATE};
  for (int id : order) {
    const GFUpdateMethod* method = &m->methods[id];
    if (!method->name) continue;
    const WCHAR* verb = method_verbs[id];
    putf(d, u" %s.method.type = %s %s.method = \"", verb,
         method->type == GF_METHOD_SP ? u"SP" : u"SQL", verb);
    put_escaped(d, method->name);
    put(d, u"\"");
    if (method->arguments) {
      putf(d, u" %s.method.arguments = ", verb);
      write_update_args(d, method->arguments);
    }
    put(d, CRLF);
  }
}

static void write_arguments(GFDescribeContext* d, const GFArgDeclList* args) {
  static const WCHAR* words[] = {u"", u"string", u"number", u"datetime", u"date", u"time"};
  put(d, u" arguments=(");
  for (int16_t i = 0; i < args->count; i++) {
    const GFArgDecl* a = &args->items[i];
    if (i) put(d, u", ");
    put(d, u"(\"");
    put_escaped(d, a->name);
    put(d, u"\", ");
    if (a->type >= GF_ARG_STRING && a->type <= GF_ARG_TIME) {
      put(d, words[a->type]);
      if (a->list) put(d, u"list");
    }
    put(d, u")");
  }
  put(d, u")" CRLF);
}

static void write_table(GFDescribeContext* d, const GFControl* c) {
  GFTable* t = c->table;
  if (!t) return;
  put(d, u"table(");
  int32_t id = 0;
  for (int16_t i = 1; i < t->column_count; i++) {
    GFColumn* col = &t->columns[i];
    if (col->flags & GF_COL_UNBOUND) {
      col->id = 0;
      continue;
    }
    col->id = ++id;
    write_column(d, col);
  }
  if (c->processing == GF_STYLE_CROSSTAB && t->crosstab_data) {
    for (int16_t k = 0; k < t->crosstab_data->count; k++) {
      if (!t->crosstab_data->items[k]) continue;
      if (k == 0) put(d, u"crosstabdata=\"");
      else putf(d, u"crosstabdata(%u)=\"", (uint32_t)k);
      put_escaped(d, t->crosstab_data->items[k]);
      put(d, u"\" ");
    }
  }
  if (t->data_source == GF_SOURCE_RETRIEVE || t->data_source == GF_SOURCE_PROCEDURE) {
    WCHAR* text = gfRetrieveTextWithArgs(d, 0);
    put(d, t->data_source == GF_SOURCE_RETRIEVE ? u" retrieve=\"" : u" procedure=\"");
    put_escaped(d, text);
    put(d, u"\"" CRLF u" ");
    vm_mem_free(c->heap, text);
  } else if (t->data_source == GF_SOURCE_UNBOUND) {
    put(d, u" unbound = \"yes\"" CRLF u" ");
  }
  if (t->language) {
    put(d, u" language=\"");
    put_escaped(d, t->language);
    put(d, u"\"" CRLF u" ");
  }
  if (t->update_methods) write_methods(d, t->update_methods);
  if (t->update_table) {
    put(d, u" update=\"");
    put_escaped(d, t->update_table);
    putf(d, u"\" updatewhere=%d updatekeyinplace=%s" CRLF u" ", t->update_where,
         yes_no(t->flags & GF_TF_UPDATEKEYINPLACE));
  }
  if (t->flags & GF_TF_ASNEEDED) put(d, u" retrieve.asneeded=yes" CRLF u" ");
  if (t->storage_mode == GF_STORAGE_DISK) put(d, u" data.storage=disk" CRLF u" ");
  if (t->arg_decls && t->arg_decls->count > 0) write_arguments(d, t->arg_decls);
  if (t->sort_text) {
    put(d, u" sort=\"");
    put_escaped(d, t->sort_text);
    put(d, u"\"" CRLF);
  }
  if (t->sort_sequence) {
    put(d, u" sort.sequence=\"");
    put_escaped(d, t->sort_sequence);
    put(d, u"\"" CRLF u" ");
  }
  if (t->filter_text) {
    put(d, u" filter=\"");
    put_escaped(d, t->filter_text);
    put(d, u"\"" CRLF u" ");
  }
  put(d, u")" CRLF);
}

/* ---- The whole text ---------------------------------------------------------------------- */

/*
** Appends the syntax of the context's control to the output text (after a line feed when
** the output already holds an answer): release, gridform, bands and the control-level
** statements this build reads.
*/
void gfGenerateSyntax(GFDescribeContext* d) {
  const GFControl* c = d->control;
  if (d->capacity != 0) put(d, u"\n");
  put(d, u"release 9;" CRLF);
  write_gridform(d, c);
  write_bands(d, c);
  write_table(d, c);
  gfSyntaxWriteData(d);
  gfSyntaxWriteGroups(d);
  gfSyntaxWriteAllObjects(d);
  if (c->sparse_names && c->processing != GF_STYLE_RICHTEXT) {
    put(d, u"sparse(names=\"");
    put_escaped(d, c->sparse_names);
    put(d, u"\")" CRLF);
  }
  if (c->processing != GF_STYLE_RICHTEXT) {
    gfSyntaxWriteHtmlTable(d, (const GFHtmlTableAttrs*)c->html_table);
    gfSyntaxWriteHtmlGen(d, (const GFHtmlGenAttrs*)c->html_gen);
  }
}
