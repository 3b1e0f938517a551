/* sqlite_lib.h - SQLite, loaded when a database is first opened: a run that never opens
 * one does not map or relocate the library. The SQLite driver and the Pocket Outlook store
 * each load it through a table of their own library, named by QX_SQLITE_ACCESSOR before
 * this header is included (their connect and open answer an error when it is missing);
 * every call site names the functions as usual, since after sqlite3.h each name is defined
 * to go through the table. Include this header in place of sqlite3.h. */
#ifndef QX_PLATFORM_SQLITE_LIB_H
#define QX_PLATFORM_SQLITE_LIB_H

#include <sqlite3.h>

#include "lazy_lib.h"

#ifndef QX_SQLITE_ACCESSOR
#error "QX_SQLITE_ACCESSOR names the library's SQLite table"
#endif

/* A name for dlopen, so it carries the ABI suffix: the ".so.0" file comes with the runtime
   library, while a bare libsqlite3.so is usually a link installed with the development files. The
   suffix also keeps the opened library on the same ABI as the sqlite3.h types the table is built
   from. */
#define QX_SQLITE_SONAME "libsqlite3.so.0"

/* Each name here becomes a member fn_NAME of the table and one dlsym lookup in the loader. A new
   function needs a line here and a define below: without the define a call would bind to the
   symbol directly and need SQLite at link time, and without the line the member does not exist.
   One name the library lacks fails the whole load, and call_once does not try again; the column
   database, table and origin name functions, for example, exist only in a SQLite built with column
   metadata. */
#define QX_SQLITE_FUNCTIONS(X) \
  X(sqlite3_bind_blob) \
  X(sqlite3_bind_double) \
  X(sqlite3_bind_int64) \
  X(sqlite3_bind_null) \
  X(sqlite3_bind_text) \
  X(sqlite3_bind_text16) \
  X(sqlite3_busy_timeout) \
  X(sqlite3_changes) \
  X(sqlite3_changes64) \
  X(sqlite3_clear_bindings) \
  X(sqlite3_close) \
  X(sqlite3_close_v2) \
  X(sqlite3_column_blob) \
  X(sqlite3_column_bytes) \
  X(sqlite3_column_bytes16) \
  X(sqlite3_column_count) \
  X(sqlite3_column_database_name) \
  X(sqlite3_column_decltype) \
  X(sqlite3_column_double) \
  X(sqlite3_column_int64) \
  X(sqlite3_column_name) \
  X(sqlite3_column_origin_name) \
  X(sqlite3_column_table_name) \
  X(sqlite3_column_text) \
  X(sqlite3_column_text16) \
  X(sqlite3_column_type) \
  X(sqlite3_column_value) \
  X(sqlite3_create_function) \
  X(sqlite3_db_config) \
  X(sqlite3_errmsg) \
  X(sqlite3_exec) \
  X(sqlite3_finalize) \
  X(sqlite3_free) \
  X(sqlite3_get_autocommit) \
  X(sqlite3_interrupt) \
  X(sqlite3_last_insert_rowid) \
  X(sqlite3_limit) \
  X(sqlite3_open_v2) \
  X(sqlite3_prepare_v2) \
  X(sqlite3_prepare_v3) \
  X(sqlite3_reset) \
  X(sqlite3_result_int) \
  X(sqlite3_set_authorizer) \
  X(sqlite3_step) \
  X(sqlite3_stmt_readonly) \
  X(sqlite3_stricmp) \
  X(sqlite3_strnicmp) \
  X(sqlite3_table_column_metadata) \
  X(sqlite3_value_bytes) \
  X(sqlite3_value_double) \
  X(sqlite3_value_int64) \
  X(sqlite3_value_text) \
  X(sqlite3_value_type)

/* The extra macro level makes the accessor's name expand before it is pasted. QX_LIB_TABLE joins
   its argument with ##, which stops expansion, so QX_SQLITE_ACCESSOR given to it directly would
   declare QX_SQLITE_ACCESSOR_table. Through this step, an accessor defined as foo gives foo_table,
   foo_ready, foo_open and foo_load. QX_LIB_LOADER pastes in the same way, so it too needs the
   plain name or a step like this. */
#define QX_SQLITE_TABLE(accessor) QX_LIB_TABLE(QxSqliteLib, QX_SQLITE_FUNCTIONS, accessor)
/* Must stay after sqlite3.h and before the defines below: QX_LIB_MEMBER takes decltype(&::name),
   where the name would be expanded, so with the defines in force it would turn into a call through
   the table and not compile. The loader may come after them, but only with QX_LIB_FIND, whose #
   and ## keep the name as written; QX_LIB_FIND_RENAMED would look up the text of the expanded
   call. The include guard allows one accessor for each source file, and it must stay defined,
   since every call site expands it again. */
QX_SQLITE_TABLE(QX_SQLITE_ACCESSOR)

/* The names at the call sites, through the table. */
#define sqlite3_bind_blob (QX_SQLITE_ACCESSOR().fn_sqlite3_bind_blob)
#define sqlite3_bind_double (QX_SQLITE_ACCESSOR().fn_sqlite3_bind_double)
#define sqlite3_bind_int64 (QX_SQLITE_ACCESSOR().fn_sqlite3_bind_int64)
#define sqlite3_bind_null (QX_SQLITE_ACCESSOR().fn_sqlite3_bind_null)
#define sqlite3_bind_text (QX_SQLITE_ACCESSOR().fn_sqlite3_bind_text)
#define sqlite3_bind_text16 (QX_SQLITE_ACCESSOR().fn_sqlite3_bind_text16)
#define sqlite3_busy_timeout (QX_SQLITE_ACCESSOR().fn_sqlite3_busy_timeout)
#define sqlite3_changes (QX_SQLITE_ACCESSOR().fn_sqlite3_changes)
#define sqlite3_changes64 (QX_SQLITE_ACCESSOR().fn_sqlite3_changes64)
#define sqlite3_clear_bindings (QX_SQLITE_ACCESSOR().fn_sqlite3_clear_bindings)
#define sqlite3_close (QX_SQLITE_ACCESSOR().fn_sqlite3_close)
#define sqlite3_close_v2 (QX_SQLITE_ACCESSOR().fn_sqlite3_close_v2)
#define sqlite3_column_blob (QX_SQLITE_ACCESSOR().fn_sqlite3_column_blob)
#define sqlite3_column_bytes (QX_SQLITE_ACCESSOR().fn_sqlite3_column_bytes)
#define sqlite3_column_bytes16 (QX_SQLITE_ACCESSOR().fn_sqlite3_column_bytes16)
#define sqlite3_column_count (QX_SQLITE_ACCESSOR().fn_sqlite3_column_count)
#define sqlite3_column_database_name (QX_SQLITE_ACCESSOR().fn_sqlite3_column_database_name)
#define sqlite3_column_decltype (QX_SQLITE_ACCESSOR().fn_sqlite3_column_decltype)
#define sqlite3_column_double (QX_SQLITE_ACCESSOR().fn_sqlite3_column_double)
#define sqlite3_column_int64 (QX_SQLITE_ACCESSOR().fn_sqlite3_column_int64)
#define sqlite3_column_name (QX_SQLITE_ACCESSOR().fn_sqlite3_column_name)
#define sqlite3_column_origin_name (QX_SQLITE_ACCESSOR().fn_sqlite3_column_origin_name)
#define sqlite3_column_table_name (QX_SQLITE_ACCESSOR().fn_sqlite3_column_table_name)
#define sqlite3_column_text (QX_SQLITE_ACCESSOR().fn_sqlite3_column_text)
#define sqlite3_column_text16 (QX_SQLITE_ACCESSOR().fn_sqlite3_column_text16)
#define sqlite3_column_type (QX_SQLITE_ACCESSOR().fn_sqlite3_column_type)
#define sqlite3_column_value (QX_SQLITE_ACCESSOR().fn_sqlite3_column_value)
#define sqlite3_create_function (QX_SQLITE_ACCESSOR().fn_sqlite3_create_function)
#define sqlite3_db_config (QX_SQLITE_ACCESSOR().fn_sqlite3_db_config)
#define sqlite3_errmsg (QX_SQLITE_ACCESSOR().fn_sqlite3_errmsg)
#define sqlite3_exec (QX_SQLITE_ACCESSOR().fn_sqlite3_exec)
#define sqlite3_finalize (QX_SQLITE_ACCESSOR().fn_sqlite3_finalize)
#define sqlite3_free (QX_SQLITE_ACCESSOR().fn_sqlite3_free)
#define sqlite3_get_autocommit (QX_SQLITE_ACCESSOR().fn_sqlite3_get_autocommit)
#define sqlite3_interrupt (QX_SQLITE_ACCESSOR().fn_sqlite3_interrupt)
#define sqlite3_last_insert_rowid (QX_SQLITE_ACCESSOR().fn_sqlite3_last_insert_rowid)
#define sqlite3_limit (QX_SQLITE_ACCESSOR().fn_sqlite3_limit)
#define sqlite3_open_v2 (QX_SQLITE_ACCESSOR().fn_sqlite3_open_v2)
#define sqlite3_prepare_v2 (QX_SQLITE_ACCESSOR().fn_sqlite3_prepare_v2)
#define sqlite3_prepare_v3 (QX_SQLITE_ACCESSOR().fn_sqlite3_prepare_v3)
#define sqlite3_reset (QX_SQLITE_ACCESSOR().fn_sqlite3_reset)
#define sqlite3_result_int (QX_SQLITE_ACCESSOR().fn_sqlite3_result_int)
#define sqlite3_set_authorizer (QX_SQLITE_ACCESSOR().fn_sqlite3_set_authorizer)
#define sqlite3_step (QX_SQLITE_ACCESSOR().fn_sqlite3_step)
#define sqlite3_stmt_readonly (QX_SQLITE_ACCESSOR().fn_sqlite3_stmt_readonly)
#define sqlite3_stricmp (QX_SQLITE_ACCESSOR().fn_sqlite3_stricmp)
#define sqlite3_strnicmp (QX_SQLITE_ACCESSOR().fn_sqlite3_strnicmp)
#define sqlite3_table_column_metadata (QX_SQLITE_ACCESSOR().fn_sqlite3_table_column_metadata)
#define sqlite3_value_bytes (QX_SQLITE_ACCESSOR().fn_sqlite3_value_bytes)
#define sqlite3_value_double (QX_SQLITE_ACCESSOR().fn_sqlite3_value_double)
#define sqlite3_value_int64 (QX_SQLITE_ACCESSOR().fn_sqlite3_value_int64)
#define sqlite3_value_text (QX_SQLITE_ACCESSOR().fn_sqlite3_value_text)
#define sqlite3_value_type (QX_SQLITE_ACCESSOR().fn_sqlite3_value_type)

#endif
