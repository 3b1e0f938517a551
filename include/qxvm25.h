/* qxvm25.h - the services of the script virtual machine QXVM25 that the Gridform engine
 * and the extension libraries call: heaps and memory groups, lists, hash tables, pointer
 * sorts and the text scanner. Later services (values, formats, transactions) join here. */
#ifndef QXVM25_H
#define QXVM25_H

#include "qxce.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Heaps and memory groups ------------------------------------------------------
 * Every block belongs to a heap and to a memory group of that heap. Group 0 lives as
 * long as the heap; other groups are made with vm_memgroup_new and freed as a whole.
 * In test builds (QX_TEST_BUILD) fresh blocks are filled with 0xA5 and freed blocks
 * with 0xDD before they go back, and every heap counts its live blocks per group. */
typedef struct VmHeap* VM_HEAP;
typedef uint32_t VM_GROUP;

QX_EXPORT VM_HEAP vm_heap_create(uint32_t block_size);        /* block_size 0: default */
QX_EXPORT void vm_heap_destroy(VM_HEAP heap);                   /* frees every block */
QX_EXPORT void* vm_mem_alloc(VM_HEAP heap, size_t bytes, VM_GROUP group);   /* not zeroed; NULL when out of memory or bad group */
QX_EXPORT void* vm_mem_realloc(VM_HEAP heap, void* block, size_t bytes, VM_GROUP group); /* NULL block: alloc; keeps contents and group */
QX_EXPORT WCHAR* vm_mem_strdup(VM_HEAP heap, const WCHAR* text, VM_GROUP group); /* NULL text -> NULL */
QX_EXPORT void vm_mem_free(VM_HEAP heap, void* block);          /* NULL: nothing */
QX_EXPORT VM_GROUP vm_memgroup_new(VM_HEAP heap);               /* never 0; 0 on failure */
QX_EXPORT void vm_memgroup_set_name(VM_HEAP heap, VM_GROUP group, const WCHAR* name);
QX_EXPORT void vm_memgroup_free(VM_HEAP heap, VM_GROUP group);  /* frees its blocks; group 0 cannot be freed */
/* Counters for tests and leak checks. */
QX_EXPORT size_t vm_heap_live_blocks(VM_HEAP heap);
QX_EXPORT size_t vm_memgroup_live_blocks(VM_HEAP heap, VM_GROUP group);
QX_EXPORT size_t vm_live_heaps(void);                           /* heaps created and not destroyed */
QX_EXPORT const WCHAR* vm_memgroup_name(VM_HEAP heap, VM_GROUP group); /* NULL when unnamed or not live */
#define VM_MEM_ALIGN 16   /* every block is aligned for any type */
#ifdef QX_TEST_BUILD
/* Test builds: called with each block (header included) just before it goes back to the
 * system, after the 0xDD fill, so tests can see what a freed block holds. NULL: none. */
typedef void (*VmReleaseHook)(const void* block, size_t bytes, void* data);
QX_EXPORT void vm_mem_set_release_hook(VmReleaseHook hook, void* data);
#endif

/* ---- Lists --------------------------------------------------------------------
 * Doubly linked, one cursor. The layout is read directly by some engine code. */
typedef struct VmListNode {
  struct VmListNode* prev;
  struct VmListNode* next;
  void* item;
} VmListNode;
typedef struct VmList {
  VmListNode* head;
  VmListNode* tail;
  VmListNode* cursor;
  VM_HEAP heap;
  VM_GROUP group;
  int32_t count;
  int32_t before_head;   /* 1: no cursor node and vm_list_next answers the head (fresh list, head removed) */
} VmList;

QX_EXPORT VmList* vm_list_create(VM_HEAP heap, VM_GROUP group);
QX_EXPORT int vm_list_append(VmList* list, void* item);        /* 1, or 0 out of memory */
QX_EXPORT int32_t vm_list_count(const VmList* list);
QX_EXPORT void* vm_list_first(VmList* list);                    /* cursor to head; its item or NULL */
QX_EXPORT void* vm_list_next(VmList* list);                     /* cursor forward; NULL at the end */
QX_EXPORT void* vm_list_remove_current(VmList* list);           /* unlinks the cursor's node; cursor moves to the previous node */
QX_EXPORT void vm_list_destroy(VmList* list);                   /* frees nodes and list, not items */
QX_EXPORT void vm_list_destroy_all(VmList* list);               /* items too (vm_mem_free on the list's heap) */

/* ---- Hash tables ---------------------------------------------------------------
 * Entries are pointers; their key text comes from the key function (NULL function: the
 * entry is its own key, a zero-terminated UTF-16 text). Keys compare by code unit.
 * flag VM_HASH_UNIQUE: insert refuses a present key (answers 2); flag 0: several entries
 * may share a key and insert always answers 1. */
typedef const WCHAR* (*VmHashKeyFn)(const void* entry);
typedef struct VmHash VmHash;
#define VM_HASH_UNIQUE 1

QX_EXPORT VmHash* vm_hash_create(uint32_t buckets, VmHashKeyFn key, int flag, int reserved, VM_HEAP heap, VM_GROUP group);
QX_EXPORT int vm_hash_insert(VmHash* hash, void* entry);       /* 1 inserted, 2 present, 0 out of memory */
QX_EXPORT void* vm_hash_find(VmHash* hash, const WCHAR* key);   /* first entry with the key, or NULL */
QX_EXPORT void* vm_hash_find_next(VmHash* hash);                /* next entry with the key of the last find */
QX_EXPORT int vm_hash_remove_found(VmHash* hash);               /* removes the entry last found; 1 or 0 */
QX_EXPORT void* vm_hash_first(VmHash* hash);                    /* walk all entries, any order */
QX_EXPORT void* vm_hash_next(VmHash* hash);
QX_EXPORT int32_t vm_hash_count(const VmHash* hash);
QX_EXPORT void vm_hash_destroy(VmHash* hash);                   /* frees the table, no entries */

/* ---- Pointer sorts (stable) ------------------------------------------------------ */
typedef int (*VmCompareFn)(const void* a, const void* b);
typedef int (*VmCompareCtxFn)(void* context, const void* a, const void* b);
QX_EXPORT void vm_sort_ptrs(void** array, int32_t count, VmCompareFn compare);
QX_EXPORT void vm_sort_ptrs_ctx(void* context, void** array, int32_t count, VmCompareCtxFn compare); /* count <= 16000 */
QX_EXPORT void vm_sort_ptrs_ctx_large(void* context, void** array, int32_t count, VmCompareCtxFn compare);

/* ---- Text scanner ----------------------------------------------------------------
 * The lexer of the object syntax, the expression language and query criteria cells;
 * its token rules are in docs/scanner.md. */
enum VmTokenKind {
  VM_TOK_IDENT = 0,      /* identifier */
  VM_TOK_PUNCT = 1,      /* punctuation or operator (not "(", ")" or a lone ".") */
  VM_TOK_ERROR = 2,      /* string without its closing quote (text as written); peek: out of memory */
  VM_TOK_INT = 3,        /* integer */
  VM_TOK_NUMBER = 4,     /* other number */
  VM_TOK_STRING = 5,     /* quoted string, text unescaped */
  VM_TOK_DOT = 6,        /* "." */
  VM_TOK_LPAREN = 8,     /* "(" */
  VM_TOK_RPAREN = 9,     /* ")" */
  VM_TOK_END = 11,       /* end of the text */
  VM_TOK_COLNUM = 14,    /* "#n" column number; text holds the digits */
  VM_TOK_DATE = 15,
  VM_TOK_TIME = 16,
  VM_TOK_DATETIME = 17,
  VM_TOK_ANY = 19        /* take: any kind; also the kind of vm_scan_take_rest's token */
};
/* A token: reference counted, text inline and zero-terminated. */
typedef struct VmToken {
  int32_t refs;
  int16_t kind;
  int16_t reserved;
  int32_t length;        /* in UTF-16 units, without the zero */
  WCHAR text[1];
} VmToken;
typedef struct VmScanner VmScanner;

QX_EXPORT VmScanner* vm_scan_open(VM_HEAP heap, VM_GROUP group, const WCHAR* text);
QX_EXPORT void vm_scan_set_decimal(VmScanner* scanner, WCHAR separator);  /* default '.' */
QX_EXPORT VmToken* vm_scan_take(VmScanner* scanner, int kind);  /* next token if of that kind (19 any), else NULL and nothing consumed */
QX_EXPORT int vm_scan_accept(VmScanner* scanner, int kind);     /* consumes ".", "(", ")" or the end: 1 when it did */
QX_EXPORT int vm_scan_peek(VmScanner* scanner);                 /* kind of the next token, nothing consumed */
QX_EXPORT void vm_scan_unget(VmScanner* scanner, VmToken* token, int kind); /* pushes a taken token back (takes over the reference) */
QX_EXPORT VmToken* vm_scan_take_rest(VmScanner* scanner);       /* the rest of the text from the next token on (given-back tokens included), trailing blanks cut; NULL when only blanks remain */
QX_EXPORT int32_t vm_scan_offset(VmScanner* scanner);           /* text offset just after the last token consumed (looked-at and given-back tokens excluded) */
QX_EXPORT int vm_scan_line(VmScanner* scanner);                 /* 1-based, after the last token read (one looked at included) */
QX_EXPORT int vm_scan_column(VmScanner* scanner);
QX_EXPORT void vm_scan_close(VmScanner* scanner);               /* releases pushed-back tokens */
QX_EXPORT void vm_token_addref(VmToken* token);
QX_EXPORT void vm_token_release(VM_HEAP heap, VmToken* token);  /* frees at 0; NULL: nothing */

/* ---- Device and application ---------------------------------------------------- */
QX_EXPORT int vm_get_device_caps(HDC dc, int index);
/* The virtual machine's application context as the engine sees it. */
typedef struct VmAppContext {
  int32_t no_prompt;          /* nonzero: controls start quiet (no message boxes) */
  const WCHAR* texts[16];     /* application texts by number (8: message title) */
} VmAppContext;
QX_EXPORT const WCHAR* vm_app_info_text(const VmAppContext* app, int number); /* NULL when none */

#ifdef __cplusplus
}

#include <new>
#include <type_traits>
/* A value-initialised T in a heap block, or NULL. Freeing a group or destroying a heap
 * runs no destructors, so only trivially destructible records may live in a heap. */
template <class T>
inline T* vm_mem_new(VM_HEAP heap, VM_GROUP group) {
  static_assert(std::is_trivially_destructible_v<T>, "heap records are never destroyed");
  static_assert(alignof(T) <= VM_MEM_ALIGN, "heap blocks are 16-byte aligned");
  void* block = vm_mem_alloc(heap, sizeof(T), group);
  return block ? new (block) T() : nullptr;
}
#endif
#endif
