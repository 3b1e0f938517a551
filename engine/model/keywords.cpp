/* keywords.cpp - the keyword tables of the object syntax, each sorted for a case-insensitive
 * binary search, the registry that lists them, and the search itself. */
#include "model/keywords.h"

#include <array>
#include <atomic>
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

/* ---- Hashed lookup ---------------------------------------------------------------------------
 * Every registered table also gets a hash of its keywords folded to lower case, made once on
 * first use; a lookup folds the text once and probes it, instead of folding both texts on
 * every comparison of the binary search. Folding is the one lstrcmpiW does, unit by unit, so
 * both searches find the same entries. A table not in the registry, or looked up with another
 * count, is searched sorted. */

namespace {

/* FNV-1a over the folded units. */
uint32_t hash_units(const WCHAR* units, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; i++) h = (h ^ units[i]) * 16777619u;
  return h;
}

struct HashedTable {
  const GFKeywordEntry* entries = nullptr;
  int16_t count = 0;
  size_t longest = 0;                   /* units of the longest keyword */
  std::vector<std::u16string> folded;   /* each keyword folded, by entry */
  std::vector<int16_t> slots;           /* entry + 1, or 0; a power of two long */
  std::once_flag made;                  /* the hash is made at the table's first lookup */
  std::atomic<bool> ready{false};

  void make() {
    size_t size = 8;
    while (size < (size_t)count * 2) size *= 2;
    slots.assign(size, 0);
    for (int16_t e = 0; e < count; e++) {
      std::u16string f;
      for (const WCHAR* k = entries[e].keyword; *k; k++) f += qx_tolowerW(*k);
      if (f.size() > longest) longest = f.size();
      size_t at = hash_units(f.data(), f.size()) & (size - 1);
      while (slots[at]) at = (at + 1) & (size - 1);
      slots[at] = (int16_t)(e + 1);
      folded.push_back(std::move(f));
    }
    ready.store(true, std::memory_order_release);
  }
};

/* Every registered table by the address of its entries. */
struct HashedTables {
  std::vector<HashedTable> tables;
  std::vector<HashedTable*> by_entries;   /* open addressing on the entries' address */

  static size_t spot(const GFKeywordEntry* entries, size_t mask) {
    return ((uintptr_t)entries / sizeof(GFKeywordEntry)) * 0x9E3779B1u & mask;
  }

  HashedTables() : tables((size_t)gfKeywordTableCount) {
    size_t places = 16;
    while (places < tables.size() * 4) places *= 2;
    by_entries.assign(places, nullptr);
    for (int16_t t = 0; t < gfKeywordTableCount; t++) {
      HashedTable& h = tables[(size_t)t];
      h.entries = gfKeywordTables[t].entries;
      h.count = gfKeywordTables[t].count;
      size_t at = spot(h.entries, places - 1);
      while (by_entries[at]) at = (at + 1) & (places - 1);
      by_entries[at] = &h;
    }
  }
};

const HashedTable* hashed_table(const GFKeywordEntry* table, int16_t count) {
  static HashedTables all;
  size_t mask = all.by_entries.size() - 1;
  for (size_t at = HashedTables::spot(table, mask); all.by_entries[at]; at = (at + 1) & mask) {
    HashedTable* h = all.by_entries[at];
    if (h->entries != table) continue;
    if (h->count != count) return nullptr;
    if (!h->ready.load(std::memory_order_acquire)) std::call_once(h->made, [h] { h->make(); });
    return h;
  }
  return nullptr;
}

/* lstrcmpiW's folding, with ASCII done here. */
inline WCHAR fold(WCHAR c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? (WCHAR)(c + 0x20) : c;
  return qx_tolowerW(c);
}

int16_t search_hashed(const WCHAR* text, const HashedTable& h) {
  WCHAR folded[64];
  size_t length = 0;
  uint32_t code = 2166136261u;  /* hash_units over the folded units, as they are folded */
  for (; text[length]; length++) {
    if (length >= h.longest) return -1;              /* longer than every keyword */
    WCHAR c = fold(text[length]);
    folded[length] = c;
    code = (code ^ c) * 16777619u;
  }
  size_t mask = h.slots.size() - 1;
  for (size_t at = code & mask; h.slots[at]; at = (at + 1) & mask) {
    int16_t e = (int16_t)(h.slots[at] - 1);
    const std::u16string& k = h.folded[(size_t)e];
    if (k.size() == length && std::char_traits<char16_t>::compare(k.data(), folded, length) == 0)
      return h.entries[e].id;
  }
  return -1;
}

int16_t lookup(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  if (text == nullptr || table == nullptr) return -1;
  const HashedTable* h = hashed_table(table, count);
  return h && h->longest < 64 ? search_hashed(text, *h) : searchSorted(text, table, count);
}

}  // namespace

int16_t gfKeywordLookup(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  return lookup(text, table, count);
}

int16_t gfKeywordFind(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  return lookup(text, table, count);
}
