/* test_edit_style_rows.cpp - every row of the edit styles taken through each user of it: the
 * column statement reads the style with its case, required, display-only and code-table
 * options; Describe answers them; the writer's text reads back to the same word; Modify
 * switches another column to the style with a settings record holding its rows' defaults;
 * syntax generation from a design tool's record writes the options under the style's
 * prefix; and the HTML cell shows code-table values and a read-only cell as the row says. */
#include <gtest/gtest.h>

#include <string>

#include "html/html.h"
#include "model/info.h"
#include "model/output.h"
#include "props/modify.h"
#include "syntax/attr_tables.h"
#include "describe_fixture.h"
#include "syngen_support.h"

namespace {

/* What a style needs besides its options, by style code. */
const char16_t* needs(uint32_t code) {
  switch (code) {
    case GF_EDIT_EDIT: return u"edit.limit=0";
    case GF_EDIT_DDLB: return u"ddlb.limit=0";
    case GF_EDIT_CHECKBOX: return u"checkbox.text=\"c\" checkbox.on=\"1\" checkbox.off=\"2\"";
    case GF_EDIT_RADIO: return u"radiobuttons.columns=2";
    case GF_EDIT_DDGF: return u"ddgf.name=d_x ddgf.displaycolumn=a ddgf.datacolumn=b";
    case GF_EDIT_MASK: return u"editmask.mask=\"###\"";
    default: return nullptr;
  }
}

/* The option row of a style whose bit is bit; NULL when none is. */
const GFAttrDesc* option_of(const GFEditStyleDesc& style, uint32_t bit) {
  for (int16_t i = 0; bit && i < style.options->count; i++)
    if (style.options->rows[i].bit == bit) return &style.options->rows[i];
  return nullptr;
}

/* The style's column c with its case upper and each of its required, display-only and
 * code-table options on; a plain edit column d (radio buttons when the style is edit) for
 * Modify to switch. */
std::u16string definition(const GFEditStyleDesc& style) {
  std::u16string c = needs(style.code);
  if (style.case_upper) c += u" " + std::u16string(style.prefix) + u"case=upper";
  for (uint32_t bit : {style.required, style.display_only, style.code_table})
    if (const GFAttrDesc* row = option_of(style, bit)) c += u" " + std::u16string(row->name) + u"=yes";
  std::u16string d = style.code == GF_EDIT_EDIT ? needs(GF_EDIT_RADIO) : needs(GF_EDIT_EDIT);
  return u"release 9;\ngridform(units=1 processing=0)\ndetail(height=60)\n"
         u"table(column=(type=char(10) name=c dbname=\"c\" values=\"One\t1/Two\t2/\")\n"
         u" column=(type=char(10) name=d dbname=\"d\" values=\"One\t1/Two\t2/\"))\n"
         u"column(band=detail id=1 name=c x=\"1\" y=\"1\" width=\"80\" height=\"20\" tabsequence=10 " +
         c + u")\ncolumn(band=detail id=2 name=d x=\"1\" y=\"30\" width=\"80\" height=\"20\" tabsequence=20 " + d +
         u")\n";
}

GFColumnObject* column(GFControl* c, int id) {
  GFObject* o = c->table->columns[id].object;
  return o && o->type == GF_OBJ_COLUMN ? (GFColumnObject*)o : nullptr;
}

std::string ask(GFControl* c, const std::u16string& request) {
  WCHAR* answer = gfDescribeRun(c, request.c_str());
  std::string s = answer ? narrow(answer) : "<null>";
  vm_mem_free(c->heap, answer);
  return s;
}

std::string written(GFControl* c) {
  VM_HEAP out = vm_heap_create(0);
  GFDescribeContext d{};
  d.scratch_heap = d.out_heap = out;
  d.control = c;
  EXPECT_EQ(gfGenerateSyntax(&d), 0);
  std::string s = d.text ? narrow(d.text) : "";
  vm_heap_destroy(out);
  return s;
}

/* The text generated for one entry laid out from a design tool's column record with the
 * style word flags. */
std::string generated(uint32_t flags) {
  GFInfoColumn record{};
  record.width = u"80";
  record.height = u"20";
  record.y = u"1";
  record.edit_flags = flags;
  record.edit_format = u"###";
  record.ddgf_name = u"d_x";
  record.display_column = u"a";
  record.data_column = u"b";
  const void* cell = &record;
  std::vector<unsigned char> bytes(sizeof(GFResultSetDesc) + sizeof(GFResultSetColumn));
  auto* desc = (GFResultSetDesc*)bytes.data();
  desc->count = 1;
  std::u16string name = u"c";
  name.copy((char16_t*)desc->entries[0].name, GF_DESC_NAME - 1);
  desc->entries[0].type = 1;
  desc->entries[0].length = 10;
  desc->entries[0].information = &cell;
  VM_HEAP heap = vm_heap_create(0);
  WCHAR error[256];
  WCHAR* text = gfSyntaxFromDesc(heap, 0, desc, u"select c from t", nullptr, u"style(type=grid)", error);
  std::string s = text ? narrow(text) : "";
  if (text) gfSyntaxFree(heap, text);
  vm_heap_destroy(heap);
  return s;
}

TEST(EditStyleRows, EveryStyleThroughEveryUser) {
  for (const GFEditStyleDesc& style : gfEditStyles) {
    const std::string name = narrow(style.word);
    ASSERT_NE(needs(style.code), nullptr) << name << ": the test knows no column of this style";
    const std::string prefix = narrow(style.prefix);
    const GFAttrDesc* required = option_of(style, style.required);
    const GFAttrDesc* display_only = option_of(style, style.display_only);
    const GFAttrDesc* code_option = option_of(style, style.code_table);
    EXPECT_EQ(required != nullptr, style.required != 0) << name << ": the required bit is an option row";
    EXPECT_EQ(display_only != nullptr, style.display_only != 0) << name;

    /* the reader */
    GFControl* c = compile_checked(definition(style).c_str());
    ASSERT_NE(c, nullptr) << name;
    uint32_t word = column(c, 1)->edit_style;
    EXPECT_EQ(gfEditStyleOf(word), &style) << name;
    EXPECT_EQ((word & style.case_upper) != 0, style.case_upper != 0) << name;
    for (uint32_t bit : {style.required, style.display_only, code_option ? style.code_table : 0u})
      EXPECT_TRUE(!bit || (word & bit)) << name << " bit " << bit;

    /* Describe */
    EXPECT_EQ(ask(c, u"c.edit.style"), name);
    if (style.case_upper) {
      EXPECT_EQ(ask(c, u"c." + std::u16string(style.prefix) + u"case"), "upper") << name;
    }
    if (required) {
      EXPECT_EQ(ask(c, u"c." + std::u16string(required->name)), "yes") << name;
    }
    if (style.code != GF_EDIT_EDIT) {
      EXPECT_EQ(ask(c, u"c.edit.required"), "?") << name << ": another style's option";
    }

    /* the writer: the text reads back to the same word */
    std::string text = written(c);
    EXPECT_NE(text.find(prefix), std::string::npos) << name << "\n" << text;
    if (style.case_upper) {
      EXPECT_NE(text.find(prefix + "case=upper"), std::string::npos) << text;
    }
    GFControl* again = compile_checked(widen(text).c_str());
    ASSERT_NE(again, nullptr) << name << "\n" << text;
    EXPECT_EQ(column(again, 1)->edit_style, word) << name;
    gfFreeControl(again);

    /* the HTML cell: code-table values where the row says, read-only for display only */
    ASSERT_EQ(gfRowStoreCopy(c, 0, 1, u"1"), 0) << name;
    GFHtmlCellContext context{c, 0, 0, 0, 0, nullptr, 0, nullptr, gfTargetOf(c)};
    GFHtmlCellStyle cell;
    gfItemFormatContextInit(&cell);
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    gfHtmlRenderCell(&context, column(c, 1), &cell, &out);
    bool shows_codes = style.code_table == GF_ES_CODE_TABLE_ALWAYS || code_option != nullptr;
    EXPECT_EQ(narrow(gfWideBufText(&out)) == "One", shows_codes) << name << ": " << narrow(gfWideBufText(&out));
    EXPECT_EQ(cell.read_only != 0, display_only != nullptr) << name;
    gfWideBufFree(&out);

    /* Modify: the option row switches column d to the style, with a record of its defaults */
    const GFAttrDesc* option = &style.options->rows[0];
    std::u16string statement = u"d." + std::u16string(option->name) + u"=yes";
    if (style.code == GF_EDIT_DDGF)   /* a drop-down Gridform needs its name and columns */
      statement += u" d.ddgf.name=d_x d.ddgf.displaycolumn=a d.ddgf.datacolumn=b";
    WCHAR* error = gfModifyRun(c, statement.c_str());
    EXPECT_EQ(error ? narrow(error) : "", "") << narrow(statement);
    vm_mem_free(c->heap, error);
    GFColumnObject* d = column(c, 2);
    ASSERT_EQ(gfEditStyleOf(d->edit_style), &style) << narrow(statement);
    EXPECT_EQ(d->edit_settings != nullptr, style.settings_size != 0) << name;
    for (int16_t i = 0; style.settings && d->edit_settings && i < style.settings->count; i++) {
      const GFAttrDesc* row = &style.settings->rows[i];
      if (row->form == GF_AF_INT || row->form == GF_AF_BOOL) {
        EXPECT_EQ(gfAttrGetInt(row, d->edit_settings), row->dflt) << narrow(row->name);
      }
    }
    EXPECT_EQ(ask(c, u"d.edit.style"), name);
    gfFreeControl(c);

    /* syntax generation from a design tool's record: the options under the style's prefix;
       a checkbox, whose texts the record lacks, writes none and is read as an edit */
    uint32_t flags = style.code | style.required | style.case_upper;
    std::string made = generated(flags);
    ASSERT_FALSE(made.empty()) << name;
    bool writes = style.code != GF_EDIT_CHECKBOX;
    if (required) {
      EXPECT_EQ(made.find(narrow(required->name) + "=yes") != std::string::npos, writes) << made;
    }
    if (style.case_upper) {
      EXPECT_NE(made.find(prefix + "case=upper"), std::string::npos) << made;
    }
    GFControl* g = compile_checked(widen(made).c_str());
    ASSERT_NE(g, nullptr) << made;
    EXPECT_EQ(gfEditCode(column(g, 1)->edit_style), writes ? style.code : GF_EDIT_EDIT) << name;
    gfFreeControl(g);
  }
}

}  // namespace
