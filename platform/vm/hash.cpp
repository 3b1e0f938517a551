/* hash.cpp - chained hash tables of entry pointers keyed by UTF-16 text. Each bucket
 * keeps its chain in insertion order, so entries that share a key are found in the
 * order they were inserted. Keys hash with FNV-1a over their code units. */
#include "qxvm25.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t FNV_OFFSET = 2166136261u;  /* FNV-1a 32-bit offset basis */
constexpr uint32_t FNV_PRIME = 16777619u;     /* FNV-1a 32-bit prime */

/* One entry of a chain. */
struct HashNode {
  HashNode* next;  /* next node of the bucket, in insertion order */
  void* entry;     /* the caller's entry */
  uint32_t code;   /* hash of the entry's key, compared before the texts */
};

struct HashBucket {
  HashNode* head;
  HashNode* tail;  /* inserts append here */
};

}  // namespace

struct VmHash {
  VM_HEAP heap;             /* nodes and the table live here ... */
  VM_GROUP group;           /* ... in this group */
  VmHashKeyFn key;          /* entry -> key text; NULL: the entry is its key */
  int flag;                 /* VM_HASH_UNIQUE or 0 */
  uint32_t bucket_count;
  int32_t count;            /* entries in the table */
  HashBucket* buckets;      /* bucket_count chains, in the record's block until it grows */
  bool own_buckets;         /* buckets is a block of its own (after growing) */
  HashNode* found;          /* node last answered by find/find_next, NULL when none */
  HashNode* resume;         /* after remove_found: the node find_next answers next */
  bool resume_pending;      /* resume holds the next answer of find_next */
  bool walking;             /* first/next walk in progress */
  uint32_t walk_bucket;     /* bucket of the walk ... */
  HashNode* walk_node;      /* ... and its node there, NULL before the bucket's head */
};

/* The key text of entry; a NULL key counts as the empty text. */
static const WCHAR* key_of(const VmHash* hash, const void* entry) {
  const WCHAR* text = hash->key ? hash->key(entry) : (const WCHAR*)entry;
  return text ? text : u"";
}

static uint32_t hash_text(const WCHAR* text) {
  uint32_t code = FNV_OFFSET;
  for (; *text; text++) code = (code ^ *text) * FNV_PRIME;
  return code;
}

static bool same_text(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

static bool node_has_key(const VmHash* hash, const HashNode* node, uint32_t code,
                         const WCHAR* key) {
  return node->code == code && same_text(key_of(hash, node->entry), key);
}

static HashBucket* bucket_of(const VmHash* hash, uint32_t code) {
  return &hash->buckets[code % hash->bucket_count];
}

/* The first node from node on (inclusive) whose key is code/key, or NULL. */
static HashNode* match_from(const VmHash* hash, HashNode* node, uint32_t code,
                            const WCHAR* key) {
  while (node && !node_has_key(hash, node, code, key)) node = node->next;
  return node;
}

/* The node after node in its chain that has the same key as node, or NULL. */
static HashNode* next_match(const VmHash* hash, HashNode* node) {
  return match_from(hash, node->next, node->code, key_of(hash, node->entry));
}

/*
** A new empty table of buckets chains (0 counts as 1) in heap and group. key gives an
** entry's key text; NULL means the entry is its own key text. flag VM_HASH_UNIQUE makes
** insert refuse present keys. reserved is always 0. Answers NULL when out of memory.
*/
VmHash* vm_hash_create(uint32_t buckets, VmHashKeyFn key, int flag, int reserved, VM_HEAP heap,
                       VM_GROUP group) {
  (void)reserved;
  if (buckets == 0) buckets = 1;
  size_t head = (sizeof(VmHash) + alignof(HashBucket) - 1) / alignof(HashBucket) *
                alignof(HashBucket);
  size_t bytes = head + (size_t)buckets * sizeof(HashBucket);
  char* block = (char*)vm_mem_alloc(heap, bytes, group);
  if (!block) return nullptr;
  VmHash* hash = new (block) VmHash{};
  hash->heap = heap;
  hash->group = group;
  hash->key = key;
  hash->flag = flag;
  hash->bucket_count = buckets;
  hash->buckets = (HashBucket*)(block + head);
  std::memset(hash->buckets, 0, (size_t)buckets * sizeof(HashBucket));
  return hash;
}

/* Chains longer than this on average make the table grow: the caller's bucket count is a
 * starting size, so that large indexes keep their look-ups short. */
constexpr int32_t kMaxLoad = 4;

/*
** Doubles the bucket array and relinks every node, keeping the order of each chain's
** nodes, so entries of one key stay in insertion order. Nothing happens while a walk is in
** progress (its bucket position would move) or when memory runs out.
*/
static void grow(VmHash* hash) {
  if (hash->walking) return;
  uint32_t count = hash->bucket_count * 2 + 1;
  auto* buckets = (HashBucket*)vm_mem_alloc(hash->heap, count * sizeof(HashBucket), hash->group);
  if (!buckets) return;
  std::memset(buckets, 0, count * sizeof(HashBucket));
  for (uint32_t i = 0; i < hash->bucket_count; i++) {
    for (HashNode* node = hash->buckets[i].head; node;) {
      HashNode* next = node->next;
      HashBucket* b = &buckets[node->code % count];
      node->next = nullptr;
      if (b->tail) b->tail->next = node;
      else b->head = node;
      b->tail = node;
      node = next;
    }
  }
  if (hash->own_buckets) vm_mem_free(hash->heap, hash->buckets);
  hash->buckets = buckets;
  hash->bucket_count = count;
  hash->own_buckets = true;
}

/* Inserts entry at the end of its key's chain. Answers 1 when inserted, 2 when the table
 * is unique and already holds the key (nothing inserted), 0 when out of memory. */
int vm_hash_insert(VmHash* hash, void* entry) {
  if (!hash) return 0;
  const WCHAR* key = key_of(hash, entry);
  uint32_t code = hash_text(key);
  HashBucket* bucket = bucket_of(hash, code);
  if ((hash->flag & VM_HASH_UNIQUE) && match_from(hash, bucket->head, code, key)) return 2;
  HashNode* node = (HashNode*)vm_mem_alloc(hash->heap, sizeof(HashNode), hash->group);
  if (!node) return 0;
  node->next = nullptr;
  node->entry = entry;
  node->code = code;
  if (bucket->tail) bucket->tail->next = node;
  else bucket->head = node;
  bucket->tail = node;
  hash->count++;
  if (hash->count > (int64_t)hash->bucket_count * kMaxLoad) grow(hash);
  return 1;
}

/* The first entry inserted with key (NULL: the empty text), or NULL; starts the walk of
 * vm_hash_find_next. The key text need not outlive the call. */
void* vm_hash_find(VmHash* hash, const WCHAR* key) {
  if (!hash) return nullptr;
  if (!key) key = u"";
  uint32_t code = hash_text(key);
  hash->found = match_from(hash, bucket_of(hash, code)->head, code, key);
  hash->resume = nullptr;
  hash->resume_pending = false;
  return hash->found ? hash->found->entry : nullptr;
}

/* The next entry with the key of the last find, in insertion order; NULL at the end. */
void* vm_hash_find_next(VmHash* hash) {
  if (!hash) return nullptr;
  if (hash->resume_pending) {
    hash->found = hash->resume;
    hash->resume = nullptr;
    hash->resume_pending = false;
  } else if (hash->found) {
    hash->found = next_match(hash, hash->found);
  }
  return hash->found ? hash->found->entry : nullptr;
}

/*
** Removes the entry last answered by find/find_next (the entry itself is not freed).
** Answers 1, or 0 when there is none (nothing found, or removed already). A following
** find_next goes on with the next entry of the same key; a walk of first/next whose
** node was removed goes on with the node that followed it.
*/
int vm_hash_remove_found(VmHash* hash) {
  if (!hash || !hash->found) return 0;
  HashNode* node = hash->found;
  HashBucket* bucket = bucket_of(hash, node->code);
  HashNode* prev = nullptr;
  for (HashNode* at = bucket->head; at != node; at = at->next) prev = at;
  hash->resume = next_match(hash, node);
  hash->resume_pending = true;
  hash->found = nullptr;
  if (prev) prev->next = node->next;
  else bucket->head = node->next;
  if (bucket->tail == node) bucket->tail = prev;
  if (hash->walking && hash->walk_node == node) hash->walk_node = prev;
  hash->count--;
  vm_mem_free(hash->heap, node);
  return 1;
}

/* Starts a walk of all entries (bucket by bucket, each chain in insertion order) and
 * answers the first, NULL for an empty table. */
void* vm_hash_first(VmHash* hash) {
  if (!hash) return nullptr;
  hash->walking = true;
  hash->walk_bucket = 0;
  hash->walk_node = nullptr;
  return vm_hash_next(hash);
}

/* The next entry of the walk, NULL at its end (and after it, until vm_hash_first). The
 * walk reads no key texts, so entries may be freed while they are walked. */
void* vm_hash_next(VmHash* hash) {
  if (!hash || !hash->walking) return nullptr;
  HashNode* node = hash->walk_node ? hash->walk_node->next
                                   : hash->buckets[hash->walk_bucket].head;
  while (!node) {
    if (++hash->walk_bucket >= hash->bucket_count) {
      hash->walking = false;
      hash->walk_node = nullptr;
      return nullptr;
    }
    node = hash->buckets[hash->walk_bucket].head;
  }
  hash->walk_node = node;
  return node->entry;
}

int32_t vm_hash_count(const VmHash* hash) { return hash ? hash->count : 0; }

/* Frees the nodes and the table; the entries stay with their owner. */
void vm_hash_destroy(VmHash* hash) {
  if (!hash) return;
  for (uint32_t i = 0; i < hash->bucket_count; i++) {
    HashNode* node = hash->buckets[i].head;
    while (node) {
      HashNode* next = node->next;
      vm_mem_free(hash->heap, node);
      node = next;
    }
  }
  if (hash->own_buckets) vm_mem_free(hash->heap, hash->buckets);
  vm_mem_free(hash->heap, hash);
}
