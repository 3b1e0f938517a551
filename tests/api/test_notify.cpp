/* test_notify.cpp - events reaching the owner of a Gridform: WM_COMMAND to the parent, to the
 * "gfprop" owner with id 10, or to the callback; the masks, the words and the answer; a
 * control destroyed by its owner inside an event; which controls are live, asked again and
 * again, from this thread and another, while controls are attached and detached. */
#include <future>
#include <thread>

#include "api/api_fixture.h"
#include "support/controls.h"

namespace {

TEST_F(ApiTest, AClickReachesTheParentAsACommandWithItsWordsAndTheMaskDecides) {
  compile();
  ASSERT_NE(create(), nullptr);
  ASSERT_EQ(gfSetEventFlags(window, 0x10000u, 0), 0);   /* of mask A: clicks only */
  events.clear();
  LPARAM point = row_point(2);
  SendMessageW(window, WM_LBUTTONDOWN, 0, point);
  SendMessageW(window, WM_LBUTTONUP, 0, point);
  ASSERT_EQ(of(GFN_CLICKED).size(), 1u);
  EXPECT_TRUE(of(GFN_LBUTTONUP).empty());
  EXPECT_TRUE(of(GFN_ROWFOCUSCHANGED).empty());   /* mask B 0x80000000 is clear */
  const OwnerEvent e = of(GFN_CLICKED)[0];
  EXPECT_EQ(e.code, GFN_CLICKED);
  EXPECT_EQ(e.id, 7);
  EXPECT_EQ(e.from, window);
  EXPECT_EQ(e.words[0], GET_X_LPARAM(point));   /* x, y, row */
  EXPECT_EQ(e.words[1], GET_Y_LPARAM(point));
  EXPECT_EQ(e.words[2], 2);
  /* After the event its words and its answer are 0 again. */
  const intptr_t* words = gfGetNotifyArgs(window);
  ASSERT_NE(words, nullptr);
  for (int i = 0; i < 6; i++) EXPECT_EQ(words[i], 0) << i;
  EXPECT_EQ(gfControlState(control)->rc, 0);

  ASSERT_EQ(gfSetEventFlags(window, 0, 0), 0);
  events.clear();
  SendMessageW(window, WM_LBUTTONDOWN, 0, point);
  EXPECT_TRUE(of(GFN_CLICKED).empty());
}

TEST_F(ApiTest, TheOwnersAnswerRefusesARowMove) {
  compile();
  ASSERT_NE(create(), nullptr);
  answers[GFN_ROWFOCUSCHANGING] = 1;
  SendMessageW(window, WM_LBUTTONDOWN, 0, row_point(3));
  ASSERT_EQ(of(GFN_ROWFOCUSCHANGING).size(), 1u);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING)[0].words[0], 1);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING)[0].words[1], 3);
  EXPECT_EQ(control->table->current_row, 0);
  EXPECT_TRUE(of(GFN_ROWFOCUSCHANGED).empty());
  answers.clear();
  SendMessageW(window, WM_LBUTTONDOWN, 0, row_point(3));
  EXPECT_EQ(control->table->current_row, 2);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGED).size(), 1u);
}

TEST_F(ApiTest, StyleBit31SendsToTheGfpropOwnerWithId10) {
  static std::vector<OwnerEvent> seen;
  seen.clear();
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_COMMAND) seen.push_back(OwnerEvent{(int)HIWORD(wp), (int)LOWORD(wp), (HWND)lp, {}});
      return DefWindowProcW(w, msg, wp, lp);
    };
    wc.lpszClassName = u"QxApiVmOwner";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND vm_owner = CreateWindowW(u"QxApiVmOwner", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
  compile();
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_VM_OWNER), nullptr);
  /* Without the property nobody receives the events. */
  gfNotifyWith(control, GFN_CLICKED, 1, 2, 0, 0, 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(events.empty());
  vm_set_prop(window, GF_PROP_NAME, (HANDLE)vm_owner);
  gfNotifyWith(control, GFN_CLICKED, 1, 2, 0, 0, 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, GFN_CLICKED);
  EXPECT_EQ(seen[0].id, GF_OWNER_EVENT_ID);
  EXPECT_EQ(seen[0].from, window);
  EXPECT_TRUE(events.empty());            /* not the parent */
  /* An owner that is gone takes nothing. */
  DestroyWindow(vm_owner);
  EXPECT_EQ(gfNotifyWith(control, GFN_CLICKED, 1, 2, 0, 0, 0), 0);
  vm_remove_prop(window, GF_PROP_NAME);
}

TEST_F(ApiTest, Style0x400SendsToTheCallbackOnlyAndItAnswers) {
  static std::vector<int> codes;
  codes.clear();
  GFEventCallback callback{[](GFControl*, int code, const GFEventArgs*, void*) -> intptr_t {
                             codes.push_back(code);
                             return code == GFN_RETRIEVESTART ? 1 : 0;
                           },
                           nullptr};
  gfRegisterEventCallback(&callback);
  compile();
  ASSERT_NE(create(WS_CHILD | GF_WS_CALLBACK), nullptr);
  /* No receiver yet: dropped with 0. */
  EXPECT_EQ(gfNotifyWith(control, GFN_RETRIEVESTART, 0, 0, 0, 0, 0), 0);
  gfSendMessage(window, GFM_SETEVENTCALLBACK, 0, (LPARAM)&callback);
  EXPECT_EQ(gfNotifyWith(control, GFN_RETRIEVESTART, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(codes, std::vector<int>{GFN_RETRIEVESTART});
  EXPECT_TRUE(events.empty());            /* the parent got no WM_COMMAND */
  gfUnregisterEventCallback(&callback);
}

TEST_F(ApiTest, AnOwnerThatDestroysTheControlInItemChangedEndsTheMessageWithMinusOne) {
  compile();
  ASSERT_NE(create(), nullptr);
  HWND doomed = window;
  answers.clear();
  struct Destroyer {
    static LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
      if (msg == WM_COMMAND && HIWORD(wp) == GFN_ITEMCHANGED) DestroyWindow((HWND)lp);
      return DefWindowProcW(w, msg, wp, lp);
    }
  };
  SetWindowLongPtrW(owner, GWLP_WNDPROC, (LONG_PTR)&Destroyer::proc);
  size_t heaps = vm_live_heaps();
  control->table->current_row = 0;
  control->table->current_column = 0;
  GFWindowState* state = gfWindowState(control);
  ASSERT_NE(state->editor_window, nullptr);
  SetWindowTextW(state->editor_window, u"changed");
  control->state |= GF_ST_EDIT_CHANGED;
  EXPECT_EQ(SendMessageW(window, GFM_ACCEPTTEXT, 0, 0), -1);
  EXPECT_FALSE(IsWindow(doomed));
  EXPECT_EQ(vm_live_heaps(), heaps - 1);
  EXPECT_EQ(gfIsControlRecord(control), 0);
  EXPECT_EQ(gfSetRC(doomed, 1), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetNotifyArgs(doomed), nullptr);
  window = nullptr;
  control = nullptr;
}

TEST_F(ApiTest, TheMessageTextLivesWhileItsEventIsDelivered) {
  compile();
  ASSERT_NE(create(), nullptr);
  /* Outside the event: an empty text of the control's heap. */
  WCHAR* outside = gfGetMessageText(window);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside[0], 0);
  vm_mem_free(control->heap, outside);
  static std::string during;
  struct Reader {
    static LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
      if (msg == WM_COMMAND && HIWORD(wp) == GFN_MESSAGETEXT) during = narrow(gfGetMessageText((HWND)lp));
      return DefWindowProcW(w, msg, wp, lp);
    }
  };
  SetWindowLongPtrW(owner, GWLP_WNDPROC, (LONG_PTR)&Reader::proc);
  gfNotifyMessage(control, GF_MSG_OUT_OF_MEMORY);
  EXPECT_EQ(during, "Out of Memory!");
  EXPECT_EQ(gfControlState(control)->message_text, nullptr);
  gfSetEventFlags(window, 0, 0);          /* masked: not fired */
  during.clear();
  gfNotifyMessage(control, GF_MSG_OUT_OF_MEMORY);
  EXPECT_EQ(during, "");
  EXPECT_EQ(gfSetEventFlags((HWND) nullptr, 0, 0), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetMessageText(nullptr), nullptr);
}

/* A thread remembers its last lookup: attaching and detaching, here or in another thread,
 * must still change what every thread is answered. */
TEST(ControlRegistry, LivenessFollowsAttachAndDetachInEveryThread) {
  GFControl* a = compile_checked(u"release 9;\n");
  GFControl* b = compile_checked(u"release 9;\n");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(gfControlAlive(b));        /* asked before it is attached */
  gfAttachControl(a, nullptr);
  gfAttachControl(b, nullptr);
  EXPECT_TRUE(gfControlAlive(b));
  EXPECT_TRUE(gfControlAlive(a));
  gfControlState(a)->sql_preview_row = 7;
  EXPECT_EQ(gfControlState(a)->sql_preview_row, 7);
  EXPECT_EQ(gfControlState(b)->sql_preview_row, 0);

  std::promise<void> asked, detached;
  std::promise<bool> alive_before, alive_after;
  std::thread other([&] {
    alive_before.set_value(gfControlAlive(a) && gfLiveControlState(a) == gfControlState(a));
    asked.set_value();
    detached.get_future().wait();
    alive_after.set_value(gfControlAlive(a) || gfLiveControlState(a) != nullptr);
  });
  asked.get_future().wait();
  gfDetachControl(a);
  detached.set_value();
  other.join();
  EXPECT_TRUE(alive_before.get_future().get());
  EXPECT_FALSE(alive_after.get_future().get());
  EXPECT_FALSE(gfControlAlive(a));
  EXPECT_EQ(gfLiveControlState(a), nullptr);
  EXPECT_EQ(gfControlState(a)->sql_preview_row, 0);   /* the empty state of no control */
  EXPECT_TRUE(gfControlAlive(b));
  gfAttachControl(a, nullptr);            /* again: a new state */
  EXPECT_TRUE(gfControlAlive(a));
  EXPECT_EQ(gfControlState(a)->sql_preview_row, 0);
  free_attached(a);
  free_attached(b);
}

}  // namespace
