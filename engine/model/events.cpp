/* events.cpp - the registry of live controls with their run-time words, and event delivery:
 * gfNotify hands the stored argument words to the receiver the host installed and unwinds
 * when the control's window died while the receiver ran. */
#include <string.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "model/events.h"
#include "qxvm25_window.h"

/* Live controls by record address. Only registered controls are live. */
static std::unordered_map<const GFControl*, GFControlState>& registry() {
  static std::unordered_map<const GFControl*, GFControlState> controls;
  return controls;
}

/* Counts the controls registered and taken out: a lookup a thread remembers stands while
 * the count is what it was then (entries keep their place while others come and go). */
static std::atomic<uint64_t> registry_changes{0};

/* The state of a registered control, NULL for none. Each thread remembers its last answer:
 * the same control is asked for many times over (a fetch several times a row). */
static GFControlState* find_state(const GFControl* control) {
  struct Last {
    const GFControl* control;
    GFControlState* state;
    uint64_t changes;
  };
  static thread_local Last last{nullptr, nullptr, ~0ull};
  uint64_t changes = registry_changes.load(std::memory_order_acquire);
  if (last.control == control && last.changes == changes) return last.state;
  auto found = registry().find(control);
  GFControlState* state = found != registry().end() ? &found->second : nullptr;
  last = Last{control, state, changes};
  return state;
}

/* Control records made and not yet freed, by address. */
namespace {
struct RecordRegistry {
  std::mutex lock;
  std::unordered_map<const GFControl*, HWND> records;   /* the window owning it, or NULL */
};
RecordRegistry& records() {
  static RecordRegistry registry;
  return registry;
}
}  // namespace

void gfRecordMade(const GFControl* control) {
  if (!control) return;
  RecordRegistry& r = records();
  std::lock_guard<std::mutex> hold(r.lock);
  r.records.try_emplace(control, nullptr);
}

void gfRecordFreed(const GFControl* control) {
  RecordRegistry& r = records();
  std::lock_guard<std::mutex> hold(r.lock);
  r.records.erase(control);
}

int gfRecordLive(const GFControl* control) {
  if (!control) return 0;
  RecordRegistry& r = records();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.records.count(control) != 0;
}

/* Notes the window a live control is attached to (NULL: none), for gfRecordOwned. */
static void record_window(const GFControl* control, HWND window) {
  RecordRegistry& r = records();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.records.find(control);
  if (found != r.records.end()) found->second = window;
}

int gfRecordOwned(const GFControl* control) {
  RecordRegistry& r = records();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.records.find(control);
  return found != r.records.end() && found->second != nullptr;
}

/* The row of an event in the event list, or NULL for a code the list does not name. */
static const GFEventInfo* event_info(int code) {
  for (const GFEventInfo& e : gfEventTable)
    if (e.code == code) return &e;
  return nullptr;
}

void gfAttachControl(GFControl* control, HWND window) {
  record_window(control, window);
  if (GFControlState* found = find_state(control)) {
    found->window = window;
    return;
  }
  GFControlState state;
  memset(&state, 0, sizeof state);
  state.window = window;
  state.mask_a = state.mask_b = 0xFFFFFFFFu;
  registry()[control] = state;
  registry_changes.fetch_add(1, std::memory_order_acq_rel);
}

static GFDetachHook detach_hook;

void gfSetDetachHook(GFDetachHook hook) { detach_hook = hook; }
GFDetachHook gfGetDetachHook(void) { return detach_hook; }

void gfDetachControl(GFControl* control) {
  record_window(control, nullptr);
  if (registry().erase(control)) registry_changes.fetch_add(1, std::memory_order_acq_rel);
  if (detach_hook) detach_hook(control);
}

GFControlState* gfControlState(GFControl* control) {
  if (GFControlState* found = find_state(control)) return found;
  static GFControlState empty;
  memset(&empty, 0, sizeof empty);        /* whatever a caller wrote there is forgotten */
  return &empty;
}

int gfControlAlive(const GFControl* control) { return find_state(control) != nullptr; }

void gfForEachLiveControl(void (*visit)(GFControl* control, void* data), void* data) {
  std::vector<const GFControl*> live;
  live.reserve(registry().size());
  for (const auto& entry : registry()) live.push_back(entry.first);
  for (const GFControl* control : live)
    if (gfControlAlive(control)) visit(const_cast<GFControl*>(control), data);
}

GFControlState* gfLiveControlState(const GFControl* control) { return find_state(control); }

void gfSetNotifyHook(GFControl* control, GFNotifyHook hook, void* data) {
  GFControlState* found = find_state(control);
  if (!found) return;
  found->hook = hook;
  found->hook_data = data;
}

void gfSetEventFlags(GFControl* control, uint32_t mask_a, uint32_t mask_b) {
  GFControlState* found = find_state(control);
  if (!found) return;
  found->mask_a = mask_a;
  found->mask_b = mask_b;
}

int gfEventScripted(GFControl* control, int code) {
  if (!gfControlAlive(control)) return 0;
  const GFEventInfo* e = event_info(code);
  if (!e || e->word == GF_EVENT_MASK_NONE) return 1;
  GFControlState* state = gfControlState(control);
  return ((e->word == GF_EVENT_MASK_B ? state->mask_b : state->mask_a) & e->bit) != 0;
}

const char* gfEventName(int code) {
  const GFEventInfo* e = event_info(code);
  return e ? e->name : nullptr;
}

void gfCheckWindowAlive(HWND window) {
  if (window && !IsWindow(window)) throw GFUnwind{GF_UNWIND_DESTROYED, 0};
}

void gfSetEventCallback(GFControl* control, GFNotifyHook callback, void* data) {
  GFControlState* found = find_state(control);
  if (!found) return;
  found->callback = callback;
  found->callback_data = data;
}

/* The controls whose window messages are running, innermost last. */
static std::vector<const GFControl*>& running_messages() {
  static std::vector<const GFControl*> running;
  return running;
}

GFMessageRunning::GFMessageRunning(const GFControl* control) {
  running_messages().push_back(control);
}
GFMessageRunning::~GFMessageRunning() { running_messages().pop_back(); }

/* Whether a window message of the control is running (it may have died meanwhile). */
static bool message_running(const GFControl* control) {
  for (const GFControl* c : running_messages())
    if (c == control) return true;
  return false;
}

/* The window that receives a control's events as WM_COMMAND and the id they carry; NULL
 * for none (no window, a query-mode switch, no owner or parent). */
static HWND receiver_window(const GFControl* control, const GFControlState* state, int* id) {
  HWND window = state->window;
  if (!window || (control->flags_a & GF_FA_QUERY_SWITCHING)) return nullptr;
  if (state->style & GF_WS_VM_OWNER) {
    *id = GF_OWNER_EVENT_ID;
    auto owner = (HWND)vm_get_prop(window, GF_PROP_NAME);
    return owner && vm_is_window(owner) ? owner : nullptr;   /* only a live owner */
  }
  *id = (int)GetWindowLongW(window, GWL_ID) & 0xFFFF;
  return GetParent(window);
}

intptr_t gfNotify(GFControl* control, int code) {
  if (!gfControlAlive(control)) return GF_FAILED;
  GFControlState* state = gfControlState(control);
  /* The pending object is the event's: whatever way the event ends, it is released. */
  VmObject* pending = state->pending;
  state->pending = nullptr;
  GFScopeExit release([pending](bool) {
    if (pending) vm_object_release(pending);
  });
  HWND window = state->window;
  bool own_window = state->view != nullptr;   /* a Gridform window, whose word 0 is the record */
  int id = window ? (int)GetWindowLongW(window, GWL_ID) & 0xFFFF : 0;
  HWND receiver = state->hook ? nullptr : receiver_window(control, state, &id);
  bool by_window = receiver && !(state->style & GF_WS_CALLBACK);
  GFNotifyHook hook = state->hook ? state->hook : state->callback;
  void* data = state->hook ? state->hook_data : state->callback_data;
  if (!by_window && !hook) {
    memset(&state->args, 0, sizeof state->args);
    return 0;                             /* nobody listens: dropped */
  }
  state->rc = 0;
  if (by_window) {
    WPARAM wp = ((WPARAM)(uint16_t)code << 16) | (WPARAM)(id & 0xFFFF);
    SendMessageW(receiver, WM_COMMAND, wp, (LPARAM)window);
  } else {
    GFEventArgs args = state->args;
    intptr_t answer = hook(control, code, &args, data);
    if (answer && gfControlAlive(control)) state->rc = (int32_t)answer;
  }
  bool died = !gfControlAlive(control);
  if (died && window && IsWindow(window) && (GFControl*)GetWindowLongPtrW(window, 0) == control)
    SetWindowLongPtrW(window, 0, 0);      /* the record is gone: the window forgets it */
  if (!died && window &&
      (!IsWindow(window) || (own_window && (GFControl*)GetWindowLongPtrW(window, 0) != control)))
    died = true;
  if (died) {
    /* A control with a window died inside something of the engine that guards it (a
     * window message, a C-interface entry, the fetch loop): unwind to it. */
    if (!message_running(control) && !window) return GF_FAILED;
    throw GFUnwind{GF_UNWIND_DESTROYED, (int)(int16_t)code};
  }
  intptr_t result = state->rc;
  state->rc = 0;
  memset(&state->args, 0, sizeof state->args);
  return result;
}

intptr_t gfNotifyWith(GFControl* control, int code, intptr_t w0, intptr_t w1, intptr_t w2,
                      intptr_t w3, intptr_t w4) {
  if (!gfEventScripted(control, code)) return 0;
  GFControlState* state = gfControlState(control);
  /* nobody to tell and nothing pending to release (a fetch asks once a row) */
  if (!state->window && !state->hook && !state->callback && !state->pending) return 0;
  state->args = GFEventArgs{{w0, w1, w2, w3, w4, 0}};
  return gfNotify(control, code);
}

intptr_t gfNotifyMessage(GFControl* control, int number) {
  if (!gfEventScripted(control, GFN_MESSAGETEXT)) return 0;
  GFControlState* state = gfControlState(control);
  WCHAR loaded[257];
  if (gfLoadString(number, loaded, 257) == 0) return 0;
  WCHAR* text = vm_mem_strdup(control->heap, loaded, control->group);
  if (!text) return 0;
  vm_mem_free(control->heap, state->message_text);
  state->message_text = text;
  state->args = GFEventArgs{{(intptr_t)text, 0, 0, 0, 0, 0}};
  /* The text lives only while its event is delivered; a control that died took it along. */
  GFScopeExit drop([control, text](bool) {
    if (!gfControlAlive(control)) return;
    GFControlState* now = gfControlState(control);
    if (now->message_text == text) now->message_text = nullptr;
    vm_mem_free(control->heap, text);
  });
  return gfNotify(control, GFN_MESSAGETEXT);
}

GFControl* gfControlFromWindow(HWND window) {
  if (!window) return nullptr;
  for (auto& entry : registry())
    if (entry.second.window == window) return (GFControl*)entry.first;
  return nullptr;
}
