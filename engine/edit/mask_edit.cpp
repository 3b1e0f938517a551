/* mask_edit.cpp - the edit-mask editor kind: the virtual machine's mask control SXEDIT25 as
 * a cell editor. It is made with the column's mask, data kind, spin settings and values,
 * loaded with the item as a typed value, and read back as the value text the accept gate
 * checks. */
#include "data/data.h"
#include "edit/editor.h"
#include "expr/expr.h"
#include "qxvm25_mask.h"
#include "view/painters.h"
#include "view/services.h"

#define MASK_STYLE 0x46000084u            /* child, clipped, multi-line, autohscroll */
#define MASK_TEXT_MAX 50                  /* characters of a number text read */

/* The column of an object; NULL when it names none. */
static GFColumn* column_of(GFControl* control, const GFColumnObject* object) {
  GFTable* table = control->table;
  int id = object ? object->column_id : 0;
  return table && id >= 1 && id < table->column_count ? &table->columns[id] : nullptr;
}

static const GFEditMaskSettings* settings_of(const GFColumnObject* object) {
  return gfEditCode(object->edit_style) == GF_EDIT_MASK ? (const GFEditMaskSettings*)object->edit_settings : nullptr;
}

/* The alignment attribute's constant for no particular row. */
static int32_t alignment_of(GFControl* control, const GFColumnObject* object) {
  if (!object->alignment) return 0;
  GFEvalContext ctx = gfEvalRow(control, -1);
  return gfEvalIntAttr(&ctx, object->alignment);
}

const WCHAR* gfMaskEditorClass(GFControl* control, const GFColumnObject* object, uint32_t, DWORD* style) {
  int32_t alignment = object ? alignment_of(control, object) : 0;
  *style = MASK_STYLE | (alignment == 1 ? ES_RIGHT : alignment == 2 ? ES_CENTER : 0);
  return VM_MASK_CLASS;
}

/* The mask text for a row (-1: no particular row); NULL without a mask. The text is the
 * attribute's cache: copy it before the next evaluation. */
static const WCHAR* mask_text(GFControl* control, const GFColumnObject* object, int32_t row) {
  const GFEditMaskSettings* settings = settings_of(object);
  if (!settings || !settings->mask) return nullptr;
  GFEvalContext ctx = gfEvalRow(control, row);
  return gfEvalStringAttr(&ctx, settings->mask);
}

HWND gfMaskEditorCreate(GFControl* control, GFColumnObject* object, const WCHAR* window_class, DWORD style,
                        int16_t index, const WCHAR* text) {
  const GFEditMaskSettings* settings = settings_of(object);
  GFColumn* column = column_of(control, object);
  uint32_t word = object->edit_style;
  uintptr_t options = ((word & GF_ES_MASK_AUTOSKIP) ? VM_MASK_AUTOSKIP : 0) |
                      ((word & GF_ES_MASK_SPIN) ? VM_MASK_SPIN : 0) |
                      ((word & GF_ES_MASK_READONLY) ? VM_MASK_READONLY : 0) |
                      ((word & GF_ES_MASK_CODETABLE) ? VM_MASK_CODETABLE : 0);
  uintptr_t alignment = (style & ES_RIGHT) ? VM_MASK_RIGHT : (style & ES_CENTER) ? VM_MASK_CENTER : 0;
  VmMaskCreate record{control->heap,
                      0,
                      alignment,
                      mask_text(control, object, -1),
                      gfMaskDataKind(column ? (int)column->type : (int)GF_TYPE_CHAR),
                      text,
                      settings ? settings->spin_range : nullptr,
                      settings ? settings->spin_increment : 0,
                      column ? column->values : nullptr,
                      options};
  return vm_create_window(window_class, u"", style, 0, 0, 0, 0, gfWindowState(control)->window,
                          (HMENU)(intptr_t)(index + GF_EDITOR_ID_BASE), gfLibrary.module, &record);
}

/* The item text as the mask control takes it: a typed value of the column's kind (numbers
 * as doubles; a date that does not read is null; an empty decimal is zero). A new block in
 * the control's heap, or NULL for null. */
static void* typed_value(GFControl* control, const GFColumn* column, const WCHAR* text) {
  switch (column->type) {
    case GF_TYPE_NUMBER: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: {
      WCHAR cut[MASK_TEXT_MAX + 1];
      lstrcpynW(cut, text ? text : u"", MASK_TEXT_MAX + 1);
      double number;
      if (!gfNumberText(cut, &number)) return nullptr;
      auto* block = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      if (!block) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
      *block = number;
      return block;
    }
    case GF_TYPE_DECIMAL: {
      if (!text || !*text) {
        auto* zero = (VmDecimal*)vm_mem_alloc(control->heap, sizeof(VmDecimal), 0);
        if (!zero) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
        vm_decimal_zero(zero);
        return zero;
      }
      WCHAR cut[MASK_TEXT_MAX + 1];
      lstrcpynW(cut, text, MASK_TEXT_MAX + 1);
      return gfColumnValueFromText(control->heap, column, cut);
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
      return text && *text ? gfColumnValueFromText(control->heap, column, text) : nullptr;
    default:
      return text ? vm_mem_strdup(control->heap, text, 0) : nullptr;
  }
}

void gfMaskEditorSetText(GFControl* control, GFEditorSlot* slot, const WCHAR* text) {
  GFColumnObject* object = gfCurrentItemObject(control);
  GFColumn* column = column_of(control, object);
  HWND editor = slot->editor;
  if (!column || !editor) return;
  int kind = gfMaskDataKind(column->type);
  const GFEditMaskSettings* settings = settings_of(object);
  if (!settings || !settings->mask || settings->mask->expression) {
    int32_t row = control->table->current_row + object->row_in_detail;
    vm_mask_set_format(editor, mask_text(control, object, row), kind);
  }
  void* value = typed_value(control, column, text);
  auto free_value = gfControlCleanup(control, [&] { vm_mem_free(control->heap, value); });
  double number = 0;
  const void* given = value;
  if (value && kind == VM_MASK_NUMBER && column->type != GF_TYPE_NUMBER) given = &(number = *(double*)value);
  vm_mask_set_value(editor, given);
}

/* Whether a column type is a date, a time or a datetime. */
static bool date_type(int type) {
  return type == GF_TYPE_DATETIME || type == GF_TYPE_DATE || type == GF_TYPE_TIME;
}

/* A date text read back in the form the display rules give it under a mask (ISO); a text
 * that is not that form stays as typed, for the accept gate to reject: the mask gives the
 * text shown for a date it could not read whole, which the date reader may still take in
 * another order ("01/02/20  " under dd/mm/yyyy as the year 1). */
static WCHAR* date_display_text(GFControl* control, const GFColumnObject* object, const GFColumn* column,
                                WCHAR* text) {
  static const int parse_kinds[] = {VM_DT_DATETIME, VM_DT_DATE, VM_DT_TIME};
  VmDateTime value;
  if (vm_datetime_parse(&value, text, parse_kinds[column->type - GF_TYPE_DATETIME]) != 0) return text;
  WCHAR* display = gfValueToDisplayText(control, &value, column->type, object);
  if (!display || lstrcmpW(display, text) != 0) {
    vm_mem_free(control->heap, display);
    return text;
  }
  vm_mem_free(control->heap, text);
  return display;
}

WCHAR* gfMaskEditorGetText(GFControl* control, GFEditorSlot* slot, const GFColumnObject* object) {
  GFColumn* column = column_of(control, object);
  HWND editor = slot->editor;
  if (!column || !editor) return nullptr;
  WCHAR* text = vm_mask_get_text(editor, control->heap, 0);
  if (!text) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  if (SendMessageW(editor, EM_GETMODIFY, 0, 0)) {
    control->state |= GF_ST_EDIT_CHANGED;
    SendMessageW(editor, EM_SETMODIFY, FALSE, 0);
  }
  if (!*text && date_type(column->type)) {          /* an empty date is null */
    vm_mem_free(control->heap, text);
    return nullptr;
  }
  if (date_type(column->type) && *text) text = date_display_text(control, object, column, text);
  if ((slot->edit_style & GF_ES_MASK_CODETABLE) && lstrcmpiW(text, GF_NULL_KEYWORD) == 0 &&
      gfCodeTableFindData(column->code_table, GF_NULL_KEYWORD)) {
    vm_mem_free(control->heap, text);
    return nullptr;
  }
  return text;
}

/* The text a re-created mask editor keeps: the value it holds (for a date, time or datetime
 * column only when something was typed); none otherwise. */
bool gfMaskEditorKeptText(GFControl* control, const GFEditorSlot* slot, const GFColumnObject* object,
                          std::u16string* kept) {
  GFColumn* column = column_of(control, object);
  if (!slot->editor || !column) return false;
  if (date_type(column->type) && !SendMessageW(slot->editor, EM_GETMODIFY, 0, 0)) return false;
  WCHAR* text = vm_mask_get_text(slot->editor, control->heap, 0);
  if (!text) return false;
  *kept = text;
  vm_mem_free(control->heap, text);
  return !kept->empty();
}

/* The mask control of a column object's slot (the painter shows values through it). */
static HWND mask_editor(GFControl* control, const GFColumnObject* object) {
  GFEditorSlot* slot = object ? gfEditorSlotAt(control, object->editor_slot) : nullptr;
  return slot && gfEditCode(slot->edit_style) == GF_EDIT_MASK && slot->editor && IsWindow(slot->editor)
             ? slot->editor
             : nullptr;
}

int gfMaskEditorRestyle(GFControl* control, GFColumnObject* object, int mask) {
  HWND editor = mask_editor(control, object);
  const GFEditMaskSettings* settings = settings_of(object);
  GFColumn* column = column_of(control, object);
  if (!editor || !settings || !column) return 0;
  if (!mask) {
    vm_mask_set_spin(editor, settings->spin_range, settings->spin_increment, column->values, object->edit_style);
    if (object->edit_style & GF_ES_MASK_SPIN) vm_mask_spin_on(editor);
    else vm_mask_spin_off(editor);
    return 0;
  }
  WCHAR* kept = vm_mask_get_text(editor, control->heap, 0);   /* put back under the new mask */
  auto free_kept = gfControlCleanup(control, [&] { vm_mem_free(control->heap, kept); });
  int answer = vm_mask_set_format(editor, mask_text(control, object, control->table->current_row),
                                  gfMaskDataKind(column->type));
  if (kept) vm_mask_set_text(editor, kept);
  return answer == 0 ? 0 : 1;
}

void gfInstallMaskEditSeam(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.mask_editor = mask_editor;
  gfSetWindowSeam(&seam);
}
