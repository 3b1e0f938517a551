/* test_corpus.cpp - the corpus of definitions in tests/fixtures: every file compiles, writing
 * it back reaches a fixed point, and together the files use every keyword that the statement
 * readers accept. */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "model/keywords.h"
#include "objects_fixture.h"

using namespace objtest;

namespace {

/* One corpus file: its name and its text widened to UTF-16 (the files are ASCII). */
struct CorpusFile {
  // The name gives the files a fixed order and marks the failing one in the messages.
  std::string name;
  std::u16string text;
};

// The folder is read anew on each call, without its subfolders, and files with another extension
// are passed over. A new .gfs file therefore joins the tests below without being listed anywhere.
std::vector<CorpusFile> corpus() {
  std::vector<CorpusFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(QX_FIXTURES)) {
    if (entry.path().extension() != ".gfs") continue;
    // Binary mode keeps carriage returns as they are in the file on every platform.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string s = bytes.str();
    files.push_back({entry.path().filename().string(), widen(s)});
  }
  // A directory iterator gives its entries in no defined order. Sorting makes the runs and their
  // messages repeatable.
  std::sort(files.begin(), files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return files;
}

TEST(Corpus, EveryFileIsAsciiAndThereAreSeveral) {
  auto files = corpus();
  // The lower limit guards the other tests: with a wrong or empty folder their loops would run
  // over nothing and pass.
  EXPECT_GE(files.size(), 8u);
  for (const auto& f : files)
    for (char16_t ch : f.text) ASSERT_LT(ch, 0x80) << f.name << " is not ASCII";
}

// A null text and an empty one give different results here, so a setting that turns from null to
// empty in a round trip shows up as a difference.
std::string text_of(const WCHAR* text) { return text ? narrow(text) : "<null>"; }

/* The table settings that the statements set, as one text. */
std::string table_fields(const GFControl* c) {
  // These values are compared next to the object dump. A control without a table gives a fixed
  // text, so two such controls still compare as equal.
  const GFTable* t = c->table;
  if (!t) return "no table";
  std::string s = "columns=" + std::to_string(t->column_count) + " storage=" +
                  std::to_string(t->storage_mode) + " filter=" + text_of(t->filter_text) +
                  " retrieve=" + text_of(t->retrieve) + " language=" + text_of(t->language) +
                  " sort.sequence=" + text_of(t->sort_sequence) +
                  " ole=" + text_of(t->ole_client_class) + "/" + text_of(t->ole_client_name);
  // The crosstab data is a counted list and may be absent. Its items are added in order, so a
  // changed order is a difference as well.
  if (t->crosstab_data)
    for (int16_t i = 0; i < t->crosstab_data->count; i++)
      s += " ct=" + text_of(t->crosstab_data->items[i]);
  return s;
}

/* Each file compiles; write(compile(text)) compiled and written again is the same text byte
 * for byte, and both compiled models hold the same objects field by field. */
TEST(Corpus, EveryFileCompilesAndWritesToAFixedPoint) {
  for (const auto& f : corpus()) {
    SCOPED_TRACE(f.name);
    Compiled first(f.text, false);
    // An ASSERT leaves the whole test, so the first file that does not compile also ends the check
    // of the files after it. The trace above names that file.
    ASSERT_NE(first.c, nullptr) << first.err();
    std::u16string once = write(first.c);
    ASSERT_FALSE(once.empty());
    Compiled second(once, false);
    ASSERT_NE(second.c, nullptr) << second.err() << "\n" << narrow(once);
    std::u16string twice = write(second.c);
    // The source itself is not compared, since the writer may order and space things in its own
    // way. What must hold is that the second write equals the first.
    EXPECT_EQ(narrow(twice), narrow(once));
    // Equal texts alone are not enough: something dropped by the first write would be missing from
    // both. Comparing the model of the source with the model of the written text catches that
    // loss.
    EXPECT_EQ(narrow(dump(second.c)), narrow(dump(first.c)));
    EXPECT_EQ(table_fields(second.c), table_fields(first.c));
  }
}

/* A definition compiled from its UTF-8 bytes read in place, or the error text. */
struct CompiledUtf8 {
  // Null after a failed compile, when error holds the reason. The struct owns the control and
  // frees it, so it is used as a local variable and not copied.
  GFControl* c = nullptr;
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  explicit CompiledUtf8(const std::string& bytes) {
    // The length is passed explicitly, so a zero byte inside the text does not cut it short.
    c = gfCompileUtf8(bytes.c_str(), (int32_t)bytes.size(), error, nullptr);
  }
  ~CompiledUtf8() { gfFreeControl(c); }
};

/* The UTF-16 text that a file of these bytes reads as (zero bytes zero units). */
std::u16string converted(const std::string& bytes) {
  // Valid UTF-8 never gives more UTF-16 units than it has bytes: a 4-byte character gives 2 units,
  // an ASCII one gives 1. The extra unit keeps the buffer from being empty when there are no
  // bytes.
  std::u16string text(bytes.size() + 1, u'\0');
  int n = qx_utf8n_to_utf16(bytes.data(), (int)bytes.size(), text.data(), (int)text.size());
  // The buffer is cut to the units really written. A negative result counts as no text.
  text.resize(n < 0 ? 0 : (size_t)n);
  return text;
}

/* What a compile gave: the error text, or the syntax written back and the objects. */
std::string outcome(GFControl* c, const WCHAR* error) {
  // Success and failure both become one string, so a single comparison covers two compiles that
  // succeed, two that fail with the same message, or one of each. The prefix keeps an error apart
  // from a written definition.
  if (!c) return "error: " + narrow(std::u16string(error));
  return narrow(write(c)) + "\n" + narrow(dump(c)) + "\n" + table_fields(c);
}

/* Compiled from its UTF-8 bytes, every corpus file is the model its UTF-16 text gives. */
TEST(Corpus, EveryFileReadAsUtf8IsItsUtf16Model) {
  for (const auto& f : corpus()) {
    SCOPED_TRACE(f.name);
    // Each unit is narrowed to one byte, which is right only while the corpus is ASCII. The first
    // corpus test checks that.
    std::string bytes(f.text.begin(), f.text.end());   /* ASCII */
    CompiledUtf8 utf8(bytes);
    Compiled wide(f.text, false);
    // Without this check two compiles failing with the same message would compare as equal and the
    // test would pass.
    ASSERT_NE(wide.c, nullptr) << wide.err();
    EXPECT_EQ(outcome(utf8.c, utf8.error), outcome(wide.c, wide.error));
  }
}

/* Names, texts and expressions of 2-, 3- and 4-byte characters, malformed sequences, zero
 * bytes, export lines and errors after non-ASCII text (columns count UTF-16 units) compile
 * from UTF-8 exactly as their UTF-16 conversion does. */
TEST(Corpus, NonAsciiDefinitionsReadAsUtf8AsTheirConversion) {
  std::string table(kTable.begin(), kTable.end());
  // Built by count, because a zero byte inside a string literal would end the text when it is
  // added to a string.
  const std::string zero(1, '\0');
  // The cases mix definitions meant to compile with broken ones, and the test does not say which
  // is which, only that both readers agree. In the first name é, a 3-byte and a 4-byte character
  // take 9 bytes but 4 units, so a column counted in bytes would differ in an error text. One
  // literal is split before "e" because a hex escape takes in every hex digit that follows it.
  const std::string cases[] = {
      table + "text(band=detail name=t_\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 text=\"Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC ~\"\xF0\x9F\x98\x80~\" ~n\xC3\xA9\" x=\"1\" y=\"2\" width=\"30\" height=\"4\")\r\n"
              "compute(band=detail name=c_\xC3\xA9 expression=\"'\xC3\xA4' + nm\" x=\"1\" y=\"2\" width=\"3\" height=\"4\")\r\n",
      table + "text(band=detail name=bad\x80\xE2\x82x text=\"\xFF\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80\" x=\"1\" y=\"2\" width=\"3\" height=\"4\")\r\n",
      "$SXExport \xC3\xA9\xE2\x82\xAC\n" + table + "detail(height=10)\r\n",
      table + "text(band=detail name=\xC3\xA9\xF0\x9F\x98\x80 text=\"\xE2\x82\xAC\" bogus=1)\r\n",
      table + "text(band=detail text=\"\xE4\xB8\xAD\n\xF0\x9F\x98\x80\" \xC3\xA9=1)\r\n",
      table + "text(band=detail text=\"\xC3\xA9" + zero + "\" x=\"1\")\r\n",
      table + "text(band=detail text=\"\xC3\xA9\xE2\x82",
      "release 9;\xC3\xA9",
  };
  for (const std::string& bytes : cases) {
    std::u16string wide = converted(bytes);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    // The expected side is compiled from the converted text with its full length, so embedded
    // zeros reach this reader too.
    GFControl* expected = gfCompileText(wide.c_str(), (int32_t)wide.size(), error, nullptr);
    std::string want = outcome(expected, error);
    // The outcome is already a string of its own, so the control can be freed before the second
    // compile.
    gfFreeControl(expected);
    CompiledUtf8 utf8(bytes);
    EXPECT_EQ(outcome(utf8.c, utf8.error), want) << bytes;
  }
}

/* How a keyword of a table is written in a definition. */
enum UseForm {
  USE_ATTR,       /* name=value, the name not preceded by '.' */
  USE_SUBATTR,    /* prefix.name=value (the graph text parts) */
  USE_STATEMENT,  /* name( or name[ */
  USE_WORD        /* a value word anywhere */
};

/* The keyword tables that a statement reads and how their keywords appear. */
const struct {
  // This has to be the exact name of a table in gfKeywordTables. A name that is not found there
  // stops the test that walks this list.
  const char16_t* table;
  // The form decides what must stand around a keyword for it to count as used, and is handed to
  // uses() for every keyword of the table.
  UseForm form;
} kTablesInUse[] = {
    {u"statement", USE_STATEMENT},  {u"gridform", USE_ATTR},      {u"table", USE_ATTR},
    {u"table column", USE_ATTR},    {u"column types", USE_WORD},  {u"argument types", USE_WORD},
    {u"method arguments", USE_WORD}, {u"detail", USE_ATTR},       {u"header", USE_ATTR},
    {u"footer", USE_ATTR},          {u"summary", USE_ATTR},       {u"group", USE_ATTR},
    {u"sparse", USE_ATTR},          {u"htmlgen", USE_ATTR},       {u"htmltable", USE_ATTR},
    {u"font", USE_ATTR},            {u"pen", USE_ATTR},           {u"brush", USE_ATTR},
    {u"background", USE_ATTR},      {u"booleans", USE_WORD},      {u"bitmap", USE_ATTR},
    {u"button", USE_ATTR},          {u"column", USE_ATTR},        {u"compute", USE_ATTR},
    {u"crosstab", USE_ATTR},        {u"ellipse", USE_ATTR},       {u"graph", USE_ATTR},
    {u"graph text", USE_SUBATTR},   {u"groupbox", USE_ATTR},      {u"line", USE_ATTR},
    {u"ole", USE_ATTR},             {u"rectangle", USE_ATTR},     {u"report", USE_ATTR},
    {u"roundrectangle", USE_ATTR},  {u"tableblob", USE_ATTR},     {u"text", USE_ATTR},
    {u"export.xml", USE_ATTR},      {u"export.xml template", USE_ATTR},
};

/* Keywords that the tables hold for Describe and Modify but that the statement readers
 * refuse, so no definition can use them. */
const struct {
  // The pair is compared character by character with the table's entries, so the keyword keeps
  // their capitals. An entry here is held to three checks below: it is a real keyword, no corpus
  // file uses it, and its reader refuses it.
  const char16_t* table;
  const char16_t* keyword;
} kDescribeOnly[] = {
    {u"statement", u"TABLECOLUMN"},
    {u"table", u"WORKCOLUMN"},
    /* the gridform paths and object attributes that only Describe answers and Modify sets */
    {u"gridform", u"ATTRIBUTES"}, {u"gridform", u"BANDS"}, {u"gridform", u"COLUMN.COUNT"},
    {u"gridform", u"CROSSTAB.COLUMNS"}, {u"gridform", u"CROSSTAB.ROWS"},
    {u"gridform", u"CROSSTAB.SOURCENAMES"}, {u"gridform", u"CROSSTAB.STATICMODE"},
    {u"gridform", u"CROSSTAB.VALUES"}, {u"gridform", u"DATA.HTML"},
    {u"gridform", u"DATA.HTMLTABLE"}, {u"gridform", u"DATA.XML"}, {u"gridform", u"DETAIL.COLOR"},
    {u"gridform", u"DETAIL.HEIGHT"}, {u"gridform", u"DETAIL.HEIGHT.AUTOSIZE"},
    {u"gridform", u"DETAIL.POINTER"}, {u"gridform", u"DETAIL.TEXT"},
    {u"gridform", u"EXPORT.XML.USETEMPLATE"}, {u"gridform", u"FIRSTROWONPAGE"},
    {u"gridform", u"FOOTER.COLOR"}, {u"gridform", u"FOOTER.HEIGHT"},
    {u"gridform", u"FOOTER.POINTER"}, {u"gridform", u"FOOTER.TEXT"}, {u"gridform", u"HEADER"},
    {u"gridform", u"HEADER.TEXT"}, {u"gridform", u"HELP.COMMAND"}, {u"gridform", u"HELP.FILE"},
    {u"gridform", u"HELP.TYPEID"}, {u"gridform", u"HELP.TYPEID.IMPORTFILE"},
    {u"gridform", u"HELP.TYPEID.RETRIEVE.ARGUMENT"},
    {u"gridform", u"HELP.TYPEID.RETRIEVE.CRITERIA"}, {u"gridform", u"HELP.TYPEID.SAVEAS"},
    {u"gridform", u"HELP.TYPEID.SETCROSSTAB"}, {u"gridform", u"HELP.TYPEID.SETFILTER"},
    {u"gridform", u"HELP.TYPEID.SETSORT"}, {u"gridform", u"HELP.TYPEID.SETSORTEXPR"},
    {u"gridform", u"HORIZONTALSCROLLMAXIMUM"}, {u"gridform", u"HORIZONTALSCROLLMAXIMUM2"},
    {u"gridform", u"HORIZONTALSCROLLPOSITION"}, {u"gridform", u"HORIZONTALSCROLLPOSITION2"},
    {u"gridform", u"HORIZONTALSCROLLSPLIT"}, {u"gridform", u"HTMLGEN.BROWSER"},
    {u"gridform", u"HTMLGEN.CLIENTCOMPUTEDFIELDS"}, {u"gridform", u"HTMLGEN.CLIENTEVENTS"},
    {u"gridform", u"HTMLGEN.CLIENTFORMATTING"}, {u"gridform", u"HTMLGEN.CLIENTSCRIPTABLE"},
    {u"gridform", u"HTMLGEN.CLIENTVALIDATION"}, {u"gridform", u"HTMLGEN.COMMONJSFILE"},
    {u"gridform", u"HTMLGEN.DATEJSFILE"}, {u"gridform", u"HTMLGEN.FIRSTONPAGE"},
    {u"gridform", u"HTMLGEN.FOURGLWEB"}, {u"gridform", u"HTMLGEN.GENERATEJAVASCRIPT"},
    {u"gridform", u"HTMLGEN.HTMLVERSION"}, {u"gridform", u"HTMLGEN.NETSCAPELAYERS"},
    {u"gridform", u"HTMLGEN.NUMBERJSFILE"}, {u"gridform", u"HTMLGEN.OBJECTNAME"},
    {u"gridform", u"HTMLGEN.PAGESIZE"}, {u"gridform", u"HTMLGEN.RESOURCEBASE"},
    {u"gridform", u"HTMLGEN.SELFLINK"}, {u"gridform", u"HTMLGEN.SELFLINKARGS"},
    {u"gridform", u"HTMLGEN.STRINGJSFILE"}, {u"gridform", u"HTMLGEN.TABINDEXBASE"},
    {u"gridform", u"HTMLGEN.USERJSFILE"}, {u"gridform", u"HTMLTABLE.BORDER"},
    {u"gridform", u"HTMLTABLE.CELLPADDING"}, {u"gridform", u"HTMLTABLE.CELLSPACING"},
    {u"gridform", u"HTMLTABLE.GENERATECSS"}, {u"gridform", u"HTMLTABLE.NOWRAP"},
    {u"gridform", u"HTMLTABLE.STYLESHEET"}, {u"gridform", u"HTMLTABLE.WIDTH"},
    {u"gridform", u"LASTROWONPAGE"}, {u"gridform", u"NESTED"}, {u"gridform", u"OBJECTS"},
    {u"gridform", u"PRINT.CLIPTEXT"}, {u"gridform", u"PRINT.OVERRIDEPRINTJOB"},
    {u"gridform", u"PRINT.PREVIEW.RULERS"}, {u"gridform", u"PRINT.PREVIEW.ZOOM"},
    {u"gridform", u"PRINTER"}, {u"gridform", u"QUERYCLEAR"}, {u"gridform", u"QUERYMODE"},
    {u"gridform", u"QUERYSORT"}, {u"gridform", u"READONLY"}, {u"gridform", u"SELECTED"},
    {u"gridform", u"SELECTED.DATA"}, {u"gridform", u"SHOWDEFINITION"}, {u"gridform", u"SPARSE"},
    {u"gridform", u"STORAGE"}, {u"gridform", u"STORAGEFULL"}, {u"gridform", u"STORAGEPAGESIZE"},
    {u"gridform", u"SUMMARY.COLOR"}, {u"gridform", u"SUMMARY.HEIGHT"},
    {u"gridform", u"SUMMARY.POINTER"}, {u"gridform", u"SYNTAX"}, {u"gridform", u"SYNTAX.DATA"},
    {u"gridform", u"SYNTAX.MODIFIED"}, {u"gridform", u"TABLE.ARGUMENTS"},
    {u"gridform", u"TABLE.COLUMNS"}, {u"gridform", u"TABLE.CROSSTABDATA"},
    {u"gridform", u"TABLE.DATA.STORAGE"}, {u"gridform", u"TABLE.DELETE.ARGUMENTS"},
    {u"gridform", u"TABLE.DELETE.METHOD"}, {u"gridform", u"TABLE.DELETE.TYPE"},
    {u"gridform", u"TABLE.FILTER"}, {u"gridform", u"TABLE.GRIDCOLUMNS"},
    {u"gridform", u"TABLE.INSERT.ARGUMENTS"}, {u"gridform", u"TABLE.INSERT.METHOD"},
    {u"gridform", u"TABLE.INSERT.TYPE"}, {u"gridform", u"TABLE.LANGUAGE"},
    {u"gridform", u"TABLE.PROCEDURE"}, {u"gridform", u"TABLE.SELECT"},
    {u"gridform", u"TABLE.SELECT.ATTRIBUTE"}, {u"gridform", u"TABLE.SORT"},
    {u"gridform", u"TABLE.SQLSELECT"}, {u"gridform", u"TABLE.UPDATE.ARGUMENTS"},
    {u"gridform", u"TABLE.UPDATE.METHOD"}, {u"gridform", u"TABLE.UPDATE.TYPE"},
    {u"gridform", u"TABLE.UPDATEKEYINPLACE"}, {u"gridform", u"TABLE.UPDATETABLE"},
    {u"gridform", u"TABLE.UPDATEWHERE"}, {u"gridform", u"TRAILER"},
    {u"gridform", u"VERTICALSCROLLMAXIMUM"}, {u"gridform", u"VERTICALSCROLLPOSITION"},
    {u"gridform", u"VISUALOBJECTS"}, {u"gridform", u"ZOOM"}, {u"bitmap", u"ATTRIBUTES"},
    {u"button", u"ATTRIBUTES"}, {u"column", u"ATTRIBUTES"}, {u"column", u"COLTYPE"},
    {u"column", u"EDIT.STYLE"}, {u"compute", u"ATTRIBUTES"}, {u"compute", u"COLTYPE"},
    {u"ellipse", u"ATTRIBUTES"}, {u"graph", u"ATTRIBUTES"}, {u"groupbox", u"ATTRIBUTES"},
    {u"line", u"ATTRIBUTES"}, {u"ole", u"ATTRIBUTES"}, {u"rectangle", u"ATTRIBUTES"},
    {u"report", u"ATTRIBUTES"}, {u"roundrectangle", u"ATTRIBUTES"}, {u"tableblob", u"ATTRIBUTES"},
    {u"text", u"ATTRIBUTES"},
};

// Capitals are left out because the text is lowered before the search. The dot counts as part of a
// word, so height is not found inside detail.height.
bool is_word_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
}

/* True when the lower-case text uses the lower-case keyword in the given form. */
bool uses(const std::u16string& text, const std::u16string& kw, UseForm form) {
  // The search works on plain text and does not parse it, so it looks at every place the keyword
  // occurs and judges it by its neighbours. Going on from at + 1 lets a rejected place be followed
  // by one that overlaps it.
  for (size_t at = text.find(kw); at != std::u16string::npos; at = text.find(kw, at + 1)) {
    char16_t before = at ? text[at - 1] : u' ';
    size_t end = at + kw.size();
    // For background.color=1 and the keyword color, the character before is a dot: USE_SUBATTR
    // accepts that, while the other forms reject it because a dot belongs to a word.
    if (form == USE_SUBATTR ? before != u'.' : is_word_char(before)) continue;
    // The keyword must end here too: x is not used by x1=5, as the 1 carries the word on.
    if (end < text.size() && is_word_char(text[end])) continue;
    // Blanks and line breaks may stand between the name and its = or bracket, so "table (" still
    // counts as a statement.
    while (end < text.size() && (text[end] == u' ' || text[end] == u'\n' || text[end] == u'\r'))
      end++;
    char16_t next = end < text.size() ? text[end] : u' ';
    switch (form) {
      case USE_ATTR:
      case USE_SUBATTR:
        if (next == u'=') return true;
        break;
      case USE_STATEMENT:
        if (next == u'(' || next == u'[') return true;
        break;
      // A word needs nothing after it, so an occurrence inside a quoted text counts as well.
      case USE_WORD:
        return true;
    }
  }
  return false;
}

std::u16string lower(std::u16string s) {
  // Only the ASCII letters change, by the fixed distance of 32 from A (65) to a (97). That is
  // enough for an ASCII corpus.
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c + 32);
  return s;
}

bool describe_only(const std::u16string& table, const std::u16string& keyword) {
  for (const auto& d : kDescribeOnly)
    if (table == d.table && keyword == d.keyword) return true;
  return false;
}

const GFKeywordTableInfo* table_named(const std::u16string& name) {
  // The result points into the shared tables and is not to be freed. It is null for an unknown
  // name, which the callers assert against before they use it.
  for (int16_t i = 0; i < gfKeywordTableCount; i++)
    if (name == gfKeywordTables[i].name) return &gfKeywordTables[i];
  return nullptr;
}

TEST(Corpus, UsesEveryKeywordTheReadersAccept) {
  std::u16string all;
  // The line break keeps the last word of one file from joining the first word of the next, which
  // would hide both from uses().
  for (const auto& f : corpus()) all += lower(f.text) + u"\n";
  for (const auto& t : kTablesInUse) {
    const GFKeywordTableInfo* info = table_named(t.table);
    ASSERT_NE(info, nullptr) << narrow(t.table);
    for (int16_t i = 0; i < info->count; i++) {
      std::u16string kw = info->entries[i].keyword;
      if (describe_only(t.table, kw)) {
        // The check also runs the other way: if a definition uses a keyword listed as refused, the
        // list is out of step with the readers and this fails.
        EXPECT_FALSE(uses(all, lower(kw), t.form)) << narrow(kw) << " is listed as refused";
        continue;
      }
      // A keyword added to one of these tables fails here until a corpus file uses it or it is
      // listed as refused. EXPECT reports the missing ones of a table together.
      EXPECT_TRUE(uses(all, lower(kw), t.form))
          << "table " << narrow(t.table) << ": no definition uses " << narrow(kw);
    }
  }
}

TEST(Corpus, DescribeOnlyListNamesRealKeywords) {
  for (const auto& d : kDescribeOnly) {
    const GFKeywordTableInfo* info = table_named(d.table);
    ASSERT_NE(info, nullptr) << narrow(d.table);
    // A misspelt entry would be refused by the reader as an unknown word, and the refusal test
    // would pass for the wrong reason. This lookup rules that out.
    EXPECT_GE(gfKeywordLookup(d.keyword, info->entries, info->count), 0) << narrow(d.keyword);
  }
}

/* A statement of each table whose reader checks the Describe-only keywords: the text before
 * and after the place where one attribute is put. Without it, each compiles. */
const struct {
  const char16_t* table;
  // The text up to the gap has to end so that an attribute can follow directly, which is why the
  // entries end in a blank. For the statement table the keyword itself fills the gap and the text
  // after it is not used.
  const char16_t* before;
  const char16_t* after;
} kProbes[] = {
    {u"statement", u"release 9; ", u""},
    {u"table", u"release 9; table(column=(type=long name=id dbname=\"id\") ", u")"},
    {u"gridform", u"release 9; gridform(processing=0 ", u")"},
    {u"column", u"release 9; table(column=(type=long name=id dbname=\"id\")) "
                u"column(band=detail id=1 x=\"1\" y=\"1\" width=\"1\" height=\"1\" ", u")"},
};

/* The object statements are probed with a shared frame of the common attributes. */
std::u16string probe_text(const std::u16string& table, const std::u16string& attribute) {
  // Tables with an entry in kProbes are handled first, and any other name is taken as an object
  // statement and framed below. An empty attribute gives the baseline text.
  for (const auto& p : kProbes)
    if (table == p.table) {
      // Here the thing under test is the statement's name, not an attribute: TABLECOLUMN gives
      // "release 9; TABLECOLUMN()". The baseline needs some statement in that place and uses
      // combine().
      if (table == u"statement")
        return p.before + (attribute.empty() ? u"combine" : attribute) + u"()";
      return p.before + attribute + p.after;
    }
  // The keyword table is called ellipse, but the statement in a definition is written oval. A line
  // is placed by its two end points where the other objects have a corner and a size.
  std::u16string stmt = table == u"ellipse" ? u"oval" : table;
  std::u16string place = table == u"line" ? u"x1=\"1\" y1=\"1\" x2=\"2\" y2=\"2\""
                                          : u"x=\"1\" y=\"1\" width=\"9\" height=\"9\"";
  // Some objects get further attributes so that their baseline compiles. Without a baseline that
  // compiles, a refusal would say nothing about the keyword.
  std::u16string extra =
      table == u"tableblob" ? u" name=tb id=2 table=\"docs\" keyclause=\"id = :id\" "
                              u"oleclass=\"Word\" clientname=\"c\""
                         : table == u"compute" ? u" expression=\"id\""
                         : table == u"report"  ? u" dataobject=\"d\""
                         : table == u"text"    ? u" text=\"t\""
                                               : u"";
  // The table supplies the id column named by the compute expression and the key clause, together
  // with a blob column. For line and ATTRIBUTES=1 the object part becomes line(band=detail x1="1"
  // y1="1" x2="2" y2="2" ATTRIBUTES=1).
  return u"release 9; table(column=(type=long name=id dbname=\"id\") column=(type=blob "
         u"name=doc dbname=\"doc\")) " +
         stmt + u"(band=detail " + place + extra + u" " + attribute + u")";
}

TEST(Corpus, DescribeOnlyKeywordsAreRefusedByTheirReader) {
  for (const auto& d : kDescribeOnly) {
    std::u16string table = d.table;
    SCOPED_TRACE(narrow(table) + " " + narrow(d.keyword));
    // The same text without the keyword has to compile first, so a refusal afterwards can only
    // come from the attribute that was added.
    Compiled baseline(probe_text(table, u""), false);
    ASSERT_NE(baseline.c, nullptr) << baseline.err() << " in " << narrow(probe_text(table, u""));
    if (table == u"statement") {
      Compiled refused(probe_text(table, d.keyword), false);
      EXPECT_EQ(refused.c, nullptr);
      // A statement name takes no value, so the value forms below do not apply to it.
      continue;
    }
    // One refused value could mean just a value of the wrong shape. The keyword is therefore tried
    // with a bare number, a quoted one, a word and a bracketed value, and has to be refused with
    // all four.
    for (const char16_t* value : {u"1", u"\"1\"", u"yes", u"(1)"}) {
      std::u16string attribute = std::u16string(d.keyword) + u"=" + value;
      Compiled refused(probe_text(table, attribute), false);
      EXPECT_EQ(refused.c, nullptr) << narrow(probe_text(table, attribute));
    }
  }
}

}  // namespace
