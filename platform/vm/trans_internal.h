/* trans_internal.h - what the transaction interface (trans*.cpp) and its drivers share:
 * the neutral value that crosses between them, the connection settings, and the table
 * of functions that each driver fills. Drivers speak UTF-8; trans*.cpp do the rest. */
#ifndef QX_VM_TRANS_INTERNAL_H
#define QX_VM_TRANS_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "qxvm25.h"

/* One value on its way to or from a driver. */
struct VmSqlValue {
  enum Kind { Null, Integer, Real, Text } kind = Null;
  int64_t i = 0;                  /* Integer */
  double d = 0;                   /* Real */
  std::string text;               /* Text, UTF-8 */
};

/* One bound value with what the engine said of it (the recording driver logs both). */
struct VmSqlParam {
  VmSqlValue value;
  int db_type = 0;                /* VM_DBT_ code the engine gave */
  std::string name;               /* ":1", ":name" or "" */
};

/* One procedure argument: in value and, for outputs, the value that came back. */
struct VmSqlProcArg {
  VmSqlValue value;
  int db_type = 0;
  bool output = false;
  VmSqlValue result;              /* outputs: filled by the driver */
};

/* One result column as the driver describes it. */
struct VmSqlColumn {
  std::string name, table;        /* "" when unknown */
  int db_type = VM_DBT_TEXT;
  int length = 0;                 /* characters with the zero (texts), else bytes */
  int decimals = 0;
  int computed = 0;               /* 1: an expression */
  int nullable = -1;
};

/* Where a result column comes from (extended description). */
struct VmSqlOrigin {
  std::string table, column;      /* "" for an expression */
  bool identity = false;
};

/* Connection settings as the transaction fields give them. The password lives here only
 * between create and the end of connect, and is wiped then. */
struct VmConnectSettings {
  std::string dbms, server, log_id, dbparm, database, user_id;
  std::string password;           /* LogPass, else DBPass */
  /* The value of key in DBParm ("Key=Value,Key2='a,b'"), case-insensitive key; "" none. */
  std::string param(const char* key) const;
};

struct VmConnection;

/* A driver: the functions behind the transaction interface. Each answers 0 on success
 * or -1 with error set; fetch answers 1 at the end of the rows. */
struct VmDriver {
  const char* name;               /* DBMS name, compared without case */
  const char* alias;              /* second accepted name */
  char placeholder;               /* bound forms sent to the driver: '?' as is, '$' "$n", 0 untouched */
  intptr_t (*info)(const VmConnectSettings& settings, int request);
  int (*connect)(VmConnection* conn, const VmConnectSettings& settings, std::string& error);
  void (*disconnect)(VmConnection* conn);
  int (*begin)(VmConnection* conn, std::string& error);
  int (*commit)(VmConnection* conn, std::string& error);
  int (*rollback)(VmConnection* conn, std::string& error);
  int (*prepare)(VmConnection* conn, const std::string& sql, void** stmt, std::string& error);
  int (*describe)(void* stmt, std::vector<VmSqlColumn>& columns, std::string& error);
  int (*bind)(void* stmt, const std::vector<VmSqlParam>& params, std::string& error);
  int (*execute)(void* stmt, std::string& error);
  int (*fetch)(void* stmt, std::vector<VmSqlValue>& row, std::string& error);
  int (*rows_affected)(void* stmt, int64_t* count, std::string& error);
  void (*close)(void* stmt);
  void (*cancel)(VmConnection* conn);
  /* SQL that runs a procedure call text ("exec p 1, 2") as a query; -1 unsupported. */
  int (*procedure_query)(const std::string& call, std::string& sql, std::string& error);
  int (*identity)(VmConnection* conn, const std::string& table, const std::string& column,
                  VmSqlValue& value, std::string& error);
  int (*exec_procedure)(VmConnection* conn, const std::string& name, std::vector<VmSqlProcArg>& args,
                        int64_t* rows, std::string& error);
  int (*tables)(VmConnection* conn, const std::string& sql, std::vector<std::string>& names,
                std::string& error);
  int (*datetime_literal)(const VmDateTime& value, std::string& out);
  /* Optional (NULL: fetch): fetches the next row and stores its values straight into the
   * count buffers of columns with store_* below (a NULL entry: a column not taken; entries
   * past the row's columns get null). 0 a row, 1 the end, -1 error. */
  int (*fetch_values)(void* stmt, VmColumnDescriptor* const* columns, int count, std::string& error);
  /* Key columns of a table (primary key, else the first unique index), in key order. */
  int (*keys)(VmConnection* conn, const std::string& table, std::vector<std::string>& names, std::string& error);
  /* Base table, base column and identity flag of each result column of a statement. */
  int (*origins)(VmConnection* conn, void* stmt, std::vector<VmSqlOrigin>& out, std::string& error);
  /* A query with one "?" answering a row when the table named by it exists; NULL: no catalog. */
  const char* table_exists_sql;
};

/* One live connection; handles made by vm_trans_clone share it. */
struct VmConnection {
  const VmDriver* driver = nullptr;
  void* handle = nullptr;         /* the driver's own */
  int refs = 1;
  int in_transaction = 0;         /* a BEGIN was sent and no COMMIT or ROLLBACK yet */
  VmConnectSettings settings;     /* password already wiped */
};

extern const VmDriver vm_driver_sqlite;
extern const VmDriver vm_driver_pg;
extern const VmDriver vm_driver_record;

/* Fetched values written into a descriptor's buffer by its database type, straight from a
 * driver's memory (trans_statement.cpp): column is 1-based for the error text; false with
 * error when the value cannot have that type. utf8[bytes] is a zero. A text cut to its
 * buffer leaves the whole value's length (UTF-16 units) as its indicator, more than the
 * buffer holds, so the engine can tell a cut. A binary value (store_binary: its size in
 * bytes) becomes the text "(blob, N bytes)": a text holds no bytes, and the raw ones would
 * not survive a conversion to UTF-16. */
bool store_null(VmColumnDescriptor* d);
bool store_integer(VmColumnDescriptor* d, int64_t v, int column, std::string& error);
bool store_real(VmColumnDescriptor* d, double v, int column, std::string& error);
bool store_text(VmColumnDescriptor* d, const char* utf8, size_t bytes, int column, std::string& error);
bool store_binary(VmColumnDescriptor* d, size_t bytes, int column, std::string& error);

/* Shared helpers (trans_drivers.cpp). */
std::string vm_trans_utf8(const WCHAR* text);            /* NULL -> "" */
std::u16string vm_trans_utf16(const std::string& text);
void vm_trans_iso_text(const VmDateTime& value, std::string& out); /* "YYYY-MM-DD HH:MM:SS[.ffffff]" by parts */
int vm_trans_iso_parse(const char* text, VmDateTime* out);         /* 0 parsed; text ends with a zero */
bool vm_trans_read_number(const char* text, size_t length, double* out); /* as strtod reads it; text[length] is a zero */
inline int vm_trans_iso_parse(const std::string& text, VmDateTime* out) { return vm_trans_iso_parse(text.c_str(), out); }
bool vm_trans_same_name(const std::string& a, const char* b);     /* ASCII case-insensitive */

#endif
