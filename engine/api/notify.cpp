/* notify.cpp - what the owner of a Gridform calls while it handles the control's events:
 * the event masks, the argument words, the answer, and the message-text event's text. The
 * dispatcher itself (gfNotify) lives with the registry of live controls (model/events.cpp),
 * where every layer fires through it. */
#include "api/frame.h"

int gfSetEventFlags(HWND window, DWORD mask_a, DWORD mask_b) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status) return frame.status;
    gfSetEventFlags(frame.control, (uint32_t)mask_a, (uint32_t)mask_b);
    return 0;
  });
}

intptr_t* gfGetNotifyArgs(HWND window) {
  GFResolved resolved;
  if (!gfApiResolve(window, &resolved)) return nullptr;
  return gfControlState(resolved.control)->args.words;
}

int gfSetRC(HWND window, int rc) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_BIND);
    if (frame.status) return frame.status;
    gfControlState(frame.control)->rc = rc;
    return 0;
  });
}

WCHAR* gfGetMessageText(HWND window) {
  GFResolved resolved;
  if (!gfApiResolve(window, &resolved)) return nullptr;
  GFControl* control = resolved.control;
  if (WCHAR* text = gfControlState(control)->message_text) return text;
  auto* empty = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR), control->group);
  if (empty) empty[0] = 0;
  return empty;
}
