/* test_input.cpp - the events the window fires for input, once each with their words:
 * buttons and moves (signed points, masks), keys (a key-down script that swallows the key,
 * Enter, Space), focus in and out, size and move, and the selection-follows style with its
 * capture and auto-scroll timer. */
#include "window_fixture.h"

namespace {

TEST_F(WindowTest, MouseEventsCarryTheirPointOnceEach) {
  ASSERT_NE(create(), nullptr);
  events.clear();
  struct Case {
    UINT msg;
    int code;
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, GFN_CLICKED},     {WM_LBUTTONUP, GFN_LBUTTONUP},
      {WM_LBUTTONDBLCLK, GFN_DOUBLECLICKED}, {WM_MOUSEMOVE, GFN_MOUSEMOVE},
      {WM_RBUTTONDOWN, GFN_RBUTTONDOWN}, {WM_RBUTTONUP, GFN_RBUTTONUP},
      {WM_RBUTTONDBLCLK, GFN_RBUTTONDBLCLK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    events.clear();
    send(c.msg, 0, MAKELPARAM(-5, 40));   /* a captured pointer left of the window */
    std::vector<Event> fired = of(c.code);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].w[0], -5);
    EXPECT_EQ(fired[0].w[1], 40);
    EXPECT_EQ(fired[0].w[2], 0);          /* no row lies under the point */
    EXPECT_EQ(events.size(), 1u);
  }
  EXPECT_EQ(gfLibrary.mouse_x, -5);
  EXPECT_EQ(send(GFM_GETCLICKEDROW), -1); /* reset after the event */
}

TEST_F(WindowTest, EventsWithoutTheirMaskBitAreNotFired) {
  ASSERT_NE(create(), nullptr);
  gfSetEventFlags(control, ~(0x10000u | 0x20u | 0x40000u), ~0x40000000u);
  events.clear();
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
  send(WM_RBUTTONDOWN, 0, MAKELPARAM(1, 1));
  send(WM_KEYDOWN, VK_RETURN, 0);
  SetFocus(window);
  EXPECT_TRUE(of(GFN_CLICKED).empty());
  EXPECT_TRUE(of(GFN_RBUTTONDOWN).empty());
  EXPECT_TRUE(of(GFN_KEYDOWN).empty());
  EXPECT_TRUE(of(GFN_GETFOCUS).empty());
  EXPECT_EQ(of(GFN_ENTERKEY).size(), 1u);
  EXPECT_EQ(send(GFM_GETCLICKEDROW), -1);
}

TEST_F(WindowTest, AKeyDownScriptAnsweringOneSwallowsTheKey) {
  ASSERT_NE(create(), nullptr);
  qx_set_key_state(VK_SHIFT, TRUE, FALSE);
  answers[GFN_KEYDOWN] = 1;
  events.clear();
  EXPECT_EQ(send(WM_KEYDOWN, VK_RETURN, 0), 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, GFN_KEYDOWN);
  EXPECT_EQ(events[0].w[0], VK_RETURN);
  EXPECT_EQ(events[0].w[1], 1);           /* Shift */
  /* Answering 0 lets the key through: Enter fires its own event. */
  answers[GFN_KEYDOWN] = 0;
  answers[GFN_ENTERKEY] = 1;
  events.clear();
  EXPECT_EQ(send(WM_KEYDOWN, VK_RETURN, 0), 1);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].code, GFN_ENTERKEY);
  answers[GFN_ENTERKEY] = 0;
  EXPECT_EQ(send(WM_KEYDOWN, VK_RETURN, 0), 0);
}

TEST_F(WindowTest, SpaceClicksTheCurrentRow) {
  ASSERT_NE(create(), nullptr);
  send(GFM_INSERTROW);
  send(GFM_INSERTROW);
  control->table->current_row = 1;
  gfWindowState(control)->editor_window = nullptr;   /* the first row's editor taken off */
  events.clear();
  EXPECT_EQ(send(WM_CHAR, u' ', 0), 0);
  std::vector<Event> clicks = of(GFN_CLICKED);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].w[0], 0);
  EXPECT_EQ(clicks[0].w[2], 2);
  EXPECT_EQ(clicks[0].w[3], 0);
  EXPECT_EQ(send(WM_CHAR, u'q', 0), 0);   /* no mnemonic: not used */
  EXPECT_EQ(of(GFN_CLICKED).size(), 1u);
}

TEST_F(WindowTest, FocusInAndOutFireOnce) {
  ASSERT_NE(create(), nullptr);
  events.clear();
  SetFocus(window);
  SetFocus(window);
  EXPECT_EQ(of(GFN_GETFOCUS).size(), 1u);
  EXPECT_NE(control->state & GF_ST_HAS_FOCUS, 0u);
  SetFocus(parent);
  EXPECT_EQ(of(GFN_LOSEFOCUS).size(), 1u);
  EXPECT_EQ(control->state & GF_ST_HAS_FOCUS, 0u);
  SetFocus(parent);
  EXPECT_EQ(of(GFN_LOSEFOCUS).size(), 1u);
}

TEST_F(WindowTest, SizeAndMoveFireWithTheirWords) {
  ASSERT_NE(create(), nullptr);
  events.clear();
  MoveWindow(window, 5, 5, 120, 90, TRUE);
  std::vector<Event> sizes = of(GFN_RESIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].w[0], 0);
  EXPECT_EQ(sizes[0].w[1], 120);
  EXPECT_EQ(sizes[0].w[2], 90);
  EXPECT_TRUE(of(GFN_MOVED).empty());
  MoveWindow(window, 30, 40, 120, 90, TRUE);
  EXPECT_EQ(of(GFN_MOVED).size(), 1u);
  EXPECT_EQ(of(GFN_RESIZE).size(), 1u);
}

TEST_F(WindowTest, SelectionFollowsCapturesAndScrollsOnATimer) {
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_SELECT_FOLLOWS), nullptr);
  int timers = qx_timer_count();
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(GetCapture(), window);
  EXPECT_EQ(qx_timer_count(), timers + 1);
  events.clear();
  qx_clock_advance(100);
  qx_pump();                              /* the auto-scroll timer runs without effect inside */
  send(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(qx_timer_count(), timers);
  EXPECT_EQ(of(GFN_LBUTTONUP).size(), 1u);
  EXPECT_EQ(of(GFN_SELCHANGED).size(), 1u);
  /* A button that comes up elsewhere: the next move ends the capture. */
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  control->flags_b &= ~GF_FB_BUTTON_DOWN;
  send(WM_MOUSEMOVE, 0, MAKELPARAM(12, 12));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(qx_timer_count(), timers);
}

TEST_F(WindowTest, ADropDownChildFollowsTheSelectionAndHidesAfterAClick) {
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_DROPDOWN_CHILD), nullptr);
  GFWindowState* state = gfWindowState(control);
  EXPECT_NE(state->style & GF_WS_SELECT_FOLLOWS, 0u);
  EXPECT_EQ(control->state & GF_ST_CELL_SELECTION, 0u);
  EXPECT_EQ(send(GFM_ISDROPDOWNCHILD), 1);
  EXPECT_EQ(send(WM_ACTIVATE, 1, 0), 3);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  EXPECT_TRUE(IsWindowVisible(window));
  send(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(WindowTest, RedrawOffUntilShownOrSwitchedOn) {
  ASSERT_NE(create(), nullptr);
  send(WM_SETREDRAW, FALSE);
  EXPECT_NE(control->state & GF_ST_REDRAW_OFF, 0u);
  send(WM_SETREDRAW, TRUE);
  EXPECT_EQ(control->state & GF_ST_REDRAW_OFF, 0u);
  send(WM_SETREDRAW, FALSE);
  ShowWindow(window, SW_HIDE);
  ShowWindow(window, SW_SHOW);
  EXPECT_EQ(control->state & GF_ST_REDRAW_OFF, 0u);
}

}  // namespace

namespace {

/* A compute showing NOW() makes the window run the Gridform timer (interval 0: 60 s); each
 * run that comes a whole interval after the last one repaints the compute in every row,
 * and the timer goes with the window. */
TEST_F(WindowTest, TheGridformTimerRepaintsWhatShowsTheTime) {
  gfFree(control);
  compile(u"release 9;\n"
          u"detail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n"
          u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\")\n"
          u"compute(band=detail name=clock expression=\"now()\" x=\"60\" y=\"1\" width=\"80\" "
          u"height=\"16\")\n");
  int timers = qx_timer_count();
  ASSERT_NE(create(), nullptr);
  EXPECT_EQ(qx_timer_count(), timers + 1);
  send(GFM_INSERTROW);
  send(GFM_INSERTROW);
  qx_pump();
  qx_window_log(window, TRUE);
  qx_clock_advance(59999);                /* not yet due */
  qx_pump();
  EXPECT_EQ(qx_window_invalid_count(window), 0);
  qx_clock_advance(1);
  qx_pump();
  EXPECT_GT(qx_window_invalid_count(window), 0);
  qx_window_log_clear(window);
  send(WM_TIMER, GF_TIMER_GRIDFORM);      /* an early extra tick repaints nothing */
  EXPECT_EQ(qx_window_invalid_count(window), 0);
  qx_window_log(window, FALSE);
  DestroyWindow(window);
  window = nullptr;
  control = nullptr;
  EXPECT_EQ(qx_timer_count(), timers);
}

TEST_F(WindowTest, WithoutTimeInItsExpressionsTheGridformRunsNoTimer) {
  int timers = qx_timer_count();
  ASSERT_NE(create(), nullptr);
  EXPECT_EQ(qx_timer_count(), timers);
}

}  // namespace
