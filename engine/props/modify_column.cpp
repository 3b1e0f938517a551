/* modify_column.cpp - Modify of columns: the column object drawn in a band (position, look,
 * flags, edit style and its options, read in the form of the column's descriptor rows) and
 * the table column behind it (database name, initial value, key and update flags,
 * validation, code table). #n.attribute addresses table column n; a table column without a
 * column object takes only the table-column keywords. */
#include <string.h>

#include "edit/edit.h"
#include "props/describe_internal.h"
#include "props/modify.h"
#include "qxrtc25.h"
#include "syntax/attr_tables.h"
#include "view/layout.h"
#include "view/view.h"

namespace {

/* Releases the settings record of the object's style with what it holds: the roots and
 * texts of its settings rows, or a checkbox's texts. */
void free_settings(GFModifyContext* m, GFColumnObject* o) {
  void* s = o->edit_settings;
  if (!s) return;
  const GFEditStyleDesc* style = gfEditStyleOf(o->edit_style);
  if (style && style->code == GF_EDIT_CHECKBOX) {
    GFCheckboxSettings* c = (GFCheckboxSettings*)s;
    WCHAR* texts[] = {c->text, c->on, c->off, c->other};
    for (WCHAR* t : texts) vm_mem_free(m->heap, t);
  }
  const GFAttrTable* rows = style ? style->settings : nullptr;
  for (int16_t i = 0; rows && i < rows->count; i++) {
    const GFAttrDesc* row = &rows->rows[i];
    if (row->store != GF_AS_PTR) continue;
    if (row->form == GF_AF_ATTR) gfModifyFreeAttr(m, (GFAttrValue*)gfAttrGetPtr(row, s));
    else vm_mem_free(m->heap, gfAttrGetPtr(row, s));
  }
  vm_mem_free(m->heap, s);
  o->edit_settings = nullptr;
}

/* Switches the object to style (all options cleared, a new settings record holding its
 * rows' defaults) unless it has that style already; false when memory ran out, the object
 * then left as it was. The new record is made before the old one goes, so a failed switch
 * keeps the old style with its record, and a record is never used before it is filled. */
bool switch_style(GFModifyContext* m, GFColumnObject* o, const GFEditStyleDesc* style) {
  bool same = gfEditCode(o->edit_style) == style->code;
  if (same && (!style->settings_size || o->edit_settings)) return true;
  void* fresh = nullptr;
  if (style->settings_size) {
    fresh = vm_mem_alloc(m->heap, style->settings_size, 0);
    if (!fresh) return false;
    memset(fresh, 0, style->settings_size);
    const GFAttrTable* rows = style->settings;
    for (int16_t i = 0; rows && i < rows->count; i++) {
      const GFAttrDesc* row = &rows->rows[i];
      if (row->dflt && (row->form == GF_AF_INT || row->form == GF_AF_BOOL)) gfAttrSetInt(row, fresh, row->dflt);
    }
  }
  if (!same) {
    free_settings(m, o);
    o->edit_style = style->code;
    if (style->code == GF_EDIT_RADIO && o->limit < 1) o->limit = 1;   /* one column at least */
  }
  o->edit_settings = fresh;
  return true;
}

/* The code table of a checkbox column as the reader makes it from the checkbox texts, with
 * text in place of the one that which names (0 text, 1 on, 2 off, 3 other; -1 none); the
 * texts of an object not yet a checkbox are empty. NULL when memory ran out. */
WCHAR* checkbox_table(GFModifyContext* m, GFColumnObject* o, int which, const WCHAR* text) {
  const GFCheckboxSettings* s = gfEditCode(o->edit_style) == GF_EDIT_CHECKBOX
                                    ? (const GFCheckboxSettings*)o->edit_settings : nullptr;
  const WCHAR* texts[4] = {s ? s->text : nullptr, s ? s->on : nullptr, s ? s->off : nullptr,
                           s ? s->other : nullptr};
  if (which >= 0) texts[which] = text;
  for (int i = 0; i < 3; i++)
    if (!texts[i]) texts[i] = u"";
  return gfCheckboxCodeTable(&m->parse, texts[0], texts[1], texts[2], texts[3]);
}

/* Replaces a text member with a new one. */
void replace_text(GFModifyContext* m, WCHAR** slot, WCHAR* text) {
  vm_mem_free(m->heap, *slot);
  *slot = text;
}

/*
** What a row of an edit-mask option or setting does beyond storing its value: a row that
** sets the spin option sets it; the object's mask editor takes the new mask (a root row) or
** spin settings; the current cell is placed again where the row asks or the spin option
** just came on. 0, or 1 when the mask editor refuses the mask.
*/
int mask_effects(GFModifyContext* m, GFColumnObject* o, const GFAttrDesc* row, bool spin_was_on) {
  GFControl* c = m->definition;
  uint32_t e = row->effect;
  if (e & GF_AE_SPIN_ON) o->edit_style |= GF_ES_MASK_SPIN;
  if ((e & GF_AE_MASK_EDITOR) && gfMaskEditorRestyle(c, o, row->form == GF_AF_ATTR)) return 1;
  bool place = (e & GF_AE_PLACE_CELL) || ((e & GF_AE_SPIN_ON) && !spin_was_on);
  if (place && gfWindowState(c) && c->table->current_row >= 0) gfEditorPlace(c, c->table->current_row, 0, 0);
  return 0;
}

/* Stores a value into a row of a style's settings record, switching the object to the
 * style: 0, or 1 failed. */
int settings_row(GFModifyContext* m, GFColumnObject* o, const GFEditStyleDesc* style, const GFAttrDesc* row,
                 int column) {
  int failed = 0;
  switch (row->form) {
    case GF_AF_ATTR: {
      GFAttrValue* v = gfModifyReadValue(m, &failed, row->kind, row->unit);
      if (failed) return 1;
      if (row->kind == GF_ATTR_FORMAT) v->data_kind = m->definition->table->columns[column].type;
      if (!switch_style(m, o, style)) {
        gfModifyFreeAttr(m, v);
        return 1;
      }
      gfModifyReplaceAttr(m, o, (GFAttrValue**)row->slot(o->edit_settings), v);
      return 0;
    }
    case GF_AF_BOOL: {
      int on = gfModifyReadBool(m, &failed);
      if (failed || !switch_style(m, o, style)) return 1;
      gfAttrSetInt(row, o->edit_settings, on);
      return 0;
    }
    case GF_AF_INT: {
      int32_t n = 0;
      if (gfModifyReadInt(m, &n) || n < row->min || n > row->max) return 1;
      if (!switch_style(m, o, style)) return 1;
      gfAttrSetInt(row, o->edit_settings, n);
      return 0;
    }
    case GF_AF_WORD: case GF_AF_TEXT: {
      WCHAR* w = row->form == GF_AF_WORD ? gfModifyReadWord(m) : nullptr;
      WCHAR* text = row->form == GF_AF_WORD ? (w ? vm_mem_strdup(m->heap, w, 0) : nullptr)
                                            : gfModifyReadString(m);
      if (!text) return 1;
      if (style->code == GF_EDIT_DDGF) CharLowerW(text);
      if (!switch_style(m, o, style)) {
        vm_mem_free(m->heap, text);
        return 1;
      }
      replace_text(m, (WCHAR**)row->slot(o->edit_settings), text);
      return 0;
    }
    default:
      return 1;
  }
}

/* A keyword of an edit style: -1 none of them, else 0 or 1 failed. */
int edit_style_keyword(GFModifyContext* m, GFColumnObject* o, int16_t id, const WCHAR* path,
                       int column) {
  switch (id) {
    case GFKW_COL_EDIT_IMEMODE: case GFKW_COL_DDLB_IMEMODE: case GFKW_COL_DDGF_IMEMODE:
    case GFKW_COL_EDITMASK_IMEMODE: {
      int32_t n = 0;
      return gfModifyReadInt(m, &n);   /* read and ignored */
    }
    case GFKW_COL_EDIT_LIMIT: case GFKW_COL_DDLB_LIMIT: case GFKW_COL_DDGF_LIMIT:
    case GFKW_COL_RADIOBUTTONS_COLUMNS: {
      int32_t n = 0;
      if (gfModifyReadInt(m, &n) || n < INT16_MIN) return 1;
      o->limit = (int16_t)(n > GF_LIMIT_MAX ? GF_LIMIT_MAX : n);
      return 0;
    }
    case GFKW_COL_EDIT_NAME: {
      WCHAR* text = gfModifyReadString(m);
      if (!text) return 1;
      replace_text(m, &o->edit_name, text);
      return 0;
    }
    default: break;
  }
  const WCHAR* word = nullptr;
  const GFEditStyleDesc* style = gfEditStyleOfPath(path, &word);
  if (!style) return GF_NOT_AN_ATTRIBUTE;
  /* a column that becomes a drop-down Gridform needs its name and both columns by the end
     of the run (gfModifyCompleteDropDowns) */
  GFColumn* col = &m->definition->table->columns[column];
  const void* at = nullptr;
  if (const GFAttrDesc* row = gfDescribeFindRow(style->options, o, path, &at)) {
    int failed = 0;
    int on = gfModifyReadBool(m, &failed);
    if (failed) return 1;
    /* an object that becomes a checkbox gets the code table of its (empty) texts */
    bool becomes_checkbox =
        style->code == GF_EDIT_CHECKBOX && gfEditCode(o->edit_style) != GF_EDIT_CHECKBOX;
    WCHAR* table = becomes_checkbox ? checkbox_table(m, o, -1, nullptr) : nullptr;
    if ((becomes_checkbox && !table) || !switch_style(m, o, style)) {
      vm_mem_free(m->heap, table);
      return 1;
    }
    if (table) replace_text(m, &col->values, table);
    bool spin_was_on = (o->edit_style & GF_ES_MASK_SPIN) != 0;
    gfAttrSetInt(row, o, on);
    return mask_effects(m, o, row, spin_was_on);
  }
  if (!qx_strcmpW(word, u"case")) {
    if (!style->case_upper) return 1;
    WCHAR* w = gfModifyReadWord(m);
    if (!w) return 1;
    uint32_t set;
    bool edit = style->code == GF_EDIT_EDIT;
    if (!lstrcmpiW(w, u"any") || (edit && !qx_strcmpW(w, u"0"))) set = 0;
    else if (!lstrcmpiW(w, u"upper") || (edit && !qx_strcmpW(w, u"1"))) set = style->case_upper;
    else if (!lstrcmpiW(w, u"lower") || (edit && !qx_strcmpW(w, u"2"))) set = style->case_lower;
    else return 1;
    if (!switch_style(m, o, style)) return 1;
    o->edit_style = (o->edit_style & ~(style->case_upper | style->case_lower)) | set;
    return 0;
  }
  if (!qx_strcmpW(word, u"inputeditmode")) {
    int32_t n = 0;
    if (gfModifyReadInt(m, &n) || n < INT16_MIN || n > INT16_MAX) return 1;
    if (!switch_style(m, o, style)) return 1;
    o->input_mode = (int16_t)n;
    return 0;
  }
  if (style->code == GF_EDIT_CHECKBOX) {
    WCHAR* text = gfModifyReadString(m);
    if (!text) return 1;
    int which = !qx_strcmpW(word, u"text") ? 0 : !qx_strcmpW(word, u"on") ? 1 : !qx_strcmpW(word, u"off") ? 2 : 3;
    WCHAR* table = checkbox_table(m, o, which, text);   /* the code table follows the texts */
    if (!table || !switch_style(m, o, style)) {
      vm_mem_free(m->heap, text);
      vm_mem_free(m->heap, table);
      return 1;
    }
    GFCheckboxSettings* s = (GFCheckboxSettings*)o->edit_settings;
    WCHAR** slots[] = {&s->text, &s->on, &s->off, &s->other};
    replace_text(m, slots[which], text);
    if (which == 3) o->edit_style |= GF_ES_CHECKBOX_OTHER;
    replace_text(m, &col->values, table);
    return 0;
  }
  if (style->code == GF_EDIT_DDGF && !qx_strcmpW(word, u"lines")) {
    int32_t n = 0;
    if (gfModifyReadInt(m, &n) || n < INT16_MIN) return 1;
    if (!switch_style(m, o, style)) return 1;
    ((GFDdgfSettings*)o->edit_settings)->lines = (int16_t)(n > GF_LIMIT_MAX ? 0 : n);
    return 0;
  }
  /* the settings record's own rows */
  const GFAttrTable* rows = style->settings;
  int16_t own = rows ? id : -1;
  const GFAttrDesc* row = rows ? gfAttrFind(rows, own) : nullptr;
  if (!row) return 1;
  bool spin_was_on = (o->edit_style & GF_ES_MASK_SPIN) != 0;
  if (settings_row(m, o, style, row, column)) return 1;
  return mask_effects(m, o, row, spin_was_on);
}

/* Rebuilds the table's key list: the KEY columns without compute text, in column order. */
void rebuild_key_list(GFModifyContext* m, GFTable* t) {
  int16_t* keys = (int16_t*)vm_mem_alloc(m->heap, sizeof(int16_t) * (size_t)t->column_count, 0);
  if (!keys) return;
  int16_t count = 0;
  for (int j = 1; j < t->column_count; j++)
    if ((t->columns[j].flags & GF_COL_KEY) && !t->columns[j].compute) keys[count++] = (int16_t)j;
  vm_mem_free(m->heap, t->key_columns);
  t->key_columns = keys;
  t->key_count = count;
}

/* Sets or clears a column flag from a yes/no value. */
int column_flag(GFModifyContext* m, GFColumn* col, uint16_t bit, bool inverted = false) {
  int failed = 0;
  int on = gfModifyReadBool(m, &failed);
  if (failed) return 1;
  if (inverted) on = !on;
  col->flags = on ? (uint16_t)(col->flags | bit) : (uint16_t)(col->flags & ~bit);
  return 0;
}

/* A table-column keyword: -1 none of them, else 0 or 1 failed. */
int table_column_keyword(GFModifyContext* m, GFColumnObject* o, int16_t id, int column) {
  GFTable* t = m->definition->table;
  GFColumn* col = &t->columns[column];
  switch (id) {
    case GFKW_COL_DBNAME: case GFKW_COL_INITIAL: case GFKW_COL_VALUES: {
      WCHAR* text = gfModifyReadString(m);
      if (!text) return 1;
      replace_text(m, id == GFKW_COL_DBNAME ? &col->dbname
                      : id == GFKW_COL_INITIAL ? &col->initial
                                               : &col->values, text);
      return 0;
    }
    case GFKW_COL_IDENTITY: return column_flag(m, col, GF_COL_IDENTITY);
    case GFKW_COL_UPDATE: return column_flag(m, col, GF_COL_UPDATE);
    case GFKW_COL_KEY:
      if (column_flag(m, col, GF_COL_KEY)) return 1;
      rebuild_key_list(m, t);
      return 0;
    case GFKW_COL_UPDATEWHERECLAUSE:
      if (!o) return 1;
      return column_flag(m, col, GF_COL_NO_WHERE, true);
    case GFKW_COL_CRITERIA_DIALOG: {
      if (column_flag(m, col, GF_COL_CRITERIA_DIALOG)) return 1;
      bool any = false;
      for (int j = 1; j < t->column_count; j++) any = any || (t->columns[j].flags & GF_COL_CRITERIA_DIALOG);
      t->columns[0].flags = any ? (uint16_t)(t->columns[0].flags | GF_COL_CRITERIA_DIALOG)
                                : (uint16_t)(t->columns[0].flags & ~GF_COL_CRITERIA_DIALOG);
      return 0;
    }
    case GFKW_COL_VALIDATION: {
      WCHAR* text = gfModifyReadString(m);
      if (!text) return 1;
      GFAttrValue* rule = nullptr;
      if (*text) {
        WCHAR message[GF_EXPR_ERROR_SIZE] = {0};
        m->symbols->text = text;
        rule = gfCompileAttr(m->symbols, GF_ATTR_ANY, 0, message);
        m->symbols->text = nullptr;
        if (!rule || rule->kind != GF_ATTR_BOOL) {
          gfModifyFreeAttr(m, rule);
          vm_mem_free(m->heap, text);
          return 1;
        }
      }
      gfModifyFreeAttr(m, col->validation);
      col->validation = rule;
      replace_text(m, &col->validation_text, *text ? text : nullptr);
      if (!*text) vm_mem_free(m->heap, text);
      return 0;
    }
    case GFKW_COL_VALIDATIONMSG: {
      int failed = 0;
      GFAttrValue* v = gfModifyReadValue(m, &failed, GF_ATTR_STRING);
      if (failed) return 1;
      bool empty = !v || (v->source && !*v->source);
      gfModifyFreeAttr(m, col->validation_msg);
      col->validation_msg = empty ? nullptr : v;
      if (empty) gfModifyFreeAttr(m, v);
      replace_text(m, &col->validation_msg_text, nullptr);
      return 0;
    }
    default:
      return GF_NOT_AN_ATTRIBUTE;
  }
}

/* The tab position of a column object in the tab order; -1 when it is not in it. */
int tab_position(GFControl* c, const GFObject* object) {
  for (int i = 0; GFObject* item = gfTabItemAt(c, i); i++)
    if (item == object) return i;
  return -1;
}

/*
** The current cell after VISIBLE or PROTECT changed on a column object. A current column
** that the new VISIBLE hides in the current row moves along that row to the first tab
** position, or the second when the first is itself, or off every column when the table has
** fewer than two columns or the order no second position. A new PROTECT places a current
** column again where it is (the placement passes over a protected cell); with no current
** column, a column in the tab order is placed on the first row at its own position. No
** focus event fires: the statements of the run are still being applied.
*/
void follow_current_cell(GFModifyContext* m, GFColumnObject* o, int16_t id) {
  GFControl* c = m->definition;
  GFTable* t = c->table;
  int32_t row = t->current_row;
  int tab = t->current_column;
  bool current = row >= 0 && tab >= 0 && gfTabItemAt(c, tab) == o;
  if (id == GFKW_COL_VISIBLE) {
    if (!current || !o->visible) return;
    GFEvalContext ctx = gfEvalRow(c, row + o->row_in_detail);
    if (gfEvalIntAttr(&ctx, o->visible) != 0) return;
    int next = gfTabItemAt(c, 0) != o ? 0 : 1;
    if (next == 1 && (t->column_count - 1 < 2 || !gfTabItemAt(c, 1))) next = -1;
    gfEditorPlace(c, row, next, 0);
  } else if (current) {
    gfEditorPlace(c, row, tab, 0);
  } else if (tab < 0) {
    int position = tab_position(c, o);
    if (position >= 0) gfEditorPlace(c, 0, position, 0);
  }
}

}  // namespace

/* gfModifyColumn's work: one keyword on a column object or the table column. */
static int modify_column(GFModifyContext* m, GFObject* object, const WCHAR* path, int column) {
  GFControl* c = m->definition;
  GFTable* t = c->table;
  if (!t || column < 1 || column >= t->column_count) return 1;
  GFColumnObject* o = object && object->type == GF_OBJ_COLUMN ? (GFColumnObject*)object : nullptr;
  bool rich = c->processing == GF_STYLE_RICHTEXT;
  if (o && !rich) {
    int r = gfModifyBackground(m, o, &o->background, path);
    if (r < 0) r = gfModifyFont(m, o, &o->font, path);
    if (r >= 0) return r == 1 ? 0 : 1;
  }
  int16_t id = gfKeywordLookup(path, gfKwColumn, gfKwColumnCount);
  if (id < 0) return 1;
  int r = table_column_keyword(m, o, id, column);
  if (r >= 0) return r;
  if (!o) return 1;                       /* the rest needs a column object */
  r = edit_style_keyword(m, o, id, path, column);
  if (r == 0) gfModifyTouchColumn(m, o);  /* its editor is made again by the new style */
  if (r >= 0) return r;
  switch (id) {
    case GFKW_COL_FORMAT: {                /* the format is told the column's type */
      int failed = 0;
      GFAttrValue* v = gfModifyReadValue(m, &failed, GF_ATTR_FORMAT);
      if (failed) return 1;
      v->data_kind = t->columns[column].type;
      gfModifyReplaceAttr(m, o, &o->format, v);
      return 0;
    }
    case GFKW_COL_TABSEQUENCE: {          /* 0 takes the column out of the tab order */
      int32_t n = 0;
      if (c->processing == GF_STYLE_CROSSTAB || gfModifyReadInt(m, &n) || n < INT16_MIN ||
          n > INT16_MAX)
        return 1;
      if (n == 0 && gfModifyAcceptTyped(m, o)) return 1;
      GFObject* current = gfModifyCurrentItem(c);
      o->tab_sequence = n == 0 ? (int16_t)GF_TAB_NONE : (int16_t)n;
      gfSortTabOrder(c);
      if (current == o && n == 0) gfInvalidateObjectRow(c, o, t->current_row, 1);   /* its focus frame */
      gfModifyFollowCurrentCell(m, current);
      return 0;
    }
    case GFKW_COL_ACCELERATOR: {          /* the first character of the text */
      WCHAR* text = gfModifyReadString(m);
      if (!text) return 1;
      o->accelerator = (int16_t)text[0];
      vm_mem_free(m->heap, text);
      return 0;
    }
    default:
      r = gfModifyObjectRow(m, o, path);
      if (r == 0 && (id == GFKW_COL_VISIBLE || id == GFKW_COL_PROTECT)) follow_current_cell(m, o, id);
      return r;
  }
}

int gfModifyColumn(GFModifyContext* m, GFObject* object, const WCHAR* path, int column) {
  int result = modify_column(m, object, path, column);
  GFControl* c = m->definition;
  GFWindowState* state = gfWindowState(c);
  /* a rich-text window draws its input fields itself: it is told to show them anew */
  if (result == 0 && c->processing == GF_STYLE_RICHTEXT && state && state->window)
    SendMessageW(state->window, RTC_REFRESH, 0, 0);
  return result;
}

int gfModifyColumnByNumber(GFModifyContext* m, int* result) {
  VmToken* number = vm_scan_take(m->scanner, VM_TOK_COLNUM);
  if (!number) return 0;
  *result = 1;
  int32_t n = number->length > 6 ? -1 : (int32_t)qx_wtol(number->text);
  vm_token_release(m->heap, number);
  GFTable* t = m->definition->table;
  if (!vm_scan_accept(m->scanner, VM_TOK_DOT) || !t || n < 1 || n >= t->column_count) return 1;
  VmToken* word = vm_scan_take(m->scanner, VM_TOK_IDENT);
  if (!word) return 1;
  WCHAR path[GF_MODIFY_NAME_MAX + 1];
  lstrcpynW(path, word->text, GF_MODIFY_NAME_MAX + 1);
  vm_token_release(m->heap, word);
  CharLowerW(path);
  if (gfModifyExpectEquals(m)) return 1;
  *result = gfModifyColumn(m, t->columns[n].object, path, n);
  if (*result == 0 && m->definition->processing == GF_STYLE_LABEL) m->label_rebuild = 1;
  return 1;
}

int gfModifyCompleteDropDowns(GFModifyContext* m) {
  int reverted = 0;
  const GFEditStyleDesc* edit = gfEditStyleOf(GF_EDIT_EDIT);
  for (GFObject* object : m->touched) {
    auto* o = (GFColumnObject*)object;
    if (gfEditCode(o->edit_style) != GF_EDIT_DDGF) continue;
    auto* s = (const GFDdgfSettings*)o->edit_settings;
    if (s && s->name && *s->name && s->data_column && *s->data_column && s->display_column && *s->display_column)
      continue;
    if (!edit || !switch_style(m, o, edit)) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    reverted++;
  }
  return reverted;
}
