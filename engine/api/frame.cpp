/* frame.cpp - the frame every C-interface entry runs in (resolve, nested bind, query mode),
 * the text-out rule, and the small exports that belong to no family: the live-record test,
 * the program of a window, the library list, the web-load word, the list walkers, the
 * window procedure that does nothing and the message that the bands do not fit the page. */
#include "api/frame.h"

#include "data/query.h"
#include "data/reports.h"
#include "view/view.h"

int gfApiResolve(HWND window, GFResolved* out) {
  GFControl* control = window ? gfWindowControl(window) : nullptr;   /* a dead window has no word */
  if (!control) return 0;
  out->control = control;
  out->table = control->table;
  return 1;
}

int gfApiBindNested(GFControl* control) {
  GFNestedContext* ctx = control->nested;
  if (!ctx || !ctx->parent || !ctx->report) return GF_BAD_ARGUMENT;
  return gfNestedBindChain(control);
}

GFApiFrame::GFApiFrame(HWND window_, int steps, GFControl* given)
    : status(GF_BAD_ARGUMENT), window(window_), control(nullptr), table(nullptr),
      swapped(false), bound_(false), bound_parent_(nullptr) {
  GFResolved resolved;
  if (given) resolved = GFResolved{given, given->table};
  else if (!gfApiResolve(window, &resolved)) return;
  control = resolved.control;
  table = resolved.table;
  if ((steps & GF_FRAME_TABLE) && !table) return;
  if ((steps & GF_FRAME_BIND) && (control->flags_b & GF_FB_NESTED_CHILD)) {
    if (gfApiBindNested(control) != 0) return;
    bound_ = true;
    bound_parent_ = control->nested->parent;
  }
  if ((steps & GF_FRAME_QUERY) && (control->flags_a & GF_FA_QUERYMODE))
    swapped = gfToggleQueryMode(control, 0) != 0;
  status = 0;
}

GFApiFrame::~GFApiFrame() {
  if (!control || !gfControlAlive(control)) {   /* died in the entry: nothing of it to undo */
    if (bound_) gfNestedUnbindChain(bound_parent_);   /* the binds above it, where they live */
    return;
  }
  if (swapped) gfToggleQueryMode(control, 0);
  if (bound_) gfNestedUnbindChain(control);
}

HWND gfApiShareOwner(const GFResolved& resolved) {
  GFTable* table = resolved.table;
  HWND own = gfWindowState(resolved.control) ? gfWindowState(resolved.control)->window : nullptr;
  if (!table || !table->share_link || table->share_link == own) return nullptr;
  return vm_is_window(table->share_link) ? table->share_link : nullptr;
}

int32_t gfApiTextLength(const WCHAR* text) { return text ? (int32_t)lstrlenW(text) : 0; }

int gfApiCopyText(const WCHAR* text, WCHAR* buffer, int32_t max) {
  int32_t length = gfApiTextLength(text);
  int32_t copied = length < max ? length : max;
  if (copied > 0) memcpy(buffer, text, sizeof(WCHAR) * (size_t)copied);
  for (int32_t i = copied; i < max; i++) buffer[i] = 0;   /* shorter: zero-filled */
  return 0;
}

/* ---- Small exports ----------------------------------------------------------------------- */

int gfIsControlRecord(const void* record) {
  return record && gfControlAlive((const GFControl*)record) ? 1 : 0;
}

GFControl* gfGetProgram(HWND window) {
  GFResolved resolved;
  if (!gfApiResolve(window, &resolved)) return nullptr;
  return (resolved.control->flags_b & GF_FB_NESTED_CHILD) ? nullptr : resolved.control;
}

/* Whether a library name ends in one of the extensions that make the list searchable. */
static bool has_library_extension(const WCHAR* name) {
  static const WCHAR* const extensions[] = {u".exe", u".dll", u".sxd"};
  int32_t length = gfApiTextLength(name);
  for (const WCHAR* extension : extensions)
    if (length >= 4 && lstrcmpiW(name + length - 4, extension) == 0) return true;
  return false;
}

static void free_libraries(GFControl* control) {
  if (!control->libraries) return;
  for (int i = 0; control->libraries[i]; i++) vm_mem_free(control->heap, control->libraries[i]);
  vm_mem_free(control->heap, control->libraries);
  control->libraries = control->library_search = nullptr;
  control->library_count = 0;
}

int gfSetLibrary(GFControl* control, const WCHAR* const* names, int count) {
  if (!gfIsControlRecord(control) || (control->flags_b & GF_FB_NESTED_CHILD)) return GF_BAD_ARGUMENT;
  if (count < 0 || count > 0x7FFF || (count > 0 && !names)) return GF_BAD_ARGUMENT;
  for (int i = 0; i < count; i++)
    if (!names[i]) return GF_BAD_ARGUMENT;
  /* The new list is made whole before the old one goes, so a failure changes nothing. */
  auto* list = (WCHAR**)vm_mem_alloc(control->heap, sizeof(WCHAR*) * (size_t)(count + 1),
                                     control->group);
  if (!list) return GF_BAD_ROW;
  bool searchable = false;
  for (int i = 0; i < count; i++) {
    list[i] = vm_mem_strdup(control->heap, names[i], control->group);
    if (!list[i]) {
      for (int j = 0; j < i; j++) vm_mem_free(control->heap, list[j]);
      vm_mem_free(control->heap, list);
      return GF_BAD_ROW;
    }
    CharLowerW(list[i]);
    searchable = searchable || has_library_extension(list[i]);
  }
  list[count] = nullptr;
  free_libraries(control);
  control->libraries = list;
  control->library_count = (int16_t)count;
  control->library_search = searchable ? list : nullptr;
  return 0;
}

int gfSetWebLoadCallback(HWND window, void* callback) {
  GFResolved resolved;
  if (!gfApiResolve(window, &resolved)) return GF_BAD_ARGUMENT;
  resolved.control->web_load_callback = callback;
  return 0;
}

/* The record whose second word holds the list the walkers follow. */
struct GFListHolder {
  void* first_word;
  VmList* list;
};

void* gfListFirst(void* record) {
  VmList* list = record ? ((GFListHolder*)record)->list : nullptr;
  if (!list || !list->head) return nullptr;
  list->cursor = list->head;
  list->before_head = 0;
  return list->head->item;
}

void* gfListNext(void* record) {
  VmList* list = record ? ((GFListHolder*)record)->list : nullptr;
  if (!list || !list->cursor || list->cursor == list->tail) return nullptr;
  list->cursor = list->cursor->next;
  return list->cursor ? list->cursor->item : nullptr;
}

LRESULT gfWinProcNoop(void) { return 0; }

WCHAR* gfGetExceedPageMessage(HWND window, VM_HEAP heap, VM_GROUP group) {
  GFResolved resolved;
  if (!heap || !gfApiResolve(window, &resolved)) return nullptr;
  GFControl* control = resolved.control;
  if (!control->layout || !(gfLayoutOf(control)->flags & GF_LF_PAGE_TOO_SMALL)) return nullptr;
  return gfLoadMessage(heap, group, GF_MSG_BANDS_EXCEED_PAGE);
}
