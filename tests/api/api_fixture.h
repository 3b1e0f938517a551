/* api_fixture.h - the fixture of the C-interface tests: a Gridform with a column of every
 * item type and a computed field, a few rows stored before its window is made, and an owner
 * window that takes the control's events as WM_COMMAND, reads their words with
 * gfGetNotifyArgs and answers with gfSetRC from a table. */
#ifndef QX_TESTS_API_API_FIXTURE_H
#define QX_TESTS_API_API_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/data.h"
#include "model/events.h"
#include "support/text.h"
#include "syntax/syntax.h"
#include "view/view.h"

/* Columns: 1 name char(10), 2 amount number, 3 stamp datetime, 4 day date, 5 at time,
 * 6 price decimal(2), 7 ratio real, 8 id long, 9 code ulong, 10 doc blob; the computed
 * field twice = amount * 2. name and id are in the tab order. */
inline const char16_t* const api_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(10) name=name dbname=\"name\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=datetime name=stamp dbname=\"stamp\")\n"
    u" column=(type=date name=day dbname=\"day\")\n"
    u" column=(type=time name=at dbname=\"at\")\n"
    u" column=(type=decimal(2) name=price dbname=\"price\")\n"
    u" column=(type=real name=ratio dbname=\"ratio\")\n"
    u" column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=ulong name=code dbname=\"code\")\n"
    u" column=(type=blob name=doc dbname=\"doc\")\n"
    u" retrieve=\"select name, amount, stamp, day, at, price, ratio, id, code from t\""
    u" update=\"t\")\n"
    u"column(band=detail id=1 name=name x=\"1\" y=\"1\" width=\"60\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=8 name=id x=\"70\" y=\"1\" width=\"40\" height=\"16\" tabsequence=20)\n"
    u"column(band=detail id=2 name=amount x=\"120\" y=\"1\" width=\"40\" height=\"16\")\n"
    u"compute(band=detail name=twice expression=\"amount * 2\" x=\"170\" y=\"1\" width=\"40\""
    u" height=\"16\")\n";

/* One event as the owner window saw it. */
struct OwnerEvent {
  int code;
  int id;                                 /* low word of wParam */
  HWND from;                              /* lParam */
  intptr_t words[6];
};

struct ApiTest : testing::Test {
  GFControl* control = nullptr;
  HWND owner = nullptr;
  HWND window = nullptr;
  std::vector<OwnerEvent> events;
  std::map<int, int> answers;             /* event code -> the owner's gfSetRC */

  static ApiTest*& current() {
    static ApiTest* test;
    return test;
  }
  static LRESULT owner_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    ApiTest* self = current();
    if (msg != WM_COMMAND || !self || !lp) return DefWindowProcW(w, msg, wp, lp);
    OwnerEvent e{(int)HIWORD(wp), (int)LOWORD(wp), (HWND)lp, {}};
    if (const intptr_t* words = gfGetNotifyArgs((HWND)lp)) memcpy(e.words, words, sizeof e.words);
    self->events.push_back(e);
    auto found = self->answers.find(e.code);
    if (found != self->answers.end()) gfSetRC((HWND)lp, found->second);
    return 0;
  }

  void SetUp() override {
    static bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = owner_proc;
      wc.lpszClassName = u"QxApiOwner";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    current() = this;
    owner = CreateWindowW(u"QxApiOwner", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    if (control && !window) gfFree(control);
    if (owner) DestroyWindow(owner);
    current() = nullptr;
  }

  /* Compiles text with `rows` rows stored: row r (1-based) has name "row r", amount r * 1.5,
   * id r, code r (when the definition has them); the other items null. */
  void compile(const char16_t* text = api_definition, int rows = 3) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text, error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    control->flags_b |= GF_FB_QUIET;
    control->units = GF_UNITS_PIXELS;     /* rows 20 pixels high */
    for (int r = 1; r <= rows; r++) {
      std::u16string name = u"row " + widen(std::to_string(r));
      double amount = r * 1.5;
      int32_t id = r;
      uint32_t code = (uint32_t)r;
      ASSERT_EQ(gfRowStoreCopy(control, r - 1, 1, name.c_str()), 0);
      ASSERT_EQ(gfRowStoreCopy(control, r - 1, 2, &amount), 0);
      if (control->table->column_count <= 9) continue;   /* a definition of fewer columns */
      ASSERT_EQ(gfRowStoreCopy(control, r - 1, 8, &id), 0);
      ASSERT_EQ(gfRowStoreCopy(control, r - 1, 9, &code), 0);
    }
  }
  /* The Gridform as a child of the owner (id 7), or with the style given. */
  HWND create(DWORD style = WS_CHILD | WS_VISIBLE, HWND parent = nullptr) {
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", style, 0, 0, 220, 200, parent ? parent : owner,
                            (HMENU)(uintptr_t)7, nullptr, control);
    return window;
  }
  /* A client point inside row r (1-based), 5 pixels from its left and top. */
  LPARAM row_point(int32_t r) {
    GFRect rect{};
    EXPECT_TRUE(gfRowRect(control, &rect, r - 1)) << r;
    return MAKELPARAM(rect.left + 5, rect.top + 5);
  }
  std::vector<OwnerEvent> of(int code) const {
    std::vector<OwnerEvent> out;
    for (const OwnerEvent& e : events)
      if (e.code == code) out.push_back(e);
    return out;
  }
};

#endif
