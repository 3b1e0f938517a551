/* qxvm25_bind.h - script bindings as rows of a table, and the one runner that plays a row: it
 * reads `this` and the arguments the row's signature names, skips the work on a null or a
 * missing target, calls the row's C entry or sends its message, and sets the result from
 * the answer. It needs only the VM's call frame (qxvm25.h): what `this` stands for, a
 * library's own argument kinds and its messages come from that library's hooks, so any
 * library's exports can be rows. */
#ifndef QXVM25_BIND_H
#define QXVM25_BIND_H

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "qxvm25_bind.h is for libraries written in C++: it needs C++20 or later"
#endif

#include <stddef.h>
#include <stdint.h>

#include <type_traits>
#include <utility>

#include "qxext.h"
#include "qxvm25.h"

/*
** The signature: one letter per argument, in the order the VM passes them.
**   l  long                        vm_arg_long
**   i  integer                     vm_arg_int
**   b  boolean                     vm_arg_int
**   e  enumerated                  vm_arg_enum
**   s  string: a copy in the call heap (NULL when null), freed after the work
**   o  object (NULL when null)     vm_arg_object
**   O  object: a null one raises 20502 (VM_ERR_NULL_OBJECT)
**   R  by-reference argument, the letter after it the variable's type (Rl, Ri, Rs, Ro: an
**      object variable; its null flag is the held object's; Rb a blob; Ra any type, the
**      variable's own type decides what the work writes)
**   a  any value as it is (vm_arg_value): arrays too; its null flag is not the result's
**   ?  the arguments after it are optional: one not given reads as 0, not as null
**   *  any number of values: the work reads them itself (through run.call)
** Any other lowercase letter is a kind of the library's own, read by its read hook (the
** Gridform's c, a column by name or number). A required argument that is not given reads
** as null (a missing O object raises 20502 as a null one does) and skips the work whatever
** the row's null rule; the VM's readers are never asked past the count.
*/
#define VMB_MAX_ARGS 8                    /* arguments a signature names at most */

/* How the work's answer becomes the result (the row's result type says which setter). */
enum VmBindAnswer : uint8_t {
  VMB_AS_IS,                              /* the answer, cut to the result's type */
  VMB_OR_MINUS,                           /* the answer, -1 when negative */
  VMB_ONE_OR_MINUS,                       /* 1, or -1 when the answer is negative */
  VMB_ONE_IF_ZERO,                        /* 1 when the answer is 0, else -1 */
  VMB_ONE_IF_POSITIVE,                    /* 1 when the answer is positive, else -1 */
  VMB_POSITIVE,                           /* (boolean) whether the answer is positive */
  VMB_NULL_IF_NEGATIVE,                   /* (enumerated) the answer; 0 and null when negative */
  VMB_SET_BY_WORK                         /* the work set the result itself */
};

/* Row flags: the null rule and the result's details. */
#define VMB_RUNS_ON_NULL 0x01             /* a null argument does not skip the work (the result
                                             still carries the null flag) */
#define VMB_RUNS_WITHOUT_TARGET 0x02      /* no target does not skip the work */
#define VMB_NULL_TEXT_SKIPS 0x04          /* a string read as NULL skips the work */
#define VMB_UNGROUPED 0x08                /* a string result is not put under the return group */
#define VMB_THIS_NULL_ONLY 0x10           /* a null argument neither skips the work nor makes the
                                             result null: only `this`'s null flag reaches it */

struct VmBindRun;
/* A row's work: answers the number its answer rule turns into the result. */
using VmBindEntry = intptr_t (*)(VmBindRun& run);

/* The work: the entry, or (message not 0) a message to the target through the library's
 * send hook, whose words are the arguments at positions wparam and lparam (1-based; 0 none).
 * arity is the number of arguments a C entry of vm_bind_entry takes after the target (-1
 * for any other work), checked against the signature. */
struct VmBindWork {
  VmBindEntry entry;
  uint32_t message;
  int8_t wparam, lparam;
  int8_t arity;
};

/* The result: its script type (VM_T_INT, VM_T_LONG, VM_T_BOOLEAN, VM_T_DOUBLE, VM_T_DECIMAL,
 * VM_T_STRING, a date or time type, or an enumerated type from VM_T_OBJECT up), how the
 * answer becomes it, and the value it takes when the work is skipped: failure for integers,
 * longs, booleans and doubles, empty for a string, zero for a date or time; an enumerated
 * or decimal result is null then, whatever was read. */
struct VmBindResult {
  uint16_t type;
  VmBindAnswer answer;
  int32_t failure;
};

/* One binding. Its signature is read when the table is built: a signature that names an
 * unknown letter or more than VMB_MAX_ARGS arguments, a C entry that takes another number
 * of arguments, or message words past the arguments make the table fail to compile. */
struct VmBindRow {
  const char* method;                     /* the script's name, for errors and fault reports */
  const char* args;                       /* the signature */
  VmBindWork work;
  VmBindResult result;
  uint8_t flags;                          /* VMB_* */
  uint32_t restrictions;                  /* VM_RESTRICT_* bits that refuse the method (20569) */
  char kinds[VMB_MAX_ARGS];               /* each argument's letter ('R' for a reference) */
  uint8_t total;                          /* the arguments the signature names */
  uint8_t required;                       /* those before a '?' */
  bool rest;                              /* '*': more values the work reads */

  constexpr VmBindRow(const char* method_, const char* args_, VmBindWork work_, VmBindResult result_,
                      uint8_t flags_ = 0, uint32_t restrictions_ = 0)
      : method(method_), args(args_), work(work_), result(result_), flags(flags_), restrictions(restrictions_),
        kinds{}, total(0), required(0), rest(false) {
    bool optional = false;
    for (const char* s = args; *s; s++) {
      char c = *s;
      if (c == '?') {
        optional = true;
        continue;
      }
      if (c == '*') {
        if (s[1]) throw "'*' ends a signature";
        rest = true;
        continue;
      }
      if (c == 'R') {
        if (s[1] != 'l' && s[1] != 'i' && s[1] != 's' && s[1] != 'o' && s[1] != 'b' && s[1] != 'a')
          throw "a reference without its type (Rl, Ri, Rs, Ro, Rb, Ra)";
        s++;
      } else if (c != 'O' && (c < 'a' || c > 'z')) {
        throw "an unknown argument letter";
      }
      if (total == VMB_MAX_ARGS) throw "more arguments than VMB_MAX_ARGS";
      kinds[total++] = c;
      if (!optional) required = total;
    }
    if (work.arity >= 0 && (rest || work.arity != total)) throw "a C entry that takes another number of arguments";
    if (work.message && (work.wparam > total || work.lparam > total || work.wparam < 0 || work.lparam < 0))
      throw "a message word past the arguments";
  }
};

/* One call of a row: what was read, for the work. */
struct VmBindRun {
  VmCall* call;
  int32_t count;                          /* arguments given, `this` not counted */
  const VmBindRow* row;
  void* target;                           /* what `this` stands for; NULL none */
  void* record;                           /* the library's record of the target, or NULL */
  bool null;                              /* a null that counts was read: the result is null */
  bool null_text;                         /* a string argument read as NULL */
  bool missing;                           /* a required argument was not given */
  bool no_memory;                         /* a string argument found no memory for its copy */
  uint8_t texts;                          /* bit n: words[n] is a string copy to free */
  intptr_t words[VMB_MAX_ARGS];           /* argument n (0-based) as read; 0 when not given */

  VmBindRun(VmCall* c, int32_t n, const VmBindRow& r)
      : call(c), count(n), row(&r), target(nullptr), record(nullptr), null(false), null_text(false),
        missing(false), no_memory(false), texts(0), words{} {}
  ~VmBindRun() {                          /* frees the string copies, also when unwinding */
    if (texts) free_texts();
  }
  QX_EXPORT void free_texts();
  VmBindRun(const VmBindRun&) = delete;
  VmBindRun& operator=(const VmBindRun&) = delete;

  /* Argument n (0-based) as type T: a number cut to T, or the pointer it holds. */
  template <class T>
  T arg(int n) const {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<T>(words[n]);
    else return static_cast<T>(words[n]);
  }
  bool given(int n) const { return n < count; }
};

/* What rows of one library share. target answers what `this` (never NULL) stands for and
 * may set *record (NULL: no target, the work is skipped). read reads one argument of a kind
 * of the library's own into *word: false when it does not resolve (it is then null and
 * nothing after it is read). send sends a row's message to the run's target. A library
 * gives every hook its rows need. */
struct VmBindLibrary {
  void* (*target)(VmCall* call, VmObject* self, void** record);
  bool (*read)(VmBindRun& run, char kind, intptr_t* word);
  intptr_t (*send)(VmBindRun& run, uint32_t message, uintptr_t wparam, intptr_t lparam);
};

/* Refuses the row's method when the restriction word holds one of its bits: error 20569
 * with its name, no result. */
QX_EXPORT bool vm_bind_refused(const VmBindRow& row, VmCall* call);
/* Sets the row's failure result with the run's null flag: what a skipped work answers. */
QX_EXPORT void vm_bind_fail(VmBindRun& run);

/* Reads argument N of Row into run.words[N]; false when nothing more is to be read (the rest
 * is optional and not given, or the argument did not resolve). */
template <const VmBindLibrary& Library, const VmBindRow& Row, size_t N>
inline bool vm_bind_read(VmBindRun& run) {
  constexpr char kind = Row.kinds[N];
  VmCall* call = run.call;
  intptr_t& word = run.words[N];
  if ((int32_t)N >= run.count) {          /* not given: 0, null unless optional */
    if constexpr (N >= Row.required) return false;
    run.null = run.missing = true;
    call->nulls |= 1;
    if constexpr (kind == 'O') vm_raise_error(call, VM_ERR_NULL_OBJECT);
    return true;
  }
  int null = 0;
  if constexpr (kind == 'l') {
    word = vm_arg_long(call, &null);
  } else if constexpr (kind == 'i' || kind == 'b') {
    word = vm_arg_int(call, &null);
  } else if constexpr (kind == 'e') {
    word = vm_arg_enum(call, &null);
  } else if constexpr (kind == 's') {
    word = (intptr_t)vm_arg_string(call, &null);
    if (word) {
      run.texts |= (uint8_t)(1u << N);
    } else if (!null) {                   /* a text that found no memory: the call fails */
      run.no_memory = true;
      return false;
    } else {
      run.null_text = true;
    }
  } else if constexpr (kind == 'o' || kind == 'O') {
    VmObject* object;
    vm_arg_object(call, &object, &null);
    if (kind == 'O' && !object) vm_raise_error(call, VM_ERR_NULL_OBJECT);
    word = (intptr_t)object;
  } else if constexpr (kind == 'R') {
    word = (intptr_t)vm_arg_ref(call, &null);
  } else if constexpr (kind == 'a') {
    word = (intptr_t)vm_arg_value(call);  /* its null flag does not count */
  } else if (!Library.read(run, kind, &word)) {
    run.null = true;                      /* unresolved: nothing after it is read */
    call->nulls |= 1;
    return false;
  }
  if (null && !(Row.flags & VMB_THIS_NULL_ONLY)) run.null = true;
  return true;
}

/* Sets the result from the work's answer as Row's answer rule says. */
template <const VmBindRow& Row>
inline void vm_bind_answer(VmBindRun& run, intptr_t answer) {
  constexpr VmBindResult result = Row.result;
  int null = run.null ? 1 : 0;
  if constexpr (result.answer == VMB_SET_BY_WORK) return;
  else if constexpr (result.answer == VMB_OR_MINUS) answer = answer < 0 ? -1 : answer;
  else if constexpr (result.answer == VMB_ONE_OR_MINUS) answer = answer < 0 ? -1 : 1;
  else if constexpr (result.answer == VMB_ONE_IF_ZERO) answer = answer == 0 ? 1 : -1;
  else if constexpr (result.answer == VMB_ONE_IF_POSITIVE) answer = answer > 0 ? 1 : -1;
  else if constexpr (result.answer == VMB_POSITIVE) answer = answer > 0;
  else if constexpr (result.answer == VMB_NULL_IF_NEGATIVE) {
    if (answer < 0) answer = 0, null = 1;
  }
  if constexpr (result.answer != VMB_SET_BY_WORK) {
    if constexpr (result.type == VM_T_INT) vm_return_int(run.call, (int16_t)answer, null);
    else if constexpr (result.type == VM_T_LONG) vm_return_long(run.call, (int32_t)answer, null);
    else if constexpr (result.type == VM_T_BOOLEAN) vm_return_bool(run.call, (int)answer, null);
    else {
      static_assert(result.type >= VM_T_OBJECT, "an answer rule sets integers, longs, booleans and enumerated values");
      vm_return_enum(run.call, result.type, (int16_t)answer, null);
    }
  }
}

/*
** Plays Row for the call: refuses it when the restriction word says so (answers 0, nothing
** read), reads `this` and resolves its target, reads the arguments, skips the work on a
** missing argument, a string argument that found no memory for its copy, a null that counts
** or no target (as the row's flags say) with the row's failure result, else runs the work and sets the result; answers 1. An exception
** thrown by the work or a hook goes through (the string copies freed): the library's
** export catches it. Row and Library are constants, so the reading is laid out per row.
*/
template <const VmBindLibrary& Library, const VmBindRow& Row>
inline int vm_bind_call(VmCall* call, int32_t count) {
  if constexpr (Row.restrictions != 0)
    if (vm_bind_refused(Row, call)) return 0;
  call->method = Row.method;
  VmBindRun run(call, count, Row);
  VmObject* self;
  int null;
  vm_arg_this(call, &self, &null);
  run.null = null != 0;
  if (self) run.target = Library.target(call, self, &run.record);
  [&]<size_t... N>(std::index_sequence<N...>) {
    (void)(vm_bind_read<Library, Row, N>(run) && ...);
  }(std::make_index_sequence<Row.total>{});
  constexpr uint8_t flags = Row.flags;
  if (run.missing || run.no_memory || (!run.target && !(flags & VMB_RUNS_WITHOUT_TARGET)) ||
      (run.null && !(flags & VMB_RUNS_ON_NULL)) || ((flags & VMB_NULL_TEXT_SKIPS) && run.null_text)) {
    vm_bind_fail(run);
    return 1;
  }
  constexpr VmBindWork work = Row.work;
  intptr_t answer;
  if constexpr (work.message != 0)
    answer = Library.send(run, work.message, work.wparam ? (uintptr_t)run.words[work.wparam - 1] : 0,
                          work.lparam ? run.words[work.lparam - 1] : 0);
  else
    answer = work.entry(run);
  vm_bind_answer<Row>(run, answer);
  return 1;
}

/*
** vm_bind_play<Library, Row>: Row as a C export of an extension library: played, and
** nothing unwinds out of it (a throw answers 1 with the result as the work left it).
*/
template <const VmBindLibrary& Library, const VmBindRow& Row>
int vm_bind_play(VmCall* call, int32_t count) noexcept {
  try {
    return vm_bind_call<Library, Row>(call, count);
  } catch (...) {
    return 1;
  }
}

/* The hooks of a library whose `this` is the script object itself, that reads only the VM's
 * own argument kinds and sends no messages (the extension libraries: their works read the
 * object's variables and answer its nulls themselves). */
inline void* vm_bind_self_target(VmCall*, VmObject* self, void** record) {
  *record = nullptr;
  return self;
}
inline bool vm_bind_no_kinds(VmBindRun&, char, intptr_t*) { return false; }
inline intptr_t vm_bind_no_messages(VmBindRun&, uint32_t, uintptr_t, intptr_t) { return 0; }
inline constexpr VmBindLibrary vm_bind_self_library = {vm_bind_self_target, vm_bind_no_kinds, vm_bind_no_messages};

/* An extension row's parts: its work an entry of the run, its result set by the work, and
 * its flags: it runs without a target and on nulls (the work answers them as the methods
 * say); with a by-reference argument the variable's null value (an array not yet filled)
 * does not make the result null either (the work marks a null reference). */
constexpr VmBindWork vm_bind_run_work(VmBindEntry entry) { return VmBindWork{entry, 0, 0, 0, -1}; }
constexpr VmBindResult vm_bind_set_by_work(uint16_t type) { return VmBindResult{type, VMB_SET_BY_WORK, 0}; }
constexpr uint8_t vm_bind_extension_flags(const char* args) {
  for (const char* a = args; *a; a++)
    if (*a == 'R') return VMB_RUNS_WITHOUT_TARGET | VMB_RUNS_ON_NULL | VMB_THIS_NULL_ONLY;
  return VMB_RUNS_WITHOUT_TARGET | VMB_RUNS_ON_NULL;
}

/*
** A native class as a row: its id, its script name, its variables from 1 one letter each,
** and what runs when an object of it is destroyed (NULL: nothing). The letters, one alphabet
** for every library:
**   h held pointer (VM_T_HELD)   s string   l long   i integer   b boolean   d date and time
**   - a variable of any type the class does not use
** Blanks only group the letters for the reader and stand for no variable.
*/
struct VmClassRow {
  uint16_t id;
  const char* name;
  const char* vars;
  VmObjectDestroyFn destroy;
};
/* Registers every class of rows (vm_class_register): 0, or -1 with none of them registered
 * when a row is refused (a letter outside the alphabet, too many variables, a bad id). */
QX_EXPORT int vm_class_register_rows(const VmClassRow* rows, size_t count);
QX_EXPORT void vm_class_unregister_rows(const VmClassRow* rows, size_t count);

/* An extension library's entry (its qx_dll_main) over its class rows: registers them as the
 * library loads (a refused row refuses the load) and unregisters them as it unloads, then
 * runs End (when given): what the library still holds goes with its code (threads it started
 * end, records it made are freed), since no object of its classes is destroyed through it
 * any more. */
inline void vm_class_rows_no_end() {}
template <const VmClassRow* Rows, size_t Count, void (*End)() = vm_class_rows_no_end>
BOOL vm_class_rows_main(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) return vm_class_register_rows(Rows, Count) == 0;
  if (reason == DLL_PROCESS_DETACH) {
    vm_class_unregister_rows(Rows, Count);
    End();
  }
  return TRUE;
}

/* An extension library's table is one list of rows R(name, signature, entry, result), given
 * to these three: the row constants, the C exports that play them, and the records of the
 * table the library answers hosts (qxext.h: {name, signature, export}). */
#define VM_BIND_EXTENSION_ROW(name, args, entry, result) \
  constexpr VmBindRow row_##name(#name, args, vm_bind_run_work(entry), result, vm_bind_extension_flags(args));
#define VM_BIND_EXTENSION_EXPORT(name, args, entry, result) \
  int name(VmCall* call, int32_t count) { return vm_bind_play<vm_bind_self_library, row_##name>(call, count); }
#define VM_BIND_EXTENSION_LISTED(name, args, entry, result) {#name, args, name},
/* The C side of an extension library from its list of rows ROWS and its class rows CLASSES:
 * its entry qx_dll_main, which installs the classes as the library loads and takes them away
 * as it unloads, an export per row, and LIST(count), its export table (QxExtExport).
 * VM_BIND_EXTENSION_LIBRARY_ENDING also runs END() as the library unloads. */
#define VM_BIND_EXTENSION_LIBRARY(ROWS, CLASSES, LIST)   \
  VM_BIND_EXTENSION_LIBRARY_ENDING(ROWS, CLASSES, LIST, vm_class_rows_no_end)
#define VM_BIND_EXTENSION_LIBRARY_ENDING(ROWS, CLASSES, LIST, END)                                \
  extern "C" {                                                                                    \
  QX_EXPORT extern const QxDllMain qx_dll_main;                                                   \
  const QxDllMain qx_dll_main = vm_class_rows_main<CLASSES, sizeof CLASSES / sizeof CLASSES[0], END>; \
  ROWS(VM_BIND_EXTENSION_EXPORT)                                                                  \
  }                                                                                               \
  const QxExtExport* LIST(size_t* count) {                                                        \
    static const QxExtExport exports[] = {ROWS(VM_BIND_EXTENSION_LISTED)};                        \
    if (count) *count = sizeof exports / sizeof exports[0];                                      \
    return exports;                                                                               \
  }

/*
** vm_bind_entry<F>: the entry of a C function F(target, a1, a2, ...) whose parameters after
** the target are the row's arguments in order (numbers cut to the parameter's type,
** pointers as read); its answer is the work's.
*/
template <auto F, class Fn = decltype(F)>
struct VmBindCaller;
template <auto F, class R, class Target, class... A>
struct VmBindCaller<F, R (*)(Target, A...)> {
  template <size_t... N>
  static intptr_t apply(VmBindRun& run, std::index_sequence<N...>) {
    return (intptr_t)F(reinterpret_cast<Target>(run.target), run.arg<A>((int)N)...);
  }
  static intptr_t entry(VmBindRun& run) { return apply(run, std::index_sequence_for<A...>{}); }
  static constexpr int8_t arity = (int8_t)sizeof...(A);
};
template <auto F>
constexpr VmBindEntry vm_bind_entry = VmBindCaller<F>::entry;
template <auto F>
constexpr VmBindWork vm_bind_work = {VmBindCaller<F>::entry, 0, 0, 0, VmBindCaller<F>::arity};

#endif
