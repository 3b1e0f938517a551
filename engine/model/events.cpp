/* events.cpp - the registry of live controls with their run-time words, and event delivery:
 * gfNotify hands the stored argument words to the receiver the host installed and unwinds
 * when the control's window died while the receiver ran. */
#include <string.h>

#include <unordered_map>

#include "model/events.h"

/* Live controls by record address. Only registered controls are live. */
static std::unordered_map<const GFControl*, GFControlState>& registry() {
  static std::unordered_map<const GFControl*, GFControlState> controls;
  return controls;
}

/* The row of an event in the event list, or NULL for a code the list does not name. */
static const GFEventInfo* event_info(int code) {
  for (const GFEventInfo& e : gfEventTable)
    if (e.code == code) return &e;
  return nullptr;
}

void gfAttachControl(GFControl* control, HWND window) {
  auto found = registry().find(control);
  if (found != registry().end()) {
    found->second.window = window;
    return;
  }
  GFControlState state;
  memset(&state, 0, sizeof state);
  state.window = window;
  state.mask_a = state.mask_b = 0xFFFFFFFFu;
  registry()[control] = state;
}

static GFDetachHook detach_hook;

void gfSetDetachHook(GFDetachHook hook) { detach_hook = hook; }

void gfDetachControl(GFControl* control) {
  registry().erase(control);
  if (detach_hook) detach_hook(control);
}

GFControlState* gfControlState(GFControl* control) {
  auto found = registry().find(control);
  if (found != registry().end()) return &found->second;
  static GFControlState empty;
  memset(&empty, 0, sizeof empty);        /* whatever a caller wrote there is forgotten */
  return &empty;
}

int gfControlAlive(const GFControl* control) { return registry().count(control) != 0; }

void gfSetNotifyHook(GFControl* control, GFNotifyHook hook, void* data) {
  auto found = registry().find(control);
  if (found == registry().end()) return;
  found->second.hook = hook;
  found->second.hook_data = data;
}

void gfSetEventFlags(GFControl* control, uint32_t mask_a, uint32_t mask_b) {
  auto found = registry().find(control);
  if (found == registry().end()) return;
  found->second.mask_a = mask_a;
  found->second.mask_b = mask_b;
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
  if (window && !IsWindow(window)) throw GFUnwind{GF_UNWIND_DESTROYED};
}

intptr_t gfNotify(GFControl* control, int code) {
  if (!gfControlAlive(control)) return 0;
  GFControlState* state = gfControlState(control);
  HWND window = state->window;
  GFEventArgs args = state->args;
  memset(&state->args, 0, sizeof state->args);
  intptr_t answer = state->hook ? state->hook(control, code, &args, state->hook_data) : 0;
  gfCheckWindowAlive(window);
  return answer;
}

intptr_t gfNotifyWith(GFControl* control, int code, intptr_t w0, intptr_t w1, intptr_t w2,
                      intptr_t w3, intptr_t w4) {
  if (!gfEventScripted(control, code)) return 0;
  GFControlState* state = gfControlState(control);
  state->args = GFEventArgs{{w0, w1, w2, w3, w4, 0}};
  return gfNotify(control, code);
}

GFControl* gfControlFromWindow(HWND window) {
  if (!window) return nullptr;
  for (auto& entry : registry())
    if (entry.second.window == window) return (GFControl*)entry.first;
  return nullptr;
}
