/* input.cpp - the virtual machine's input services: the check box glyph size, and the soft
 * input panel (the device's on-screen keyboard) as a stand-in that keeps whether it is up
 * and records every call for tests and hosts. */
#include <vector>

#include "qxvm25_window.h"

#define CHECKBOX_GLYPH 13                 /* pixels at 96 dots per inch */

namespace {
std::vector<VmSipCall> calls;             /* since the last reset, in order */
int panel_up = 0;
}  // namespace

int32_t vm_checkbox_size(void) {
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? CHECKBOX_GLYPH * dpi / 96 : CHECKBOX_GLYPH;
}

void vm_sip_preference(int preference) {
  calls.push_back(VmSipCall{VM_SIP_PREFERENCE, nullptr, preference});
  panel_up = preference == 0;
}

void vm_edit_set_input_mode(HWND window, int mode) {
  calls.push_back(VmSipCall{VM_SIP_INPUT_MODE, window, mode});
}

int vm_sip_is_up(void) { return panel_up; }

int32_t vm_sip_calls(VmSipCall* out, int32_t max) {
  int32_t n = (int32_t)calls.size();
  for (int32_t i = 0; out && i < n && i < max; i++) out[i] = calls[(size_t)i];
  return n;
}

void vm_sip_reset(void) {
  calls.clear();
  panel_up = 0;
}
