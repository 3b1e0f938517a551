/* accept.cpp - the one gate through which typed text reaches the rows: the text is checked
 * against the column type, the edit style and the validation rule, offered to the script
 * through the item-changed and item-error events, stored as a change of the row and
 * repainted; in query mode the text becomes the criteria of its cell. */
#include <float.h>
#include <math.h>
#include <string.h>

#include <string>

#include "data/data.h"
#include "data/groups.h"
#include "data/update.h"
#include "data/query.h"
#include "edit/editor.h"
#include "expr/expr.h"
#include "model/events.h"
#include "model/objects.h"
#include "view/layout.h"
#include "view/scrolling.h"
#include "view/services.h"
#include "view/view.h"

#define MESSAGE_TEXT_MAX 80                /* characters of the item shown in a message */

static bool is_null_keyword(const WCHAR* text) { return text && lstrcmpiW(text, u"null!") == 0; }

int gfEditStyleRequired(uint32_t style) {
  return gfEditStyleHas(style, &GFEditStyleDesc::required);
}

/* Whether the style word takes an empty text for null. */
static bool style_nil_is_null(uint32_t style) {
  return gfEditStyleHas(style, &GFEditStyleDesc::nil_is_null);
}

/* A text handed to the gate (taken): NULL for the null keyword, and for an empty text when
 * the style takes empty for null. The editor's own text is not converted. */
static WCHAR* given_text(GFControl* control, WCHAR* text, uint32_t style) {
  if (!is_null_keyword(text) && (text[0] || !style_nil_is_null(style))) return text;
  vm_mem_free(control->heap, text);
  return nullptr;
}

/* The text being accepted and its control: while its events run, GETTEXT and the current
 * text answer it (a null text too), never the editor's, until the editor is loaded anew. One
 * window thread: one record. */
struct Accepting {
  GFControl* control;                     /* NULL: no accept runs */
  const WCHAR* text;
  bool held;                              /* the text is answered (not since the editor loaded) */
};
static Accepting accepting;

/* Makes text the one being accepted for control for as long as the scope lasts, and puts
 * back the accept it interrupted after (also when an unwind passes). */
static auto pending_text(GFControl* control, const WCHAR* text) {
  Accepting outer = accepting;
  accepting = Accepting{control, text, true};
  return GFScopeExit([outer](bool) { accepting = outer; });
}

/* Whether control's accepted text is answered now, and which (*text, may be NULL). */
static bool accepted_text(const GFControl* control, const WCHAR** text) {
  if (!control || control != accepting.control || !accepting.held) return false;
  *text = accepting.text;
  return true;
}

bool gfAcceptingText(const GFControl* control, const WCHAR** text) { return accepted_text(control, text); }

void gfAcceptingTextDrop(const GFControl* control) {
  if (control && control == accepting.control) accepting.held = false;
}

WCHAR* gfGettextEditorText(GFControl* control) {
  const WCHAR* text;
  if (accepted_text(control, &text)) return text ? vm_mem_strdup(control->heap, text, 0) : nullptr;
  return control == accepting.control ? nullptr : gfEditorGetText(control);
}

/* The column entry of a column number; NULL outside the table. */
static GFColumn* column_entry(GFControl* control, int column) {
  GFTable* table = control->table;
  return table && column >= 1 && column < table->column_count ? &table->columns[column] : nullptr;
}

/* The message of an item that failed: the column's validation message for the row, else
 * 14034 (required) or 14062 with the item's text. A new heap text. */
static WCHAR* failure_message(GFControl* control, const WCHAR* shown, GFColumn* entry, int32_t row,
                              int required) {
  if (control->flags_a & GF_FA_QUERYMODE) return gfLoadMessage(control->heap, 0, GF_MSG_BAD_CRITERIA);
  if (entry && entry->validation_msg) {
    GFEvalContext ctx = gfEvalRow(control, row);
    WCHAR* text = gfEvalAttrText(&ctx, entry->validation_msg);
    if (entry->validation_msg->expression) {       /* evaluated anew for the next failure */
      vm_mem_free(control->heap, entry->validation_msg->text_cache);
      entry->validation_msg->text_cache = nullptr;
    }
    if (text) return text;
  }
  if (required == GF_ITEM_NOT_A_DATE && entry) {
    WCHAR* forms = gfTypedDateForms(control, entry->type, (const GFColumnObject*)entry->object);
    auto free_forms = gfControlCleanup(control, [&] { vm_mem_free(control->heap, forms); });
    const WCHAR* kind = entry->type == GF_TYPE_TIME ? u"time" : entry->type == GF_TYPE_DATE ? u"date" : u"date and time";
    return gfLoadMessage(control->heap, 0, GF_MSG_NOT_A_DATE, shown, kind, forms);
  }
  if (required) return gfLoadMessage(control->heap, 0, GF_MSG_VALUE_REQUIRED);
  return gfLoadMessage(control->heap, 0, GF_MSG_VALIDATION_FAILED, shown);
}

int16_t gfItemError(GFControl* control, WCHAR* text, GFColumnObject* object, int32_t row, int column,
                    int required) {
  HWND window = gfControlState(control)->window;
  intptr_t answer = 0;
  if (gfEventScripted(control, GFN_ITEMERROR)) {
    auto pending = pending_text(control, text);
    GFScopeExit drop([&](bool unwinding) {
      if (unwinding && gfControlAlive(control)) vm_mem_free(control->heap, text);
    });
    answer = gfNotifyWith(control, GFN_ITEMERROR, row + 1, (intptr_t)object, (intptr_t)text, 0, 0);
  }
  if (answer == 2) return 2;                        /* the caller keeps the text */
  if (answer == 1 || answer == 3) {
    vm_mem_free(control->heap, text);
    return (int16_t)answer;
  }
  WCHAR shown[MESSAGE_TEXT_MAX + 1];
  lstrcpynW(shown, text ? text : u"null!", MESSAGE_TEXT_MAX + 1);
  vm_mem_free(control->heap, text);
  if (gfControlQuiet(control)) return 0;
  WCHAR* message = failure_message(control, shown, column_entry(control, column), row, required);
  auto free_message = gfControlCleanup(control, [&] { vm_mem_free(control->heap, message); });
  gfShowControlError(control, message ? message : shown, GF_MSG_GRIDFORM_ERROR);
  if (window) gfCheckWindowAlive(window);           /* destroyed in the box: unwind (1536) */
  return 0;
}

/* The type check of a non-null text: whether the column type can take it. What a number
 * or date column read is left in *read (*have_read set), so that the value is made from it
 * rather than from the text read again. */
static bool type_accepts(GFControl* control, const GFColumn* entry, const WCHAR* text, GFColumnText* read,
                         bool* have_read) {
  double d = 0;
  switch (entry->type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP:
      return entry->length <= 1 || lstrlenW(text) <= entry->length - 1;
    case GF_TYPE_DECIMAL:                 /* checked as a double, kept as a decimal */
      return gfNumberText(text, &d) != 0;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {   /* typed as the column shows it */
      auto* object = (const GFColumnObject*)entry->object;
      if (object && gfEditCode(object->edit_style) == GF_EDIT_MASK) break;   /* a mask hands its ISO form */
      *have_read = gfReadTypedDate(control, entry->type, object, text, &read->date);
      return *have_read;
    }
    default:
      break;
  }
  int got = gfColumnReadText(entry, text, read);
  if (got != 1) return got < 0;           /* a type without a check takes any text */
  *have_read = true;
  d = read->number;
  switch (entry->type) {
    case GF_TYPE_REAL: {
      float f = (float)d;
      return isfinite(f) && fabs((double)f) - 1.1920928955078125e-07 <= 3.4028234663852886e38;
    }
    case GF_TYPE_LONG:          /* a saturating conversion is valid only at the bound itself */
      return d >= -2147483648.0 && d <= 2147483647.0;
    case GF_TYPE_ULONG:
      return d >= 0.0 && d <= 4294967295.0;
    default:                    /* number, datetime, date, time */
      return true;
  }
}

/* Whether two values of the column's type are the same in the parts the type holds. */
static bool values_equal(const GFColumn* entry, const void* a, const void* b) {
  switch (entry->type) {
    case GF_TYPE_NUMBER: return *(const double*)a == *(const double*)b;
    case GF_TYPE_REAL: return *(const float*)a == *(const float*)b;
    case GF_TYPE_LONG: return *(const int32_t*)a == *(const int32_t*)b;
    case GF_TYPE_ULONG: return *(const uint32_t*)a == *(const uint32_t*)b;
    case GF_TYPE_DECIMAL: return vm_decimal_compare((const VmDecimal*)a, (const VmDecimal*)b) == 0;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      const VmDateTime *x = (const VmDateTime*)a, *y = (const VmDateTime*)b;
      bool date = x->year == y->year && x->month == y->month && x->day == y->day;
      bool time = x->hour == y->hour && x->minute == y->minute && x->second == y->second &&
                  x->microseconds == y->microseconds;
      return entry->type == GF_TYPE_DATE ? date : entry->type == GF_TYPE_TIME ? time : date && time;
    }
    default: return false;
  }
}

/* The value text stands for in the column (made from read when the type check read it),
 * or NULL when it equals the stored item or memory ran out (*no_memory set then). Takes the
 * text (it becomes the value of a char column). */
static void* converted_value(GFControl* control, int32_t row, int column, WCHAR* text,
                             const GFColumnText* read, bool* no_memory) {
  GFTable* table = control->table;
  GFColumn* entry = &table->columns[column];
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[column];
  /* nothing below unwinds: the stored item is released on each way out */
  void* stored = gfItemGet(control->heap, table, column, slot);
  void* value = text;
  if (entry->type == GF_TYPE_CHAR || entry->type == GF_TYPE_TIMESTAMP) {
    if (stored && lstrcmpW((const WCHAR*)stored, text) == 0) {
      vm_mem_free(control->heap, text);
      value = nullptr;
    }
  } else {
    value = read ? gfColumnValueFromRead(control->heap, entry, read, no_memory)
                 : gfColumnValueFromText(control->heap, entry, text, no_memory);
    vm_mem_free(control->heap, text);
    if (value && stored && values_equal(entry, stored, value)) {
      vm_mem_free(control->heap, value);
      value = nullptr;
    }
  }
  gfItemRelease(control->heap, table, column, slot, stored);
  return value;
}

/* Whether a date, time or datetime text from a mask editor is the value form the mask gives
 * for what it read whole (its ISO form, as a masked column shows a value). A date half-typed
 * or impossible comes back as the text shown, which the date reader could still take in
 * another order ("30/02/21" as the year 30, "01/02/20  " as the year 1): that is no value. */
static bool masked_date_whole(GFControl* control, const GFColumn* entry, const GFColumnObject* object,
                              const WCHAR* text) {
  static const int kinds[] = {VM_DT_DATETIME, VM_DT_DATE, VM_DT_TIME};
  VmDateTime value;
  if (vm_datetime_parse(&value, text, kinds[entry->type - GF_TYPE_DATETIME]) != 0) return false;
  WCHAR* form = gfValueToDisplayText(control, &value, entry->type, object);
  bool whole = lstrcmpW(form, text) == 0;
  vm_mem_free(control->heap, form);
  return whole;
}

/* gfValidateItemText; posted: the text is a value's neutral form from a posted page, read by
 * the type alone (an edit mask shapes only what is typed into its editor). */
static void* validate_text(GFControl* control, WCHAR* text, int32_t row, int column, int16_t slot_index,
                           bool posted, int* accepted) {
  *accepted = 1;
  GFColumn* entry = column_entry(control, column);
  GFTable* table = control->table;
  if (!entry || row < 0 || row >= table->buffers[GF_PRIMARY].count) {
    vm_mem_free(control->heap, text);
    return nullptr;
  }
  GFColumnObject* object = (GFColumnObject*)entry->object;
  int required = 0;
  GFColumnText read{};
  bool have_read = false;
  bool failed = text && !type_accepts(control, entry, text, &read, &have_read);
  bool is_date = entry->type == GF_TYPE_DATETIME || entry->type == GF_TYPE_DATE || entry->type == GF_TYPE_TIME;
  bool masked = object && gfEditCode(object->edit_style) == GF_EDIT_MASK;
  if (failed && is_date && !masked) required = GF_ITEM_NOT_A_DATE;
  GFEditorSlot* slot = slot_index >= 0 ? gfEditorSlotAt(control, slot_index) : nullptr;
  if (!failed && text && slot && !posted && gfEditCode(slot->edit_style) == GF_EDIT_MASK &&
      (entry->type == GF_TYPE_DATETIME || entry->type == GF_TYPE_DATE || entry->type == GF_TYPE_TIME))
    failed = !masked_date_whole(control, entry, object, text);
  if (!failed && slot && control->processing != GF_STYLE_RICHTEXT) {
    uint32_t style = slot->edit_style;
    if (!text && gfEditStyleRequired(style)) {
      failed = true;
      required = 1;
    } else if (text && gfEditCode(style) == GF_EDIT_EDIT && (style & GF_ES_EDIT_VALIDATECODE) &&
               entry->code_table && !gfCodeTableFindData(entry->code_table, text)) {
      failed = true;
    }
  }
  if (!failed && entry->validation) {
    size_t failures = vm_failed_allocations();
    {
      auto pending = pending_text(control, text);
      GFEvalContext ctx = gfEvalRow(control, row);
      ctx.accepted_text = text;           /* GETTEXT() is the text judged */
      ctx.accepting = true;
      const GFExprNode* rule = entry->validation->expression ? entry->validation->expression : entry->validation;
      failed = gfEvalBool(rule, &ctx) != 1;
    }
    if (vm_failed_allocations() != failures) {     /* the rule met no memory: no verdict */
      vm_mem_free(control->heap, text);
      *accepted = -1;
      return nullptr;
    }
  }
  if (failed) {
    int16_t answer = gfItemError(control, text, object, row, column, required);
    if (answer == 0 || answer == 1) *accepted = 0;
    if (answer != 2) return nullptr;
  }
  if (!text) return nullptr;
  bool no_memory = false;
  void* value = converted_value(control, row, column, text, have_read ? &read : nullptr, &no_memory);
  if (no_memory) *accepted = -1;
  return value;
}

void* gfValidateItemText(GFControl* control, WCHAR* text, int32_t row, int column, int16_t slot_index,
                         int* accepted) {
  return validate_text(control, text, row, column, slot_index, false, accepted);
}

/* The script's say on a value that passed: the item-changed answer (0 when no script, or
 * when one is already running), with the row-set generation compared around it (a changed
 * generation answers 2). */
static intptr_t item_changed_answer(GFControl* control, GFColumnObject* object, int32_t row,
                                    const WCHAR* text) {
  GFControlState* state = gfControlState(control);
  uint32_t generation = state->change_stamp;
  if ((control->flags_b & GF_FB_ITEM_CHANGING) || !gfEventScripted(control, GFN_ITEMCHANGED)) return 0;
  control->flags_b |= GF_FB_ITEM_CHANGING;
  auto guard = gfControlCleanup(control, [&] { control->flags_b &= ~GF_FB_ITEM_CHANGING; });
  auto pending = pending_text(control, text);
  intptr_t answer = gfNotifyWith(control, GFN_ITEMCHANGED, row + 1, (intptr_t)object, (intptr_t)text, 0, 0);
  return gfControlState(control)->change_stamp != generation ? 2 : answer;
}

/* Redraws what shows the item: the whole control when its size follows its value or its
 * band slides, else the column's dependents in the row. */
static void invalidate_item(GFControl* control, GFColumnObject* object, GFColumn* entry, int32_t row) {
  if (object && ((object->flags & (GF_OF_SIZETODISPLAY | GF_OF_HEIGHT_AUTOSIZE)) ||
                 (object->band && (object->band->slide_state & GF_BAND_HAS_SLIDING))))
    gfInvalidate(control, nullptr, TRUE);
  else
    gfInvalidateDependents(control, entry->dependents, row);
}

/* Lays the rows out again after a row's height followed its new value, and redraws the
 * detail band from that row's top down. */
static void relayout_from_row(GFControl* control, int32_t row) {
  gfLayoutRows(control, nullptr);
  GFRowExt* ext = gfRowExtOf(control, row);
  GFBand* band = control->detail_band;
  GFRect rect{band->left, band->top, band->right, band->bottom};
  if (ext) rect.top = gfToWindowY(control, band, ext->y, 1);
  gfInvalidate(control, &rect, TRUE);
  gfUpdateScrollBars(control);
  gfComputeVisibleRows(control);
}

/* A cell whose value changed, for the other members of its share group to repaint. */
struct SharedCell {
  GFControl* changed;
  int32_t row;
  int column;
};
static void repaint_shared_cell(GFControl* member, void* data) {
  const SharedCell* cell = (const SharedCell*)data;
  if (member == cell->changed || !member->table) return;
  gfInvalidateDependents(member, member->table->columns[cell->column].dependents, cell->row);
}

static void show_changed_item(GFControl* control, GFColumnObject* object, int32_t row, int column);

/* Stores value (taken) as the row's change and brings what depends on it up to date. */
static bool store_item(GFControl* control, GFColumnObject* object, int32_t row, int column, void* value) {
  GFColumn* entry = &control->table->columns[column];
  if (!object) {                          /* a posted value of a column no object shows */
    if (gfRowChangeValue(control, row, column, value) != 0) return false;   /* the value freed */
    gfItemChangedRecalc(control, row, column);
    gfInvalidateDependents(control, entry->dependents, row);
    return true;
  }
  invalidate_item(control, object, entry, row);
  if (gfRowChangeValue(control, row, column, value) != 0) return false;     /* no memory: nothing stored */
  gfItemChangedRecalc(control, row, column);
  show_changed_item(control, object, row, column);
  control->state &= ~GF_ST_EDIT_CHANGED;
  return true;
}

void gfAfterItemSet(GFControl* control, int32_t row, int column) {
  GFWindowState* state = gfWindowState(control);
  GFTable* table = control->table;
  if (!state || !table || column < 1 || column >= table->column_count) return;
  if ((state->style & GF_WS_CALLBACK) && !table->sharers && !table->share_link) return;
  auto* object = (GFColumnObject*)table->columns[column].object;
  /* a column without an object of its own still shows through what reads it (a computed
     field, a graph). While drawing is suspended that waits for the repaint when it resumes,
     except in a control with graphs or ole objects: a graph is built from the rows once and
     kept, so it must be let go now to be built again from the changed rows. */
  bool drawing = !(control->state & GF_ST_REDRAW_OFF) || (control->flags_a & GF_FA_HAS_GRAPH) ||
                 (control->flags_b & GF_FB_HAS_OLE);
  if (drawing) show_changed_item(control, object, row, column);
  GFColumnObject* current = gfCurrentItemObject(control);
  if (current && current->column_id == column && gfCurrentItemRow(control) == row) {
    WCHAR* text = gfCurrentItemText(control);   /* the editor shows the new value */
    if (text) {
      gfEditorSetText(control, text);
      vm_mem_free(control->heap, text);
    }
    control->state &= ~GF_ST_EDIT_CHANGED;
  }
}

/* Shows an item whose value changed (object: its column's object, NULL for none): its
 * dependents in the row, the suppressed repeats of the row and its neighbours, a row that sizes
 * to its values laid out again, and the same cell in the controls sharing the rows. */
static void show_changed_item(GFControl* control, GFColumnObject* object, int32_t row, int column) {
  invalidate_item(control, object, &control->table->columns[column], row);
  if (control->sparse_count > 0) {                  /* suppressed repeats may change */
    /* the row and the next, and the one above, whose grid line below follows whether the
       row repeats it */
    GFRect rect;
    for (int32_t r = row - 1; r <= row + 1; r++)
      if (r >= 0 && gfRowRect(control, &rect, r)) gfInvalidate(control, &rect, TRUE);
  }
  GFBand* band = object ? object->band : nullptr;
  if (band && band == control->detail_band && band->height_autosize &&
      (object->flags & GF_OF_HEIGHT_AUTOSIZE)) {
    relayout_from_row(control, row);
  }
  if (control->table->sharers || control->table->share_link) {
    SharedCell cell{control, row, column};
    gfShareForEachMember(control, repaint_shared_cell, &cell);
    gfShareSyncNested(control);           /* a nested sharer's parent lays its row out again */
  }
}

/* Whether a stored item is null. */
static bool stored_null(GFControl* control, int32_t row, int column) {
  return control->table->buffers[GF_PRIMARY].rows[row]->slots[column].kind() == GF_SLOT_NULL;
}

static int accept_checked(GFControl* control, GFColumnObject* object, int32_t row, int column, WCHAR* given,
                          uint32_t style, bool posted);

int gfAcceptItemText(GFControl* control, WCHAR* text) {
  GFTable* table = control->table;
  auto free_text = gfControlCleanup(control, [&] { vm_mem_free(control->heap, text); });
  if ((control->flags_a & GF_FA_QUERY_SWITCHING) || (control->state & GF_ST_READ_ONLY)) return 1;
  GFColumnObject* object = gfCurrentItemObject(control);
  int32_t row = gfCurrentItemRow(control);
  if (!table || !object || row < 0) return 1;
  int column = object->column_id;
  if (column < 1 || column >= table->column_count) return 1;
  if (control->flags_a & GF_FA_QUERYMODE) {
    WCHAR* given = text;
    text = nullptr;
    return gfAcceptCriteriaText(control, given, column, row);
  }
  GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
  if (!slot) return 1;                              /* no editor: nothing was typed */
  if (table->buffers[GF_PRIMARY].rows[row]->header.status & GF_ROW_DELETED) return 1;
  uint32_t style = slot->edit_style;
  text = text ? given_text(control, text, style) : gfEditorGetText(control);
  if (!(control->state & GF_ST_EDIT_CHANGED)) {    /* nothing typed */
    if (gfEditStyleRequired(style) && stored_null(control, row, column)) {
      int16_t answer = gfItemError(control, nullptr, object, row, column, 1);
      if (answer == 0 || answer == 1) return 0;
    }
    return 1;
  }
  WCHAR* given = text;
  text = nullptr;
  int answer = accept_checked(control, object, row, column, given, style, false);
  return answer < 0 ? 0 : answer;                   /* out of memory: the editor keeps the text */
}

/* What both gates do with a text once it is the item's (taken; NULL for null): checked by
 * validate_text, offered to the item-changed script and stored as a change of the row. A
 * typed text clears the editor's changed mark when it was taken; a posted one leaves the
 * editor alone. 1 accepted or nothing to change, 0 refused, -1 out of memory. */
static int accept_checked(GFControl* control, GFColumnObject* object, int32_t row, int column, WCHAR* given,
                          uint32_t style, bool posted) {
  GFTable* table = control->table;
  auto taken = [&] {
    if (!posted) control->state &= ~GF_ST_EDIT_CHANGED;
  };
  WCHAR* copy = given ? gfEditCopyText(control, given) : nullptr;
  auto free_copy = gfControlCleanup(control, [&] { vm_mem_free(control->heap, copy); });
  int accepted = 1;
  void* value = validate_text(control, given, row, column, object ? object->editor_slot : (int16_t)-1, posted,
                              &accepted);
  if (accepted < 0) return GF_FAILED;
  if (!value) {
    bool clears = !copy && !stored_null(control, row, column) && !gfEditStyleRequired(style) && accepted;
    if (!clears) {
      if (accepted) taken();
      return accepted;
    }
  }
  auto free_value = gfControlCleanup(control, [&] { vm_mem_free(control->heap, value); });
  intptr_t answer = item_changed_answer(control, object, row, copy);
  if (answer == 1) {
    WCHAR* shown = gfValueToDisplayText(control, value, table->columns[column].type, object);
    int16_t error = gfItemError(control, shown, object, row, column, 0);
    if (error == 2) vm_mem_free(control->heap, shown);
    return error == 3 ? 1 : 0;
  }
  if (answer == 2) {
    taken();
    return 1;
  }
  void* stored = value;
  value = nullptr;
  return store_item(control, object, row, column, stored) ? 1 : GF_FAILED;
}

int gfAcceptPostedText(GFControl* control, int32_t row, int column, WCHAR* text) {
  GFTable* table = control->table;
  auto free_text = gfControlCleanup(control, [&] { vm_mem_free(control->heap, text); });
  GFColumn* entry = column_entry(control, column);
  if (!entry || row < 0 || row >= table->buffers[GF_PRIMARY].count) return 0;
  if (table->buffers[GF_PRIMARY].rows[row]->header.status & GF_ROW_DELETED) return 1;
  auto* object = (GFColumnObject*)entry->object;
  GFEditorSlot* slot = object ? gfEditorSlotAt(control, object->editor_slot) : nullptr;
  WCHAR* given = text;
  text = nullptr;
  return accept_checked(control, object, row, column, given, slot ? slot->edit_style : 0, true);
}

int gfAcceptCriteriaText(GFControl* control, WCHAR* text, int column, int32_t row) {
  auto free_text = gfControlCleanup(control, [&] { vm_mem_free(control->heap, text); });
  if (control->flags_a & GF_FA_QUERY_SWITCHING) return 1;
  GFColumn* entry = column_entry(control, column);
  if (!entry) return 1;
  GFColumnObject* object = (GFColumnObject*)entry->object;
  GFEditorSlot* slot = object ? gfEditorSlotAt(control, object->editor_slot) : nullptr;
  uint32_t style = slot ? slot->edit_style : 0;
  if (text) {
    text = given_text(control, text, style);
  } else {
    text = gfEditorGetText(control);
    if (!(control->state & GF_ST_EDIT_CHANGED)) return 1;
  }
  /* an operator word typed alone is a value: quoted */
  static const WCHAR* const operators[] = {u"and", u"or", u"in", u"like"};
  if (text && text[0] && text[0] != u'\'') {
    for (const WCHAR* word : operators) {
      if (lstrcmpiW(text, word) != 0) continue;
      int32_t n = lstrlenW(text);
      WCHAR* quoted = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (size_t)(n + 3), 0);
      if (!quoted) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
      quoted[0] = u'\'';
      memcpy(quoted + 1, text, sizeof(WCHAR) * (size_t)n);
      quoted[n + 1] = u'\'';
      quoted[n + 2] = 0;
      vm_mem_free(control->heap, text);
      text = quoted;
      break;
    }
  }
  int taken = gfQuerySetCriteriaText(control, text, column, row);
  if (taken == GF_CRITERIA_NO_MEMORY) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  if (taken != GF_CRITERIA_ACCEPTED) {
    WCHAR* shown = text ? gfEditCopyText(control, text) : nullptr;
    int16_t answer = gfItemError(control, shown, object, row, column, 0);
    if (answer == 2) vm_mem_free(control->heap, shown);
    if (answer == 0 || answer == 1) return 0;
    if (answer == 3) {
      vm_mem_free(control->heap, text);
      text = nullptr;
    }
  }
  intptr_t answer = item_changed_answer(control, object, row, text);
  if (answer == 1) {
    WCHAR* shown = text;
    text = nullptr;
    return gfItemError(control, shown, object, row, column, 0) == 3 ? 1 : 0;
  }
  if (answer == 2) {
    control->state &= ~GF_ST_EDIT_CHANGED;
    return 1;
  }
  /* the criteria parser stored the text as the cell's item already */
  gfInvalidateDependents(control, entry->dependents, row);
  control->state &= ~GF_ST_EDIT_CHANGED;
  return 1;
}

/* The accept-text message's way into this gate. */
static int accept_open_editor(GFControl* control) { return gfAcceptItemText(control, nullptr); }

void gfInstallAcceptHooks(void) {
  gfSetAcceptTextHook(accept_open_editor);
  gfSetAcceptEditHook(accept_open_editor);
}
