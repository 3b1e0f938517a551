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
/* Tells a heap it will soon hold about bytes (a loader that knows the size of what it reads):
 * from two huge pages' worth on, the 2 MB regions it will take are made ready ahead at once,
 * and its pool and groups' chunks grow by whole regions, not by the smaller sizes between.
 * Less: nothing changes. Blocks are made and counted as ever; bytes is no bound. */
QX_EXPORT void vm_heap_expect(VM_HEAP heap, size_t bytes);
QX_EXPORT void* vm_mem_alloc(VM_HEAP heap, size_t bytes, VM_GROUP group);   /* not zeroed; NULL when out of memory or bad group */
QX_EXPORT void* vm_mem_realloc(VM_HEAP heap, void* block, size_t bytes, VM_GROUP group); /* NULL block: alloc; keeps contents and group */
/* A small block carved from its group's shared chunks (8-byte aligned, little overhead),
 * freed, resized and counted like any block; a chunk goes back with its last block or with
 * the group. For many small blocks made together (the rows of a retrieve). */
QX_EXPORT void* vm_mem_alloc_packed(VM_HEAP heap, size_t bytes, VM_GROUP group);
/* A run of packed blocks made one after another by one maker (the records of a loaded
 * definition): each is a packed block of the run's group like any other, but given zeroed,
 * carved from room the run holds in a chunk of the group, and counted in the group when the
 * run takes more room or ends. vm_mem_packed_run_end counts the rest and hands back the room
 * left: a run is ended before its group's figures are read, and before its group is freed
 * or its heap destroyed. The group must stay live while the run is used; the fields are the
 * run's own. vm_mem_packed_run_begin answers 0, or -1 for a heap or group that is not live. */
typedef struct VmPackedRun {
  VM_HEAP heap;
  VM_GROUP group;
  uint32_t slot;                                  /* the group's place in its heap */
  void* chunk;                                    /* the chunk the run holds room in ... */
  char* next;                                     /* ... from its next block ... */
  char* limit;                                    /* ... to here, zeroed; NULL: none */
  size_t blocks, bytes, span;                     /* carved and not counted yet */
} VmPackedRun;
QX_EXPORT int vm_mem_packed_run_begin(VM_HEAP heap, VM_GROUP group, VmPackedRun* run);
QX_EXPORT void* vm_mem_packed_run_alloc(VmPackedRun* run, size_t bytes);   /* zeroed; NULL when out of memory */
QX_EXPORT void vm_mem_packed_run_end(VmPackedRun* run);   /* a run never begun: nothing */
/* A table that one pass fills whole and drops when it ends (a loader's table of its records),
 * held by no heap: bytes made present at once, on huge pages where it is large and the
 * system has them free, zeroed (fresh pages are); NULL when out of memory or bytes is 0.
 * vm_mem_table_free takes it back, given the same byte count (NULL: nothing). */
QX_EXPORT void* vm_mem_table_alloc(size_t bytes);
QX_EXPORT void vm_mem_table_free(void* table, size_t bytes);
QX_EXPORT WCHAR* vm_mem_strdup(VM_HEAP heap, const WCHAR* text, VM_GROUP group); /* NULL text -> NULL */
/* The copy for long texts (64000 bytes and more): text counted and copied in one block of
 * heap and group, its length held in a size_t; NULL for a NULL text, a length whose byte
 * size does not fit, or out of memory. */
QX_EXPORT WCHAR* vm_str_copy_long(VM_HEAP heap, const WCHAR* text, VM_GROUP group);
QX_EXPORT void vm_mem_free(VM_HEAP heap, void* block);          /* NULL: nothing */
QX_EXPORT VM_GROUP vm_memgroup_new(VM_HEAP heap);               /* never 0; 0 on failure */
QX_EXPORT void vm_memgroup_set_name(VM_HEAP heap, VM_GROUP group, const WCHAR* name);
QX_EXPORT void vm_memgroup_free(VM_HEAP heap, VM_GROUP group);  /* frees its blocks; group 0 cannot be freed */
/* Counters for tests and leak checks. */
QX_EXPORT size_t vm_heap_live_blocks(VM_HEAP heap);
QX_EXPORT size_t vm_memgroup_live_blocks(VM_HEAP heap, VM_GROUP group);
QX_EXPORT size_t vm_live_heaps(void);                           /* heaps created and not destroyed */
/* A heap's figures: total, the bytes its live blocks hold (headers and rounding included);
 * count, its live blocks; alloc, the bytes they were asked for; free, the bytes it keeps
 * for reuse without asking the system. vm_heap_stats answers 0, or -1 for a heap that is
 * not live or no record. */
typedef struct VmHeapStats {
  size_t total;
  size_t count;
  size_t alloc;
  size_t free;
} VmHeapStats;
QX_EXPORT int vm_heap_stats(VM_HEAP heap, VmHeapStats* stats);
/* Bytes of the 2 MB regions the heaps hold, process-wide (not counted by malloc); *kept
 * (when not NULL) gets the bytes of those handed back and kept for reuse. */
QX_EXPORT size_t vm_huge_region_bytes(size_t* kept);
/* Bytes of the mappings that large blocks (and groups' larger chunks) hold, process-wide
 * (not counted by malloc); *kept (when not NULL) gets the bytes handed back and kept for
 * the next large block, at most 16 MB. */
QX_EXPORT size_t vm_large_block_bytes(size_t* kept);
QX_EXPORT size_t vm_failed_allocations(void);                   /* heap allocations that found no memory (injected ones too), process-wide */
QX_EXPORT const WCHAR* vm_memgroup_name(VM_HEAP heap, VM_GROUP group); /* NULL when unnamed or not live */
/* Writes a report of a heap's storage, for diagnostics, to the file at destination (a
 * UTF-16 path, made or emptied): a line with the heap's live blocks and groups, then a line
 * per live group ("group ID: N blocks", its name in double quotes when it has one). flags:
 * 0. Answers 0, or -1 for a heap that is not live or a file that could not be written. */
QX_EXPORT int vm_storage_dump(VM_HEAP heap, uint32_t flags, const WCHAR* destination);
#define VM_MEM_ALIGN 16   /* every block is aligned for any type */
#ifdef QX_TEST_BUILD
/* Test builds: called with each block (header included) just before it goes back to the
 * system, after the 0xDD fill, so tests can see what a freed block holds. NULL: none. */
typedef void (*VmReleaseHook)(const void* block, size_t bytes, void* data);
QX_EXPORT void vm_mem_set_release_hook(VmReleaseHook hook, void* data);
/* Test builds: allocation-failure injection. Every heap allocation (vm_mem_alloc, a
 * vm_mem_realloc, vm_mem_strdup, vm_heap_create, vm_memgroup_new) is counted; after
 * vm_test_fail_allocation(n) the n-th of them from now (1: the next one) answers as if
 * memory had run out, once. 0 disarms. */
QX_EXPORT void vm_test_fail_allocation(size_t n);
QX_EXPORT size_t vm_test_allocation_count(void);  /* allocations counted so far */
QX_EXPORT size_t vm_test_failed_allocations(void); /* allocations refused by injection so far */
/* Test builds: bytes of the 2 MB regions made ready ahead of growing heaps (neither held
 * nor kept; always 0 in sanitizer builds, which make none). */
QX_EXPORT size_t vm_test_huge_ready_bytes(void);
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
QX_EXPORT VmScanner* vm_scan_open_counted(VM_HEAP heap, VM_GROUP group, const WCHAR* text, int32_t length); /* length units followed by a zero; a zero among them is an error token */
QX_EXPORT VmScanner* vm_scan_open_utf8(VM_HEAP heap, VM_GROUP group, const char* text, int32_t length); /* length UTF-8 bytes followed by a zero, read as their UTF-16 conversion is by vm_scan_open_counted; offsets count bytes */
QX_EXPORT void vm_scan_set_decimal(VmScanner* scanner, WCHAR separator);  /* default '.' */
QX_EXPORT VmToken* vm_scan_take(VmScanner* scanner, int kind);  /* next token if of that kind (19 any), else NULL and nothing consumed */
QX_EXPORT int vm_scan_accept(VmScanner* scanner, int kind);     /* consumes ".", "(", ")" or the end: 1 when it did */
QX_EXPORT int vm_scan_peek(VmScanner* scanner);                 /* kind of the next token, nothing consumed */
QX_EXPORT int vm_scan_accept_text(VmScanner* scanner, int kind, const WCHAR* text); /* consumes the next token when of that kind (19 any) and its text is text: 1 when it did */
QX_EXPORT int vm_scan_peek_text(VmScanner* scanner, WCHAR* buffer, int32_t size, int32_t* length); /* kind of the next token, nothing consumed nor made; its text copied into buffer and its units into *length, or -1 (buffer empty) when it does not fit in size units with the zero */
QX_EXPORT int vm_scan_take_text(VmScanner* scanner, int kind, WCHAR* buffer, int32_t size, int32_t* length); /* vm_scan_peek_text, and the token consumed when of that kind and its text fit */
/* Finds a name in a set of keywords: the code (0 or more) of the length units at units (ASCII
 * bytes when wide is 0, UTF-16 units when 1), or -1 when it is none of them. */
typedef int32_t (*VmKeywordMatch)(const void* set, const void* units, int32_t length, int wide);
QX_EXPORT int32_t vm_scan_take_keyword(VmScanner* scanner, VmKeywordMatch match, const void* set, int equals); /* the next token when an identifier match finds: consumed, with equals the "=" after it too, and its code answered (-2: equals and no "=" follows, the name consumed); else -1, nothing consumed */
/* A keyword's code may ask for the value after its "=" to be read with it: VM_KEYWORD_VALUE of
 * the token kind added to the code (codes below 1 << 24). */
#define VM_KEYWORD_VALUE(kind) (((int32_t)(kind) + 1) << 24)
#define VM_KEYWORD_VALUE_SIZE 256
typedef struct VmKeywordValue {
  int32_t kind;                        /* kind of the value taken with the keyword; -1: none */
  int32_t length;                      /* its units, without the zero */
  WCHAR text[VM_KEYWORD_VALUE_SIZE];   /* its text (a string's unescaped), zero-terminated */
} VmKeywordValue;
QX_EXPORT int32_t vm_scan_take_keyword_value(VmScanner* scanner, VmKeywordMatch match, const void* set, VmKeywordValue* value); /* vm_scan_take_keyword with its "=", the code answered without its value bits; when they ask for a kind and the token after the "=" is of that kind and its text fits value->text, that token is taken too and value holds it; else value->kind is -1 and the token after the "=" only looked at; -3 in place of -1 when the next token, after nothing but spaces, is a ")" (looked at, as for -1) */
QX_EXPORT void vm_scan_untake_value(VmScanner* scanner); /* right after vm_scan_take_keyword_value answered a code: the scanner stands just after that "=" again (the value taken or looked at given back) */
QX_EXPORT int vm_scan_punct_next(VmScanner* scanner); /* 0 when the next token's first unit shows it is no punctuation token (kind 13), 1 when it may be one; no token is read (the blanks before it are passed, as any read passes them) */
QX_EXPORT int vm_scan_at_end(VmScanner* scanner); /* 1 when the next token is the end of the text, 0 otherwise (a zero inside a counted text included) or for a NULL scanner; no token is read (the blanks before it are passed, as any read passes them) */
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
  int32_t no_layout;          /* nonzero: the host never lays a control out, so compiling
                                 leaves the screen font unmeasured (measured when a window
                                 is made) */
  uint32_t rights;            /* VM_APP_* rights the application grants its controls */
  const WCHAR* picture_directory; /* the application's picture directory: pictures named by a
                                 definition or a data value are looked up only inside it
                                 (qxvm25_image.h); NULL: no picture is found by name */
  const WCHAR* const* libraries; /* the application's library list (bare file names) */
  int32_t library_count;      /* entries of libraries; 0: the application's directory */
  const WCHAR* library_directory; /* the folder the application's libraries are opened in
                                 (qxvm25_file.h); NULL: no library is opened by name */
  uint32_t restrictions;      /* VM_RESTRICT_* methods the application refuses its scripts
                                 (the bindings ask before they read an argument) */
} VmAppContext;
#define VM_APP_ROW_MATRIX 0x2u    /* controls may load rows from a value matrix */
#define VM_RESTRICT_DATABASE 0x4u /* no retrieve, update, transaction or print */
#define VM_RESTRICT_PRINT_CANCEL 0x40u /* no print cancel */
QX_EXPORT const WCHAR* vm_app_info_text(const VmAppContext* app, int number); /* NULL when none */

/* ==== Value services: dates, decimals, display formats, patterns, profiles ==========
 * Each language is written down in docs/ (datetime.md, decimal.md, formats.md,
 * patterns.md, profile.md). Texts are UTF-16; buffer sizes ("maximum", "size") count
 * code units including the terminating zero. */

/* ---- Dates and times (datetime.cpp) ------------------------------------------------
 * The 12-byte date and time value; the engine's GFDateTime has the same layout. */
typedef struct VmDateTime {
  int32_t microseconds;   /* fraction of the second, 0..999999 */
  int16_t year;           /* year - 1900; VM_NO_DATE: no date part */
  uint8_t month;          /* 0..11 */
  uint8_t day;            /* 1..31 */
  uint8_t hour;           /* 0..23; VM_NO_TIME: no time part */
  uint8_t minute;         /* 0..59 */
  uint8_t second;         /* 0..59 */
  uint8_t reserved;       /* carried along on copies */
} VmDateTime;

/* ---- Script-call frame ------------------------------------------------------------
 * Calls of the application's script functions by name (platform/vm/callframe.cpp). The
 * host, or a test, registers each function for an application context with its result
 * type and argument types; callers resolve it to a handle, call it with one value block
 * per argument (NULL for a null argument) and give result and handle back. Type codes:
 * 4 double, 6 text, 7 boolean (int32_t block), 13 time, 14 datetime (VmDateTime block);
 * results may also be 1-5, 9, 10 numbers, 12 date, 18 character. */
/* A value of the virtual machine: script function results here, script values, arrays
 * and call arguments below. A script function's result holds a double's bits, an integer
 * or a pointer the frame owns; flag VM_VALUE_NULL marks a null. */
typedef struct VmValue {
  intptr_t value;         /* the value, or a pointer to it (flag 0x0800 and above) */
  uint16_t flags;         /* bit 0 null; 0x0500 plain, 0x0900 real, 0x1D00 long, 0x0D00 behind a pointer, 0x2D00 array */
  uint16_t type;          /* type code (VM_T_*) */
} VmValue;
#define VM_VALUE_NULL 0x1u
/* A script function: reads count arguments (types[i], args[i] or NULL for null) and sets
 * its result with the vm_value_set_* calls. data is what was registered with it. */
typedef void (*VmScriptFn)(const VmAppContext* app, const int16_t* types, void* const* args,
                           int count, VmValue* result, void* data);
/* Registers (or replaces) a script function of the context. arg_count -1: any arguments;
 * else the count and the type codes required. 0, or -1 for a bad argument. */
QX_EXPORT int vm_func_register(const VmAppContext* app, const WCHAR* name, int16_t return_type,
                               int arg_count, const int16_t* arg_types, VmScriptFn fn, void* data);
/* Forgets every function, handle, result and counter of the context. */
QX_EXPORT void vm_func_clear(const VmAppContext* app);
/* A handle to the function that takes these argument types (name compared without case),
 * *status 0 and its result type in *return_type; else 0 and *status 2 (unknown). */
QX_EXPORT void* vm_func_resolve(const VmAppContext* app, const WCHAR* name, const int16_t* types,
                                int count, int16_t* return_type, int* status);
/* Runs the function; its result, owned by the frame until vm_func_result_free. NULL for a
 * bad handle. */
QX_EXPORT VmValue* vm_func_call(const VmAppContext* app, void* handle, void* const* args);
QX_EXPORT void vm_func_result_free(const VmAppContext* app, VmValue* result, void* handle);
QX_EXPORT void vm_func_release(const VmAppContext* app, void* handle);
/* The result as a number (numbers, booleans, characters); 0 for other types. */
QX_EXPORT double vm_func_value_as_double(const VmAppContext* app, const VmValue* value);
/* The data behind a result: its text (type 6), its VmDateTime (12, 13, 14), else NULL. It
 * belongs to the frame and goes with the result. */
QX_EXPORT void* vm_func_result_data(const VmAppContext* app, const VmValue* value);
/* Result setters for script functions. */
QX_EXPORT void vm_value_set_null(VmValue* result);
QX_EXPORT void vm_value_set_double(VmValue* result, double value);
QX_EXPORT void vm_value_set_bool(VmValue* result, int value);
QX_EXPORT int vm_value_set_text(VmValue* result, const WCHAR* text); /* copied; -1 on memory */
QX_EXPORT int vm_value_set_datetime(VmValue* result, int16_t type, const VmDateTime* value);
/* The context's script-call nesting counter and the hook the frame runs when a call
 * sequence starts or ends (vm_op6010 counts its runs, for tests). */
QX_EXPORT int32_t* vm_call_nesting(const VmAppContext* app);
QX_EXPORT void vm_op6010(const VmAppContext* app);
QX_EXPORT int32_t vm_op6010_count(const VmAppContext* app);
/* Handles resolved and not yet released, and results not yet freed (for leak checks). */
QX_EXPORT int32_t vm_func_open_handles(const VmAppContext* app);
QX_EXPORT int32_t vm_func_open_results(const VmAppContext* app);

#define VM_NO_DATE (-32767)   /* year marker 0x8001 */
#define VM_NO_TIME 255        /* hour marker */
#define VM_DT_DATETIME 1      /* parse kinds */
#define VM_DT_DATE 2
#define VM_DT_TIME 3

/* Parses text as a datetime (1), date (2) or time (3): 0 when valid, the value written
 * (a date gets hour 255, a time the year marker); nonzero otherwise, out untouched. */
QX_EXPORT int vm_datetime_parse(VmDateTime* out, const WCHAR* text, int kind);
/* Reads text typed in a compiled date/time format (the value section) as a datetime (1), date
 * (2) or time (3): 0 when the whole text reads and makes a valid value of the kind, the
 * value written; nonzero otherwise, out untouched (docs/datetime.md, "Dates typed into a
 * column"). A format without the fields the kind needs reads nothing. */
QX_EXPORT int vm_datetime_read(VmDateTime* out, const WCHAR* text, const WCHAR* format, int kind);
/* The date year-month-day (year 1..32000, month 1..12) with hour 255: 0; a day that the
 * month does not have, or a part out of range, writes the null value and answers 1. */
QX_EXPORT int vm_date_make(VmDateTime* out, int year, int month, int day);
/* The date days later (earlier when negative), time part kept: 0; no date or a result
 * outside the years 1..32000 writes the null value and answers 1. out may be date. */
QX_EXPORT int vm_date_add_days(VmDateTime* out, const VmDateTime* date, int32_t days);
QX_EXPORT int vm_day_of_week(const VmDateTime* date);     /* 0 Sunday .. 6 Saturday; -1 no date */
QX_EXPORT const WCHAR* vm_day_name(int day);              /* "Sunday".."Saturday"; NULL outside 0..6 */
QX_EXPORT const WCHAR* vm_month_name(int month);          /* "January".."December" for 0..11; else NULL */
/* Days from 'from' to 'to' (positive when 'to' is later); 0 when either has no date. */
QX_EXPORT int32_t vm_date_days_between(const VmDateTime* from, const VmDateTime* to);
/* Seconds from the time of day of 'from' to that of 'to'; dates and microseconds are not
 * looked at; a missing time counts as midnight. */
QX_EXPORT int32_t vm_datetime_seconds_between(const VmDateTime* from, const VmDateTime* to);
QX_EXPORT void vm_get_now(VmDateTime* out);               /* local date and time, or the set clock */
QX_EXPORT void vm_set_now(const VmDateTime* fixed);       /* tests: vm_get_now answers *fixed; NULL: the system clock */

/* ---- Decimals (decimal.cpp) --------------------------------------------------------
 * A 96-bit magnitude scaled by a power of ten: value = +-(hi:lo) / 10^scale. */
typedef struct VmDecimal {
  uint16_t reserved;      /* 0 */
  uint8_t scale;          /* digits after the point, 0..VM_DECIMAL_MAX_SCALE */
  uint8_t sign;           /* VM_DECIMAL_NEGATIVE or 0 */
  uint32_t hi;            /* high 32 bits of the magnitude */
  uint64_t lo;            /* low 64 bits of the magnitude */
} VmDecimal;
#define VM_DECIMAL_NEGATIVE 0x80
#define VM_DECIMAL_MAX_SCALE 28
#define VM_DECIMAL_MAX_ROUND 18   /* vm_decimal_round keeps at most this many places */

QX_EXPORT void vm_decimal_zero(VmDecimal* out);
/* [blanks][+|-]digits[.digits][(e|E)[+|-]digits][blanks]: 0 and the value (digits past 28
 * places rounded half away from zero); nonzero when malformed or too large, out untouched. */
QX_EXPORT int vm_decimal_parse(VmDecimal* out, const WCHAR* text);
/* "-123.4500": every place of the scale written, '.' as point, no minus for zero; a scale
 * past 28 is read as the value rounded to 28 places, so 64 units always hold the text.
 * Answers the length, or -1 when size is too small (out then holds ""). */
QX_EXPORT int vm_decimal_to_string(WCHAR* out, int size, const VmDecimal* value);
QX_EXPORT int vm_decimal_compare(const VmDecimal* a, const VmDecimal* b); /* -1, 0, 1 by value */
/* value rounded half away from zero to places (clamped to 0..18); a value with fewer
 * places is copied. out may be value. */
QX_EXPORT void vm_decimal_round(VmDecimal* out, const VmDecimal* value, int places);
QX_EXPORT int vm_decimal_from_double(VmDecimal* out, double value); /* 15 significant digits; nonzero: not finite or too large */
QX_EXPORT int vm_decimal_from_real(VmDecimal* out, float value);    /* 7 significant digits */
QX_EXPORT void vm_decimal_from_long(VmDecimal* out, int32_t value);
QX_EXPORT void vm_decimal_from_ulong(VmDecimal* out, uint32_t value);
QX_EXPORT double vm_decimal_to_double(const VmDecimal* value);
QX_EXPORT float vm_decimal_to_real(const VmDecimal* value);
QX_EXPORT int32_t vm_decimal_to_long(const VmDecimal* value);       /* fraction dropped, saturated */
QX_EXPORT uint32_t vm_decimal_to_ulong(const VmDecimal* value);     /* fraction dropped, saturated; negative gives 0 */

/* ---- Display formats (format*.cpp) -------------------------------------------------
 * Compiled formats are zero-terminated runs of 16-bit codes without inner zeros, so they
 * copy like texts. The date/time code table is fixed (docs/formats.md); the engine
 * rewrites it into edit form. Compilers answer VM_FORMAT_OK, VM_FORMAT_SMALL (out too
 * small: grow and retry) or VM_FORMAT_INVALID. Formatters write at most maximum - 1
 * units and the zero (a longer result is cut) and answer the colour the chosen section
 * names, VM_FORMAT_COLOR | 0x00bbggrr, or 0 for none. A NULL format formats as
 * "[general]". */
#define VM_FORMAT_OK 0
#define VM_FORMAT_SMALL 1
#define VM_FORMAT_INVALID 2
#define VM_FORMAT_COLOR 0x02000000u   /* marks an answered colour (black included) */
/* Codes of a compiled date/time format (docs/formats.md). ORDER MATTERS: the engine's
 * edit-form rewrite turns each field into its numeric form by name. A unit of 32 and up that is
 * not inside a run is the character itself. */
#ifdef __cplusplus
enum VmDateFormatCode : WCHAR {
#else
enum VmDateFormatCode {                   /* C: the same codes (each fits a WCHAR) */
#endif
  VM_DF_MONTH = 1,         /* m     month 1..12 */
  VM_DF_MONTH2 = 2,        /* mm    month 01..12 */
  VM_DF_MONTH_ABBR = 3,    /* mmm   Jan */
  VM_DF_MONTH_NAME = 4,    /* mmmm  January */
  VM_DF_DAY = 5,           /* d     day 1..31 */
  VM_DF_DAY2 = 6,          /* dd    day 01..31 */
  VM_DF_WDAY_ABBR = 7,     /* ddd   Sun */
  VM_DF_WDAY_NAME = 8,     /* dddd  Sunday */
  VM_DF_YEAR2 = 9,         /* yy    two digits */
  VM_DF_YEAR4 = 10,        /* yyyy  four digits */
  VM_DF_HOUR = 11,         /* h     0..23 */
  VM_DF_HOUR2 = 12,        /* hh    00..23 */
  VM_DF_HOUR12 = 13,       /* h     1..12 (an AM/PM marker is in the format) */
  VM_DF_HOUR12_2 = 14,     /* hh    01..12 */
  VM_DF_MINUTE = 15,       /* n, or m after an hour / before seconds */
  VM_DF_MINUTE2 = 16,      /* nn, mm */
  VM_DF_SECOND = 17,       /* s */
  VM_DF_SECOND2 = 18,      /* ss */
  VM_DF_AMPM = 19,         /* AM/PM */
  VM_DF_AMPM_LOWER = 20,   /* am/pm */
  VM_DF_AP = 21,           /* A/P */
  VM_DF_AP_LOWER = 22,     /* a/p */
  VM_DF_LITERAL = 23,      /* opens a literal run */
  VM_DF_LITERAL_END = 24,  /* closes it */
  VM_DF_GENERAL = 25,      /* [general]: the date, the time or both as they are present */
  VM_DF_FRACTION = 26,     /* followed by the digit count 1..6 */
  VM_DF_SECTION = 27,      /* the null section follows */
  VM_DF_COLOR = 28,        /* followed by 0x100 + red, green, blue */
  VM_DF_BLANK = 32         /* the character ' ': first unit that stands for itself */
};
QX_EXPORT int vm_format_compile_number(WCHAR* out, const WCHAR* text, int maximum);
QX_EXPORT int vm_format_compile_datetime(WCHAR* out, const WCHAR* text, int maximum);
QX_EXPORT int vm_format_compile_string(WCHAR* out, const WCHAR* text, int maximum);
QX_EXPORT uint32_t vm_format_number(WCHAR* out, int maximum, const WCHAR* format, double value, int is_null);
QX_EXPORT uint32_t vm_format_real(WCHAR* out, int maximum, const WCHAR* format, float value, int is_null);
QX_EXPORT uint32_t vm_format_decimal(WCHAR* out, int maximum, const WCHAR* format, const VmDecimal* value, int is_null);
QX_EXPORT uint32_t vm_format_datetime(WCHAR* out, int maximum, const WCHAR* format, const VmDateTime* value, int is_null);
QX_EXPORT uint32_t vm_format_string(WCHAR* out, int maximum, const WCHAR* format, const WCHAR* value, int is_null);
#ifdef QX_TEST_BUILD
/* Test builds: 0 sends numbers written through a plain fixed picture ("#,##0.00") by the
 * general picture writer as well, so the two can be compared; answers the setting before. */
QX_EXPORT int vm_format_set_fast_path(int enabled);
#endif
/* A number text in the neutral form into out (size units with the zero): the regional
 * decimal separator (intl sDecimal, '.' by default) becomes '.', the grouping character
 * (intl sThousand, unless it is the decimal separator) and blanks go; the rest is copied as
 * it stands. Answers the length written. */
QX_EXPORT int vm_number_text_normalise(const WCHAR* text, WCHAR* out, int size);
/* The regional separators vm_number_text_normalise reads by: *point the decimal one (its
 * first character, '.' by default), *group the grouping one (0 when it is the decimal one). */
QX_EXPORT void vm_number_separators(WCHAR* point, WCHAR* group);
/* vm_number_text_normalise by the separators given (as vm_number_separators answers them),
 * for a caller that reads many texts under one setting. */
QX_EXPORT int vm_number_text_normalise_with(const WCHAR* text, WCHAR* out, int size, WCHAR point,
                                            WCHAR group);

/* ---- Plain value texts (value_text.cpp) ---------------------------------------------
 * ASCII texts of values written straight into a byte buffer, without a display format, for
 * writers of many values. Each answers the end of what it wrote. */
/* The decimal digits of n, at least width of them (zeros before): at most 20 bytes. */
QX_EXPORT char* vm_text_digits(char* at, uint64_t n, int width);
/* The shortest text that reads back as the same double, as std::to_chars writes it (the
 * fixed form unless the exponent form is shorter; "-0", "inf", "-nan" as it writes them):
 * at most 32 bytes. */
QX_EXPORT char* vm_text_number(char* at, double value);
/* The date part as yyyy-mm-dd (10 bytes); NULL, nothing written, when there is none or it
 * is not a date of the years 0 to 9999. */
QX_EXPORT char* vm_text_date(char* at, const VmDateTime* value);
/* The time part as hh:mm:ss, then .ffffff when it has microseconds (at most 15 bytes); NULL,
 * nothing written, when there is none or a field has more than two digits. */
QX_EXPORT char* vm_text_time(char* at, const VmDateTime* value);

/* ---- Match patterns (pattern.cpp) --------------------------------------------------
 * The MATCH language, a regular-expression subset (docs/patterns.md). Compile answers
 * like the format compilers (maximum counts the zero). */
QX_EXPORT int vm_pattern_compile(WCHAR* out, const WCHAR* pattern, int maximum);
QX_EXPORT int vm_pattern_match(const WCHAR* text, const WCHAR* compiled); /* 1 found, 0 not, -1 bad compiled form */

/* ---- Profile strings (profile.cpp) -------------------------------------------------
 * INI files inside one directory (docs/profile.md). A relative file name is taken from
 * it, an absolute one must lie in it; a ".." part, a drive, or a name whose real path
 * leaves the directory (a symbolic link) is refused: reads answer the default, writes 0. The regional and
 * system settings (vm_get_profile_*) come from "win.ini" in the same directory. */
QX_EXPORT int vm_profile_set_directory(const char* directory);   /* UTF-8; NULL: none; 1 when it exists */
/* Copies the value (or the default; NULL default: "") cut to size - 1 units; answers the length. */
QX_EXPORT int vm_profile_get_string(const WCHAR* section, const WCHAR* key, const WCHAR* fallback,
                                    WCHAR* buffer, int size, const WCHAR* file);
/* The value's leading decimal integer (optional sign); the default when absent or not a number. */
QX_EXPORT int32_t vm_profile_get_int(const WCHAR* section, const WCHAR* key, int32_t fallback, const WCHAR* file);
/* Sets key = value; NULL value deletes the key, NULL key the section; section, key and
 * value all NULL flushes (nothing is cached: answers 1). 1 written, 0 refused or failed. */
QX_EXPORT int vm_profile_write_string(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);
/* The full path of a file name inside the directory, by the rules above (a file that does
 * not exist yet may be named): its length, or 0 when the name is refused or the path does not
 * fit size - 1 units. */
QX_EXPORT int vm_profile_path(const WCHAR* name, WCHAR* buffer, int size);
QX_EXPORT int vm_get_profile_string(const WCHAR* section, const WCHAR* key, const WCHAR* fallback, WCHAR* buffer, int size);
QX_EXPORT int32_t vm_get_profile_int(const WCHAR* section, const WCHAR* key, int32_t fallback);

/* ---- Fresh numbers and templates (template.cpp) -------------------------------------
 * vm_new_id_2735: a fresh number, process-wide, never 0, each call a new one (it wraps
 * past 0xFFFFFFFF to 1). The template engine expands named sections of a template
 * (docs/templates.md) into an output through a sink, with "$c" variables and "#if" and
 * "#ifdef" options that a context answers. The engine object begins with its table of
 * operations. */
QX_EXPORT uint32_t vm_new_id_2735(void);

typedef struct VmTemplateSink {
  int (*append)(void* output, const WCHAR* text, int32_t n);   /* 1, or 0 when the output failed */
  void* output;
} VmTemplateSink;
typedef struct VmTemplateContext {
  /* The value of option name (n characters); 0 when off or unknown. */
  int (*option)(void* data, const WCHAR* name, int32_t n);
  /* The text of variable name ("$c"); NULL writes nothing. */
  const WCHAR* (*variable)(void* data, WCHAR name);
  void* data;
} VmTemplateContext;
typedef struct VmTemplate VmTemplate;
typedef struct VmTemplateOps {
  void (*release)(VmTemplate* engine);
  /* The whole text expanded as one section's body into sink; 1, or 0 when the sink
   * failed. A NULL text expands to nothing. */
  int (*expand_template)(VmTemplate* engine, const WCHAR* text, const VmTemplateSink* sink,
                         const VmTemplateContext* context);
  /* The section named section expanded into sink; 1, 0 when the sink failed, 2 when the
   * template has no such section (nothing written). */
  int (*expand_section)(VmTemplate* engine, const WCHAR* text, const WCHAR* section,
                        const VmTemplateSink* sink, const VmTemplateContext* context);
} VmTemplateOps;
struct VmTemplate {
  const VmTemplateOps* ops;
};
QX_EXPORT VmTemplate* vm_template_create(void);   /* NULL out of memory */
QX_EXPORT void vm_template_free(VmTemplate* engine);  /* NULL: nothing */

/* ---- Dictionaries (dict.cpp) ---------------------------------------------------------
 * A set of texts (keys compared exactly, case counting) that maps each key to an empty
 * value: the HTML generator's record of the sections and script files a page holds. */
typedef struct VmDict VmDict;
QX_EXPORT VmDict* vm_dict_create(void);                         /* NULL out of memory */
QX_EXPORT int vm_dict_add(VmDict* dict, const WCHAR* key);      /* 1 added, 2 present, 0 no memory */
QX_EXPORT int vm_dict_lookup(const VmDict* dict, const WCHAR* key);  /* 1 present; 0 (NULL dict too) */
QX_EXPORT int32_t vm_dict_count(const VmDict* dict);
QX_EXPORT void vm_dict_release(VmDict* dict);                   /* NULL: nothing */

/* ==== Database transactions (trans*.cpp, driver_sqlite.cpp, driver_pg.cpp, driver_record.cpp)
 * A transaction record holds one handle on a database connection. The DBMS text given to
 * vm_trans_create picks the driver ("SQLite" or "SQ3", "PostgreSQL" or "PG", "Record");
 * every call leaves its outcome in status (0 success, 1 no more rows, -1 a database error
 * with its text in error_text) and answers it too. Passwords are used for the connect
 * only: they are never stored in the record, logged or put into an error text.
 * docs/database.md describes the drivers, the type mapping and the capability answers. */
typedef struct VmTransaction VmTransaction;
typedef struct VmConnection VmConnection;   /* the driver's connection, shared by clones */
typedef struct VmStatement VmStatement;     /* the driver's statement of one handle */
typedef void (*VmTransDispatchFn)(VmTransaction* trans);

struct VmTransaction {
  WCHAR error_text[256];       /* error of the last failed call, zero-terminated */
  int32_t request;             /* request code of vm_trans_get_info and of dispatch */
  int32_t status;              /* 0 ok, 1 no more rows, other: error (-3 row count, set by the engine) */
  int32_t connected;           /* nonzero while the handle holds a live connection */
  intptr_t answer;             /* answer of vm_trans_get_info and of dispatch */
  VmTransDispatchFn dispatch;  /* runs requests 243..249 (below) on this record */
  const WCHAR* text_operand;   /* statement text of request 243 */
  struct VmList* list_operand; /* bind list of request 244 (VmBindParam), work area of 249 */
  struct VmList* descriptors;  /* result columns (VmColumnDescriptor); owned by the record */
  VM_HEAP heap;                /* heap of descriptors, bound parameters and parameter lists */
  VM_GROUP group;              /* memory group of the same */
  int32_t dispatching_prepare; /* 1 while a statement is prepared by a retrieve that dispatches messages */
  int32_t fetch_state;         /* 3 while a fetch loop runs, 0 afterwards */
  uint8_t names_as_is;         /* nonzero: names are used as they are, not quoted */
  uint8_t bind_nulls;          /* nonzero: null values are bound too */
  WCHAR decimal_char;          /* the DBMS's decimal character, 0 = none */
  VmTransaction* blob_handle;  /* secondary handle for blob access, or NULL */
  int32_t native_code;         /* the database's own code of the last error, 0 none */
  /* Private to the virtual machine. */
  VmConnection* connection;    /* NULL until connected */
  VmStatement* statement;      /* the prepared statement, or NULL */
  int32_t has_params;          /* the prepared statement takes parameters */
  int32_t executed;            /* the prepared statement ran since it was prepared or bound */
  int32_t own_heap;            /* 1: heap was made by vm_trans_create and dies with the record */
  void* settings;              /* connection settings between create and connect (no password) */
  WCHAR* literal;              /* text answered by vm_sql_datetime_literal (reused) */
  void* catalog;               /* what vm_sql_describe_extended found; dies with the descriptors */
};

/* One result column of a prepared statement. Zeroed by whoever makes it; the engine
 * sets value and buffer before a fetch. */
typedef struct VmColumnDescriptor {
  WCHAR name[64];              /* column name as the database gives it ("" none) */
  int32_t length;              /* value buffer length: characters with the zero for texts */
  int32_t computed;            /* 1: an expression, not a table column */
  int32_t db_type;             /* VM_DBT_ code */
  int32_t nullable;            /* 1 when the database allows NULL, 0 not, -1 unknown */
  int32_t decimals;            /* decimal places of decimal columns */
  WCHAR table_name[64];        /* table of the column ("" none or unknown) */
  void* value;                 /* where the fetched value goes (after the indicator) */
  void* buffer;                /* the buffer: int32 null indicator (-1 null), then the value */
  int32_t indicator_size;      /* 4 */
  const struct VmColumnCatalog* catalog; /* vm_sql_describe_extended's findings, NULL before */
} VmColumnDescriptor;

/* One font block of the extended-attribute catalog (docs/catalog.md). A height below 0 is
 * points, above 0 64ths of the screen text height, 0 none. */
typedef struct VmCatalogFont {
  int32_t height, weight;
  uint8_t italic, underline, strikeout, charset, pitch_family;
  WCHAR face[32];
} VmCatalogFont;

/* The catalog's record of a table: its name, then its data, heading and label fonts. */
typedef struct VmCatalogTable {
  WCHAR name[64];
  VmCatalogFont fonts[3];      /* 0 data, 1 headings, 2 labels */
} VmCatalogTable;

/* What the extended description knows of one result column: where it comes from and
 * the catalog's attributes of that column (texts NULL and numbers 0 when not given).
 * The record and its texts belong to the transaction until its descriptors are dropped. */
typedef struct VmColumnCatalog {
  const WCHAR* base_table;     /* table the column is read from ("" an expression) */
  const WCHAR* base_column;    /* its name in that table */
  int32_t identity;            /* 1: the database fills the column (autoincrement, identity) */
  const VmCatalogTable* table; /* the catalog's record of base_table, NULL none */
  const WCHAR* label;          /* freeform label */
  int32_t label_alignment;     /* 23 left, 24 right, 25 centre, 0 none */
  const WCHAR* heading;        /* column heading; may hold line feeds */
  int32_t heading_alignment;
  int32_t alignment;           /* of the value */
  const WCHAR* format;         /* display format */
  int32_t case_code;           /* 27 upper, 28 lower, 0 any */
  int32_t display_height;      /* 64ths of the screen text height, 0 none */
  int32_t display_width;       /* 32nds of the screen average character width, 0 none */
  const WCHAR* validation;     /* name of a validation rule */
  const WCHAR* initial;        /* initial value */
  int32_t bitmap;              /* 1: values are bitmap names */
  const WCHAR* edit_style;     /* name of an edit style */
  const WCHAR* tag;
} VmColumnCatalog;

/* An edit style of the catalog, as vm_catalog_edit_style gives it. */
typedef struct VmCatalogEditStyle {
  uint32_t flags;              /* kind bits 0..5 and option bits, as the generator reads them */
  WCHAR* values;               /* code table text, NULL none */
  WCHAR* gridform;             /* drop-down Gridform name */
  WCHAR* display_column;       /* also the spin range of an edit mask */
  WCHAR* data_column;
  WCHAR* format;               /* format or mask */
  int32_t focus_rectangle;
  int32_t input_panel;
  int16_t percent_width;
  int16_t limit;               /* also radio-button columns and spin increment */
  WCHAR accelerator;
  int16_t lines;
} VmCatalogEditStyle;

/* Database type codes of descriptors, bound parameters and procedure parameters. */
enum VmDbType {
  VM_DBT_CHAR = 1,          /* fixed text of the column's length (UTF-16 in buffers) */
  VM_DBT_TEXT = 2,          /* text; numbers that travel as text */
  VM_DBT_DOUBLE = 3,        /* 8-byte double */
  VM_DBT_DECIMAL = 4,       /* VmDecimal (16 bytes) */
  VM_DBT_LONG_5 = 5,        /* reported integer types, read as numbers (crosstab: long) */
  VM_DBT_LONG_6 = 6,
  VM_DBT_DATE = 7,          /* VmDateTime, hour 255 */
  VM_DBT_TIME = 8,          /* VmDateTime, year VM_NO_DATE */
  VM_DBT_DATETIME = 9,      /* VmDateTime */
  VM_DBT_LONG_11 = 11,      /* reported integer type, read as a number (crosstab: long) */
  VM_DBT_CHAR_NOWHERE = 14, /* text that may not be compared in an update WHERE */
  VM_DBT_DOUBLE_16 = 16,    /* reported floating type, read as a number */
  VM_DBT_DECIMAL_17 = 17,   /* reported decimal type, read as a number */
  VM_DBT_TIMESTAMP = 18,    /* row version text, at most 31 characters in 64 bytes */
  VM_DBT_ULONG_19 = 19,     /* reported unsigned type, read as a number (crosstab: ulong) */
  VM_DBT_ULONG = 20,        /* uint32 */
  VM_DBT_REAL = 21,         /* float */
  VM_DBT_LONG = 22          /* int32 */
};

/* One bound parameter (update statements and retrieve arguments). */
typedef struct VmBindParam {
  void* value;                 /* value data on the transaction's heap */
  int32_t indicator;           /* -1 null; else 0 or the text length in characters */
  int32_t length;              /* text length in characters */
  int32_t reserved;
  int32_t db_type;             /* VM_DBT_ code */
  WCHAR name[48];              /* ":name" or ":%d" */
  int32_t allocated;           /* bytes allocated for text data */
  int32_t column_length;       /* declared length of the column */
} VmBindParam;

/* One stored-procedure parameter, in argument order. */
typedef struct VmProcParam {
  void* value;                 /* value data on the transaction's heap (replaced for outputs) */
  int32_t indicator;           /* -1 null, else 0 (outputs: set by the call) */
  int32_t length;              /* bytes of data */
  int32_t scale;               /* scale of a decimal sent as text */
  int32_t db_type;             /* VM_DBT_ code */
  int32_t reserved[4];
  int32_t text_block_size;     /* bytes of the text block of a real sent as text */
  int16_t output;              /* 1: OUT or INOUT */
  int16_t reserved2[2];
  int16_t decimal_as_text;     /* 1: a decimal sent as text */
  void* blocks[3];             /* blocks the virtual machine attaches; freed with the record */
} VmProcParam;

/* Capability requests of vm_trans_get_info (answer in the answer word). */
#define VM_INFO_DATETIME_NOT_IN_WHERE 194 /* datetime columns stay out of update WHERE clauses */
#define VM_INFO_DECIMAL_LITERAL 221       /* decimal literals go through vm_sql_decimal_literal */
#define VM_INFO_BIND_ARGUMENTS 223        /* retrieve arguments: 0 literals, 1 ":name", 2 "?" */
#define VM_INFO_TIME_NOT_IN_WHERE 232     /* time columns stay out of update WHERE clauses */
#define VM_INFO_BIND_UPDATES 242          /* update values: 0 literals, 1 ":%d", 2 "?" */
#define VM_INFO_NUMBER_LITERAL 250        /* number literals go through vm_sql_number_literal */
#define VM_INFO_OWN_DESCRIPTORS 275       /* the engine may build the result descriptors */
#define VM_INFO_QUOTE_TIMESTAMP 289       /* timestamp values are written in quotes */
#define VM_INFO_QUOTE_TIMESTAMP_NAME 290  /* the timestamp column name is quoted */
#define VM_INFO_NUMBERS_AS_TEXT 292       /* bound numbers travel as text */
#define VM_INFO_EXPONENT_NUMBERS 295      /* large numbers are written with an exponent */
/* Requests of the dispatch function. */
#define VM_REQ_PREPARE 243     /* prepare text_operand for bound execution */
#define VM_REQ_BIND 244        /* bind list_operand (VmBindParam) */
#define VM_REQ_EXECUTE 245     /* execute the prepared, bound statement */
#define VM_REQ_UNPREPARE 246   /* end reuse of the prepared statement */
#define VM_REQ_PROCEDURES 249  /* answer: 1 stored procedures can be called, 0 not */

/* Connection. The record comes from heap (NULL: a heap of its own); *out is set even on
 * failure (status and error_text tell why), NULL only when out of memory. */
QX_EXPORT int vm_trans_create(VM_HEAP heap, const WCHAR* dbms, const WCHAR* server, const WCHAR* log_id,
                              const WCHAR* log_pass, const WCHAR* dbparm, int reserved, VmTransaction** out);
QX_EXPORT int vm_trans_connect(VmTransaction* trans, const WCHAR* database, const WCHAR* user_id,
                               const WCHAR* db_pass, int reserved);
QX_EXPORT int vm_trans_disconnect(VmTransaction* trans);  /* rolls back an open transaction, frees the record */
QX_EXPORT void vm_trans_free(VmTransaction* trans);       /* frees a record (disconnecting it when connected) */
/* Called by vm_trans_disconnect and vm_trans_free before the record goes, so that whoever
 * holds it (the engine's windows) lets go of it; an answer other than 0 keeps the record (an
 * operation still runs on it): vm_trans_disconnect then answers -1 and vm_trans_free does
 * nothing. One hook; NULL removes it. Answers the hook it replaces. */
typedef int (*VmTransReleaseHook)(VmTransaction* trans);
QX_EXPORT VmTransReleaseHook vm_trans_set_release_hook(VmTransReleaseHook hook);
QX_EXPORT VmTransaction* vm_trans_clone(VmTransaction* trans); /* second handle on the same connection; NULL failed */
QX_EXPORT int vm_trans_begin(VmTransaction* trans);       /* a no-op inside an open transaction */
QX_EXPORT int vm_trans_commit(VmTransaction* trans);
QX_EXPORT int vm_trans_rollback(VmTransaction* trans);
QX_EXPORT int vm_trans_get_info(VmTransaction* trans);    /* request -> answer; unknown requests answer 0 */

/* Statements. Placeholders are "?", ":name" or ":n", matched to parameters in order. */
QX_EXPORT int vm_sql_prepare(VmTransaction* trans, const WCHAR* text, int with_result);
QX_EXPORT int vm_sql_prepare_params(VmTransaction* trans, const WCHAR* text, struct VmList* params, int reserved);
QX_EXPORT int vm_sql_prepare_procedure(VmTransaction* trans, const WCHAR* call, int result_set);
QX_EXPORT int vm_sql_describe_begin(VmTransaction* trans);    /* drops the descriptor list */
QX_EXPORT int vm_sql_describe(VmTransaction* trans, int with_result, int* error); /* fills descriptors */
QX_EXPORT int vm_sql_execute(VmTransaction* trans, int with_result, const WCHAR* text);
QX_EXPORT int vm_sql_execute_empty(VmTransaction* trans);     /* an empty statement: no rows */
QX_EXPORT int vm_sql_fetch(VmTransaction* trans, struct VmList* descriptors); /* 0 row, 1 no more */
QX_EXPORT int vm_sql_close(VmTransaction* trans);             /* ends the statement */
QX_EXPORT int vm_sql_cancel(VmTransaction* trans);            /* interrupts a running statement; any thread */
QX_EXPORT int vm_sql_rows_affected(VmTransaction* trans, int32_t* count);
/* Identity value of the row just inserted into table.column (quoted names), as db_type
 * into buffer (text: UTF-16, size bytes); *got 0 when the database has none. */
QX_EXPORT int vm_sql_identity_value(VmTransaction* trans, void* buffer, int32_t size, int db_type,
                                    const WCHAR* table, const WCHAR* column, int decimals, int32_t* got);
QX_EXPORT int vm_sql_new_timestamp(VmTransaction* trans, const WCHAR** text); /* NULL: re-select it */
/* Calls procedure name with params (VmProcParam); outputs are written back into them. */
QX_EXPORT int vm_sql_exec_procedure(VmTransaction* trans, const WCHAR* name, struct VmList* params,
                                    int reserved1, int reserved2, int reserved3);
/* Tables named by a statement: a list of heap texts on the record's heap. */
QX_EXPORT int vm_sql_tables(VmTransaction* trans, const WCHAR* text, struct VmList** tables, int reserved);
QX_EXPORT void vm_sql_free_tables(VmTransaction* trans, struct VmList* tables);
/* Key columns of table: the primary key, else the first unique index; *keys a text on the
 * record's heap of names each ended by a zero, ended by an empty name (just the empty name
 * when the table has no key). The caller frees it on that heap. */
QX_EXPORT int vm_sql_key_columns(VmTransaction* trans, const WCHAR* table, WCHAR** keys);
/* Extended description of the described result columns: each descriptor's catalog record
 * (base table and column, identity flag, catalog attributes; docs/catalog.md), and its
 * table_name when the driver gave none. */
QX_EXPORT int vm_sql_describe_extended(VmTransaction* trans);
/* The catalog's validation rule name: *expression and *message new texts on the record's
 * heap (NULL when not given); both NULL when there is no such rule. */
QX_EXPORT int vm_catalog_validation(VmTransaction* trans, const WCHAR* name, WCHAR** expression, WCHAR** message);
/* The catalog's edit style name as a record in heap and group (its texts there too), or
 * *out NULL when there is none. Freeing the group frees it. */
QX_EXPORT int vm_catalog_edit_style(VmTransaction* trans, VM_HEAP heap, VM_GROUP group, const WCHAR* name,
                                    VmCatalogEditStyle** out);

/* SQL texts of the connection's database. Each writes into out (size in characters with
 * the zero) and answers 0, or nonzero when the text does not fit (out is then ""). */
QX_EXPORT int vm_sql_quote_identifier(VmTransaction* trans, const WCHAR* name, WCHAR* out, int size);
/* The body of a string literal: text with every "'" doubled, without the enclosing quotes. */
QX_EXPORT int vm_sql_string_literal(VmTransaction* trans, const WCHAR* text, WCHAR* out, int size);
/* Literal of a datetime, date (hour 255) or time (year VM_NO_DATE); *text belongs to the
 * record and lives until the next call. */
QX_EXPORT int vm_sql_datetime_literal(VmTransaction* trans, const VmDateTime* value, const WCHAR** text);
/* Rewrites the number text in place for the database: locale_decimal (0 none) becomes '.',
 * grouping blanks go. */
QX_EXPORT int vm_sql_number_literal(VmTransaction* trans, WCHAR* text, int size, WCHAR locale_decimal,
                                    int adjust, int reserved);
QX_EXPORT int vm_sql_decimal_literal(VmTransaction* trans, WCHAR* text, int size);
/* Keyword search in SQL text, outside quotes and comments, as a whole word without regard
 * to case; blanks inside keyword ("group by") match any run of white space. trans may be
 * NULL (or a zeroed record). Answers the keyword's first character in text, or NULL.
 * These searches (and vm_sql_where_position) read both texts in place and allocate
 * nothing: they cannot fail. */
QX_EXPORT const WCHAR* vm_sql_find_keyword(VmTransaction* trans, const WCHAR* keyword, const WCHAR* text);
/* The same, but only outside parentheses (counted from text on): a clause of the
 * statement itself, never of a subquery or function call. */
QX_EXPORT const WCHAR* vm_sql_find_clause(VmTransaction* trans, const WCHAR* keyword, const WCHAR* text);
/* Where a WHERE clause goes into a SELECT without one: the first GROUP BY, HAVING,
 * ORDER BY, UNION, LIMIT or WINDOW outside parentheses after the FROM; NULL: at the end. */
QX_EXPORT const WCHAR* vm_sql_where_position(VmTransaction* trans, const WCHAR* text);
/* The expression of result column number (1-based) of a SELECT, without its alias, in
 * *out on the transaction's heap (also put in the answer word), or on heap (group 0) when
 * trans is NULL; *out NULL and status 0 when there is no such column or it is "*". The
 * caller frees it on that heap. */
QX_EXPORT int vm_sql_select_column_expr(VM_HEAP heap, VmTransaction* trans, const WCHAR* text, int column, WCHAR** out);
/* Painter syntax ("SXSELECT(...)") as a SELECT: *out a new text in heap and group. 0, or -1
 * when the text is not painter syntax this interface reads (the reason in the record's
 * status and error text when trans is given). The grammar is in docs/painter_syntax.md. */
QX_EXPORT int vm_sql_from_sxselect(const WCHAR* text, VM_HEAP heap, VM_GROUP group, VmTransaction* trans,
                                   WCHAR** out);

/* The recording driver (DBMS "Record") for tests: capability answers from a profile,
 * every call written to a log, failures on demand, result rows given by the test. */
#define VM_RECORD_CONNECT 0    /* failure points */
#define VM_RECORD_PREPARE 1
#define VM_RECORD_EXECUTE 2
#define VM_RECORD_FETCH 3
#define VM_RECORD_ROWCOUNT 4
#define VM_RECORD_BEGIN 5
#define VM_RECORD_COMMIT 6
QX_EXPORT void vm_record_reset(void);                        /* empty log, default profile, no failures, no rows */
QX_EXPORT void vm_record_set_info(int request, intptr_t answer);
/* The nth call (1-based, counted from now) at point fails with text (NULL: "Recorded failure"). */
QX_EXPORT void vm_record_fail(int point, int nth, const WCHAR* text);
QX_EXPORT void vm_record_add_column(const WCHAR* name, int db_type, int length);
QX_EXPORT void vm_record_add_row(const WCHAR* const* values, int count);  /* NULL value: null */
QX_EXPORT void vm_record_set_rows_affected(int32_t count);
QX_EXPORT const WCHAR* vm_record_log(void);                  /* one line per call, "\n" after each */
QX_EXPORT void vm_record_clear_log(void);

/* ---- Script values, arrays and objects (vmobject.cpp) --------------------------------
 * What a native binding of a script object reads and answers: value records, arrays of
 * values, reference-counted objects of a class with one native record, and the record of
 * one call with its arguments, its result and the runtime error it raised. */
/* (VmValue is declared with the script-call frame above.) */
enum VmValueType {
  VM_T_INT = 1, VM_T_LONG = 2, VM_T_REAL = 3, VM_T_DOUBLE = 4, VM_T_DECIMAL = 5, VM_T_STRING = 6,
  VM_T_BOOLEAN = 7, VM_T_ANY = 8, VM_T_UINT = 9, VM_T_ULONG = 10, VM_T_BLOB = 11, VM_T_DATE = 12,
  VM_T_TIME = 13, VM_T_DATETIME = 14, VM_T_OBJECT = 0x4000   /* classes from 0x4000 up */
};
#define VM_VF_NULL 0x1
#define VM_VF_PLAIN 0x0500
#define VM_VF_REAL 0x0900
#define VM_VF_LONG 0x1D00
#define VM_VF_POINTER 0x0D00
#define VM_VF_ARRAY 0x2D00
/* A one-dimensional array of count values (1-based), each a null of type any; NULL when out
 * of memory. Elements and the array are freed by vm_value_release of the array value. An
 * array declared without bounds (the default) runs from 1 to count; its element type is
 * the declared one (VM_T_ANY by default: each element says its own type). */
typedef struct VmArray {
  VM_HEAP heap;
  int32_t count;
  int32_t room;           /* elements items has room for (count and more: vm_array_slot grows
                             it geometrically, the rest unset until count reaches them) */
  VmValue* items;
  int32_t lower;          /* declared lower bound (1 unbounded); upper = lower + count - 1 */
  uint16_t element_type;  /* declared element type */
  uint16_t bounded;       /* nonzero: declared with bounds */
} VmArray;
QX_EXPORT VmArray* vm_array_create(VM_HEAP heap, int32_t count);
QX_EXPORT VmValue* vm_array_item(VmArray* array, int32_t index);  /* 1-based; NULL outside */
/* Value records: a copy of text (NULL text: a null string), a double, an array; the value
 * owns what it points to. */
QX_EXPORT int vm_string_value(VM_HEAP heap, const WCHAR* text, VmValue* out);  /* 0, or -1 out of memory */
QX_EXPORT void vm_double_value(double value, VmValue* out);
QX_EXPORT void vm_long_value(int32_t value, VmValue* out);
QX_EXPORT void vm_array_value(VmArray* array, VmValue* out);
QX_EXPORT void vm_null_value(uint16_t type, VmValue* out);
QX_EXPORT int vm_value_is_null(const VmValue* value);
QX_EXPORT const WCHAR* vm_value_text(const VmValue* value);     /* a string's text; NULL otherwise */
QX_EXPORT VmArray* vm_value_array(const VmValue* value);        /* an array's record; NULL otherwise */
QX_EXPORT int vm_type_class(uint16_t type);                     /* 1 numeric, 0 other */
QX_EXPORT double vm_value_as_double(const VmValue* value);      /* a numeric value as a double */
QX_EXPORT void vm_value_release(VM_HEAP heap, VmValue* value);  /* frees what it owns; then a null of type any */
/* Script objects: a class id, a reference count, one native record, numbered instance
 * variables (from 1) and, for a Gridform's objects, its window. The class's destroy
 * function runs when the last reference goes; the variables are released after it. */
typedef struct VmObject VmObject;
typedef void (*VmObjectDestroyFn)(VmObject* object);
QX_EXPORT VmObject* vm_object_new(VM_HEAP heap, uint16_t class_id, VmObjectDestroyFn destroy);
QX_EXPORT uint16_t vm_object_class(const VmObject* object);
QX_EXPORT void vm_object_set_native(VmObject* object, void* record);
QX_EXPORT void* vm_object_native(const VmObject* object);
/* Instance variable n (1-based) takes value over (the old one released): 0, or -1 for a bad
 * n or out of memory (value is then released). */
QX_EXPORT int vm_obj_set_value(VmObject* object, int32_t n, VmValue* value);
/* Instance variable n as it is stored; NULL when never set or n is bad. */
QX_EXPORT const VmValue* vm_obj_get(const VmObject* object, int32_t n);
/* The data behind instance variable n (a string's text, a date's VmDateTime, ...); NULL
 * when unset, null or held in the value word. */
QX_EXPORT void* vm_obj_get_ptr(const VmObject* object, int32_t n);
#define VM_CLASS_TRANSACTION 0x4011  /* a transaction object: its native record is the
                                        VmTransaction it connected */
/* Instance variable n as a long (vm_obj_set_value of a long value); n = 0 is the object's
 * window word, the script's 32-bit value of the Gridform window it stands for (below).
 * Setting answers 0, or -1 for a bad n or out of memory; reading answers 0 when unset. */
QX_EXPORT int vm_obj_set_long(VmObject* object, int32_t n, int32_t value);
QX_EXPORT int32_t vm_obj_get_long(const VmObject* object, int32_t n);
/* Window handles handed to scripts. A script's variables hold 32 bits and a handle may not,
 * so the VM keeps one table of the windows it has handed out: each live window gets a
 * value that is never 0 and that no other window gets while it lives (the same value each
 * time it is asked). vm_hwnd_to_script answers 0 for NULL or a window that is not live;
 * vm_hwnd_from_script answers the live window of a value, NULL for a value never handed
 * out or one whose window died. */
QX_EXPORT uint32_t vm_hwnd_to_script(HWND window);
QX_EXPORT HWND vm_hwnd_from_script(uint32_t value);
/* The Gridform window an object stands for (set by the engine when it makes the object):
 * its window word becomes the window's value in the table. */
QX_EXPORT void vm_object_set_hwnd(VmObject* object, HWND window);
/* Puts a new control window into the object in place of the one it stood for (a state that
 * came with another layout got a window of its own): the object stands for window from now
 * on. Answers the window it stood for before (NULL none or dead); that window is the
 * caller's to destroy. */
QX_EXPORT HWND vm_object_attach_window(VmObject* object, HWND window);
QX_EXPORT void vm_object_addref(VmObject* object);
QX_EXPORT int32_t vm_object_release(VmObject* object);          /* references left; destroyed at 0 */
QX_EXPORT VM_HEAP vm_object_heap(const VmObject* object);
QX_EXPORT size_t vm_live_objects(void);                         /* objects made and not destroyed */

/* Where a script made a call: its window or menu, the object, the event script and the
 * line; each text may be NULL when unknown. */
typedef struct VmScriptSite {
  const WCHAR* window;
  const WCHAR* object;
  const WCHAR* script;
  int32_t line;
} VmScriptSite;
/*
** One call of a native binding (the script-call frame, docs/script-call.md): the object it
** is applied to (`this`), its arguments, the result it sets, the runtime error it raises.
** The VM fills heap, self, argc, args, app and return_group and zeroes the rest; a binding
** reads `this` first and then each argument in order with the reader of its declared
** type, sets one result and returns 1 (0 after a refusal). Misuse of the readers (an
** argument read before `this`, past argc, or with a reader of another type) is a fault of
** the binding: it is written to standard error and kept in fault, and the reader answers
** a null.
*/
typedef struct VmCall {
  VM_HEAP heap;           /* the call heap: results, copies and new objects go there */
  VmObject* self;         /* `this`; NULL for a null object */
  int32_t argc;           /* arguments given, `this` not counted */
  VmValue* args;
  VmValue result;         /* owned by the caller once the call returns */
  int32_t error;          /* the runtime error raised; 0 none */
  WCHAR error_text[128];  /* its text (the property or method name) */
  const VmScriptSite* site;  /* where the call was made; NULL unknown */
  const VmAppContext* app;   /* the VM context (its restriction word); NULL: none */
  VM_GROUP return_group;  /* the memory group that returned data go under */
  int32_t read;           /* values read so far, `this` included */
  uint32_t nulls;         /* OR of the null flags read (bit 0) */
  int32_t returned;       /* 1 once a result was set, 0 none (also after a refusal) */
  int32_t fault;          /* VM_FAULT_* of the first misuse; 0 none */
  const char* method;     /* the binding's name for fault reports; NULL unknown */
} VmCall;
#define VM_FAULT_ORDER 1          /* an argument read before `this`, or `this` twice */
#define VM_FAULT_PAST_COUNT 2     /* an argument read past argc */
#define VM_FAULT_WRONG_READER 3   /* read with a reader of another type */
#define VM_ERR_NULL_OBJECT 20502  /* a null object argument */
#define VM_ERR_BAD_VALUE 20506    /* a bad row, column or value */
#define VM_ERR_COLUMN_TYPE 20512  /* a column of another type */
#define VM_ERR_NOT_ALLOWED 20569  /* the application refuses the method */
QX_EXPORT VmValue* vm_call_arg(VmCall* call, int32_t index);    /* 0-based; NULL past argc */
QX_EXPORT void vm_call_set_result(VmCall* call, const VmValue* value);  /* takes the value over */
QX_EXPORT void vm_throw_runtime_error(VmCall* call, int32_t number, const WCHAR* text);

/* ---- Argument readers: each answers the next value and sets *null (bit 0 of its flags) ---- */
/* `this`: always read first; *object NULL when null. */
QX_EXPORT void vm_arg_this(VmCall* call, VmObject** object, int* null);
QX_EXPORT int16_t vm_arg_int(VmCall* call, int* null);    /* integer, unsigned integer, boolean */
QX_EXPORT int32_t vm_arg_long(VmCall* call, int* null);   /* long */
QX_EXPORT int32_t vm_arg_long2(VmCall* call, int* null);  /* long or unsigned long, as signed */
QX_EXPORT int16_t vm_arg_enum(VmCall* call, int* null);   /* enumerated (flags 0x0502) or integer */
/* A string's text or a blob ({32-bit length; bytes}), copied into the call heap (the
 * caller frees it with vm_mem_free); NULL when null. */
QX_EXPORT void* vm_arg_string(VmCall* call, int* null);
/* The next value as it is (any type, arrays and references included), not copied. */
QX_EXPORT VmValue* vm_arg_value(VmCall* call);
/* A by-reference argument: the record itself (its value word the target cell, flags
 * VM_VF_REF, as vm_event_arg_ref makes it); *null is the null flag of the target's value. */
QX_EXPORT VmValue* vm_arg_ref(VmCall* call, int* null);
QX_EXPORT void vm_arg_object(VmCall* call, VmObject** object, int* null);
QX_EXPORT int32_t vm_arg_count(const VmCall* call);      /* argc: optional arguments read only below it */
/* The current value of a reference's target (a null of its type when the target is null). */
QX_EXPORT const VmValue* vm_ref_value(const VmValue* ref);

/* ---- Values handed to the binding ---------------------------------------------------- */
/* A copy in the call heap of a value's text, 12-byte date and time or double; NULL for a
 * null or another kind. The caller frees it with vm_mem_free(call->heap, ...). */
QX_EXPORT void* vm_value_data_copy(VmCall* call, const VmValue* value);
/* Conversions of a numeric value (vm_type_class 1); 0 for a null or another kind. */
QX_EXPORT int16_t vm_value_to_int(const VmValue* value);
QX_EXPORT int32_t vm_value_to_long(const VmValue* value);   /* fraction dropped, saturated */
QX_EXPORT uint32_t vm_value_to_ulong(const VmValue* value); /* fraction dropped, saturated at 0 */
QX_EXPORT float vm_value_to_real(const VmValue* value);
/* A new decimal in the call heap (freed by the caller), NULL when not numeric or no memory. */
QX_EXPORT VmDecimal* vm_value_to_decimal(VmCall* call, const VmValue* value);
/* An array argument's bounds and element type, in the call heap (freed with
 * vm_array_info_free); NULL when the value is no array. Elements: vm_array_item(array, k),
 * k from 1 to upper - lower + 1. */
typedef struct VmArrayInfo {
  VmArray* array;
  int32_t lower;
  int32_t upper;          /* lower - 1 for an empty array */
  uint16_t element_type;
  uint16_t bounded;
} VmArrayInfo;
QX_EXPORT VmArrayInfo* vm_array_info(VmCall* call, const VmValue* value);
QX_EXPORT void vm_array_info_free(VmCall* call, VmArrayInfo* info);

/* ---- Results ------------------------------------------------------------------------- */
/* Sets the result (taken over; pointer data must be in the call heap). */
QX_EXPORT void vm_set_return(VmCall* call, const VmValue* value);
QX_EXPORT void vm_set_return_none(VmCall* call);          /* no result */
QX_EXPORT void vm_return_double(VmCall* call, double value, int null);
/* value: a decimal in the call heap, taken over (NULL: a null decimal). */
QX_EXPORT void vm_return_decimal(VmCall* call, VmDecimal* value, int null);
QX_EXPORT void vm_return_int(VmCall* call, int16_t value, int null);      /* type 1, flags 0x0500 */
QX_EXPORT void vm_return_bool(VmCall* call, int value, int null);         /* type 7, flags 0x0500 */
QX_EXPORT void vm_return_long(VmCall* call, int32_t value, int null);     /* type 2, flags 0x1D00 */
QX_EXPORT void vm_return_enum(VmCall* call, uint16_t type, int16_t value, int null); /* flags 0x0502 */
/* A copy of text (NULL: empty) in the call heap, under the return group when grouped. */
QX_EXPORT int vm_return_string(VmCall* call, const WCHAR* text, int null, int grouped);
/* A 12-byte date (12), time (13) or datetime (14) copied into the call heap. */
QX_EXPORT int vm_return_datetime(VmCall* call, uint16_t type, const VmDateTime* value, int null);

/* ---- Writers of by-reference arguments (the caller's variable; its old value released) ---- */
QX_EXPORT void vm_ref_set_int(VmCall* call, VmValue* ref, int16_t value);
QX_EXPORT void vm_ref_set_long(VmCall* call, VmValue* ref, int32_t value);
QX_EXPORT int vm_ref_set_string(VmCall* call, VmValue* ref, const WCHAR* text);  /* copied; -1 no memory */
QX_EXPORT int vm_ref_set_blob(VmCall* call, VmValue* ref, const void* bytes, uint32_t length);
QX_EXPORT void vm_ref_set_array(VmCall* call, VmValue* ref, VmArray* array);     /* taken over */
/* The heap a reference's values are made in (its array's or object's, else the call heap):
 * a text made there in group 0 is taken over by vm_ref_take_string without a copy. */
QX_EXPORT VM_HEAP vm_ref_value_heap(VmCall* call, const VmValue* ref);
/* Writes text, a block of heap in group 0, to the caller's variable and takes it over: it
 * becomes the value itself when heap is the reference's (no second copy of a long text),
 * else it is copied and freed. 0, or -1 out of memory (text freed). */
QX_EXPORT int vm_ref_take_string(VmCall* call, VmValue* ref, VM_HEAP heap, WCHAR* text);

/* ---- Errors, refusals, the restriction word and the object's window ----------------- */
/* Records runtime error code (VM_ERR_*) with the binding's name; the call goes on. */
QX_EXPORT void vm_raise_error(VmCall* call, int32_t code);
/* Records the refusal code (20569) of method name; the result is dropped (none). */
QX_EXPORT void vm_raise_not_allowed(VmCall* call, int32_t code, const WCHAR* name);
/* Whether any of bits is set in the context's restriction word. */
QX_EXPORT int vm_restricted(const VmCall* call, uint32_t bits);
/* The Gridform window of object, mapped back from its window word through the table of
 * handles handed to scripts: NULL for a null object, one that is no Gridform, or one whose
 * window died. */
QX_EXPORT HWND vm_object_hwnd(VmCall* call, const VmObject* object);
QX_EXPORT void vm_object_value(VmObject* object, VmValue* out);  /* a reference value of its class (flags 0x0D00) */
QX_EXPORT VmObject* vm_value_object(const VmValue* value);      /* the object of a reference value; NULL otherwise */

/* ---- Script events of objects (vmevent.cpp) -------------------------------------------
 * The events an object's script defines: each is registered under a name with the types
 * of its arguments and the handler that runs it (what the host or a test installs in
 * place of a compiled script), found by name (case ignored) and argument types, and
 * triggered with one value per argument. A by-reference argument hands the handler a cell
 * it may change; the caller reads the cell afterwards. An object's events go with it. */
#define VM_EVENT_NONE 0xFFFF
#define VM_T_ENUM_REF 16401       /* argument type: an enumerated value by reference */
#define VM_VF_REF 0x4000          /* a by-reference argument: the value word is its cell */
/* Runs the event: args as given (by-reference ones through vm_event_ref); answers the
 * script's return code. */
typedef int32_t (*VmEventFn)(VmObject* object, VmValue* args, int32_t count, void* data);
/* Registers the event name of object with count argument types (replacing the handler of
 * an event of that name and types); answers its id, or VM_EVENT_NONE for a bad argument. */
QX_EXPORT uint16_t vm_event_register(VmObject* object, const WCHAR* name, const int16_t* types,
                                     int32_t count, VmEventFn fn, void* data);
/* The id of object's event name with exactly these argument types; VM_EVENT_NONE when the
 * object's script has no such event. */
QX_EXPORT uint16_t vm_find_event(VmObject* object, const WCHAR* name, const int16_t* types,
                                 int32_t count);
/* Makes out a by-reference argument whose cell takes initial over; 0, or -1 out of memory
 * (initial is then released). */
QX_EXPORT int vm_event_arg_ref(VM_HEAP heap, VmValue* initial, VmValue* out);
QX_EXPORT VmValue* vm_event_ref(const VmValue* arg);            /* its cell; NULL when no reference */
/* References whose target is not a variable of the caller: element index (1-based) of an
 * array (kind 1) or instance variable n of an object (kind 2, holding a reference of the
 * object while the argument lives). Each access looks the target up again; the values
 * written go to the array's or the object's heap (vm_ref_heap). 0, or -1 for an index
 * outside the array, n outside 1 to 1024, or out of memory. Freed with vm_event_arg_free. */
QX_EXPORT int vm_ref_array_item(VM_HEAP heap, VmArray* array, int32_t index, VmValue* out);
QX_EXPORT int vm_ref_object_var(VM_HEAP heap, VmObject* object, int32_t n, VmValue* out);
/* The heap that owns the values of a reference's target; NULL when arg is no reference. */
QX_EXPORT VM_HEAP vm_ref_heap(const VmValue* arg);
/* Releases the cell's value and the cell; arg becomes a null of type any. */
QX_EXPORT void vm_event_arg_free(VM_HEAP heap, VmValue* arg);
/* Runs event id of object with count arguments: 1 when it ran (its return code in
 * *answer when answer is given), 0 when the object has no such event or the count differs. */
QX_EXPORT int vm_trigger_event(VmObject* object, uint16_t id, VmValue* args, int32_t count,
                               int32_t* answer);
/* A runtime-error record: the number, its text and where the failing call was made
 * (texts "" when unknown, never NULL). */
typedef struct VmError {
  int32_t number;
  WCHAR* text;
  WCHAR* window;
  WCHAR* object;
  WCHAR* script;
  int32_t line;
} VmError;
/* The record of error number with text (NULL: "") raised by call, in the call's heap;
 * NULL out of memory. */
QX_EXPORT VmError* vm_error_create(VmCall* call, int32_t number, const WCHAR* text);
QX_EXPORT void vm_error_free(VM_HEAP heap, VmError* error);


/* ---- Native classes (vmnative.cpp) ----------------------------------------------------
 * Built-in classes whose methods are native code (the extension libraries): each class id
 * has a name and the types of its numbered instance variables, so that an object made by
 * native code starts with a typed null in each. A held variable (VM_T_HELD) keeps a plain
 * pointer for native code (an interface, a record): the VM never frees what it points to. */
#define VM_T_HELD 31
#define VM_CLASS_MAX_VARS 64
/* Registers (or replaces) class_id with count variable types (var 1 first; VM_T_ANY for an
 * unused one) and the function run when an object of it dies (may be NULL). 0, or -1 for
 * a class id below VM_T_OBJECT, a NULL or long name, or more than VM_CLASS_MAX_VARS. */
QX_EXPORT int vm_class_register(uint16_t class_id, const char* name, const uint16_t* var_types,
                                int32_t count, VmObjectDestroyFn destroy);
QX_EXPORT void vm_class_unregister(uint16_t class_id);
QX_EXPORT uint16_t vm_class_find(const char* name);              /* 0 when unknown (case ignored) */
QX_EXPORT const char* vm_class_name(uint16_t class_id);          /* NULL when unknown */
/* The declared type of variable n of the object's class (VM_T_ANY when undeclared). */
QX_EXPORT uint16_t vm_obj_var_type(const VmObject* object, int32_t n);
/* A new object of a registered class (one reference, typed null variables); NULL for an
 * unknown class or out of memory. vm_object_destroy drops an object not handed out. */
QX_EXPORT VmObject* vm_object_create(VM_HEAP heap, uint16_t class_id);
/* A new object of a registered class made with its values in one step: variable n + 1
 * takes over values[n] for n below count; a null of type any among them, and every
 * variable after count, starts as a null of its declared type. The values are stored as
 * given (no conversion to the declared type: see vm_class_var_types). The values are the
 * object's or, when it answers NULL (an unknown class, count above the class's variables,
 * out of memory), released: either way the caller no longer owns them. */
QX_EXPORT VmObject* vm_object_create_with(VM_HEAP heap, uint16_t class_id, VmValue* values, int32_t count);
/* The declared types of class_id's variables (var 1 first) into types, at most room of
 * them: the class's variable count, or -1 for an unknown class. */
QX_EXPORT int32_t vm_class_var_types(uint16_t class_id, uint16_t* types, int32_t room);
QX_EXPORT void vm_object_destroy(VmObject* object);
/* Typed variables: an integer or boolean (stored with the declared type: a boolean as
 * 0 or 1), a long read as signed from a long or unsigned long, a held pointer, a text
 * (NULL: a null string), a 12-byte date and time (NULL: null). Setters answer 0, or -1
 * for no object, a bad n or out of memory; getters 0 or NULL for unset or null. */
QX_EXPORT int vm_obj_set_int(VmObject* object, int32_t n, int16_t value);
QX_EXPORT int16_t vm_obj_get_int(const VmObject* object, int32_t n);
QX_EXPORT int32_t vm_obj_get_long2(const VmObject* object, int32_t n);
QX_EXPORT int vm_obj_set_ptr(VmObject* object, int32_t n, void* pointer);
QX_EXPORT int vm_obj_set_string(VmObject* object, int32_t n, const WCHAR* text);
QX_EXPORT const WCHAR* vm_obj_string_value(const VmObject* object, int32_t n);
QX_EXPORT int vm_obj_set_datetime(VmObject* object, int32_t n, const VmDateTime* value);
/* Variable n back to a null of its declared type. */
QX_EXPORT int vm_obj_set_null(VmObject* object, int32_t n);
/* Arrays that grow: vm_array_new(heap, (class id << 16) | 0xFFFF, 0) is an unbounded, empty
 * array of objects of that class (the low word other than 0xFFFF: an array of that value
 * type); vm_array_slot answers element index (from 0), the array grown to hold it with
 * nulls of the element type (and its room by half again, so that filling it one by one
 * copies each element a bounded number of times); NULL out of memory (the array as it was)
 * or for a negative index. An array not handed out is freed with vm_array_free. */
QX_EXPORT VmArray* vm_array_new(VM_HEAP heap, uint32_t element_kind, int32_t reserved);
QX_EXPORT VmValue* vm_array_slot(VmArray* array, int32_t index);
QX_EXPORT void vm_array_free(VmArray* array);
/* Puts object into slot (the reference is taken over; the old value released). */
QX_EXPORT void vm_slot_set_object(VmValue* slot, VmObject* object, int32_t flags);
/* SYSTEMTIME and the 12-byte record: 0, or -1 when the date does not exist (out is then
 * the null date and time, year VM_NO_DATE and hour VM_NO_TIME). */
QX_EXPORT int vm_datetime_from_systemtime(const SYSTEMTIME* in, VmDateTime* out);
QX_EXPORT int vm_datetime_to_systemtime(const VmDateTime* in, SYSTEMTIME* out);

#ifdef __cplusplus
}

#include <new>
#include <type_traits>
/* A value-initialised T in a heap block, or NULL. Freeing a group or destroying a heap
 * runs no destructors, so only trivially destructible records may live in a heap. */
template <class T>
inline T* vm_mem_new(VM_HEAP heap, VM_GROUP group) {
  static_assert(std::is_trivially_destructible<T>::value, "heap records are never destroyed");
  static_assert(alignof(T) <= VM_MEM_ALIGN, "heap blocks are 16-byte aligned");
  void* block = vm_mem_alloc(heap, sizeof(T), group);
  return block ? new (block) T() : nullptr;
}
#endif
#endif
