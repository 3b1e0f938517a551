/* writer_groups.cpp - the syntax writer's sections for groups, the rows kept in the
 * syntax (data statement) and the htmltable and htmlgen settings. Every quoted text is
 * escaped so that it reads back unchanged. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "data/data.h"
#include "expr/expr.h"
#include "model/htmlattrs.h"
#include "props/props.h"
#include "props/writer_text.h"

using writer_text::put;
using writer_text::put_escaped;
using writer_text::putf;

#define VALUE_TEXT_MAX 64                /* longest number or date piece written */

void gfSyntaxWriteRoot(GFDescribeContext* d, const WCHAR* name, const GFAttrValue* root,
                       const WCHAR* text) {
  gfSyntaxWriteText(d, name, root ? root->source : text);
}

/* ---- Groups ------------------------------------------------------------------------- */

/* Whether text ends with word, compared ignoring case. */
static bool ends_with_word(const WCHAR* text, const WCHAR* word) {
  int32_t n = lstrlenW(text), m = lstrlenW(word);
  return n >= m && lstrcmpiW(text + n - m, word) == 0;
}

/*
** Whether a key is written as its text alone. A key's text keeps a direction word that
** followed its expression ("amt descending"), and a direction letter written after it
** would not read back; but the text may also end with a column of that name ("x + d"),
** which needs the letter. When the text ends with a word of the key's direction, it is
** read as a sort on its own to tell the two apart: alone when it gives the key's
** direction. -1 when memory ran out for that.
*/
static int key_text_alone(GFDescribeContext* d, const GFSortKey* key) {
  const WCHAR* text = key->root->source;
  static const WCHAR* const words[2][2] = {{u"a", u"ascending"}, {u"d", u"descending"}};
  const WCHAR* const* mine = words[key->descending ? 1 : 0];
  if (!ends_with_word(text, mine[0]) && !ends_with_word(text, mine[1])) return 0;
  GFExprSymbols* symbols = d->control->symbols;
  if (!symbols) return 0;
  const WCHAR* saved = symbols->text;
  symbols->text = text;
  GFSortKeys* keys = gfCompileSortSpec(symbols, 1);
  symbols->text = saved;
  if (!keys) return GF_FAILED;  /* the text read as a key before: only memory fails it now */
  int alone = keys->count == 1 && gfSortKeyItems(keys)[0].descending == key->descending;
  gfSortKeysFree(symbols->heap, keys);
  return alone;
}

/* The sort of a group: each key's text and, unless the text carries it, its direction
 * letter; a text that never parsed, as it was read. Both between blanks, which the reader
 * trims. */
static void write_group_sort(GFDescribeContext* d, const GFSortKeys* sort) {
  const GFSortKey* keys = gfSortKeyItems(const_cast<GFSortKeys*>(sort));
  put(d, u" sort=\" ");
  if (sort->count == 1 && keys[0].root && (keys[0].root->flags & GF_ATTR_DEFERRED)) {
    put_escaped(d, keys[0].root->source);
  } else {
    for (int i = 0; i < sort->count; i++) {
      if (i) put(d, u", ");
      bool text = keys[i].root && keys[i].root->source;
      put_escaped(d, text ? keys[i].root->source : u"");
      int alone = text ? key_text_alone(d, &keys[i]) : 0;
      if (alone < 0) writer_text::fail(d);
      if (!alone) put(d, keys[i].descending ? u" D" : u" A");
    }
  }
  put(d, u" \" ");
}

void gfSyntaxWriteGroups(GFDescribeContext* d) {
  int16_t k = 1;
  for (const GFGroup* g = d->control->groups; g; g = g->next, k++) {
    putf(d, u"group(level=%d header.height=%ld trailer.height=%ld by=(", k, g->header.height,
         g->trailer.height);
    for (int i = 0; i < g->by_count; i++) {
      put(d, u"\"");
      put_escaped(d, g->by[i] ? g->by[i]->source : u"");
      put(d, u"\" ");
    }
    put(d, u" ) ");
    gfSyntaxWriteRoot(d, u"header.color", g->header.color, nullptr);
    gfSyntaxWriteRoot(d, u"header.pointer", g->header.pointer, nullptr);
    gfSyntaxWriteRoot(d, u"trailer.color", g->trailer.color, nullptr);
    gfSyntaxWriteRoot(d, u"trailer.pointer", g->trailer.pointer, nullptr);
    if (g->sort) write_group_sort(d, g->sort);
    if (g->newpage) put(d, u"newpage=yes ");
    if (g->resetpagecount) put(d, u"resetpagecount=yes ");
    put(d, u")" CRLF);
  }
}

/* ---- Data rows ---------------------------------------------------------------------- */

/* Appends ASCII text (numbers) as UTF-16. */
static void put_ascii(GFDescribeContext* d, const char* text) {
  WCHAR wide[VALUE_TEXT_MAX];
  int i = 0;
  for (; text[i] && i < VALUE_TEXT_MAX - 1; i++) wide[i] = (WCHAR)(unsigned char)text[i];
  wide[i] = 0;
  put(d, wide);
}

/* The shortest decimal text of a double that reads back as the same value. */
static void put_double(GFDescribeContext* d, double value, bool single) {
  char text[VALUE_TEXT_MAX];
  for (int digits = single ? 6 : 15; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    double back = strtod(text, nullptr);
    if (single ? (float)back == (float)value : back == value) break;
  }
  put_ascii(d, text);
}

/* A date and/or time as the data statement reads it: 2024-03-05, 12:30:00:000120 or both
 * with a blank between. A value with neither part, or a year that does not fit four
 * digits, is written as null. */
static void put_datetime(GFDescribeContext* d, const GFDateTime* v) {
  bool date = v->year != GF_NO_DATE;
  bool time = v->hour != GF_NO_TIME;
  int year = v->year + 1900;
  if ((!date && !time) || (date && (year < 1 || year > 9999))) {
    put(d, u"null");
    return;
  }
  if (date) putf(d, u"%04d-%02d-%02d", year, v->month + 1, v->day);
  if (date && time) put(d, u" ");
  if (time)
    putf(d, u"%d:%02d:%02d:%06ld", v->hour, v->minute, v->second, v->microseconds);
}

/* One value of a data column; null when the column type has no form in the statement. */
static void put_value(GFDescribeContext* d, const GFColumn* column, const void* value) {
  if (!value) {
    put(d, u"null");
    return;
  }
  switch (column->type) {
    case GF_TYPE_CHAR:
      put(d, u"\"");
      put_escaped(d, (const WCHAR*)value);
      put(d, u"\"");
      return;
    case GF_TYPE_NUMBER:
    case GF_TYPE_REAL: {  /* a real is written with the digits its single precision keeps */
      bool single = column->type == GF_TYPE_REAL;
      double v = single ? *(const float*)value : *(const double*)value;
      if (isfinite(v)) {
        put_double(d, v, single);
        return;
      }
      break;
    }
    case GF_TYPE_LONG: putf(d, u"%ld", *(const int32_t*)value); return;
    case GF_TYPE_ULONG: putf(d, u"%lu", *(const uint32_t*)value); return;
    case GF_TYPE_DECIMAL: {
      WCHAR text[VALUE_TEXT_MAX];
      if (vm_decimal_to_string(text, VALUE_TEXT_MAX, (const VmDecimal*)value) > 0) {
        put(d, text);
        return;
      }
      break;
    }
    case GF_TYPE_DATETIME:
    case GF_TYPE_DATE:
    case GF_TYPE_TIME:
      put_datetime(d, (const GFDateTime*)value);
      return;
  }
  put(d, u"null");
}

void gfSyntaxWriteData(GFDescribeContext* d) {
  const GFControl* c = d->control;
  GFTable* t = c->table;
  if (!t || t->syntax_row_count <= 0 || !t->syntax_rows) return;
  put(d, u"data(");
  bool first = true;
  for (int32_t r = 0; r < t->syntax_row_count; r++) {
    GFRow* row = t->syntax_rows[r];
    if (!row) continue;
    if (!first) put(d, u"," CRLF);
    bool row_first = true;
    for (int j = 1; j < t->column_count; j++) {
      const GFColumn* column = &t->columns[j];
      /* the columns the table statement writes: a destroyed slot has no value here */
      if (!gfIsBoundColumn(column)) continue;
      if (!row_first) put(d, u", ");
      void* value = gfItemGet(c->heap, t, j, &row->slots[j]);
      put_value(d, column, value);
      gfItemRelease(c->heap, t, j, &row->slots[j], value);
      row_first = false;
    }
    first = false;
  }
  put(d, u")" CRLF);
}

/* ---- HTML settings ------------------------------------------------------------------ */

void gfSyntaxWriteHtmlTable(GFDescribeContext* d, const GFHtmlTableAttrs* h) {
  if (!h) return;
  put(d, u"htmltable(");
  gfSyntaxWriteRoot(d, u"border", h->border, nullptr);
  gfSyntaxWriteRoot(d, u"cellPadding", h->cell_padding, nullptr);
  gfSyntaxWriteRoot(d, u"cellSpacing", h->cell_spacing, nullptr);
  gfSyntaxWriteRoot(d, u"generateCSS", h->generate_css, nullptr);
  gfSyntaxWriteRoot(d, u"noWrap", h->nowrap, nullptr);
  gfSyntaxWriteRoot(d, u"width", h->width, nullptr);
  if (h->style_sheet) {
    put(d, u" ");
    gfSyntaxWriteText(d, u"styleSheet", h->style_sheet);
  }
  put(d, u")" CRLF);
}

void gfSyntaxWriteHtmlGen(GFDescribeContext* d, const GFHtmlGenAttrs* h) {
  if (!h) return;
  put(d, u"htmlgen(");
  static const struct {
    const WCHAR* name;
    GFAttrValue* GFHtmlGenAttrs::*slot;
  } before[] = {
      {u"browser", &GFHtmlGenAttrs::browser},
      {u"clientComputedFields", &GFHtmlGenAttrs::client_computed_fields},
      {u"clientEvents", &GFHtmlGenAttrs::client_events},
      {u"clientFormatting", &GFHtmlGenAttrs::client_formatting},
      {u"clientScriptable", &GFHtmlGenAttrs::client_scriptable},
      {u"clientValidation", &GFHtmlGenAttrs::client_validation},
      {u"commonJSFile", &GFHtmlGenAttrs::common_js_file},
      {u"dateJSFile", &GFHtmlGenAttrs::date_js_file},
      {u"firstOnPage", &GFHtmlGenAttrs::first_on_page},
      {u"generateJavaScript", &GFHtmlGenAttrs::generate_javascript},
      {u"htmlVersion", &GFHtmlGenAttrs::html_version},
      {u"netscapeLayers", &GFHtmlGenAttrs::netscape_layers},
      {u"numberJSFile", &GFHtmlGenAttrs::number_js_file},
      {u"objectName", &GFHtmlGenAttrs::object_name},
      {u"pageSize", &GFHtmlGenAttrs::page_size},
      {u"resourceBase", &GFHtmlGenAttrs::resource_base},
  },
    after[] = {
        {u"stringJSFile", &GFHtmlGenAttrs::string_js_file},
        {u"tabIndexBase", &GFHtmlGenAttrs::tab_index_base},
        {u"userJSFile", &GFHtmlGenAttrs::user_js_file},
    };
  for (const auto& a : before) gfSyntaxWriteRoot(d, a.name, h->*a.slot, nullptr);
  if (const GFHtmlLink* link = h->self_link) {
    gfSyntaxWriteRoot(d, u"selfLink", link->link, nullptr);
    if (link->args_text) {
      put(d, u" ");
      gfSyntaxWriteText(d, u"selfLinkArgs", link->args_text);
    }
  }
  for (const auto& a : after) gfSyntaxWriteRoot(d, a.name, h->*a.slot, nullptr);
  put(d, u")" CRLF);
}
