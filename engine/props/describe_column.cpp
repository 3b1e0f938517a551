/* describe_column.cpp - Describe of columns: the column object drawn in a band (position,
 * font, flags, edit style and its options, read through the column's descriptor rows) and
 * the data-model column behind it (name, type, key and update flags, validation, initial
 * value, code table). Without a column object only the data-model attributes have values. */
#include "props/describe_internal.h"
#include "syntax/attr_tables.h"

/* ---- Code table ---------------------------------------------------------------------------- */

/* Appends value with every "/" doubled. */
static void append_value(GFDescribeContext* d, WCHAR** text, int32_t* capacity, int32_t* length,
                         const WCHAR* from, const WCHAR* to) {
  for (const WCHAR* p = from; p < to; p++) {
    gfTextAppendChar(d->out_heap, d->out_group, text, capacity, length, *p);
    if (*p == u'/') gfTextAppendChar(d->out_heap, d->out_group, text, capacity, length, u'/');
  }
}

/* The same text read from the column's values text, where a doubled "/" is a slash of a
 * value and a single one ends an entry: a checkbox's code table is made from its texts,
 * which Modify writes into the values text as they change. NULL without entries. */
static WCHAR* values_text_entries(GFDescribeContext* d, int column) {
  const GFTable* t = d->control->table;
  if (!t || column < 1 || column >= t->column_count || !t->columns[column].values) return nullptr;
  WCHAR* text = nullptr;
  int32_t capacity = 0, length = 0;
  const WCHAR* p = t->columns[column].values;
  while (*p) {
    /* one entry: unescape into a scratch copy, noting where the display value ends */
    WCHAR* entry = nullptr;
    int32_t ecap = 0, elen = 0, tab = -1;
    for (; *p; p++) {
      if (*p == u'/' && p[1] == u'/') {
        gfTextAppendChar(d->scratch_heap, d->scratch_group, &entry, &ecap, &elen, u'/');
        p++;
      } else if (*p == u'/') {
        p++;
        break;
      } else if (*p == u'\t' && tab < 0) {
        tab = elen;
        gfTextAppendChar(d->scratch_heap, d->scratch_group, &entry, &ecap, &elen, u'\t');
      } else {
        gfTextAppendChar(d->scratch_heap, d->scratch_group, &entry, &ecap, &elen, *p);
      }
    }
    if (gfTextFailed(ecap)) capacity = GF_TEXT_FAILED;
    if (entry && elen > 0 && !gfTextFailed(capacity)) {
      int32_t shown = tab < 0 ? elen : tab;
      append_value(d, &text, &capacity, &length, entry, entry + shown);
      gfTextAppendChar(d->out_heap, d->out_group, &text, &capacity, &length, u'\t');
      if (tab < 0) append_value(d, &text, &capacity, &length, entry, entry + elen);
      else append_value(d, &text, &capacity, &length, entry + tab + 1, entry + elen);
      gfTextAppendChar(d->out_heap, d->out_group, &text, &capacity, &length, u'/');
    }
    vm_mem_free(d->scratch_heap, entry);
  }
  if (gfTextFailed(capacity)) {
    vm_mem_free(d->out_heap, text);
    d->capacity = GF_TEXT_FAILED;
    return nullptr;
  }
  return text;
}

/*
** The column's code table as text: for each entry its display value, TAB and its data
** value (the display value when it has none), "/" after each entry and "/" inside a value
** doubled. The code table is read, not the values text it was made from, so that values
** set at run time are written too (a checkbox's, made from its texts, excepted). A datetime column's table also holds, for each
** date-only entry, the same display text over the date in another form (made when the
** table is built): such an entry, whose display text an earlier entry has, is not written,
** since the table built from the text makes it again. Without a code table, the values text
** it would be made from. NULL without entries.
*/
WCHAR* gfCodeTableText(GFDescribeContext* d, int column) {
  const GFTable* t = d->control->table;
  if (!t || column < 1 || column >= t->column_count) return nullptr;
  const GFObject* shown = t->columns[column].object;
  if (shown && shown->type == GF_OBJ_COLUMN &&
      gfEditCode(((const GFColumnObject*)shown)->edit_style) == GF_EDIT_CHECKBOX)
    return values_text_entries(d, column);
  const GFCodeTable* codes = t->columns[column].code_table;
  /* a column whose table is not built (a copy made for a dialog) answers its values text */
  if (!codes || codes->count == 0) return values_text_entries(d, column);
  bool derived_forms = t->columns[column].type == GF_TYPE_DATETIME;
  WCHAR* text = nullptr;
  int32_t capacity = 0, length = 0;
  for (uint16_t i = 0; i < codes->count; i++) {
    const GFCodeEntry* entry = &codes->entries[i];
    const WCHAR* display = entry->display ? entry->display : entry->data;
    const WCHAR* data = entry->data ? entry->data : entry->display;
    if (!display) continue;               /* a slot never filled */
    bool repeated = false;
    for (uint16_t k = 0; derived_forms && k < i && !repeated; k++) {
      const GFCodeEntry* earlier = &codes->entries[k];
      const WCHAR* earlier_shown = earlier->display ? earlier->display : earlier->data;
      repeated = earlier_shown && !lstrcmpW(earlier_shown, display);
    }
    if (repeated) continue;
    append_value(d, &text, &capacity, &length, display, display + lstrlenW(display));
    gfTextAppendChar(d->out_heap, d->out_group, &text, &capacity, &length, u'\t');
    append_value(d, &text, &capacity, &length, data, data + lstrlenW(data));
    gfTextAppendChar(d->out_heap, d->out_group, &text, &capacity, &length, u'/');
  }
  if (gfTextFailed(capacity)) {
    vm_mem_free(d->out_heap, text);
    d->capacity = GF_TEXT_FAILED;
    return nullptr;
  }
  return text;
}

/* ---- Data-model attributes ------------------------------------------------------------------ */

/* The source of a data-model column's expression in the attribute answer form. */
static void answer_source(GFDescribeContext* d, const GFAttrValue* root, const WCHAR* text) {
  if (root && root->source) {
    gfAnswerAttr(d, root);
    return;
  }
  GFAttrValue shown{};
  shown.source = const_cast<WCHAR*>(text);
  gfAnswerAttr(d, text ? &shown : nullptr);
}

static void answer_coltype(GFDescribeContext* d, const GFColumn* col) {
  WCHAR word[32];
  switch (col->type) {
    case GF_TYPE_CHAR:
      qx_snprintfW(word, 32, u"char(%ld)", col->length > 0 ? col->length - 1 : 0);
      break;
    case GF_TYPE_NUMBER: lstrcpyW(word, u"number"); break;
    case GF_TYPE_DATETIME: lstrcpyW(word, u"datetime"); break;
    case GF_TYPE_DATE: lstrcpyW(word, u"date"); break;
    case GF_TYPE_TIME: lstrcpyW(word, u"time"); break;
    case GF_TYPE_TIMESTAMP: lstrcpyW(word, u"timestamp"); break;
    case GF_TYPE_BLOB: lstrcpyW(word, u"blob"); break;
    case GF_TYPE_DECIMAL: qx_snprintfW(word, 32, u"decimal(%d)", (int)col->decimals); break;
    case GF_TYPE_REAL: lstrcpyW(word, u"real"); break;
    case GF_TYPE_LONG: lstrcpyW(word, u"long"); break;
    case GF_TYPE_ULONG: lstrcpyW(word, u"ulong"); break;
    default: lstrcpyW(word, u"?"); break;
  }
  gfAnswerText(d, word);
}

/* The attributes of the data-model column: -1 when the keyword is none of them. */
static int describe_data_column(GFDescribeContext* d, int16_t id, int column) {
  const GFColumn* col = &d->control->table->columns[column];
  switch (id) {
    case GFKW_COL_COMPUTE: answer_source(d, col->compute_root, col->compute); return 0;
    case GFKW_COL_DBNAME: gfAnswerText(d, col->dbname ? col->dbname : u"?"); return 0;
    case GFKW_COL_INITIAL: gfAnswerText(d, col->initial ? col->initial : u"null"); return 0;
    case GFKW_COL_VALIDATION: answer_source(d, col->validation, col->validation_text); return 0;
    case GFKW_COL_VALIDATIONMSG:
      answer_source(d, col->validation_msg, col->validation_msg_text);
      return 0;
    case GFKW_COL_VALUES: {
      WCHAR* text = gfCodeTableText(d, column);
      if (gfTextFailed(d->capacity)) return 1;
      gfAnswerText(d, text ? text : u"?");
      vm_mem_free(d->out_heap, text);
      return 0;
    }
    case GFKW_COL_KEY: gfAnswerYesNo(d, col->flags & GF_COL_KEY); return 0;
    case GFKW_COL_UPDATE: gfAnswerYesNo(d, col->flags & GF_COL_UPDATE); return 0;
    case GFKW_COL_IDENTITY: gfAnswerYesNo(d, col->flags & GF_COL_IDENTITY); return 0;
    case GFKW_COL_CRITERIA_DIALOG: gfAnswerYesNo(d, col->flags & GF_COL_CRITERIA_DIALOG); return 0;
    case GFKW_COL_UPDATEWHERECLAUSE: gfAnswerYesNo(d, !(col->flags & GF_COL_NO_WHERE)); return 0;
    case GFKW_COL_COLTYPE: answer_coltype(d, col); return 0;
    case GFKW_COL_TYPE: gfAnswerText(d, u"column"); return 0;
    case GFKW_COL_ID: gfAnswerNumber(d, column); return 0;
    default: return GF_NOT_AN_ATTRIBUTE;
  }
}

/* ---- Edit-style attributes --------------------------------------------------------------- */

/* A keyword of an edit style's prefix: -1 when the keyword is none, else 0 or 1. */
static int describe_edit_style(GFDescribeContext* d, GFColumnObject* o, int16_t id,
                               const WCHAR* attribute) {
  switch (id) {
    case GFKW_COL_EDIT_STYLE: {
      const GFEditStyleDesc* style = o ? gfEditStyleOf(o->edit_style) : nullptr;
      gfAnswerText(d, style ? style->word : u"?");
      return 0;
    }
    case GFKW_COL_EDIT_NAME: gfAnswerText(d, o && o->edit_name ? o->edit_name : u"?"); return 0;
    case GFKW_COL_EDIT_LIMIT: case GFKW_COL_DDLB_LIMIT: case GFKW_COL_DDGF_LIMIT:
      if (o) gfAnswerNumber(d, o->limit);
      else gfAnswerText(d, u"?");
      return 0;
    case GFKW_COL_EDITMASK_USEFORMAT:     /* whatever the style; nothing without an object */
      if (o) gfAnswerYesNo(d, o->edit_style & GF_ES_MASK_USEFORMAT);
      return 0;
    case GFKW_COL_EDIT_IMEMODE: case GFKW_COL_DDLB_IMEMODE: case GFKW_COL_DDGF_IMEMODE:
    case GFKW_COL_EDITMASK_IMEMODE:
      return 0;                           /* nothing appended */
    default: break;
  }
  const WCHAR* word = nullptr;
  const GFEditStyleDesc* style = gfEditStyleOfPath(attribute, &word);
  if (!style) return GF_NOT_AN_ATTRIBUTE;
  if (!o || gfEditStyleOf(o->edit_style) != style) {
    gfAnswerText(d, u"?");
    return 0;
  }
  if (!qx_strcmpW(word, u"case")) {
    uint32_t w = o->edit_style;
    gfAnswerText(d, w & style->case_upper ? u"upper" : w & style->case_lower ? u"lower" : u"any");
    return 0;
  }
  const void* at = nullptr;
  if (const GFAttrDesc* row = gfDescribeFindRow(style->options, o, attribute, &at)) {
    gfAnswerYesNo(d, gfAttrGetInt(row, at));
    return 0;
  }
  /* the rest reads the style's settings record (none: "?") */
  const void* settings = o->edit_settings;
  if (!qx_strcmpW(word, u"inputeditmode")) {
    if (style->code == GF_EDIT_DDLB || settings) gfAnswerNumber(d, o->input_mode);
    else gfAnswerText(d, u"?");
    return 0;
  }
  if (!qx_strcmpW(word, u"columns")) {      /* radiobuttons.columns */
    gfAnswerNumber(d, o->limit);
    return 0;
  }
  if (!settings) {
    gfAnswerText(d, u"?");
    return 0;
  }
  if (style->code == GF_EDIT_CHECKBOX) {
    const GFCheckboxSettings* s = (const GFCheckboxSettings*)settings;
    const WCHAR* text = !qx_strcmpW(word, u"text") ? s->text
                        : !qx_strcmpW(word, u"on") ? s->on
                        : !qx_strcmpW(word, u"off") ? s->off
                                                  : s->other;
    gfAnswerText(d, text ? text : u"?");
    return 0;
  }
  if (style->code == GF_EDIT_DDGF && !qx_strcmpW(word, u"lines")) {
    gfAnswerNumber(d, ((const GFDdgfSettings*)settings)->lines);
    return 0;
  }
  const GFAttrDesc* row = gfDescribeFindRow(&gfColumnRows, o, attribute, &at);
  if (!row || !at) {
    gfAnswerText(d, u"?");
    return 0;
  }
  if (row->form == GF_AF_ATTR) gfAnswerAttr(d, (const GFAttrValue*)gfAttrGetPtr(row, at));
  else if (row->form == GF_AF_BOOL) gfAnswerYesNo(d, gfAttrGetInt(row, at));
  else if (row->form == GF_AF_INT) gfAnswerNumber(d, gfAttrGetInt(row, at));
  else if (id == GFKW_COL_EDITMASK_SPINRANGE) {
    const WCHAR* range = (const WCHAR*)gfAttrGetPtr(row, at);
    if (range) gfAnswerEscaped(d, range);
    else gfAnswerText(d, u"?");
  } else {
    const WCHAR* text = (const WCHAR*)gfAttrGetPtr(row, at);
    gfAnswerText(d, text ? text : u"?");
  }
  return 0;
}

/* ---- The column reader ---------------------------------------------------------------------- */

/* Attributes of the column object read through its rows, with the form of each. */
static int answer_object_row(GFDescribeContext* d, GFColumnObject* o, const WCHAR* name,
                             int form) {
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(&gfColumnRows, o, name, &at);
  if (!row) return 1;
  switch (form) {
    case 'a': gfAnswerAttr(d, (const GFAttrValue*)gfAttrGetPtr(row, at)); break;
    case 't': {
      const WCHAR* text = (const WCHAR*)gfAttrGetPtr(row, at);
      gfAnswerText(d, text ? text : u"?");
      break;
    }
    case 'f': gfAnswerFlag(d, gfAttrGetInt(row, at)); break;
    default: gfAnswerYesNo(d, gfAttrGetInt(row, at)); break;
  }
  return 0;
}

/*
** Answers attribute of column number column: object is its column object, or NULL when
** the item named a data-model column that no drawing object of that name shows (then the
** object's attributes answer "?", or what the keyword's rule says).
*/
int gfDescribeColumn(GFDescribeContext* d, GFObject* object, const WCHAR* attribute, int column) {
  GFColumnObject* o = object && object->type == GF_OBJ_COLUMN ? (GFColumnObject*)object : nullptr;
  GFTable* t = d->control->table;
  if (!t || column < 1 || column >= t->column_count) return 1;
  if (o) {
    int r = gfDescribeGroup(d, o, &gfColumnRows, gfKwBackground, gfKwBackgroundCount, attribute);
    if (r < 0) r = gfDescribeGroup(d, o, &gfColumnRows, gfKwFont, gfKwFontCount, attribute);
    if (r >= 0) return r;
  }
  int16_t id = gfKeywordLookup(attribute, gfKwColumn, gfKwColumnCount);
  if (id < 0) return 1;
  int r = describe_data_column(d, id, column);
  if (r >= 0) return r;
  r = describe_edit_style(d, o, id, attribute);
  if (r >= 0) return r;
  bool rich = d->control->processing == GF_STYLE_RICHTEXT;
  switch (id) {
    case GFKW_COL_ROW_IN_DETAIL: case GFKW_COL_CROSSTAB_REPEAT: return 1;
    case GFKW_COL_WIDTH_AUTOSIZE: case GFKW_COL_LINEREMOVE: case GFKW_COL_MULTILINE:
      if (!rich) return 1;
      break;
    case GFKW_COL_NAME: {
      const WCHAR* name = o && o->name ? o->name : t->columns[column].name;
      gfAnswerText(d, name ? name : u"?");
      return 0;
    }
    case GFKW_COL_VISIBLE:
      if (!o) gfAnswerText(d, u"0");
      else if (o->visible) gfAnswerAttr(d, o->visible);
      else gfAnswerText(d, u"1");
      return 0;
    case GFKW_COL_CRITERIA_REQUIRED: case GFKW_COL_CRITERIA_OVERRIDE_EDIT:
      if (!o) return 0;                   /* nothing appended */
      break;
    case GFKW_COL_ATTRIBUTES:
      gfDescribeAttrNames(d, gfKwColumn, gfKwColumnCount, 1);
      gfDescribeAttrNames(d, gfKwBackground, gfKwBackgroundCount, 0);
      gfDescribeAttrNames(d, gfKwFont, gfKwFontCount, 0);
      return 0;
    default: break;
  }
  if (!o) {
    gfAnswerText(d, u"?");
    return 0;
  }
  switch (id) {
    case GFKW_COL_BAND: gfDescribeBandName(d, o); return 0;
    case GFKW_COL_SLIDEUP: return gfDescribeCommon(d, o, attribute) < 0;
    case GFKW_COL_PROTECT:
      if (o->protect) gfAnswerAttr(d, o->protect);
      else gfAnswerText(d, u"0");
      return 0;
    case GFKW_COL_TABSEQUENCE:
      gfAnswerNumber(d, o->tab_sequence == GF_TAB_NONE ? 0 : o->tab_sequence);
      return 0;
    case GFKW_COL_ACCELERATOR: {
      WCHAR one[2] = {(WCHAR)o->accelerator, 0};
      gfAnswerText(d, o->accelerator ? one : u"?");
      return 0;
    }
    case GFKW_COL_X: case GFKW_COL_Y: case GFKW_COL_WIDTH: case GFKW_COL_HEIGHT:
    case GFKW_COL_COLOR: case GFKW_COL_FORMAT: case GFKW_COL_ALIGNMENT: case GFKW_COL_POINTER:
    case GFKW_COL_TAG: case GFKW_COL_HTML_LINK: case GFKW_COL_HTML_LINKTARGET:
    case GFKW_COL_HTML_VALUEISHTML: case GFKW_COL_HTML_APPENDEDHTML:
      return answer_object_row(d, o, attribute, 'a');
    case GFKW_COL_BORDER: return answer_object_row(d, o, u"border", 'a');
    case GFKW_COL_HTML_LINKARGS: return answer_object_row(d, o, attribute, 't');
    case GFKW_COL_RESIZEABLE: case GFKW_COL_MOVEABLE: case GFKW_COL_RIGHTTOLEFT:
    case GFKW_COL_HIDESNAKED: case GFKW_COL_WIDTH_AUTOSIZE:
      return answer_object_row(d, o, attribute, 'f');
    case GFKW_COL_SLIDELEFT: case GFKW_COL_HEIGHT_AUTOSIZE: case GFKW_COL_BITMAPNAME:
    case GFKW_COL_LINEREMOVE: case GFKW_COL_MULTILINE: case GFKW_COL_CRITERIA_REQUIRED:
    case GFKW_COL_CRITERIA_OVERRIDE_EDIT:
      return answer_object_row(d, o, attribute, 'y');
    default: return 1;
  }
}
