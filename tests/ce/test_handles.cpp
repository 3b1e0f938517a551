/* test_handles.cpp - CloseHandle hands each handle to the closer of its kind, and only once. */
#include <gtest/gtest.h>

#include <set>

#include "qxce.h"

namespace {

/* A kind of handle: the set of handles it has open, and those it closed. */
struct Kind {
  std::set<HANDLE> open;
  int closed = 0;
};

BOOL close_of_kind(HANDLE handle, void* data) {
  auto* kind = static_cast<Kind*>(data);
  if (!kind->open.erase(handle)) return FALSE;
  ++kind->closed;
  return TRUE;
}

}  // namespace

TEST(CloseHandleTest, EachKindClosesOnlyItsOwnHandlesOnce) {
  int a1 = 0, a2 = 0, b1 = 0, stranger = 0;
  Kind a{{&a1, &a2}}, b{{&b1}};
  ASSERT_TRUE(qx_handle_add_closer(close_of_kind, &a));
  ASSERT_TRUE(qx_handle_add_closer(close_of_kind, &b));
  EXPECT_FALSE(qx_handle_add_closer(close_of_kind, &b));   // once is enough

  EXPECT_TRUE(CloseHandle(&b1));
  EXPECT_TRUE(CloseHandle(&a2));
  EXPECT_FALSE(CloseHandle(&b1));                          // already closed
  EXPECT_FALSE(CloseHandle(&stranger));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(a.closed, 1);
  EXPECT_EQ(b.closed, 1);

  // A removed closer is asked no more: its handles are no longer known.
  EXPECT_TRUE(qx_handle_remove_closer(close_of_kind, &a));
  EXPECT_FALSE(qx_handle_remove_closer(close_of_kind, &a));
  EXPECT_FALSE(CloseHandle(&a1));
  EXPECT_EQ(a.closed, 1);
  EXPECT_TRUE(qx_handle_remove_closer(close_of_kind, &b));
}
