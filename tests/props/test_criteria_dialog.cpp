/* test_criteria_dialog.cpp - the query criteria dialog played by a scripted user over a data
 * Gridform with every edit style: the Modify text that makes the criteria form, what OK
 * yields (the SELECT with the criteria, a quoted value reaching SQLite as one value), the
 * required-criteria refusal, the criteria kept for the next dialog, and the refusals. */
#include <filesystem>
#include <string>

#include "data/query.h"
#include "data/sql_script.h"
#include "edit/edit.h"
#include "view/layout.h"
#include "edit/dialog_steps.h"
#include "props/modify.h"
#include "props/props.h"
#include "support/controls.h"
#include "view/window_fixture.h"

namespace {

/* Every edit style: a plain edit (required), a plain text column, a sorted drop-down list,
 * a checkbox, radio buttons, a drop-down Gridform, an edit mask, an edit with a code table,
 * a drop-down list the definition overrides, and a column not offered. */
const char16_t* const every_style =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" criteria.dialog=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" criteria.dialog=yes)\n"
    u" column=(type=long name=dept dbname=\"dept\" criteria.dialog=yes values=\"Sales\t10/Stock\t20/\")\n"
    u" column=(type=char(1) name=active dbname=\"active\" criteria.dialog=yes)\n"
    u" column=(type=char(1) name=kind dbname=\"kind\" criteria.dialog=yes values=\"Full\tF/Part\tP/\")\n"
    u" column=(type=long name=boss dbname=\"boss\" criteria.dialog=yes)\n"
    u" column=(type=char(8) name=phone dbname=\"phone\" criteria.dialog=yes)\n"
    u" column=(type=char(2) name=grade dbname=\"grade\" criteria.dialog=yes values=\"A ~\"1~\"\ta/B\tb/\")\n"
    u" column=(type=long name=site dbname=\"site\" criteria.dialog=yes values=\"North\t1/\")\n"
    u" column=(type=char(20) name=note dbname=\"note\")\n"
    u" retrieve=\"SELECT id, name, dept, active, kind, boss, phone, grade, site, note FROM emp\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"30\" height=\"16\" tabsequence=10 "
    u"criteria.required=yes)\n"
    u"column(band=detail id=2 name=name x=\"40\" y=\"1\" width=\"60\" height=\"16\" tabsequence=20)\n"
    u"column(band=detail id=3 name=dept x=\"110\" y=\"1\" width=\"40\" height=\"16\" tabsequence=30 "
    u"ddlb.sorted=yes ddlb.vscrollbar=yes)\n"
    u"column(band=detail id=4 name=active x=\"160\" y=\"1\" width=\"20\" height=\"16\" tabsequence=40 "
    u"checkbox.text=\"on\" checkbox.on=\"Y\" checkbox.off=\"N\")\n"
    u"column(band=detail id=5 name=kind x=\"190\" y=\"1\" width=\"40\" height=\"16\" tabsequence=50 "
    u"radiobuttons.columns=2)\n"
    u"column(band=detail id=6 name=boss x=\"240\" y=\"1\" width=\"40\" height=\"16\" tabsequence=60 "
    u"ddgf.name=d_boss ddgf.displaycolumn=nm ddgf.datacolumn=id ddgf.percentwidth=150 ddgf.vscrollbar=yes)\n"
    u"column(band=detail id=7 name=phone x=\"290\" y=\"1\" width=\"40\" height=\"16\" tabsequence=70 "
    u"editmask.mask=\"###-####\")\n"
    u"column(band=detail id=8 name=grade x=\"340\" y=\"1\" width=\"20\" height=\"16\" tabsequence=80)\n"
    u"column(band=detail id=9 name=site x=\"370\" y=\"1\" width=\"20\" height=\"16\" tabsequence=90 "
    u"ddlb.limit=2 criteria.override_edit=yes)\n"
    u"column(band=detail id=10 name=note x=\"400\" y=\"1\" width=\"40\" height=\"16\" tabsequence=100)\n";

/* The text typed into a form cell (1-based row and column) and accepted, as a user does. */
DialogStep type_cell(int32_t row, int column, const char16_t* text) {
  // The step runs later, when the dialog is open, so it holds its arguments by value. The text is
  // held as a pointer only and must outlive the step, as a string literal does.
  return [=](HWND dialog) {
    GFControl* form = gfWindowControl(GetDlgItem(dialog, 111));
    ASSERT_NE(form, nullptr);
    // Rows are 0-based here while columns stay 1-based, so type_cell(2, 1, ...) writes to row 1,
    // column 1. The text is a copy on the form's own heap, which this step does not free.
    gfAcceptCriteriaText(form, vm_mem_strdup(form->heap, text, 0), column, row - 1);
    // An empty cell may read back as NULL, which counts as "" so that a step can also clear a
    // cell.
    const WCHAR* now = gfQueryRowText(form, row - 1, column);
    ASSERT_EQ(narrow(now ? now : u""), narrow(text));
  };
}

// Sets up a control with every edit style and a script of user steps, which the dialog works
// through while gfQryDialog is running. The steps must therefore be queued before the call that
// opens the dialog.
struct CriteriaDialogTest : WindowTest {
  DialogSteps user;

  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(every_style);
    create();
    qx_message_box_reset();
  }
  void TearDown() override {
    // Drops steps that were not played, so that they cannot answer a dialog of a later test.
    qx_dialog_script(nullptr, 0);
    WindowTest::TearDown();
  }
  /* Runs the dialog over the control's retrieve text; the answer and what it yielded. */
  int run(std::string* yielded, int return_criteria = 0, const char16_t* initial = nullptr) {
    WCHAR* out = nullptr;
    // With no initial text the dialog starts from the criteria the control has kept; an empty
    // string starts it blank. The output stays NULL when nothing is yielded, shown as "(none)" to
    // tell it from an empty answer.
    int answer = gfQryDialog(control, control->table->retrieve, return_criteria, initial, nullptr, &out);
    *yielded = out ? narrow(out) : "(none)";
    vm_mem_free(control->heap, out);
    return answer;
  }
};

// Compares the whole text, so the order of the settings and the space that ends each part count
// too. List styles and code tables become editable drop-down lists, while plain edits and masks
// get override_edit instead. The checkbox offers its on and off values, Y and N, as the list.
// Column 9 loses its list because the definition overrides it, and column 10 is only hidden and
// taken out of the tab order.
TEST_F(CriteriaDialogTest, TheFormTakesEachEditStyleAsItsCriteriaCell) {
  std::string text = narrow(gfCriteriaModifyText(control, nullptr, 0).c_str());
  const char* expected[] = {
      "#1.dbname=\"id\" #1.alignment=0 column_1_t.alignment=0 #1.width=1000 "
      "#1.criteria.required=yes column_1_t.font.underline=1 #1.criteria.override_edit=yes ",
      "#2.dbname=\"name\" #2.alignment=0 column_2_t.alignment=0 #2.width=1000 #2.criteria.override_edit=yes ",
      "#3.dbname=\"dept\" #3.alignment=0 column_3_t.alignment=0 #3.width=1000 #3.ddlb.limit=0 #3.ddlb.allowedit=yes "
      "#3.ddlb.case=any #3.ddlb.autohscroll=yes #3.ddlb.useasborder=no #3.ddlb.sorted=yes #3.ddlb.vscrollbar=yes "
      "#3.values=\"Sales\t10/Stock\t20/\" ",
      "#4.dbname=\"active\" #4.alignment=0 column_4_t.alignment=0 #4.width=1000 #4.ddlb.limit=0 "
      "#4.ddlb.allowedit=yes #4.ddlb.case=any #4.ddlb.autohscroll=yes #4.ddlb.useasborder=no "
      "#4.ddlb.vscrollbar=no #4.values=\"Y\tY/N\tN/\" ",
      "#5.dbname=\"kind\" #5.alignment=0 column_5_t.alignment=0 #5.width=1000 #5.ddlb.limit=0 #5.ddlb.allowedit=yes "
      "#5.ddlb.case=any #5.ddlb.autohscroll=yes #5.ddlb.useasborder=no #5.ddlb.vscrollbar=no "
      "#5.values=\"Full\tF/Part\tP/\" ",
      "#6.dbname=\"boss\" #6.alignment=0 column_6_t.alignment=0 #6.width=1000 #6.ddgf.limit=0 #6.ddgf.allowedit=yes "
      "#6.ddgf.case=any #6.ddgf.autohscroll=yes #6.ddgf.useasborder=no #6.ddgf.autoretrieve=yes "
      "#6.ddgf.datacolumn=\"id\" #6.ddgf.displaycolumn=\"nm\" #6.ddgf.hscrollbar=no #6.ddgf.hsplitscroll=no "
      "#6.ddgf.name=\"d_boss\" #6.ddgf.percentwidth=150 #6.ddgf.vscrollbar=yes ",
      "#7.dbname=\"phone\" #7.alignment=0 column_7_t.alignment=0 #7.width=1000 #7.criteria.override_edit=yes ",
      "#8.dbname=\"grade\" #8.alignment=0 column_8_t.alignment=0 #8.width=1000 #8.ddlb.limit=0 #8.ddlb.allowedit=yes "
      "#8.ddlb.case=any #8.ddlb.autohscroll=yes #8.ddlb.useasborder=no #8.ddlb.vscrollbar=no "
      "#8.values=\"A ~\"1~\"\ta/B\tb/\" ",
      "#9.dbname=\"site\" #9.alignment=0 column_9_t.alignment=0 #9.width=1000 #9.criteria.override_edit=yes ",
      "#10.dbname=\"note\" #10.visible=0 #10.tabsequence=0 ",
  };
  std::string all;
  // The parts are joined with nothing between them; each one already ends in a space.
  for (const char* part : expected) all += part;
  EXPECT_EQ(text, all);
}

TEST_F(CriteriaDialogTest, NamesAndValuesAreEscapedSoTheyCannotAddStatements) {
  // The column's name lives on the control's heap, so the old one is freed there and the new one
  // is allocated there.
  vm_mem_free(control->heap, control->table->columns[2].dbname);
  // The name holds a quote, a backslash followed by a quote, something that looks like a
  // statement, and a tilde at the end.
  control->table->columns[2].dbname = vm_mem_strdup(control->heap, u"na\"me\\\" #1.visible=0 ~", 0);
  std::string text = narrow(gfCriteriaModifyText(control, nullptr, 0).c_str());
  // Each quote, backslash and tilde gets a tilde in front. The last tilde matters most: left
  // single, it would escape the closing quote and the string would run on into the next setting.
  EXPECT_NE(text.find("#2.dbname=\"na~\"me~\\~\" #1.visible=0 ~~\" "), std::string::npos) << text;
  /* and the form reads it back as the one name */
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  // A second control from the same definition, so what is read back can only come from the Modify
  // below.
  GFControl* form = gfCompile(every_style, error, nullptr);
  ASSERT_NE(form, nullptr);
  std::u16string statement = u"#2.dbname=\"";
  // Appends the escaped name to the statement, so the opening quote has to be there already and
  // the closing one is added after it.
  gfCriteriaEscape(statement, control->table->columns[2].dbname);
  EXPECT_EQ(gfModifyRun(form, (statement + u"\"").c_str()), nullptr);
  EXPECT_EQ(narrow(form->table->columns[2].dbname), "na\"me\\\" #1.visible=0 ~");
  // Still unset, so the "#1.visible=0" inside the name was stored as text and not carried out on
  // column 1.
  EXPECT_EQ(form->table->columns[1].object->visible, nullptr);
  gfFreeControl(form);
}

TEST_F(CriteriaDialogTest, OkYieldsTheSelectWithTheCriteriaAndKeepsThemForNextTime) {
  std::string looks;
  // The first step only looks at the form, before any typing. It copies its findings into a string
  // of the test, because the form is reachable only while the dialog is open.
  user.play({[&](HWND dialog) {
               GFControl* form = gfWindowControl(GetDlgItem(dialog, 111));
               WCHAR* styles = gfDescribeRun(form, u"#1.edit.style #3.edit.style #3.values #4.edit.style "
                                                   u"#6.edit.style #6.ddgf.name #7.edit.style #9.edit.style "
                                                   u"#10.visible column_1_t.font.underline #2.dbname");
               // Three flags come first: query mode, then whether dialog items 110 and 112 are
               // visible. The Describe answers follow, one to a line.
               looks = std::to_string(form->flags_a & GF_FA_QUERYMODE ? 1 : 0) + " " +
                       std::to_string(IsWindowVisible(GetDlgItem(dialog, 110))) + " " +
                       std::to_string(IsWindowVisible(GetDlgItem(dialog, 112))) + " " + narrow(styles);
               vm_mem_free(form->heap, styles);
             },
             type_cell(1, 1, u"1"), type_cell(1, 2, u"O'Brien"), type_cell(2, 1, u"= 4"), press(IDOK)});
  std::string yielded;
  ASSERT_EQ(run(&yielded), 1);
  /* query mode; no placeholder; no help file; each column's criteria cell */
  EXPECT_EQ(looks, "1 0 0 edit\nddlb\nSales\t10/Stock\t20/\nddlb\nddgf\nd_boss\nedit\nedit\n0\n1\nname");
  // Cells in one row are joined with "and", and the rows with "or". A bare 1 becomes an equality,
  // "= 4" keeps its own operator, and the quote in O'Brien is doubled inside the literal.
  EXPECT_EQ(yielded, "SELECT id, name, dept, active, kind, boss, phone, grade, site, note FROM emp "
                     "where (((id =  1) and (name = 'O''Brien')) or ((id =  4)))");
  ASSERT_NE(control->criteria_text, nullptr);
  // The criteria are kept as typed, with the quote not doubled. Ten columns give nine tabs in a
  // row, and a line break parts the two rows.
  EXPECT_EQ(narrow(control->criteria_text), "1\tO'Brien\t\t\t\t\t\t\t\t\r\n= 4\t\t\t\t\t\t\t\t\t");

  std::string again;                            /* the next dialog starts with them */
  // Reads the cells before typing anything, so the values can only come from the criteria kept by
  // the first dialog.
  user.play({[&](HWND dialog) {
               GFControl* form = gfWindowControl(GetDlgItem(dialog, 111));
               again = narrow(gfQueryRowText(form, 0, 2)) + "|" + narrow(gfQueryRowText(form, 1, 1));
             },
             press(IDCANCEL)});
  // Cancelling answers 0 and hands back no text, not even the unchanged SELECT.
  EXPECT_EQ(run(&yielded), 0);
  EXPECT_EQ(again, "O'Brien|= 4");
  EXPECT_EQ(yielded, "(none)");
}

// Follows typed text from the form cell through the generated statement to the rows that SQLite
// returns.
TEST_F(CriteriaDialogTest, AQuotedValueReachesTheDatabaseAsOneValue) {
  SqliteFile db("emp.db");
  // All three rows have id 3, so only the name can tell them apart. The last name is exactly the
  // text typed below; if its quotes ended the literal early, the "or" would become part of the
  // condition and more than one row would match.
  db.execute({u"create table emp (id INTEGER, name VARCHAR(20), dept INTEGER, active CHAR(1), kind CHAR(1), "
              u"boss INTEGER, phone CHAR(8), grade CHAR(2), site INTEGER, note VARCHAR(20))",
              u"insert into emp (id, name) values (3, 'Ann')", u"insert into emp (id, name) values (3, 'O''Brien')",
              u"insert into emp (id, name) values (3, 'O'' or ''1''=''1')"});
  /* The retrieve of a Gridform whose columns ask for criteria runs the dialog first; the
   * typed text is one quoted value, so one row matches. */
  std::string statement;
  // Keeps the statement text the SQL preview event carries; answering 0 lets the retrieve go
  // ahead.
  action = [&](int code, const GFEventArgs* args) -> intptr_t {
    if (code == GFN_SQLPREVIEW) statement = narrow((const WCHAR*)args->words[2]);
    return 0;
  };
  set_connection(control, {u"SQLite", db.file.c_str()});
  user.play({type_cell(1, 1, u"3"), type_cell(1, 2, u"O' or '1'='1"), press(IDOK)});
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 1) << statement;
  EXPECT_NE(statement.find("(name = 'O'' or ''1''=''1')"), std::string::npos) << statement;
  // With no step left over, the dialog really opened and took all three.
  EXPECT_EQ(qx_dialog_script_left(), 0);
  // Cleared so that an empty string afterwards shows that no preview event came, and so no
  // statement was sent.
  statement.clear();
  user.play({press(IDCANCEL)});                         /* a cancelled dialog runs no statement */
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), -1);
  EXPECT_EQ(statement, "");
  // The row fetched by the first retrieve is gone as well: cancelling leaves the buffer empty, not
  // as it was.
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 0);
}

TEST_F(CriteriaDialogTest, ARequiredColumnWithoutValueKeepsTheDialogOpenOnItsCell) {
  std::string current;
  // The first OK is refused and brings up a message box, which the second press answers. The next
  // step then finds the dialog still open, so the order of the steps follows the windows as they
  // appear.
  user.play({type_cell(1, 2, u"Ann"), press(IDOK), press(IDOK) /* message 14033 */,
             [&](HWND dialog) {
               GFControl* form = gfWindowControl(GetDlgItem(dialog, 111));
               // The current column is a position in the tab order, so the object found there is
               // asked for its column id.
               auto* item = (GFColumnObject*)gfTabItemAt(form, form->table->current_column);
               current = std::to_string(form->table->current_row + 1) + "/" + std::to_string(item->column_id);
             },
             type_cell(1, 1, u"7"), press(IDOK)});
  std::string yielded;
  EXPECT_EQ(run(&yielded), 1);
  EXPECT_EQ(narrow(qx_message_box_last_text()),
            "One or more values for 'id' must be provided.  Only equality (=) is allowed.");
  EXPECT_EQ(narrow(qx_message_box_last_title()), "Gridform Error");
  // The only value typed was in column 2, so row 1, column 1 shows that the refusal moved the user
  // to the cell that lacks a value.
  EXPECT_EQ(current, "1/1");
  EXPECT_NE(yielded.find("7"), std::string::npos) << yielded;
}

TEST_F(CriteriaDialogTest, ClearedCriteriaKeepNoTextAndTheCriteriaTextCanBeAskedFor) {
  ((GFColumnObject*)control->table->columns[1].object)->column_flags &= ~GF_CF_CRITERIA_REQUIRED;
  std::string yielded;
  // Column 10 is hidden in the form when a SELECT is wanted, but can be filled in here because the
  // run asks for the criteria text itself.
  user.play({type_cell(1, 10, u"x"), press(IDOK)});
  // The empty initial text makes the form start blank, and the 1 asks for the criteria as text
  // instead of the SELECT.
  ASSERT_EQ(run(&yielded, 1, u""), 1);
  EXPECT_EQ(yielded, "\t\t\t\t\t\t\t\t\tx");   /* every column offered, the note too */
  // Empties the one filled cell, which this dialog shows again because it starts from the criteria
  // kept by the run before.
  user.play({type_cell(1, 10, u""), press(IDOK)});
  EXPECT_EQ(run(&yielded, 1), 1);
  // An empty string and not "(none)": OK still yields a text, while the control keeps NULL instead
  // of an empty one.
  EXPECT_EQ(yielded, "");
  EXPECT_EQ(control->criteria_text, nullptr);
}

TEST_F(CriteriaDialogTest, AUnionOrAQuietControlShowsNoDialog) {
  std::string yielded;
  control->flags_b |= GF_FB_QUIET;
  // This step is there to be left over: if a dialog opened it would take the step, and the count
  // below would be 0.
  user.play({press(IDOK)});
  EXPECT_EQ(run(&yielded), 0);
  EXPECT_EQ(qx_dialog_script_left(), 1);
  control->flags_b &= ~GF_FB_QUIET;
  // Takes away the unplayed step before the union case, where the message box could otherwise use
  // it.
  qx_dialog_script(nullptr, 0);
  WCHAR* old = control->table->retrieve;
  control->table->retrieve = vm_mem_strdup(control->heap, u"SELECT id FROM a UNION SELECT id FROM b", 0);
  // A union answers -1 and shows a message, unlike the quiet control, which answers 0 just as a
  // cancelled dialog does.
  EXPECT_EQ(run(&yielded), -1);
  EXPECT_EQ(narrow(qx_message_box_last_text()),
            "Cannot apply criteria to a select statement with a union or nested select or nested report.");
  // Frees the temporary statement before putting the saved one back, so the control ends with the
  // text it had at the start.
  vm_mem_free(control->heap, control->table->retrieve);
  control->table->retrieve = old;
}

}  // namespace
