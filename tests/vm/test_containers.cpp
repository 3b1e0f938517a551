/* test_containers.cpp - the virtual machine's lists, hash tables and pointer sorts, and
 * the application-text lookup. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qxvm25.h"

namespace {

/* A heap per test; the test ends with every heap destroyed. */
class VmContainers : public ::testing::Test {
 protected:
  // The count is taken before the test's own heap is made, so heaps that were alive earlier cancel
  // out when TearDown compares.
  void SetUp() override {
    heaps_at_start = vm_live_heaps();
    heap = vm_heap_create(0);
    ASSERT_NE(heap, nullptr);
  }
  void TearDown() override {
    // The heap has to go before the count is read; otherwise the test's own heap would show as one
    // too many.
    vm_heap_destroy(heap);
    EXPECT_EQ(vm_live_heaps(), heaps_at_start);
  }
  size_t heaps_at_start = 0;
  VM_HEAP heap = nullptr;
};

/* ---- Lists ---------------------------------------------------------------------- */

using VmList_ = VmContainers;

/* The items read straight from the nodes, forward and (reversed) backward. */
std::vector<int> forward(const VmList* list) {
  // Follows the raw links and calls neither vm_list_first nor vm_list_next, so the list's cursor
  // stays where the test left it.
  std::vector<int> out;
  for (VmListNode* n = list->head; n; n = n->next) out.push_back(*(int*)n->item);
  return out;
}
std::vector<int> backward(const VmList* list) {
  std::vector<int> out;
  // Each item goes in at the front, so a list with sound links gives the same vector as forward().
  // A wrong prev or tail shows up as a difference between the two.
  for (VmListNode* n = list->tail; n; n = n->prev) out.insert(out.begin(), *(int*)n->item);
  return out;
}

TEST_F(VmList_, WalksInAppendOrder) {
  int items[5] = {10, 20, 30, 40, 50};
  VmList* list = vm_list_create(heap, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(vm_list_first(list), nullptr);
  // The list hands back the very addresses given here, which is why the checks further down
  // compare with &items[0] and &items[1] and not with values.
  for (int& item : items) ASSERT_EQ(vm_list_append(list, &item), 1);
  EXPECT_EQ(vm_list_count(list), 5);

  std::vector<int> seen;
  for (void* p = vm_list_first(list); p; p = vm_list_next(list)) seen.push_back(*(int*)p);
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(vm_list_next(list), nullptr);  // stays at the end
  // Past the end the cursor names no node, so there is nothing to remove. The two link checks that
  // follow confirm that the refused call changed nothing.
  EXPECT_EQ(vm_list_remove_current(list), nullptr);
  EXPECT_EQ(forward(list), seen);
  EXPECT_EQ(backward(list), seen);
  EXPECT_EQ(vm_list_first(list), &items[0]);  // first starts again
  EXPECT_EQ(vm_list_next(list), &items[1]);
  vm_list_destroy(list);
  // The items are on the stack, so only the list's record and nodes could still be counted here.
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
}

// Removing the node under the cursor must leave a place from which vm_list_next reaches the old
// neighbour. In the "neighbours" case 2 is removed, the next step still answers 3, which is
// removed too, then 4 follows, leaving 1, 4, 5.
TEST_F(VmList_, RemoveCurrentLetsTheWalkGoOn) {
  struct Case {
    const char* name;
    std::vector<int> remove;  // items removed when the walk meets them
    std::vector<int> left;
  };
  const Case cases[] = {
      {"head", {1}, {2, 3, 4, 5}},
      {"middle", {3}, {1, 2, 4, 5}},
      {"tail", {5}, {1, 2, 3, 4}},
      {"neighbours", {2, 3}, {1, 4, 5}},
      {"first two", {1, 2}, {3, 4, 5}},
      {"all", {1, 2, 3, 4, 5}, {}},
  };
  // Removal only unlinks nodes and leaves these values alone, so all cases can share one array.
  int items[5] = {1, 2, 3, 4, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VmList* list = vm_list_create(heap, 0);
    for (int& item : items) vm_list_append(list, &item);
    std::vector<int> visited;
    for (void* p = vm_list_first(list); p; p = vm_list_next(list)) {
      int value = *(int*)p;
      visited.push_back(value);
      if (std::find(c.remove.begin(), c.remove.end(), value) != c.remove.end()) {
        EXPECT_EQ(vm_list_remove_current(list), p);
      }
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5}));  // every node met once
    EXPECT_EQ(forward(list), c.left);
    // The forward check alone would miss a removal that repaired next and head but not prev or
    // tail.
    EXPECT_EQ(backward(list), c.left);
    EXPECT_EQ(vm_list_count(list), (int32_t)c.left.size());
    vm_list_destroy(list);
  }
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
}

// Removing the only node empties the list in the middle of a walk. Both end pointers must become
// null, and the walk must still pick up a node appended afterwards without a new vm_list_first.
TEST_F(VmList_, RemovingTheHeadThenAppending) {
  int a = 1, b = 2;
  VmList* list = vm_list_create(heap, 0);
  vm_list_append(list, &a);
  EXPECT_EQ(vm_list_first(list), &a);
  EXPECT_EQ(vm_list_remove_current(list), &a);
  EXPECT_EQ(vm_list_remove_current(list), nullptr);  // no cursor node now
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->tail, nullptr);
  vm_list_append(list, &b);
  EXPECT_EQ(vm_list_next(list), &b);  // the walk continues at the new head
  vm_list_destroy(list);
}

TEST_F(VmList_, DestroyAllFreesItemsDestroyDoesNot) {
  // The list gets a group of its own while the items are allocated in group 0, so each kind of
  // block can be counted apart.
  VM_GROUP group = vm_memgroup_new(heap);
  VmList* list = vm_list_create(heap, group);
  std::vector<void*> items;
  for (int i = 0; i < 4; i++) {
    items.push_back(vm_mem_alloc(heap, 32, 0));
    vm_list_append(list, items.back());
  }
  // A walk written like the loops above would stop at this item, because a null item looks the
  // same as the end of the list.
  vm_list_append(list, nullptr);  // an empty item is allowed
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 6u);  // record and five nodes
  vm_list_destroy(list);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 0u);
  // The four 32-byte items outlive the list and are handed to a second one below.
  EXPECT_EQ(vm_memgroup_live_blocks(heap, 0), 4u);

  // The second list takes over the same four items. Only if vm_list_destroy_all frees record,
  // nodes and items does the whole heap come down to zero blocks.
  list = vm_list_create(heap, group);
  for (void* item : items) vm_list_append(list, item);
  vm_list_destroy_all(list);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
}

/* ---- Hash tables ------------------------------------------------------------------- */

using VmHash_ = VmContainers;

// The key is borrowed, not copied. Entry and key text both have to stay in place while a table
// that uses entry_key holds the entry.
struct Entry {
  const WCHAR* key;
  int id;
};
const WCHAR* entry_key(const void* entry) { return ((const Entry*)entry)->key; }

/* The ids of every entry with key, in find/find_next order. */
std::vector<int> ids_with_key(VmHash* hash, const WCHAR* key) {
  std::vector<int> out;
  for (void* e = vm_hash_find(hash, key); e; e = vm_hash_find_next(hash))
    out.push_back(((Entry*)e)->id);
  return out;
}

TEST_F(VmHash_, UniqueTableRefusesPresentKey) {
  Entry a{u"name", 1}, again{u"name", 2}, other{u"Name", 3}, empty{u"", 4};
  VmHash* hash = vm_hash_create(17, entry_key, VM_HASH_UNIQUE, 0, heap, 0);
  ASSERT_NE(hash, nullptr);
  EXPECT_EQ(vm_hash_insert(hash, &a), 1);
  // The answer 2 means the key is there already and the new entry was not taken; the find below
  // still gives &a, not &again.
  EXPECT_EQ(vm_hash_insert(hash, &again), 2);
  EXPECT_EQ(vm_hash_insert(hash, &other), 1);  // keys compare by code unit
  EXPECT_EQ(vm_hash_insert(hash, &empty), 1);
  EXPECT_EQ(vm_hash_insert(hash, &empty), 2);
  // "name", "Name" and the empty key count; the two refused inserts do not.
  EXPECT_EQ(vm_hash_count(hash), 3);
  WCHAR probe[] = u"name";  // a key text of the caller's own
  EXPECT_EQ(vm_hash_find(hash, probe), &a);
  EXPECT_EQ(vm_hash_find_next(hash), nullptr);
  EXPECT_EQ(vm_hash_find(hash, u"Name"), &other);
  EXPECT_EQ(vm_hash_find(hash, u""), &empty);
  // A shorter and a longer text with the same beginning must both miss, so a prefix match is not
  // enough.
  EXPECT_EQ(vm_hash_find(hash, u"nam"), nullptr);
  EXPECT_EQ(vm_hash_find(hash, u"names"), nullptr);
  vm_hash_destroy(hash);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
}

TEST_F(VmHash_, DuplicateKeysComeInInsertionOrder) {
  // one bucket puts every key in one chain; more buckets spread them
  for (uint32_t buckets : {1u, 2u, 503u}) {
    SCOPED_TRACE(buckets);
    std::vector<Entry> entries;
    const WCHAR* keys[] = {u"x", u"y", u"x", u"z", u"x", u"y"};
    for (int i = 0; i < 6; i++) entries.push_back(Entry{keys[i], i});
    VmHash* hash = vm_hash_create(buckets, entry_key, 0, 0, heap, 0);
    // The table stores the addresses of vector elements, so inserting starts only once the vector
    // has stopped growing.
    for (Entry& e : entries) EXPECT_EQ(vm_hash_insert(hash, &e), 1);
    // The repeated entry comes last among the matches for "x", which gives 0, 2, 4 and then 0
    // again, and raises the count from 6 to 7.
    EXPECT_EQ(vm_hash_insert(hash, &entries[0]), 1);  // the same entry twice is allowed
    EXPECT_EQ(vm_hash_count(hash), 7);
    EXPECT_EQ(ids_with_key(hash, u"x"), (std::vector<int>{0, 2, 4, 0}));
    EXPECT_EQ(ids_with_key(hash, u"y"), (std::vector<int>{1, 5}));
    EXPECT_EQ(ids_with_key(hash, u"z"), (std::vector<int>{3}));
    EXPECT_EQ(ids_with_key(hash, u"w"), (std::vector<int>{}));
    vm_hash_destroy(hash);
  }
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
}

TEST_F(VmHash_, GrowingKeepsKeysOrderAndFindNext) {
  // a 7-bucket table taking 20,000 entries grows; every key still finds its entries in
  // insertion order, also when the growth happens between a find and its find_next
  std::vector<std::u16string> keys;
  for (int i = 0; i < 10000; i++) {
    std::string k = "key" + std::to_string(i);
    keys.emplace_back(k.begin(), k.end());
  }
  std::vector<Entry> entries;
  entries.reserve(20000);
  // The keys vector must be complete before c_str() is taken. Growth moves the strings, and a
  // short string may keep its text inside the object, which would leave the pointers dangling.
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < 10000; i++) entries.push_back(Entry{keys[i].c_str(), round * 10000 + i});
  VmHash* hash = vm_hash_create(7, entry_key, 0, 0, heap, 0);
  for (int i = 0; i < 10000; i++) ASSERT_EQ(vm_hash_insert(hash, &entries[i]), 1);
  // Leaves a find open on purpose. No other find may come before the find_next below, which has to
  // answer the "key17" entry of the second round, 10000 + 17.
  EXPECT_EQ(vm_hash_find(hash, u"key17"), &entries[17]);
  for (int i = 10000; i < 20000; i++) ASSERT_EQ(vm_hash_insert(hash, &entries[i]), 1);
  EXPECT_EQ(vm_hash_find_next(hash), &entries[10017]);
  EXPECT_EQ(vm_hash_count(hash), 20000);
  for (int i : {0, 4711, 9999})
    EXPECT_EQ(ids_with_key(hash, keys[i].c_str()), (std::vector<int>{i, 10000 + i}));
  int walked = 0;
  for (void* e = vm_hash_first(hash); e; e = vm_hash_next(hash)) walked++;
  EXPECT_EQ(walked, 20000);
  vm_hash_destroy(hash);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
}

// The "k" entries have ids 0, 2 and 4. In the "middle" case remove_at 1 steps once from 0 to 2 and
// removes it, so find_next then answers 4, and a new find gives 0 and 4.
TEST_F(VmHash_, RemoveFoundTakesTheLastAnswer) {
  struct Case {
    const char* name;
    int remove_at;  // position among the "k" entries found
    std::vector<int> after_removal;  // what find_next answers after the removal
    std::vector<int> left;
  };
  const Case cases[] = {
      {"first", 0, {2, 4}, {2, 4}},
      {"middle", 1, {4}, {0, 4}},
      {"last", 2, {}, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entry entries[5] = {{u"k", 0}, {u"m", 1}, {u"k", 2}, {u"m", 3}, {u"k", 4}};
    // One bucket puts the "m" entries between the "k" entries in the same chain, so both the
    // search and the removal must deal with neighbours of another key.
    VmHash* hash = vm_hash_create(1, entry_key, 0, 0, heap, 0);
    EXPECT_EQ(vm_hash_remove_found(hash), 0);  // nothing found yet
    for (Entry& e : entries) vm_hash_insert(hash, &e);
    void* e = vm_hash_find(hash, u"k");
    for (int i = 0; i < c.remove_at; i++) e = vm_hash_find_next(hash);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(vm_hash_remove_found(hash), 1);
    EXPECT_EQ(vm_hash_remove_found(hash), 0);  // removed already
    std::vector<int> rest;
    // The rest must be collected before ids_with_key runs, since that starts a new find and the
    // place after the removed entry would be lost.
    for (void* p; (p = vm_hash_find_next(hash));) rest.push_back(((Entry*)p)->id);
    EXPECT_EQ(rest, c.after_removal);
    EXPECT_EQ(ids_with_key(hash, u"k"), c.left);
    EXPECT_EQ(ids_with_key(hash, u"m"), (std::vector<int>{1, 3}));
    EXPECT_EQ(vm_hash_count(hash), 4);
    vm_hash_destroy(hash);
  }
}

TEST_F(VmHash_, RemovingEveryMatchOneByOne) {
  Entry entries[4] = {{u"k", 0}, {u"k", 1}, {u"j", 2}, {u"k", 3}};
  VmHash* hash = vm_hash_create(3, entry_key, 0, 0, heap, 0);
  for (Entry& e : entries) vm_hash_insert(hash, &e);
  std::vector<int> removed;
  // Each step goes on from an entry that has just been removed, until no match is left and only
  // the "j" entry remains.
  for (void* e = vm_hash_find(hash, u"k"); e; e = vm_hash_find_next(hash)) {
    removed.push_back(((Entry*)e)->id);
    EXPECT_EQ(vm_hash_remove_found(hash), 1);
  }
  EXPECT_EQ(removed, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(vm_hash_count(hash), 1);
  EXPECT_EQ(vm_hash_first(hash), &entries[2]);
  EXPECT_EQ(vm_hash_next(hash), nullptr);
  vm_hash_destroy(hash);
}

TEST_F(VmHash_, WalkMeetsEveryEntryOnce) {
  for (uint32_t buckets : {1u, 7u, 1009u}) {
    SCOPED_TRACE(buckets);
    std::vector<std::u16string> keys;
    // The letter is i % 26 and the last character '0' + i / 26, so all 300 keys differ, as the
    // unique table needs. Entry 123 is "keyt4"; from i = 260 the last character runs past '9' to
    // ':' and ';', which does no harm.
    for (int i = 0; i < 300; i++) keys.push_back(u"key" + std::u16string(1, u'a' + i % 26) +
                                                 std::u16string(1, u'0' + i / 26));
    // no key function: each entry is its own key text
    VmHash* hash = vm_hash_create(buckets, nullptr, VM_HASH_UNIQUE, 0, heap, 0);
    for (std::u16string& k : keys) ASSERT_EQ(vm_hash_insert(hash, k.data()), 1);
    EXPECT_EQ(vm_hash_insert(hash, keys[17].data()), 2);
    // The copy has its own address, so the find must match by text and answer the stored pointer,
    // not the probe.
    std::u16string probe = keys[123];
    EXPECT_EQ(vm_hash_find(hash, probe.c_str()), keys[123].data());

    std::vector<const void*> seen;
    for (void* e = vm_hash_first(hash); e; e = vm_hash_next(hash)) seen.push_back(e);
    EXPECT_EQ(vm_hash_next(hash), nullptr);
    std::vector<const void*> expected;
    for (std::u16string& k : keys) expected.push_back(k.data());
    // The test assumes no walk order. Sorting both address lists makes them comparable, and a
    // missed or repeated entry would still make them differ.
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    vm_hash_destroy(hash);
  }
  VmHash* empty = vm_hash_create(0, nullptr, 0, 0, heap, 0);  // 0 buckets still works
  EXPECT_EQ(vm_hash_first(empty), nullptr);
  EXPECT_EQ(vm_hash_find(empty, u"a"), nullptr);
  vm_hash_destroy(empty);
}

TEST_F(VmHash_, RemovalDuringAWalk) {
  std::vector<Entry> entries;
  const WCHAR* keys[] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"};
  for (int i = 0; i < 8; i++) entries.push_back(Entry{keys[i], i});
  // Eight keys in two buckets leave at least one chain with four or more entries if the table
  // keeps that size, so removals also happen inside a chain.
  VmHash* hash = vm_hash_create(2, entry_key, VM_HASH_UNIQUE, 0, heap, 0);
  for (Entry& e : entries) vm_hash_insert(hash, &e);
  std::vector<int> seen;
  for (void* e = vm_hash_first(hash); e; e = vm_hash_next(hash)) {
    Entry* entry = (Entry*)e;
    seen.push_back(entry->id);
    if (entry->id % 2 == 0) {  // drop the walk's own entry, found by its key
      // This find runs in the middle of the walk and must not move the walk's place. Keys are
      // unique, so it can only answer the entry the walk is standing on.
      ASSERT_EQ(vm_hash_find(hash, entry->key), e);
      EXPECT_EQ(vm_hash_remove_found(hash), 1);
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(vm_hash_count(hash), 4);
  std::vector<int> left;
  for (void* e = vm_hash_first(hash); e; e = vm_hash_next(hash)) left.push_back(((Entry*)e)->id);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<int>{1, 3, 5, 7}));
  vm_hash_destroy(hash);
}

TEST_F(VmHash_, KeysFreedWhileWalkingThenDestroyed) {
  // the set-of-texts use: keys are heap texts, freed during the final walk
  VM_GROUP group = vm_memgroup_new(heap);
  VmHash* set = vm_hash_create(31, nullptr, VM_HASH_UNIQUE, 0, heap, group);
  const WCHAR* words[] = {u"alpha", u"beta", u"alpha", u"gamma", u"beta"};
  int inserted = 0;
  for (const WCHAR* w : words) {
    WCHAR* copy = vm_mem_strdup(heap, w, group);
    int answer = vm_hash_insert(set, copy);
    // A refused copy was not taken by the set, so the caller still owns it. Here the second
    // "alpha" and the second "beta" are freed at once, and three copies stay in the set.
    if (answer == 2) vm_mem_free(heap, copy);
    else inserted++;
  }
  EXPECT_EQ(inserted, 3);
  // From here on the table holds pointers to freed texts. Neither vm_hash_next nor vm_hash_destroy
  // may read a key, and no find or insert may follow.
  for (void* key = vm_hash_first(set); key; key = vm_hash_next(set)) vm_mem_free(heap, key);
  vm_hash_destroy(set);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 0u);
  vm_memgroup_free(heap, group);
}

/* ---- Sorts ------------------------------------------------------------------------- */

struct Item {
  int key;
  int seq;  // position before the sort
};

int by_key(const void* a, const void* b) {
  int x = ((const Item*)a)->key, y = ((const Item*)b)->key;
  // Comparing instead of subtracting avoids overflow for keys far apart, and keeps the answer to
  // -1, 0 or 1.
  return x < y ? -1 : x > y;
}

struct SortContext {
  int descending;
  long calls;
};

int by_key_ctx(void* context, const void* a, const void* b) {
  SortContext* c = (SortContext*)context;
  c->calls++;
  int order = by_key(a, b);
  // Negating leaves 0 as it is, so equal keys are still ties when descending and must keep their
  // first order.
  return c->descending ? -order : order;
}

/* count items with keys from a few values, so most keys repeat. */
std::vector<Item> make_items(int count, int distinct, unsigned seed) {
  // A fixed seed gives the same items on every run. distinct must not be 0, as it is the divisor
  // below.
  std::mt19937 random(seed);
  std::vector<Item> items(count);
  for (int i = 0; i < count; i++) items[i] = Item{(int)(random() % distinct), i};
  return items;
}

/* Checks order by key (descending when asked), ties in their first order, and that the
 * array holds each item once. */
void expect_stably_sorted(const std::vector<void*>& array, size_t count, bool descending) {
  ASSERT_EQ(array.size(), count);
  // With the size checked and no seq met twice, every item must be present. seq also serves as the
  // index here, so it has to be below count.
  std::vector<bool> met(count, false);
  for (size_t i = 0; i < array.size(); i++) {
    const Item* item = (const Item*)array[i];
    ASSERT_FALSE(met[item->seq]) << "item twice";
    met[item->seq] = true;
    if (i == 0) continue;
    const Item* prev = (const Item*)array[i - 1];
    if (prev->key == item->key) ASSERT_LT(prev->seq, item->seq) << "tie reordered at " << i;
    else ASSERT_EQ(prev->key < item->key, !descending) << "out of order at " << i;
  }
}

// The pointers lead into the caller's vector, which must not grow or go away while they are in
// use.
std::vector<void*> pointers_to(std::vector<Item>& items) {
  std::vector<void*> out;
  for (Item& item : items) out.push_back(&item);
  return out;
}

TEST(VmSort, StableForAnySize) {
  for (int count : {0, 1, 2, 23, 24, 25, 49, 1000, 16000, 16001, 40000}) {
    SCOPED_TRACE(count);
    // The + 2 keeps the number of keys above zero even for an empty input. For 40000 items it
    // gives 5002 possible keys, about eight items to each.
    std::vector<Item> items = make_items(count, count / 8 + 2, (unsigned)count);
    std::vector<void*> array = pointers_to(items);
    vm_sort_ptrs(array.data(), count, by_key);
    expect_stably_sorted(array, count, false);

    SortContext context{1, 0};
    // The pointers are built afresh because the sort before reordered them; ties are judged by
    // seq, which is the position in this starting order.
    array = pointers_to(items);
    vm_sort_ptrs_ctx(&context, array.data(), count, by_key_ctx);
    expect_stably_sorted(array, count, true);
    // With no items or one there is nothing to compare, so zero calls are fine there.
    if (count > 1) {
      EXPECT_GT(context.calls, 0);  // the comparator got the context
    }

    context = SortContext{0, 0};
    array = pointers_to(items);
    vm_sort_ptrs_ctx_large(&context, array.data(), count, by_key_ctx);
    expect_stably_sorted(array, count, false);
  }
}

TEST(VmSort, OrderedAndReversedInput) {
  std::vector<Item> items(5000);
  // Dividing by 3 gives runs of equal keys: 0, 0, 0, 1, 1, 1 and so on, already in order.
  for (int i = 0; i < 5000; i++) items[i] = Item{i / 3, i};
  std::vector<void*> array = pointers_to(items);
  vm_sort_ptrs(array.data(), 5000, by_key);
  expect_stably_sorted(array, 5000, false);
  // Keys now fall: 1666 twice, then 1665 three times, down to 0. Simply turning the array round
  // would order the keys but reverse each run of ties, which the check refuses.
  for (int i = 0; i < 5000; i++) items[i] = Item{(4999 - i) / 3, i};
  array = pointers_to(items);
  vm_sort_ptrs(array.data(), 5000, by_key);
  expect_stably_sorted(array, 5000, false);
}

// Ignores both items and draws -1, 0 or 1, so the same pair can get different answers.
int coin_toss(void* context, const void*, const void*) {
  return (int)((*(std::mt19937*)context)() % 3) - 1;
}

TEST(VmSort, InconsistentComparatorKeepsEveryEntry) {
  // a comparator that contradicts itself must not lose, repeat or overrun entries
  std::mt19937 random(7);
  for (int count : {30, 5000}) {
    std::vector<Item> items = make_items(count, 5, 1);
    std::vector<void*> array = pointers_to(items);
    vm_sort_ptrs_ctx(&random, array.data(), count, coin_toss);
    // No order can be expected from such a comparator. Sorting by address restores the layout of
    // the items vector, so equality means each pointer is there exactly once.
    std::sort(array.begin(), array.end());
    EXPECT_EQ(array, pointers_to(items));
  }
}

/* ---- Application texts -------------------------------------------------------------- */

TEST(VmAppInfo, TextsByNumber) {
  // The braces set every other text to null, which is what number 3 must answer.
  VmAppContext app{};
  app.texts[0] = u"zero";
  app.texts[8] = u"My Application";
  app.texts[15] = u"last";
  struct Case {
    const VmAppContext* app;
    int number;
    const WCHAR* expected;
  };
  const Case cases[] = {
      {&app, 8, app.texts[8]}, {&app, 0, app.texts[0]}, {&app, 15, app.texts[15]},
      {&app, 3, nullptr},      {&app, 16, nullptr},     {&app, -1, nullptr},
      {nullptr, 8, nullptr},
  };
  // The pointers themselves are compared, so the lookup must hand back the stored text and not a
  // copy. Numbers 0 and 15 are the accepted ends; -1, 16 and a null context all answer null.
  for (const Case& c : cases) EXPECT_EQ(vm_app_info_text(c.app, c.number), c.expected) << c.number;
}

}  // namespace
