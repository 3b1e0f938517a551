/* window_fixture.h - the fixture of the Gridform window tests: a compiled definition with
 * two tab-order columns, a parent window, and a receiver that records every event with its
 * words and answers from a table or by a custom action. */
#ifndef VIEW_WINDOW_FIXTURE_H
#define VIEW_WINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/data.h"
#include "support/controls.h"
#include "support/kept_hook.h"
#include "support/text.h"
#include "support/windows.h"
#include "syntax/syntax.h"
#include "view/view.h"


/* One delivered event: its code and first four words. */
struct Event {
  int code;
  intptr_t w[4];
};

const char16_t* const two_columns =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=nm dbname=\"nm\"))\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=nm x=\"60\" y=\"1\" width=\"90\" height=\"16\" tabsequence=20)\n";

struct WindowTest : testing::Test {
  GFControl* control = nullptr;
  HWND parent = nullptr;
  HWND window = nullptr;
  std::vector<Event> events;
  std::map<int, intptr_t> answers;
  std::function<intptr_t(int code, const GFEventArgs*)> action;
  GFEditorPlaceHook place_hook = nullptr;   /* the hook found at set-up, put back at tear-down */

  static LRESULT parent_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, msg, wp, lp);
  }

  void SetUp() override {
    ASSERT_TRUE(test_window_class(u"QxViewParent", parent_proc));
    qx_clock_set_manual(TRUE);
    place_hook = gfGetEditorPlaceHook();
    parent = CreateWindowW(u"QxViewParent", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    compile(two_columns);
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    if (control && !window) gfFree(control);
    if (parent) DestroyWindow(parent);
    gfSetEditorPlaceHook(place_hook);
    for (int vk : {VK_SHIFT, VK_CONTROL}) qx_set_key_state(vk, FALSE, FALSE);
    qx_clock_set_manual(FALSE);
  }

  void compile(const char16_t* text) {
    control = compile_checked(text);
    ASSERT_NE(control, nullptr);
    gfAttachControl(control, nullptr);
    gfSetNotifyHook(control, &WindowTest::receive, this);
  }

  /* A Gridform child of the parent; the fixture destroys it. */
  HWND create(DWORD style = WS_CHILD | WS_VISIBLE, int width = 200, int height = 150) {
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", style, 5, 5, width, height, parent,
                            (HMENU)(uintptr_t)7, nullptr, control);
    return window;
  }

  static intptr_t receive(GFControl*, int code, const GFEventArgs* args, void* data) {
    auto* self = (WindowTest*)data;
    self->events.push_back(Event{code, {args->words[0], args->words[1], args->words[2], args->words[3]}});
    if (self->action) return self->action(code, args);
    auto found = self->answers.find(code);
    return found == self->answers.end() ? 0 : found->second;
  }

  std::vector<Event> of(int code) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.code == code) out.push_back(e);
    return out;
  }
  LRESULT send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(window, msg, wp, lp); }
  /* Clicks the middle of the cell of a tab position in a row (0-based) and lets the window
   * paint. */
  void click_cell(int tab, int32_t row) {
    GFRect r;
    ASSERT_TRUE(gfItemRect(control, &r, row, tab, 1));
    LPARAM point = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    send(WM_LBUTTONDOWN, MK_LBUTTON, point);
    send(WM_LBUTTONUP, 0, point);
    UpdateWindow(window);
  }
  /* The current cell editor; a window's text; characters typed into a window. */
  HWND editor() { return gfWindowState(control)->editor_window; }
  std::string text_of(HWND w) {
    WCHAR text[100];
    GetWindowTextW(w, text, 100);
    return narrow(text);
  }
  void type_into(HWND w, const char16_t* text) {
    for (const char16_t* c = text; *c; c++) SendMessageW(w, WM_CHAR, *c, 1);
  }
  /* Inserts count rows, each at the top, with ids 1 .. count in column 1 (the last one
   * inserted first). */
  void insert_rows(int count) {
    for (int32_t id = 1; id <= count; id++) {
      int32_t row = gfInsertRowAt(control, 0) - 1;
      auto* value = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *value = id;
      ASSERT_EQ(gfRowChangeValue(control, row, 1, value), 0);
    }
  }
};

#endif
