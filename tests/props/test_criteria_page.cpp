/* test_criteria_page.cpp - the query criteria page in the virtual machine's property sheet,
 * filled by a scripted user: what a live sheet's apply hands back, the criteria the next
 * retrieve selects its rows by, and the page's refusals, cancel, Enter key and help. */
#include <string>
#include <vector>

#include "data/query.h"
#include "data/sql_script.h"
#include "edit/dialog_steps.h"
#include "edit/edit.h"
#include "props/props.h"
#include "qxvm25_window.h"
#include "support/controls.h"
#include "view/window_fixture.h"

namespace {

/* Offered: id (required when the test says so), name, dept (a drop-down list of its values);
 * not offered: note. */
const char16_t* const staff =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" criteria.dialog=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" criteria.dialog=yes)\n"
    u" column=(type=long name=dept dbname=\"dept\" criteria.dialog=yes values=\"Sales\t10/Stock\t20/\")\n"
    u" column=(type=char(20) name=note dbname=\"note\")\n"
    u" retrieve=\"SELECT id, name, dept, note FROM staff\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"30\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=name x=\"40\" y=\"1\" width=\"60\" height=\"16\" tabsequence=20)\n"
    u"column(band=detail id=3 name=dept x=\"110\" y=\"1\" width=\"40\" height=\"16\" tabsequence=30)\n"
    u"column(band=detail id=4 name=note x=\"160\" y=\"1\" width=\"40\" height=\"16\" tabsequence=40)\n";

/* The criteria form on the sheet's page. */
GFControl* form_of(HWND sheet) {
  HWND page = vm_sheet_page(sheet);
  return page ? gfWindowControl(GetDlgItem(page, 111)) : nullptr;
}

/* Text typed into a form cell (1-based row and column) and accepted, as a user does. */
DialogStep type_cell(int32_t row, int column, const char16_t* text) {
  return [=](HWND sheet) {
    GFControl* form = form_of(sheet);
    ASSERT_NE(form, nullptr);
    gfAcceptCriteriaText(form, vm_mem_strdup(form->heap, text, 0), column, row - 1);
  };
}

struct CriteriaPageTest : WindowTest {
  DialogSteps user;
  std::vector<std::string> answers_given;   /* what the page handed its callback */

  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(staff);
    create();
    qx_message_box_reset();
  }
  void TearDown() override {
    qx_dialog_script(nullptr, 0);
    WindowTest::TearDown();
  }
  void require_id() { ((GFColumnObject*)control->table->columns[1].object)->column_flags |= GF_CF_CRITERIA_REQUIRED; }

  /* Runs a live (or other) sheet holding the criteria page over the control's retrieve
   * text; the page's callback notes what it was handed. */
  INT_PTR run(uint32_t sheet_flags = VM_SHEET_LIVE, uint32_t page_flags = 0, int return_criteria = 0,
              const char16_t* criteria = nullptr) {
    data = GFCriteriaPageData{control, control->table->retrieve, return_criteria, nullptr, criteria};
    VmPropertyPage page{qx_module_register(u"qxgfe25"), GF_CRITERIA_PAGE_TEMPLATE, GF_PSXcritDlgProc,
                        (LPARAM)&data, page_flags, &CriteriaPageTest::forward};
    current = this;
    return vm_property_sheet(parent, u"Retrieve", &page, 1, sheet_flags);
  }
  GFCriteriaPageData data{};
  static CriteriaPageTest* current;
  static void forward(HWND, LPARAM, const void* answer) {
    current->answers_given.push_back(narrow((const WCHAR*)answer));
  }
};
CriteriaPageTest* CriteriaPageTest::current = nullptr;

TEST_F(CriteriaPageTest, AScriptFillsThePageAndTheRetrieveSelectsTheRowsItNames) {
  SqliteFile db("staff.db");
  db.execute({u"create table staff (id INTEGER, name VARCHAR(20), dept INTEGER, note VARCHAR(20))",
              u"insert into staff values (1, 'Ann', 10, 'a')", u"insert into staff values (2, 'Bob', 20, 'b')",
              u"insert into staff values (3, 'O''Brien', 10, 'c')", u"insert into staff values (4, 'Cy', 10, 'd')",
              u"insert into staff values (5, 'Di', 20, 'e')"});
  set_connection(control, {u"SQLite", db.file.c_str()});
  std::string looks;
  user.play({[&](HWND sheet) {
               GFControl* form = form_of(sheet);
               ASSERT_NE(form, nullptr);
               WCHAR* styles = gfDescribeRun(form, u"#3.edit.style #3.values #4.visible");
               looks = std::to_string(form->flags_a & GF_FA_QUERYMODE ? 1 : 0) + " " + narrow(styles);
               vm_mem_free(form->heap, styles);
             },
             type_cell(1, 3, u"20"), type_cell(2, 2, u"O'Brien"), press(IDOK)});
  ASSERT_EQ(run(), 1);
  EXPECT_EQ(looks, "1 ddlb\nSales\t10/Stock\t20/\n0");   /* query mode; a list of values; note hidden */
  ASSERT_EQ(answers_given.size(), 1u);
  EXPECT_EQ(answers_given[0], "SELECT id, name, dept, note FROM staff where (((dept =  20)) or ((name = 'O''Brien')))");
  ASSERT_NE(control->criteria_text, nullptr);

  /* The retrieve's criteria dialog starts with the criteria the page kept; confirmed, the
   * rows are those they select, the quoted name one value. */
  std::string kept;
  user.play({[&](HWND dialog) {
               GFControl* form = gfWindowControl(GetDlgItem(dialog, 111));
               kept = narrow(gfQueryRowText(form, 0, 3)) + "|" + narrow(gfQueryRowText(form, 1, 2));
             },
             press(IDOK)});
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 3);
  EXPECT_EQ(kept, "20|O'Brien");
  WCHAR* rows = gfDescribeRun(control, u"gridform.data");
  EXPECT_EQ(narrow(rows), "2\tBob\t20\tb\r\n3\tO'Brien\t10\tc\r\n5\tDi\t20\te");
  vm_mem_free(control->heap, rows);
}

TEST_F(CriteriaPageTest, ARequiredCriterionMissingKeepsTheSheetOpenOnItsCell) {
  require_id();
  std::string current_cell;
  user.play({type_cell(1, 2, u"Ann"), press(IDOK), press(IDOK) /* message 14033 */,
             [&](HWND sheet) {
               GFControl* form = form_of(sheet);
               auto* item = (GFColumnObject*)gfTabItemAt(form, form->table->current_column);
               current_cell = std::to_string(form->table->current_row + 1) + "/" + std::to_string(item->column_id);
             },
             press(IDCANCEL)});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(narrow(qx_message_box_last_text()),
            "One or more values for 'id' must be provided.  Only equality (=) is allowed.");
  EXPECT_EQ(current_cell, "1/1");
  EXPECT_TRUE(answers_given.empty());
}

/* How the sheet ends and what the page handed back, by the sheet's and the page's flags. */
TEST_F(CriteriaPageTest, ApplyCancelAndEnterByTheSheetsFlags) {
  struct Case {
    const char* name;
    uint32_t sheet_flags, page_flags;
    int return_criteria;
    bool enter;                           /* the form's Enter key, else OK or Cancel */
    int button;
    INT_PTR ended;
    std::vector<std::string> given;
    bool kept;                            /* the Gridform keeps the criteria */
  } cases[] = {
      {"live OK", VM_SHEET_LIVE, 0, 0, false, IDOK, 1,
       {"SELECT id, name, dept, note FROM staff where (((name = 'Ann')))"}, true},
      {"live, criteria text", VM_SHEET_LIVE, 0, 1, false, IDOK, 1, {"\tAnn\t\t"}, true},
      {"Enter presses OK", VM_SHEET_LIVE, 0, 0, true, 0, 1,
       {"SELECT id, name, dept, note FROM staff where (((name = 'Ann')))"}, true},
      {"not live: kept, no callback", 0, 0, 0, false, IDOK, 1, {}, true},
      {"not live, unchecked page", 0, VM_PAGE_UNCHECKED, 0, false, IDOK, 1, {}, false},
      {"cancel", VM_SHEET_LIVE, 0, 0, false, IDCANCEL, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers_given.clear();
    vm_mem_free(control->heap, control->criteria_text);
    control->criteria_text = nullptr;
    std::vector<DialogStep> steps{type_cell(1, 2, u"Ann")};
    if (c.enter)
      steps.push_back([](HWND sheet) {       /* the form's notifications, as it sends them */
        HWND page = vm_sheet_page(sheet), form = GetDlgItem(page, 111);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(111, GFN_TABOUT), (LPARAM)form);
        EXPECT_EQ(GetFocus(), GetDlgItem(sheet, IDOK));
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(111, GFN_BACKTABOUT), (LPARAM)form);
        EXPECT_EQ(GetFocus(), GetDlgItem(sheet, IDCANCEL));
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(111, GFN_ENTERKEY), (LPARAM)form);
        EXPECT_EQ(gfControlState(gfWindowControl(form))->rc, 1);   /* the key is taken */
      });
    else
      steps.push_back(press(c.button));
    user.play(steps);
    EXPECT_EQ(run(c.sheet_flags, c.page_flags, c.return_criteria), c.ended);
    EXPECT_EQ(answers_given, c.given);
    EXPECT_EQ(control->criteria_text != nullptr, c.kept);
    EXPECT_EQ(qx_dialog_script_left(), 0);
  }
}

TEST_F(CriteriaPageTest, CriteriaGivenWithThePageStartItAndAUnionIsRefused) {
  std::string start;
  user.play({[&](HWND sheet) { start = narrow(gfQueryRowText(form_of(sheet), 0, 2)); }, press(IDCANCEL)});
  EXPECT_EQ(run(VM_SHEET_LIVE, 0, 0, u"\tCy\t\t"), 0);
  EXPECT_EQ(start, "Cy");

  WCHAR* old = control->table->retrieve;
  control->table->retrieve = vm_mem_strdup(control->heap, u"SELECT id FROM a UNION SELECT id FROM b", 0);
  bool no_form = false;
  user.play({[&](HWND sheet) { no_form = form_of(sheet) == nullptr; }, press(IDOK), press(IDCANCEL)});
  EXPECT_EQ(run(), 0);                           /* a page without its form cannot apply */
  EXPECT_TRUE(no_form);
  EXPECT_EQ(narrow(qx_message_box_last_text()),
            "Cannot apply criteria to a select statement with a union or nested select or nested report.");
  EXPECT_TRUE(answers_given.empty());
  vm_mem_free(control->heap, control->table->retrieve);
  control->table->retrieve = old;
}

TEST_F(CriteriaPageTest, HelpAsksTheSystemLibraryForThePagesHelp) {
  vm_dialog_help_reset();
  HWND sheet_seen = nullptr;
  user.play({[&](HWND sheet) { sheet_seen = sheet; }, press(VM_SHEET_HELP), press(IDCANCEL)});
  EXPECT_EQ(run(), 0);
  HWND helped = nullptr;
  int dialog = 0;
  EXPECT_EQ(vm_dialog_help_last(&helped, &dialog), 1);
  EXPECT_EQ(helped, sheet_seen);
  EXPECT_EQ(dialog, 200);
  HMODULE system = LoadLibraryW(u"qxsys25");   /* the page let it go again */
  EXPECT_EQ(qx_module_load_count(system), 1);
  FreeLibrary(system);
}

}  // namespace
