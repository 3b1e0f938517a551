/* test_expr_dialog.cpp - the Modify Expression dialog, played by a scripted user: inserting
 * operators, columns and function prototypes at the caret with the placeholder selected,
 * verifying, OK refused for an invalid or (unless allowed) empty text, cancel, and no dialog
 * for a quiet control. */
#include <string>

#include "edit/dialog_steps.h"
#include "edit/dialogs.h"
#include "expr/expr.h"
#include "view/window_fixture.h"

namespace {

/* id, an unnamed column (its number goes in), nm */
const char16_t* const three_columns =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) dbname=\"code\")\n"
    u" column=(type=char(20) name=nm dbname=\"nm\"))\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=3 name=nm x=\"60\" y=\"1\" width=\"90\" height=\"16\" tabsequence=20)\n";

#define EDIT 110
#define COLUMNS 112
#define FUNCTIONS 113

/* Puts the caret (an empty selection) at position at of the expression. */
DialogStep caret(int at) {
  return [at](HWND dialog) { SendDlgItemMessageW(dialog, EDIT, EM_SETSEL, at, at); };
}
DialogStep set_text(const char16_t* text) {
  return [text](HWND dialog) { SetDlgItemTextW(dialog, EDIT, text); };
}
/* Taps the entry of a list that shows text, as the list notifies its dialog. */
DialogStep tap(int list, const char16_t* text) {
  return [list, text](HWND dialog) {
    LRESULT at = SendDlgItemMessageW(dialog, list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    ASSERT_GE(at, 0) << narrow(text);
    SendDlgItemMessageW(dialog, list, LB_SETCURSEL, (WPARAM)at, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, list));
  };
}

struct ExprDialogTest : WindowTest {
  DialogSteps user;
  struct Look {
    std::string text, selected;
    int columns = 0, functions = 0;
    std::string column_texts;
  };
  std::vector<Look> looks;

  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(three_columns);
    create();
    qx_message_box_reset();
  }
  void TearDown() override {
    qx_dialog_script(nullptr, 0);
    WindowTest::TearDown();
  }
  /* Records the expression and its selected part. */
  DialogStep look() {
    return [this](HWND dialog) {
      Look l;
      l.text = item_text(dialog, EDIT);
      DWORD from = 0, to = 0;
      SendDlgItemMessageW(dialog, EDIT, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
      l.selected = l.text.substr(from, to - from);
      l.columns = (int)SendDlgItemMessageW(dialog, COLUMNS, LB_GETCOUNT, 0, 0);
      l.functions = (int)SendDlgItemMessageW(dialog, FUNCTIONS, LB_GETCOUNT, 0, 0);
      for (int i = 0; i < l.columns; i++) {
        WCHAR entry[64];
        SendDlgItemMessageW(dialog, COLUMNS, LB_GETTEXT, i, (LPARAM)entry);
        l.column_texts += narrow(entry) + ";";
      }
      looks.push_back(l);
    };
  }
  int16_t run(WCHAR** text, int allow_empty = 0, int validation = 0) {
    return validation ? gfRunValidationExprDialog(control, nullptr, nullptr, text, allow_empty)
                      : gfRunModifyExprDialog(control, nullptr, nullptr, text, allow_empty);
  }
};

TEST_F(ExprDialogTest, OperatorsColumnsAndFunctionsGoInAtTheCaretWithThePlaceholderSelected) {
  WCHAR* text = vm_mem_strdup(control->heap, u"id", 0);
  WCHAR* original = text;
  user.play({look(), caret(2), press(114), look(), tap(FUNCTIONS, u"len( s )"), look(), tap(COLUMNS, u"nm"),
             look(), caret(100), press(114), tap(FUNCTIONS, u"len( s )"), tap(COLUMNS, u"#2"), look(), press(IDOK)});
  EXPECT_EQ(run(&text), 1);
  ASSERT_EQ(looks.size(), 5u);
  EXPECT_EQ(looks[0].text, "id");
  EXPECT_EQ(looks[0].column_texts, "id;#2;nm;");          /* every bound column, in order */
  EXPECT_EQ(looks[0].functions, GF_EXPR_PROTOTYPE_COUNT);
  EXPECT_EQ(looks[1].text, "id + ");
  EXPECT_EQ(looks[1].selected, "");
  EXPECT_EQ(looks[2].text, "id + len( s )");
  EXPECT_EQ(looks[2].selected, " s ");                    /* the argument between the parentheses */
  EXPECT_EQ(looks[3].text, "id + len( nm )");             /* a name goes in as it is, over it */
  EXPECT_EQ(looks[4].text, "id + len( nm ) + len( #2 )"); /* an unnamed column by its number */
  EXPECT_EQ(looks[4].selected, "#2");
  ASSERT_NE(text, original);                              /* the accepted text is a new one */
  EXPECT_EQ(narrow(text), "id + len( nm ) + len( #2 )");
  vm_mem_free(control->heap, text);
  vm_mem_free(control->heap, original);

  /* an aggregate's "#" placeholder comes before its parentheses */
  looks.clear();
  user.play({tap(FUNCTIONS, u"avg( #x for all )"), look(), press(IDCANCEL)});
  text = nullptr;
  EXPECT_EQ(run(&text), 0);
  ASSERT_EQ(looks.size(), 1u);
  EXPECT_EQ(looks[0].selected, "#x");
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(qx_dialog_script_left(), 0);
}

TEST_F(ExprDialogTest, OkRefusesAnInvalidTextAndAnEmptyOneUnlessAllowed) {
  WCHAR* text = nullptr;                                  /* no initial text: OK still accepts */
  int beeps = qx_beep_count();
  user.play({set_text(u"id +"), press(IDOK), press(IDOK) /* the compiler's box */, set_text(u"  "), press(IDOK),
             press(IDOK) /* 14153 */, look(), set_text(u"id + 1"), press(IDOK)});
  EXPECT_EQ(run(&text), 1);
  EXPECT_EQ(qx_beep_count() - beeps, 2);
  EXPECT_EQ(qx_message_box_count(), 2);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "NULL expression is not valid.");
  EXPECT_EQ(narrow(qx_message_box_last_title()), "Gridform");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(narrow(text), "id + 1");
  vm_mem_free(control->heap, text);

  /* allowed empty: accepted, and the caller gets no text */
  text = vm_mem_strdup(control->heap, u"id", 0);
  WCHAR* original = text;
  user.play({set_text(u" \r\n "), press(IDOK)});
  EXPECT_EQ(run(&text, 1), 1);
  EXPECT_EQ(text, nullptr);
  vm_mem_free(control->heap, original);
}

TEST_F(ExprDialogTest, TheValidationFormWantsABooleanAndVerifySaysWhenItIsOk) {
  WCHAR* text = vm_mem_strdup(control->heap, u"id", 0);
  WCHAR* original = text;
  user.play({press(IDOK), press(IDOK) /* the compiler's box */, set_text(u"id > 1"), press(111),
             press(IDOK) /* "Expression is OK." */, press(IDCANCEL)});
  EXPECT_EQ(run(&text, 0, 1), 0);                         /* cancelled: the text stays */
  EXPECT_EQ(text, original);
  EXPECT_EQ(qx_message_box_count(), 2);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Expression is OK.");
  user.play({press(IDOK)});
  EXPECT_EQ(run(&text), 1);                               /* the plain form takes a number */
  EXPECT_EQ(narrow(text), "id");
  vm_mem_free(control->heap, text);
  vm_mem_free(control->heap, original);
}

TEST_F(ExprDialogTest, AQuietControlShowsNoDialogAndBadArgumentsAreNoCancel) {
  WCHAR* text = nullptr;
  control->flags_b |= GF_FB_QUIET;
  user.play({press(IDOK)});
  EXPECT_EQ(run(&text), 0);
  EXPECT_EQ(qx_dialog_script_left(), 1);                  /* nothing was shown */
  control->flags_b &= ~GF_FB_QUIET;
  EXPECT_EQ(gfRunModifyExprDialog(control, nullptr, nullptr, nullptr, 0), -1);  /* no text slot */
  EXPECT_EQ(gfRunModifyExprDialog(nullptr, nullptr, nullptr, &text, 0), -1);
}

}  // namespace
