/* test_objects_column.cpp - the column statement: defaults, the six edit styles with their
 * option bits and records, style conflicts, ranges and the checkbox code table. */
#include "objects_fixture.h"

using namespace objtest;

namespace {

// Puts the attributes after id and the four required measures. The place matters: edit.format is
// refused before the id is known, and a column without a height is an error.
std::u16string column(const char16_t* attrs) {
  return u"column(id=2 x=\"1\" y=\"2\" width=\"3\" height=\"4\" " + std::u16string(attrs) +
         u")\r\n";
}

// The cast is unchecked. It holds only when the first object is a real column, so a statement for
// a computed column, which makes a compute object, must not be read through it.
GFColumnObject* only_column(const Compiled& k) { return (GFColumnObject*)k.nth(0); }

TEST(ColumnStatement, Defaults) {
  Compiled k(column(u""));
  ASSERT_TRUE(k.c) << k.err();
  GFColumnObject* o = only_column(k);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->type, GF_OBJ_COLUMN);
  // The low byte is the edit style and the high bits are its options. The option bit expected here
  // is on by default; edit.autoselect=no takes it away in the first case below.
  EXPECT_EQ(o->edit_style, GF_EDIT_EDIT | 0x20000000u);
  EXPECT_EQ(((GFEditSettings*)o->edit_settings)->focus_rectangle, 1);
  EXPECT_EQ(o->tab_sequence, GF_TAB_NONE);
  EXPECT_EQ(o->band, k.c->detail_band);
  EXPECT_EQ(std::u16string(o->name), u"nm");
  EXPECT_EQ(src(o->format), u"[general]");
  EXPECT_EQ(o->format->data_kind, 1);
  // The table's columns are indexed by id, and the entry points back to the object made for it.
  EXPECT_EQ(k.c->table->columns[2].object, o);
}

TEST(ColumnStatement, EditStyles) {
  const struct {
    const char16_t* attrs;
    // The complete word, compared exactly, so an option bit set by mistake fails too. A bit's
    // meaning depends on the style: 0x80000000 is lefttext for radio buttons but also turns up in
    // the edit and DDLB cases.
    uint32_t style;
    // One field with several uses: the text limit, the number of radio button columns (1 when not
    // given) or the spin increment. Limits and column counts that are too large are cut to 32000,
    // as 70000 and 40000 show.
    int16_t limit;
    // imemode and inputeditmode write the same field, so the later one in the text wins.
    int16_t input_mode;
  } cases[] = {
      {u"edit.limit=40 edit.case=upper edit.password=yes edit.autoselect=no", 0x1u | 0x80000000u | 0x10000000u, 40, 0},
      {u"edit.validatecode=yes", 0x1u | 0x20000000u | 0xC00000u, 0, 0},
      {u"edit.imemode=3 edit.inputeditmode=5", 0x1u | 0x20000000u, 0, 5},
      {u"edit.inputeditmode=5 edit.imemode=3", 0x1u | 0x20000000u, 0, 3},
      {u"edit.limit=70000", 0x1u | 0x20000000u, 32000, 0},
      {u"ddlb.limit=5 ddlb.sorted=yes ddlb.case=lower", 0x2u | 0x80000000u | 0x1000000u, 5, 0},
      {u"ddlb.limit=5 edit.imemode=4", 0x2u, 5, 0},  /* input modes of DDLB come from DDLB */
      {u"radiobuttons.columns=3 radiobuttons.3d=yes", 0x8u | 0x40000000u | 0x20000000u, 3, 0},
      {u"radiobuttons.columns=40000", 0x8u | 0x20000000u, 32000, 0},
      {u"radiobuttons.lefttext=yes", 0x8u | 0x80000000u | 0x20000000u, 1, 0},
      {u"ddgf.name=d_states ddgf.displaycolumn=name ddgf.datacolumn=code ddgf.limit=9 "
       u"ddgf.case=upper ddgf.useasborder=no",
       0x10u | 0x8000000u | 0x100000u, 9, 0},
      {u"editmask.mask=\"###\" editmask.spin=yes editmask.spinincr=5 editmask.useformat=yes",
       0x20u | 0x20000000u | 0x4000000u, 5, 0},
      {u"checkbox.text=\"a/b\" checkbox.on=\"1\" checkbox.off=\"0\" checkbox.threed=yes",
       0x4u | 0x20000000u | 0x10000000u, 0, 0},
  };
  for (const auto& c : cases) {
    Compiled k(column(c.attrs));
    // The helpers below read the compiled result, so a failed compile has to end the test here.
    ASSERT_TRUE(k.c) << narrow(c.attrs) << ": " << k.err();
    GFColumnObject* o = only_column(k);
    EXPECT_EQ(o->edit_style, c.style) << narrow(c.attrs);
    EXPECT_EQ(o->limit, c.limit) << narrow(c.attrs);
    EXPECT_EQ(o->input_mode, c.input_mode) << narrow(c.attrs);
  }
}

TEST(ColumnStatement, StyleRecords) {
  Compiled cb(column(u"checkbox.text=\"a/b\" checkbox.on=\"1\" checkbox.off=\"0\""));
  ASSERT_TRUE(cb.c) << cb.err();
  // The code table has one entry per state, display text and value parted by a tab and entries by
  // a slash. A slash inside a text is doubled to tell it from the separator, so "a/b" becomes
  // "a//b".
  EXPECT_EQ(std::u16string(cb.c->table->columns[2].values), u"a//b\t1/a//b\t0");
  Compiled other(column(u"checkbox.text=\"x\" checkbox.on=\"Y\" checkbox.off=\"N\" "
                        u"checkbox.other=\"?\""));
  ASSERT_TRUE(other.c) << other.err();
  // checkbox.other adds a third entry after on and off, and also sets the style bit checked next.
  EXPECT_EQ(std::u16string(other.c->table->columns[2].values), u"x\tY/x\tN/x\t?");
  EXPECT_TRUE(only_column(other)->edit_style & 0x40000000u);

  Compiled dd(column(u"ddgf.name=d_States ddgf.displaycolumn=Name ddgf.datacolumn=code "
                     u"ddgf.lines=40000"));
  ASSERT_TRUE(dd.c) << dd.err();
  auto* s = (GFDdgfSettings*)only_column(dd)->edit_settings;
  EXPECT_EQ(std::u16string(s->name), u"d_States");  /* kept as written */
  // 40000 is too large for this field and leaves 0; it is not cut to 32000 as the limits are, nor
  // refused as the same number is for percentwidth.
  EXPECT_EQ(s->lines, 0);
  EXPECT_EQ(s->percent_width, 100);

  Compiled em(column(u"editmask.mask=\"##-##\" editmask.spinrange=\"1~~10\" "
                     u"editmask.focusrectangle=no"));
  ASSERT_TRUE(em.c) << em.err();
  auto* m = (GFEditMaskSettings*)only_column(em)->edit_settings;
  EXPECT_EQ(src(m->mask), u"##-##");
  // "~~" is the syntax escape for one tilde, so the record holds the range with a single one
  // between 1 and 10.
  EXPECT_EQ(std::u16string(m->spin_range), u"1~10");
  EXPECT_EQ(m->focus_rectangle, 0);

  Compiled ef(u"column(id=3 edit.format=\"yyyy\" format=\"dd\" x=\"1\" y=\"1\" width=\"1\" "
              u"height=\"1\")");
  ASSERT_TRUE(ef.c) << ef.err();
  auto* e = (GFEditSettings*)only_column(ef)->edit_settings;
  // Both formats take their kind from the table column, which is why the id has to come first in
  // the statement.
  EXPECT_EQ(e->format->data_kind, 4);               /* date column */
  EXPECT_EQ(only_column(ef)->format->data_kind, 4);
}

TEST(ColumnStatement, Errors) {
  const struct {
    const char16_t* text;
    const char* why;
  } cases[] = {
      {u"column(id=2 ddlb.limit=2 edit.limit=3 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "style conflict"},
      {u"column(id=2 checkbox.on=\"1\" edit.imemode=3 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "ime after checkbox"},
      {u"column(id=0 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "id 0"},
      {u"column(id=5 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "id beyond the table"},
      {u"column(x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "no id"},
      {u"column(id=2 x=\"1\" y=\"1\" width=\"1\")", "no height"},
      {u"column(id=2 tabsequence=70000 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "tab out of 16 bits"},
      {u"column(id=2 row_in_detail=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "row beyond rows per detail"},
      {u"column(id=2 accelerator=\"ab\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "accelerator"},
      {u"column(edit.format=\"x\" id=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "edit.format before id"},
      {u"column(id=2 edit.case=mixed x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "case word"},
      {u"column(id=2 checkbox.on=\"1\" checkbox.off=\"0\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "checkbox text"},
      {u"column(id=2 ddgf.name=a ddgf.datacolumn=b x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "ddgf display"},
      {u"column(id=2 validation=\"1\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "table word"},
      {u"column(id=2 ddgf.percentwidth=40000 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "percent width"},
  };
  for (const auto& c : cases) {
    Compiled k(c.text);
    EXPECT_EQ(k.c, nullptr) << c.why;
    // The message begins with a line and column that differ from case to case, so only its fixed
    // end is looked for.
    EXPECT_NE(k.err().find("incorrect syntax."), std::string::npos) << c.why << ": " << k.err();
  }
  // With false the text is compiled as it stands, without the fixture's own table, so the id has
  // no column to refer to.
  Compiled no_table(u"release 9; column(id=1 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", false);
  EXPECT_EQ(no_table.c, nullptr);
  // The upper bound of the id: 4 is accepted, while 5 is refused among the errors above.
  Compiled last(u"column(id=4 x=\"1\" y=\"1\" width=\"1\" height=\"1\")");
  EXPECT_TRUE(last.c) << last.err();  /* the last table column */
}

TEST(ColumnStatement, AllowedMixesAndFlags) {
  // ddlb.limit fixes the style. The edit and editmask words used here may follow it without a
  // conflict, unlike edit.limit, which is refused after a DDLB word.
  Compiled k(column(u"ddlb.limit=2 edit.imemode=3 editmask.spinincr=2 edit.name=\"e\" "
                    u"criteria.required=yes crosstab.repeat=yes bitmapname=yes "
                    u"tabsequence=10 accelerator=\"n\" protect=\"1\" band=header"));
  ASSERT_TRUE(k.c) << k.err();
  GFColumnObject* o = only_column(k);
  // Only the low byte is compared, as the other bits are options.
  EXPECT_EQ(o->edit_style & 0xFF, GF_EDIT_DDLB);
  EXPECT_EQ(o->column_flags, GF_CF_CRITERIA_REQUIRED | GF_CF_CROSSTAB_REPEAT | GF_CF_BITMAPNAME);
  EXPECT_EQ(o->tab_sequence, 10);
  EXPECT_EQ(o->accelerator, u'n');
  EXPECT_EQ(o->band, k.c->header_band);
  EXPECT_EQ(std::u16string(o->edit_name), u"e");
  // Computed columns are numbered along with the others, so id=2 is "twice". Its tabsequence is
  // accepted without an error.
  Compiled computed(u"release 9; table(column=(type=long name=id dbname=\"id\") "
                    u"column=(compute=\"id * 2\" name=twice)) "
                    u"column(id=2 tabsequence=7 x=\"1\" y=\"1\" width=\"1\" height=\"1\")",
                    false);
  ASSERT_TRUE(computed.c) << computed.err();
  /* the object of a computed column is a compute object, which takes no tab stop */
  EXPECT_EQ(computed.named(u"twice")->type, GF_OBJ_COMPUTE);
  Compiled zero(column(u"tabsequence=0"));
  ASSERT_TRUE(zero.c);
  // 0 is not kept as a position but stored as the mark for no tab stop, the same value as when the
  // word is missing.
  EXPECT_EQ(only_column(zero)->tab_sequence, GF_TAB_NONE);
}

TEST(ColumnStatement, RichTextInputFields) {
  // With processing=7 the measures may be missing, although an ordinary column without a height is
  // an error.
  Compiled k(u"gridform(processing=7) column(id=1) column(id=2 width=\"10\")");
  ASSERT_TRUE(k.c) << k.err();
  ASSERT_TRUE(k.c->richtext && k.c->richtext->input_fields);
  EXPECT_EQ(vm_list_count(k.c->richtext->input_fields), 2);
  // The list keeps its own position: first sets it and next moves on from there, so the two calls
  // must stay in this order.
  auto* first = (GFColumnObject*)vm_list_first(k.c->richtext->input_fields);
  EXPECT_EQ(first->column_id, 1);
  auto* two = (GFColumnObject*)vm_list_next(k.c->richtext->input_fields);
  // A width that is given is kept without a unit.
  EXPECT_EQ(two->width->unit, GF_UNIT_NONE);
}

}  // namespace
