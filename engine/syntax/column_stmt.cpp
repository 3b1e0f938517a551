/* column_stmt.cpp - the column statement: a column object shows one table column, chosen
 * by ID, with one of six edit styles (edit, drop-down list, checkbox, radio buttons,
 * drop-down Gridform, edit mask) whose options go into the edit-style word and record. */
#include <string.h>

#include "data/data.h"
#include "expr/expr.h"
#include "syntax/object_read.h"

/* What the column reader keeps beside the draft while it reads (the draft's owner). */
struct ColumnDraft {
  GFObjectDraft& d;
  uint32_t styles_seen = 0;               /* GF_EDIT_* of the style keywords read */
  int32_t order[GF_DRAFT_IDS];            /* when each keyword was last read (1, 2, ...): set
                                             for the keywords seen, the others undefined */
  int32_t reads = 0;
  int format_type = 0;                    /* data type of FORMAT, from the ID read before it */
  int edit_format_type = 0;               /* data type of EDIT.FORMAT */

  explicit ColumnDraft(GFObjectDraft& draft) : d(draft) { draft.owner = this; }
};

/* ---- Edit-style keywords --------------------------------------------------------------- */

/* The keywords of the column statement, as the keyword list gives them. */
struct ColumnKeyword {
  const WCHAR* text;                      /* upper case */
  int16_t id;
};
#define COLUMN_K(text, id, listed) {text, id},
#define COLUMN_V(text, id, value, listed) {text, id},
static constexpr ColumnKeyword column_keywords[] = {GF_KW_COLUMN(COLUMN_K, COLUMN_V)};
#undef COLUMN_K
#undef COLUMN_V

/* Whether keyword (upper case) starts with prefix (lower case). */
static constexpr bool has_prefix(const WCHAR* keyword, const WCHAR* prefix) {
  for (; *prefix; keyword++, prefix++)
    if (*keyword != *prefix && *keyword != *prefix - (u'a' - u'A')) return false;
  return true;
}

/* The style (GF_EDIT_*) whose prefix keyword id has; 0 for the keywords of no style. */
static constexpr uint32_t style_of(int16_t id) {
  for (const ColumnKeyword& k : column_keywords)
    if (k.id == id)
      for (const GFEditStyleDesc& s : gfEditStyles)
        if (has_prefix(k.text, s.prefix)) return s.code;
  return 0;
}

/* Whether id is a style's IMEMODE or INPUTEDITMODE. */
static constexpr bool is_input_mode(int16_t id) {
  for (const GFEditStyleDesc& s : gfEditStyles)
    if (id == s.ime_keyword || id == s.input_keyword) return true;
  return false;
}

/* The value type a display format of a table column's values carries. */
static int value_type_of_column(const GFColumn* column) {
  switch (column->type) {
    case GF_TYPE_CHAR: return 1;
    case GF_TYPE_NUMBER: case GF_TYPE_DECIMAL: case GF_TYPE_REAL: case GF_TYPE_LONG:
    case GF_TYPE_ULONG:
      return 2;
    case GF_TYPE_DATETIME: return 3;
    case GF_TYPE_DATE: return 4;
    case GF_TYPE_TIME: return 5;
    default: return 1;
  }
}

/* The table column that the ID read so far names; entry 0 when there is none yet or it is
 * out of range (that is refused when the statement ends). */
static const GFColumn* column_so_far(GFParseContext* context, const GFObjectDraft* d) {
  GFTable* table = context->control->table;
  int32_t id = d->seen[GFKW_COL_ID] ? d->num[GFKW_COL_ID] : 0;
  if (id < 0 || id >= table->column_count) id = 0;
  return &table->columns[id];
}

/* What a keyword does to the styles seen: the styles seen that refuse it and the style it
 * marks as seen. */
struct StyleRule {
  uint32_t conflicts;
  uint32_t marks;
};

/* The rules by keyword id, made from the style ranges as the program is built (see
 * check_column_keyword). */
struct StyleRules {
  StyleRule by_id[GF_DRAFT_IDS] = {};
  constexpr StyleRules() {
    for (int16_t id = 0; id < GF_DRAFT_IDS; id++) {
      uint32_t style = style_of(id);
      if (!style || id == GFKW_COL_EDIT_NAME || id == GFKW_COL_EDITMASK_USEFORMAT) continue;
      uint32_t conflicts;
      if (is_input_mode(id)) conflicts = GF_EDIT_CHECKBOX | GF_EDIT_RADIO;
      else if (id == GFKW_COL_EDITMASK_SPININCR || id == GFKW_COL_EDITMASK_SPINRANGE) conflicts = 0;
      else conflicts = ~style;
      by_id[id] = {conflicts, style};
    }
  }
};

/* The data type of FORMAT or EDIT.FORMAT; 1 when EDIT.FORMAT comes before an ID. Kept out
 * of line: the check of every other keyword then needs no registers saved. */
[[gnu::noinline]] static int note_format(GFParseContext* context, ColumnDraft* cd, int16_t id) {
  GFObjectDraft* draft = &cd->d;
  if (id == GFKW_COL_FORMAT) cd->format_type = value_type_of_column(column_so_far(context, draft));
  if (id == GFKW_COL_EDIT_FORMAT) {
    if (!draft->seen[GFKW_COL_ID]) {
      gfSyntaxReason(context, u"edit.format needs the column's id given before it");
      return 1;
    }
    cd->edit_format_type = value_type_of_column(column_so_far(context, draft));
  }
  return 0;
}

/*
** Before each value: style keywords must not mix styles. A keyword of one style is refused
** when another style was seen, except that the input-mode keywords conflict only with
** checkbox and radio buttons, and the spin keywords with nothing; EDIT.NAME and
** EDITMASK.USEFORMAT neither conflict nor mark a style. Formats take their data type from
** the ID read so far; EDIT.FORMAT needs an ID before it.
*/
static int check_column_keyword(GFParseContext* context, GFObjectDraft* draft, int16_t id) {
  static constexpr StyleRules rules;
  ColumnDraft* cd = (ColumnDraft*)draft->owner;
  cd->order[id] = ++cd->reads;
  if ((id == GFKW_COL_FORMAT || id == GFKW_COL_EDIT_FORMAT) && note_format(context, cd, id))
    return 1;
  const StyleRule& rule = rules.by_id[id];
  if (cd->styles_seen & rule.conflicts) {
    const WCHAR* name = nullptr;
    for (int16_t i = 0; i < gfKwColumnCount && !name; i++)
      if (gfKwColumn[i].id == id) name = gfKwColumn[i].keyword;
    gfSyntaxReason(context, u"a column takes one edit style, and another was given before", name);
    return 1;
  }
  cd->styles_seen |= rule.marks;
  return 0;
}

/* ---- Option bits ------------------------------------------------------------------------ */

/* The option bits of a style's rows (syntax/attr_tables.h): each as given, else its
 * default. */
static uint32_t option_bits(const ColumnDraft* cd, const GFAttrTable& options) {
  uint32_t word = 0;
  for (int i = 0; i < options.count; i++) {
    const GFAttrDesc* row = &options.rows[i];
    bool on = cd->d.seen[row->id] ? cd->d.num[row->id] != 0 : row->dflt != 0;
    if (on) word |= row->bit;
  }
  return word;
}

/* The style's CASE bits: upper or lower as its CASE keyword says; 0 for a style without. */
static uint32_t case_bits(const ColumnDraft* cd, const GFEditStyleDesc* style) {
  if (style->case_keyword < 0) return 0;
  int32_t c = cd->d.num[style->case_keyword];
  return c == 1 ? style->case_upper : c == 2 ? style->case_lower : 0;
}

/* The last given of an IMEMODE / INPUTEDITMODE pair; 0 when neither was given. */
static int16_t input_mode(const ColumnDraft* cd, int16_t a, int16_t b) {
  if (!cd->d.seen[a] && !cd->d.seen[b]) return 0;
  int16_t id = !cd->d.seen[b] || (cd->d.seen[a] && cd->order[a] > cd->order[b]) ? a : b;
  return (int16_t)cd->d.num[id];
}

/* ---- Checkbox code table ------------------------------------------------------------- */

/* Appends text with every "/" doubled. */
static void append_doubled(GFParseContext* context, WCHAR** buf, int32_t* cap, int32_t* len,
                           const WCHAR* text) {
  for (const WCHAR* p = text ? text : u""; *p; p++) {
    gfTextAppendChar(context->heap, 0, buf, cap, len, *p);
    if (*p == u'/') gfTextAppendChar(context->heap, 0, buf, cap, len, u'/');
  }
}

WCHAR* gfCheckboxCodeTable(GFParseContext* context, const WCHAR* text, const WCHAR* on,
                           const WCHAR* off, const WCHAR* other) {
  WCHAR* buf = nullptr;
  int32_t cap = 0, len = 0;
  const WCHAR* values[3] = {on, off, other};
  for (int i = 0; i < 3; i++) {
    if (i == 2 && !other) break;
    if (i > 0) gfTextAppendChar(context->heap, 0, &buf, &cap, &len, u'/');
    append_doubled(context, &buf, &cap, &len, text);
    gfTextAppendChar(context->heap, 0, &buf, &cap, &len, u'\t');
    append_doubled(context, &buf, &cap, &len, values[i]);
  }
  if (gfTextFailed(cap)) {
    vm_mem_free(context->heap, buf);
    return nullptr;
  }
  return buf;
}

/* ---- Building the edit style ------------------------------------------------------------ */

/* The style the statement chose: of the styles its keywords named, the first by
 * precedence; edit when they named none. */
static const GFEditStyleDesc* chosen_style(uint32_t seen) {
  const GFEditStyleDesc* chosen = gfEditStyleOf(GF_EDIT_EDIT);
  for (const GFEditStyleDesc& s : gfEditStyles)
    if ((seen & s.code) && s.precedence < chosen->precedence) chosen = &s;
  return chosen;
}

/* The style's settings record as o's record, zero-filled and with the members its rows
 * build from the draft; NULL when out of memory. */
static void* new_settings(GFParseContext* context, const GFObjectDraft* d,
                          const GFEditStyleDesc* style, GFColumnObject* o) {
  void* s = vm_mem_alloc(context->heap, style->settings_size, 0);
  if (s) {
    memset(s, 0, style->settings_size);
    gfBuildRows(context, d, style->settings, s);
  }
  o->edit_settings = s;
  return s;
}

/* The checkbox's record from its texts, and the code table made from them as the column's
 * values text; 0, or 1 when a text is missing or memory ran out. */
static int build_checkbox(GFParseContext* context, const GFObjectDraft* d, GFColumnObject* o,
                          GFColumn* column) {
  const WCHAR* text = d->text[GFKW_COL_CHECKBOX_TEXT];
  const WCHAR* on = d->text[GFKW_COL_CHECKBOX_ON];
  const WCHAR* off = d->text[GFKW_COL_CHECKBOX_OFF];
  const WCHAR* other = d->text[GFKW_COL_CHECKBOX_OTHER];
  if (!text || !on || !off) return 1;
  GFCheckboxSettings* s = vm_mem_new<GFCheckboxSettings>(context->heap, 0);
  if (!s) return 1;
  s->text = d->text[GFKW_COL_CHECKBOX_TEXT];
  s->on = d->text[GFKW_COL_CHECKBOX_ON];
  s->off = d->text[GFKW_COL_CHECKBOX_OFF];
  s->other = d->text[GFKW_COL_CHECKBOX_OTHER];
  if (other) o->edit_style |= GF_ES_CHECKBOX_OTHER;
  WCHAR* table = gfCheckboxCodeTable(context, text, on, off, other);
  if (!table) return 1;
  vm_mem_free(context->heap, column->values);
  column->values = table;
  o->edit_settings = s;
  return 0;
}

/*
** Fills the edit-style word, limit, input mode and record of o from the chosen style's row:
** its code, its options as given or by default, its CASE, LIMIT and input-mode keywords and
** its settings rows; then what is the style's own. 0, or 1 on an error.
*/
static int build_edit_style(GFParseContext* context, const ColumnDraft* cd, GFColumnObject* o,
                            GFColumn* column) {
  const GFObjectDraft* d = &cd->d;
  const GFEditStyleDesc* style = chosen_style(cd->styles_seen);
  o->edit_style = style->code | option_bits(cd, *style->options) | case_bits(cd, style);
  if (style->limit_keyword >= 0) o->limit = (int16_t)d->num[style->limit_keyword];
  if (style->ime_keyword >= 0) o->input_mode = input_mode(cd, style->ime_keyword, style->input_keyword);
  if (style->settings && !new_settings(context, d, style, o)) return 1;
  switch (style->code) {
    case GF_EDIT_RADIO:                   /* one column unless given */
      if (!d->seen[style->limit_keyword]) o->limit = 1;
      return 0;
    case GF_EDIT_CHECKBOX:
      return build_checkbox(context, d, o, column);
    case GF_EDIT_DDGF: {
      auto* s = (GFDdgfSettings*)o->edit_settings;
      if (!s->name || !s->display_column || !s->data_column) return 1;
      int32_t lines = d->num[GFKW_COL_DDGF_LINES];
      if (lines < INT16_MIN) return 1;
      s->lines = lines > GF_LIMIT_MAX ? 0 : (int16_t)lines;
      return 0;
    }
    case GF_EDIT_MASK:                    /* the limit is the spin increment */
      o->limit = ((const GFEditMaskSettings*)o->edit_settings)->spin_increment;
      return 0;
    case GF_EDIT_EDIT: {
      auto* s = (GFEditSettings*)o->edit_settings;
      s->format = gfTypeFormat(context, d->attr[GFKW_COL_EDIT_FORMAT], cd->edit_format_type);
      if (o->edit_style & GF_ES_EDIT_VALIDATECODE) o->edit_style |= GF_ES_EDIT_CODETABLE;  /* validating uses it */
      return 0;
    }
    default:
      return 0;
  }
}

/* ---- The statement --------------------------------------------------------------------- */

/*
** COLUMN(...): refused before any attribute when no table statement came first. The
** texts that waited for the table are compiled first, so that the table columns' types
** are final. ID must name a table column; the band defaults to detail and the name to the
** table column's name.
*/
int16_t gfParseColumn(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out) {
  *out = nullptr;
  GFControl* control = context->control;
  GFTable* table = control->table;
  if (!table) return 1;
  if (context->columns_pending) gfCompilePendingAttrs(context);
  bool rich = control->processing == GF_STYLE_RICHTEXT;
  GFDraftHold hold(context);
  if (!hold.get()) return 1;              /* out of memory */
  ColumnDraft column_draft(*hold.get());
  ColumnDraft* cd = &column_draft;
  GFObjectDraft* d = &cd->d;
  d->width_unit = rich ? GF_UNIT_NONE : GF_UNIT_HORIZONTAL;
  int16_t failed = 1;
  GFColumnObject* o = nullptr;
  do {
    if (gfReadObjectDraft(context, d, type, check_column_keyword)) break;
    int32_t id = d->num[GFKW_COL_ID];
    if (!d->seen[GFKW_COL_ID] || id < 1 || id >= table->column_count) break;
    int32_t row = d->seen[GFKW_COL_ROW_IN_DETAIL] ? d->num[GFKW_COL_ROW_IN_DETAIL] : 1;
    if (row < 1 || row > control->rows_per_detail) break;
    if (!rich && !(d->header.x && d->header.y && d->header.height && d->header.width)) break;
    const WCHAR* accelerator = d->text[GFKW_COL_ACCELERATOR];
    if (accelerator && lstrlenW(accelerator) != 1) break;
    GFColumn* column = &table->columns[id];
    if (!d->header.name && column->name && !(d->header.name = vm_mem_strdup(context->heap, column->name, 0)))
      break;
    o = (GFColumnObject*)gfBuildObject(context, d);
    if (!o) break;
    if (!column->object) column->object = o;
    o->column_id = (int16_t)id;
    o->row_in_detail = row - 1;
    if (column->compute_root && column->compute_root->kind == GF_ATTR_BITMAP)
      o->column_flags |= GF_CF_BITMAPNAME;
    o->accelerator = accelerator ? (int16_t)accelerator[0] : 0;
    if (rich) {
      if (gfAddRichTextColumn(context, o)) break;
    } else {
      gfAddObjectToBand(context, d->band ? d->band : control->detail_band, o,
                        gfRightEdge(d->header.x, d->header.width));
    }
    GFAttrValue* format = d->attr[GFKW_COL_FORMAT];
    o->format = format ? gfTypeFormat(context, format, cd->format_type)
                       : gfDefaultFormatAttr(context, value_type_of_column(column));
    if (!o->format) break;                /* the default format could not be made */
    int32_t tab = d->seen[GFKW_COL_TABSEQUENCE] ? d->num[GFKW_COL_TABSEQUENCE] : GF_TAB_NONE;
    o->tab_sequence = (int16_t)(tab == 0 || column->compute ? GF_TAB_NONE : tab);
    if (build_edit_style(context, cd, o, column)) break;
    failed = 0;
  } while (false);
  if (!failed) *out = o;
  return failed;
}
