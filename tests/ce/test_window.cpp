/* test_window.cpp - the window manager: classes and creation, window words and subclassing,
 * properties and atoms, destruction order, geometry and z-order, focus and capture, sending
 * and posting, timers on the manual clock, invalidation and painting, keys and the mouse. */
#include "ce_fixture.h"

using CeWindow = CeTest;

// Used only by the class registration that must fail, so no window in these tests runs it.
static LRESULT CALLBACK_plain(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcW(h, m, w, l);
}

TEST_F(CeWindow, CreationSendsItsMessagesAndHandsOverTheParameter) {
  // Static, so that the lambda can write it without a capture; the other hooks here share data
  // with their tests the same way.
  static void* got = nullptr;
  hook = [](HWND, UINT m, WPARAM, LPARAM l, bool*) -> LRESULT {
    if (m == WM_CREATE) got = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
    return 0;
  };
  int marker = 0;
  HWND h = CreateWindowExW(0, u"REC", u"title", WS_VISIBLE, 1, 2, 50, 40, nullptr, nullptr, nullptr, &marker);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(got, &marker);
  std::vector<UINT> order;
  for (const Seen& s : log) order.push_back(s.msg);
  // The whole log is compared, so an extra or misplaced message fails the test as much as a
  // missing one.
  std::vector<UINT> want{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW};
  EXPECT_EQ(order, want);
  // The low half holds the client width and the high half the height. Without a border the client
  // area is the full 50 x 40.
  EXPECT_EQ(of(WM_SIZE)[0].l, MAKELPARAM(50, 40));
  WCHAR text[16];
  EXPECT_EQ(GetWindowTextW(h, text, 16), 5);
  EXPECT_EQ(u16(text), u"title");
  EXPECT_FALSE(UnregisterClassW(u"rec", nullptr)) << "a window of the class lives";
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(h));

  EXPECT_EQ(CreateWindowW(u"nosuch", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowW(u"rec", u"", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr)
      << "a child needs a parent";
  WNDCLASSW again{};
  again.lpfnWndProc = CALLBACK_plain;
  again.lpszClassName = u"Rec";
  EXPECT_EQ(RegisterClassW(&again), 0) << "names compare without case";
}

TEST_F(CeWindow, CreationRefusedByTheProcedureLeavesNoWindow) {
  // Assigned on every message but true only for WM_CREATE, so the -1 is the answer to that message
  // alone; -1 from WM_CREATE refuses the window.
  hook = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
    *handled = m == WM_CREATE;
    return -1;
  };
  EXPECT_EQ(top(), nullptr);
  // A refused window still gets both destruction messages, once each, so a procedure can free what
  // it set up before refusing.
  EXPECT_EQ(of(WM_DESTROY).size(), 1u);
  EXPECT_EQ(of(WM_NCDESTROY).size(), 1u);
}

TEST_F(CeWindow, WindowWordsStylesAndSubclassing) {
  HWND h = top(WS_VISIBLE | 0x400B);
  // Wider than 32 bits on purpose: a slot cut to 32 bits would read back 0x56789ABC.
  const LONG_PTR big = LONG_PTR(0x123456789ABCll);
  // The 8-byte value goes in at offset 4 of 8 extra bytes, yet reads back whole and leaves offset
  // 0 at 0. Offsets are therefore not plain byte positions in the storage.
  EXPECT_EQ(SetWindowLongPtrW(h, 4, big), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 4), big) << "extra words hold a pointer";
  EXPECT_EQ(GetWindowLongPtrW(h, 0), 0);
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 1), 0) << "past the class's 8 extra bytes";
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 0);
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & 0xFFFF, 0x400B) << "class bits kept as given";
  SetWindowLongPtrW(h, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 77);

  // Both are static because the lambda becomes a plain function pointer, through the unary plus,
  // and so may not capture.
  static WNDPROC old = nullptr;
  static int sub = 0;
  auto proc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) return ++sub + 1000;
    return CallWindowProcW(old, w, m, wp, lp);
  };
  // The call returns the procedure it replaces. Until that is stored in old, the subclass has
  // nothing to pass messages on to.
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, LONG_PTR(+proc)));
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), LONG_PTR(+proc));
  log.clear();
  // ++sub gives 1, and 1 + 1000 is the 1001 expected.
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 1001);
  EXPECT_TRUE(log.empty()) << "the subclass answered alone";
  SendMessageW(h, WM_USER + 1, 0, 0);
  EXPECT_EQ(of(WM_USER + 1).size(), 1u) << "passed on to the class procedure";
  DestroyWindow(h);
}

TEST_F(CeWindow, PropertiesAndAtoms) {
  HWND h = top();
  ATOM a = GlobalAddAtomW(u"gfprop");
  // Atoms made from strings start at 0xC000; lower values are integer atoms.
  EXPECT_GE(a, 0xC000);
  // Adding the name again in another case returns the same atom but counts as a second reference.
  EXPECT_EQ(GlobalAddAtomW(u"GFPROP"), a);
  WCHAR name[16];
  EXPECT_EQ(GlobalGetAtomNameW(a, name, 16), 6u);
  EXPECT_EQ(u16(name), u"gfprop");
  int x = 0;
  EXPECT_TRUE(SetPropW(h, u"gfprop", &x));
  EXPECT_EQ(GetPropW(h, u"GfProp"), &x);
  EXPECT_EQ(GetPropW(h, MAKEINTATOM(a)), &x) << "the atom names the same property";
  EXPECT_EQ(RemovePropW(h, u"gfprop"), &x);
  EXPECT_EQ(GetPropW(h, u"gfprop"), nullptr);
  // Two adds need two deletes. The property of the same name is already removed, so nothing else
  // in this test keeps the atom.
  GlobalDeleteAtom(a);
  GlobalDeleteAtom(a);
  EXPECT_EQ(GlobalFindAtomW(u"gfprop"), 0);
  DestroyWindow(h);
}

TEST_F(CeWindow, DestructionOrderAndOwnedPopups) {
  HWND p = top();
  HWND a = child(p, 1, 0, 0, 10, 10);
  HWND b = child(p, 2, 10, 0, 10, 10);
  // The window given as owner is the child a, but a child cannot own a pop-up, so its top-level
  // window p becomes the owner.
  HWND pop = CreateWindowW(u"rec", u"", WS_POPUP, 0, 0, 5, 5, a, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetParent(pop), p) << "a pop-up is owned by the top-level window";
  // Focus is set before the log is cleared, so the list starts with the destruction itself and
  // must show b losing the focus.
  SetFocus(b);
  log.clear();
  EXPECT_TRUE(DestroyWindow(p));
  /* owned pop-ups first; the focus leaves; WM_DESTROY parent first, WM_NCDESTROY parent last */
  std::vector<std::pair<HWND, UINT>> got, want{{pop, WM_DESTROY}, {pop, WM_NCDESTROY}, {b, WM_KILLFOCUS},
                                                {p, WM_DESTROY},   {b, WM_DESTROY},     {a, WM_DESTROY},
                                                {b, WM_NCDESTROY}, {a, WM_NCDESTROY},   {p, WM_NCDESTROY}};
  // b was created after a and lies above it, and it comes before a in both the WM_DESTROY and the
  // WM_NCDESTROY pass.
  for (const Seen& s : log) got.push_back({s.window, s.msg});
  EXPECT_EQ(got, want);
  EXPECT_EQ(GetFocus(), nullptr);
  for (HWND h : {p, a, b, pop}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(CeWindow, DestroyingFromInsideDestroyIsRefused) {
  // Starts as TRUE, so the test also fails if WM_DESTROY never reaches the hook.
  static BOOL again = TRUE;
  hook = [](HWND h, UINT m, WPARAM, LPARAM, bool*) -> LRESULT {
    // Were this nested call accepted, it would send WM_DESTROY again and the hook would call
    // itself without end.
    if (m == WM_DESTROY) again = DestroyWindow(h);
    return 0;
  };
  HWND h = top();
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(again);
}

TEST_F(CeWindow, GeometryMappingAndZOrder) {
  HWND p = CreateWindowW(u"rec", u"", WS_VISIBLE | WS_BORDER, 10, 20, 100, 80, nullptr, nullptr, nullptr, nullptr);
  RECT r;
  GetClientRect(p, &r);
  // The border takes one pixel on each side: 100 - 2 = 98 and 80 - 2 = 78.
  EXPECT_EQ(r.right, 98);
  EXPECT_EQ(r.bottom, 78);
  HWND c = child(p, 7, 5, 6, 30, 20);
  GetWindowRect(c, &r);
  // Parent's screen position, plus its border, plus the child's place in the parent's client area:
  // 16 across and 27 down.
  EXPECT_EQ(r.left, 10 + 1 + 5);
  EXPECT_EQ(r.top, 20 + 1 + 6);
  POINT pt{0, 0};
  ClientToScreen(c, &pt);
  EXPECT_EQ(pt.x, 16);
  // The point is now read as client coordinates of c, not of the screen, so only c's offset of 5
  // within p is added.
  MapWindowPoints(c, p, &pt, 1);
  EXPECT_EQ(pt.x, 16 + 5);
  EXPECT_EQ(GetDlgItem(p, 7), c);
  EXPECT_EQ(GetDlgCtrlID(c), 7);

  log.clear();
  // Place and size both change, x from 5 to 8 and width from 30 to 40, so one message of each kind
  // is due.
  MoveWindow(c, 8, 6, 40, 20, TRUE);
  ASSERT_EQ(of(WM_SIZE, c).size(), 1u);
  EXPECT_EQ(of(WM_SIZE, c)[0].l, MAKELPARAM(40, 20));
  EXPECT_EQ(of(WM_MOVE, c).size(), 1u);
  log.clear();
  MoveWindow(c, 8, 6, 40, 20, TRUE);
  EXPECT_TRUE(log.empty()) << "no change, no message";

  HWND d = child(p, 8, 20, 6, 30, 20);
  EXPECT_EQ(GetWindow(p, GW_CHILD), d) << "the newest child is on top";
  EXPECT_EQ(GetWindow(d, GW_HWNDNEXT), c);
  // In p's client area this is (25, 10). c spans x 8 to 47 and d spans 20 to 49, both with y 6 to
  // 25, so the z-order alone decides which one is hit.
  POINT over{10 + 1 + 25, 20 + 1 + 10};
  EXPECT_EQ(WindowFromPoint(over), d);
  // The two flags make the zero position and size ignored; only the z-order changes.
  SetWindowPos(d, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(p, GW_CHILD), c);
  EXPECT_EQ(WindowFromPoint(over), c);
  ShowWindow(c, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(over), d);
  EXPECT_FALSE(IsWindowVisible(c));

  HWND pop = CreateWindowW(u"rec", u"", WS_POPUP | WS_VISIBLE, 150, 160, 20, 20, c, nullptr, nullptr, nullptr);
  GetWindowRect(pop, &r);
  EXPECT_EQ(r.left, 150) << "pop-ups are placed in screen coordinates";
  // SetParent returns the former parent. c is a top-level window from here on, so destroying p
  // would no longer take it along.
  EXPECT_EQ(SetParent(c, nullptr), p);
  EXPECT_EQ(GetParent(c), nullptr);
  DestroyWindow(c);
  DestroyWindow(p);
  EXPECT_FALSE(IsWindow(pop));
}

TEST_F(CeWindow, FocusCarriesTheOtherWindowAndCaptureTellsItsLoss) {
  HWND p = top();
  HWND a = child(p, 1, 0, 0, 10, 10), b = child(p, 2, 10, 0, 10, 10);
  EXPECT_EQ(SetFocus(a), nullptr);
  log.clear();
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].window, a);
  EXPECT_EQ(log[0].msg, UINT(WM_KILLFOCUS));
  // The wParam of each focus message names the other window: the one gaining focus, then the one
  // losing it.
  EXPECT_EQ(log[0].w, WPARAM(b));
  EXPECT_EQ(log[1].window, b);
  EXPECT_EQ(log[1].msg, UINT(WM_SETFOCUS));
  EXPECT_EQ(log[1].w, WPARAM(a));
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetFocus(), p) << "hiding the focus hands it to the parent";
  SetFocus(a);
  // Unlike hiding, disabling the focus window hands the focus to nobody.
  EnableWindow(a, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(a));

  SetCapture(a);
  log.clear();
  SetCapture(b);
  ASSERT_EQ(of(WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(of(WM_CAPTURECHANGED)[0].window, a);
  EXPECT_EQ(of(WM_CAPTURECHANGED)[0].l, LPARAM(b));
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(p);
}

TEST_F(CeWindow, SendIsSynchronousAndReentrantPostWaitsForTheQueue) {
  HWND a = top(), b = top();
  static HWND other = nullptr;
  other = b;
  hook = [](HWND h, UINT m, WPARAM w, LPARAM, bool* handled) -> LRESULT {
    if (m == WM_USER && h != other) {
      *handled = true;
      // The inner send finishes inside the outer one, so its result is ready for the addition.
      return SendMessageW(other, WM_USER, w + 1, 0) + 1;
    }
    if (m == WM_USER) {
      *handled = true;
      return LRESULT(w * 10);
    }
    return 0;
  };
  log.clear();
  // a receives 4 and sends 5 to b, b answers 5 * 10 = 50, and a adds 1 to make 51.
  EXPECT_EQ(SendMessageW(a, WM_USER, 4, 0), 51);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].window, b);

  log.clear();
  EXPECT_TRUE(PostMessageW(a, WM_USER + 5, 1, 0));
  EXPECT_TRUE(PostMessageW(b, WM_USER + 5, 2, 0));
  EXPECT_TRUE(log.empty());
  MSG m;
  // PM_NOREMOVE leaves the message queued, which is why the pump further down still delivers both.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, a);
  // A range of 0 to 0 lets every message number through, so only the window filter skips a's
  // earlier message.
  ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE)) << "filtered by window";
  EXPECT_EQ(m.wParam, 2u);
  qx_pump();
  ASSERT_EQ(of(WM_USER + 5).size(), 2u);
  EXPECT_EQ(of(WM_USER + 5)[0].w, 1u);
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x4), WM_USER, 0, 0));

  PostMessageW(a, WM_USER + 6, 0, 0);
  PostQuitMessage(3);
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, UINT(WM_USER + 6)) << "posted messages come before WM_QUIT";
  // WM_QUIT makes GetMessageW return FALSE and carries the exit code 3 in wParam.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 3u);
  qx_pump();
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), -1) << "nothing can arrive";
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(CeWindow, TimersFireOnTheManualClock) {
  HWND h = top();
  EXPECT_EQ(SetTimer(h, 1, 100, nullptr), 1u);
  // One millisecond short of the period; the next advance of 1 lands exactly on 100.
  qx_clock_advance(99);
  qx_pump();
  EXPECT_TRUE(of(WM_TIMER).empty());
  qx_clock_advance(1);
  qx_pump();
  ASSERT_EQ(of(WM_TIMER).size(), 1u);
  EXPECT_EQ(of(WM_TIMER)[0].w, 1u);
  // Ten periods of 100 pass, yet the count only goes from 1 to 2.
  qx_clock_advance(1000);
  qx_pump();
  EXPECT_EQ(of(WM_TIMER).size(), 2u) << "missed periods come as one";

  static int called = 0;
  // Without a window the id passed in is not used; the returned one must be kept, since KillTimer
  // needs it.
  UINT_PTR t = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { called++; });
  EXPECT_NE(t, 0u);
  MSG m;
  DWORD before = GetTickCount();
  // The window's own timer is a full 100 ms away, so the 50 ms one is due first and the clock
  // moves by exactly 50.
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE) << "waits by moving the manual clock";
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  EXPECT_EQ(GetTickCount() - before, 50u);
  // Fetching the message does not run the callback; dispatching it does.
  DispatchMessageW(&m);
  EXPECT_EQ(called, 1);
  // This timer belongs to no window, so it must be killed by hand before the timer count is
  // compared.
  EXPECT_TRUE(KillTimer(nullptr, t));
  EXPECT_FALSE(KillTimer(nullptr, t));
  DestroyWindow(h);
  EXPECT_EQ(qx_timer_count(), timers0) << "a window's timers die with it";
}

/* A paint that fills everything black through BeginPaint's device context. */
static LRESULT paint_black(HWND h, UINT m, WPARAM, LPARAM, bool* handled) {
  // Other messages leave *handled alone, so WM_ERASEBKGND still reaches the usual handling.
  if (m != WM_PAINT) return 0;
  *handled = true;
  PAINTSTRUCT ps;
  // BeginPaint clips the device context to the update region and validates that region; without it
  // the window would stay invalid and be asked to paint again.
  HDC dc = BeginPaint(h, &ps);
  RECT all{0, 0, 1000, 1000};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(h, &ps);
  return 0;
}

TEST_F(CeWindow, InvalidationPaintsOnceAndOnlyTheUpdateRegion) {
  static bool armed = false;
  // Off while the window is created and first pumped, so the black fill cannot touch it before the
  // checks start.
  armed = false;
  hook = [](HWND h, UINT m, WPARAM w, LPARAM l, bool* handled) -> LRESULT {
    return armed ? paint_black(h, m, w, l, handled) : 0;
  };
  HWND h = top();
  // Uses up the update region left by creation, so that only a and b are pending later.
  qx_pump();
  armed = true;
  qx_window_calls_clear(h);
  qx_window_log(h, TRUE);
  log.clear();
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  InvalidateRect(h, &a, TRUE);
  InvalidateRect(h, &b, FALSE);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  // The box around both rectangles takes the smaller left and top and the larger right and bottom,
  // giving 10, 5, 40, 20.
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 5);
  EXPECT_EQ(u.right, 40);
  EXPECT_EQ(u.bottom, 20);
  EXPECT_EQ(qx_window_invalid_count(h), 2);
  qx_pump();
  ASSERT_EQ(of(WM_PAINT).size(), 1u);
  ASSERT_EQ(of(WM_ERASEBKGND).size(), 1u);
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
  EXPECT_EQ(qx_window_pixel(h, 10, 10), RGB(0, 0, 0));
  EXPECT_EQ(qx_window_pixel(h, 19, 19), RGB(0, 0, 0));
  EXPECT_EQ(qx_window_pixel(h, 20, 19), RGB(255, 255, 255)) << "outside the update region";
  // Inside the bounding box but between a and b, so it stays white only if painting is clipped to
  // the region and not to its box.
  EXPECT_EQ(qx_window_pixel(h, 25, 12), RGB(255, 255, 255));
  ASSERT_EQ(qx_window_call_count(h), 2);
  EXPECT_EQ(u16(qx_window_call(h, 0)), u"FillRect(0,0,200,150)") << "the class background erases";
  // The log keeps the rectangle as it was passed, not as clipped.
  EXPECT_EQ(u16(qx_window_call(h, 1)), u"FillRect(0,0,1000,1000)");

  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
  EXPECT_EQ(of(WM_PAINT).size(), 2u) << "UpdateWindow paints at once";
  SendMessageW(h, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE)) << "redraw is off";
  SendMessageW(h, WM_SETREDRAW, TRUE, 0);
  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, FALSE);
  qx_pump();
  EXPECT_EQ(of(WM_PAINT).size(), 2u) << "hidden windows do not paint";
  DestroyWindow(h);
}

/* A surface larger than the bound (16384 a side, 64 Mi pixels) is never made: a window that
 * large has no device context and paints nothing, and its picture cannot be taken; sized
 * back, it draws again. Beyond 32767 a side cairo makes no surface at all, which must not be
 * drawn through either. */
TEST_F(CeWindow, AWindowTooLargeForASurfaceDrawsNothing) {
  hook = paint_black;
  HWND h = top();
  // The sizes break the limits in different ways. 20000 exceeds only the side limit, while 8193 x
  // 8193 has legal sides but 67125249 pixels, just over the 67108864 allowed.
  for (SIZE size : {SIZE{40000, 10}, SIZE{20000, 1}, SIZE{8193, 8193}}) {
    MoveWindow(h, 0, 0, size.cx, size.cy, TRUE);
    EXPECT_EQ(GetDC(h), nullptr) << size.cx << " x " << size.cy;
    qx_pump();                              /* the paint draws on no device context */
    EXPECT_EQ(qx_window_pixel(h, 0, 0), CLR_INVALID);
    EXPECT_FALSE(qx_window_save_png(h, "/dev/null"));
  }
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 8193, 8193), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 16385, 1), nullptr);
  MoveWindow(h, 0, 0, 100, 100, TRUE);
  qx_pump();
  EXPECT_EQ(qx_window_pixel(h, 5, 5), RGB(0, 0, 0));
  DestroyWindow(h);
}

/* ScrollWindowEx moves the client pixels, marks only the uncovered strip invalid (the
 * invalidation log says so), and takes pending invalid parts along with their pixels. */
TEST_F(CeWindow, ScrollWindowExInvalidatesOnlyTheUncoveredStrip) {
  HWND h = top();
  qx_pump();
  HDC dc = GetDC(h);
  RECT band{0, 40, 200, 50};
  FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(h, dc);
  RECT pending{0, 100, 10, 110};
  InvalidateRect(h, &pending, FALSE);
  qx_window_log(h, TRUE);
  // Cleared after the pending rectangle was invalidated, so the single entry expected below can
  // only come from the scroll.
  qx_window_log_clear(h);
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  RECT box;
  // Moving up by 20 in a client area 150 high uncovers rows 130 to 149, a single rectangle.
  EXPECT_EQ(ScrollWindowEx(h, 0, -20, nullptr, nullptr, uncovered, &box, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(box.top, 130);
  EXPECT_EQ(box.bottom, 150);
  // The band at 40 to 50 now lies at 20 to 30, so row 25 is black and row 45 white.
  EXPECT_EQ(qx_window_pixel(h, 5, 25), RGB(0, 0, 0)) << "the band moved up by 20";
  EXPECT_EQ(qx_window_pixel(h, 5, 45), RGB(255, 255, 255));
  ASSERT_EQ(qx_window_invalid_count(h), 1);
  RECT logged;
  ASSERT_TRUE(qx_window_invalid(h, 0, &logged));
  EXPECT_EQ(logged.top, 130);
  EXPECT_EQ(logged.bottom, 150);
  HRGN invalid = CreateRectRgn(0, 0, 0, 0);
  // The pending part, now at 80 to 90, and the strip from 130 do not touch, so the region is
  // complex.
  EXPECT_EQ(GetUpdateRgn(h, invalid, FALSE), COMPLEXREGION);
  POINT moved{5, 85};                     /* the pending part moved up with its pixels */
  EXPECT_TRUE(PtInRegion(invalid, moved.x, moved.y));
  EXPECT_FALSE(PtInRegion(invalid, 5, 105));
  DeleteObject(invalid);
  DeleteObject(uncovered);
  EXPECT_EQ(ScrollWindowEx(nullptr, 0, 1, nullptr, nullptr, nullptr, nullptr, 0), ERROR);
  DestroyWindow(h);
}

TEST_F(CeWindow, KeysBecomeCharactersAndTheMouseFindsItsWindow) {
  HWND p = top();
  HWND c = child(p, 1, 20, 30, 50, 40);
  SetFocus(c);
  static SHORT shiftDuringB = 0;
  hook = [](HWND, UINT m, WPARAM w, LPARAM, bool*) -> LRESULT {
    // The key state is negative while the key is down, because the top bit of the SHORT is set.
    if (m == WM_KEYDOWN && w == 'B') shiftDuringB = GetKeyState(VK_SHIFT);
    return 0;
  };
  log.clear();
  qx_type_text(u"aB1\u00e9");
  std::u16string chars;
  for (const Seen& s : of(WM_CHAR, c)) chars += char16_t(s.w);
  EXPECT_EQ(chars, u"aB1\u00e9");
  // Four characters give four key presses: the shift needed for B shows in the key state but sends
  // no WM_KEYDOWN of its own.
  EXPECT_EQ(of(WM_KEYDOWN, c).size(), 4u);
  EXPECT_EQ(of(WM_KEYUP, c).size(), 4u);
  EXPECT_LT(shiftDuringB, 0) << "shift is down while B is pressed";
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
  log.clear();
  qx_key_press(VK_LEFT);
  EXPECT_EQ(of(WM_KEYDOWN).size(), 1u);
  EXPECT_TRUE(of(WM_CHAR).empty());

  log.clear();
  // Screen position of p, plus the child's offset, plus a point inside the child, which arrives as
  // client (5, 6).
  qx_mouse(WM_LBUTTONDOWN, 10 + 20 + 5, 20 + 30 + 6, MK_LBUTTON);
  ASSERT_EQ(of(WM_LBUTTONDOWN, c).size(), 1u);
  EXPECT_EQ(of(WM_LBUTTONDOWN, c)[0].l, MAKELPARAM(5, 6));
  EXPECT_EQ(of(WM_SETCURSOR, c).size(), 1u);
  EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
  SetCapture(c);
  qx_mouse(WM_MOUSEMOVE, 12, 22, MK_LBUTTON);
  ASSERT_EQ(of(WM_MOUSEMOVE, c).size(), 1u) << "captured: the move goes to the capture window";
  // c's client origin is at screen (30, 50), so 12 - 30 = -18 and 22 - 50 = -28. Both halves must
  // be read as signed.
  EXPECT_EQ(of(WM_MOUSEMOVE, c)[0].l, MAKELPARAM(-18, -28));
  ReleaseCapture();
  // With the capture gone the window under the point counts again: (12, 22) lies in p, outside c.
  qx_mouse(WM_LBUTTONUP, 12, 22, 0);
  EXPECT_EQ(of(WM_LBUTTONUP, p).size(), 1u);
  POINT pt;
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 12);
  DestroyWindow(p);
}

static intptr_t fake_entry(void) {
  return 42;
}

TEST(CeLibraries, InProcessModulesLoadFirstAndCountTheirLoads) {
  HINSTANCE fake = qx_module_register(u"qxfake25");
  qx_module_add_proc(fake, u"BGR_Create", fake_entry);
  HMODULE h = LoadLibraryW(u"QXFAKE25.DLL");
  ASSERT_EQ(h, fake);
  EXPECT_EQ(LoadLibraryW(u"qxfake25.dll"), fake);
  // Only the two LoadLibraryW calls count; registering the module does not.
  EXPECT_EQ(qx_module_load_count(h), 2);
  FARPROC p = GetProcAddressW(h, u"BGR_Create");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p(), 42);
  EXPECT_EQ(GetProcAddressW(h, u"BGR_Missing"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(FreeLibrary(h)) << "freed as often as loaded";
  // Once the count is back at 0, a registered procedure can no longer be found through the handle.
  EXPECT_EQ(GetProcAddressW(h, u"BGR_Create"), nullptr) << "not loaded";
  EXPECT_EQ(LoadLibraryW(u"qxnosuch25.dll"), nullptr);
  EXPECT_EQ(LoadLibraryW(u"/lib/x86_64-linux-gnu/libc.so.6"), nullptr) << "no paths";
  EXPECT_EQ(LoadLibraryW(u"libc"), nullptr) << "only the library's own directory";
}
