/* trans_record.h - what the files of the transaction interface (trans*.cpp) share and the
 * drivers do not see: the statement a handle holds, the status and error helpers, and the
 * steps of a statement that the dispatch function runs. */
#ifndef QX_VM_TRANS_RECORD_H
#define QX_VM_TRANS_RECORD_H

#include <new>
#include <string>
#include <vector>

#include "trans_internal.h"

#define ERROR_TEXT_MAX 255     /* characters of error_text without the zero */
#define DEFAULT_TEXT_LENGTH 32768 /* characters given to a text column without declared length */

/* The handle's statement: the driver's statement and what this layer knows of it. */
struct VmStatement {
  void* handle = nullptr;         /* the driver's, NULL for a procedure call */
  int32_t placeholders = 0;       /* placeholders in the text sent */
  bool bound = false;             /* values bound since prepare */
  bool has_rows = false;          /* executed: rows may be fetched */
  int64_t procedure_rows = -1;    /* procedure call: its row count */
  std::string text;               /* the text as the caller gave it */
  std::vector<VmSqlValue> row;    /* the fetched row, reused so texts keep their capacity */
  std::vector<VmColumnDescriptor*> targets; /* fetch_values: the buffers of the row, reused */
};

/* trans_drivers.cpp */
const VmDriver* find_driver(const std::string& dbms);  /* NULL for an unknown DBMS name */
/* Copies text into a UTF-16 buffer of size units, cut at a whole character. */
void copy_utf16(WCHAR* out, int size, const std::u16string& text);

/* trans.cpp */
int succeed(VmTransaction* trans);                      /* status 0; answers 0 */
int fail(VmTransaction* trans, const std::string& text); /* status -1 and the text; answers -1 */
void drop_statement(VmTransaction* trans);              /* closes and forgets the statement; never throws */
/* Status -1 and the driver's out-of-memory text ("PostgreSQL: out of memory"), written
 * without allocating; answers -1. */
int fail_out_of_memory(VmTransaction* trans);

/* The boundary of an entry of the interface: body runs, and a standard allocation that
 * fails inside it (std::bad_alloc, from this layer or a driver) ends the call as
 * fail_out_of_memory on trans (when given), answering failed, instead of leaving through
 * the C interface. What the body had begun is left whole by its own scope objects: the
 * statement and the connection stay usable, or the statement is closed. */
template <class F, class R = int>
R guarded(VmTransaction* trans, F&& body, R failed = -1) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    if (trans) fail_out_of_memory(trans);
    return failed;
  }
}
/* The same for the steps of a statement (prepare, bind, describe, execute, fetch): the
 * handle's statement is closed as well, so that one that ran out of memory midway is never
 * run on or fetched from at some later row. */
template <class F>
int guarded_statement(VmTransaction* trans, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    if (!trans) return -1;
    drop_statement(trans);
    return fail_out_of_memory(trans);
  }
}
bool live(VmTransaction* trans);                        /* connected, else fails saying so */
void drop_descriptors(VmTransaction* trans);            /* frees the descriptor list and its catalog */
/* trans_catalog.cpp */
void drop_catalog(VmTransaction* trans);                /* frees what vm_sql_describe_extended found */
int open_transaction(VmTransaction* trans);             /* begins one unless one is open */
VmConnectSettings* settings_of(VmTransaction* trans);   /* the settings given at create */

/* trans_statement.cpp */
/* sql with "?", ":name" and ":n" placeholders in the driver's form ('?' or '$'); *count
 * of them. */
std::string translate_placeholders(const std::string& sql, char form, int32_t* count);
int prepare_text(VmTransaction* trans, const std::string& sql, bool params);
int bind_list(VmTransaction* trans, VmList* params);
VmSqlParam param_of(const VmBindParam* p);              /* a bound parameter record's value */
std::string number_text(const VmSqlValue& v);           /* "%.15g" for reals, integers in full */
/* Writes one value into a descriptor's buffer by its database type (store_* in
 * trans_internal.h); false with error when the value cannot have that type. */
bool store_value(VmColumnDescriptor* d, const VmSqlValue& v, int column, std::string& error);

#endif
