/* keywords.cpp - the keyword tables of the object syntax, each sorted for a case-insensitive
 * binary search, the registry that lists them, and the search itself. */
#include "model/keywords.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

/* ---- The perfect hash ------------------------------------------------------------------------ */

namespace {

constexpr uint32_t kBucketMix = 0x9E3779B1u;
constexpr uint32_t kSlotMix = 0x85EBCA6Bu;
constexpr uint64_t kWordMix = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr int32_t kLongest = GFKeywordSet::kLongest;

/* An ASCII unit folded to lower case as lstrcmpiW folds it. */
constexpr uint32_t fold_ascii(uint32_t c) { return c + ((uint32_t)(c - u'A' < 26u) << 5); }

static_assert(std::endian::native == std::endian::little, "words are read lowest byte first");

/* n bytes at p (1 to 8) as a word, the first byte lowest, the bytes above the n zero; no
 * byte outside the n is read. */
inline uint64_t load_bytes(const uint8_t* p, int32_t n) {
  if (n >= 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
  }
  if (n >= 4) {   /* two loads of four that overlap where n < 8 */
    uint32_t low, high;
    memcpy(&low, p, 4);
    memcpy(&high, p + n - 4, 4);
    return (uint64_t)low | ((uint64_t)high << (8 * (n - 4)));
  }
  return (uint64_t)p[0] | ((uint64_t)p[n >> 1] << (8 * (n >> 1))) | ((uint64_t)p[n - 1] << (8 * (n - 1)));
}

/* A word of ASCII bytes with A-Z folded to a-z: a byte's high bit is set by adding 0x3F
 * from 'A' up and by adding 0x25 from past 'Z' up; no byte below 0x80 carries over. */
inline uint64_t fold_word(uint64_t w) {
  uint64_t letters = (w + 0x3F3F3F3F3F3F3F3Full) & ~(w + 0x2525252525252525ull) & kHighBits;
  return w | (letters >> 2);
}

/* 8 bytes at p as a word, the first byte lowest. */
inline uint64_t load8(const uint8_t* p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return w;
}

/* The 8 UTF-16 units at a and the 8 at b narrowed to their bytes and folded as fold_word folds
 * them: a's in the low word, b's in the high word, the first unit lowest; false when a unit of
 * either is 0x80 or above. */
inline bool narrow16(const WCHAR* a, const WCHAR* b, uint64_t* low, uint64_t* high) {
#ifdef __SSE2__
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  /* a unit from 0x80 up gets its top bit set by a saturating add, no other does */
  __m128i top = _mm_adds_epu16(_mm_or_si128(x, y), _mm_set1_epi16(0x7F80));
  if (_mm_movemask_epi8(top) & 0xAAAA) return false;
  __m128i bytes = _mm_packus_epi16(x, y);
  /* bytes below 0x80 from here: signed compares pick out A-Z */
  __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), bytes));
  bytes = _mm_or_si128(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
  *low = (uint64_t)_mm_cvtsi128_si64(bytes);
  *high = (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes));
  return true;
#else
  constexpr uint64_t kUnitHigh = 0xFF80FF80FF80FF80ull;
  auto pack4 = [](uint64_t u) {   /* four units below 0x100 to four bytes */
    u = (u | (u >> 8)) & 0x0000FFFF0000FFFFull;
    return (u | (u >> 16)) & 0xFFFFFFFFull;
  };
  uint64_t u[4];
  memcpy(&u[0], a, 8);
  memcpy(&u[1], a + 4, 8);
  memcpy(&u[2], b, 8);
  memcpy(&u[3], b + 4, 8);
  if ((u[0] | u[1] | u[2] | u[3]) & kUnitHigh) return false;
  *low = fold_word(pack4(u[0]) | (pack4(u[1]) << 32));
  *high = fold_word(pack4(u[2]) | (pack4(u[3]) << 32));
  return true;
#endif
}

/* n UTF-16 units at p (1 to 8), each below 0x80, as the word load_bytes makes of their bytes,
 * folded; false when a unit is 0x80 or above. No unit outside the n is read. */
inline bool narrow_short(const WCHAR* p, int32_t n, uint64_t* word) {
  if (n >= 4) {   /* four units at the start and four at the end, overlapping where n < 8 */
    uint64_t low, high;
    if (n == 8) return narrow16(p, p, word, &high);
#ifdef __SSE2__
    memcpy(&low, p, 8);
    memcpy(&high, p + n - 4, 8);
    __m128i x = _mm_set_epi64x((long long)high, (long long)low);
    if (_mm_movemask_epi8(_mm_adds_epu16(x, _mm_set1_epi16(0x7F80))) & 0xAAAA) return false;
    uint64_t bytes = (uint64_t)_mm_cvtsi128_si64(_mm_packus_epi16(x, x));
    *word = fold_word((bytes & 0xFFFFFFFFull) | ((bytes >> 32) << (8 * (n - 4))));
    return true;
#else
    constexpr uint64_t kUnitHigh = 0xFF80FF80FF80FF80ull;
    auto pack4 = [](uint64_t u) {
      u = (u | (u >> 8)) & 0x0000FFFF0000FFFFull;
      return (u | (u >> 16)) & 0xFFFFFFFFull;
    };
    memcpy(&low, p, 8);
    memcpy(&high, p + n - 4, 8);
    if ((low | high) & kUnitHigh) return false;
    *word = fold_word(pack4(low) | (pack4(high) << (8 * (n - 4))));
    return true;
#endif
  }
  uint32_t first = p[0], middle = p[n >> 1], last = p[n - 1];
  if ((first | middle | last) >= 0x80) return false;
  *word = fold_word((uint64_t)first | ((uint64_t)middle << (8 * (n >> 1))) | ((uint64_t)last << (8 * (n - 1))));
  return true;
}

/* A set's hash of a name of length bytes folded into words, where start is the set's (its
 * seed's): every word mixed in turn, then the high half folded onto the low. */
constexpr uint64_t start_of(uint32_t seed) { return (uint64_t)seed * kWordMix; }
constexpr uint64_t mix_word(uint64_t h, uint64_t w) { return (h ^ w) * kWordMix; }
constexpr uint32_t hash_end(uint64_t h) { return (uint32_t)(h >> 32) ^ (uint32_t)h; }

/* Folds the length bytes at name (ASCII, at most kLongest) into words (zero after the last
 * byte) and answers their hash from start; false for a byte from 0x80 up. */
inline bool hash_words(uint64_t start, const uint8_t* name, int32_t length, uint64_t* words,
                       uint32_t* hash) {
  uint64_t h = start ^ (uint64_t)length;
  uint64_t high = 0;
  int32_t k = 0;
  for (int32_t i = 0; i < length; i += 8, k++) {
    uint64_t w = load_bytes(name + i, length - i < 8 ? length - i : 8);
    high |= w;
    w = fold_word(w);
    words[k] = w;
    h = mix_word(h, w);
  }
  *hash = hash_end(h);
  return (high & kHighBits) == 0;
}

constexpr int32_t words_of(int32_t length) { return (length + 7) / 8; }

/* ---- Placing a set: the same steps when this file compiles (the registered tables) and at
 * run time (GFKeywordHash). */

/* A keyword to place: its length folded bytes at keys + at, and its code. */
struct PlaceKey {
  uint32_t at, length;
  int32_t code;
};

/* A set placed: what its GFKeywordSet reads. */
struct Placement {
  uint32_t seed = 0, bucket_shift = 32, slot_shift = 32;
  std::vector<uint16_t> displacement;
  std::vector<uint16_t> slots;
  std::vector<GFKeywordSet::Entry> entries;
  std::vector<uint64_t> words;
};

/* The words of a folded keyword (the first byte lowest, zero after the last) and their hash
 * under seed: what hash_words makes of the keyword in any case. */
constexpr uint32_t folded_words(uint32_t seed, const char* folded, uint32_t length, uint64_t* words) {
  uint64_t h = start_of(seed) ^ (uint64_t)length;
  for (uint32_t i = 0, k = 0; i < length; i += 8, k++) {
    uint64_t w = 0;
    if (!std::is_constant_evaluated())   /* at run time: the bytes a word at a time */
      w = load_bytes(reinterpret_cast<const uint8_t*>(folded) + i, length - i < 8 ? length - i : 8);
    else
      for (uint32_t j = 0; j < 8 && i + j < length; j++) w |= (uint64_t)(uint8_t)folded[i + j] << (8 * j);
    words[k] = w;
    h = mix_word(h, w);
  }
  return hash_end(h);
}

constexpr uint32_t bits_for(size_t at_least) {
  uint32_t bits = 1;
  while (((size_t)1 << bits) < at_least) bits++;
  return bits;
}

/* A vector of n copies of value, and a copy of [from, to), made by appends: clang does not
 * evaluate the standard library's fills and copies into fresh storage at compile time, and
 * the registered tables are placed there. */
template <typename T>
constexpr std::vector<T> filled(size_t n, T value) {
  std::vector<T> v;
  v.reserve(n);
  for (size_t i = 0; i < n; i++) v.push_back(value);
  return v;
}
template <typename T>
constexpr std::vector<T> copied(const T* from, const T* to) {
  std::vector<T> v;
  v.reserve((size_t)(to - from));
  for (; from != to; from++) v.push_back(*from);
  return v;
}

/* Places the n keywords of added (no two equal) into out: a seed under which no two share a
 * full hash, then buckets of about two keywords in slots for about four times as many, the
 * largest buckets first, each moved by the first displacement that finds every one of its
 * keywords a free slot. False when no seed and size up to four times larger places them. */
constexpr bool place(const char* keys, const PlaceKey* added, size_t n, Placement& out) {
  if (n + 1 > 0xFFFF) return false;   /* entries are reached through 16 bits */
  std::vector<uint32_t> hashes = filled<uint32_t>(n, 0), sorted, bucket_of = filled<uint32_t>(n, 0),
                        members = filled<uint32_t>(n, 0), starts, order, next, at;
  for (uint32_t seed = 1; seed < 64; seed++) {
    /* entry 0 is the empty one; keyword i is entry i + 1 */
    std::vector<GFKeywordSet::Entry> entries = filled(n + 1, GFKeywordSet::Entry{{0, 0}, 0, 0, -1});
    std::vector<uint64_t> words;
    for (size_t i = 0; i < n; i++) {
      uint64_t w[words_of(kLongest)] = {};
      hashes[i] = folded_words(seed, keys + added[i].at, added[i].length, w);
      entries[i + 1] = GFKeywordSet::Entry{{w[0], w[1]}, (uint16_t)added[i].length, (uint16_t)words.size(),
                                           added[i].code};
      for (int32_t k = 2; k < words_of((int32_t)added[i].length); k++) words.push_back(w[k]);
    }
    if (words.size() > 0xFFFF) return false;   /* places in words are 16 bits */
    sorted = copied(hashes.data(), hashes.data() + n);   /* equal full hashes can share no slot: reseed */
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;
    for (uint32_t grow = 0; grow < 3; grow++) {
      uint32_t bucket_bits = bits_for(n / 2 + 1), slot_bits = bits_for(2 * n + 2) + grow;
      uint32_t bucket_shift = 32 - bucket_bits, slot_shift = 32 - slot_bits;
      size_t bucket_count = (size_t)1 << bucket_bits;
      /* the keys of each bucket, in the order added, at starts[b] .. starts[b + 1] of members */
      starts = filled<uint32_t>(bucket_count + 1, 0);
      for (size_t i = 0; i < n; i++) {
        bucket_of[i] = (hashes[i] * kBucketMix) >> bucket_shift;
        starts[bucket_of[i] + 1]++;
      }
      size_t largest = 0;
      for (size_t b = 0; b < bucket_count; b++) {
        largest = std::max<size_t>(largest, starts[b + 1]);
        starts[b + 1] += starts[b];
      }
      next = copied(starts.data(), starts.data() + bucket_count);   /* the next free place of each bucket */
      for (size_t i = 0; i < n; i++) members[next[bucket_of[i]]++] = (uint32_t)i;
      auto size_of = [&](uint32_t b) { return starts[b + 1] - starts[b]; };
      order.clear();   /* the buckets that hold keywords, largest first, equal sizes in order */
      for (size_t size = largest; size > 0; size--)
        for (uint32_t b = 0; b < bucket_count; b++)
          if (size_of(b) == size) order.push_back(b);
      std::vector<uint16_t> slots = filled<uint16_t>((size_t)1 << slot_bits, 0);
      std::vector<uint8_t> taken = filled<uint8_t>(slots.size(), 0);
      std::vector<uint16_t> displacement = filled<uint16_t>(bucket_count, 0);
      at = filled<uint32_t>(largest, 0);
      bool placed = true;
      for (uint32_t b : order) {
        const uint32_t* first = members.data() + starts[b];
        size_t size = size_of(b);
        bool found = false;
        for (uint32_t d = 0; d < 65536 && !found; d++) {
          found = true;
          for (size_t m = 0; m < size && found; m++) {
            at[m] = ((hashes[first[m]] ^ d) * kSlotMix) >> slot_shift;
            if (taken[at[m]]) found = false;
            for (size_t o = 0; o < m && found; o++)
              if (at[o] == at[m]) found = false;
          }
          if (found) displacement[b] = (uint16_t)d;
        }
        if (!found) {
          placed = false;
          break;
        }
        for (size_t m = 0; m < size; m++) {
          taken[at[m]] = 1;
          slots[at[m]] = (uint16_t)(first[m] + 1);
        }
      }
      if (!placed) continue;
      out.seed = seed;
      out.bucket_shift = bucket_shift;
      out.slot_shift = slot_shift;
      out.displacement = std::move(displacement);
      out.slots = std::move(slots);
      out.entries = std::move(entries);
      out.words = std::move(words);
      return true;
    }
  }
  return false;
}

}  // namespace

/* A folded keyword's place in the index of those added (its words mixed as a set's hash
 * mixes them). */
static uint32_t index_hash(const char* folded, uint32_t length) {
  uint64_t h = length;
  for (uint32_t i = 0; i < length; i += 8)
    h = mix_word(h, load_bytes(reinterpret_cast<const uint8_t*>(folded) + i, length - i < 8 ? length - i : 8));
  return hash_end(h);
}

bool GFKeywordHash::add(const GFKeywordEntry* table, int16_t count, int32_t base) {
  for (int16_t e = 0; e < count; e++) {
    const WCHAR* k = table[e].keyword;
    char folded[kLongest];
    uint32_t at = (uint32_t)keys_.size(), length = 0;
    while (k[length])
      if (++length > (uint32_t)kLongest) return false;
    if (length == 0) continue;
    if (length >= 8) {   /* eight units at a time, the last eight overlapping those before */
      for (uint32_t i = 0; i < length; i += 8) {
        uint32_t from = i + 8 <= length ? i : length - 8;
        uint64_t w, unused;
        if (!narrow16(k + from, k + from, &w, &unused)) return false;
        memcpy(folded + from, &w, 8);
      }
    } else {
      for (uint32_t i = 0; i < length; i++) {
        if (k[i] >= 0x80) return false;
        folded[i] = (char)fold_ascii(k[i]);
      }
    }
    if (at + length > 0xFFFF) return false;   /* places in keys_ are 16 bits */
    if (2 * (added_.size() + 1) > index_.size()) {   /* kept at most half full */
      /* first made for an object type's keywords and groups, a few hundred */
      std::vector<int32_t> larger(index_.empty() ? 1024 : 2 * index_.size(), -1);
      for (size_t i = 0; i < added_.size(); i++) {
        size_t p = index_hash(keys_.data() + added_[i].at, added_[i].length) & (larger.size() - 1);
        while (larger[p] >= 0) p = (p + 1) & (larger.size() - 1);
        larger[p] = (int32_t)i;
      }
      index_ = std::move(larger);
    }
    /* the first of equal keywords keeps its code */
    size_t p = index_hash(folded, length) & (index_.size() - 1);
    bool there = false;
    for (; index_[p] >= 0 && !there; p = (p + 1) & (index_.size() - 1)) {
      const Key& other = added_[(size_t)index_[p]];
      there = other.length == length && memcmp(keys_.data() + other.at, folded, length) == 0;
    }
    if (there) continue;
    index_[p] = (int32_t)added_.size();
    keys_.append(folded, length);
    added_.push_back(Key{at, length, base + table[e].id});
    if ((int32_t)length > longest_) longest_ = (int32_t)length;
  }
  return true;
}

bool GFKeywordHash::make() {
  std::vector<PlaceKey> keys(added_.size());
  for (size_t i = 0; i < added_.size(); i++) keys[i] = PlaceKey{added_[i].at, added_[i].length, added_[i].code};
  Placement placed;
  if (!place(keys_.data(), keys.data(), keys.size(), placed)) return false;
  displacement_ = std::move(placed.displacement);
  slots_ = std::move(placed.slots);
  entries_ = std::move(placed.entries);
  words_ = std::move(placed.words);
  set_ = GFKeywordSet(start_of(placed.seed), placed.bucket_shift, placed.slot_shift, longest_,
                      displacement_.data(), slots_.data(), entries_.data(), words_.data());
  return true;
}

/* The one entry a name of this hash can be: the empty one, or a keyword to compare. */
inline const GFKeywordSet::Entry& GFKeywordSet::entry_of(uint32_t hash) const {
  uint32_t b = (hash * kBucketMix) >> bucket_shift_;
  return entries_[slots_[((hash ^ displacement_[b]) * kSlotMix) >> slot_shift_]];
}

/* The code of a name of 16 bytes or fewer, given its words (the second 0 for 8 or fewer). */
static inline int32_t code_if(const GFKeywordSet::Entry& e, uint64_t w0, uint64_t w1, int32_t length) {
  return ((e.head[0] ^ w0) | (e.head[1] ^ w1) | (uint64_t)(e.length ^ (uint32_t)length)) ? -1 : e.code;
}

int32_t GFKeywordSet::find_long(const uint64_t* words, int32_t length) const {
  uint64_t h = start_ ^ (uint64_t)length;
  for (int32_t k = 0; k < words_of(length); k++) h = mix_word(h, words[k]);
  const Entry& e = entry_of(hash_end(h));
  if (code_if(e, words[0], words[1], length) < 0) return -1;
  const uint64_t* rest = words_ + e.at;
  for (int32_t k = 2; k < words_of(length); k++)
    if (rest[k - 2] != words[k]) return -1;
  return e.code;
}

inline int32_t GFKeywordSet::find_words(const uint64_t* words, int32_t length, uint32_t hash) const {
  if (length > 16) return find_long(words, length);
  return code_if(entry_of(hash), words[0], length > 8 ? words[1] : 0, length);
}

int32_t GFKeywordSet::find(const uint8_t* name, int32_t length) const {
  if ((uint32_t)(length - 1) >= (uint32_t)longest_) return -1;   /* also for 0 and below */
  if (length <= 8) {   /* most keywords: one word, as hash_words makes it */
    uint64_t w = load_bytes(name, length);
    if (w & kHighBits) return -1;   /* bytes of ASCII only */
    w = fold_word(w);
    return code_if(entry_of(hash_end(mix_word(start_ ^ (uint64_t)length, w))), w, 0, length);
  }
  if (length <= 16) {   /* most of the others ("font.height", "background.color"): two words */
    uint64_t w0 = load8(name), w1 = load8(name + length - 8) >> (8 * (16 - length));
    if ((w0 | w1) & kHighBits) return -1;
    w0 = fold_word(w0);
    w1 = fold_word(w1);
    uint64_t h = mix_word(mix_word(start_ ^ (uint64_t)length, w0), w1);
    return code_if(entry_of(hash_end(h)), w0, w1, length);
  }
  return find_bytes_long(name, length);
}

[[gnu::noinline]] int32_t GFKeywordSet::find_bytes_long(const uint8_t* name, int32_t length) const {
  uint64_t words[words_of(kLongest)];
  int32_t k = 0;
  uint64_t high = 0;
  for (int32_t i = 0; i < length; i += 8, k++) {   /* the last word read from the last 8 bytes */
    uint64_t w = length - i >= 8 ? load8(name + i) : load8(name + length - 8) >> (8 * (8 - (length - i)));
    high |= w;
    words[k] = fold_word(w);
  }
  if (high & kHighBits) return -1;
  return find_long(words, length);
}

int32_t GFKeywordSet::find(const WCHAR* name, int32_t length) const {
  if ((uint32_t)(length - 1) >= (uint32_t)longest_) return -1;   /* also for 0 and below */
  /* Units below 0x80 are narrowed to their bytes (a zero unit matches nothing: no keyword
   * holds a zero byte); a name with a unit above goes the unit-by-unit way. */
  if (length <= 8) {
    uint64_t w;
    if (!narrow_short(name, length, &w)) return find_folding(name, length);
    return code_if(entry_of(hash_end(mix_word(start_ ^ (uint64_t)length, w))), w, 0, length);
  }
  if (length > 16) return find_wide_long(name, length);
  uint64_t w0, w1;   /* the first 8 units and the last 8, overlapping where length < 16 */
  if (!narrow16(name, name + length - 8, &w0, &w1)) return find_folding(name, length);
  w1 >>= 8 * (16 - length);
  uint64_t h = mix_word(mix_word(start_ ^ (uint64_t)length, w0), w1);
  return code_if(entry_of(hash_end(h)), w0, w1, length);
}

[[gnu::noinline]] int32_t GFKeywordSet::find_wide_long(const WCHAR* name, int32_t length) const {
  uint64_t words[words_of(kLongest)];
  int32_t k = 0;
  for (int32_t i = 0; i < length; i += 16, k += 2) {   /* the last block read from the last 16 units */
    uint64_t w0, w1;
    int32_t left = length - i;
    if (left >= 16) {
      if (!narrow16(name + i, name + i + 8, &w0, &w1)) return find_folding(name, length);
    } else if (left > 8) {
      if (!narrow16(name + i, name + length - 8, &w0, &w1)) return find_folding(name, length);
      w1 >>= 8 * (16 - left);
    } else {
      if (!narrow16(name + length - 8, name + length - 8, &w0, &w1)) return find_folding(name, length);
      w0 >>= 8 * (8 - left);
      w1 = 0;
    }
    words[k] = w0;
    words[k + 1] = w1;
  }
  return find_long(words, length);
}

[[gnu::noinline]] int32_t GFKeywordSet::find_folding(const WCHAR* name, int32_t length) const {
  uint8_t folded[kLongest];
  for (int32_t i = 0; i < length; i++) {
    uint32_t c = name[i];
    c = c < 0x80 ? fold_ascii(c) : qx_tolowerW((WCHAR)c);   /* a few letters fold onto ASCII */
    if (c >= 0x80 || c == 0) return -1;   /* keywords are ASCII and hold no zero */
    folded[i] = (uint8_t)c;
  }
  uint64_t words[words_of(kLongest)];
  uint32_t hash;
  hash_words(start_, folded, length, words, &hash);
  return find_words(words, length, hash);
}

int32_t GFKeywordSet::match(const void* set, const void* units, int32_t length, int wide) {
  const GFKeywordSet* keywords = static_cast<const GFKeywordSet*>(set);
  return wide ? keywords->find(static_cast<const WCHAR*>(units), length)
              : keywords->find(static_cast<const uint8_t*>(units), length);
}

/* The scanner reaches the set's find in one call (no second matcher between), as the object
 * reader takes nearly every attribute name through it. */
int32_t GFKeywordHash::match(const void* set, const void* units, int32_t length, int wide) {
  const GFKeywordSet& keywords = static_cast<const GFKeywordHash*>(set)->set_;
  return wide ? keywords.find(static_cast<const WCHAR*>(units), length)
              : keywords.find(static_cast<const uint8_t*>(units), length);
}

/* ---- The registered tables' sets ---------------------------------------------------------------
 * Placed when this file compiles, each table's keywords with their ids as codes: a command
 * makes none of them, and their arrays are read-only data that a lookup pages in as it reads
 * them. */

namespace {

/* A registered table's keywords as place reads them; ok is false when one is not ASCII or
 * longer than kLongest. The table is in strict keyword order (checked where it is defined), so
 * none is there twice. */
struct TableKeys {
  std::vector<char> keys;                         /* folded names, one after another */
  std::vector<PlaceKey> added;
  int32_t longest = 0;
  bool ok = true;
};

constexpr TableKeys table_keys(const GFKeywordEntry* table, int count) {
  TableKeys t;
  for (int e = 0; e < count; e++) {
    const WCHAR* k = table[e].keyword;
    uint32_t at = (uint32_t)t.keys.size(), length = 0;
    for (; k[length]; length++) {
      if (k[length] >= 0x80 || length >= (uint32_t)kLongest) t.ok = false;
      t.keys.push_back((char)fold_ascii(k[length]));
    }
    if (length == 0) continue;
    t.added.push_back(PlaceKey{at, length, table[e].id});
    t.longest = std::max(t.longest, (int32_t)length);
  }
  return t;
}

/* A table's set without its arrays: its parameters and the arrays' sizes. */
struct PlacedShape {
  bool ok;
  uint32_t seed, bucket_shift, slot_shift;
  int32_t longest;
  size_t buckets, slots, entries, words;
};

constexpr PlacedShape shape_of(const GFKeywordEntry* table, int count) {
  TableKeys t = table_keys(table, count);
  Placement p;
  bool ok = t.ok && place(t.keys.data(), t.added.data(), t.added.size(), p);
  return PlacedShape{ok, p.seed, p.bucket_shift, p.slot_shift, t.longest,
                     p.displacement.size(), p.slots.size(), p.entries.size(), p.words.size()};
}

template <size_t Buckets, size_t Slots, size_t Entries, size_t Words>
struct PlacedArrays {
  std::array<GFKeywordSet::Entry, Entries> entries;
  std::array<uint16_t, Buckets> displacement;
  std::array<uint16_t, Slots> slots;
  std::array<uint64_t, Words> words;
};

template <size_t Buckets, size_t Slots, size_t Entries, size_t Words>
constexpr PlacedArrays<Buckets, Slots, Entries, Words> placed_arrays(const GFKeywordEntry* table, int count) {
  TableKeys t = table_keys(table, count);
  Placement p;
  place(t.keys.data(), t.added.data(), t.added.size(), p);
  PlacedArrays<Buckets, Slots, Entries, Words> a{};
  for (size_t i = 0; i < Buckets; i++) a.displacement[i] = p.displacement[i];
  for (size_t i = 0; i < Slots; i++) a.slots[i] = p.slots[i];
  for (size_t i = 0; i < Entries; i++) a.entries[i] = p.entries[i];
  for (size_t i = 0; i < Words; i++) a.words[i] = p.words[i];
  return a;
}

/* A table's set, by the enum type of its ids. */
template <typename Id>
struct GFKeywordPlaced;

#define GF_KW_PLACE(title, table, type, LIST) \
  template <> \
  struct GFKeywordPlaced<type> { \
    static constexpr PlacedShape shape = shape_of(table, COUNT_OF(table)); \
    static_assert(shape.ok, #table " has a keyword the perfect hash cannot hold"); \
    static constexpr PlacedArrays<shape.buckets, shape.slots, shape.entries, shape.words> arrays = \
        placed_arrays<shape.buckets, shape.slots, shape.entries, shape.words>(table, COUNT_OF(table)); \
    static constexpr GFKeywordSet set{start_of(shape.seed), shape.bucket_shift, shape.slot_shift, \
                                      shape.longest, arrays.displacement.data(), arrays.slots.data(), \
                                      arrays.entries.data(), arrays.words.data()}; \
  };
GF_KEYWORD_TABLES(GF_KW_PLACE)

/* Each registered table's set, in the order of gfKeywordTables. */
#define GF_KW_SET_ROW(title, table, type, LIST) &GFKeywordPlaced<type>::set,
constexpr const GFKeywordSet* kPlacedSets[] = {GF_KEYWORD_TABLES(GF_KW_SET_ROW)};
static_assert(std::size(kPlacedSets) == std::size(gfKeywordTables), "a set for every table");

}  // namespace

/* ---- Lookup in the registered tables ---------------------------------------------------------
 * A registered table is found by the address of its entries and searched through its set; a
 * table not in the registry, or looked up with another count, is searched sorted. */

namespace {

/* Every registered table's place in gfKeywordTables, by the address of its entries (open
 * addressing; -1: empty). Made once, at the first lookup. */
struct TablePlaces {
  static constexpr size_t kPlaces = 256;
  static_assert(kPlaces >= 4 * std::size(gfKeywordTables), "a sparse index");
  int16_t index[kPlaces];

  static size_t spot(const GFKeywordEntry* entries) {
    return ((uintptr_t)entries / sizeof(GFKeywordEntry)) * 0x9E3779B1u & (kPlaces - 1);
  }

  TablePlaces() {
    for (int16_t& i : index) i = -1;
    for (int16_t t = 0; t < gfKeywordTableCount; t++) {
      size_t at = spot(gfKeywordTables[t].entries);
      while (index[at] >= 0) at = (at + 1) & (kPlaces - 1);
      index[at] = t;
    }
  }
};

const GFKeywordSet* placed_set(const GFKeywordEntry* table, int16_t count) {
  static const TablePlaces places;
  for (size_t at = TablePlaces::spot(table); places.index[at] >= 0; at = (at + 1) & (TablePlaces::kPlaces - 1)) {
    const GFKeywordTableInfo& t = gfKeywordTables[places.index[at]];
    if (t.entries != table) continue;
    return t.count == count ? kPlacedSets[places.index[at]] : nullptr;
  }
  return nullptr;
}

int16_t lookup(const WCHAR* text, int32_t length, const GFKeywordEntry* table, int16_t count) {
  if (text == nullptr || table == nullptr) return -1;
  const GFKeywordSet* set = placed_set(table, count);
  if (!set) {
    if (length < 0) return searchSorted(text, table, count);
    std::u16string copy(text, (size_t)length);   /* the sorted search reads to a zero */
    if (copy.find(u'\0') != std::u16string::npos) return -1;
    return searchSorted(copy.c_str(), table, count);
  }
  if (length < 0) {
    length = 0;
    while (text[length])
      if (++length > kLongest) return -1;   /* longer than every keyword */
  }
  return (int16_t)set->find(text, length);
}

}  // namespace

const GFKeywordSet* gfKeywordHashOf(const GFKeywordEntry* table, int16_t count) {
  return table ? placed_set(table, count) : nullptr;
}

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
