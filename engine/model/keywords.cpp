/* keywords.cpp - the keyword tables of the object syntax, each sorted for a case-insensitive
 * binary search, the registry that lists them, and the search itself. */
#include "model/keywords.h"

#define COUNT_OF(a) ((int16_t)(sizeof(a) / sizeof((a)[0])))

/* Binary search of text in table[0..count-1] sorted in lstrcmpiW order. Only the sign of the
 * compare steers the search, so no size of difference that lstrcmpiW may answer can turn a
 * "below" into an "above". Answers the id of the matching entry or -1. */
static int16_t searchSorted(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  if (text == nullptr || table == nullptr) return -1;
  int low = 0;
  int high = count - 1; /* count < 1: the range is empty from the start */
  while (high >= low) {
    int middle = (low + high) / 2;
    int order = lstrcmpiW(text, table[middle].keyword);
    if (order < 0)
      high = middle - 1;
    else if (order > 0)
      low = middle + 1;
    else
      return table[middle].id;
  }
  return -1;
}

int16_t gfKeywordLookup(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  return searchSorted(text, table, count);
}

int16_t gfKeywordFind(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  return searchSorted(text, table, count);
}

/* ---- The tables ----------------------------------------------------------------------------
 * Each is made from its list in keywords.h; the rows are the list's lines in order. */

#define GF_KW_ROW_K(text, id, listed) {text, id, listed},
#define GF_KW_ROW_V(text, id, value, listed) {text, id, listed},
#define GF_KW_DEFINE(title, table, type, LIST) \
  constexpr GFKeywordEntry table[] = {LIST(GF_KW_ROW_K, GF_KW_ROW_V)}; \
  const int16_t table##Count = COUNT_OF(table); \
  static_assert(gfKeywordTableSorted(table, COUNT_OF(table)), #table " is out of order");
GF_KEYWORD_TABLES(GF_KW_DEFINE)

#define GF_KW_REGISTRY_ROW(title, table, type, LIST) {title, table, COUNT_OF(table)},
const GFKeywordTableInfo gfKeywordTables[] = {GF_KEYWORD_TABLES(GF_KW_REGISTRY_ROW)};
const int16_t gfKeywordTableCount = COUNT_OF(gfKeywordTables);
