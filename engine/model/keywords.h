/* keywords.h - the static keyword tables of the object syntax (also read by Describe and
 * Modify) and their case-insensitive binary-search lookup. */
#ifndef GF_MODEL_KEYWORDS_H
#define GF_MODEL_KEYWORDS_H

#include "qxce.h"

#include <string>
#include <vector>

struct GFKeywordEntry {
  const WCHAR* keyword;  /* upper case */
  int16_t id;            /* what the reader switches on; equal ids are aliases */
  int16_t listed;        /* 1: reported by Describe's attribute list */
};

/* A table: its entries and their count, sorted case-insensitively. */
struct GFKeywordTable {
  const GFKeywordEntry* entries;
  int16_t count;
};

/* One row of the registry of every table. */
struct GFKeywordTableInfo {
  const WCHAR* name;              /* lower case; an object type's table is named by its statement */
  const GFKeywordEntry* entries;  /* sorted as lstrcmpiW orders them */
  int16_t count;                  /* entries in the table */
};

extern "C" {

/* Looks text up in table[0..count-1], which must be sorted in ascending lstrcmpiW order (each
 * character folded to lower case, then compared by code unit). Answers the id of the entry equal
 * to text ignoring case, or -1 when there is none; also -1 for a NULL text or table and for a
 * count below 1. Never reads outside the first count entries. */
int16_t gfKeywordLookup(const WCHAR* text, const GFKeywordEntry* table, int16_t count);
/* The same for the length units at text (no zero needed after them; a zero among them makes
 * the text no keyword): what a reader that knows a name's length calls. */
int16_t gfKeywordLookupN(const WCHAR* text, int32_t length, const GFKeywordEntry* table,
                         int16_t count);
/* The same search under the name used by the style-string parser, the pointer names of
 * attributes and the query-criteria parser. */
int16_t gfKeywordFind(const WCHAR* text, const GFKeywordEntry* table, int16_t count);

/* Every table below, in this order, with its name and size: what tests and the attribute lists
 * of Describe walk. */
extern const GFKeywordTableInfo gfKeywordTables[];
extern const int16_t gfKeywordTableCount;

}

/* A perfect hash over a set of keywords, each with a code of its own: every keyword folded to
 * lower case has a slot no other keyword has, reached from the name's hash through one
 * displacement per bucket. A lookup folds and hashes the name eight bytes (or eight UTF-16 units
 * narrowed to bytes) at a time and compares those words with the one keyword of its slot, whose
 * first sixteen bytes, length and code share one entry. Folding is lstrcmpiW's, so a lookup finds
 * what the sorted search finds. Keywords are ASCII.
 *
 * A set only reads its placed arrays: those of the registered tables are constant data made
 * when keywords.cpp compiles (gfKeywordHashOf), those of a merged set are a GFKeywordHash's. */
class GFKeywordSet {
 public:
  /* A placed keyword; entry 0 of a set is empty (length 0) and stands in every free slot. */
  struct alignas(32) Entry {
    uint64_t head[2];  /* its first 16 bytes folded, the first byte lowest, zero-filled */
    uint16_t length;
    uint16_t at;       /* its words past the first two, in words */
    int32_t code;
  };
  static constexpr int32_t kLongest = 48;

  constexpr GFKeywordSet() = default;
  constexpr GFKeywordSet(uint64_t start, uint32_t bucket_shift, uint32_t slot_shift, int32_t longest,
                         const uint16_t* displacement, const uint16_t* slots, const Entry* entries,
                         const uint64_t* words)
      : start_(start), bucket_shift_(bucket_shift), slot_shift_(slot_shift), longest_(longest),
        displacement_(displacement), slots_(slots), entries_(entries), words_(words) {}

  /* The code of the length units (bytes of ASCII, or UTF-16 units) at name, or -1. */
  int32_t find(const uint8_t* name, int32_t length) const;
  int32_t find(const WCHAR* name, int32_t length) const;
  /* find as a scanner's keyword matcher (vm_scan_take_keyword): set is a GFKeywordSet, wide 0
   * for ASCII bytes, 1 for UTF-16 units. */
  static int32_t match(const void* set, const void* units, int32_t length, int wide);

 private:
  const Entry& entry_of(uint32_t hash) const;
  int32_t find_words(const uint64_t* words, int32_t length, uint32_t hash) const;
  int32_t find_long(const uint64_t* words, int32_t length) const;   /* over 16 bytes */
  int32_t find_bytes_long(const uint8_t* name, int32_t length) const;
  int32_t find_wide_long(const WCHAR* name, int32_t length) const;
  int32_t find_folding(const WCHAR* name, int32_t length) const;   /* units from 0x80 up */
  uint64_t start_ = 0;   /* the hash before a name's length and words: from the set's seed */
  uint32_t bucket_shift_ = 32, slot_shift_ = 32;
  int32_t longest_ = 0;   /* 0: an empty set, whose arrays are never read */
  const uint16_t* displacement_ = nullptr;
  const uint16_t* slots_ = nullptr;   /* each slot's entry */
  const Entry* entries_ = nullptr;
  const uint64_t* words_ = nullptr;   /* the words of keywords longer than 16 past their first two */
};

/* A perfect hash made at run time over keywords added from several tables, as the object
 * reader merges a type's groups with its own keywords. It owns the arrays its set reads, so it
 * moves but is not copied. */
class GFKeywordHash {
 public:
  GFKeywordHash() = default;
  GFKeywordHash(const GFKeywordHash&) = delete;
  GFKeywordHash& operator=(const GFKeywordHash&) = delete;
  GFKeywordHash(GFKeywordHash&&) = default;   /* a vector's move keeps its elements in place */
  GFKeywordHash& operator=(GFKeywordHash&&) = default;

  /* Adds the count entries of table with the codes base + id; a keyword already there keeps
   * the code it has. False when a keyword is not ASCII or longer than kLongest. */
  bool add(const GFKeywordEntry* table, int16_t count, int32_t base);
  /* Places the keywords added; false when no placement was found (never for these sets). */
  bool make();
  int32_t find(const uint8_t* name, int32_t length) const { return set_.find(name, length); }
  int32_t find(const WCHAR* name, int32_t length) const { return set_.find(name, length); }
  /* find as a scanner's keyword matcher: set is a GFKeywordHash. */
  static int32_t match(const void* set, const void* units, int32_t length, int wide);
  const GFKeywordSet& set() const { return set_; }

  static constexpr int32_t kLongest = GFKeywordSet::kLongest;

 private:
  struct Key {
    uint32_t at, length;
    int32_t code;
  };
  GFKeywordSet set_;
  int32_t longest_ = 0;
  std::vector<uint16_t> displacement_;
  std::vector<uint16_t> slots_;
  std::vector<GFKeywordSet::Entry> entries_;
  std::vector<Key> added_;
  std::vector<int32_t> index_;   /* the keywords of added_ by their folded bytes; -1: empty */
  std::string keys_;   /* every keyword folded, one after another */
  std::vector<uint64_t> words_;
};

/* The perfect hash of a registered table (codes are the ids), constant data; NULL for a table
 * not in the registry or a count other than its own. */
const GFKeywordSet* gfKeywordHashOf(const GFKeywordEntry* table, int16_t count);

/* Orders keywords a and b as lstrcmpiW does (ASCII letters folded to lower case, then code
 * units): below 0 when a comes first, 0 when they are the same keyword, above 0 otherwise. */
constexpr int gfKeywordOrder(const WCHAR* a, const WCHAR* b) {
  for (;; a++, b++) {
    WCHAR x = (*a >= u'A' && *a <= u'Z') ? (WCHAR)(*a + 0x20) : *a;
    WCHAR y = (*b >= u'A' && *b <= u'Z') ? (WCHAR)(*b + 0x20) : *b;
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

/* Whether table[0..count-1] is in strictly ascending gfKeywordOrder of its keywords, as the
 * lookup needs (so no keyword is there twice); for compile-time checks. */
constexpr bool gfKeywordTableSorted(const GFKeywordEntry* table, int count) {
  for (int i = 1; i < count; i++)
    if (gfKeywordOrder(table[i - 1].keyword, table[i].keyword) >= 0) return false;
  return true;
}

/* ---- The keyword lists ------------------------------------------------------------------------
 * Each table is one list, and a keyword is one line of it: K(text, id, listed) for a keyword whose
 * id is its place among the K lines, V(text, id, value, listed) for one whose id is given (an
 * alias names the id of the keyword it stands for). The list gives both the table's id enum
 * (ids private to their table, named after the keywords with '.' written '_') and its rows.
 * The rows are sorted when keywords.cpp compiles, in ascending order of their keywords with each
 * character folded to lower case, so '.' (0x2E) and digits sort before letters and '_' (0x5F)
 * sorts before the (folded) letters too; keywords.cpp checks the sorted table has no keyword
 * twice. A list may so be in any order: the lists below keep their keywords sorted for reading,
 * and an object type's list opens with the keywords every drawing object shares. Entries "not
 * listed" are accepted but left out of Describe's attribute lists. */

/* Statement keywords: the word that opens each statement of the syntax. */
#define GF_KW_STATEMENTS(K, V) \
  K(u"BITMAP", GFKW_STMT_BITMAP, 1) \
  K(u"BUTTON", GFKW_STMT_BUTTON, 1) \
  K(u"COLUMN", GFKW_STMT_COLUMN, 1) \
  K(u"COMBINE", GFKW_STMT_COMBINE, 1) \
  K(u"COMPUTE", GFKW_STMT_COMPUTE, 1) \
  K(u"CROSSTAB", GFKW_STMT_CROSSTAB, 1) \
  K(u"DATA", GFKW_STMT_DATA, 1) \
  K(u"DETAIL", GFKW_STMT_DETAIL, 1) \
  K(u"ELLIPSE", GFKW_STMT_ELLIPSE, 1) \
  K(u"EXPORT.XML", GFKW_STMT_EXPORT_XML, 1) \
  K(u"FOOTER", GFKW_STMT_FOOTER, 1) \
  K(u"GRAPH", GFKW_STMT_GRAPH, 1) \
  K(u"GRIDFORM", GFKW_STMT_GRIDFORM, 1) \
  K(u"GROUP", GFKW_STMT_GROUP, 1) \
  K(u"GROUPBOX", GFKW_STMT_GROUPBOX, 1) \
  K(u"HEADER", GFKW_STMT_HEADER, 1) \
  K(u"HTMLGEN", GFKW_STMT_HTMLGEN, 1) \
  K(u"HTMLTABLE", GFKW_STMT_HTMLTABLE, 1) \
  K(u"LINE", GFKW_STMT_LINE, 1) \
  K(u"OLE", GFKW_STMT_OLE, 1) \
  V(u"OVAL", GFKW_STMT_OVAL, GFKW_STMT_ELLIPSE, 1) /* alias of ELLIPSE */ \
  K(u"RECTANGLE", GFKW_STMT_RECTANGLE, 1) \
  K(u"REPORT", GFKW_STMT_REPORT, 1) \
  K(u"ROUNDRECTANGLE", GFKW_STMT_ROUNDRECTANGLE, 1) \
  K(u"SPARSE", GFKW_STMT_SPARSE, 1) \
  K(u"SUMMARY", GFKW_STMT_SUMMARY, 1) \
  K(u"TABLE", GFKW_STMT_TABLE, 1) \
  K(u"TABLEBLOB", GFKW_STMT_TABLEBLOB, 1) \
  K(u"TABLECOLUMN", GFKW_STMT_TABLECOLUMN, 1) \
  K(u"TEXT", GFKW_STMT_TEXT, 1)

/* Attributes of the gridform statement; also the gridform.* paths of Describe and Modify. */
#define GF_KW_GRIDFORM(K, V) \
  K(u"ATTRIBUTES", GFKW_GF_ATTRIBUTES, 1) \
  K(u"BANDS", GFKW_GF_BANDS, 1) \
  K(u"COLOR", GFKW_GF_COLOR, 1) \
  K(u"COLUMN.COUNT", GFKW_GF_COLUMN_COUNT, 1) \
  K(u"CROSSTAB.COLUMNS", GFKW_GF_CROSSTAB_COLUMNS, 1) \
  K(u"CROSSTAB.DYNAMIC", GFKW_GF_CROSSTAB_DYNAMIC, 0) /* not listed */ \
  K(u"CROSSTAB.IGNORENEW", GFKW_GF_CROSSTAB_IGNORENEW, 0) /* not listed */ \
  K(u"CROSSTAB.ROWS", GFKW_GF_CROSSTAB_ROWS, 1) \
  K(u"CROSSTAB.SOURCENAMES", GFKW_GF_CROSSTAB_SOURCENAMES, 1) \
  K(u"CROSSTAB.STATICMODE", GFKW_GF_CROSSTAB_STATICMODE, 1) \
  K(u"CROSSTAB.VALUES", GFKW_GF_CROSSTAB_VALUES, 1) \
  K(u"DATA", GFKW_GF_DATA, 1) \
  K(u"DATA.HTML", GFKW_GF_DATA_HTML, 1) \
  K(u"DATA.HTMLTABLE", GFKW_GF_DATA_HTMLTABLE, 1) \
  K(u"DATA.XML", GFKW_GF_DATA_XML, 1) \
  K(u"DETAIL.COLOR", GFKW_GF_DETAIL_COLOR, 1) \
  K(u"DETAIL.HEIGHT", GFKW_GF_DETAIL_HEIGHT, 1) \
  K(u"DETAIL.HEIGHT.AUTOSIZE", GFKW_GF_DETAIL_HEIGHT_AUTOSIZE, 1) \
  K(u"DETAIL.POINTER", GFKW_GF_DETAIL_POINTER, 1) \
  K(u"DETAIL.TEXT", GFKW_GF_DETAIL_TEXT, 1) \
  K(u"EXPORT.XML.USETEMPLATE", GFKW_GF_EXPORT_XML_USETEMPLATE, 1) \
  K(u"FIRSTROWONPAGE", GFKW_GF_FIRSTROWONPAGE, 1) \
  K(u"FONT.BIAS", GFKW_GF_FONT_BIAS, 1) \
  K(u"FOOTER.COLOR", GFKW_GF_FOOTER_COLOR, 1) \
  K(u"FOOTER.HEIGHT", GFKW_GF_FOOTER_HEIGHT, 1) \
  K(u"FOOTER.POINTER", GFKW_GF_FOOTER_POINTER, 1) \
  K(u"FOOTER.TEXT", GFKW_GF_FOOTER_TEXT, 1) \
  K(u"GRID.COLOR", GFKW_GF_GRID_COLOR, 0) /* not listed */ \
  K(u"GRID.COLUMNMOVE", GFKW_GF_GRID_COLUMNMOVE, 1) \
  K(u"GRID.LINES", GFKW_GF_GRID_LINES, 1) \
  K(u"HEADER", GFKW_GF_HEADER, 1) \
  K(u"HEADER.COLOR", GFKW_GF_HEADER_COLOR, 1) \
  K(u"HEADER.HEIGHT", GFKW_GF_HEADER_HEIGHT, 1) \
  K(u"HEADER.POINTER", GFKW_GF_HEADER_POINTER, 1) \
  K(u"HEADER.TEXT", GFKW_GF_HEADER_TEXT, 1) \
  K(u"HELP.COMMAND", GFKW_GF_HELP_COMMAND, 1) \
  K(u"HELP.FILE", GFKW_GF_HELP_FILE, 1) \
  K(u"HELP.TYPEID", GFKW_GF_HELP_TYPEID, 1) \
  K(u"HELP.TYPEID.IMPORTFILE", GFKW_GF_HELP_TYPEID_IMPORTFILE, 1) \
  K(u"HELP.TYPEID.RETRIEVE.ARGUMENT", GFKW_GF_HELP_TYPEID_RETRIEVE_ARGUMENT, 1) \
  K(u"HELP.TYPEID.RETRIEVE.CRITERIA", GFKW_GF_HELP_TYPEID_RETRIEVE_CRITERIA, 1) \
  K(u"HELP.TYPEID.SAVEAS", GFKW_GF_HELP_TYPEID_SAVEAS, 1) \
  K(u"HELP.TYPEID.SETCROSSTAB", GFKW_GF_HELP_TYPEID_SETCROSSTAB, 1) \
  K(u"HELP.TYPEID.SETFILTER", GFKW_GF_HELP_TYPEID_SETFILTER, 1) \
  K(u"HELP.TYPEID.SETSORT", GFKW_GF_HELP_TYPEID_SETSORT, 1) \
  K(u"HELP.TYPEID.SETSORTEXPR", GFKW_GF_HELP_TYPEID_SETSORTEXPR, 1) \
  K(u"HORIZONTALSCROLLMAXIMUM", GFKW_GF_HORIZONTALSCROLLMAXIMUM, 1) \
  K(u"HORIZONTALSCROLLMAXIMUM2", GFKW_GF_HORIZONTALSCROLLMAXIMUM2, 1) \
  K(u"HORIZONTALSCROLLPOSITION", GFKW_GF_HORIZONTALSCROLLPOSITION, 1) \
  K(u"HORIZONTALSCROLLPOSITION2", GFKW_GF_HORIZONTALSCROLLPOSITION2, 1) \
  K(u"HORIZONTALSCROLLSPLIT", GFKW_GF_HORIZONTALSCROLLSPLIT, 1) \
  K(u"HTMLGEN.BROWSER", GFKW_GF_HTMLGEN_BROWSER, 1) \
  K(u"HTMLGEN.CLIENTCOMPUTEDFIELDS", GFKW_GF_HTMLGEN_CLIENTCOMPUTEDFIELDS, 1) \
  K(u"HTMLGEN.CLIENTEVENTS", GFKW_GF_HTMLGEN_CLIENTEVENTS, 1) \
  K(u"HTMLGEN.CLIENTFORMATTING", GFKW_GF_HTMLGEN_CLIENTFORMATTING, 1) \
  K(u"HTMLGEN.CLIENTSCRIPTABLE", GFKW_GF_HTMLGEN_CLIENTSCRIPTABLE, 1) \
  K(u"HTMLGEN.CLIENTVALIDATION", GFKW_GF_HTMLGEN_CLIENTVALIDATION, 1) \
  K(u"HTMLGEN.COMMONJSFILE", GFKW_GF_HTMLGEN_COMMONJSFILE, 1) \
  K(u"HTMLGEN.DATEJSFILE", GFKW_GF_HTMLGEN_DATEJSFILE, 1) \
  K(u"HTMLGEN.FIRSTONPAGE", GFKW_GF_HTMLGEN_FIRSTONPAGE, 1) \
  K(u"HTMLGEN.FOURGLWEB", GFKW_GF_HTMLGEN_FOURGLWEB, 1) \
  K(u"HTMLGEN.GENERATEJAVASCRIPT", GFKW_GF_HTMLGEN_GENERATEJAVASCRIPT, 1) \
  K(u"HTMLGEN.HTMLVERSION", GFKW_GF_HTMLGEN_HTMLVERSION, 1) \
  K(u"HTMLGEN.NETSCAPELAYERS", GFKW_GF_HTMLGEN_NETSCAPELAYERS, 1) \
  K(u"HTMLGEN.NUMBERJSFILE", GFKW_GF_HTMLGEN_NUMBERJSFILE, 1) \
  K(u"HTMLGEN.OBJECTNAME", GFKW_GF_HTMLGEN_OBJECTNAME, 1) \
  K(u"HTMLGEN.PAGESIZE", GFKW_GF_HTMLGEN_PAGESIZE, 1) \
  K(u"HTMLGEN.RESOURCEBASE", GFKW_GF_HTMLGEN_RESOURCEBASE, 1) \
  K(u"HTMLGEN.SELFLINK", GFKW_GF_HTMLGEN_SELFLINK, 1) \
  K(u"HTMLGEN.SELFLINKARGS", GFKW_GF_HTMLGEN_SELFLINKARGS, 1) \
  K(u"HTMLGEN.STRINGJSFILE", GFKW_GF_HTMLGEN_STRINGJSFILE, 1) \
  K(u"HTMLGEN.TABINDEXBASE", GFKW_GF_HTMLGEN_TABINDEXBASE, 1) \
  K(u"HTMLGEN.USERJSFILE", GFKW_GF_HTMLGEN_USERJSFILE, 1) \
  K(u"HTMLGF", GFKW_GF_HTMLGF, 1) \
  K(u"HTMLTABLE.BORDER", GFKW_GF_HTMLTABLE_BORDER, 1) \
  K(u"HTMLTABLE.CELLPADDING", GFKW_GF_HTMLTABLE_CELLPADDING, 1) \
  K(u"HTMLTABLE.CELLSPACING", GFKW_GF_HTMLTABLE_CELLSPACING, 1) \
  K(u"HTMLTABLE.GENERATECSS", GFKW_GF_HTMLTABLE_GENERATECSS, 1) \
  K(u"HTMLTABLE.NOWRAP", GFKW_GF_HTMLTABLE_NOWRAP, 1) \
  K(u"HTMLTABLE.STYLESHEET", GFKW_GF_HTMLTABLE_STYLESHEET, 1) \
  K(u"HTMLTABLE.WIDTH", GFKW_GF_HTMLTABLE_WIDTH, 1) \
  K(u"LABEL.COLUMNS", GFKW_GF_LABEL_COLUMNS, 1) \
  K(u"LABEL.COLUMNS.SPACING", GFKW_GF_LABEL_COLUMNS_SPACING, 1) \
  K(u"LABEL.ELLIPSE_HEIGHT", GFKW_GF_LABEL_ELLIPSE_HEIGHT, 1) \
  K(u"LABEL.ELLIPSE_WIDTH", GFKW_GF_LABEL_ELLIPSE_WIDTH, 1) \
  K(u"LABEL.HEIGHT", GFKW_GF_LABEL_HEIGHT, 1) \
  K(u"LABEL.NAME", GFKW_GF_LABEL_NAME, 1) \
  K(u"LABEL.ROWS", GFKW_GF_LABEL_ROWS, 1) \
  K(u"LABEL.ROWS.SPACING", GFKW_GF_LABEL_ROWS_SPACING, 1) \
  K(u"LABEL.SHAPE", GFKW_GF_LABEL_SHAPE, 1) \
  K(u"LABEL.SHEET", GFKW_GF_LABEL_SHEET, 1) \
  K(u"LABEL.TOPDOWN", GFKW_GF_LABEL_TOPDOWN, 1) \
  K(u"LABEL.WIDTH", GFKW_GF_LABEL_WIDTH, 1) \
  K(u"LASTROWONPAGE", GFKW_GF_LASTROWONPAGE, 1) \
  K(u"MESSAGE.TITLE", GFKW_GF_MESSAGE_TITLE, 1) \
  K(u"NAME", GFKW_GF_NAME, 1) \
  K(u"NESTED", GFKW_GF_NESTED, 1) \
  K(u"NOUSERPROMPT", GFKW_GF_NOUSERPROMPT, 1) \
  K(u"OBJECTS", GFKW_GF_OBJECTS, 1) \
  K(u"OLE.CLIENT.CLASS", GFKW_GF_OLE_CLIENT_CLASS, 1) \
  K(u"OLE.CLIENT.NAME", GFKW_GF_OLE_CLIENT_NAME, 1) \
  K(u"POINTER", GFKW_GF_POINTER, 1) \
  K(u"PRINT.BUTTONS", GFKW_GF_PRINT_BUTTONS, 1) \
  K(u"PRINT.CLIPTEXT", GFKW_GF_PRINT_CLIPTEXT, 1) \
  K(u"PRINT.COLLATE", GFKW_GF_PRINT_COLLATE, 1) \
  K(u"PRINT.COLOR", GFKW_GF_PRINT_COLOR, 1) \
  K(u"PRINT.COLUMNS", GFKW_GF_PRINT_COLUMNS, 1) \
  K(u"PRINT.COLUMNS.WIDTH", GFKW_GF_PRINT_COLUMNS_WIDTH, 1) \
  K(u"PRINT.COPIES", GFKW_GF_PRINT_COPIES, 1) \
  K(u"PRINT.DOCUMENTNAME", GFKW_GF_PRINT_DOCUMENTNAME, 1) \
  K(u"PRINT.DUPLEX", GFKW_GF_PRINT_DUPLEX, 1) \
  K(u"PRINT.FILENAME", GFKW_GF_PRINT_FILENAME, 1) \
  K(u"PRINT.MARGIN.BOTTOM", GFKW_GF_PRINT_MARGIN_BOTTOM, 1) \
  K(u"PRINT.MARGIN.LEFT", GFKW_GF_PRINT_MARGIN_LEFT, 1) \
  K(u"PRINT.MARGIN.RIGHT", GFKW_GF_PRINT_MARGIN_RIGHT, 1) \
  K(u"PRINT.MARGIN.TOP", GFKW_GF_PRINT_MARGIN_TOP, 1) \
  K(u"PRINT.ORIENTATION", GFKW_GF_PRINT_ORIENTATION, 1) \
  K(u"PRINT.OVERRIDEPRINTJOB", GFKW_GF_PRINT_OVERRIDEPRINTJOB, 1) \
  K(u"PRINT.PAGE.RANGE", GFKW_GF_PRINT_PAGE_RANGE, 1) \
  K(u"PRINT.PAGE.RANGEINCLUDE", GFKW_GF_PRINT_PAGE_RANGEINCLUDE, 1) \
  K(u"PRINT.PAPER.SIZE", GFKW_GF_PRINT_PAPER_SIZE, 1) \
  K(u"PRINT.PAPER.SOURCE", GFKW_GF_PRINT_PAPER_SOURCE, 1) \
  K(u"PRINT.PREVIEW", GFKW_GF_PRINT_PREVIEW, 1) \
  K(u"PRINT.PREVIEW.BUTTONS", GFKW_GF_PRINT_PREVIEW_BUTTONS, 1) \
  K(u"PRINT.PREVIEW.RULERS", GFKW_GF_PRINT_PREVIEW_RULERS, 1) \
  K(u"PRINT.PREVIEW.ZOOM", GFKW_GF_PRINT_PREVIEW_ZOOM, 1) \
  K(u"PRINT.PROMPT", GFKW_GF_PRINT_PROMPT, 1) \
  K(u"PRINT.QUALITY", GFKW_GF_PRINT_QUALITY, 1) \
  K(u"PRINT.SCALE", GFKW_GF_PRINT_SCALE, 1) \
  K(u"PRINTER", GFKW_GF_PRINTER, 1) \
  K(u"PROCESSING", GFKW_GF_PROCESSING, 1) \
  K(u"QUERYCLEAR", GFKW_GF_QUERYCLEAR, 0) /* not listed */ \
  K(u"QUERYMODE", GFKW_GF_QUERYMODE, 1) \
  K(u"QUERYSORT", GFKW_GF_QUERYSORT, 1) \
  K(u"READONLY", GFKW_GF_READONLY, 1) \
  K(u"RETRIEVE.ASNEEDED", GFKW_GF_RETRIEVE_ASNEEDED, 1) \
  K(u"RICHTEXT.BACKCOLOR", GFKW_GF_RICHTEXT_BACKCOLOR, 1) \
  K(u"RICHTEXT.DISPLAYONLY", GFKW_GF_RICHTEXT_DISPLAYONLY, 1) \
  K(u"RICHTEXT.HEADERFOOTER", GFKW_GF_RICHTEXT_HEADERFOOTER, 1) \
  K(u"RICHTEXT.INITIALFILE", GFKW_GF_RICHTEXT_INITIALFILE, 1) \
  K(u"RICHTEXT.INPUTFIELDBACKCOLOR", GFKW_GF_RICHTEXT_INPUTFIELDBACKCOLOR, 1) \
  K(u"RICHTEXT.INPUTFIELDNAMESVISIBLE", GFKW_GF_RICHTEXT_INPUTFIELDNAMESVISIBLE, 1) \
  K(u"RICHTEXT.INPUTFIELDSVISIBLE", GFKW_GF_RICHTEXT_INPUTFIELDSVISIBLE, 1) \
  K(u"RICHTEXT.PICTUREFRAME", GFKW_GF_RICHTEXT_PICTUREFRAME, 1) \
  K(u"RICHTEXT.POPMENU", GFKW_GF_RICHTEXT_POPMENU, 1) \
  K(u"RICHTEXT.READONLY", GFKW_GF_RICHTEXT_READONLY, 1) \
  K(u"RICHTEXT.RETURNSVISIBLE", GFKW_GF_RICHTEXT_RETURNSVISIBLE, 1) \
  K(u"RICHTEXT.RULERBAR", GFKW_GF_RICHTEXT_RULERBAR, 1) \
  K(u"RICHTEXT.SPACESVISIBLE", GFKW_GF_RICHTEXT_SPACESVISIBLE, 1) \
  K(u"RICHTEXT.TABBAR", GFKW_GF_RICHTEXT_TABBAR, 1) \
  K(u"RICHTEXT.TABSVISIBLE", GFKW_GF_RICHTEXT_TABSVISIBLE, 1) \
  K(u"RICHTEXT.TOOLBAR", GFKW_GF_RICHTEXT_TOOLBAR, 1) \
  K(u"RICHTEXT.WORDWRAP", GFKW_GF_RICHTEXT_WORDWRAP, 1) \
  K(u"ROW.RESIZE", GFKW_GF_ROW_RESIZE, 1) \
  K(u"ROWS_PER_DETAIL", GFKW_GF_ROWS_PER_DETAIL, 1) \
  K(u"SELECTED", GFKW_GF_SELECTED, 1) \
  K(u"SELECTED.DATA", GFKW_GF_SELECTED_DATA, 1) \
  K(u"SELECTED.MOUSE", GFKW_GF_SELECTED_MOUSE, 1) \
  K(u"SHOWDEFINITION", GFKW_GF_SHOWDEFINITION, 1) \
  K(u"SPARSE", GFKW_GF_SPARSE, 1) \
  K(u"STORAGE", GFKW_GF_STORAGE, 1) \
  K(u"STORAGEFULL", GFKW_GF_STORAGEFULL, 1) \
  K(u"STORAGEPAGESIZE", GFKW_GF_STORAGEPAGESIZE, 1) \
  K(u"SUMMARY.COLOR", GFKW_GF_SUMMARY_COLOR, 1) \
  K(u"SUMMARY.HEIGHT", GFKW_GF_SUMMARY_HEIGHT, 1) \
  K(u"SUMMARY.POINTER", GFKW_GF_SUMMARY_POINTER, 1) \
  K(u"SYNTAX", GFKW_GF_SYNTAX, 1) \
  K(u"SYNTAX.DATA", GFKW_GF_SYNTAX_DATA, 1) \
  K(u"SYNTAX.MODIFIED", GFKW_GF_SYNTAX_MODIFIED, 1) \
  K(u"TABLE.ARGUMENTS", GFKW_GF_TABLE_ARGUMENTS, 1) \
  K(u"TABLE.COLUMNS", GFKW_GF_TABLE_COLUMNS, 1) \
  K(u"TABLE.CROSSTABDATA", GFKW_GF_TABLE_CROSSTABDATA, 1) \
  K(u"TABLE.DATA.STORAGE", GFKW_GF_TABLE_DATA_STORAGE, 1) \
  K(u"TABLE.DELETE.ARGUMENTS", GFKW_GF_TABLE_DELETE_ARGUMENTS, 1) \
  K(u"TABLE.DELETE.METHOD", GFKW_GF_TABLE_DELETE_METHOD, 1) \
  K(u"TABLE.DELETE.TYPE", GFKW_GF_TABLE_DELETE_TYPE, 1) \
  K(u"TABLE.FILTER", GFKW_GF_TABLE_FILTER, 1) \
  K(u"TABLE.GRIDCOLUMNS", GFKW_GF_TABLE_GRIDCOLUMNS, 1) \
  K(u"TABLE.INSERT.ARGUMENTS", GFKW_GF_TABLE_INSERT_ARGUMENTS, 1) \
  K(u"TABLE.INSERT.METHOD", GFKW_GF_TABLE_INSERT_METHOD, 1) \
  K(u"TABLE.INSERT.TYPE", GFKW_GF_TABLE_INSERT_TYPE, 1) \
  K(u"TABLE.LANGUAGE", GFKW_GF_TABLE_LANGUAGE, 0) /* not listed */ \
  K(u"TABLE.PROCEDURE", GFKW_GF_TABLE_PROCEDURE, 1) \
  K(u"TABLE.SELECT", GFKW_GF_TABLE_SELECT, 1) \
  K(u"TABLE.SELECT.ATTRIBUTE", GFKW_GF_TABLE_SELECT_ATTRIBUTE, 1) \
  K(u"TABLE.SORT", GFKW_GF_TABLE_SORT, 1) \
  K(u"TABLE.SQLSELECT", GFKW_GF_TABLE_SQLSELECT, 1) \
  K(u"TABLE.UPDATE.ARGUMENTS", GFKW_GF_TABLE_UPDATE_ARGUMENTS, 1) \
  K(u"TABLE.UPDATE.METHOD", GFKW_GF_TABLE_UPDATE_METHOD, 1) \
  K(u"TABLE.UPDATE.TYPE", GFKW_GF_TABLE_UPDATE_TYPE, 1) \
  K(u"TABLE.UPDATEKEYINPLACE", GFKW_GF_TABLE_UPDATEKEYINPLACE, 1) \
  K(u"TABLE.UPDATETABLE", GFKW_GF_TABLE_UPDATETABLE, 1) \
  K(u"TABLE.UPDATEWHERE", GFKW_GF_TABLE_UPDATEWHERE, 1) \
  K(u"TIMER_INTERVAL", GFKW_GF_TIMER_INTERVAL, 1) \
  K(u"TRAILER", GFKW_GF_TRAILER, 1) \
  K(u"TYPE", GFKW_GF_TYPE, 1) \
  K(u"UNITS", GFKW_GF_UNITS, 1) \
  K(u"VERTICALSCROLLMAXIMUM", GFKW_GF_VERTICALSCROLLMAXIMUM, 1) \
  K(u"VERTICALSCROLLPOSITION", GFKW_GF_VERTICALSCROLLPOSITION, 1) \
  K(u"VISUALOBJECTS", GFKW_GF_VISUALOBJECTS, 1) \
  K(u"ZOOM", GFKW_GF_ZOOM, 1)

/* Attributes of the table statement. */
#define GF_KW_TABLE(K, V) \
  K(u"ARGUMENTS", GFKW_TABLE_ARGUMENTS, 1) \
  K(u"COLUMN", GFKW_TABLE_COLUMN, 1) \
  K(u"CROSSTABDATA", GFKW_TABLE_CROSSTABDATA, 1) \
  K(u"DATA", GFKW_TABLE_DATA, 1) \
  K(u"DATA.STORAGE", GFKW_TABLE_DATA_STORAGE, 1) \
  K(u"DELETE.METHOD", GFKW_TABLE_DELETE_METHOD, 1) \
  K(u"DELETE.METHOD.ARGUMENTS", GFKW_TABLE_DELETE_METHOD_ARGUMENTS, 1) \
  K(u"DELETE.METHOD.TYPE", GFKW_TABLE_DELETE_METHOD_TYPE, 1) \
  K(u"FILTER", GFKW_TABLE_FILTER, 1) \
  K(u"INSERT.METHOD", GFKW_TABLE_INSERT_METHOD, 1) \
  K(u"INSERT.METHOD.ARGUMENTS", GFKW_TABLE_INSERT_METHOD_ARGUMENTS, 1) \
  K(u"INSERT.METHOD.TYPE", GFKW_TABLE_INSERT_METHOD_TYPE, 1) \
  K(u"LANGUAGE", GFKW_TABLE_LANGUAGE, 1) \
  K(u"PROCEDURE", GFKW_TABLE_PROCEDURE, 1) \
  K(u"RETRIEVE", GFKW_TABLE_RETRIEVE, 1) \
  K(u"RETRIEVE.ASNEEDED", GFKW_TABLE_RETRIEVE_ASNEEDED, 1) \
  K(u"SORT", GFKW_TABLE_SORT, 1) \
  K(u"SORT.SEQUENCE", GFKW_TABLE_SORT_SEQUENCE, 1) \
  K(u"UNBOUND", GFKW_TABLE_UNBOUND, 1) \
  K(u"UPDATE", GFKW_TABLE_UPDATE, 1) \
  K(u"UPDATE.METHOD", GFKW_TABLE_UPDATE_METHOD, 1) \
  K(u"UPDATE.METHOD.ARGUMENTS", GFKW_TABLE_UPDATE_METHOD_ARGUMENTS, 1) \
  K(u"UPDATE.METHOD.TYPE", GFKW_TABLE_UPDATE_METHOD_TYPE, 1) \
  K(u"UPDATEKEYINPLACE", GFKW_TABLE_UPDATEKEYINPLACE, 1) \
  K(u"UPDATEWHERE", GFKW_TABLE_UPDATEWHERE, 1) \
  K(u"WORKCOLUMN", GFKW_TABLE_WORKCOLUMN, 1)

/* Attributes of a COLUMN entry of the table statement. */
#define GF_KW_TABLE_COLUMN(K, V) \
  K(u"COMPUTE", GFKW_TCOL_COMPUTE, 1) \
  K(u"CRITERIA.DIALOG", GFKW_TCOL_CRITERIA_DIALOG, 1) \
  K(u"DBNAME", GFKW_TCOL_DBNAME, 1) \
  K(u"ID", GFKW_TCOL_ID, 1) \
  K(u"IDENTITY", GFKW_TCOL_IDENTITY, 1) \
  K(u"INITIAL", GFKW_TCOL_INITIAL, 1) \
  K(u"KEY", GFKW_TCOL_KEY, 1) \
  K(u"NAME", GFKW_TCOL_NAME, 1) \
  K(u"TYPE", GFKW_TCOL_TYPE, 1) \
  K(u"UPDATE", GFKW_TCOL_UPDATE, 1) \
  K(u"UPDATEWHERECLAUSE", GFKW_TCOL_UPDATEWHERECLAUSE, 1) \
  K(u"VALIDATION", GFKW_TCOL_VALIDATION, 1) \
  K(u"VALIDATIONMSG", GFKW_TCOL_VALIDATIONMSG, 1) \
  K(u"VALUES", GFKW_TCOL_VALUES, 1)

/* Data type words of a table column. */
#define GF_KW_COLUMN_TYPES(K, V) \
  K(u"BLOB", GFKW_TYPE_BLOB, 1) \
  K(u"CHAR", GFKW_TYPE_CHAR, 1) \
  K(u"DATE", GFKW_TYPE_DATE, 1) \
  K(u"DATETIME", GFKW_TYPE_DATETIME, 1) \
  K(u"DECIMAL", GFKW_TYPE_DECIMAL, 1) \
  K(u"LONG", GFKW_TYPE_LONG, 1) \
  K(u"NUMBER", GFKW_TYPE_NUMBER, 1) \
  K(u"REAL", GFKW_TYPE_REAL, 1) \
  K(u"TIME", GFKW_TYPE_TIME, 1) \
  K(u"TIMESTAMP", GFKW_TYPE_TIMESTAMP, 1) \
  K(u"ULONG", GFKW_TYPE_ULONG, 1) \
  V(u"UNSIGNEDLONG", GFKW_TYPE_UNSIGNEDLONG, GFKW_TYPE_ULONG, 1) /* alias of ULONG */

/* Type words of the retrieve arguments of the table statement. */
#define GF_KW_ARG_TYPES(K, V) \
  K(u"DATE", GFKW_ARG_DATE, 1) \
  K(u"DATELIST", GFKW_ARG_DATELIST, 1) \
  K(u"DATETIME", GFKW_ARG_DATETIME, 1) \
  K(u"DATETIMELIST", GFKW_ARG_DATETIMELIST, 1) \
  K(u"NUMBER", GFKW_ARG_NUMBER, 1) \
  K(u"NUMBERLIST", GFKW_ARG_NUMBERLIST, 1) \
  K(u"STRING", GFKW_ARG_STRING, 1) \
  K(u"STRINGLIST", GFKW_ARG_STRINGLIST, 1) \
  K(u"TIME", GFKW_ARG_TIME, 1) \
  K(u"TIMELIST", GFKW_ARG_TIMELIST, 1)

/* Words of an update method's argument list (*.METHOD.ARGUMENTS). */
#define GF_KW_METHOD_ARGS(K, V) \
  K(u"COLUMN", GFKW_METHOD_COLUMN, 1) \
  K(u"COMPUTE", GFKW_METHOD_COMPUTE, 1) \
  K(u"EXPRESSION", GFKW_METHOD_EXPRESSION, 1) \
  K(u"IN", GFKW_METHOD_IN, 1) \
  K(u"INOUT", GFKW_METHOD_INOUT, 1) \
  K(u"NEW", GFKW_METHOD_NEW, 1) \
  K(u"ORIG", GFKW_METHOD_ORIG, 1) \
  K(u"OUT", GFKW_METHOD_OUT, 1) \
  K(u"UNUSED", GFKW_METHOD_UNUSED, 1)

/* Attributes of the detail band statement. */
#define GF_KW_DETAIL(K, V) \
  K(u"COLOR", GFKW_DETAIL_COLOR, 1) \
  K(u"HEIGHT", GFKW_DETAIL_HEIGHT, 1) \
  K(u"HEIGHT.AUTOSIZE", GFKW_DETAIL_HEIGHT_AUTOSIZE, 1) \
  K(u"POINTER", GFKW_DETAIL_POINTER, 1) \
  K(u"TEXT", GFKW_DETAIL_TEXT, 1)

/* Attributes of the header band statement. */
#define GF_KW_HEADER(K, V) \
  K(u"COLOR", GFKW_HEADER_COLOR, 1) \
  K(u"HEIGHT", GFKW_HEADER_HEIGHT, 1) \
  K(u"POINTER", GFKW_HEADER_POINTER, 1) \
  K(u"TEXT", GFKW_HEADER_TEXT, 1)

/* Attributes of the footer band statement. */
#define GF_KW_FOOTER(K, V) \
  K(u"COLOR", GFKW_FOOTER_COLOR, 1) \
  K(u"HEIGHT", GFKW_FOOTER_HEIGHT, 1) \
  K(u"POINTER", GFKW_FOOTER_POINTER, 1) \
  K(u"TEXT", GFKW_FOOTER_TEXT, 1)

/* Attributes of the summary band statement. */
#define GF_KW_SUMMARY(K, V) \
  K(u"COLOR", GFKW_SUMMARY_COLOR, 1) \
  K(u"HEIGHT", GFKW_SUMMARY_HEIGHT, 1) \
  K(u"POINTER", GFKW_SUMMARY_POINTER, 1)

/* Attributes of the group statement. */
#define GF_KW_GROUP(K, V) \
  K(u"BY", GFKW_GROUP_BY, 1) \
  K(u"HEADER.COLOR", GFKW_GROUP_HEADER_COLOR, 1) \
  K(u"HEADER.HEIGHT", GFKW_GROUP_HEADER_HEIGHT, 1) \
  K(u"HEADER.POINTER", GFKW_GROUP_HEADER_POINTER, 1) \
  K(u"LEVEL", GFKW_GROUP_LEVEL, 1) \
  K(u"NEWPAGE", GFKW_GROUP_NEWPAGE, 1) \
  K(u"RESETPAGECOUNT", GFKW_GROUP_RESETPAGECOUNT, 1) \
  K(u"SORT", GFKW_GROUP_SORT, 1) \
  K(u"TRAILER.COLOR", GFKW_GROUP_TRAILER_COLOR, 1) \
  K(u"TRAILER.HEIGHT", GFKW_GROUP_TRAILER_HEIGHT, 1) \
  K(u"TRAILER.POINTER", GFKW_GROUP_TRAILER_POINTER, 1)

/* Attributes of the sparse statement. */
#define GF_KW_SPARSE(K, V) \
  K(u"NAMES", GFKW_SPARSE_NAMES, 0) /* not listed */

/* Attributes of the htmlgen statement. */
#define GF_KW_HTMLGEN(K, V) \
  K(u"BROWSER", GFKW_HTMLGEN_BROWSER, 1) \
  K(u"CLIENTCOMPUTEDFIELDS", GFKW_HTMLGEN_CLIENTCOMPUTEDFIELDS, 1) \
  K(u"CLIENTEVENTS", GFKW_HTMLGEN_CLIENTEVENTS, 1) \
  K(u"CLIENTFORMATTING", GFKW_HTMLGEN_CLIENTFORMATTING, 1) \
  K(u"CLIENTSCRIPTABLE", GFKW_HTMLGEN_CLIENTSCRIPTABLE, 1) \
  K(u"CLIENTVALIDATION", GFKW_HTMLGEN_CLIENTVALIDATION, 1) \
  K(u"COMMONJSFILE", GFKW_HTMLGEN_COMMONJSFILE, 1) \
  K(u"DATEJSFILE", GFKW_HTMLGEN_DATEJSFILE, 1) \
  K(u"FIRSTONPAGE", GFKW_HTMLGEN_FIRSTONPAGE, 1) \
  K(u"GENERATEJAVASCRIPT", GFKW_HTMLGEN_GENERATEJAVASCRIPT, 1) \
  K(u"HTMLVERSION", GFKW_HTMLGEN_HTMLVERSION, 1) \
  K(u"NETSCAPELAYERS", GFKW_HTMLGEN_NETSCAPELAYERS, 1) \
  K(u"NUMBERJSFILE", GFKW_HTMLGEN_NUMBERJSFILE, 1) \
  K(u"OBJECTNAME", GFKW_HTMLGEN_OBJECTNAME, 1) \
  K(u"PAGESIZE", GFKW_HTMLGEN_PAGESIZE, 1) \
  K(u"RESOURCEBASE", GFKW_HTMLGEN_RESOURCEBASE, 1) \
  K(u"SELFLINK", GFKW_HTMLGEN_SELFLINK, 1) \
  K(u"SELFLINKARGS", GFKW_HTMLGEN_SELFLINKARGS, 1) \
  K(u"STRINGJSFILE", GFKW_HTMLGEN_STRINGJSFILE, 1) \
  K(u"TABINDEXBASE", GFKW_HTMLGEN_TABINDEXBASE, 1) \
  K(u"USERJSFILE", GFKW_HTMLGEN_USERJSFILE, 1)

/* Attributes of the htmltable statement. */
#define GF_KW_HTMLTABLE(K, V) \
  K(u"BORDER", GFKW_HTMLTABLE_BORDER, 1) \
  K(u"CELLPADDING", GFKW_HTMLTABLE_CELLPADDING, 1) \
  K(u"CELLSPACING", GFKW_HTMLTABLE_CELLSPACING, 1) \
  K(u"GENERATECSS", GFKW_HTMLTABLE_GENERATECSS, 1) \
  K(u"NOWRAP", GFKW_HTMLTABLE_NOWRAP, 1) \
  K(u"STYLESHEET", GFKW_HTMLTABLE_STYLESHEET, 1) \
  K(u"WIDTH", GFKW_HTMLTABLE_WIDTH, 1)

/* Font group, read before the own attributes of column, compute, text, button and groupbox. */
#define GF_KW_FONT(K, V) \
  K(u"FONT.CHARSET", GFKW_FONT_CHARSET, 1) \
  K(u"FONT.ESCAPEMENT", GFKW_FONT_ESCAPEMENT, 1) \
  K(u"FONT.FACE", GFKW_FONT_FACE, 1) \
  K(u"FONT.FAMILY", GFKW_FONT_FAMILY, 1) \
  K(u"FONT.HEIGHT", GFKW_FONT_HEIGHT, 1) \
  K(u"FONT.ITALIC", GFKW_FONT_ITALIC, 1) \
  K(u"FONT.ORIENTATION", GFKW_FONT_ORIENTATION, 1) \
  K(u"FONT.PITCH", GFKW_FONT_PITCH, 1) \
  K(u"FONT.STRIKETHROUGH", GFKW_FONT_STRIKETHROUGH, 1) \
  K(u"FONT.UNDERLINE", GFKW_FONT_UNDERLINE, 1) \
  K(u"FONT.WEIGHT", GFKW_FONT_WEIGHT, 1) \
  K(u"FONT.WIDTH", GFKW_FONT_WIDTH, 1)

/* Pen group of line and shape statements. */
#define GF_KW_PEN(K, V) \
  K(u"PEN.COLOR", GFKW_PEN_COLOR, 1) \
  K(u"PEN.STYLE", GFKW_PEN_STYLE, 1) \
  K(u"PEN.WIDTH", GFKW_PEN_WIDTH, 1)

/* Brush group of rectangle, roundrectangle and ellipse statements. */
#define GF_KW_BRUSH(K, V) \
  K(u"BRUSH.COLOR", GFKW_BRUSH_COLOR, 1) \
  K(u"BRUSH.HATCH", GFKW_BRUSH_HATCH, 1)

/* Background group of the objects that have a background. */
#define GF_KW_BACKGROUND(K, V) \
  K(u"BACKGROUND.COLOR", GFKW_BACKGROUND_COLOR, 1) \
  K(u"BACKGROUND.MODE", GFKW_BACKGROUND_MODE, 1)

/* Yes/no words; the id is the value. */
#define GF_KW_BOOLEANS(K, V) \
  V(u"FALSE", GFKW_BOOL_FALSE, 0, 1) \
  V(u"NO", GFKW_BOOL_NO, 0, 1) \
  V(u"TRUE", GFKW_BOOL_TRUE, 1, 1) \
  V(u"YES", GFKW_BOOL_YES, 1, 1)

/* Verbs of a Modify request. */
#define GF_KW_MODIFY_COMMANDS(K, V) \
  V(u"CREATE", GFKW_MODIFY_CREATE, 0, 1) \
  V(u"DESTROY", GFKW_MODIFY_DESTROY, 2, 1) \
  V(u"TABLE", GFKW_MODIFY_TABLE, 1, 1)

/* Attributes of the export.xml statement. */
#define GF_KW_EXPORT_XML(K, V) \
  K(u"TEMPLATE", GFKW_XML_TEMPLATE, 1) \
  K(u"USETEMPLATE", GFKW_XML_USETEMPLATE, 1)

/* Attributes of a template entry of the export.xml statement. */
#define GF_KW_EXPORT_XML_TEMPLATE(K, V) \
  K(u"NAME", GFKW_XMLTEMPLATE_NAME, 1) \
  K(u"XML", GFKW_XMLTEMPLATE_XML, 1)

/* The keywords every drawing object's statement takes, for the type whose ids are GFKW_<P>_...:
 * where it is, how it moves and what it carries. */
#define GF_KW_OBJECT_SHARED(K, P) \
  K(u"ATTRIBUTES", GFKW_##P##_ATTRIBUTES, 1) \
  K(u"BAND", GFKW_##P##_BAND, 1) \
  K(u"HIDESNAKED", GFKW_##P##_HIDESNAKED, 0) /* not listed */ \
  K(u"MOVEABLE", GFKW_##P##_MOVEABLE, 1) \
  K(u"NAME", GFKW_##P##_NAME, 1) \
  K(u"POINTER", GFKW_##P##_POINTER, 1) \
  K(u"RESIZEABLE", GFKW_##P##_RESIZEABLE, 1) \
  K(u"SLIDELEFT", GFKW_##P##_SLIDELEFT, 1) \
  K(u"SLIDEUP", GFKW_##P##_SLIDEUP, 1) \
  K(u"TAG", GFKW_##P##_TAG, 1) \
  K(u"TYPE", GFKW_##P##_TYPE, 1) \
  K(u"VISIBLE", GFKW_##P##_VISIBLE, 1)

/* The place and size of every drawing object but the line (which has its two ends instead). */
#define GF_KW_OBJECT_PLACE(K, P) \
  K(u"HEIGHT", GFKW_##P##_HEIGHT, 1) \
  K(u"WIDTH", GFKW_##P##_WIDTH, 1) \
  K(u"X", GFKW_##P##_X, 1) \
  K(u"Y", GFKW_##P##_Y, 1)

/* Attributes of the bitmap statement. */
#define GF_KW_BITMAP(K, V) \
  GF_KW_OBJECT_SHARED(K, BITMAP) \
  GF_KW_OBJECT_PLACE(K, BITMAP) \
  K(u"BORDER", GFKW_BITMAP_BORDER, 1) \
  K(u"FILENAME", GFKW_BITMAP_FILENAME, 1) \
  K(u"HTML.APPENDEDHTML", GFKW_BITMAP_HTML_APPENDEDHTML, 1) \
  K(u"HTML.LINK", GFKW_BITMAP_HTML_LINK, 1) \
  K(u"HTML.LINKARGS", GFKW_BITMAP_HTML_LINKARGS, 1) \
  K(u"HTML.LINKTARGET", GFKW_BITMAP_HTML_LINKTARGET, 1) \
  K(u"INVERT", GFKW_BITMAP_INVERT, 1) \
  K(u"PAGE", GFKW_BITMAP_PAGE, 1) \
  K(u"ROTATION", GFKW_BITMAP_ROTATION, 1) \
  K(u"STRETCH", GFKW_BITMAP_STRETCH, 0) /* not listed */ \
  K(u"TRANSPARENTCOLOR", GFKW_BITMAP_TRANSPARENTCOLOR, 1)

/* Attributes of the button statement. */
#define GF_KW_BUTTON(K, V) \
  GF_KW_OBJECT_SHARED(K, BUTTON) \
  GF_KW_OBJECT_PLACE(K, BUTTON) \
  K(u"ACTION", GFKW_BUTTON_ACTION, 1) \
  K(u"BORDER", GFKW_BUTTON_BORDER, 1) \
  K(u"COLOR", GFKW_BUTTON_COLOR, 1) \
  K(u"DEFAULTPICTURE", GFKW_BUTTON_DEFAULTPICTURE, 1) \
  K(u"FILENAME", GFKW_BUTTON_FILENAME, 1) \
  K(u"HTEXTALIGN", GFKW_BUTTON_HTEXTALIGN, 1) \
  K(u"PAGE", GFKW_BUTTON_PAGE, 1) \
  K(u"ROTATION", GFKW_BUTTON_ROTATION, 1) \
  K(u"SUPPRESSEVENTPROCESSING", GFKW_BUTTON_SUPPRESSEVENTPROCESSING, 1) \
  K(u"TEXT", GFKW_BUTTON_TEXT, 1) \
  K(u"TRANSPARENTCOLOR", GFKW_BUTTON_TRANSPARENTCOLOR, 1) \
  K(u"VTEXTALIGN", GFKW_BUTTON_VTEXTALIGN, 1)

/* Attributes of the column statement, edit styles included; the table-column words are here for
 * Describe and Modify. */
#define GF_KW_COLUMN(K, V) \
  GF_KW_OBJECT_SHARED(K, COL) \
  GF_KW_OBJECT_PLACE(K, COL) \
  K(u"ACCELERATOR", GFKW_COL_ACCELERATOR, 1) \
  V(u"ACCENT", GFKW_COL_ACCENT, GFKW_COL_BORDER, 0) /* alias of BORDER, not listed */ \
  K(u"ALIGNMENT", GFKW_COL_ALIGNMENT, 1) \
  K(u"BITMAPNAME", GFKW_COL_BITMAPNAME, 1) \
  K(u"BORDER", GFKW_COL_BORDER, 1) \
  K(u"CHECKBOX.3D", GFKW_COL_CHECKBOX_3D, 1) \
  K(u"CHECKBOX.LEFTTEXT", GFKW_COL_CHECKBOX_LEFTTEXT, 1) \
  K(u"CHECKBOX.OFF", GFKW_COL_CHECKBOX_OFF, 1) \
  K(u"CHECKBOX.ON", GFKW_COL_CHECKBOX_ON, 1) \
  K(u"CHECKBOX.OTHER", GFKW_COL_CHECKBOX_OTHER, 1) \
  K(u"CHECKBOX.SCALE", GFKW_COL_CHECKBOX_SCALE, 1) \
  K(u"CHECKBOX.TEXT", GFKW_COL_CHECKBOX_TEXT, 1) \
  K(u"CHECKBOX.THREED", GFKW_COL_CHECKBOX_THREED, 1) \
  K(u"COLOR", GFKW_COL_COLOR, 1) \
  K(u"COLTYPE", GFKW_COL_COLTYPE, 1) \
  K(u"COMPUTE", GFKW_COL_COMPUTE, 1) \
  K(u"CRITERIA.DIALOG", GFKW_COL_CRITERIA_DIALOG, 1) \
  K(u"CRITERIA.OVERRIDE_EDIT", GFKW_COL_CRITERIA_OVERRIDE_EDIT, 1) \
  K(u"CRITERIA.REQUIRED", GFKW_COL_CRITERIA_REQUIRED, 1) \
  K(u"CROSSTAB.REPEAT", GFKW_COL_CROSSTAB_REPEAT, 0) /* not listed */ \
  K(u"DBNAME", GFKW_COL_DBNAME, 1) \
  K(u"DDGF.ALLOWEDIT", GFKW_COL_DDGF_ALLOWEDIT, 1) \
  K(u"DDGF.AUTOHSCROLL", GFKW_COL_DDGF_AUTOHSCROLL, 1) \
  K(u"DDGF.AUTORETRIEVE", GFKW_COL_DDGF_AUTORETRIEVE, 1) \
  K(u"DDGF.CASE", GFKW_COL_DDGF_CASE, 1) \
  K(u"DDGF.DATACOLUMN", GFKW_COL_DDGF_DATACOLUMN, 1) \
  K(u"DDGF.DISPLAYCOLUMN", GFKW_COL_DDGF_DISPLAYCOLUMN, 1) \
  K(u"DDGF.HSCROLLBAR", GFKW_COL_DDGF_HSCROLLBAR, 1) \
  K(u"DDGF.HSPLITSCROLL", GFKW_COL_DDGF_HSPLITSCROLL, 1) \
  K(u"DDGF.IMEMODE", GFKW_COL_DDGF_IMEMODE, 1) \
  K(u"DDGF.INPUTEDITMODE", GFKW_COL_DDGF_INPUTEDITMODE, 1) \
  K(u"DDGF.LIMIT", GFKW_COL_DDGF_LIMIT, 1) \
  K(u"DDGF.LINES", GFKW_COL_DDGF_LINES, 1) \
  K(u"DDGF.NAME", GFKW_COL_DDGF_NAME, 1) \
  K(u"DDGF.NILISNULL", GFKW_COL_DDGF_NILISNULL, 1) \
  K(u"DDGF.PERCENTWIDTH", GFKW_COL_DDGF_PERCENTWIDTH, 1) \
  K(u"DDGF.REQUIRED", GFKW_COL_DDGF_REQUIRED, 1) \
  K(u"DDGF.SHOWLIST", GFKW_COL_DDGF_SHOWLIST, 1) \
  K(u"DDGF.USEASBORDER", GFKW_COL_DDGF_USEASBORDER, 1) \
  K(u"DDGF.VSCROLLBAR", GFKW_COL_DDGF_VSCROLLBAR, 1) \
  K(u"DDLB.ALLOWEDIT", GFKW_COL_DDLB_ALLOWEDIT, 1) \
  K(u"DDLB.AUTOHSCROLL", GFKW_COL_DDLB_AUTOHSCROLL, 1) \
  K(u"DDLB.CASE", GFKW_COL_DDLB_CASE, 1) \
  K(u"DDLB.IMEMODE", GFKW_COL_DDLB_IMEMODE, 1) \
  K(u"DDLB.INPUTEDITMODE", GFKW_COL_DDLB_INPUTEDITMODE, 1) \
  K(u"DDLB.LIMIT", GFKW_COL_DDLB_LIMIT, 1) \
  K(u"DDLB.NILISNULL", GFKW_COL_DDLB_NILISNULL, 1) \
  K(u"DDLB.REQUIRED", GFKW_COL_DDLB_REQUIRED, 1) \
  K(u"DDLB.SHOWLIST", GFKW_COL_DDLB_SHOWLIST, 1) \
  K(u"DDLB.SORTED", GFKW_COL_DDLB_SORTED, 1) \
  K(u"DDLB.USEASBORDER", GFKW_COL_DDLB_USEASBORDER, 1) \
  K(u"DDLB.VSCROLLBAR", GFKW_COL_DDLB_VSCROLLBAR, 1) \
  K(u"EDIT.AUTOHSCROLL", GFKW_COL_EDIT_AUTOHSCROLL, 1) \
  K(u"EDIT.AUTOSELECT", GFKW_COL_EDIT_AUTOSELECT, 1) \
  K(u"EDIT.AUTOVSCROLL", GFKW_COL_EDIT_AUTOVSCROLL, 1) \
  K(u"EDIT.CASE", GFKW_COL_EDIT_CASE, 1) \
  K(u"EDIT.CODETABLE", GFKW_COL_EDIT_CODETABLE, 1) \
  K(u"EDIT.DISPLAYONLY", GFKW_COL_EDIT_DISPLAYONLY, 1) \
  K(u"EDIT.FOCUSRECTANGLE", GFKW_COL_EDIT_FOCUSRECTANGLE, 1) \
  K(u"EDIT.FORMAT", GFKW_COL_EDIT_FORMAT, 1) \
  K(u"EDIT.HSCROLLBAR", GFKW_COL_EDIT_HSCROLLBAR, 1) \
  K(u"EDIT.IMEMODE", GFKW_COL_EDIT_IMEMODE, 1) \
  K(u"EDIT.INPUTEDITMODE", GFKW_COL_EDIT_INPUTEDITMODE, 1) \
  K(u"EDIT.LIMIT", GFKW_COL_EDIT_LIMIT, 1) \
  K(u"EDIT.NAME", GFKW_COL_EDIT_NAME, 1) \
  K(u"EDIT.NILISNULL", GFKW_COL_EDIT_NILISNULL, 1) \
  K(u"EDIT.PASSWORD", GFKW_COL_EDIT_PASSWORD, 1) \
  K(u"EDIT.REQUIRED", GFKW_COL_EDIT_REQUIRED, 1) \
  K(u"EDIT.SIPONFOCUS", GFKW_COL_EDIT_SIPONFOCUS, 1) \
  K(u"EDIT.STYLE", GFKW_COL_EDIT_STYLE, 1) \
  K(u"EDIT.VALIDATECODE", GFKW_COL_EDIT_VALIDATECODE, 1) \
  K(u"EDIT.VSCROLLBAR", GFKW_COL_EDIT_VSCROLLBAR, 1) \
  K(u"EDITMASK.AUTOSKIP", GFKW_COL_EDITMASK_AUTOSKIP, 1) \
  K(u"EDITMASK.CODETABLE", GFKW_COL_EDITMASK_CODETABLE, 1) \
  K(u"EDITMASK.FOCUSRECTANGLE", GFKW_COL_EDITMASK_FOCUSRECTANGLE, 1) \
  K(u"EDITMASK.IMEMODE", GFKW_COL_EDITMASK_IMEMODE, 1) \
  K(u"EDITMASK.INPUTEDITMODE", GFKW_COL_EDITMASK_INPUTEDITMODE, 1) \
  K(u"EDITMASK.MASK", GFKW_COL_EDITMASK_MASK, 1) \
  K(u"EDITMASK.READONLY", GFKW_COL_EDITMASK_READONLY, 1) \
  K(u"EDITMASK.REQUIRED", GFKW_COL_EDITMASK_REQUIRED, 1) \
  K(u"EDITMASK.SIPONFOCUS", GFKW_COL_EDITMASK_SIPONFOCUS, 1) \
  K(u"EDITMASK.SPIN", GFKW_COL_EDITMASK_SPIN, 1) \
  K(u"EDITMASK.SPININCR", GFKW_COL_EDITMASK_SPININCR, 1) \
  K(u"EDITMASK.SPINRANGE", GFKW_COL_EDITMASK_SPINRANGE, 1) \
  K(u"EDITMASK.USEFORMAT", GFKW_COL_EDITMASK_USEFORMAT, 1) \
  K(u"FORMAT", GFKW_COL_FORMAT, 1) \
  K(u"HEIGHT.AUTOSIZE", GFKW_COL_HEIGHT_AUTOSIZE, 1) \
  K(u"HTML.APPENDEDHTML", GFKW_COL_HTML_APPENDEDHTML, 1) \
  K(u"HTML.LINK", GFKW_COL_HTML_LINK, 1) \
  K(u"HTML.LINKARGS", GFKW_COL_HTML_LINKARGS, 1) \
  K(u"HTML.LINKTARGET", GFKW_COL_HTML_LINKTARGET, 1) \
  K(u"HTML.VALUEISHTML", GFKW_COL_HTML_VALUEISHTML, 1) \
  K(u"ID", GFKW_COL_ID, 1) \
  K(u"IDENTITY", GFKW_COL_IDENTITY, 1) \
  K(u"INITIAL", GFKW_COL_INITIAL, 1) \
  K(u"KEY", GFKW_COL_KEY, 1) \
  K(u"LINEREMOVE", GFKW_COL_LINEREMOVE, 1) \
  K(u"MULTILINE", GFKW_COL_MULTILINE, 1) \
  K(u"PROTECT", GFKW_COL_PROTECT, 1) \
  K(u"RADIOBUTTONS.3D", GFKW_COL_RADIOBUTTONS_3D, 1) \
  K(u"RADIOBUTTONS.COLUMNS", GFKW_COL_RADIOBUTTONS_COLUMNS, 1) \
  K(u"RADIOBUTTONS.LEFTTEXT", GFKW_COL_RADIOBUTTONS_LEFTTEXT, 1) \
  K(u"RADIOBUTTONS.SCALE", GFKW_COL_RADIOBUTTONS_SCALE, 1) \
  K(u"RADIOBUTTONS.THREED", GFKW_COL_RADIOBUTTONS_THREED, 1) \
  K(u"RIGHTTOLEFT", GFKW_COL_RIGHTTOLEFT, 1) \
  K(u"ROW_IN_DETAIL", GFKW_COL_ROW_IN_DETAIL, 1) \
  K(u"TABSEQUENCE", GFKW_COL_TABSEQUENCE, 1) \
  K(u"UPDATE", GFKW_COL_UPDATE, 1) \
  K(u"UPDATEWHERECLAUSE", GFKW_COL_UPDATEWHERECLAUSE, 1) \
  K(u"VALIDATION", GFKW_COL_VALIDATION, 1) \
  K(u"VALIDATIONMSG", GFKW_COL_VALIDATIONMSG, 1) \
  K(u"VALUES", GFKW_COL_VALUES, 1) \
  K(u"WIDTH.AUTOSIZE", GFKW_COL_WIDTH_AUTOSIZE, 1)

/* Attributes of the compute statement. */
#define GF_KW_COMPUTE(K, V) \
  GF_KW_OBJECT_SHARED(K, COMPUTE) \
  GF_KW_OBJECT_PLACE(K, COMPUTE) \
  V(u"ACCENT", GFKW_COMPUTE_ACCENT, GFKW_COMPUTE_BORDER, 0) /* alias of BORDER, not listed */ \
  K(u"ALIGNMENT", GFKW_COMPUTE_ALIGNMENT, 1) \
  K(u"BORDER", GFKW_COMPUTE_BORDER, 1) \
  K(u"COLOR", GFKW_COMPUTE_COLOR, 1) \
  K(u"COLTYPE", GFKW_COMPUTE_COLTYPE, 1) \
  K(u"CROSSTAB.REPEAT", GFKW_COMPUTE_CROSSTAB_REPEAT, 0) /* not listed */ \
  K(u"EXPRESSION", GFKW_COMPUTE_EXPRESSION, 1) \
  K(u"FORMAT", GFKW_COMPUTE_FORMAT, 1) \
  K(u"HEIGHT.AUTOSIZE", GFKW_COMPUTE_HEIGHT_AUTOSIZE, 1) \
  K(u"HTML.APPENDEDHTML", GFKW_COMPUTE_HTML_APPENDEDHTML, 1) \
  K(u"HTML.LINK", GFKW_COMPUTE_HTML_LINK, 1) \
  K(u"HTML.LINKARGS", GFKW_COMPUTE_HTML_LINKARGS, 1) \
  K(u"HTML.LINKTARGET", GFKW_COMPUTE_HTML_LINKTARGET, 1) \
  K(u"HTML.VALUEISHTML", GFKW_COMPUTE_HTML_VALUEISHTML, 1) \
  K(u"LINEREMOVE", GFKW_COMPUTE_LINEREMOVE, 1) \
  K(u"MULTILINE", GFKW_COMPUTE_MULTILINE, 1) \
  K(u"WIDTH.AUTOSIZE", GFKW_COMPUTE_WIDTH_AUTOSIZE, 1)

/* Attributes of the crosstab statement. */
#define GF_KW_CROSSTAB(K, V) \
  K(u"BAND", GFKW_CROSSTAB_BAND, 0) /* not listed */ \
  K(u"COLUMNS", GFKW_CROSSTAB_COLUMNS, 1) \
  K(u"CROSSTABONLY", GFKW_CROSSTAB_CROSSTABONLY, 0) /* not listed */ \
  K(u"ROWS", GFKW_CROSSTAB_ROWS, 1) \
  K(u"SOURCENAMES", GFKW_CROSSTAB_SOURCENAMES, 0) /* not listed */ \
  K(u"VALUES", GFKW_CROSSTAB_VALUES, 1)

/* Attributes of the ellipse (oval) statement. */
#define GF_KW_ELLIPSE(K, V) \
  GF_KW_OBJECT_SHARED(K, ELLIPSE) \
  GF_KW_OBJECT_PLACE(K, ELLIPSE)

/* Attributes of the graph statement; the *.DISPATTR.* paths go to the graph text table. */
#define GF_KW_GRAPH(K, V) \
  GF_KW_OBJECT_SHARED(K, GRAPH) \
  GF_KW_OBJECT_PLACE(K, GRAPH) \
  K(u"BACKCOLOR", GFKW_GRAPH_BACKCOLOR, 1) \
  K(u"BORDER", GFKW_GRAPH_BORDER, 1) \
  K(u"CATEGORY", GFKW_GRAPH_CATEGORY, 1) \
  K(u"CATEGORY.AUTOSCALE", GFKW_GRAPH_CATEGORY_AUTOSCALE, 1) \
  K(u"CATEGORY.DISPLAYEVERYNLABELS", GFKW_GRAPH_CATEGORY_DISPLAYEVERYNLABELS, 1) \
  K(u"CATEGORY.DROPLINES", GFKW_GRAPH_CATEGORY_DROPLINES, 1) \
  K(u"CATEGORY.FRAME", GFKW_GRAPH_CATEGORY_FRAME, 1) \
  K(u"CATEGORY.LABEL", GFKW_GRAPH_CATEGORY_LABEL, 1) \
  K(u"CATEGORY.MAJORDIVISIONS", GFKW_GRAPH_CATEGORY_MAJORDIVISIONS, 1) \
  K(u"CATEGORY.MAJORGRIDLINE", GFKW_GRAPH_CATEGORY_MAJORGRIDLINE, 1) \
  K(u"CATEGORY.MAJORTIC", GFKW_GRAPH_CATEGORY_MAJORTIC, 1) \
  K(u"CATEGORY.MAXIMUMVALUE", GFKW_GRAPH_CATEGORY_MAXIMUMVALUE, 1) \
  K(u"CATEGORY.MAXVALDATETIME", GFKW_GRAPH_CATEGORY_MAXVALDATETIME, 1) \
  K(u"CATEGORY.MINIMUMVALUE", GFKW_GRAPH_CATEGORY_MINIMUMVALUE, 1) \
  K(u"CATEGORY.MINORDIVISIONS", GFKW_GRAPH_CATEGORY_MINORDIVISIONS, 1) \
  K(u"CATEGORY.MINORGRIDLINE", GFKW_GRAPH_CATEGORY_MINORGRIDLINE, 1) \
  K(u"CATEGORY.MINORTIC", GFKW_GRAPH_CATEGORY_MINORTIC, 1) \
  K(u"CATEGORY.MINVALDATETIME", GFKW_GRAPH_CATEGORY_MINVALDATETIME, 1) \
  K(u"CATEGORY.ORIGINLINE", GFKW_GRAPH_CATEGORY_ORIGINLINE, 1) \
  K(u"CATEGORY.PRIMARYLINE", GFKW_GRAPH_CATEGORY_PRIMARYLINE, 1) \
  K(u"CATEGORY.ROUNDTO", GFKW_GRAPH_CATEGORY_ROUNDTO, 1) \
  K(u"CATEGORY.ROUNDTOUNIT", GFKW_GRAPH_CATEGORY_ROUNDTOUNIT, 1) \
  K(u"CATEGORY.SCALETYPE", GFKW_GRAPH_CATEGORY_SCALETYPE, 1) \
  K(u"CATEGORY.SCALEVALUE", GFKW_GRAPH_CATEGORY_SCALEVALUE, 1) \
  K(u"CATEGORY.SECONDARYLINE", GFKW_GRAPH_CATEGORY_SECONDARYLINE, 1) \
  K(u"CATEGORY.SHADEBACKEDGE", GFKW_GRAPH_CATEGORY_SHADEBACKEDGE, 1) \
  K(u"CATEGORY.SORT", GFKW_GRAPH_CATEGORY_SORT, 1) \
  K(u"COLOR", GFKW_GRAPH_COLOR, 1) \
  K(u"DEPTH", GFKW_GRAPH_DEPTH, 1) \
  K(u"ELEVATION", GFKW_GRAPH_ELEVATION, 1) \
  K(u"GRAPHTYPE", GFKW_GRAPH_GRAPHTYPE, 1) \
  K(u"LEGEND", GFKW_GRAPH_LEGEND, 1) \
  K(u"OVERLAPPERCENT", GFKW_GRAPH_OVERLAPPERCENT, 1) \
  K(u"PERSPECTIVE", GFKW_GRAPH_PERSPECTIVE, 1) \
  K(u"RANGE", GFKW_GRAPH_RANGE, 1) \
  K(u"ROTATION", GFKW_GRAPH_ROTATION, 1) \
  K(u"SERIES", GFKW_GRAPH_SERIES, 1) \
  K(u"SERIES.AUTOSCALE", GFKW_GRAPH_SERIES_AUTOSCALE, 1) \
  K(u"SERIES.DISPLAYEVERYNLABELS", GFKW_GRAPH_SERIES_DISPLAYEVERYNLABELS, 1) \
  K(u"SERIES.DROPLINES", GFKW_GRAPH_SERIES_DROPLINES, 1) \
  K(u"SERIES.FRAME", GFKW_GRAPH_SERIES_FRAME, 1) \
  K(u"SERIES.LABEL", GFKW_GRAPH_SERIES_LABEL, 1) \
  K(u"SERIES.MAJORDIVISIONS", GFKW_GRAPH_SERIES_MAJORDIVISIONS, 1) \
  K(u"SERIES.MAJORGRIDLINE", GFKW_GRAPH_SERIES_MAJORGRIDLINE, 1) \
  K(u"SERIES.MAJORTIC", GFKW_GRAPH_SERIES_MAJORTIC, 1) \
  K(u"SERIES.MAXIMUMVALUE", GFKW_GRAPH_SERIES_MAXIMUMVALUE, 1) \
  K(u"SERIES.MAXVALDATETIME", GFKW_GRAPH_SERIES_MAXVALDATETIME, 1) \
  K(u"SERIES.MINIMUMVALUE", GFKW_GRAPH_SERIES_MINIMUMVALUE, 1) \
  K(u"SERIES.MINORDIVISIONS", GFKW_GRAPH_SERIES_MINORDIVISIONS, 1) \
  K(u"SERIES.MINORGRIDLINE", GFKW_GRAPH_SERIES_MINORGRIDLINE, 1) \
  K(u"SERIES.MINORTIC", GFKW_GRAPH_SERIES_MINORTIC, 1) \
  K(u"SERIES.MINVALDATETIME", GFKW_GRAPH_SERIES_MINVALDATETIME, 1) \
  K(u"SERIES.ORIGINLINE", GFKW_GRAPH_SERIES_ORIGINLINE, 1) \
  K(u"SERIES.PRIMARYLINE", GFKW_GRAPH_SERIES_PRIMARYLINE, 1) \
  K(u"SERIES.ROUNDTO", GFKW_GRAPH_SERIES_ROUNDTO, 1) \
  K(u"SERIES.ROUNDTOUNIT", GFKW_GRAPH_SERIES_ROUNDTOUNIT, 1) \
  K(u"SERIES.SCALETYPE", GFKW_GRAPH_SERIES_SCALETYPE, 1) \
  K(u"SERIES.SCALEVALUE", GFKW_GRAPH_SERIES_SCALEVALUE, 1) \
  K(u"SERIES.SECONDARYLINE", GFKW_GRAPH_SERIES_SECONDARYLINE, 1) \
  K(u"SERIES.SHADEBACKEDGE", GFKW_GRAPH_SERIES_SHADEBACKEDGE, 1) \
  K(u"SERIES.SORT", GFKW_GRAPH_SERIES_SORT, 1) \
  K(u"SHADECOLOR", GFKW_GRAPH_SHADECOLOR, 1) \
  K(u"SIZETODISPLAY", GFKW_GRAPH_SIZETODISPLAY, 1) \
  K(u"SPACING", GFKW_GRAPH_SPACING, 1) \
  K(u"TITLE", GFKW_GRAPH_TITLE, 1) \
  K(u"VALUES", GFKW_GRAPH_VALUES, 1) \
  K(u"VALUES.AUTOSCALE", GFKW_GRAPH_VALUES_AUTOSCALE, 1) \
  K(u"VALUES.DISPLAYEVERYNLABELS", GFKW_GRAPH_VALUES_DISPLAYEVERYNLABELS, 1) \
  K(u"VALUES.DROPLINES", GFKW_GRAPH_VALUES_DROPLINES, 1) \
  K(u"VALUES.FRAME", GFKW_GRAPH_VALUES_FRAME, 1) \
  K(u"VALUES.LABEL", GFKW_GRAPH_VALUES_LABEL, 1) \
  K(u"VALUES.MAJORDIVISIONS", GFKW_GRAPH_VALUES_MAJORDIVISIONS, 1) \
  K(u"VALUES.MAJORGRIDLINE", GFKW_GRAPH_VALUES_MAJORGRIDLINE, 1) \
  K(u"VALUES.MAJORTIC", GFKW_GRAPH_VALUES_MAJORTIC, 1) \
  K(u"VALUES.MAXIMUMVALUE", GFKW_GRAPH_VALUES_MAXIMUMVALUE, 1) \
  K(u"VALUES.MAXVALDATETIME", GFKW_GRAPH_VALUES_MAXVALDATETIME, 1) \
  K(u"VALUES.MINIMUMVALUE", GFKW_GRAPH_VALUES_MINIMUMVALUE, 1) \
  K(u"VALUES.MINORDIVISIONS", GFKW_GRAPH_VALUES_MINORDIVISIONS, 1) \
  K(u"VALUES.MINORGRIDLINE", GFKW_GRAPH_VALUES_MINORGRIDLINE, 1) \
  K(u"VALUES.MINORTIC", GFKW_GRAPH_VALUES_MINORTIC, 1) \
  K(u"VALUES.MINVALDATETIME", GFKW_GRAPH_VALUES_MINVALDATETIME, 1) \
  K(u"VALUES.ORIGINLINE", GFKW_GRAPH_VALUES_ORIGINLINE, 1) \
  K(u"VALUES.PRIMARYLINE", GFKW_GRAPH_VALUES_PRIMARYLINE, 1) \
  K(u"VALUES.ROUNDTO", GFKW_GRAPH_VALUES_ROUNDTO, 1) \
  K(u"VALUES.ROUNDTOUNIT", GFKW_GRAPH_VALUES_ROUNDTOUNIT, 1) \
  K(u"VALUES.SCALETYPE", GFKW_GRAPH_VALUES_SCALETYPE, 1) \
  K(u"VALUES.SCALEVALUE", GFKW_GRAPH_VALUES_SCALEVALUE, 1) \
  K(u"VALUES.SECONDARYLINE", GFKW_GRAPH_VALUES_SECONDARYLINE, 1) \
  K(u"VALUES.SHADEBACKEDGE", GFKW_GRAPH_VALUES_SHADEBACKEDGE, 1)

/* Attributes of one text part of a graph (title, legend, pie, axis texts and labels). */
#define GF_KW_GRAPH_TEXT(K, V) \
  K(u"ALIGNMENT", GFKW_GRTEXT_ALIGNMENT, 1) \
  K(u"AUTOSIZE", GFKW_GRTEXT_AUTOSIZE, 1) \
  K(u"BACKCOLOR", GFKW_GRTEXT_BACKCOLOR, 1) \
  K(u"DISPLAYEXPRESSION", GFKW_GRTEXT_DISPLAYEXPRESSION, 1) \
  K(u"FONT.CHARSET", GFKW_GRTEXT_FONT_CHARSET, 1) \
  K(u"FONT.ESCAPEMENT", GFKW_GRTEXT_FONT_ESCAPEMENT, 1) \
  K(u"FONT.FACE", GFKW_GRTEXT_FONT_FACE, 1) \
  K(u"FONT.FAMILY", GFKW_GRTEXT_FONT_FAMILY, 1) \
  K(u"FONT.HEIGHT", GFKW_GRTEXT_FONT_HEIGHT, 1) \
  K(u"FONT.ITALIC", GFKW_GRTEXT_FONT_ITALIC, 1) \
  K(u"FONT.ORIENTATION", GFKW_GRTEXT_FONT_ORIENTATION, 1) \
  K(u"FONT.PITCH", GFKW_GRTEXT_FONT_PITCH, 1) \
  K(u"FONT.STRIKETHROUGH", GFKW_GRTEXT_FONT_STRIKETHROUGH, 1) \
  K(u"FONT.UNDERLINE", GFKW_GRTEXT_FONT_UNDERLINE, 1) \
  K(u"FONT.WEIGHT", GFKW_GRTEXT_FONT_WEIGHT, 1) \
  K(u"FONT.WIDTH", GFKW_GRTEXT_FONT_WIDTH, 1) \
  K(u"FORMAT", GFKW_GRTEXT_FORMAT, 1) \
  K(u"TEXTCOLOR", GFKW_GRTEXT_TEXTCOLOR, 1)

/* Attributes of the groupbox statement. */
#define GF_KW_GROUPBOX(K, V) \
  GF_KW_OBJECT_SHARED(K, GROUPBOX) \
  GF_KW_OBJECT_PLACE(K, GROUPBOX) \
  K(u"BORDER", GFKW_GROUPBOX_BORDER, 1) \
  K(u"COLOR", GFKW_GROUPBOX_COLOR, 1) \
  K(u"RIGHTTOLEFT", GFKW_GROUPBOX_RIGHTTOLEFT, 1) \
  K(u"TEXT", GFKW_GROUPBOX_TEXT, 1)

/* Attributes of the line statement. */
#define GF_KW_LINE(K, V) \
  GF_KW_OBJECT_SHARED(K, LINE) \
  K(u"X1", GFKW_LINE_X1, 1) \
  K(u"X2", GFKW_LINE_X2, 1) \
  K(u"Y1", GFKW_LINE_Y1, 1) \
  K(u"Y2", GFKW_LINE_Y2, 1)

/* Attributes of the ole statement. */
#define GF_KW_OLE(K, V) \
  GF_KW_OBJECT_SHARED(K, OLE) \
  GF_KW_OBJECT_PLACE(K, OLE) \
  K(u"ACTIVATION", GFKW_OLE_ACTIVATION, 0) /* not listed */ \
  K(u"BINARYINDEX", GFKW_OLE_BINARYINDEX, 1) \
  K(u"BORDER", GFKW_OLE_BORDER, 1) \
  K(u"CLIENTNAME", GFKW_OLE_CLIENTNAME, 1) \
  K(u"CONTENTSALLOWED", GFKW_OLE_CONTENTSALLOWED, 1) \
  K(u"DISPLAYTYPE", GFKW_OLE_DISPLAYTYPE, 1) \
  K(u"GROUPBY", GFKW_OLE_GROUPBY, 1) \
  K(u"LINKUPDATEOPTIONS", GFKW_OLE_LINKUPDATEOPTIONS, 1) \
  K(u"RANGE", GFKW_OLE_RANGE, 1) \
  K(u"SIZETODISPLAY", GFKW_OLE_SIZETODISPLAY, 1) \
  K(u"TARGET", GFKW_OLE_TARGET, 1)

/* Attributes of the rectangle statement. */
#define GF_KW_RECTANGLE(K, V) \
  GF_KW_OBJECT_SHARED(K, RECT) \
  GF_KW_OBJECT_PLACE(K, RECT)

/* Attributes of the report statement. */
#define GF_KW_REPORT(K, V) \
  GF_KW_OBJECT_SHARED(K, REPORT) \
  GF_KW_OBJECT_PLACE(K, REPORT) \
  K(u"BORDER", GFKW_REPORT_BORDER, 1) \
  K(u"CRITERIA", GFKW_REPORT_CRITERIA, 1) \
  K(u"DATAOBJECT", GFKW_REPORT_DATAOBJECT, 1) \
  K(u"HEIGHT.AUTOSIZE", GFKW_REPORT_HEIGHT_AUTOSIZE, 1) \
  K(u"NEST_ARGUMENTS", GFKW_REPORT_NEST_ARGUMENTS, 1) \
  K(u"NEWPAGE", GFKW_REPORT_NEWPAGE, 1) \
  K(u"TRAIL_FOOTER", GFKW_REPORT_TRAIL_FOOTER, 1)

/* Attributes of the roundrectangle statement. */
#define GF_KW_ROUNDRECTANGLE(K, V) \
  GF_KW_OBJECT_SHARED(K, RRECT) \
  GF_KW_OBJECT_PLACE(K, RRECT) \
  K(u"ELLIPSEHEIGHT", GFKW_RRECT_ELLIPSEHEIGHT, 1) \
  K(u"ELLIPSEWIDTH", GFKW_RRECT_ELLIPSEWIDTH, 1)

/* Attributes of the tableblob statement. */
#define GF_KW_TABLEBLOB(K, V) \
  GF_KW_OBJECT_SHARED(K, TABLEBLOB) \
  GF_KW_OBJECT_PLACE(K, TABLEBLOB) \
  K(u"BORDER", GFKW_TABLEBLOB_BORDER, 1) \
  K(u"CLIENTNAME", GFKW_TABLEBLOB_CLIENTNAME, 1) \
  K(u"ID", GFKW_TABLEBLOB_ID, 1) \
  K(u"KEYCLAUSE", GFKW_TABLEBLOB_KEYCLAUSE, 1) \
  K(u"OLECLASS", GFKW_TABLEBLOB_OLECLASS, 1) \
  K(u"TABLE", GFKW_TABLEBLOB_TABLE, 1) \
  K(u"TEMPLATE", GFKW_TABLEBLOB_TEMPLATE, 1)

/* Attributes of the text statement. */
#define GF_KW_TEXT(K, V) \
  GF_KW_OBJECT_SHARED(K, TEXT) \
  GF_KW_OBJECT_PLACE(K, TEXT) \
  V(u"ACCENT", GFKW_TEXT_ACCENT, GFKW_TEXT_BORDER, 0) /* alias of BORDER, not listed */ \
  K(u"ALIGNMENT", GFKW_TEXT_ALIGNMENT, 1) \
  K(u"BORDER", GFKW_TEXT_BORDER, 1) \
  K(u"COLOR", GFKW_TEXT_COLOR, 1) \
  K(u"HEIGHT.AUTOSIZE", GFKW_TEXT_HEIGHT_AUTOSIZE, 1) \
  K(u"HTML.APPENDEDHTML", GFKW_TEXT_HTML_APPENDEDHTML, 1) \
  K(u"HTML.LINK", GFKW_TEXT_HTML_LINK, 1) \
  K(u"HTML.LINKARGS", GFKW_TEXT_HTML_LINKARGS, 1) \
  K(u"HTML.LINKTARGET", GFKW_TEXT_HTML_LINKTARGET, 1) \
  K(u"HTML.VALUEISHTML", GFKW_TEXT_HTML_VALUEISHTML, 1) \
  K(u"TEXT", GFKW_TEXT_TEXT, 1)

/* Every table: T(registry name, table, id enum, list), in the order of gfKeywordTables. */
#define GF_KEYWORD_TABLES(T) \
  T(u"statement", gfKwStatements, GFKwStatementsId, GF_KW_STATEMENTS) \
  T(u"gridform", gfKwGridform, GFKwGridformId, GF_KW_GRIDFORM) \
  T(u"table", gfKwTable, GFKwTableId, GF_KW_TABLE) \
  T(u"table column", gfKwTableColumn, GFKwTableColumnId, GF_KW_TABLE_COLUMN) \
  T(u"column types", gfKwColumnTypes, GFKwColumnTypesId, GF_KW_COLUMN_TYPES) \
  T(u"argument types", gfKwArgTypes, GFKwArgTypesId, GF_KW_ARG_TYPES) \
  T(u"method arguments", gfKwMethodArgs, GFKwMethodArgsId, GF_KW_METHOD_ARGS) \
  T(u"detail", gfKwDetail, GFKwDetailId, GF_KW_DETAIL) \
  T(u"header", gfKwHeader, GFKwHeaderId, GF_KW_HEADER) \
  T(u"footer", gfKwFooter, GFKwFooterId, GF_KW_FOOTER) \
  T(u"summary", gfKwSummary, GFKwSummaryId, GF_KW_SUMMARY) \
  T(u"group", gfKwGroup, GFKwGroupId, GF_KW_GROUP) \
  T(u"sparse", gfKwSparse, GFKwSparseId, GF_KW_SPARSE) \
  T(u"htmlgen", gfKwHtmlgen, GFKwHtmlgenId, GF_KW_HTMLGEN) \
  T(u"htmltable", gfKwHtmltable, GFKwHtmltableId, GF_KW_HTMLTABLE) \
  T(u"font", gfKwFont, GFKwFontId, GF_KW_FONT) \
  T(u"pen", gfKwPen, GFKwPenId, GF_KW_PEN) \
  T(u"brush", gfKwBrush, GFKwBrushId, GF_KW_BRUSH) \
  T(u"background", gfKwBackground, GFKwBackgroundId, GF_KW_BACKGROUND) \
  T(u"booleans", gfKwBooleans, GFKwBooleansId, GF_KW_BOOLEANS) \
  T(u"modify commands", gfKwModifyCommands, GFKwModifyCommandsId, GF_KW_MODIFY_COMMANDS) \
  T(u"export.xml", gfKwExportXml, GFKwExportXmlId, GF_KW_EXPORT_XML) \
  T(u"export.xml template", gfKwExportXmlTemplate, GFKwExportXmlTemplateId, \
    GF_KW_EXPORT_XML_TEMPLATE) \
  T(u"bitmap", gfKwBitmap, GFKwBitmapId, GF_KW_BITMAP) \
  T(u"button", gfKwButton, GFKwButtonId, GF_KW_BUTTON) \
  T(u"column", gfKwColumn, GFKwColumnId, GF_KW_COLUMN) \
  T(u"compute", gfKwCompute, GFKwComputeId, GF_KW_COMPUTE) \
  T(u"crosstab", gfKwCrosstab, GFKwCrosstabId, GF_KW_CROSSTAB) \
  T(u"ellipse", gfKwEllipse, GFKwEllipseId, GF_KW_ELLIPSE) \
  T(u"graph", gfKwGraph, GFKwGraphId, GF_KW_GRAPH) \
  T(u"graph text", gfKwGraphText, GFKwGraphTextId, GF_KW_GRAPH_TEXT) \
  T(u"groupbox", gfKwGroupbox, GFKwGroupboxId, GF_KW_GROUPBOX) \
  T(u"line", gfKwLine, GFKwLineId, GF_KW_LINE) \
  T(u"ole", gfKwOle, GFKwOleId, GF_KW_OLE) \
  T(u"rectangle", gfKwRectangle, GFKwRectangleId, GF_KW_RECTANGLE) \
  T(u"report", gfKwReport, GFKwReportId, GF_KW_REPORT) \
  T(u"roundrectangle", gfKwRoundrectangle, GFKwRoundrectangleId, GF_KW_ROUNDRECTANGLE) \
  T(u"tableblob", gfKwTableblob, GFKwTableblobId, GF_KW_TABLEBLOB) \
  T(u"text", gfKwText, GFKwTextId, GF_KW_TEXT)

/* The id enum of a list: the K ids in list order, then the V ids with their values. */
#define GF_KW_ENUM_K(text, id, listed) id,
#define GF_KW_ENUM_V(text, id, value, listed) id = value,
#define GF_KW_SKIP_K(text, id, listed)
#define GF_KW_SKIP_V(text, id, value, listed)
#define GF_KW_ENUM(title, table, type, LIST) \
  enum type : int16_t { LIST(GF_KW_ENUM_K, GF_KW_SKIP_V) LIST(GF_KW_SKIP_K, GF_KW_ENUM_V) };
GF_KEYWORD_TABLES(GF_KW_ENUM)

/* The tables, each sorted for gfKeywordLookup, and their counts (gfKwStatements and
 * gfKwStatementsCount, ...). */
#define GF_KW_DECLARE(title, table, type, LIST) \
  extern const GFKeywordEntry table[]; \
  extern const int16_t table##Count;
extern "C" {
GF_KEYWORD_TABLES(GF_KW_DECLARE)
}

#endif
