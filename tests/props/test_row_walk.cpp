/* test_row_walk.cpp - every descriptor row of the gridform statement and of each object type
 * taken through its four users: the statement reads a value in the row's form, Describe
 * answers it, Modify assigns it, and the written definition reads back to the same answer.
 * A row that one of them cannot handle fails here, unless the row itself says that the user
 * leaves it alone (no answer form, a keyword Modify refuses). A row written only for some
 * layouts (its gate) is walked on the fixture changed into such a layout; a row only a
 * rich-text Gridform takes is walked on a rich-text one with input fields, and must be
 * refused by Modify elsewhere. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/reports.h"
#include "props/describe_internal.h"
#include "props/modify.h"
#include "syntax/attr_tables.h"
#include "describe_fixture.h"

namespace {

/* A value of the row's form that its range accepts. */
std::u16string sample_value(const GFAttrDesc* row) {
  switch (row->form) {
    case GF_AF_ATTR:
      switch (row->kind) {
        case GF_ATTR_STRING: return u"\"v\"";
        case GF_ATTR_POINTER: return u"\"Cross!\"";
        case GF_ATTR_FORMAT: return u"\"#0\"";
        case GF_EK_STATEMENT_LIST: return u"\"region\"";
        case GF_ATTR_DATETIME: return u"\"2024-01-31 00:00:00\"";
        default: return u"\"1\"";
      }
    case GF_AF_INT: {
      int32_t n = row->min > 2 ? row->min : row->max < 2 ? row->max : 2;
      return widen(std::to_string(n));
    }
    case GF_AF_LIMIT: return u"5";
    case GF_AF_BOOL: return row->dflt == 1 ? u"no" : u"yes";
    case GF_AF_CASE: return u"upper";
    case GF_AF_NAME: case GF_AF_WORD: return u"zz";
    case GF_AF_TEXT:
      return !lstrcmpiW(row->name, u"html.linkargs") ? u"\"k=~\"1~\"\"" : u"\"v\"";
    case GF_AF_BAND: return u"detail";
    case GF_AF_SLIDE: return u"allabove";
    case GF_AF_NEST: return u"((\"a\"))";
    case GF_AF_CHOICE:  /* a word of the list other than the default's */
      for (int16_t i = 0; i < row->word_count; i++)
        if (row->words[i].value != row->dflt) return row->words[i].word;
      return u"";
    default: return u"";
  }
}

/* The rows a statement reads, groups flattened, each once by name. */
void read_rows(const GFAttrDesc* rows, int16_t count, std::vector<const GFAttrDesc*>& out) {
  for (int16_t i = 0; i < count; i++) {
    const GFAttrDesc* row = &rows[i];
    if (row->rows) {
      read_rows(row->rows, row->row_count, out);
      continue;
    }
    if (row->form == GF_AF_NONE || row->form == GF_AF_HOOK || !row->name) continue;
    bool known = false;
    for (const GFAttrDesc* r : out) known = known || !lstrcmpiW(r->name, row->name);
    if (!known) out.push_back(row);
  }
}

/* The fixture's text with " keyword=value" added to the statement that marker begins (its
 * last one), at the ")" that ends a line. */
std::u16string with_attribute(const std::u16string& text, const std::u16string& marker,
                              const std::u16string& keyword, const std::u16string& value) {
  size_t at = text.rfind(marker);       /* the object statement, after the table's columns */
  if (at == std::u16string::npos) return u"";
  size_t close = text.find(u")\n", at);  /* the statement's end, on its line or a later one */
  if (close == std::u16string::npos) return u"";
  return text.substr(0, close) + u" " + keyword + u"=" + value + text.substr(close);
}

/* The fixture with a row's gate open: the layout that writes the row (labels, a grid, rows
 * per detail, print columns); for the rich-text settings the rich-text fixture. "" when
 * no fixture opens the gate (an object of a rich-text Gridform). */
std::u16string opened(const std::u16string& fixture, GFAttrGate gate, bool object) {
  auto style = [&](const char16_t* processing) {
    std::u16string text = fixture;
    size_t at = text.find(u"processing=0");
    return at == std::u16string::npos ? u"" : text.replace(at, 12, processing);
  };
  switch (gate) {
    case GF_AG_ALWAYS: case GF_AG_NOT_LABEL: return fixture;
    case GF_AG_LABEL: return style(u"processing=2");
    case GF_AG_GRID: return style(u"processing=1");
    case GF_AG_ROWS_PER_DETAIL: return style(u"processing=0 rows_per_detail=2");
    case GF_AG_PRINT_COLUMNS: return style(u"processing=0 print.columns=2");
    case GF_AG_RICHTEXT: return object ? u"" : read_fixture("corpus_richtext.gfs");
  }
  return u"";
}

/* Whether a Describe answer is the failure mark (a quoted answer may hold "!"). */
bool failed(const std::string& answer) {
  return answer.empty() ? false : answer[0] != '"' && answer.back() == '!';
}

std::string ask(GFControl* c, const std::u16string& request) {
  WCHAR* answer = gfDescribeRun(c, request.c_str());
  std::string s = answer ? narrow(answer) : "<null>";
  vm_mem_free(c->heap, answer);
  return s;
}

GFControl* compile(const std::u16string& text, std::string* error) {
  WCHAR message[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* c = gfCompile(text.c_str(), message, nullptr);
  if (!c) *error = narrow(message);
  return c;
}

/* Modify of path = value, Describe of path after it, and the same Describe once the
 * written definition is compiled again. */
struct Outcome {
  std::string modify_error;
  std::string after_modify;
  std::string after_write;
};

Outcome modify_write_read(const std::u16string& text, const std::u16string& path,
                          const std::u16string& value) {
  Outcome out;
  std::string error;
  GFControl* c = compile(text, &error);
  if (!c) return {"fixture: " + error, "", ""};
  WCHAR* failed = gfModifyRun(c, (path + u" = " + value).c_str());
  if (failed) {
    out.modify_error = narrow(failed);
    vm_mem_free(c->heap, failed);
  }
  out.after_modify = ask(c, path);
  WCHAR* syntax = gfDescribeRun(c, u"gridform.syntax");
  std::u16string written = syntax ? syntax : u"";
  vm_mem_free(c->heap, syntax);
  gfFreeControl(c);
  GFControl* again = compile(written, &error);
  out.after_write = again ? ask(again, path) : "read back: " + error;
  gfFreeControl(again);
  return out;
}

bool listed(const WCHAR* const* words, const WCHAR* name) {
  for (; words && *words; words++)
    if (!lstrcmpiW(*words, name)) return true;
  return false;
}

/* The object of the describe fixture that shows each type, and for the edit-style rows of a
 * column the column of that style. */
struct Sample {
  int type;
  const char16_t* object;
};
const Sample samples[] = {
    {GF_OBJ_TEXT, u"t_title"},    {GF_OBJ_COMPUTE, u"total"},   {GF_OBJ_LINE, u"l1"},
    {GF_OBJ_RECTANGLE, u"box"},   {GF_OBJ_ROUNDRECTANGLE, u"rr"}, {GF_OBJ_ELLIPSE, u"dot"},
    {GF_OBJ_BITMAP, u"logo"},     {GF_OBJ_BUTTON, u"ok"},       {GF_OBJ_GROUPBOX, u"gb"},
    {GF_OBJ_REPORT, u"child2"},   {GF_OBJ_TABLEBLOB, u"tb"},    {GF_OBJ_OLE, u"ol"},
    {GF_OBJ_GRAPH, u"gr"},        {GF_OBJ_COLUMN, u"region"},
};

/* The column of the fixture that shows an edit style's rows; the drop-down Gridform's are
 * walked on ord made one (ddgf_fixture). */
const char16_t* column_of_style(const WCHAR* name) {
  struct { const char16_t* prefix; const char16_t* column; } styles[] = {
      {u"ddlb.", u"ord"}, {u"checkbox.", u"flag"}, {u"editmask.", u"amount"},
      {u"radiobuttons.", u"placed"}, {u"ddgf.", u"ord"}};
  for (const auto& s : styles)
    if (!std::u16string(name).compare(0, std::u16string(s.prefix).size(), s.prefix)) return s.column;
  return u"region";
}

/* The fixture with its drop-down list column ord made a drop-down Gridform. */
std::u16string ddgf_fixture(const std::u16string& fixture) {
  const std::u16string ddlb = u"ddlb.allowedit=yes ddlb.limit=4";
  std::u16string text = fixture;
  size_t at = text.find(ddlb);
  return at == std::u16string::npos
             ? u""
             : text.replace(at, ddlb.size(), u"ddgf.name=d_child ddgf.displaycolumn=a ddgf.datacolumn=a");
}

/* A definition for any name a report's DATAOBJECT gives. */
GFControl* load_any(GFControl*, const WCHAR*) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  return gfCompile(u"release 9;\r\ngridform(units=1)\r\ntable(column=(type=long name=a dbname=\"a\"))\r\n",
                   error, nullptr);
}

/* Every row of every object type: read, answered, assigned, written and read back. */
TEST(RowWalk, EveryObjectRowPassesItsFourUsers) {
  const std::u16string fixture = read_fixture("describe.gfs");
  /* a column "region" and a compute "total" as input fields, the names used above */
  const std::u16string rich_fixture = read_fixture("richtext_fields.gfs");
  std::string error;
  GFControl* base = compile(fixture, &error);
  ASSERT_TRUE(base) << error;
  gfSetNestedLoader(load_any);
  std::vector<std::string> faults;
  int walked = 0;
  for (const Sample& s : samples) {
    const GFObjectTypeDesc* t = gfObjectType(s.type);
    std::vector<const GFAttrDesc*> rows;
    read_rows(t->rows->rows, t->rows->count, rows);
    for (const GFAttrDesc* row : rows) {
      std::u16string keyword = row->name;
      /* a shared row of a keyword the type's statement does not have */
      if (gfKeywordLookup(row->name, t->keywords, *t->keyword_count) < 0) continue;
      std::u16string object = s.type == GF_OBJ_COLUMN ? column_of_style(row->name) : s.object;
      std::string where = narrow(t->keyword) + "." + narrow(keyword);
      std::u16string layout = opened(fixture, row->gate, true);
      if (std::u16string(row->name).rfind(u"ddgf.", 0) == 0) layout = ddgf_fixture(layout);
      if (layout.empty()) continue;       /* the rich-text style has no such objects */
      std::u16string value = sample_value(row);
      bool rich = row->answer == GF_AA_RICH_FLAG || row->answer == GF_AA_RICH_YESNO ||
                  row->answer == GF_AA_RICH_NUMBER || (row->effect & GF_AE_RICH_ONLY);
      if (rich) {
        /* refused outside rich text, with the earlier statement kept */
        Outcome plain = modify_write_read(layout, object + u".tag = \"kept\" " + object + u"." + keyword,
                                          value);
        if (plain.modify_error.empty()) faults.push_back(where + ": modify outside rich text: accepted");
        layout = rich_fixture;
      }
      /* the table column an object shows is its own: another would not be of its type */
      if (row->hook == GF_AH_COLUMN_ID) {
        GFControl* shown = compile(layout, &error);
        value = shown ? widen(ask(shown, object + u".id")) : u"";
        gfFreeControl(shown);
      }
      walked++;
      /* read */
      std::u16string text = with_attribute(layout, u"name=" + object + u" ", keyword, value);
      GFControl* c = compile(text, &error);
      if (!c) {
        faults.push_back(where + ": read: " + error);
        continue;
      }
      /* answered */
      std::u16string path = object + u"." + keyword;
      std::string read = ask(c, row->form == GF_AF_NAME ? value + u".name" : path);
      gfFreeControl(c);
      bool answered = row->answer != GF_AA_NONE && !(t->flags & GF_TF_NO_DESCRIBE) &&
                      !listed(t->unanswered, row->name);
      if (answered && failed(read))
        faults.push_back(where + ": describe: " + read);
      /* assigned, written, read back */
      static const WCHAR* const always_refused[] = {u"name", u"band", u"type", u"attributes",
                                                    nullptr};
      bool assigned = !(t->flags & GF_TF_NO_MODIFY) && !listed(t->refused, row->name) &&
                      !listed(always_refused, row->name) && !(row->effect & GF_AE_FIXED);
      if (!assigned) continue;
      Outcome o = modify_write_read(layout, path, value);
      if (!o.modify_error.empty()) faults.push_back(where + ": modify: " + o.modify_error);
      else if (o.after_modify != o.after_write)
        faults.push_back(where + ": written: " + o.after_modify + " read back as " +
                         o.after_write);
    }
  }
  gfSetNestedLoader(nullptr);
  gfFreeControl(base);
  EXPECT_GT(walked, 180);
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

/* Every setting of the gridform statement whose gate is open for the fixture. */
TEST(RowWalk, EveryGridformRowPassesItsFourUsers) {
  const std::u16string fixture = read_fixture("describe.gfs");
  std::string error;
  GFControl* base = compile(fixture, &error);
  ASSERT_TRUE(base) << error;
  std::vector<const GFAttrDesc*> rows;
  read_rows(gfGridformRows.rows, gfGridformRows.count, rows);
  std::vector<std::string> faults;
  int walked = 0;
  for (const GFAttrDesc* row : rows) {
    std::u16string layout = opened(fixture, row->gate, false);
    std::u16string keyword = row->name;
    std::string where = "gridform." + narrow(keyword);
    std::u16string value = sample_value(row);
    std::u16string text = with_attribute(layout, u"gridform(", keyword, value);
    walked++;
    GFControl* c = compile(text, &error);
    if (!c) {
      faults.push_back(where + ": read: " + error);
      continue;
    }
    std::u16string path = u"gridform." + keyword;
    std::string read = ask(c, path);
    gfFreeControl(c);
    if (row->answer != GF_AA_NONE && failed(read))
      faults.push_back(where + ": describe: " + read);
    if (row->effect & (GF_AE_FIXED | GF_AE_NO_VALUE)) continue;   /* Modify assigns none */
    Outcome o = modify_write_read(layout, path, value);
    if (!o.modify_error.empty()) faults.push_back(where + ": modify: " + o.modify_error);
    else if (row->answer != GF_AA_NONE && o.after_modify != o.after_write)
      faults.push_back(where + ": written: " + o.after_modify + " read back as " + o.after_write);
  }
  gfFreeControl(base);
  EXPECT_EQ(walked, (int)rows.size());   /* every gate opens for the gridform's rows */
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

}  // namespace
