/* keywords.cpp - the keyword tables of the object syntax, each sorted for a case-insensitive
 * binary search, the registry that lists them, and the search itself. */
#include "model/keywords.h"

#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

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


/* ---- The tables ----------------------------------------------------------------------------
 * Each is made from its list in keywords.h: the list's lines as they stand, then the same rows
 * sorted by gfKeywordOrder, all when this file compiles. The table is initialised one element
 * per list line; the element of the line at place i is the sorted row at place i, found through
 * the line's id, whose enum type names the table. */

namespace {

/* The rows of list in ascending gfKeywordOrder (an insertion sort: the lists are short and
 * mostly in order). */
template <size_t N>
constexpr std::array<GFKeywordEntry, N> sortedRows(const GFKeywordEntry (&list)[N]) {
  std::array<GFKeywordEntry, N> rows{};
  for (size_t i = 0; i < N; i++) {
    size_t j = i;
    for (; j > 0 && gfKeywordOrder(list[i].keyword, rows[j - 1].keyword) < 0; j--) rows[j] = rows[j - 1];
    rows[j] = list[i];
  }
  return rows;
}

}  // namespace

/* A table's list and its sorted rows, by the enum type of its ids. */
template <typename Id>
struct GFKeywordRows;

namespace {

/* The sorted row at the place that the line of keyword has in its list. */
template <typename Id>
constexpr GFKeywordEntry sortedRowAt(const WCHAR* keyword) {
  const auto& list = GFKeywordRows<Id>::list;
  for (size_t i = 0; i < std::size(list); i++)
    if (gfKeywordOrder(list[i].keyword, keyword) == 0) return GFKeywordRows<Id>::rows[i];
  return {};  /* not reached: every keyword is on a line of its list */
}

}  // namespace

#define GF_KW_ROW_K(text, id, listed) {text, id, listed},
#define GF_KW_ROW_V(text, id, value, listed) {text, id, listed},
#define GF_KW_SORTED_K(text, id, listed) sortedRowAt<decltype(id)>(text),
#define GF_KW_SORTED_V(text, id, value, listed) sortedRowAt<decltype(id)>(text),
#define GF_KW_DEFINE(title, table, type, LIST) \
  template <> \
  struct GFKeywordRows<type> { \
    static constexpr GFKeywordEntry list[] = {LIST(GF_KW_ROW_K, GF_KW_ROW_V)}; \
    static constexpr std::array<GFKeywordEntry, std::size(list)> rows = sortedRows(list); \
  }; \
  constexpr GFKeywordEntry table[] = {LIST(GF_KW_SORTED_K, GF_KW_SORTED_V)}; \
  const int16_t table##Count = COUNT_OF(table); \
  static_assert(gfKeywordTableSorted(table, COUNT_OF(table)), \
                #table " is out of order or has a keyword twice");
GF_KEYWORD_TABLES(GF_KW_DEFINE)

#define GF_KW_REGISTRY_ROW(title, table, type, LIST) {title, table, COUNT_OF(table)},
const GFKeywordTableInfo gfKeywordTables[] = {GF_KEYWORD_TABLES(GF_KW_REGISTRY_ROW)};
const int16_t gfKeywordTableCount = COUNT_OF(gfKeywordTables);

/* ---- Indexed lookup --------------------------------------------------------------------------
 * Every registered table also gets, made once on first use, its keywords folded to lower case
 * in one block and grouped by length, first and last unit: a lookup goes straight to the
 * keywords of that length that begin and end alike (rarely more than one) and compares the
 * text with each as it stands (keywords are mostly written in lower case), folding unit by
 * unit only when that differs. Folding is the one lstrcmpiW does, so both searches find the
 * same entries. A table not in the registry, or looked up with another count, is searched
 * sorted. */

namespace {

/* lstrcmpiW's folding, with ASCII done here. */
inline WCHAR fold(WCHAR c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? (WCHAR)(c + 0x20) : c;
  return qx_tolowerW(c);
}

/* The bucket of a keyword of length units whose folded first and last units are given, in
 * a table of mask + 1 buckets. */
inline size_t bucket_of(size_t length, WCHAR first, WCHAR last, size_t mask) {
  return (length * 61 + (size_t)first * 7 + last) & mask;
}

/* A keyword in its bucket: where its folded units stand in the block, how many, its id. */
struct FoldedKey {
  uint32_t at;
  uint16_t length;
  int16_t id;
};

struct IndexedTable {
  const GFKeywordEntry* entries = nullptr;
  int16_t count = 0;
  size_t longest = 0;                   /* units of the longest keyword */
  size_t mask = 0;                      /* buckets - 1; a power of two, at least 4 per keyword */
  std::u16string units;                 /* every keyword folded, one after another */
  std::vector<uint16_t> bucket_start;   /* first place in keys of each bucket, and the end */
  std::vector<FoldedKey> keys;          /* the keywords grouped by bucket */
  std::once_flag made;                  /* the index is made at the table's first lookup */
  std::atomic<bool> ready{false};

  void make() {
    std::vector<FoldedKey> folded;
    for (int16_t e = 0; e < count; e++) {
      FoldedKey key{(uint32_t)units.size(), 0, entries[e].id};
      for (const WCHAR* k = entries[e].keyword; *k; k++) units += fold(*k);
      key.length = (uint16_t)(units.size() - key.at);
      if (key.length > longest) longest = key.length;
      folded.push_back(key);
    }
    size_t buckets = 16;
    while (buckets < (size_t)count * 4) buckets *= 2;
    mask = buckets - 1;
    auto bucket = [&](const FoldedKey& k) {
      return bucket_of(k.length, units[k.at], units[k.at + k.length - 1], mask);
    };
    std::vector<uint16_t> sizes(buckets, 0);
    for (const FoldedKey& k : folded)
      if (k.length) sizes[bucket(k)]++;
    bucket_start.assign(buckets + 1, 0);
    for (size_t b = 0; b < buckets; b++) bucket_start[b + 1] = (uint16_t)(bucket_start[b] + sizes[b]);
    keys.assign(bucket_start[buckets], FoldedKey{});
    std::vector<uint16_t> next(bucket_start.begin(), bucket_start.end() - 1);
    for (const FoldedKey& k : folded)   /* in table order: the first of equal keywords wins */
      if (k.length) keys[next[bucket(k)]++] = k;
    ready.store(true, std::memory_order_release);
  }
};

/* Every registered table by the address of its entries. */
struct IndexedTables {
  std::vector<IndexedTable> tables;
  std::vector<IndexedTable*> by_entries;   /* open addressing on the entries' address */

  static size_t spot(const GFKeywordEntry* entries, size_t mask) {
    return ((uintptr_t)entries / sizeof(GFKeywordEntry)) * 0x9E3779B1u & mask;
  }

  IndexedTables() : tables((size_t)gfKeywordTableCount) {
    size_t places = 16;
    while (places < tables.size() * 4) places *= 2;
    by_entries.assign(places, nullptr);
    for (int16_t t = 0; t < gfKeywordTableCount; t++) {
      IndexedTable& h = tables[(size_t)t];
      h.entries = gfKeywordTables[t].entries;
      h.count = gfKeywordTables[t].count;
      size_t at = spot(h.entries, places - 1);
      while (by_entries[at]) at = (at + 1) & (places - 1);
      by_entries[at] = &h;
    }
  }
};

const IndexedTable* indexed_table(const GFKeywordEntry* table, int16_t count) {
  static IndexedTables all;
  size_t mask = all.by_entries.size() - 1;
  for (size_t at = IndexedTables::spot(table, mask); all.by_entries[at]; at = (at + 1) & mask) {
    IndexedTable* h = all.by_entries[at];
    if (h->entries != table) continue;
    if (h->count != count) return nullptr;
    if (!h->ready.load(std::memory_order_acquire)) std::call_once(h->made, [h] { h->make(); });
    return h;
  }
  return nullptr;
}

/* The id of the keyword equal to the length units at text, folded, or -1. */
int16_t search_indexed(const WCHAR* text, size_t length, const IndexedTable& h) {
  if (length == 0 || length > h.longest) return -1;
  size_t b = bucket_of(length, fold(text[0]), fold(text[length - 1]), h.mask);
  const WCHAR* units = h.units.data();
  for (uint16_t k = h.bucket_start[b], end = h.bucket_start[b + 1]; k < end; k++) {
    const FoldedKey& key = h.keys[k];
    if (key.length != length) continue;   /* buckets are shared: lengths may differ */
    const WCHAR* folded = units + key.at;
    if (memcmp(text, folded, length * sizeof(WCHAR)) == 0) return key.id;
    size_t i = 0;   /* not as they stand: folded unit by unit */
    while (i < length && fold(text[i]) == folded[i]) i++;
    if (i == length) return key.id;
  }
  return -1;
}

int16_t lookup(const WCHAR* text, int32_t length, const GFKeywordEntry* table, int16_t count) {
  if (text == nullptr || table == nullptr) return -1;
  const IndexedTable* h = indexed_table(table, count);
  if (!h) {
    if (length < 0) return searchSorted(text, table, count);
    std::u16string copy(text, (size_t)length);   /* the sorted search reads to a zero */
    if (copy.find(u'\0') != std::u16string::npos) return -1;
    return searchSorted(copy.c_str(), table, count);
  }
  if (length < 0) {
    length = 0;
    while (text[length])
      if ((size_t)++length > h->longest) return -1;   /* longer than every keyword */
  }
  return search_indexed(text, (size_t)length, *h);
}

}  // namespace

int16_t gfKeywordLookup(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  return lookup(text, -1, table, count);
}

int16_t gfKeywordLookupN(const WCHAR* text, int32_t length, const GFKeywordEntry* table,
                         int16_t count) {
  return lookup(text, length < 0 ? 0 : length, table, count);
}

int16_t gfKeywordFind(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  return lookup(text, -1, table, count);
}
