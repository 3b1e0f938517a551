/* bind_state.cpp - the work of the bindings that move a Gridform's state and changes in and
 * out as blobs: a blob travels as it is, or in a string as its blob text ("SXBLOB" and hex
 * digits). A full state of another layout gets a new control window in the old one's place,
 * which the script object then stands for. Their rows are in bind_table.cpp. */
#include <cstring>

#include "api/binding.h"
#include "api/blobtext.h"
#include "data/data.h"
#include "model/codes.h"
#include "view/view.h"

namespace {

#define GF_SCRIPT_DATASTORE_CLASS 0x407E  /* a script data store: its window is never shown */

/* Writes the engine's blob of size bytes to the reference as the variable's type asks: a
 * blob as it is, a string as its blob text (made where the variable's values live, so that
 * the variable takes it without a second copy). 0, -1 for another type, -6 out of memory. */
int write_blob(VmCall* call, VmValue* ref, const void* data, int32_t size) {
  uint16_t type = vm_ref_value(ref)->type;
  if (type == VM_T_BLOB) return vm_ref_set_blob(call, ref, data, (uint32_t)size) ? GF_BLOB_NO_MEMORY : 0;
  VM_HEAP heap = vm_ref_value_heap(call, ref);
  WCHAR* text = gfBlobTextWrite(heap, 0, data, (uint32_t)size);
  if (!text) return GF_BLOB_NO_MEMORY;
  return vm_ref_take_string(call, ref, heap, text) ? GF_BLOB_NO_MEMORY : 0;
}

/* Whether the reference's variable can take a blob: a blob or a string. */
bool takes_blob(VmValue* ref) {
  uint16_t type = vm_ref_value(ref)->type;
  return type == VM_T_BLOB || type == VM_T_STRING;
}

/* A blob argument: a string read as blob text into *made (freed by the caller), a blob
 * taken as it is. 0 with *bytes and *size; the reader's -5 or -6 for a text that does not
 * read; -1 for a null or another type. */
int read_blob(VmCall* call, const VmValue* v, void** made, const uint8_t** bytes, uint32_t* size) {
  *made = nullptr;
  if (!v || vm_value_is_null(v)) return GF_FAILED;
  const void* blob = nullptr;
  if (v->type == VM_T_STRING) {
    int read = gfBlobTextRead(call->heap, vm_value_text(v), made);
    if (read) return read;
    blob = *made;
  } else if (v->type == VM_T_BLOB && (v->flags & 0x1C00) == 0x0C00) {
    blob = (const void*)v->value;
  } else {
    return GF_FAILED;
  }
  memcpy(size, blob, 4);                  /* {unsigned 32-bit length; bytes} */
  *bytes = static_cast<const uint8_t*>(blob) + 4;
  return 0;
}

/* The blob of a getter written to the reference: the count it reports, -1 when it did not
 * run; the engine's copy is freed. make answers the size (or a negative code) and the
 * count. */
template <class Make>
intptr_t hand_out_blob(VmBindRun& run, Make make) {
  HWND window = gfBindingWindow(run);
  VmValue* ref = run.arg<VmValue*>(0);
  if (!takes_blob(ref)) return GF_FAILED;
  void* data = nullptr;
  int32_t count = 0;
  int32_t size = make(window, &data, &count);
  intptr_t answer = size == -1 || size > 0 ? count : -1;   /* -1: nothing to hand out */
  if (size > 0 && data && write_blob(run.call, ref, data, size)) answer = -1;
  gfFreeBlob(window, data);
  return answer;
}

/* Puts the control of another layout into a new window in old's place: the same parent,
 * id, styles and rectangle, behind the same neighbour (a data store's window has no place).
 * The script object stands for the new window, which loads the state's rows; the old window
 * goes. The new window, or NULL (the new control is then freed and the old window stays). */
HWND replace_window(VmCall* call, HWND old, GFControl* made, IStorage* storage) {
  uint32_t kept_style = gfControlState(gfLiveWindowControl(old))->style;
  DWORD style = (DWORD)GetWindowLongW(old, GWL_STYLE);
  DWORD ex_style = (DWORD)GetWindowLongW(old, GWL_EXSTYLE);
  auto id = (HMENU)(uintptr_t)(uint16_t)GetWindowLongW(old, GWL_ID);
  HWND parent = GetParent(old);
  HWND neighbour = nullptr;
  RECT r{};
  if (vm_object_class(call->self) != GF_SCRIPT_DATASTORE_CLASS) {
    neighbour = GetWindow(old, GW_HWNDPREV);
    GetWindowRect(old, &r);
    MapWindowPoints(nullptr, parent, (POINT*)&r, 2);
  }
  HWND window = gfCreateWindowEx(ex_style, GF_CLASS_GRIDFORM, nullptr, style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, parent, id, nullptr, made);
  if (!window) {
    if (gfRecordLive(made) && !gfWindowState(made)) gfFreeControl(made);
    return nullptr;
  }
  if (GFControl* control = gfLiveWindowControl(window)) {
    gfControlState(control)->style |= kept_style;
    if (GFWindowState* state = gfWindowState(control)) state->style |= kept_style;
  }
  vm_object_attach_window(call->self, window);
  gfLoadDataStorage(storage, window, 1);
  SetWindowPos(window, neighbour, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(old);
  return window;
}

}  // namespace

intptr_t gfBindGetChanges(VmBindRun& run) {
  return hand_out_blob(run, [](HWND window, void** data, int32_t* count) {
    return gfChangesBlob(window, data, 0, count);
  });
}

intptr_t gfBindGetFullState(VmBindRun& run) {
  return hand_out_blob(run, [](HWND window, void** data, int32_t* rows) {
    return gfFullStateBlob(window, data, rows);
  });
}

intptr_t gfBindGetStateStatus(VmBindRun& run) {
  HWND window = gfBindingWindow(run);
  void* data = nullptr;
  int32_t size = gfStateStatusBlob(window, &data);
  intptr_t answer = -1;
  if (size > 0 && data) answer = vm_ref_set_blob(run.call, run.arg<VmValue*>(0), data, (uint32_t)size) ? -1 : 1;
  gfFreeBlob(window, data);
  return answer;
}

/* SetChanges: blob-or-string changes, [enumerated]; applied on the control that owns the
 * rows when this one shares another's. A blob that does not read answers -5. */
intptr_t gfBindSetChanges(VmBindRun& run) {
  void* made = nullptr;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  int read = read_blob(run.call, run.arg<const VmValue*>(0), &made, &bytes, &size);
  if (read) return read;
  GFControl* owner = gfSharePrimary(gfBindingControl(run));
  GFWindowState* state = owner ? gfWindowState(owner) : nullptr;
  HWND window = state && state->window ? state->window : gfBindingWindow(run);
  /* the counted blob as the entry takes it: {byte count; bytes} */
  int answer = gfApplyChanges(window, bytes - 4, run.arg<int>(1));
  vm_mem_free(run.call->heap, made);
  return answer == 0 ? 1 : answer == -5 ? -1 : answer == -1 ? -5 : answer;
}

/* SetFullState: blob-or-string state. The same layout takes the rows in place; another gets
 * a new window (replace_window). A blob that does not read answers -5, nothing changed. */
intptr_t gfBindSetFullState(VmBindRun& run) {
  VmCall* call = run.call;
  void* made = nullptr;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  int read = read_blob(call, run.arg<const VmValue*>(0), &made, &bytes, &size);
  if (read) return read;
  HWND window = gfBindingWindow(run);
  IStorage* storage = nullptr;
  GFControl* control = nullptr;
  int answer = gfApplyFullState(window, bytes, call->app, size, &storage, &control);
  if (answer == 1) {
    gfLoadDataStorage(storage, window, 1);
    gfFreeControl(control);
  } else if (control && !replace_window(call, window, control, storage)) {
    answer = -1;
  }
  if (storage) storage->lpVtbl->Release(storage);
  vm_mem_free(call->heap, made);
  return answer == -1 && !control ? -5 : answer;
}
