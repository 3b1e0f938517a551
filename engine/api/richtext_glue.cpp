/* richtext_glue.cpp - the engine's side of the rich-text library: the procedure of the
 * class "SXRTC80GF", which loads the library for each window and hands it the messages, and
 * the gfrte_ callbacks through which the library learns the fields, formats items, changes
 * rows and items, fires events and reads and writes the print settings. An engine error in a
 * callback ends there (exceptions never reach the library) and marks the window's innermost
 * guard, which the library asks with gfrte_terminate_check. */
#include <map>
#include <string>

#include "api/api.h"
#include "data/data.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "print/print.h"
#include "props/props.h"
#include "qxgfe25.h"
#include "view/paint.h"
#include "view/view.h"

// The last place is kept for the terminator: gfrte_format_column offers the formatter 1023
// characters and zeroes the one at index 1023 itself.
#define GF_RTE_DISPLAY_MAX 1024           /* characters of an item formatted for the library */

namespace {

/* The guard of gfrte_terminate_check, laid in the library's save area. */
struct GuardArea {
  // The mark alone does not make an area a guard: gfrte_terminate_check also wants it to be the
  // window's innermost one, since the memory is the library's and may hold anything before its
  // first use.
  uint32_t mark;                          /* GUARD_MARK while it is a guard */
  uint32_t failed;                        /* an engine error ended a callback under it */
  // Guards form a stack linked through the library's own save areas, so an area has to stay in
  // place until gfrte_terminate_save has unlinked it.
  GuardArea* outer;                       /* the guard innermost before it */
};
static_assert(sizeof(GuardArea) <= QX_RTC_SAVE_AREA, "the guard fits the library's save area");
constexpr uint32_t GUARD_MARK = 0x52544347;   /* "GCTR" */

/* What the glue keeps per rich-text window: the library's module (loaded while the window
 * lives), its innermost guard, and the texts last answered to the library. */
struct WindowGlue {
  HMODULE library = nullptr;
  GuardArea* guard = nullptr;
  // gfrte_format_column and gfrte_expr_compute answer pointers into these, so an answer holds
  // until the next call of the same callback for the window, or until the window's entry is
  // erased. With one text for each, a computed field's answer does not overwrite a column's.
  std::u16string column_text, compute_text;
};
// The map is made at first use and never deleted, so no destructor runs on it at process exit.
// Entries of a std::map keep their address when others are added, so a reference to one window's
// entry survives the creation of another window.
std::map<HWND, WindowGlue>& glue() {
  static auto* all = new std::map<HWND, WindowGlue>;
  return *all;
}

/* The live control of a rich-text window, or NULL. */
GFControl* control_of(HWND window) {
  GFControl* control = window ? gfWindowControl(window) : nullptr;
  return control && gfControlAlive(control) ? control : nullptr;
}

/* Runs a callback's work; an engine error ends it with failure and marks the guard. */
template <class Result, class Work>
Result guarded(HWND window, Result failure, Work work) {
  try {
    return work();
  } catch (const GFUnwind&) {
    // The lookup uses find because indexing would create an entry for a window that has none. Only
    // the innermost guard is marked; the guards outside it learn nothing of the error.
    auto found = glue().find(window);
    if (found != glue().end() && found->second.guard) found->second.guard->failed = 1;
    return failure;
  }
}

/* A copy of a compiled format in the control's heap (its codes end with a zero). */
const WCHAR* copy_format(GFControl* control, const WCHAR* format) {
  // The record given to the library points at the copy after the callback has returned, so it has
  // to outlive the evaluated format.
  return format ? vm_mem_strdup(control->heap, format, control->group) : nullptr;
}

/* The flags the two records share. */
uint16_t field_flags(GFControl* control, GFObject* object, GFAttrValue* alignment, bool line_remove,
                     bool multiline) {
  // The attributes are expressions and are evaluated for the control's cursor row, so the flags
  // can differ from one call to the next.
  GFEvalContext at = gfEvalCursor(control);
  uint16_t flags = 0;
  if (alignment && gfEvalIntAttr(&at, alignment) != 0) flags |= QX_RTF_ALIGNED;
  // A missing visible attribute counts as visible, while a missing alignment counts as not
  // aligned. A field with neither attribute, no autosize flag and both bools false gets
  // QX_RTF_VISIBLE and QX_RTF_FIXED_WIDTH.
  if (!object->visible || gfEvalIntAttr(&at, object->visible) != 0) flags |= QX_RTF_VISIBLE;
  if (line_remove) flags |= QX_RTF_LINE_REMOVE;
  if (!(object->flags & GF_OF_WIDTH_AUTOSIZE)) flags |= QX_RTF_FIXED_WIDTH;
  if (multiline) flags |= QX_RTF_MULTILINE;
  return flags;
}

// The width is evaluated for the cursor row, like the flags, and narrowed to the 16 bits this
// function returns.
uint16_t field_width(GFControl* control, GFObject* object) {
  GFEvalContext at = gfEvalCursor(control);
  return (uint16_t)gfEvalIntAttr(&at, object->width);
}

// NULL is accepted so that the result of column_field can be passed straight in. The type is
// tested before the cast because tab_sequence is read through GFColumnObject.
bool in_tab_order(const GFObject* object) {
  return object && object->type == GF_OBJ_COLUMN && ((const GFColumnObject*)object)->tab_sequence != GF_TAB_NONE;
}

/* The list of a rich-text Gridform that holds object, and the Gridform. */
struct Owner {
  GFControl* control = nullptr;
  VmList* list = nullptr;
};
// Several callbacks receive only a field's pointer and no window, so the owner is found by
// comparing that pointer with the entries of both field lists of each live rich-text control. An
// unknown pointer leaves both members NULL.
Owner owner_of(const void* object) {
  struct Search {
    const void* object;
    Owner found;
  } search{object, {}};
  gfForEachLiveControl(
      [](GFControl* control, void* data) {
        auto* s = (Search*)data;
        // The callback has no way to stop the iteration, so once the owner is found the remaining
        // controls are passed over here.
        if (s->found.control || !control->richtext) return;
        VmList* lists[] = {control->richtext->input_fields, control->richtext->computes};
        for (VmList* list : lists)
          for (VmListNode* n = list ? list->head : nullptr; n; n = n->next)
            if (n->item == s->object) s->found = {control, list};
      },
      &search);
  return search.found;
}

/* The object after object in its list; NULL after the last or for an unknown object. */
void* next_in_list(void* object) {
  // Column fields and computed fields are in separate lists, so a walk that starts in one never
  // crosses into the other. Each step searches for the owner again, and no position is kept
  // between calls.
  Owner owner = owner_of(object);
  for (VmListNode* n = owner.list ? owner.list->head : nullptr; n; n = n->next)
    if (n->item == object) return n->next ? n->next->item : nullptr;
  return nullptr;
}

/* The column field of a table column, from the first column field on. */
GFColumnObject* column_field(void* first, int column) {
  // Here first only tells which list to search: the scan starts at the list's head, so any field
  // of the same list would serve. If two fields show the same table column, the earlier one in the
  // list is answered.
  Owner owner = owner_of(first);
  for (VmListNode* n = owner.list ? owner.list->head : nullptr; n; n = n->next) {
    auto* object = (GFObject*)n->item;
    if (object && object->type == GF_OBJ_COLUMN && ((GFColumnObject*)object)->column_id == column)
      return (GFColumnObject*)object;
  }
  return nullptr;
}

/* The item of a primary row (0-based) formatted by its column's type into out. */
void format_item(GFControl* control, const WCHAR* format, int column, int32_t row, WCHAR* out, int max,
                 uint32_t* second) {
  // Neither row nor column is checked here; the caller must have done so, because both index
  // arrays directly.
  GFTable* table = control->table;
  GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[column];
  void* value = gfItemGet(control->heap, table, column, slot);
  // The formatter is told of a null item by this flag. The number and date cases also pass a zero
  // value then, so that no NULL pointer is read through.
  int null = value ? 0 : 1;
  // Number types fall back to the default format when the caller gives none, and dates do the same
  // below by their own type. Text is formatted with the format as it came, even NULL.
  const WCHAR* number = format ? format : gfDefaultDisplayFormat(GF_DEFAULT_NUMBER);
  uint32_t answer = 0;
  switch (table->columns[column].type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP:
      answer = vm_format_string(out, max, format, (const WCHAR*)value, null);
      break;
    case GF_TYPE_NUMBER:
      answer = vm_format_number(out, max, number, value ? *(const double*)value : 0, null);
      break;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      int which = table->columns[column].type == GF_TYPE_DATE   ? GF_DEFAULT_DATE
                  : table->columns[column].type == GF_TYPE_TIME ? GF_DEFAULT_TIME
                                                                : GF_DEFAULT_DATETIME;
      VmDateTime none{};
      answer = vm_format_datetime(out, max, format ? format : gfDefaultDisplayFormat(which),
                                  value ? (const VmDateTime*)value : &none, null);
      break;
    }
    case GF_TYPE_DECIMAL: {
      VmDecimal zero{};
      answer = vm_format_decimal(out, max, number, value ? (const VmDecimal*)value : &zero, null);
      break;
    }
    case GF_TYPE_REAL:
      answer = vm_format_real(out, max, number, value ? *(const float*)value : 0, null);
      break;
    case GF_TYPE_LONG:
      // A double holds every 32-bit integer exactly, so both integer types can share the number
      // formatter. ULONG is read as unsigned first, so 4294967295 does not turn into -1.
      answer = vm_format_number(out, max, number, value ? (double)*(const int32_t*)value : 0, null);
      break;
    case GF_TYPE_ULONG:
      answer = vm_format_number(out, max, number, value ? (double)*(const uint32_t*)value : 0, null);
      break;
    // The buffer is left as the caller prepared it and the answer stays 0, so a caller that
    // cleared the text shows an empty item.
    default: break;                       /* blobs: nothing to show */
  }
  // The value may be a copy made for this read, so it is given back only after the formatter is
  // done with it, and with the same slot it was taken from.
  gfItemRelease(control->heap, table, column, slot, value);
  if (second) *second = answer;
}

}  // namespace

/* ---- The window procedure ----------------------------------------------------------------- */

/* The library's procedure for a window: through the property "RTC", a cell that points at
 * the instance; NULL while it has none. */
static WNDPROC library_proc(HWND window) {
  auto** cell = (QxRichTextInstance**)vm_get_prop(window, QX_RTC_PROPERTY);
  return cell && *cell ? (*cell)->proc : nullptr;
}

// The entries are matched by position, so their order has to follow the members of
// QxRichTextCallbacks exactly. The table is static because each window's create block is given its
// address and not a copy.
static const QxRichTextCallbacks callbacks = {
    gfrte_column, gfrte_compute, gfrte_next_column, gfrte_next_compute, gfrte_column_name,
    gfrte_column_updateable, gfrte_check_gobcol_update, gfrte_check_tblcol_compute,
    gfrte_get_initial_value, gfrte_format_column, gfrte_expr_compute, gfrte_insert_row,
    gfrte_delete_row, gfrte_update_inputfield, gfrte_notify, gfrte_set_notifyarg,
    gfrte_set_notifyarg_gfo, gfrte_retrieve_as_required, gfrte_retrieve_pending, gfrte_set_units,
    gfrte_print_info, gfrte_print_info_set, gfrte_print_info_set_margins, gfrte_print_preview_set,
    gfrte_printingmore_off, gfrte_print_cleanup, gfrte_terminate_check, gfrte_terminate_save};

/* Whether message is one of the Gridform's own private messages (GFM_*). The rich-text
 * library has none of its own among them: they go to the engine's handlers, which work on
 * the rows, the definition and the files alike for every presentation style. */
static bool is_private_message(UINT message) {
  switch (message) {
// The macro turns the list of private messages into one case label each, so a message added to
// GF_PRIVATE_MESSAGES is routed to the engine without a change here.
#define GF_PRIVATE_MESSAGE_CASE(name, number) case number:
    GF_PRIVATE_MESSAGES(GF_PRIVATE_MESSAGE_CASE)
#undef GF_PRIVATE_MESSAGE_CASE
    return true;
    default: return false;
  }
}

// Messages take one of four ways: creation loads and starts the library, destruction goes to the
// library and then the engine, private messages go to the engine while the control is alive, and
// the rest go to the library. WM_NCDESTROY takes the last way and then drops the window's entry.
LRESULT gfrte_WndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_CREATE) {
    /* The library stays loaded while the window lives: its procedure and instance are in it. */
    HMODULE library = LoadLibraryW(u"qxrtc25.dll");
    auto proc = library ? reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(GetProcAddressW(library, u"RTC_WndProc")))
                        : nullptr;
    // Answering 0 to WM_CREATE lets the window come into being even without the library. It then
    // has no glue entry, and the cleanup at WM_NCDESTROY allows for that.
    if (!proc) {
      if (library) FreeLibrary(library);
      return 0;                           /* later messages get the default behaviour */
    }
    // The entry and the callback table are in place before the library sees WM_CREATE, so a
    // callback made during creation already finds them.
    glue()[window].library = library;
    auto* create = (CREATESTRUCTW*)lp;
    if (create && create->lpCreateParams)
      ((QxRichTextCreateBlock*)create->lpCreateParams)->callbacks = &callbacks;
    // The library's answer is dropped, so it cannot make the creation of the window fail.
    CallWindowProcW(proc, window, message, wp, lp);
    return 0;
  }
  // The procedure is fetched before the message is handled, because handling it may take the
  // library's instance away.
  WNDPROC proc = library_proc(window);
  LRESULT result;
  if (message == WM_DESTROY) {
    // The library goes first, while the control is still alive, because its callbacks do nothing
    // without one. The control is looked up afresh afterwards for the engine's own teardown. An
    // engine error there is swallowed so that the default procedure still runs.
    if (proc) proc(window, message, wp, lp);
    if (GFControl* control = control_of(window)) {
      try {
        gfOnDestroy(control);
      } catch (const GFUnwind&) {
      }
    }
    result = DefWindowProcW(window, message, wp, lp);
  } else if (is_private_message(message) && control_of(window)) {
    /* Printing rich text is the library's part, and this library prints none: a print
       fails rather than answering success with nothing printed. */
    if (message == GFM_PRINT || message == GFM_PRINTDIALOG) result = -1;
    else result = gfWinProc(window, message, wp, lp);
  } else {
    result = proc ? proc(window, message, wp, lp) : DefWindowProcW(window, message, wp, lp);
  }
  // This is the last message a window gets. The library is released only after its procedure has
  // returned from it, since unloading it earlier would remove code that is still running.
  if (message == WM_NCDESTROY) {
    auto found = glue().find(window);
    if (found != glue().end()) {
      // The handle is copied out first because erasing the entry destroys it.
      HMODULE library = found->second.library;
      glue().erase(found);
      if (library) FreeLibrary(library);
    }
  }
  return result;
}

void gfInstallRichTextGlue(void) { gfSetClassProcs(nullptr, nullptr, gfrte_WndProc); }

/* ---- Fields --------------------------------------------------------------------------------- */

void gfrte_column(HWND window, void* column, QxRichTextColumn* out) {
  // A failed check leaves the record untouched, while an engine error midway leaves the members
  // filled so far. The name is lent from the field object and not copied.
  GFControl* control = control_of(window);
  if (!control || !column || !out) return;
  guarded(window, 0, [&] {
    auto* object = (GFColumnObject*)column;
    out->name = object->name;
    out->flags = field_flags(control, object, object->alignment, object->column_flags & GF_CF_LINEREMOVE,
                             object->column_flags & GF_CF_MULTILINE);
    if (in_tab_order(object)) out->flags |= QX_RTF_TAB_ORDER;
    out->width = field_width(control, object);
    out->object = object;
    GFEvalContext at = gfEvalCursor(control);
    // The format member is written only when a format results, so otherwise the record keeps what
    // the library put there.
    if (const WCHAR* format = object->format ? gfEvalFormatAttr(&at, object->format) : nullptr)
      out->format = copy_format(control, format);
    return 0;
  });
}

void gfrte_compute(HWND window, void* compute, QxRichTextCompute* out) {
  GFControl* control = control_of(window);
  if (!control || !compute || !out) return;
  guarded(window, 0, [&] {
    auto* object = (GFComputeObject*)compute;
    out->name = object->name;
    // The library gets the expression as source text, lent from the object; its value for a row
    // comes from gfrte_expr_compute.
    out->expression = object->expression ? object->expression->source : nullptr;
    out->flags = field_flags(control, object, object->alignment, object->line_remove != 0, object->multiline != 0);
    out->width = field_width(control, object);
    out->object = object;
    GFEvalContext at = gfEvalCursor(control);
    if (const WCHAR* format = object->format ? gfEvalFormatAttr(&at, object->format) : nullptr)
      out->format = copy_format(control, format);
    return 0;
  });
}

void* gfrte_next_column(void* object) { return object ? next_in_list(object) : nullptr; }
void* gfrte_next_compute(void* object) { return object ? next_in_list(object) : nullptr; }

const WCHAR* gfrte_column_name(void* first, int column) {
  GFColumnObject* object = first ? column_field(first, column) : nullptr;
  return object ? object->name : nullptr;
}

// A column counts as updateable when its field is in the tab order. One without a field in the
// list answers 0, because in_tab_order accepts NULL.
int gfrte_column_updateable(void* first, int column) {
  return first && in_tab_order(column_field(first, column)) ? 1 : 0;
}

int gfrte_check_gobcol_update(void* column) { return in_tab_order((const GFObject*)column) ? 1 : 0; }

int gfrte_check_tblcol_compute(HWND window, int column) {
  GFControl* control = control_of(window);
  GFTable* table = control ? control->table : nullptr;
  // Table columns are numbered from 1 and entry 0 is no column, so a column_count of 4 means
  // columns 1 to 3.
  if (!table || column < 1 || column >= table->column_count) return 0;
  return table->columns[column].compute ? 1 : 0;
}

const WCHAR* gfrte_get_initial_value(HWND window, int column) {
  GFControl* control = control_of(window);
  GFTable* table = control ? control->table : nullptr;
  if (!table || column < 1 || column >= table->column_count) return nullptr;
  // This is the table's own text and not a copy.
  return table->columns[column].initial;
}

/* ---- Values --------------------------------------------------------------------------------- */

const WCHAR* gfrte_format_column(HWND window, const WCHAR* format, int column, int32_t row, uint32_t* out) {
  GFControl* control = control_of(window);
  GFTable* table = control ? control->table : nullptr;
  // The library counts rows from 1 to the primary buffer's count, while format_item wants them
  // from 0, so row 1 is passed on as 0.
  if (!table || column < 1 || column >= table->column_count || row < 1 || row > table->buffers[GF_PRIMARY].count)
    return nullptr;
  return guarded(window, (const WCHAR*)nullptr, [&]() -> const WCHAR* {
    WCHAR text[GF_RTE_DISPLAY_MAX];
    // Clearing the text first makes a blob come out as an empty string. NULL is left to mean bad
    // arguments or an engine error.
    text[0] = 0;
    format_item(control, format, column, row - 1, text, GF_RTE_DISPLAY_MAX - 1, out);
    text[GF_RTE_DISPLAY_MAX - 1] = 0;
    std::u16string& kept = glue()[window].column_text;
    kept = text;
    return kept.c_str();
  });
}

const WCHAR* gfrte_expr_compute(HWND window, void* compute, int32_t row) {
  GFControl* control = control_of(window);
  if (!control || !compute) return nullptr;
  return guarded(window, (const WCHAR*)nullptr, [&]() -> const WCHAR* {
    GFEvalContext at = gfEvalRow(control, row - 1);
    uint32_t colour = 0;
    WCHAR* text = gfComputeDisplayText(&at, (GFComputeObject*)compute, &colour);
    std::u16string& kept = glue()[window].compute_text;
    // The text is copied into the window's entry before the engine's buffer is freed, and a
    // computed field without text answers an empty string.
    kept = text ? text : u"";
    vm_mem_free(control->heap, text);
    return kept.c_str();
  });
}

/* ---- Rows and items ------------------------------------------------------------------------- */

/* The window whose rows these are: the sharing primary's when the data are another's. */
static HWND data_owner(GFControl* control, HWND window) {
  // NULL means that the control changes its own rows. That is also the answer when the link names
  // this very window or one that no longer exists.
  HWND link = control->table ? control->table->share_link : nullptr;
  return link && link != window && IsWindow(link) ? link : nullptr;
}

int32_t gfrte_insert_row(HWND window, int32_t row) {
  GFControl* control = control_of(window);
  if (!control) return GF_FAILED;
  return guarded(window, (int32_t)-1, [&]() -> int32_t {
    // Rows shared from another Gridform are changed by sending the request to that window, so its
    // own handler does the work. The row number is passed on as it came in both branches.
    if (HWND owner = data_owner(control, window)) return (int32_t)SendMessageW(owner, GFM_INSERTROW, 0, row);
    return gfInsertRowAt(control, row);
  });
}

int gfrte_delete_row(HWND window, int32_t row) {
  GFControl* control = control_of(window);
  if (!control) return 1;
  return guarded(window, 1, [&] {
    // The message carries the library's row number, but gfRemovePrimaryRow counts from 0: row 3 is
    // sent as 3 and removed directly as 2.
    if (HWND owner = data_owner(control, window)) SendMessageW(owner, GFM_DELETEROW, 0, row);
    else (void)gfRemovePrimaryRow(control, row - 1, 0);   /* the library reads no failure: both ways answer 1 */
    return 1;
  });
}

int gfrte_update_inputfield(HWND window, int32_t row, int column, const WCHAR* text, void* first, int fire,
                            int reset) {
  GFControl* control = control_of(window);
  if (!control || !control->table) return 0;
  return guarded(window, 0, [&] {
    // The order is reset, validate, ask the event, store. A reset sets the item to null first, and
    // that stands even if the new text is then refused.
    if (reset) gfRowChangeValue(control, row - 1, column, nullptr);
    int accepted = 1;
    // The validated value belongs to this function until gfRowChangeValue takes it by answering 0;
    // on the other ways out it is freed here.
    void* value = gfValidateItemText(control, gfEditCopyText(control, text), row - 1, column, -1, &accepted);
    // The event fires only if the caller asks for it, the column has a field in the list and the
    // event is scripted. Otherwise the value is stored without asking.
    GFColumnObject* object = fire && first ? column_field(first, column) : nullptr;
    if (object && gfEventScripted(control, GFN_ITEMCHANGED)) {
      GFControlState* state = gfControlState(control);
      state->args.words[0] = row;
      state->args.words[1] = (intptr_t)gfMakeScriptObject(control, object, column);
      // The script object is also remembered as pending, which is how gfrte_set_notifyarg_gfo
      // finds it to release when another takes its place.
      state->pending = (VmObject*)state->args.words[1];
      state->args.words[2] = (intptr_t)text;
      intptr_t answer = gfNotify(control, GFN_ITEMCHANGED);
      // Any answer but 0 throws the new value away. Answer 1 reports the text as refused (0),
      // while another answer, such as 2, reports it as accepted (1) although nothing is stored.
      if (answer != 0) {
        if (value) vm_mem_free(control->heap, value);
        return answer == 1 ? 0 : 1;
      }
    }
    if (value && gfRowChangeValue(control, row - 1, column, value) != 0) vm_mem_free(control->heap, value);
    return accepted;
  });
}

/* ---- Events --------------------------------------------------------------------------------- */

intptr_t gfrte_notify(HWND window, int code) {
  // The event's arguments are shared state in the control: the library sets them with the
  // gfrte_set_notifyarg calls before it fires the event here. A result of 0 can also mean that
  // there is no live control or that an engine error occurred.
  GFControl* control = control_of(window);
  if (!control) return 0;
  return guarded(window, (intptr_t)0, [&] { return gfNotify(control, code); });
}

int gfrte_set_notifyarg(HWND window, int index, intptr_t value) {
  GFControl* control = control_of(window);
  // The valid indexes are 0 to 5.
  if (!control || index < 0 || index >= 6) return 0;
  gfControlState(control)->args.words[index] = value;
  return 1;
}

int gfrte_set_notifyarg_gfo(HWND window, int index, void* first, int column) {
  GFControl* control = control_of(window);
  if (!control || index < 0 || index >= 6) return 0;
  GFColumnObject* object = first ? column_field(first, column) : nullptr;
  // A column without a field is no error: the argument word keeps its earlier content and the
  // answer is still 1.
  if (!object) return 1;
  return guarded(window, 1, [&] {
    GFControlState* state = gfControlState(control);
    VmObject* script = gfMakeScriptObject(control, object, column);
    // The earlier script object is released only if it differs from the new one; otherwise the
    // object just stored in the argument word would be the one released.
    if (state->pending && state->pending != script) gfReleaseScriptObject(control->app, state->pending);
    state->args.words[index] = (intptr_t)script;
    state->pending = script;
    return 1;
  });
}

int gfrte_retrieve_as_required(HWND window) {
  GFControl* control = control_of(window);
  return control && control->table && (control->table->flags & GF_TF_ASNEEDED) ? 1 : 0;
}

int gfrte_retrieve_pending(HWND window) {
  GFControl* control = control_of(window);
  // Without an open cursor there is nothing more to fetch. The 1 below says that fetching was
  // attempted without an engine error, not that rows arrived.
  if (!control || !control->table || !(control->table->flags & GF_TF_CURSOR_OPEN)) return 0;
  return guarded(window, 0, [&] {
    gfRetrieveMore(control, 0);
    return 1;
  });
}

void gfrte_set_units(HWND window, int units) {
  // Only 1000 selects thousandths of an inch; any other number selects centimetres.
  if (GFControl* control = control_of(window)) control->units = units == 1000 ? GF_UNITS_INCH1000 : GF_UNITS_CM1000;
}

/* ---- Printing ------------------------------------------------------------------------------- */

int32_t gfrte_print_info(HWND window, QxRichTextPrintInfo* out) {
  GFControl* control = control_of(window);
  if (!control || !out) return 0;
  // The texts are lent and not copied, so they hold only while the control keeps its settings.
  // gfrte_print_info_set relies on this when it compares the document name by pointer.
  out->print_text = control->print_page_range;
  out->document_name = control->print_document_name;
  out->printer_texts[0] = control->printer_names[0];
  out->printer_texts[1] = control->printer_names[1];
  // The order is left, right, top, bottom.
  out->margins[0] = control->print_margin_left;
  out->margins[1] = control->print_margin_right;
  out->margins[2] = control->print_margin_top;
  out->margins[3] = control->print_margin_bottom;
  out->copies = control->print_copies;
  out->page_selection = control->print_page_range_include;
  out->paper_size = control->print_paper_size;
  out->paper_source = control->print_paper_source;
  out->orientation = control->print_orientation;
  out->collate = (control->flags_b & GF_FB_PRINT_COLLATE) ? 1 : 0;
  out->printing_more = (control->state & GF_ST_PRINTING_MORE) ? 1 : 0;
  out->prompt = (control->flags_b & GF_FB_PRINT_PROMPT) ? 1 : 0;
  // An empty file name counts as none. The result repeats this flag, so 0 means either printing to
  // a printer or no live control.
  out->to_file = control->print_file_name && control->print_file_name[0] ? 1 : 0;
  return out->to_file;
}

void gfrte_print_info_set(HWND window, const QxRichTextPrintInfo* record) {
  GFControl* control = control_of(window);
  if (!control || !record) return;
  // Only orientation, paper source, paper size, the prompt flag and the document name are taken
  // back. Margins have a callback of their own, and changes to the record's other members are
  // ignored.
  control->print_orientation = record->orientation;
  control->print_paper_source = record->paper_source;
  control->print_paper_size = record->paper_size;
  if (record->prompt) control->flags_b |= GF_FB_PRINT_PROMPT;
  else control->flags_b &= ~GF_FB_PRINT_PROMPT;
  // An equal pointer means that the library returned the name it was lent, so there is nothing to
  // copy.
  if (record->document_name == control->print_document_name) return;
  // The new name is copied before the old one is freed, which keeps the old one usable if memory
  // runs out. A NULL name clears the setting.
  WCHAR* name = record->document_name ? vm_mem_strdup(control->heap, record->document_name, control->group) : nullptr;
  if (record->document_name && !name) return;   /* out of memory: the old name stays */
  vm_mem_free(control->heap, control->print_document_name);
  control->print_document_name = name;
}

void gfrte_print_info_set_margins(HWND window, const QxRichTextMargins* margins) {
  GFControl* control = control_of(window);
  if (!control || !margins) return;
  control->print_margin_left = margins->left;
  control->print_margin_right = margins->right;
  control->print_margin_top = margins->top;
  control->print_margin_bottom = margins->bottom;
}

void gfrte_print_preview_set(HWND window, int flag) {
  GFControl* control = control_of(window);
  if (!control) return;
  if (flag) control->state |= GF_ST_PREVIEW;
  else control->state &= ~GF_ST_PREVIEW;
}

void gfrte_printingmore_off(HWND window) {
  if (GFControl* control = control_of(window)) control->state &= ~GF_ST_PRINTING_MORE;
}

void gfrte_print_cleanup(HWND window) {
  GFControl* control = control_of(window);
  if (!control) return;
  gfFreeGdiCaches(control, 1);
  gfPrinterNamesFree(control);
}

/* ---- The guard ------------------------------------------------------------------------------ */

int gfrte_terminate_check(HWND window, void* save_area) {
  if (!save_area || !control_of(window)) return 0;
  auto* area = (GuardArea*)save_area;
  WindowGlue& g = glue()[window];
  // The first call with an area lays the guard and answers 0; later calls report whether an engine
  // error was caught since. With guard B laid inside A, an error marks B alone, and A still
  // answers 0 once B is ended. An area is recognised only while it is innermost, so inner guards
  // have to be ended before an outer one is asked.
  if (area->mark == GUARD_MARK && g.guard == area) return area->failed ? 1 : 0;
  area->mark = GUARD_MARK;
  area->failed = 0;
  area->outer = g.guard;
  g.guard = area;
  return 0;
}

void gfrte_terminate_save(HWND window, const void* save_area) {
  auto found = glue().find(window);
  if (found == glue().end() || !save_area) return;
  // The library passes its area as const, but the mark in it has to be cleared.
  auto* area = (GuardArea*)const_cast<void*>(save_area);
  // The guard is taken off the stack only if it is the innermost, which makes the one outside it
  // current again.
  if (found->second.guard == area) found->second.guard = area->outer;
  // With the mark gone, the next gfrte_terminate_check on the same memory lays a new guard with
  // its failure flag reset.
  area->mark = 0;
}
