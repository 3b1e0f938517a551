/* test_bind_edit.cpp - the edit-control methods on a live cell editor, played in order as a
 * script would call them (each asks the window for its editor first), a single-line editor
 * that does not scroll, and every method without an editor. */
#include "api/api_fixture.h"
#include "api/binding_call.h"

namespace {

/* note: a multi-line edit; pin: a password edit, which is single-line. */
const char16_t* const edit_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(60) name=note dbname=\"note\")\n"
    u" column=(type=char(10) name=pin dbname=\"pin\"))\n"
    u"column(band=detail id=1 name=note x=\"1\" y=\"1\" width=\"120\" height=\"18\" tabsequence=10)\n"
    u"column(band=detail id=2 name=pin x=\"130\" y=\"1\" width=\"60\" height=\"18\" tabsequence=20"
    u" edit.password=yes)\n";

// Each test calls open first: gf stays null until then, and the row count passed to open decides
// whether the window has a cell to edit.
struct BindEdit : ApiTest {
  BindingCaller vm;
  VmObject* gf = nullptr;
  // The rows are stored before the window is created, so the window finds its first cell on
  // opening. With 0 rows the loop stores nothing and no editor can exist.
  void open(int rows) {
    compile(edit_definition, 0);
    for (int r = 0; r < rows; r++) {
      // Rows count from 0 here but columns from 1, while gfSetCurrentRowCol below counts both from
      // 1. In this text "one" and its CR LF fill positions 1 to 5, so "two" starts at 6.
      ASSERT_EQ(gfRowStoreCopy(control, r, 1, u"one\r\ntwo words\r\nthree"), 0);
      ASSERT_EQ(gfRowStoreCopy(control, r, 2, u"1234"), 0);
    }
    ASSERT_NE(create(), nullptr);
    gf = vm.gridform(window);
  }
};

// The whole message log expected of one call: the window is asked for its editor exactly once.
// What a method then does with the editor does not show in this log.
constexpr const char* ASKED = "GETEDITWINDOW 0 0";

TEST_F(BindEdit, TheMethodsDriveTheCellEditorAsTabled) {
  open(2);
  HWND editor = (HWND)SendMessageW(window, GFM_GETEDITWINDOW, 0, 0);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(GetParent(editor), window);
  // The steps share one editor, so text, selection and undo state carry over and the order
  // matters. Scroll answers the first visible line counted from 0: 0+1 gives 1, 1+5 is held at 2,
  // 2-9 at 0. SelectedLine counts from 1. TextLine drops the selection, which is why the Cut after
  // it takes 0 characters and "two" must be selected again. A null text ends the call before the
  // editor is asked, hence the empty log.
  vm.play({
      {"nothing to undo right after opening", GF_Undo, gf, {}, "int -1", 0, ASKED},
      {"CanUndo", GF_CanUndo, gf, {}, "bool 0", 0, ASKED},
      {"three lines", GF_LineCount, gf, {}, "int 3", 0, ASKED},
      {"caret before the first character", GF_SelectText, gf, {vm.I(1), vm.I(0)}, "int 0", 0, ASKED},
      {"Position at the start", GF_Position, gf, {}, "int 1", 0, ASKED},
      {"the first visible line", GF_Scroll, gf, {vm.I(1)}, "int 1", 0, ASKED},
      {"held at the last line", GF_Scroll, gf, {vm.I(5)}, "int 2", 0, ASKED},
      {"and at the first", GF_Scroll, gf, {vm.I(-9)}, "int 0", 0, ASKED},
      {"'two' on line 2", GF_SelectText, gf, {vm.I(6), vm.I(3)}, "int 3", 0, ASKED},
      {"SelectedText", GF_SelectedText, gf, {}, "string \"two\"", 0, ASKED},
      {"SelectedStart", GF_SelectedStart, gf, {}, "int 6", 0, ASKED},
      {"SelectedLength", GF_SelectedLength, gf, {}, "int 3", 0, ASKED},
      {"SelectedLine", GF_SelectedLine, gf, {}, "int 2", 0, ASKED},
      {"the caret's line", GF_TextLine, gf, {}, "string \"two words\"", 0, ASKED},
      {"TextLine leaves an empty selection", GF_SelectedLength, gf, {}, "int 0", 0, ASKED},
      {"at the former start", GF_Position, gf, {}, "int 6", 0, ASKED},
      {"Cut", GF_Cut, gf, {}, "int 0", 0, ASKED},
      {"'two' again", GF_SelectText, gf, {vm.I(6), vm.I(3)}, "int 3", 0, ASKED},
      {"Copy", GF_Copy, gf, {}, "int 3", 0, ASKED},
      {"Cut", GF_Cut, gf, {}, "int 3", 0, ASKED},
      {"cut away", GF_TextLine, gf, {}, "string \" words\"", 0, ASKED},
      {"Paste the cut text", GF_Paste, gf, {}, "int 3", 0, ASKED},
      {"pasted back", GF_TextLine, gf, {}, "string \"two words\"", 0, ASKED},
      {"the paste can be undone", GF_Undo, gf, {}, "int 1", 0, ASKED},
      {"undone", GF_TextLine, gf, {}, "string \" words\"", 0, ASKED},
      {"'one'", GF_SelectText, gf, {vm.I(1), vm.I(3)}, "int 3", 0, ASKED},
      {"ReplaceText", GF_ReplaceText, gf, {vm.S("1st")}, "int 3", 0, ASKED},
      {"replaced", GF_TextLine, gf, {}, "string \"1st\"", 0, ASKED},
      {"a null text", GF_ReplaceText, gf, {vm.Null(VM_T_STRING)}, "int null", 0, ""},
      {"'1st'", GF_SelectText, gf, {vm.I(1), vm.I(3)}, "int 3", 0, ASKED},
      {"Clear", GF_Clear, gf, {}, "int 3", 0, ASKED},
      {"an empty first line", GF_TextLine, gf, {}, "string \"\"", 0, ASKED},
  });
  EXPECT_EQ(SendMessageW(editor, EM_GETMODIFY, 0, 0), 1);
  WCHAR text[64];
  GetWindowTextW(editor, text, 64);
  // Clear took only the three characters of "1st", so the line break after them remains and the
  // text begins with CR LF.
  EXPECT_EQ(narrow(text), "\r\n words\r\nthree");
}

TEST_F(BindEdit, AnEmptyTextHasNoLinesAndASingleLineEditorDoesNotScroll) {
  open(1);
  // A Windows edit control itself reports one line even when empty; LineCount has to answer 0
  // here.
  ASSERT_EQ(gfSetCurrentText(window, u""), 0);
  vm.play({{"empty", GF_LineCount, gf, {}, "int 0", 0, ASKED}});
  ASSERT_EQ(gfSetCurrentRowCol(window, 1, 2), 0);
  // Fetched after the move to column 2, so that the style checked next is that of the password
  // cell's editor.
  HWND editor = (HWND)SendMessageW(window, GFM_GETEDITWINDOW, 0, 0);
  ASSERT_NE(editor, nullptr);
  ASSERT_FALSE(GetWindowLongPtrW(editor, GWL_STYLE) & ES_MULTILINE);
  vm.play({
      {"single line", GF_Scroll, gf, {vm.I(1)}, "int -1", 0, ASKED},
      {"its one line", GF_TextLine, gf, {}, "string \"1234\"", 0, ASKED},
  });
}

/* Without rows there is no current cell, so no editor; a destroyed window is no target. */
TEST_F(BindEdit, WithoutAnEditorEveryMethodFails) {
  open(0);
  EXPECT_EQ(SendMessageW(window, GFM_GETEDITWINDOW, 0, 0), 0);
  // A binding object with no window behind it, for the second half of each round.
  VmObject* gone = vm.gridform(nullptr);
  struct Method {
    int (*fn)(VmCall*, int32_t);
    int args;
    // Expected both without an editor and without a window; its type follows the method's result:
    // -1, false or an empty string.
    const char* failure;
  } methods[] = {
      {GF_Clear, 0, "int -1"}, {GF_Copy, 0, "int -1"}, {GF_Cut, 0, "int -1"}, {GF_Paste, 0, "int -1"},
      {GF_ReplaceText, 1, "int -1"}, {GF_Scroll, 1, "int -1"}, {GF_SelectText, 2, "int -1"},
      {GF_Undo, 0, "int -1"}, {GF_CanUndo, 0, "bool 0"}, {GF_LineCount, 0, "int -1"},
      {GF_Position, 0, "int -1"}, {GF_SelectedStart, 0, "int -1"}, {GF_SelectedLength, 0, "int -1"},
      {GF_SelectedLine, 0, "int -1"}, {GF_SelectedText, 0, "string \"\""}, {GF_TextLine, 0, "string \"\""},
  };
  for (const Method& m : methods) {
    std::vector<VmValue> args;
    // ReplaceText needs a string, so its count in the table is not used; the other methods get
    // that many integers of value 1.
    if (m.fn == GF_ReplaceText) args.push_back(vm.S("x"));
    else for (int i = 0; i < m.args; i++) args.push_back(vm.I(1));
    auto o = vm.call(m.fn, gf, args);
    EXPECT_EQ(o.result, m.failure);
    EXPECT_EQ(o.sent, ASKED);
    std::vector<VmValue> again;
    if (m.fn == GF_ReplaceText) again.push_back(vm.S("x"));
    else for (int i = 0; i < m.args; i++) again.push_back(vm.I(1));
    o = vm.call(m.fn, gone, again);
    EXPECT_EQ(o.result, m.failure);
    // The results of both calls are equal, so only the log tells them apart: a live window is
    // asked and has no editor, a missing one is never asked.
    EXPECT_EQ(o.sent, "");
  }
}

}  // namespace
