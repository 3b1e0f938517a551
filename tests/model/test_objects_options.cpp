/* test_objects_options.cpp - the edit-style options, case words and label shapes through
 * the writer: a definition with each option row set each way, each case word and each
 * label shape word compiles to the bit or value its row names, and the text the writer
 * writes for it compiles to the same. */
#include "objects_fixture.h"
#include "props/modify.h"
#include "syntax/attr_tables.h"

using namespace objtest;

namespace {

/* The edit-style word of the first column object. */
uint32_t edit_word(GFControl* c) {
  GFObject* o = gfForEachObject(
      c, nullptr, [](GFControl*, GFObject* object, void*) -> int { return object->type == GF_OBJ_COLUMN; }, 0);
  return o ? ((GFColumnObject*)o)->edit_style : 0;
}

/* A column on nm with the settings a style needs and one more attribute; its edit-style word
 * after compiling, after writing and compiling again, and whether both compiled. */
struct Written {
  bool compiled = false, read_back = false;
  uint32_t word = 0, again = 0;
};
Written column_with(const std::u16string& settings, const std::u16string& attribute) {
  Written w;
  Compiled first(u"column(band=detail id=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\" " + settings + u" " +
                 attribute + u")");
  if (!first.c) return w;
  w.compiled = true;
  w.word = edit_word(first.c);
  Compiled second(write(first.c), false);
  if (!second.c) return w;
  w.read_back = true;
  w.again = edit_word(second.c);
  return w;
}

struct Style {
  const GFAttrTable* options;
  uint32_t code;
  const char16_t* settings;               /* what the style needs besides its options */
};
const Style kStyles[] = {
    {&gfEditOptionRows, GF_EDIT_EDIT, u"edit.limit=0"},
    {&gfDdlbOptionRows, GF_EDIT_DDLB, u"ddlb.limit=0"},
    {&gfCheckboxOptionRows, GF_EDIT_CHECKBOX, u"checkbox.text=\"c\" checkbox.on=\"Y\" checkbox.off=\"N\""},
    {&gfRadioOptionRows, GF_EDIT_RADIO, u"radiobuttons.columns=2"},
    {&gfDdgfOptionRows, GF_EDIT_DDGF, u"ddgf.name=d_x ddgf.displaycolumn=a ddgf.datacolumn=b"},
    {&gfEditMaskOptionRows, GF_EDIT_MASK, u"editmask.mask=\"###\""},
};

TEST(ObjectOptions, EveryOptionRowWritesAndReadsBack) {
  for (const Style& style : kStyles)
    for (int16_t i = 0; i < style.options->count; i++) {
      const GFAttrDesc* row = &style.options->rows[i];
      for (bool on : {false, true}) {
        std::u16string attribute = std::u16string(row->name) + (on ? u"=yes" : u"=no");
        Written w = column_with(style.settings, attribute);
        ASSERT_TRUE(w.compiled && w.read_back) << narrow(attribute);
        EXPECT_EQ(w.word & 0xFFu, style.code) << narrow(attribute);
        EXPECT_EQ((w.word & row->bit) != 0, on) << narrow(attribute);
        EXPECT_EQ(w.again, w.word) << narrow(attribute);
      }
    }
}

TEST(ObjectOptions, CaseWordsWriteAndReadBack) {
  const struct {
    const char16_t* settings;
    const char16_t* attribute;
    uint32_t bit;                         /* set; the other case bit clear */
    uint32_t other;
  } cases[] = {
      {u"edit.limit=0", u"edit.case=upper", GF_ES_EDIT_CASE_UPPER, GF_ES_EDIT_CASE_LOWER},
      {u"edit.limit=0", u"edit.case=lower", GF_ES_EDIT_CASE_LOWER, GF_ES_EDIT_CASE_UPPER},
      {u"ddlb.limit=0", u"ddlb.case=upper", GF_ES_DDLB_CASE_UPPER, GF_ES_DDLB_CASE_LOWER},
      {u"ddlb.limit=0", u"ddlb.case=lower", GF_ES_DDLB_CASE_LOWER, GF_ES_DDLB_CASE_UPPER},
      {kStyles[4].settings, u"ddgf.case=upper", GF_ES_DDGF_CASE_UPPER, GF_ES_DDGF_CASE_LOWER},
      {kStyles[4].settings, u"ddgf.case=lower", GF_ES_DDGF_CASE_LOWER, GF_ES_DDGF_CASE_UPPER},
  };
  for (const auto& c : cases) {
    Written w = column_with(c.settings, c.attribute);
    ASSERT_TRUE(w.compiled && w.read_back) << narrow(c.attribute);
    EXPECT_TRUE((w.word & c.bit) && !(w.word & c.other)) << narrow(c.attribute);
    EXPECT_EQ(w.again, w.word) << narrow(c.attribute);
  }
}

std::u16string label_definition(const std::u16string& shape) {
  return u"release 9;\r\ngridform(processing=2 label.width=300 label.height=120 label.shape=" + shape +
         u")\r\ndetail(height=120)\r\ntable(column=(type=char(30) name=addr dbname=\"addr\"))\r\n";
}

std::string describe_shape(GFControl* c) {
  WCHAR* answer = gfDescribeRun(c, u"gridform.label.shape");
  std::string s = answer ? narrow(answer) : "<null>";
  vm_mem_free(c->heap, answer);
  return s;
}

/* Each word of the shape list (any case) reads as its shape and is written, answered by
 * Describe and set by Modify as the list's first word of that shape; a word not in the list
 * is a syntax error and leaves Modify's shape as it was. */
TEST(ObjectOptions, EveryLabelShapeWordWritesAndReadsBack) {
  const struct {
    const char16_t* word;
    int shape;
    const char* written;
  } cases[] = {
      {u"rectangle", GF_OBJ_RECTANGLE, "rectangle"},
      {u"RoundRectangle", GF_OBJ_ROUNDRECTANGLE, "roundrectangle"},
      {u"oval", GF_OBJ_ELLIPSE, "oval"},
      {u"ellipse", GF_OBJ_ELLIPSE, "oval"},
  };
  const GFAttrDesc* row = gfAttrFind(&gfGridformRows, GFKW_GF_LABEL_SHAPE);
  ASSERT_NE(row, nullptr);
  for (int16_t i = 0; i < row->word_count; i++) {   /* the table covers the whole list */
    bool listed = false;
    for (const auto& c : cases) listed = listed || !lstrcmpiW(c.word, row->words[i].word);
    EXPECT_TRUE(listed) << narrow(row->words[i].word);
  }
  for (const auto& c : cases) {
    Control first(label_definition(c.word));
    ASSERT_TRUE(first.c) << narrow(first.error);
    EXPECT_EQ(first.c->label_shape, c.shape) << narrow(c.word);
    std::u16string written = write(first.c);
    EXPECT_NE(narrow(written).find(std::string(" label.shape=") + c.written + " "), std::string::npos)
        << narrow(written);
    Control second(written);
    ASSERT_TRUE(second.c) << narrow(second.error);
    EXPECT_EQ(second.c->label_shape, c.shape) << narrow(c.word);
    EXPECT_EQ(describe_shape(second.c), c.written);

    Control modified(label_definition(c.shape == GF_OBJ_RECTANGLE ? u"oval" : u"rectangle"));
    ASSERT_TRUE(modified.c);
    WCHAR* failed = gfModifyRun(modified.c, (u"gridform.label.shape=" + std::u16string(c.word)).c_str());
    EXPECT_EQ(failed, nullptr) << narrow(c.word);
    vm_mem_free(modified.c->heap, failed);
    EXPECT_EQ(modified.c->label_shape, c.shape) << narrow(c.word);
    EXPECT_EQ(describe_shape(modified.c), c.written);
  }
  Control bogus(label_definition(u"triangle"));
  EXPECT_EQ(bogus.c, nullptr);
  Control kept(label_definition(u"oval"));
  ASSERT_TRUE(kept.c);
  vm_mem_free(kept.c->heap, gfModifyRun(kept.c, u"gridform.label.shape=triangle"));
  EXPECT_EQ(kept.c->label_shape, GF_OBJ_ELLIPSE);
}

}  // namespace
