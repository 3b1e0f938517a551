/* fuzz_window_script.cpp - a libFuzzer target for window scripts. Each input is a script
 * (UTF-8; other input is passed over) played line by line, as the host's window verb plays
 * it, on a headless Gridform window over the fixture with its rows; a line that does not
 * read ends the script. The engine must not crash, and the window must close cleanly. */
#include "../tools/qxgf/script_call.h"
#include "../tools/qxgf/window_script.h"
#include "fuzz_fixture.h"
#include "view/view.h"

/* A gridform step naming a definition file has the host compile it; played here, such a step
 * opens no file and fails as a definition that does not compile. */
GFControl* compile_file(const char*, int* status) {
  *status = 2;
  return nullptr;
}

namespace {

LRESULT frame_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, msg, wp, lp); }

/* Plays a script on a fresh window over the fixture, then closes both. */
void play(const std::string& script) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = frame_proc;
    wc.lpszClassName = u"FuzzFrame";
    qx_clock_set_manual(TRUE);
    return RegisterClassW(&wc) != 0;
  }();
  if (!registered) std::abort();
  GFControl* c = fuzz_control();
  HWND frame = CreateWindowW(u"FuzzFrame", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                             nullptr, nullptr);
  HWND window = frame ? gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, 240,
                                       320, frame, (HMENU)(uintptr_t)1, nullptr, c)
                      : nullptr;
  if (!window) std::abort();
  qx_pump();
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string why;
    if (!qxgf_play_step(frame, window, script.substr(start, end - start), &why)) break;
    start = end + 1;
  }
  qxgf_call_clear();                       /* objects, variables and Gridforms of call steps */
  if (IsWindow(window)) {
    UpdateWindow(window);
    DestroyWindow(window);
  }
  DestroyWindow(frame);
  for (int vk : {VK_SHIFT, VK_CONTROL}) qx_set_key_state(vk, FALSE, FALSE);
  qxgf_dialog_answers_clear();             /* answers left over are this input's */
}

}  // namespace

/* The font library keeps what it loads for the process: a first script loads it before
 * the inputs, so that only what an input leaks counts as a leak. */
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  play("focus\nclick 10 30\nkey Down\ntype abc\nkey Enter\nsize 200 100\nwait 500\nblur\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  play(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
