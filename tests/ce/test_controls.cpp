/* test_controls.cpp - the standard controls and scroll bars as a window's user meets them:
 * a whole session with timers, focus and scroll bars; the edit control's typing, selection,
 * limit, read-only style, lines, clipboard and undo; buttons and list boxes. */
#include "ce_fixture.h"

using CeControls = CeTest;

// The id goes in the menu argument, which for a child window holds its control id, and comes back
// as the low word of the WM_COMMAND the control sends. The style argument need not name WS_CHILD
// or WS_VISIBLE.
static HWND make(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, HWND parent, int id) {
  return CreateWindowW(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                       reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
}

/* WM_COMMAND codes the parent received from control id. */
static std::vector<int> commands(const std::vector<Seen>& seen, int id) {
  // Matches on the id alone, not on the sending window, so controls whose commands are checked
  // need distinct ids within a test. The codes keep their order of arrival, and the result is
  // empty when the control sent nothing.
  std::vector<int> out;
  for (const Seen& s : seen)
    if (s.msg == WM_COMMAND && LOWORD(s.w) == id) out.push_back(HIWORD(s.w));
  return out;
}

TEST_F(CeControls, OneSessionOfMessagesTimersFocusAndScrollBars) {
  HWND p = top(WS_VISIBLE, 200, 150);
  HWND a = child(p, 1, 0, 0, 50, 20);
  ASSERT_NE(a, nullptr);
  // The fixture's child() titles its windows "child", hence 5.
  EXPECT_EQ(SendMessageW(a, WM_GETTEXTLENGTH, 0, 0), 5);
  PostMessageW(a, WM_USER, 7, 8);
  // A posted message waits in the queue; without the pump the window procedure would not have
  // logged it yet.
  qx_pump();
  ASSERT_EQ(of(WM_USER, a).size(), 1u);

  SetTimer(p, 1, 250, nullptr);
  // SetUp put the clock in manual mode, so one step of exactly the timer's period makes one
  // WM_TIMER due, however slowly the test runs.
  qx_clock_advance(250);
  qx_pump();
  ASSERT_EQ(of(WM_TIMER, p).size(), 1u);
  KillTimer(p, 1);

  HWND sb = make(u"scrollbar", u"", SBS_VERT, 180, 0, 13, 100, p, 3);
  SetFocus(a);
  // Cleared after a has the focus, so the log holds just the move to the scroll bar; WM_KILLFOCUS
  // names the window gaining the focus in its wParam.
  log.clear();
  SetFocus(sb);
  ASSERT_EQ(of(WM_KILLFOCUS, a).size(), 1u);
  EXPECT_EQ(of(WM_KILLFOCUS, a)[0].w, WPARAM(sb));

  // With range 0..99 and page 10 the highest position is 99 - 10 + 1 = 90, the travel that the
  // drag below is measured against.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(sb, SB_CTL, &si, TRUE);
  RECT thumb;
  ASSERT_TRUE(qx_scroll_thumb_rect(sb, SB_CTL, &thumb));
  // The grab point is the middle of the thumb, in the bar's client coordinates; it is converted
  // because the mouse calls here take screen coordinates.
  POINT grab{6, (thumb.top + thumb.bottom) / 2};
  ClientToScreen(sb, &grab);
  log.clear();
  qx_mouse(WM_LBUTTONDOWN, grab.x, grab.y, MK_LBUTTON);
  qx_mouse(WM_MOUSEMOVE, grab.x, grab.y + 37, MK_LBUTTON);
  qx_mouse(WM_LBUTTONUP, grab.x, grab.y + 37, 0);
  std::vector<Seen> v = of(WM_VSCROLL, p);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(LOWORD(v[0].w), SB_THUMBTRACK);
  // Half of the travel is 45; the bounds leave room for pixel rounding, while the final
  // SB_THUMBPOSITION must repeat the tracked value exactly.
  int pos = HIWORD(v[0].w);
  EXPECT_GT(pos, 40);
  EXPECT_LT(pos, 60) << "37 of 74 free pixels: half of 90";
  EXPECT_EQ(v[0].l, LPARAM(sb));
  EXPECT_EQ(LOWORD(v[1].w), SB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(v[1].w), pos);
  EXPECT_EQ(LOWORD(v[2].w), SB_ENDSCROLL);

  RECT before, after;
  GetClientRect(p, &before);
  log.clear();
  // A page of 100 cannot hold 0..500, so the window's own bar appears, takes its width from the
  // client area and causes a WM_SIZE.
  SCROLLINFO own{sizeof own, SIF_RANGE | SIF_PAGE, 0, 500, 100, 0, 0};
  SetScrollInfo(p, SB_VERT, &own, TRUE);
  GetClientRect(p, &after);
  EXPECT_EQ(after.right, before.right - GetSystemMetrics(SM_CXVSCROLL));
  ASSERT_EQ(of(WM_SIZE, p).size(), 1u);
  EXPECT_EQ(of(WM_SIZE, p)[0].l, MAKELPARAM(after.right, after.bottom));
  EXPECT_TRUE(GetWindowLongW(p, GWL_STYLE) & WS_VSCROLL);
  // 0..50 is 51 positions, fewer than the page of 100. The log is not cleared in between, so the
  // WM_SIZE count below covers both showing and hiding.
  own.nMax = 50;
  SetScrollInfo(p, SB_VERT, &own, TRUE);
  GetClientRect(p, &after);
  EXPECT_EQ(after.right, before.right) << "the bar hides when the page holds the range";
  EXPECT_EQ(of(WM_SIZE, p).size(), 2u);
  // Destroying the parent destroys its child controls too, which TearDown relies on when it
  // unregisters the class and compares the live counts.
  DestroyWindow(p);
}

TEST_F(CeControls, WindowOwnThumbDragsAndPageClicks) {
  HWND p = top(WS_VISIBLE, 200, 150);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 999, 100, 0, 0};
  SetScrollInfo(p, SB_VERT, &si, TRUE);
  RECT thumb;
  qx_scroll_thumb_rect(p, SB_VERT, &thumb);
  POINT at{(thumb.left + thumb.right) / 2, thumb.top + 2};
  ClientToScreen(p, &at);
  log.clear();
  qx_mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
  // 1000 pixels is far beyond the 150-pixel window, so the position must clamp: 999 - 100 + 1 =
  // 900.
  qx_mouse(WM_MOUSEMOVE, at.x, at.y + 1000, MK_LBUTTON);
  qx_mouse(WM_LBUTTONUP, at.x, at.y + 1000, 0);
  std::vector<Seen> v = of(WM_VSCROLL, p);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(LOWORD(v[0].w), SB_THUMBTRACK);
  EXPECT_EQ(HIWORD(v[0].w), 900) << "the thumb stops at max - page + 1";
  EXPECT_EQ(v[0].l, 0) << "a window's own bar";
  EXPECT_TRUE(of(WM_LBUTTONDOWN, p).empty()) << "the bar is not the client area";

  // Back at 0 the thumb is at the top, leaving track beneath it. Its rectangle is read again
  // because the point 5 pixels below must hit that track.
  SetScrollPos(p, SB_VERT, 0, TRUE);
  qx_scroll_thumb_rect(p, SB_VERT, &thumb);
  POINT below{(thumb.left + thumb.right) / 2, thumb.bottom + 5};
  ClientToScreen(p, &below);
  log.clear();
  qx_mouse(WM_LBUTTONDOWN, below.x, below.y, MK_LBUTTON);
  qx_mouse(WM_LBUTTONUP, below.x, below.y, 0);
  ASSERT_EQ(of(WM_VSCROLL, p).size(), 2u);
  EXPECT_EQ(LOWORD(of(WM_VSCROLL, p)[0].w), SB_PAGEDOWN);
  EXPECT_EQ(LOWORD(of(WM_VSCROLL, p)[1].w), SB_ENDSCROLL);
  DestroyWindow(p);
}

TEST_F(CeControls, EditTypesKeepsSelectionAndTellsItsParent) {
  HWND p = top();
  HWND e = make(u"edit", u"", WS_BORDER | ES_AUTOHSCROLL, 5, 5, 120, 20, p, 9);
  SetFocus(e);
  log.clear();
  qx_type_text(u"Hello");
  WCHAR buf[64];
  GetWindowTextW(e, buf, 64);
  EXPECT_EQ(u16(buf), u"Hello");
  std::vector<int> codes = commands(log, 9);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));

  // The end of a selection is exclusive: 1..3 of "Hello" is "el", which the typed E replaces.
  SendMessageW(e, EM_SETSEL, 1, 3);
  DWORD from = 0, to = 0;
  SendMessageW(e, EM_GETSEL, WPARAM(&from), LPARAM(&to));
  EXPECT_EQ(from, 1u);
  EXPECT_EQ(to, 3u);
  qx_type_text(u"E");
  GetWindowTextW(e, buf, 64);
  EXPECT_EQ(u16(buf), u"HElo") << "typing replaces the selection";
  qx_key_press(VK_HOME);
  qx_set_key_state(VK_SHIFT, TRUE, FALSE);
  qx_key_press(VK_RIGHT);
  qx_key_press(VK_RIGHT);
  // Shift must be released here, or the later End key would extend a selection instead of only
  // moving the caret.
  qx_set_key_state(VK_SHIFT, FALSE, FALSE);
  SendMessageW(e, EM_GETSEL, WPARAM(&from), LPARAM(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 2u) << "shift extends";
  // Delete removes the selected "HE", leaving "lo"; Backspace at the end then leaves "l". Undo
  // takes back only that last step.
  qx_key_press(VK_DELETE);
  qx_key_press(VK_END);
  qx_key_press(VK_BACK);
  GetWindowTextW(e, buf, 64);
  EXPECT_EQ(u16(buf), u"l");
  EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
  GetWindowTextW(e, buf, 64);
  EXPECT_EQ(u16(buf), u"lo");

  // "lo" already uses 2 of the 4 characters, so x and y fit and z is refused with a single
  // EN_MAXTEXT.
  SendMessageW(e, EM_LIMITTEXT, 4, 0);
  log.clear();
  qx_type_text(u"xyz");
  GetWindowTextW(e, buf, 64);
  EXPECT_EQ(u16(buf), u"loxy") << "the limit holds";
  codes = commands(log, 9);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);

  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  // The beep count runs on from earlier input, so it is compared with a starting value: one beep
  // for the refused character and one for Backspace.
  int beeps = qx_beep_count();
  log.clear();
  qx_type_text(u"q");
  qx_key_press(VK_BACK);
  GetWindowTextW(e, buf, 64);
  EXPECT_EQ(u16(buf), u"loxy");
  EXPECT_TRUE(commands(log, 9).empty());
  EXPECT_EQ(qx_beep_count(), beeps + 2);

  SetWindowTextW(e, u"new");
  EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0)) << "WM_SETTEXT clears the modify flag";
  SetFocus(p);
  EXPECT_EQ(commands(log, 9).back(), EN_KILLFOCUS);
  DestroyWindow(p);
}

TEST_F(CeControls, MultiLineEditLinesAndClipboard) {
  HWND p = top();
  HWND e = make(u"edit", u"one\r\ntwo\r\nthree", ES_MULTILINE | ES_UPPERCASE, 0, 0, 150, 60, p, 4);
  // Each line break counts as two characters, so the lines start at 0, 5 and 10. EM_LINELENGTH
  // takes a character index, not a line number: 11 lies in "three".
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 2, 0), 10);
  EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, 6, 0), 1);
  EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, 11, 0), 5);
  // EM_GETLINE reads the buffer's capacity from its first element and adds no terminator, so the
  // text is built from the returned length.
  WCHAR line[8] = {7};
  EXPECT_EQ(SendMessageW(e, EM_GETLINE, 1, LPARAM(line)), 3);
  EXPECT_EQ(std::u16string(line, 3), u"two");
  /* -1: the unselected units of the lines the selection touches */
  struct Selection {
    int from, to;
    LRESULT unselected;
  } selections[] = {{6, 6, 3}, {1, 1, 3}, {1, 7, 2}, {12, 15, 2}};
  // For 1..7 the selection touches "one" and "two", leaving the first "o" and the last "o": 2. An
  // empty selection leaves its whole line: 3.
  for (const Selection& s : selections) {
    SendMessageW(e, EM_SETSEL, s.from, s.to);
    EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, WPARAM(-1), 0), s.unselected) << s.from << ".." << s.to;
  }
  /* EM_LINESCROLL moves the first visible line within the lines */
  struct Scroll {
    int lines;
    LRESULT first;
  } scrolls[] = {{1, 1}, {5, 2}, {-1, 1}, {-9, 0}};
  for (const Scroll& s : scrolls) {
    EXPECT_TRUE(SendMessageW(e, EM_LINESCROLL, 0, s.lines));
    EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), s.first) << s.lines;
  }
  HWND single = make(u"edit", u"abc", 0, 0, 70, 150, 20, p, 5);
  EXPECT_FALSE(SendMessageW(single, EM_LINESCROLL, 0, 1)) << "a single-line edit does not scroll lines";
  SendMessageW(e, EM_SETSEL, 0, 0);

  SetFocus(e);
  // 5..8 is "two" without its line break, so the cut leaves an empty line between "one" and
  // "three".
  SendMessageW(e, EM_SETSEL, 5, 8);
  SendMessageW(e, WM_CUT, 0, 0);
  SendMessageW(e, EM_SETSEL, 0, 0);
  SendMessageW(e, WM_PASTE, 0, 0);
  qx_type_text(u"x\r");
  WCHAR buf[64];
  GetWindowTextW(e, buf, 64);
  EXPECT_EQ(u16(buf), u"TWOX\r\none\r\n\r\nthree") << "upper case, pasted text too; Enter breaks the line";
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard keeps the lower case of the cut text; upper-casing happens on insertion into the
  // edit. The text must be read before EmptyClipboard discards it.
  EXPECT_EQ(u16(static_cast<LPCWSTR>(GetClipboardData(CF_UNICODETEXT))), u"two");
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_TRUE(CloseClipboard());
  DestroyWindow(p);
}

TEST_F(CeControls, ButtonsAndListBoxesNotify) {
  HWND p = top(WS_VISIBLE, 200, 150);
  HWND ok = make(u"button", u"OK", BS_DEFPUSHBUTTON, 10, 10, 60, 20, p, IDOK);
  HWND r1 = make(u"button", u"A", BS_AUTORADIOBUTTON, 10, 40, 60, 15, p, 11);
  HWND r2 = make(u"button", u"B", BS_AUTORADIOBUTTON, 10, 60, 60, 15, p, 12);
  RECT wr;
  GetWindowRect(ok, &wr);
  log.clear();
  qx_mouse(WM_LBUTTONDOWN, wr.left + 5, wr.top + 5, MK_LBUTTON);
  qx_mouse(WM_LBUTTONUP, wr.left + 5, wr.top + 5, 0);
  EXPECT_EQ(commands(log, IDOK), std::vector<int>{BN_CLICKED});
  log.clear();
  qx_mouse(WM_LBUTTONDOWN, wr.left + 5, wr.top + 5, MK_LBUTTON);
  // 100 pixels from the left edge is outside the 60-pixel button, so the press ends without a
  // click.
  qx_mouse(WM_LBUTTONUP, wr.left + 100, wr.top + 5, 0);
  EXPECT_TRUE(commands(log, IDOK).empty()) << "released outside";
  SendMessageW(r1, BM_CLICK, 0, 0);
  SendMessageW(r2, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  /* A disabled button takes no click, BM_CLICK included. */
  EnableWindow(ok, FALSE);
  EnableWindow(r1, FALSE);
  log.clear();
  // Neither click may have any effect: no WM_COMMAND, and the check stays on r2 instead of moving
  // to r1.
  SendMessageW(ok, BM_CLICK, 0, 0);
  SendMessageW(r1, BM_CLICK, 0, 0);
  EXPECT_TRUE(commands(log, IDOK).empty());
  EXPECT_TRUE(commands(log, 11).empty());
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EnableWindow(ok, TRUE);
  EnableWindow(r1, TRUE);                 /* enabled again, it takes the click */
  SendMessageW(r1, BM_CLICK, 0, 0);
  EXPECT_EQ(commands(log, 11), std::vector<int>{BN_CLICKED});
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_CHECKED);

  HWND lb = make(u"listbox", u"", LBS_NOTIFY | LBS_SORT, 80, 10, 100, 100, p, 20);
  for (LPCWSTR s : {u"pear", u"apple", u"fig"}) SendMessageW(lb, LB_ADDSTRING, 0, LPARAM(s));
  WCHAR item[16];
  SendMessageW(lb, LB_GETTEXT, 0, LPARAM(item));
  EXPECT_EQ(u16(item), u"apple");
  // Sorted, the items are apple, fig, pear. Starting at -1 searches from the top; "PE" matches
  // pear by prefix, ignoring case, while the exact search rejects "fi" as only part of fig.
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRING, WPARAM(-1), LPARAM(u"PE")), 2);
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"fi")), LB_ERR);
  RECT ir;
  SendMessageW(lb, LB_GETITEMRECT, 1, LPARAM(&ir));
  POINT at{5, (ir.top + ir.bottom) / 2};
  ClientToScreen(lb, &at);
  log.clear();
  qx_mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
  // The checks follow the press with no release sent: pressing alone selects the item, notifies
  // the parent and takes the focus.
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(commands(log, 20), std::vector<int>{LBN_SELCHANGE});
  EXPECT_EQ(GetFocus(), lb);
  std::string path = testing::TempDir() + "ce_controls.png";
  // Pending painting is carried out first so that the saved picture shows the controls' current
  // state.
  UpdateWindow(p);
  EXPECT_TRUE(qx_window_save_png(p, path.c_str()));
  DestroyWindow(p);
}
