/* test_keywords.cpp - the keyword tables of the object syntax (sizes, order under the lookup's
 * compare, listed flags, aliases) and the binary-search lookup over every one of them. */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/keywords.h"
#include "support/text.h"

namespace {

using Words = std::vector<std::u16string>;

/* The reference order of the tables: ASCII letters folded to lower case, then code units. */
int foldedCompare(const std::u16string& a, const std::u16string& b) {
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? (char16_t)(c + 0x20) : c; };
  for (size_t i = 0;; i++) {
    char16_t x = i < a.size() ? fold(a[i]) : 0;
    char16_t y = i < b.size() ? fold(b[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

/* What a correct lookup answers: a linear scan with the reference compare. */
int16_t scanFor(const std::u16string& text, const GFKeywordEntry* table, int16_t count) {
  for (int16_t i = 0; i < count; i++)
    if (foldedCompare(text, table[i].keyword) == 0) return table[i].id;
  return -1;
}

std::u16string lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c += 0x20;
  return s;
}

/* Every second letter lower case: "GrIdFoRm". */
std::u16string mixed(std::u16string s) {
  bool low = false;
  for (auto& c : s) {
    if (c >= u'A' && c <= u'Z') {
      if (low) c += 0x20;
      low = !low;
    }
  }
  return s;
}

/* What each table must be: its size and the keywords that Describe does not list. */
struct TableFacts {
  const char16_t* name;
  const GFKeywordEntry* entries;
  const int16_t* count;
  int16_t expected;
  Words unlisted;
};

const std::vector<TableFacts>& facts() {
  static const std::vector<TableFacts> all = {
      {u"statement", gfKwStatements, &gfKwStatementsCount, 30, {}},
      {u"gridform", gfKwGridform, &gfKwGridformCount, 201,
       {u"CROSSTAB.DYNAMIC", u"CROSSTAB.IGNORENEW", u"GRID.COLOR", u"QUERYCLEAR",
        u"TABLE.LANGUAGE"}},
      {u"table", gfKwTable, &gfKwTableCount, 26, {}},
      {u"table column", gfKwTableColumn, &gfKwTableColumnCount, 14, {}},
      {u"column types", gfKwColumnTypes, &gfKwColumnTypesCount, 12, {}},
      {u"argument types", gfKwArgTypes, &gfKwArgTypesCount, 10, {}},
      {u"method arguments", gfKwMethodArgs, &gfKwMethodArgsCount, 9, {}},
      {u"detail", gfKwDetail, &gfKwDetailCount, 5, {}},
      {u"header", gfKwHeader, &gfKwHeaderCount, 4, {}},
      {u"footer", gfKwFooter, &gfKwFooterCount, 4, {}},
      {u"summary", gfKwSummary, &gfKwSummaryCount, 3, {}},
      {u"group", gfKwGroup, &gfKwGroupCount, 11, {}},
      {u"sparse", gfKwSparse, &gfKwSparseCount, 1, {u"NAMES"}},
      {u"htmlgen", gfKwHtmlgen, &gfKwHtmlgenCount, 21, {}},
      {u"htmltable", gfKwHtmltable, &gfKwHtmltableCount, 7, {}},
      {u"font", gfKwFont, &gfKwFontCount, 12, {}},
      {u"pen", gfKwPen, &gfKwPenCount, 3, {}},
      {u"brush", gfKwBrush, &gfKwBrushCount, 2, {}},
      {u"background", gfKwBackground, &gfKwBackgroundCount, 2, {}},
      {u"booleans", gfKwBooleans, &gfKwBooleansCount, 4, {}},
      {u"modify commands", gfKwModifyCommands, &gfKwModifyCommandsCount, 3, {}},
      {u"export.xml", gfKwExportXml, &gfKwExportXmlCount, 2, {}},
      {u"export.xml template", gfKwExportXmlTemplate, &gfKwExportXmlTemplateCount, 2, {}},
      {u"bitmap", gfKwBitmap, &gfKwBitmapCount, 27, {u"HIDESNAKED", u"STRETCH"}},
      {u"button", gfKwButton, &gfKwButtonCount, 28, {u"HIDESNAKED"}},
      {u"column", gfKwColumn, &gfKwColumnCount, 129,
       {u"ACCENT", u"CROSSTAB.REPEAT", u"HIDESNAKED"}},
      {u"compute", gfKwCompute, &gfKwComputeCount, 33,
       {u"ACCENT", u"CROSSTAB.REPEAT", u"HIDESNAKED"}},
      {u"crosstab", gfKwCrosstab, &gfKwCrosstabCount, 6,
       {u"BAND", u"CROSSTABONLY", u"SOURCENAMES"}},
      {u"ellipse", gfKwEllipse, &gfKwEllipseCount, 16, {u"HIDESNAKED"}},
      {u"graph", gfKwGraph, &gfKwGraphCount, 105, {u"HIDESNAKED"}},
      {u"graph text", gfKwGraphText, &gfKwGraphTextCount, 18, {}},
      {u"groupbox", gfKwGroupbox, &gfKwGroupboxCount, 20, {u"HIDESNAKED"}},
      {u"line", gfKwLine, &gfKwLineCount, 16, {u"HIDESNAKED"}},
      {u"ole", gfKwOle, &gfKwOleCount, 27, {u"ACTIVATION", u"HIDESNAKED"}},
      {u"rectangle", gfKwRectangle, &gfKwRectangleCount, 16, {u"HIDESNAKED"}},
      {u"report", gfKwReport, &gfKwReportCount, 23, {u"HIDESNAKED"}},
      {u"roundrectangle", gfKwRoundrectangle, &gfKwRoundrectangleCount, 18, {u"HIDESNAKED"}},
      {u"tableblob", gfKwTableblob, &gfKwTableblobCount, 23, {u"HIDESNAKED"}},
      {u"text", gfKwText, &gfKwTextCount, 27, {u"ACCENT", u"HIDESNAKED"}},
  };
  return all;
}

/* Keyword pairs that must share an id; every other pair in a table must differ. */
struct SameId {
  const GFKeywordEntry* table;
  const int16_t* count;
  const char16_t* a;
  const char16_t* b;
};
const SameId kAliases[] = {
    {gfKwStatements, &gfKwStatementsCount, u"OVAL", u"ELLIPSE"},
    {gfKwColumnTypes, &gfKwColumnTypesCount, u"UNSIGNEDLONG", u"ULONG"},
    {gfKwColumn, &gfKwColumnCount, u"ACCENT", u"BORDER"},
    {gfKwCompute, &gfKwComputeCount, u"ACCENT", u"BORDER"},
    {gfKwText, &gfKwTextCount, u"ACCENT", u"BORDER"},
    {gfKwBooleans, &gfKwBooleansCount, u"FALSE", u"NO"},
    {gfKwBooleans, &gfKwBooleansCount, u"TRUE", u"YES"},
};

bool declaredAlias(const GFKeywordEntry* table, const std::u16string& x, const std::u16string& y) {
  for (const SameId& s : kAliases)
    if (s.table == table && ((x == s.a && y == s.b) || (x == s.b && y == s.a))) return true;
  return false;
}

int16_t lookup(const char16_t* text, const GFKeywordEntry* table, int16_t count) {
  return gfKeywordLookup(text, table, count);
}

}  // namespace

TEST(KeywordTables, RegistryListsEveryTableWithItsStatedSize) {
  ASSERT_EQ(gfKeywordTableCount, (int16_t)facts().size());
  for (size_t t = 0; t < facts().size(); t++) {
    const TableFacts& f = facts()[t];
    const GFKeywordTableInfo& info = gfKeywordTables[t];
    SCOPED_TRACE(narrow(f.name));
    EXPECT_EQ(std::u16string(info.name), std::u16string(f.name));
    EXPECT_EQ(info.entries, f.entries);
    EXPECT_EQ(info.count, f.expected);
    EXPECT_EQ(*f.count, f.expected);
  }
}

/* The binary search needs each table in ascending order of the very compare it uses; '_' and
 * '.' sort differently under lower- and upper-case folding, so both the platform compare and the
 * lower-case reference are checked. */
TEST(KeywordTables, EveryTableIsStrictlyAscendingUnderTheLookupCompare) {
  for (int16_t t = 0; t < gfKeywordTableCount; t++) {
    const GFKeywordTableInfo& info = gfKeywordTables[t];
    SCOPED_TRACE(narrow(info.name));
    for (int16_t i = 0; i < info.count; i++) {
      std::u16string word = info.entries[i].keyword;
      ASSERT_FALSE(word.empty());
      for (char16_t c : word) {  /* upper case, and only what a name token can hold */
        bool ok = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_';
        EXPECT_TRUE(ok) << narrow(word);
      }
      if (i == 0) continue;
      const WCHAR* before = info.entries[i - 1].keyword;
      EXPECT_LT(lstrcmpiW(before, word.c_str()), 0) << narrow(before) << " / " << narrow(word);
      EXPECT_LT(foldedCompare(before, word), 0) << narrow(before) << " / " << narrow(word);
    }
  }
}

TEST(KeywordTables, ListedFlagIsZeroExactlyForTheUnlistedKeywords) {
  for (const TableFacts& f : facts()) {
    SCOPED_TRACE(narrow(f.name));
    std::set<std::u16string> expected(f.unlisted.begin(), f.unlisted.end());
    std::set<std::u16string> unlisted;
    for (int16_t i = 0; i < *f.count; i++) {
      EXPECT_TRUE(f.entries[i].listed == 0 || f.entries[i].listed == 1);
      if (f.entries[i].listed == 0) unlisted.insert(f.entries[i].keyword);
    }
    EXPECT_EQ(unlisted, expected);
  }
}

TEST(KeywordTables, OnlyDeclaredAliasesShareAnId) {
  for (const SameId& s : kAliases) {
    int16_t a = lookup(s.a, s.table, *s.count);
    EXPECT_GE(a, 0) << narrow(s.a);
    EXPECT_EQ(a, lookup(s.b, s.table, *s.count)) << narrow(s.a) << " / " << narrow(s.b);
  }
  for (int16_t t = 0; t < gfKeywordTableCount; t++) {
    const GFKeywordTableInfo& info = gfKeywordTables[t];
    SCOPED_TRACE(narrow(info.name));
    for (int16_t i = 0; i < info.count; i++) {
      EXPECT_GE(info.entries[i].id, 0) << narrow(info.entries[i].keyword);
      for (int16_t j = i + 1; j < info.count; j++) {
        if (info.entries[i].id != info.entries[j].id) continue;
        EXPECT_TRUE(declaredAlias(info.entries, info.entries[i].keyword, info.entries[j].keyword))
            << narrow(info.entries[i].keyword) << " and " << narrow(info.entries[j].keyword);
      }
    }
  }
}

/* Ids whose values are fixed, not just distinct: the booleans are their value, the Modify verbs
 * keep the numbers Modify switches on; the rest ties enumerators to their words. */
TEST(KeywordTables, NamedIdsAnswerForTheirWords) {
  struct Case {
    const char16_t* text;
    const GFKeywordEntry* table;
    const int16_t* count;
    int16_t id;
  } cases[] = {
      {u"false", gfKwBooleans, &gfKwBooleansCount, 0},
      {u"No", gfKwBooleans, &gfKwBooleansCount, 0},
      {u"TRUE", gfKwBooleans, &gfKwBooleansCount, 1},
      {u"yes", gfKwBooleans, &gfKwBooleansCount, 1},
      {u"create", gfKwModifyCommands, &gfKwModifyCommandsCount, 0},
      {u"table", gfKwModifyCommands, &gfKwModifyCommandsCount, 1},
      {u"destroy", gfKwModifyCommands, &gfKwModifyCommandsCount, 2},
      {u"GridForm", gfKwStatements, &gfKwStatementsCount, GFKW_STMT_GRIDFORM},
      {u"oval", gfKwStatements, &gfKwStatementsCount, GFKW_STMT_ELLIPSE},
      {u"export.xml", gfKwStatements, &gfKwStatementsCount, GFKW_STMT_EXPORT_XML},
      {u"print.margin.left", gfKwGridform, &gfKwGridformCount, GFKW_GF_PRINT_MARGIN_LEFT},
      {u"rows_per_detail", gfKwGridform, &gfKwGridformCount, GFKW_GF_ROWS_PER_DETAIL},
      {u"label.ellipse_width", gfKwGridform, &gfKwGridformCount, GFKW_GF_LABEL_ELLIPSE_WIDTH},
      {u"unsignedlong", gfKwColumnTypes, &gfKwColumnTypesCount, GFKW_TYPE_ULONG},
      {u"edit.style", gfKwColumn, &gfKwColumnCount, GFKW_COL_EDIT_STYLE},
      {u"row_in_detail", gfKwColumn, &gfKwColumnCount, GFKW_COL_ROW_IN_DETAIL},
      {u"radiobuttons.3d", gfKwColumn, &gfKwColumnCount, GFKW_COL_RADIOBUTTONS_3D},
      {u"accent", gfKwColumn, &gfKwColumnCount, GFKW_COL_BORDER},
      {u"accent", gfKwCompute, &gfKwComputeCount, GFKW_COMPUTE_BORDER},
      {u"accent", gfKwText, &gfKwTextCount, GFKW_TEXT_BORDER},
      {u"values.shadebackedge", gfKwGraph, &gfKwGraphCount, GFKW_GRAPH_VALUES_SHADEBACKEDGE},
      {u"series.sort", gfKwGraph, &gfKwGraphCount, GFKW_GRAPH_SERIES_SORT},
      {u"font.width", gfKwGraphText, &gfKwGraphTextCount, GFKW_GRTEXT_FONT_WIDTH},
      {u"font.strikethrough", gfKwFont, &gfKwFontCount, GFKW_FONT_STRIKETHROUGH},
      {u"nest_arguments", gfKwReport, &gfKwReportCount, GFKW_REPORT_NEST_ARGUMENTS},
      {u"trail_footer", gfKwReport, &gfKwReportCount, GFKW_REPORT_TRAIL_FOOTER},
      {u"x2", gfKwLine, &gfKwLineCount, GFKW_LINE_X2},
      {u"template", gfKwExportXml, &gfKwExportXmlCount, GFKW_XML_TEMPLATE},
      {u"usetemplate", gfKwExportXml, &gfKwExportXmlCount, GFKW_XML_USETEMPLATE},
      {u"delete.method.arguments", gfKwTable, &gfKwTableCount, GFKW_TABLE_DELETE_METHOD_ARGUMENTS},
      {u"inout", gfKwMethodArgs, &gfKwMethodArgsCount, GFKW_METHOD_INOUT},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup(c.text, c.table, *c.count), c.id) << narrow(c.text);
}

TEST(KeywordLookup, FindsEveryKeywordInUpperLowerAndMixedCase) {
  for (int16_t t = 0; t < gfKeywordTableCount; t++) {
    const GFKeywordTableInfo& info = gfKeywordTables[t];
    SCOPED_TRACE(narrow(info.name));
    for (int16_t i = 0; i < info.count; i++) {
      const GFKeywordEntry& e = info.entries[i];
      Words texts = {e.keyword, lower(e.keyword), mixed(e.keyword)};
      for (const std::u16string& text : texts) {
        EXPECT_EQ(gfKeywordLookup(text.c_str(), info.entries, info.count), e.id) << narrow(text);
        EXPECT_EQ(gfKeywordFind(text.c_str(), info.entries, info.count), e.id) << narrow(text);
      }
    }
  }
}

/* Texts next to each keyword: appended letters and separators, every proper prefix, the last
 * character moved one code unit either way. Most are in no table; a few are (HEIGHT is a prefix
 * of HEIGHT.AUTOSIZE), and the search must agree with a linear scan on all of them. */
TEST(KeywordLookup, NearMissesAgreeWithALinearScan) {
  for (int16_t t = 0; t < gfKeywordTableCount; t++) {
    const GFKeywordTableInfo& info = gfKeywordTables[t];
    SCOPED_TRACE(narrow(info.name));
    for (int16_t i = 0; i < info.count; i++) {
      std::u16string word = info.entries[i].keyword;
      Words probes = {word + u"S", lower(word) + u"s", word + u".", word + u"_", word + u" ",
                      word + u"0", u" " + word};
      for (size_t n = 0; n < word.size(); n++) probes.push_back(lower(word.substr(0, n)));
      std::u16string up = word, down = word;
      up.back()++;
      down.back()--;
      probes.push_back(up);
      probes.push_back(down);
      for (const std::u16string& p : probes) {
        int16_t expected = scanFor(p, info.entries, info.count);
        EXPECT_EQ(gfKeywordLookup(p.c_str(), info.entries, info.count), expected) << narrow(p);
        EXPECT_EQ(gfKeywordFind(p.c_str(), info.entries, info.count), expected) << narrow(p);
        /* a counted name inside a longer text, as the reader looks names up */
        std::u16string in_text = p + u"=\"1\"";
        EXPECT_EQ(gfKeywordLookupN(in_text.c_str(), (int32_t)p.size(), info.entries, info.count),
                  expected)
            << narrow(p);
      }
    }
  }
  EXPECT_EQ(lookup(u"gridforms", gfKwStatements, gfKwStatementsCount), -1);
  EXPECT_EQ(lookup(u"values.sort", gfKwGraph, gfKwGraphCount), -1);  /* no sort on that axis */
}

/* Letters outside ASCII that lstrcmpiW folds onto a keyword's letters (the Kelvin sign, the
 * dotted capital I) are found exactly as a scan with lstrcmpiW finds them. */
TEST(KeywordLookup, FoldingBeyondAsciiAgreesWithALinearScan) {
  for (int16_t t = 0; t < gfKeywordTableCount; t++) {
    const GFKeywordTableInfo& info = gfKeywordTables[t];
    SCOPED_TRACE(narrow(info.name));
    for (int16_t i = 0; i < info.count; i++) {
      std::u16string word = info.entries[i].keyword;
      bool changed = false;
      for (char16_t& c : word) {
        if (c == u'K') c = u'\u212A', changed = true;
        else if (c == u'I') c = u'\u0130', changed = true;
      }
      if (!changed) continue;
      int16_t expected = -1;
      for (int16_t k = 0; k < info.count && expected < 0; k++)
        if (lstrcmpiW(word.c_str(), info.entries[k].keyword) == 0) expected = info.entries[k].id;
      EXPECT_EQ(gfKeywordLookup(word.c_str(), info.entries, info.count), expected)
          << narrow(info.entries[i].keyword);
    }
  }
}

/* Each table copied to a heap block of exactly its size, so the sanitizer catches any read past
 * either end while texts below the first and above the last keyword are looked up. */
TEST(KeywordLookup, TextsOutsideATableAnswerMinusOneWithinItsBounds) {
  const Words outside = {u"",       u"\x01",    u"!",      u"0",      u"A",
                         u"AA",     u"ZZZZZZZ", u"zzzzzz", u"~",      u"\x7F",
                         u"\u00E9", u"\u4E2D",  u"\uFFFF", u"zz.zz_z"};
  for (int16_t t = 0; t < gfKeywordTableCount; t++) {
    const GFKeywordTableInfo& info = gfKeywordTables[t];
    SCOPED_TRACE(narrow(info.name));
    std::unique_ptr<GFKeywordEntry[]> copy(new GFKeywordEntry[info.count]);
    for (int16_t i = 0; i < info.count; i++) copy[i] = info.entries[i];
    for (const std::u16string& text : outside) {
      EXPECT_EQ(scanFor(text, copy.get(), info.count), -1) << narrow(text);
      EXPECT_EQ(gfKeywordLookup(text.c_str(), copy.get(), info.count), -1) << narrow(text);
    }
    /* Counted texts: the sorted search of a table outside the registry reads only the
     * units counted, and a zero among them makes no keyword. */
    std::u16string first = copy[0].keyword;
    std::u16string followed = first + u"X", cut = first + u'\0' + u"X";
    EXPECT_EQ(gfKeywordLookupN(followed.c_str(), (int32_t)first.size(), copy.get(), info.count),
              copy[0].id);
    EXPECT_EQ(gfKeywordLookupN(cut.c_str(), (int32_t)cut.size(), copy.get(), info.count), -1);
    EXPECT_EQ(gfKeywordLookupN(cut.c_str(), (int32_t)cut.size(), info.entries, info.count), -1);
    /* The last keyword is out of reach when the count stops one short. */
    EXPECT_EQ(gfKeywordLookup(copy[info.count - 1].keyword, copy.get(), info.count - 1), -1);
    EXPECT_EQ(gfKeywordLookup(copy[0].keyword, copy.get(), info.count), copy[0].id);
  }
}

TEST(KeywordLookup, EmptyTablesAndMissingTextAnswerMinusOne) {
  EXPECT_EQ(gfKeywordLookup(u"BITMAP", gfKwStatements, 0), -1);
  EXPECT_EQ(gfKeywordLookup(u"BITMAP", gfKwStatements, -5), -1);
  EXPECT_EQ(gfKeywordLookup(u"BITMAP", nullptr, 0), -1);
  EXPECT_EQ(gfKeywordLookup(nullptr, gfKwStatements, gfKwStatementsCount), -1);
  EXPECT_EQ(gfKeywordFind(nullptr, gfKwStatements, gfKwStatementsCount), -1);
  EXPECT_EQ(gfKeywordLookup(u"BITMAP", gfKwStatements, 1), GFKW_STMT_BITMAP);
}

/* The perfect hash of several tables at once, as the object reader merges a type's groups and
 * its own keywords: every keyword found from ASCII bytes and from UTF-16 units in any case,
 * under the code of the first table that holds it; near misses found nowhere. */
TEST(KeywordHash, MergedTablesFindEachKeywordUnderItsFirstCode) {
  const struct {
    const GFKeywordEntry* table;
    int16_t count;
    int32_t base;
  } parts[] = {{gfKwFont, gfKwFontCount, 1000}, {gfKwColumn, gfKwColumnCount, 0},
               {gfKwText, gfKwTextCount, 2000}};
  GFKeywordHash hash;
  for (const auto& p : parts) ASSERT_TRUE(hash.add(p.table, p.count, p.base));
  ASSERT_TRUE(hash.make());
  auto find_bytes = [&](const std::u16string& text) {
    std::string bytes(text.begin(), text.end());
    return hash.find(reinterpret_cast<const uint8_t*>(bytes.data()), (int32_t)bytes.size());
  };
  for (size_t p = 0; p < sizeof parts / sizeof parts[0]; p++) {
    for (int16_t i = 0; i < parts[p].count; i++) {
      const GFKeywordEntry& e = parts[p].table[i];
      int32_t expected = -1;   /* the first table holding the keyword decides */
      for (size_t q = 0; q <= p && expected < 0; q++)
        for (int16_t k = 0; k < parts[q].count; k++)
          if (lstrcmpiW(parts[q].table[k].keyword, e.keyword) == 0) {
            expected = parts[q].base + parts[q].table[k].id;
            break;
          }
      std::u16string word = e.keyword;
      for (const std::u16string& text : Words{word, lower(word), mixed(word)}) {
        EXPECT_EQ(hash.find(text.c_str(), (int32_t)text.size()), expected) << narrow(text);
        EXPECT_EQ(find_bytes(text), expected) << narrow(text);
        EXPECT_EQ(GFKeywordHash::match(&hash, text.c_str(), (int32_t)text.size(), 1), expected);
      }
      for (const std::u16string& miss : Words{word + u"s", word.substr(0, word.size() - 1),
                                              u"x" + word, word + u'\0'}) {
        int32_t found = -1;
        for (const auto& q : parts)
          for (int16_t k = 0; k < q.count && found < 0; k++)
            if (std::u16string(q.table[k].keyword).size() == miss.size() &&
                lstrcmpiW(q.table[k].keyword, miss.c_str()) == 0)
              found = 0;
        if (found == 0) continue;   /* the miss is another keyword */
        EXPECT_EQ(hash.find(miss.c_str(), (int32_t)miss.size()), -1) << narrow(miss);
        EXPECT_EQ(find_bytes(miss), -1) << narrow(miss);
      }
    }
  }
  const uint8_t high[] = {'f', 'o', 'n', 't', 0xC3};
  EXPECT_EQ(hash.find(high, 5), -1);   /* bytes hold ASCII only */
  EXPECT_EQ(hash.find(u"", 0), -1);
}

/* A table out of keyword order may hold a keyword twice, in any case: the first keeps its
 * code, whether the hash is empty or not when the table comes. */
TEST(KeywordHash, AnUnorderedTableKeepsTheFirstOfEqualKeywords) {
  const GFKeywordEntry unordered[] = {{u"width", 0, 1}, {u"Alpha", 1, 1}, {u"WIDTH", 2, 1},
                                      {u"alpha", 3, 1}, {u"beta", 4, 1}};
  const GFKeywordEntry ordered[] = {{u"BETA", 0, 1}, {u"gamma", 1, 1}};
  for (bool ordered_first : {false, true}) {
    GFKeywordHash hash;
    if (ordered_first) {
      ASSERT_TRUE(hash.add(ordered, 2, 100));
    }
    ASSERT_TRUE(hash.add(unordered, 5, 10));
    if (!ordered_first) {
      ASSERT_TRUE(hash.add(ordered, 2, 100));
    }
    ASSERT_TRUE(hash.make());
    EXPECT_EQ(hash.find(u"Width", 5), 10);
    EXPECT_EQ(hash.find(u"ALPHA", 5), 11);
    EXPECT_EQ(hash.find(u"beta", 4), ordered_first ? 100 : 14);
    EXPECT_EQ(hash.find(u"Gamma", 5), 101);
  }
}

/* A keyword that is not ASCII cannot be hashed: add refuses it, and the lookup of a table
 * that held one would keep to the sorted search. An empty set finds nothing. */
TEST(KeywordHash, NonAsciiKeywordsAreRefusedAndAnEmptySetFindsNothing) {
  const GFKeywordEntry odd[] = {{u"ABC", 0, 1}, {u"\u00C9T\u00C9", 1, 1}};
  GFKeywordHash hash;
  EXPECT_FALSE(hash.add(odd, 2, 0));
  GFKeywordHash empty;
  ASSERT_TRUE(empty.make());
  EXPECT_EQ(empty.find(u"abc", 3), -1);
  EXPECT_EQ(gfKeywordHashOf(gfKwFont, gfKwFontCount - 1), nullptr);   /* not the registered count */
  ASSERT_NE(gfKeywordHashOf(gfKwFont, gfKwFontCount), nullptr);
  EXPECT_EQ(gfKeywordHashOf(gfKwFont, gfKwFontCount)->find(u"Font.Face", 9), GFKW_FONT_FACE);
}

/* Looks text up from a block of exactly its size (units or bytes), so that a read past its
 * length shows under the sanitizers. */
template <typename Unit, typename Text>
static int32_t find_exact(const GFKeywordHash& hash, const Text& text) {
  std::unique_ptr<Unit[]> block(new Unit[text.size()]);
  std::copy(text.begin(), text.end(), block.get());
  return hash.find(block.get(), (int32_t)text.size());
}

/* Names are read in words of eight bytes or four units: a unit or byte beyond ASCII, or a
 * zero, at any place of a keyword of any length refuses it, and no name is read past its
 * length (each is looked up from a block of exactly its size). */
TEST(KeywordHash, EveryPlaceOfANameIsReadAndNothingBeyond) {
  GFKeywordHash hash;
  ASSERT_TRUE(hash.add(gfKwFont, gfKwFontCount, 0));
  ASSERT_TRUE(hash.add(gfKwColumn, gfKwColumnCount, 1000));
  ASSERT_TRUE(hash.make());
  auto find_units = [&](const std::u16string& text) { return find_exact<WCHAR>(hash, text); };
  auto find_bytes = [&](const std::string& text) { return find_exact<uint8_t>(hash, text); };
  int lengths_seen = 0;
  for (int16_t i = 0; i < gfKwColumnCount; i++) {
    std::u16string word = gfKwColumn[i].keyword;
    std::string bytes(word.begin(), word.end());
    int32_t expected = find_units(word);
    ASSERT_GE(expected, 0) << narrow(word);
    EXPECT_EQ(find_bytes(bytes), expected) << narrow(word);
    lengths_seen |= 1 << std::min<size_t>(word.size(), 20);
    for (size_t at = 0; at < word.size(); at++) {
      for (char16_t unit : {(char16_t)0x00E9, (char16_t)0x0100, (char16_t)0x4E2D, (char16_t)0xFF41,
                            (char16_t)0}) {
        std::u16string changed = word;
        changed[at] = unit;
        EXPECT_EQ(find_units(changed), -1) << narrow(word) << " at " << at;
      }
      for (char byte : {(char)0xC3, (char)0x80, (char)0}) {
        std::string changed = bytes;
        changed[at] = byte;
        EXPECT_EQ(find_bytes(changed), -1) << narrow(word) << " at " << at;
      }
    }
  }
  /* the column keywords span one word, two words and the lengths between */
  for (int length : {1, 2, 4, 5, 8, 9, 12, 16})
    EXPECT_TRUE(lengths_seen & (1 << length)) << length;
}

/* Names longer than 16 are read in blocks whose last overlaps the one before it: every
 * keyword of every table past 16 is found from units and bytes of exactly its length, and a
 * unit beyond ASCII or a changed letter at any place of it refuses it. */
TEST(KeywordHash, LongNamesAreReadWholeInEveryBlock) {
  GFKeywordHash hash;
  for (int16_t t = 0; t < gfKeywordTableCount; t++)
    ASSERT_TRUE(hash.add(gfKeywordTables[t].entries, gfKeywordTables[t].count, 1000 * t));
  ASSERT_TRUE(hash.make());
  auto find_units = [&](const std::u16string& text) { return find_exact<WCHAR>(hash, text); };
  auto find_bytes = [&](const std::u16string& text) { return find_exact<uint8_t>(hash, text); };
  uint64_t lengths_seen = 0;
  for (int16_t t = 0; t < gfKeywordTableCount; t++) {
    for (int16_t i = 0; i < gfKeywordTables[t].count; i++) {
      std::u16string word = gfKeywordTables[t].entries[i].keyword;
      if (word.size() <= 16) continue;
      lengths_seen |= 1ull << word.size();
      int32_t expected = find_units(word);
      ASSERT_GE(expected, 0) << narrow(word);
      EXPECT_EQ(find_units(lower(word)), expected) << narrow(word);
      EXPECT_EQ(find_bytes(mixed(word)), expected) << narrow(word);
      for (size_t at = 0; at < word.size(); at++) {
        for (char16_t unit : {(char16_t)0x00E9, (char16_t)0xFF41, (char16_t)0, (char16_t)u'~'}) {
          std::u16string changed = word;
          changed[at] = unit;
          EXPECT_EQ(find_units(changed), -1) << narrow(word) << " at " << at;
          if (unit < 0x100) {
            EXPECT_EQ(find_bytes(changed), -1) << narrow(word) << " at " << at;
          }
        }
      }
    }
  }
  /* the last block full, of one word, and of parts of one and two words */
  for (int length : {17, 20, 24, 25, 31}) EXPECT_TRUE(lengths_seen & (1ull << length)) << length;
}
