/* test_expressions.cpp - expressions through the C interface: the check of a text of any
 * result type, and the two forms of the Modify Expression dialog as a scripted user ends
 * them (OK, cancel, refused), with a quiet control showing none; the function prototypes
 * listed into a list box with their range and into a list as written. */
#include "api/api_fixture.h"
#include "edit/dialog_steps.h"

namespace {

#define EXPR_EDIT 110                     /* the dialog's expression field */

DialogStep set_text(const char16_t* text) {
  return [text](HWND dialog) { SetDlgItemTextW(dialog, EXPR_EDIT, text); };
}

struct ExpressionsTest : ApiTest {
  DialogSteps user;
  void SetUp() override {
    ApiTest::SetUp();
    compile();
    ASSERT_NE(create(), nullptr);
    control->flags_b &= ~GF_FB_QUIET;     /* the compiler and the dialogs may speak */
    qx_message_box_reset();
  }
  void TearDown() override {
    qx_dialog_script(nullptr, 0);
    ApiTest::TearDown();
  }
};

/* Any result type compiles; a failure is said in a box unless the control is quiet. */
TEST_F(ExpressionsTest, ValidateCompilesAnyResultType) {
  struct Case {
    const char16_t* text;
    int result;
  } cases[] = {
      {u"amount * 2", 0},
      {u"name + \"x\"", 0},
      {u"amount > 1 and id < 3", 0},
      {u"twice", 0},                      /* a computed field */
      {u"amount *", GF_BAD_EXPRESSION},
      {u"nosuch + 1", GF_BAD_EXPRESSION},
      {u"", GF_BAD_EXPRESSION},
      {nullptr, GF_BAD_ARGUMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(gfExprValidate(window, c.text), c.result) << narrow(c.text ? c.text : u"NULL");
  EXPECT_EQ(qx_message_box_count(), 2);
  EXPECT_EQ(gfExprValidate(nullptr, u"1"), GF_BAD_ARGUMENT);
  control->flags_b |= GF_FB_QUIET;
  EXPECT_EQ(gfExprValidate(window, u"amount *"), GF_BAD_EXPRESSION);
  EXPECT_EQ(qx_message_box_count(), 2);
}

/* OK replaces the caller's text with a new block; cancel leaves it; the validation form
 * refuses a text that is no boolean; a quiet control shows nothing. */
TEST_F(ExpressionsTest, DialogsAnswerZeroOnOkAndMinusNineOtherwise) {
  WCHAR* original = vm_mem_strdup(control->heap, u"amount", 0);
  WCHAR* text = original;
  user.play({set_text(u"amount * 2"), press(IDOK)});
  ASSERT_EQ(gfExprDialog(window, nullptr, nullptr, &text, 0), 0);
  ASSERT_NE(text, original);
  EXPECT_EQ(narrow(text), "amount * 2");
  vm_mem_free(control->heap, text);

  text = original;
  user.play({set_text(u"amount * 2"), press(IDOK), press(IDOK) /* the compiler's box */, press(IDCANCEL)});
  EXPECT_EQ(gfValidationExprDialog(window, nullptr, nullptr, &text, 0), GF_CANCELLED);
  EXPECT_EQ(text, original);
  EXPECT_EQ(qx_dialog_script_left(), 0);
  user.play({set_text(u"amount > 2"), press(IDOK)});
  ASSERT_EQ(gfValidationExprDialog(window, nullptr, nullptr, &text, 0), 0);
  EXPECT_EQ(narrow(text), "amount > 2");
  vm_mem_free(control->heap, text);

  text = original;
  control->flags_b |= GF_FB_QUIET;
  user.play({press(IDOK)});
  EXPECT_EQ(gfExprDialog(window, nullptr, nullptr, &text, 0), GF_CANCELLED);
  EXPECT_EQ(qx_dialog_script_left(), 1);                  /* nothing was shown */
  EXPECT_EQ(text, original);
  control->flags_b &= ~GF_FB_QUIET;
  qx_dialog_script(nullptr, 0);
  EXPECT_EQ(gfValidationExprDialog(window, nullptr, nullptr, nullptr, 0), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfExprDialog(nullptr, nullptr, nullptr, &text, 0), GF_BAD_ARGUMENT);
  vm_mem_free(control->heap, original);
}

TEST(InfoFunctions, ListBoxGetsTheRangeFilledInAListTheRawTexts) {
  HWND box = CreateWindowW(u"listbox", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  struct Case {
    int range;
    const char* sixth;                    /* entry 6, "avg", as the list box shows it */
  } cases[] = {{2, "avg( #x for group 2 )"}, {-1, "avg( #x for all )"}, {-3, "avg( #x for crosstab )"},
               {-2, "avg( #x for page )"}};
  for (const Case& c : cases) {
    SendMessageW(box, LB_RESETCONTENT, 0, 0);
    int count = 0;
    EXPECT_EQ(gfInfoFunctions(nullptr, box, c.range, &count, nullptr), 107);
    EXPECT_EQ(count, 107);
    ASSERT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 107);
    WCHAR text[80];
    SendMessageW(box, LB_GETTEXT, 5, (LPARAM)text);
    EXPECT_EQ(narrow(text), c.sixth) << c.range;
  }
  DestroyWindow(box);
  VM_HEAP heap = vm_heap_create(0);
  VmList* list = vm_list_create(heap, 0);
  int count = -1;
  EXPECT_EQ(gfInfoFunctions(heap, nullptr, 2, &count, list), 107);
  ASSERT_EQ(vm_list_count(list), 107);
  auto* item = (const WCHAR*)vm_list_first(list);
  for (int i = 0; i < 5; i++) item = (const WCHAR*)vm_list_next(list);
  EXPECT_EQ(narrow(item), "avg( #x for %s )");
  count = -1;
  EXPECT_EQ(gfInfoFunctions(heap, nullptr, 2, &count, nullptr), 0);    /* nowhere to list them */
  EXPECT_EQ(count, -1);
  vm_list_destroy_all(list);
  vm_heap_destroy(heap);
}

}  // namespace
