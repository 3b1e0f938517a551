/* update.h - writing a Gridform's pending changes back to its update table: the working
 * context of one update run, the DELETE, INSERT and UPDATE statements made from it, the
 * run with its passes, and the forgetting of pending changes after a successful run. */
#ifndef GF_DATA_UPDATE_H
#define GF_DATA_UPDATE_H

#include <string>

#include "data/data.h"

/* Bind modes of the update statements (capability answer 242). */
enum GFBindMode { GF_BIND_LITERALS = 0, GF_BIND_NUMBERED = 1, GF_BIND_QUESTION = 2 };

/* The working context of one update run. Lives in the run's frame; gfUpdateContextInit
 * fills it after the run has asked the capabilities; gfUpdateContextFree ends it. */
struct GFUpdateContext {
  GFControl* control;
  VM_HEAP heap;                           /* the control's heap; texts of the run live here */
  VM_GROUP group;
  GFTransHandle* handle;                  /* the run's hold on its transaction */
  GFTable* table;
  GFSqlTarget target;                     /* literal and bound-value rules of the database */
  WCHAR* table_name;                      /* the update table as the database wants it (heap) */
  WCHAR* timestamp_name;                  /* written into the timestamp comparison (heap) */
  std::u16string statement;               /* the statement being built */
  std::u16string prepared_text;           /* bind mode: the text the database holds prepared */
  VmList* binds;                          /* VmBindParam of the current statement; NULL none */
  int32_t bind_counter;                   /* number of the next placeholder */
  WCHAR** column_names;                   /* quoted, one per column; NULL never written */
  int16_t timestamp_column;               /* 0 none */
  int16_t identity_column;                /* 0 none */
  int16_t identity_type;                  /* database type asked for */
  int16_t identity_decimals;
  int32_t identity_size;                  /* bytes of the identity buffer */
  int32_t identity_copy;                  /* bytes copied into the row; 0 a text copy */
  void* identity_buffer;                  /* allocated on first use */
  int32_t datetime_left_out;              /* capability 194 */
  int32_t time_left_out;                  /* capability 232 */
  int32_t key_in_place;                   /* UPDATEKEYINPLACE */
  int16_t update_where;                   /* 0 key, 1 key and updatable, 2 key and changed */
  int32_t bind_mode;                      /* GFBindMode */
  int32_t prepared;                       /* the previous statement's text is reused */
  int32_t quote_timestamp;                /* capability 289 */
  int32_t stopped;                        /* a SQL-preview answer 1 stopped the run */
  int16_t update_buffer;                  /* buffer of the row being written (events) */
  int32_t update_row;                     /* its 1-based row (events) */
};

/* Literal and bound-value forms shared with the retrieve statement (stmt_text.cpp). The type
 * is an argument type or a column type (real, long, ulong, decimal besides). */
/* Appends the literal of a value (NULL: "NULL"); 0, or 1 when it has none. */
int gfSqlAppendLiteral(const GFSqlTarget* target, int type, const void* value,
                       std::u16string* out);
/* A new parameter record named ":" + name for a value (NULL: null); NULL when out of memory
 * or the type has no bound form. */
VmBindParam* gfSqlNewBindParam(const GFSqlTarget* target, VM_HEAP heap, VM_GROUP group, int type,
                               const void* value, const WCHAR* name);

/* ---- Statements (update_sql.cpp) ------------------------------------------------------------ */

/* Asks the capabilities, quotes the table, column, timestamp and identity names. 1, or 0
 * when out of memory or a name cannot be quoted (the reason is in the transaction). */
[[nodiscard]] int gfUpdateContextInit(GFUpdateContext* context, GFControl* control, GFTransHandle* handle);
void gfUpdateContextFree(GFUpdateContext* context);
/* Appends the WHERE clause of a row: answers the number of IS NULL comparisons, or -1 when
 * a value could not be written. */
[[nodiscard]] int gfSqlWhere(GFUpdateContext* context, GFRow** rows, int32_t row);
/* Build, run and check one statement for a row: 1 done (also when skipped by the preview),
 * 0 failed (the transaction's status and error text tell why). gfSqlUpdate answers 2 when
 * no updatable column changed: nothing was sent. */
[[nodiscard]] int gfSqlDelete(GFUpdateContext* context, GFRow** rows, int32_t row, int* reusable);
[[nodiscard]] int gfSqlInsert(GFUpdateContext* context, GFRow** rows, int32_t row);
[[nodiscard]] int gfSqlUpdate(GFUpdateContext* context, GFRow** rows, int32_t row, int* reusable);
/* Whether a key-changed row can be deleted and inserted again without losing a value: 1,
 * or 0 with the columns the INSERT cannot write back named in the transaction's error. The
 * context's update row is the row's number in the message. */
[[nodiscard]] int gfSqlCheckReinsert(GFUpdateContext* context, GFRow** rows, int32_t row);
/* Runs the context's statement: 0 failed, 1 executed, 2 skipped by the preview. kind 'D',
 * 'I', 'U' or 'S'. */
[[nodiscard]] int gfSqlExecute(GFUpdateContext* context, int kind);
/* Ends the reuse of a prepared statement (request 246) and clears the flag. */
void gfSqlUnprepare(GFUpdateContext* context);
/* Whether the row keeps an old value for the column (it changed since retrieve). */
int gfSqlColumnModified(GFUpdateContext* context, GFRow** rows, int32_t row, int column);

/* Calls the stored procedure of an update method for a row ('D', 'I' or 'U'): 1 done, 0
 * failed or stopped by the preview. Column arguments only; output parameters are stored
 * back into the row, a NULL output as a null item. (update.cpp) */
[[nodiscard]] int gfSqlExecuteProcedure(GFUpdateContext* context, const GFUpdateMethod* method, GFRow** rows,
                          int32_t row, int kind);

/* ---- The run (update.cpp) ---------------------------------------------------------------------- */

/* Writes every pending change: 0 success (also with nothing to write), -1 failure or
 * cancel. keep_flags nonzero leaves status bits and old values in place after success;
 * no_accept nonzero does not accept pending edit text first. */
[[nodiscard]] int gfUpdateRows(GFControl* control, int keep_flags, int no_accept);
/* gfClearOriginalValues (qxgfe25.h) for a control record. */
int gfClearOriginalValuesOf(GFControl* control);

#endif
