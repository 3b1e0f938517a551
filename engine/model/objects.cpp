/* objects.cpp - walking the drawing objects of a control: the fixed band orders, the
 * band-object iterator, the object-name index and fresh unique names, the bucket counts of
 * name indexes and the index in a band name. */
#include "model/model.h"

/* ---- Band-object iterator ----------------------------------------------------------- */

CGF_BandObjectIterator::CGF_BandObjectIterator(GFBand* b)
    : restart(1), at_end(0), band(b), current(nullptr) {
  at_end = IsEmpty();
}

bool CGF_BandObjectIterator::First() {
  current = band ? band->first : nullptr;
  return current != nullptr;
}

bool CGF_BandObjectIterator::Last() {
  current = band ? band->last : nullptr;
  return current != nullptr;
}

bool CGF_BandObjectIterator::Next() {
  current = current ? current->next : nullptr;
  return current != nullptr;
}

bool CGF_BandObjectIterator::Prev() {
  current = current ? current->prev : nullptr;
  return current != nullptr;
}

bool CGF_BandObjectIterator::IsEmpty() { return !band || !band->first; }
bool CGF_BandObjectIterator::NotAtFirst() { return !current || current->prev; }
bool CGF_BandObjectIterator::NotAtLast() { return !current || current->next; }

int gfIterStart(CGF_BandObjectIterator* it) {
  if (it->First()) {
    it->restart = it->at_end = 0;
    return 1;
  }
  it->restart = it->at_end = 1;
  return 0;
}

int gfIterNext(CGF_BandObjectIterator* it) {
  if (it->at_end) return 0;
  if (it->restart) return gfIterStart(it);
  if (it->Next()) return 1;
  it->at_end = 1;
  it->restart = it->IsEmpty();
  return 0;
}

/* ---- Object walks ------------------------------------------------------------------- */

/* Calls fn for each band in the order of the object walks: foreground, the header chain,
 * detail, footer, summary, each group's header and trailer, background. Stops at the
 * first band for which fn answers an object. */
template <typename Fn>
static GFObject* walk_bands(GFControl* control, Fn fn) {
  GFObject* found = nullptr;
  if ((found = fn(control->foreground_band))) return found;
  for (GFBand* b = control->header_band; b; b = b->next)
    if ((found = fn(b))) return found;
  if ((found = fn(control->detail_band))) return found;
  if ((found = fn(control->footer_band))) return found;
  if ((found = fn(control->summary_band))) return found;
  for (GFGroup* g = control->groups; g; g = g->next) {
    if ((found = fn(&g->header))) return found;
    if ((found = fn(&g->trailer))) return found;
  }
  return fn(control->background_band);
}

static bool type_matches(const GFObject* object, int type) {
  return type == 0 || object->type == (type & 0xFF);
}

/*
** Calls callback(control, object, data) for every drawing object in the walk order, within
** a band from the first object on. A nonzero type visits only objects of that type (low
** byte). Answers the object at which a callback answered nonzero, else NULL.
*/
GFObject* gfForEachObject(GFControl* control, void* data, GFObjectCallback callback, int type) {
  return walk_bands(control, [&](GFBand* band) -> GFObject* {
    if (!band) return nullptr;
    for (GFObject* o = band->first; o; o = o->next)
      if (type_matches(o, type) && callback(control, o, data)) return o;
    return nullptr;
  });
}

/* As gfForEachObject, but within each band from the last object backwards. */
GFObject* gfForEachObjectReverse(GFControl* control, void* data, GFObjectCallback callback,
                                 int type) {
  return walk_bands(control, [&](GFBand* band) -> GFObject* {
    if (!band) return nullptr;
    for (GFObject* o = band->last; o; o = o->prev)
      if (type_matches(o, type) && callback(control, o, data)) return o;
    return nullptr;
  });
}

int gfAlwaysTrue(GFControl*, GFObject*, void*) { return 1; }

const WCHAR* gfObjectHashKey(const void* object) { return ((const GFObject*)object)->name; }

void gfBandAppendObject(GFBand* band, GFObject* object) {
  object->band = band;
  object->next = nullptr;
  object->prev = band->last;
  if (band->last)
    band->last->next = object;
  else
    band->first = object;
  band->last = object;
}

/* ---- Unique names ------------------------------------------------------------------- */

#define GF_UNIQUE_NAME_MAX 261 /* longest name gfUniqueName forms */

/* Where the search for one base stopped: every form before (stem_length, n) is taken. */
struct NameCounter {
  WCHAR* base;                           /* the base as given: the counter's key */
  int32_t stem_length;                   /* 0: no search yet */
  int32_t n;
};

static const WCHAR* counter_key(const void* entry) { return ((const NameCounter*)entry)->base; }

/* The first form from (*stem_length, *n) on that the hash does not hold, copied into heap
 * and group; *stem_length and *n are left at that form. The forms run "stem_n" (or
 * "stem_n_t") for n = 1, 2, ...; when one would grow beyond 261 characters the stem loses
 * its last character and n starts again at 1. NULL when the stem would become shorter than
 * two characters (*stem_length is then -1, and every later search answers NULL), or out of
 * memory. */
static WCHAR* first_free_form(VM_HEAP heap, VmHash* hash, VM_GROUP group, const WCHAR* base,
                              int suffix_flag, int32_t* stem_length, int32_t* n) {
  WCHAR stem[GF_UNIQUE_NAME_MAX + 1];
  WCHAR form[GF_UNIQUE_NAME_MAX + 32];
  if (*stem_length < 0) return nullptr;  /* an earlier search ran out of stems */
  lstrcpynW(stem, base, *stem_length + 1);
  for (;; ++*n) {
    int len = qx_snprintfW(form, (int)(sizeof form / sizeof form[0]),
                           suffix_flag ? u"%s_%d_t" : u"%s_%d", stem, *n);
    if (len > GF_UNIQUE_NAME_MAX) {
      if (--*stem_length < 2) {
        *stem_length = -1;
        return nullptr;
      }
      stem[*stem_length] = 0;
      *n = 0;
      continue;
    }
    CharLowerW(form);
    if (!vm_hash_find(hash, form)) return vm_mem_strdup(heap, form, group);
  }
}

/*
** A fresh name "base_n" (or "base_n_t" with the suffix flag), n = 1, 2, ..., lower-cased,
** that the hash does not hold, copied into heap and group. When a form would grow beyond
** 261 characters the base loses its last character and n starts again at 1; a base that
** would become shorter than two characters gives NULL.
*/
WCHAR* gfUniqueName(VM_HEAP heap, VmHash* hash, VM_GROUP group, const WCHAR* base,
                    int suffix_flag) {
  int32_t stem_length = lstrlenW(base), n = 1;
  if (stem_length > GF_UNIQUE_NAME_MAX) stem_length = GF_UNIQUE_NAME_MAX;
  return first_free_form(heap, hash, group, base, suffix_flag, &stem_length, &n);
}

/*
** The name gfUniqueName gives, found in time linear in the names made: *counters (made in
** counter_group on first use) remembers per base where its last search stopped, and the
** next search for that base goes on from there. Valid while every name answered goes into
** the hash and no name leaves it, as while a definition is compiled.
*/
WCHAR* gfUniqueNameCounted(VM_HEAP heap, VmHash* hash, VM_GROUP group, const WCHAR* base,
                           int suffix_flag, VmHash** counters, VM_GROUP counter_group) {
  if (!*counters) *counters = vm_hash_create(gfHashSize(500), counter_key, 0, 0, heap, counter_group);
  NameCounter* counter = *counters ? (NameCounter*)vm_hash_find(*counters, base) : nullptr;
  if (!counter && *counters) {
    counter = (NameCounter*)vm_mem_alloc(heap, sizeof(NameCounter), counter_group);
    WCHAR* key = counter ? vm_mem_strdup(heap, base, counter_group) : nullptr;
    if (key) {
      *counter = NameCounter{key, 0, 1};
      vm_hash_insert(*counters, counter);
    } else {
      vm_mem_free(heap, counter);
      counter = nullptr;
    }
  }
  if (!counter) return gfUniqueName(heap, hash, group, base, suffix_flag);  /* out of memory */
  if (!counter->stem_length) {
    int32_t length = lstrlenW(base);
    counter->stem_length = length > GF_UNIQUE_NAME_MAX ? GF_UNIQUE_NAME_MAX : length;
  }
  WCHAR* name = first_free_form(heap, hash, group, base, suffix_flag, &counter->stem_length, &counter->n);
  if (name) counter->n++;  /* this form is taken from now on */
  return name;
}

/* Bucket counts of every name index: the first prime above n. */
static const int32_t hash_sizes[] = {7,    13,   23,   31,   47,   61,   89,   127,
                                     191,  251,  383,  509,  761,  1021, 1531, 2039,
                                     3067, 4093, 6143, 8191, 12281, 16381};

int32_t gfHashSize(int32_t n) {
  for (int32_t size : hash_sizes)
    if (size > n) return size;
  return 16381;
}

GFBand* gfFirstHeaderBand(const GFControl* control) {
  GFBand* first = control->header_band;
  while (first && first->prev) first = first->prev;
  return first;
}

const WCHAR* gfBandName(const GFControl* c, const GFBand* b, WCHAR* name, int size) {
  if (!b) return nullptr;
  if (b == c->detail_band) return u"detail";
  if (b == c->footer_band) return u"footer";
  if (b == c->summary_band) return u"summary";
  if (b == c->background_band) return u"background";
  if (b == c->foreground_band) return u"foreground";
  const GFBand* first = gfFirstHeaderBand(c);
  for (const GFBand* h = first; h; h = h->next)
    if (h == b) {
      if (!first->next) return u"header";   /* a single header goes by its plain name */
      qx_snprintfW(name, size, u"header[%d]", h->level + 1);
      return name;
    }
  int n = 1;
  for (const GFGroup* g = c->groups; g; g = g->next, n++)
    if (b == &g->header || b == &g->trailer) {
      qx_snprintfW(name, size, b == &g->header ? u"header.%d" : u"trailer.%d", n);
      return name;
    }
  return nullptr;
}

/* n from a name that ends in "[n]" (header[2] gives 2): 1 with n, or 0 with n = 0. */
int gfBandNameIndex(const WCHAR* name, int32_t* n) {
  if (!name || !*name) return 0;
  const WCHAR* open = qx_strchrW(name, u'[');
  const WCHAR* close = qx_strchrW(name, u']');
  if (!open || !close) {
    *n = 0;
    return 0;
  }
  *n = (int32_t)qx_wtol(open + 1);
  return 1;
}
