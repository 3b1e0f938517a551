/* test_statements.cpp - the gridform and sparse statements: defaults, ranges, the
 * write-all-at-the-end rule, rich-text settings and the quiet bit. */
#include <gtest/gtest.h>

#include <string>

#include "expr/expr.h"
#include "syntax/syntax.h"
#include "objects_fixture.h"

namespace {

using objtest::Control;

// Every case puts one attribute list in a gridform statement of its own and judges it only by
// whether the compile answers a control. Many cases come in pairs around a limit: units=3 compiles
// and units=4 does not, and print.paper.size stops at 32000. Naming an attribute twice is
// accepted, an empty value is not.
TEST(GridformStatement, RangesAndForms) {
  const struct {
    const char16_t* attrs;
    bool ok;
  } cases[] = {
      {u"units=3", true},           {u"units=4", false},
      {u"processing=7", true},      {u"processing=8", false},
      {u"print.columns=0", false},  {u"print.columns=2", true},
      {u"print.orientation=3", true}, {u"print.orientation=4", false},
      {u"print.paper.size=32000", true}, {u"print.paper.size=32001", false},
      {u"print.copies=-1", false},  {u"print.columns.width=0", false},
      {u"row.resize=0", false},     {u"row.resize=1", true},
      {u"rows_per_detail=0", false}, {u"label.shape=Oval", true},
      {u"label.shape=triangle", false}, {u"label.width=70000", false},
      {u"grid.color=-32768", true}, {u"print.preview=maybe", false},
      {u"print.cliptext=yes", false}, {u"column.count=3", false},
      {u"message.title=Title", false}, {u"message.title=\"Title\"", true},
      {u"units=1 units=2", true},   {u"units=", false},
  };
  for (const auto& c : cases) {
    // The first case becomes "release 9; gridform(units=3)". A fresh Control for each text keeps
    // one refusal from touching the next case.
    std::u16string text = u"release 9; gridform(" + std::u16string(c.attrs) + u")";
    Control r(text.c_str());
    EXPECT_EQ(r.c != nullptr, c.ok) << narrow(text);
  }
}

// The second statement names only units, so whatever the first one set must fall back to its
// default instead of staying.
TEST(GridformStatement, WritesEveryValueGivenOrNot) {
  Control r(u"release 9; gridform(color=255 print.collate=no grid.columnmove=no units=2)\n"
            u"gridform(units=1)");
  ASSERT_NE(r.c, nullptr);
  // The 255 of the first statement is gone, because the second one leaves color out.
  EXPECT_EQ(r.c->background_color, GF_COLOR_NOT_SET);
  EXPECT_EQ(r.c->units, 1);
  // Both flags were switched off by the first statement. They are on again because yes is the
  // default once a gridform statement is present.
  EXPECT_TRUE(r.c->flags_b & GF_FB_PRINT_COLLATE);
  EXPECT_TRUE(r.c->flags_b & GF_FB_GRID_COLUMNMOVE);
  // Neither statement names these three, so the values are the plain defaults.
  EXPECT_EQ(r.c->print_columns, 1);
  EXPECT_EQ(r.c->label_shape, 6);
  EXPECT_EQ(r.c->grid_color, -1);
}

TEST(GridformStatement, SettingsReachTheControl) {
  Control r(u"release 9; gridform(color=12632256 print.documentname=\"Emp ~\"list~\"\" "
            u"print.margin.left=110 label.shape=rectangle label.rows=3 timer_interval=500 "
            u"pointer=\"Cross!\" print.preview=yes print.prompt=yes htmlgf=yes "
            u"print.buttons=yes print.preview.buttons=yes grid.lines=2 grid.color=255)");
  ASSERT_NE(r.c, nullptr) << std::u16string(r.error).size();
  GFControl* c = r.c;
  EXPECT_EQ(c->background_color, 12632256);
  // In the definition ~" stands for a quote inside a quoted value; the stored name holds the bare
  // quotes without the tildes.
  EXPECT_EQ(std::u16string(c->print_document_name), u"Emp \"list\"");
  EXPECT_EQ(c->print_margin_left, 110);
  // Shape names are stored as numbers: rectangle is 5, while a statement that gives no shape
  // stores 6.
  EXPECT_EQ(c->label_shape, 5);
  EXPECT_EQ(c->label_rows, 3);
  EXPECT_EQ(c->timer_interval, 500);
  EXPECT_EQ(std::u16string(c->pointer->source), u"Cross!");  /* compiled after the last statement */
  EXPECT_TRUE(c->flags_a & GF_FA_PRINT_PREVIEW);
  EXPECT_TRUE(c->flags_b & GF_FB_PRINT_PROMPT);
  EXPECT_TRUE(c->flags_c & GF_FC_HTMLGF);
  EXPECT_TRUE(c->flags_c & GF_FC_PRINT_BUTTONS);
  EXPECT_TRUE(c->flags_c & GF_FC_PREVIEW_BUTTONS);
  EXPECT_EQ(c->grid_lines, 2);
  EXPECT_EQ(c->grid_color, 255);
  // The definition does not ask for processing=7, so no rich-text settings are attached.
  EXPECT_EQ(c->richtext, nullptr);
}

TEST(GridformStatement, SelectedMouseFollowsGridStylesUnlessGiven) {
  const struct {
    const char16_t* text;
    bool on;
  } cases[] = {
      {u"release 9; gridform(processing=1)", true},
      {u"release 9; gridform(processing=4)", true},
      {u"release 9; gridform(processing=0)", false},
      {u"release 9; gridform(processing=1 selected.mouse=no)", false},
      {u"release 9; gridform(processing=0 selected.mouse=yes)", true},
  };
  for (const auto& c : cases) {
    Control r(c.text);
    ASSERT_NE(r.c, nullptr);
    // The mask leaves the flag's own bit value, so it is compared with zero before it can equal a
    // bool.
    EXPECT_EQ((r.c->flags_a & GF_FA_SELECTED_MOUSE) != 0, c.on);
  }
}

TEST(GridformStatement, RichTextSettingsOnlyForProcessingSeven) {
  Control r(u"release 9; gridform(processing=7 units=2 richtext.toolbar=yes "
            u"richtext.backcolor=255 richtext.initialfile=\"a.rtf\")");
  ASSERT_NE(r.c, nullptr);
  ASSERT_NE(r.c->richtext, nullptr);
  // The whole word is compared, so a bit too many fails as surely as a missing one.
  EXPECT_EQ(r.c->richtext->options, 0x80000000u | 0x40000000u | 0x20000000u | 0x100000u);
  // The scale follows units: units=2 gives 1000 here, and the definition below without units gives
  // 2540.
  EXPECT_EQ(r.c->richtext->units_per_inch, 1000);
  EXPECT_EQ(r.c->richtext->background_color, 255);
  EXPECT_EQ(std::u16string(r.c->richtext->initial_file), u"a.rtf");

  // The toolbar setting is still valid syntax with processing=0; it is accepted and has nowhere to
  // go.
  Control plain(u"release 9; gridform(processing=0 richtext.toolbar=yes)");
  ASSERT_NE(plain.c, nullptr);
  EXPECT_EQ(plain.c->richtext, nullptr);

  // With processing=7 the text of a band lands in the rich-text settings, while its height stays
  // with the band itself.
  Control text(u"release 9; gridform(processing=7) detail(text=\"{\\rtf1}\") "
               u"header(text=\"h\" height=3)");
  ASSERT_NE(text.c, nullptr);
  EXPECT_EQ(std::u16string(text.c->richtext->detail_text), u"{\\rtf1}");
  EXPECT_EQ(std::u16string(text.c->richtext->header_text), u"h");
  EXPECT_EQ(text.c->header_band->height, 3);
  EXPECT_EQ(text.c->richtext->units_per_inch, 2540);

  // Here detail gives a height but no text, and the compile is refused.
  Control refused(u"release 9; gridform(processing=7) detail(height=10)");
  EXPECT_EQ(refused.c, nullptr);
}

TEST(GridformStatement, NoUserPromptSilencesLaterErrors) {
  // The count runs on through all three compiles below, so the expected values are totals: 0, 0,
  // then 1.
  qx_message_box_reset();
  EXPECT_EQ(gfCompile(u"release 9; gridform(nouserprompt=yes) widget()", nullptr, nullptr),
            nullptr);
  EXPECT_EQ(qx_message_box_count(), 0);
  /* Without NOUSERPROMPT the application's choice stands. */
  VmAppContext quiet = {};
  quiet.no_prompt = 1;
  EXPECT_EQ(gfCompile(u"release 9; gridform(units=1) widget()", nullptr, &quiet), nullptr);
  EXPECT_EQ(qx_message_box_count(), 0);
  // An explicit no overrides the application's no_prompt, so this failure is the first to show a
  // box.
  EXPECT_EQ(gfCompile(u"release 9; gridform(nouserprompt=no) widget()", nullptr, &quiet),
            nullptr);
  EXPECT_EQ(qx_message_box_count(), 1);
}

TEST(GridformStatement, FailingStatementChangesNothing) {
  // units=9 is out of range, and the valid first statement does not save the definition: no
  // control comes back.
  Control r(u"release 9; gridform(color=5) gridform(color=7 units=9)");
  EXPECT_EQ(r.c, nullptr);
  Control ok(u"release 9; gridform(crosstab.dynamic=yes crosstab.ignorenew=yes)");
  ASSERT_NE(ok.c, nullptr);
}

TEST(SparseStatement, ReplacesTheNames) {
  // The escape \t is the tab between two names, so the second list reads dept_id and emp_id.
  Control r(u"release 9; sparse(names=\"a\tb\") sparse(names=\"dept_id\temp_id\")");
  ASSERT_NE(r.c, nullptr);
  EXPECT_EQ(std::u16string(r.c->sparse_names), u"dept_id\temp_id");
  // In turn: no names at all, a value without quotes, and an attribute sparse does not know.
  for (const char16_t* bad : {u"release 9; sparse()", u"release 9; sparse(names=a)",
                              u"release 9; sparse(other=\"a\")"}) {
    Control f(bad);
    EXPECT_EQ(f.c, nullptr);
  }
}

}  // namespace
