/* control_stmts.cpp - the data statement (rows stored in the syntax), the htmlgen and
 * htmltable statements (settings of HTML generation) and the glue that gives the
 * expression compiler the table's columns after a table statement. */
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "data/data.h"
#include "expr/expr.h"
#include "model/htmlattrs.h"
#include "syntax/syntax.h"

#define NUMBER_TEXT_MAX 260              /* longest number token converted, sign included */

/* The control's symbol table, built when missing, also set into the context. */
static GFExprSymbols* control_symbols(GFParseContext* context) {
  GFControl* control = context->control;
  if (!control->symbols) gfColumnSymbolTable(control);
  if (control->symbols) context->symbols = control->symbols;
  return control->symbols;
}

int gfTableSymbols(GFParseContext* context) {
  GFExprSymbols* symbols = gfColumnSymbolTable(context->control);
  if (!symbols) return 1;
  context->symbols = symbols;
  gfCompileComputedColumns(context);
  return 0;
}

/* ---- Data statement ----------------------------------------------------------------- */

/* A new block of size bytes in the control's heap holding bytes; NULL out of memory. */
static void* new_value(GFControl* control, const void* bytes, size_t size) {
  void* block = vm_mem_alloc(control->heap, size, 0);
  if (block) memcpy(block, bytes, size);
  return block;
}

/* Converts a number token (its sign apart) for a column type. The token is written with
 * '.' whatever the device's separator, and the converters here read '.', so values read
 * the same on every device. A value outside the range of LONG, ULONG or REAL is refused
 * rather than wrapped. *error set on a bad value. */
static void* number_value(GFControl* control, const GFColumn* column, const VmToken* token,
                          bool negative, int* error) {
  WCHAR text[NUMBER_TEXT_MAX + 2];
  if (token->length > NUMBER_TEXT_MAX) {
    *error = 1;
    return nullptr;
  }
  text[0] = u'-';
  memcpy(text + 1, token->text, (token->length + 1) * sizeof(WCHAR));
  const WCHAR* signed_text = negative ? text : text + 1;
  if (column->type == GF_TYPE_DECIMAL) {
    VmDecimal parsed, rounded;
    if (vm_decimal_parse(&parsed, signed_text)) {
      *error = 1;
      return nullptr;
    }
    vm_decimal_round(&rounded, &parsed, column->decimals);
    return new_value(control, &rounded, sizeof rounded);
  }
  const WCHAR* end = nullptr;
  double d = qx_wcstod(signed_text, &end);
  if (!end || *end || !isfinite(d)) {
    *error = 1;
    return nullptr;
  }
  switch (column->type) {
    case GF_TYPE_NUMBER: return new_value(control, &d, sizeof d);
    case GF_TYPE_REAL: {
      if (fabs(d) > FLT_MAX) break;
      float f = (float)d;
      return new_value(control, &f, sizeof f);
    }
    case GF_TYPE_LONG: {
      double t = trunc(d);
      if (t < INT32_MIN || t > INT32_MAX) break;
      int32_t v = (int32_t)t;
      return new_value(control, &v, sizeof v);
    }
    case GF_TYPE_ULONG: {
      double t = trunc(d);
      if (t < 0 || t > UINT32_MAX) break;
      uint32_t v = (uint32_t)t;
      return new_value(control, &v, sizeof v);
    }
  }
  *error = 1;
  return nullptr;
}

/* A date, time or datetime token for a column: dates for date and datetime columns, times
 * for time and datetime columns, datetimes for datetime columns. */
static void* date_value(GFControl* control, const GFColumn* column, const VmToken* token,
                        int* error) {
  int kind = token->kind == VM_TOK_DATE ? VM_DT_DATE
             : token->kind == VM_TOK_TIME ? VM_DT_TIME
                                          : VM_DT_DATETIME;
  bool fits = column->type == GF_TYPE_DATETIME ||
              (kind == VM_DT_DATE && column->type == GF_TYPE_DATE) ||
              (kind == VM_DT_TIME && column->type == GF_TYPE_TIME);
  VmDateTime value;
  if (!fits || vm_datetime_parse(&value, token->text, kind)) {
    *error = 1;
    return nullptr;
  }
  return new_value(control, &value, sizeof value);
}

/*
** Reads one value for column: answers 1 with *value set (NULL for null), 0 when the next
** token is no value (the statement ends there), -1 on an error.
*/
static int read_data_value(GFParseContext* context, const GFColumn* column, void** value) {
  VmScanner* s = context->scanner;
  GFControl* control = context->control;
  int error = 0;
  *value = nullptr;
  switch (vm_scan_peek(s)) {
    case VM_TOK_STRING: {
      VmToken* token = vm_scan_take(s, VM_TOK_STRING);
      if (column->type == GF_TYPE_CHAR)
        *value = new_value(control, token->text, (token->length + 1) * sizeof(WCHAR));
      else
        error = 1;
      vm_token_release(context->heap, token);
      break;
    }
    case VM_TOK_PUNCT: {
      if (!gfSyntaxAcceptPunct(context, u"-")) return 0;
      VmToken* token = vm_scan_take(s, VM_TOK_INT);
      if (!token) token = vm_scan_take(s, VM_TOK_NUMBER);
      if (!token) return GF_FAILED;
      *value = number_value(control, column, token, true, &error);
      vm_token_release(context->heap, token);
      break;
    }
    case VM_TOK_INT:
    case VM_TOK_NUMBER: {
      VmToken* token = vm_scan_take(s, VM_TOK_ANY);
      *value = number_value(control, column, token, false, &error);
      vm_token_release(context->heap, token);
      break;
    }
    case VM_TOK_DATE:
    case VM_TOK_TIME:
    case VM_TOK_DATETIME: {
      VmToken* token = vm_scan_take(s, VM_TOK_ANY);
      *value = date_value(control, column, token, &error);
      vm_token_release(context->heap, token);
      break;
    }
    case VM_TOK_IDENT: {
      VmToken* token = vm_scan_take(s, VM_TOK_IDENT);
      error = lstrcmpiW(token->text, u"null") != 0;
      vm_token_release(context->heap, token);
      return error ? GF_FAILED : 1;       /* null: the one value without a block */
    }
    default:
      return 0;
  }
  return error || !*value ? GF_FAILED : 1;  /* no block: out of memory */
}

/* Replaces the table's syntax rows by the rows of the primary buffer. */
static void take_syntax_rows(GFControl* control, GFTable* table) {
  if (table->syntax_rows) {
    gfFreeRowRange(control, table->syntax_rows, 0, table->syntax_row_count - 1);
    vm_mem_free(control->heap, table->syntax_rows);
  }
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  table->syntax_row_count = primary->count;
  table->syntax_rows = primary->rows;
  *primary = GFRowBuffer{};
  if (table->syntax_row_count == 0) {
    vm_mem_free(control->heap, table->syntax_rows);
    table->syntax_rows = nullptr;
  }
}

/*
** data(v, v, ...): the values of the table's data columns (those without compute text
** that are not blobs) row after row, each optionally followed by ",". The rows become the
** table's syntax rows. 0, or 1 on an error (no table, a value that does not fit its
** column, a word other than null).
*/
int gfParseData(GFParseContext* context) {
  GFControl* control = context->control;
  GFTable* table = control->table;
  if (!table) return 1;
  int16_t columns[GF_MAX_COLUMNS + 1];
  int n = 0;
  for (int j = 1; j < table->column_count; j++) {
    const GFColumn* c = &table->columns[j];
    if (gfIsDataColumn(c)) columns[n++] = (int16_t)j;
  }
  if (n == 0) return 0;
  int16_t mode = table->storage_mode;
  GFRowBuffer saved = table->buffers[GF_PRIMARY];
  table->storage_mode = GF_STORAGE_MEMORY;
  table->buffers[GF_PRIMARY] = GFRowBuffer{};
  int failed = 0;
  for (int64_t k = 0;; k++) {
    void* value;
    int column = columns[k % n];
    int got = read_data_value(context, &table->columns[column], &value);
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    if (k / n > INT32_MAX - 1 || gfRowStoreValue(control, (int32_t)(k / n), column, value)) {
      failed = 1;
      break;
    }
    gfSyntaxAcceptPunct(context, u",");
  }
  if (failed) {
    GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
    gfFreeRowRange(control, primary->rows, 0, primary->count - 1);
    vm_mem_free(control->heap, primary->rows);
  } else {
    take_syntax_rows(control, table);
  }
  table->buffers[GF_PRIMARY] = saved;
  table->storage_mode = mode;
  return failed;
}

/* ---- Attribute slots of the HTML statements ---------------------------------------- */

/* Reads an attribute of the kind into *slot (shared when constant); 0 or 1. */
static int read_attr(GFParseContext* context, GFAttrValue** slot, int kind) {
  int error = 0;
  GFAttrValue* attr = gfSyntaxReadAttr(context, &error, kind);
  if (error) return 1;
  *slot = gfSyntaxShareAttr(context, attr);
  return 0;
}

/* One attribute of an HTML statement: its keyword id, kind and slot in the record. */
template <typename Record>
struct HtmlRule {
  int16_t id;
  int16_t kind;
  GFAttrValue* Record::*slot;
};

static const HtmlRule<GFHtmlTableAttrs> htmltable_rules[] = {
    {GFKW_HTMLTABLE_BORDER, GF_ATTR_INT, &GFHtmlTableAttrs::border},
    {GFKW_HTMLTABLE_CELLPADDING, GF_ATTR_INT, &GFHtmlTableAttrs::cell_padding},
    {GFKW_HTMLTABLE_CELLSPACING, GF_ATTR_INT, &GFHtmlTableAttrs::cell_spacing},
    {GFKW_HTMLTABLE_WIDTH, GF_ATTR_INT, &GFHtmlTableAttrs::width},
    {GFKW_HTMLTABLE_GENERATECSS, GF_ATTR_BOOL, &GFHtmlTableAttrs::generate_css},
    {GFKW_HTMLTABLE_NOWRAP, GF_ATTR_BOOL, &GFHtmlTableAttrs::nowrap},
};

/* htmltable(...): given values go into the control's record (made on first use), so a
 * second statement updates the first one's record. 0 or 1. */
int gfParseHtmlTable(GFParseContext* context) {
  GFControl* control = context->control;
  if (!control_symbols(context)) return 1;
  GFHtmlTableAttrs* record = (GFHtmlTableAttrs*)control->html_table;
  if (!record) {
    record = vm_mem_new<GFHtmlTableAttrs>(context->heap, 0);
    if (!record) return 1;
    control->html_table = record;
  }
  for (;;) {
    int id = gfSyntaxReadAttrName(context, gfKwHtmltable, gfKwHtmltableCount);
    if (id == -1) return 0;
    if (id < 0) return 1;
    if (id == GFKW_HTMLTABLE_STYLESHEET) {
      WCHAR* text = gfSyntaxReadString(context);
      if (!text) return 1;
      vm_mem_free(context->heap, record->style_sheet);
      record->style_sheet = text;
      continue;
    }
    const HtmlRule<GFHtmlTableAttrs>* rule = nullptr;
    for (const auto& r : htmltable_rules)
      if (r.id == id) rule = &r;
    if (!rule || read_attr(context, &(record->*rule->slot), rule->kind)) return 1;
  }
}

static const HtmlRule<GFHtmlGenAttrs> htmlgen_rules[] = {
    {GFKW_HTMLGEN_BROWSER, GF_ATTR_STRING, &GFHtmlGenAttrs::browser},
    {GFKW_HTMLGEN_COMMONJSFILE, GF_ATTR_STRING, &GFHtmlGenAttrs::common_js_file},
    {GFKW_HTMLGEN_DATEJSFILE, GF_ATTR_STRING, &GFHtmlGenAttrs::date_js_file},
    {GFKW_HTMLGEN_HTMLVERSION, GF_ATTR_STRING, &GFHtmlGenAttrs::html_version},
    {GFKW_HTMLGEN_NUMBERJSFILE, GF_ATTR_STRING, &GFHtmlGenAttrs::number_js_file},
    {GFKW_HTMLGEN_OBJECTNAME, GF_ATTR_STRING, &GFHtmlGenAttrs::object_name},
    {GFKW_HTMLGEN_RESOURCEBASE, GF_ATTR_STRING, &GFHtmlGenAttrs::resource_base},
    {GFKW_HTMLGEN_STRINGJSFILE, GF_ATTR_STRING, &GFHtmlGenAttrs::string_js_file},
    {GFKW_HTMLGEN_USERJSFILE, GF_ATTR_STRING, &GFHtmlGenAttrs::user_js_file},
    {GFKW_HTMLGEN_CLIENTCOMPUTEDFIELDS, GF_ATTR_BOOL, &GFHtmlGenAttrs::client_computed_fields},
    {GFKW_HTMLGEN_CLIENTEVENTS, GF_ATTR_BOOL, &GFHtmlGenAttrs::client_events},
    {GFKW_HTMLGEN_CLIENTFORMATTING, GF_ATTR_BOOL, &GFHtmlGenAttrs::client_formatting},
    {GFKW_HTMLGEN_CLIENTSCRIPTABLE, GF_ATTR_BOOL, &GFHtmlGenAttrs::client_scriptable},
    {GFKW_HTMLGEN_CLIENTVALIDATION, GF_ATTR_BOOL, &GFHtmlGenAttrs::client_validation},
    {GFKW_HTMLGEN_FIRSTONPAGE, GF_ATTR_BOOL, &GFHtmlGenAttrs::first_on_page},
    {GFKW_HTMLGEN_GENERATEJAVASCRIPT, GF_ATTR_BOOL, &GFHtmlGenAttrs::generate_javascript},
    {GFKW_HTMLGEN_NETSCAPELAYERS, GF_ATTR_BOOL, &GFHtmlGenAttrs::netscape_layers},
    {GFKW_HTMLGEN_PAGESIZE, GF_ATTR_INT, &GFHtmlGenAttrs::page_size},
    {GFKW_HTMLGEN_TABINDEXBASE, GF_ATTR_INT, &GFHtmlGenAttrs::tab_index_base},
};

/*
** htmlgen(...): every slot is written after the list, absent ones emptied; SELFLINK or
** SELFLINKARGS make the self-link record (its arguments parsed from the text); the page
** state is reset. 0 or 1.
*/
int gfParseHtmlGen(GFParseContext* context) {
  GFControl* control = context->control;
  if (!control_symbols(context)) return 1;
  GFHtmlGenAttrs values;
  memset(&values, 0, sizeof values);
  GFAttrValue* self_link = nullptr;
  WCHAR* args_text = nullptr;
  bool has_self_link = false;
  for (;;) {
    int id = gfSyntaxReadAttrName(context, gfKwHtmlgen, gfKwHtmlgenCount);
    if (id == -1) break;
    if (id < 0) return 1;
    if (id == GFKW_HTMLGEN_SELFLINKARGS) {
      WCHAR* text = gfSyntaxReadString(context);
      if (!text) return 1;
      vm_mem_free(context->heap, args_text);
      args_text = text;
      has_self_link = true;
      continue;
    }
    if (id == GFKW_HTMLGEN_SELFLINK) {
      if (read_attr(context, &self_link, GF_ATTR_STRING)) return 1;
      has_self_link = true;
      continue;
    }
    const HtmlRule<GFHtmlGenAttrs>* rule = nullptr;
    for (const auto& r : htmlgen_rules)
      if (r.id == id) rule = &r;
    if (!rule || read_attr(context, &(values.*rule->slot), rule->kind)) return 1;
  }
  if (has_self_link) {
    GFHtmlLink* link = vm_mem_new<GFHtmlLink>(context->heap, 0);
    if (!link) return 1;
    link->link = self_link;
    link->args_text = args_text;
    int error = 0;
    if (args_text) gfParseLinkArgs(context, &error, args_text, link);
    if (error) return 1;
    values.self_link = link;
  }
  GFHtmlGenAttrs* record = (GFHtmlGenAttrs*)control->html_gen;
  if (!record) {
    record = vm_mem_new<GFHtmlGenAttrs>(context->heap, 0);
    if (!record) return 1;
    control->html_gen = record;
  }
  *record = values;
  record->page = GF_HTML_PAGE_RESET;
  return 0;
}

/* One template=(name="..." xml="...") of the export.xml statement, "=" taken; NULL on an
 * error (a word that is no template keyword, a missing "=", text or parenthesis). */
static GFXmlTemplate* read_xml_template(GFParseContext* context) {
  if (!vm_scan_accept(context->scanner, VM_TOK_LPAREN)) return nullptr;
  GFXmlTemplate* t = gfXmlTemplateNew(context->heap);
  if (!t) return nullptr;
  for (;;) {
    int id = gfSyntaxReadAttrName(context, gfKwExportXmlTemplate, gfKwExportXmlTemplateCount);
    if (id == -1) break;
    WCHAR* text = id < 0 ? nullptr : gfSyntaxReadString(context);
    if (!text) return nullptr;            /* what was read goes with the failed compile */
    WCHAR** slot = id == GFKW_XMLTEMPLATE_NAME ? &t->name : &t->xml;
    vm_mem_free(context->heap, *slot);
    *slot = text;
  }
  return vm_scan_accept(context->scanner, VM_TOK_RPAREN) ? t : nullptr;
}

/*
** export.xml(usetemplate="..." template=(name="..." xml="...") ...): the templates in their
** order and the template to use, kept for the writer; a second statement adds its templates
** after the first's. 0, or 1 on an error.
*/
int gfParseExportXml(GFParseContext* context) {
  GFControl* control = context->control;
  GFXmlTemplateList* list = control->export_xml;
  if (!list && !(list = control->export_xml = gfXmlTemplateListNew(context->heap))) return 1;
  GFXmlTemplate* last = list->first;
  while (last && last->next) last = last->next;
  for (;;) {
    int id = gfSyntaxReadAttrName(context, gfKwExportXml, gfKwExportXmlCount);
    if (id == -1) return 0;
    if (id == GFKW_XML_USETEMPLATE) {
      WCHAR* text = gfSyntaxReadString(context);
      if (!text) return 1;
      int kept = gfXmlTemplateListSetUseTemplate(list, text);
      vm_mem_free(context->heap, text);
      if (!kept) return 1;
    } else if (id == GFKW_XML_TEMPLATE) {
      GFXmlTemplate* t = read_xml_template(context);
      if (!t) return 1;
      if (last) last->face.lpVtbl->InsertAfter(&last->face, &t->face);
      else list->first = t;
      last = t;
    } else {
      return 1;
    }
  }
}
