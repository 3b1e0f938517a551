/* writer.cpp - the syntax writer: turns a control record back into object syntax text
 * that gfCompile reads again. Sections go in a fixed order, one statement per line with
 * CR LF line ends; quoted texts are escaped so that they read back unchanged. */
#include <memory>

#include "data/data.h"
#include "data/query.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "props/props.h"
#include "props/writer_text.h"
#include "syntax/attr_tables.h"

/* ---- Appending ---------------------------------------------------------------------- */

namespace writer_text {

void put(GFDescribeContext* d, const WCHAR* text) {
  gfTextAppend(d->out_heap, d->out_group, &d->text, &d->capacity, &d->length, text);
}

void putf(GFDescribeContext* d, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  gfTextAppendFormatV(d->out_heap, d->out_group, &d->text, &d->capacity, &d->length, format, args);
  va_end(args);
}

void put_escaped(GFDescribeContext* d, const WCHAR* text) {
  gfSyntaxAppendEscaped(d->out_heap, d->out_group, &d->text, &d->capacity, &d->length, text);
}

void fail(GFDescribeContext* d) { d->capacity = GF_TEXT_FAILED; }
static void put_char(GFDescribeContext* d, WCHAR c) {
  gfTextAppendChar(d->out_heap, d->out_group, &d->text, &d->capacity, &d->length, c);
}

/* The start of a piece: the row's blank before it, its name and "=". */
static void piece_start(GFDescribeContext* d, const GFAttrDesc* row) {
  if (row->space & GF_AWS_BEFORE) put_char(d, u' ');
  put(d, row->name);
  put_char(d, u'=');
}

static void piece_end(GFDescribeContext* d, const GFAttrDesc* row) {
  if (row->space & GF_AWS_AFTER) put_char(d, u' ');
}

/* One piece name=value, the value raw, with the row's blanks around it. */
static void word_piece(GFDescribeContext* d, const GFAttrDesc* row, const WCHAR* word) {
  piece_start(d, row);
  put(d, word);
  piece_end(d, row);
}

/* One piece name="text", the text escaped, with the row's blanks around it. */
static void text_piece(GFDescribeContext* d, const GFAttrDesc* row, const WCHAR* text) {
  piece_start(d, row);
  put_char(d, u'"');
  put_escaped(d, text);
  put_char(d, u'"');
  piece_end(d, row);
}

/* One piece name=n, the number in decimal. */
static void int_piece(GFDescribeContext* d, const GFAttrDesc* row, int32_t n) {
  WCHAR digits[12];
  WCHAR* p = digits + 11;
  *p = 0;
  uint32_t magnitude = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
  do {
    *--p = (WCHAR)(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (n < 0) *--p = u'-';
  word_piece(d, row, p);
}

static void write_row(GFDescribeContext* d, const GFAttrDesc* row, const void* record,
                      RowHook hook) {
  if (!gfAttrGateOpen(row->gate, d->control)) return;
  if (!gfAttrRecordOf(row, record)) return;
  switch (row->write) {
    case GF_AW_NEVER:
      return;
    case GF_AW_ATTR:
    case GF_AW_ATTR_ALWAYS: {
      const GFAttrValue* root = (const GFAttrValue*)gfAttrGetPtr(row, record);
      if (root || row->write == GF_AW_ATTR_ALWAYS)
        text_piece(d, row, root && root->source ? root->source : u"");
      return;
    }
    case GF_AW_TEXT:
    case GF_AW_TEXT_ALWAYS: {
      const WCHAR* text = (const WCHAR*)gfAttrGetPtr(row, record);
      if (text || row->write == GF_AW_TEXT_ALWAYS) text_piece(d, row, text);
      return;
    }
    case GF_AW_RAW: {
      const WCHAR* text = (const WCHAR*)gfAttrGetPtr(row, record);
      if (text) word_piece(d, row, text);
      return;
    }
    case GF_AW_INT:
    case GF_AW_INT_CHANGED: {
      int32_t n = gfAttrGetInt(row, record);
      if (row->write == GF_AW_INT_CHANGED && n == row->dflt) return;
      int_piece(d, row, n);
      return;
    }
    case GF_AW_YESNO:
    case GF_AW_YES:
    case GF_AW_NO:
    case GF_AW_ONE: {
      bool on = gfAttrGetInt(row, record) != 0;
      if ((row->write == GF_AW_YES || row->write == GF_AW_ONE) && !on) return;
      if (row->write == GF_AW_NO && on) return;
      word_piece(d, row, row->write == GF_AW_ONE ? u"1" : on ? u"yes" : u"no");
      return;
    }
    case GF_AW_CHOICE:
      if (const WCHAR* word = gfAttrWordOf(row, gfAttrGetInt(row, record))) word_piece(d, row, word);
      return;
    case GF_AW_GROUP: {
      const GFAttrTable group = {row->rows, row->row_count};
      if (const void* inner = gfAttrGroupOf(row, record)) write_rows(d, &group, inner, hook);
      return;
    }
    case GF_AW_HOOK:
      if (hook) hook(d, row, record);
      return;
  }
}

void write_rows(GFDescribeContext* d, const GFAttrTable* table, const void* record, RowHook hook) {
  for (int16_t i = 0; i < table->count; i++) write_row(d, &table->rows[i], record, hook);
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

/* The gridform rows the writer writes by its own code. */
static void write_gridform_hook(GFDescribeContext* d, const GFAttrDesc* row, const void* record) {
  const GFControl* c = (const GFControl*)record;
  switch (row->hook) {
    case GF_AH_GF_POINTER:  /* the compiled root, else the text as read */
      if (c->pointer || c->pointer_text) {
        put(d, u" ");
        gfSyntaxWriteRoot(d, row->name, c->pointer, c->pointer_text);
      }
      break;
    case GF_AH_GF_QUIET: {  /* written when it differs from the application's choice */
      bool app_quiet = c->app && c->app->no_prompt;
      bool quiet = c->flags_b & GF_FB_QUIET;
      if (quiet != app_quiet) putf(d, u" %s=%s", row->name, yes_no(quiet));
      break;
    }
    case GF_AH_GF_OLE_CLASS:
      if (c->table) put_setting(d, row->name, c->table->ole_client_class);
      break;
    case GF_AH_GF_OLE_NAME:
      if (c->table) put_setting(d, row->name, c->table->ole_client_name);
      break;
    case GF_AH_GF_ROWS_PER_DETAIL: {
      /* A label leaves it out, unless column objects are written with their row in the
         detail, which the reader checks against it. */
      bool columns = gfForEachObject(const_cast<GFControl*>(c), nullptr, gfAlwaysTrue,
                                     GF_OBJ_COLUMN) != nullptr;
      if (c->rows_per_detail != 1 && (c->processing != GF_STYLE_LABEL || columns))
        putf(d, u" %s=%ld", row->name, c->rows_per_detail);
      break;
    }
    default:
      break;
  }
}

static void write_gridform(GFDescribeContext* d, const GFControl* c) {
  put(d, u"gridform (");
  writer_text::write_rows(d, &gfGridformRows, c, write_gridform_hook);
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
  if (first && !first->next && first->level == 0) {
    gfSyntaxWriteBand(d, u"header", first);
  } else {
    /* The reader puts a header band before the bands of its level read earlier, so the
       bands of one level are written last first to come back in the same order. */
    for (const GFBand* run = first; run;) {
      const GFBand* last = run;
      while (last->next && last->next->level == run->level) last = last->next;
      const GFBand* after = last->next;
      for (const GFBand* b = last;; b = b->prev) {
        WCHAR name[32];
        qx_snprintfW(name, 32, u"header[%d]", b->level + 1);
        gfSyntaxWriteBand(d, name, b);
        if (b == run) break;
      }
      run = after;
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
static void write_column(GFDescribeContext* d, const GFColumn* col, int column) {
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
  /* a checkbox's code table is made from its texts when the definition is read */
  const GFColumnObject* shown =
      col->object && col->object->type == GF_OBJ_COLUMN ? (const GFColumnObject*)col->object : nullptr;
  bool checkbox = shown && gfEditCode(shown->edit_style) == GF_EDIT_CHECKBOX;
  /* the code table as it is now, values set at run time too; the empty table a column
     without a values text gets by default writes nothing */
  if (col->code_table && !checkbox && (col->code_table->count > 0 || col->values)) {
    WCHAR* values = gfCodeTableText(d, column);
    put(d, CRLF u" ");
    gfSyntaxWriteText(d, u"values", values ? values : u"");
    vm_mem_free(d->out_heap, values);
  }
  put(d, u" )" CRLF);
}

/* The retrieve text with each argument mark written back as its reference (the rule of
 * gfRetrieveTextReferences), in the control's heap; NULL when there is none, memory ran out
 * or a mark has no reference. With merge, the query criteria and query sort typed in query
 * mode are merged in as GetSQLSelect merges them; the written definition never has them. */
WCHAR* gfRetrieveTextWithArgs(GFDescribeContext* d, int merge) {
  if (merge) return gfRetrieveTextMerged(d->control);
  return gfRetrieveTextReferences(d->control->heap, d->control->table);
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

/* The retrieve text written for a table that has destroyed columns: the table statement
 * lists no slot for them, so the written SELECT leaves out their result columns, and the
 * definition read back fetches each value into its column again. A text that cannot be
 * taken apart so (painter syntax, a set operation, a list of another length) stays whole.
 * Takes text and answers the text to write (in the control's heap). */
static WCHAR* without_destroyed_columns(GFDescribeContext* d, WCHAR* text) {
  const GFTable* t = d->control->table;
  int slots = t->column_count - 1;
  if (slots < 1) return text;
  std::unique_ptr<bool[]> dropped(new bool[(size_t)slots]);
  bool any = false;
  for (int j = 1; j <= slots; j++)
    any = (dropped[(size_t)j - 1] = (t->columns[j].flags & GF_COL_UNBOUND) != 0) || any;
  if (!any) return text;
  WCHAR* shorter = gfSelectWithoutColumns(d->control->heap, text, dropped.get(), slots);
  if (!shorter) return text;
  vm_mem_free(d->control->heap, text);
  return shorter;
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
    write_column(d, col, i);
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
    if (!text && t->retrieve) writer_text::fail(d);
    if (text && t->data_source == GF_SOURCE_RETRIEVE) text = without_destroyed_columns(d, text);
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
** statements this build reads. Answers 0, or -1 when memory ran out: the output text is
** then freed (text NULL, length 0) and its capacity left at GF_TEXT_FAILED, so that no
** caller takes a text cut short for the whole.
*/
int gfGenerateSyntax(GFDescribeContext* d) {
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
  if (const GFXmlTemplateList* list = c->export_xml) {
    put(d, u"export.xml(");
    if (list->use_template) {
      put(d, u"useTemplate=\"");
      put_escaped(d, list->use_template);
      put(d, u"\" ");
    }
    for (const GFXmlTemplate* t = list->first; t; t = t->next) {
      put(d, u" template=(name=\"");
      put_escaped(d, t->name ? t->name : u"");
      put(d, u"\" xml=\"");
      put_escaped(d, t->xml ? t->xml : u"");
      put(d, u"\")");
    }
    put(d, u")" CRLF);
  }
  if (!gfTextFailed(d->capacity)) return 0;
  vm_mem_free(d->out_heap, d->text);
  d->text = nullptr;
  d->length = 0;
  return GF_FAILED;
}
