/* main.cpp - qxgf, the command-line host: it plays the virtual machine's part for a
 * Gridform definition. Commands grow with the engine; now:
 *   qxgf compile FILE   compile the definition; print "ok" or the error text
 *   qxgf syntax FILE    compile it and print the syntax the engine writes back
 *   qxgf makedb SCRIPT DB            run an SQL script into a SQLite file (made if missing)
 *   qxgf retrieve FILE --db DB [--arg VALUE ...]
 *                       retrieve the definition's rows from a SQLite file and print them
 *                       tab-separated, with a progress count on stderr
 *   qxgf update FILE --db DB [--dbparm TEXT] [--arg VALUE ...] [--set ROW:COLUMN=VALUE]
 *                    [--insert] [--delete ROW] ...
 *                       retrieve, apply the edits in the order given, write them back; print
 *                       each statement sent and the counts */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <vector>

#include "api/api.h"
#include "data/data.h"
#include "data/update.h"
#include "props/props.h"
#include "syntax/syntax.h"

/* Reads a UTF-8 file into UTF-16; false with a message when it cannot. */
static bool read_definition(const char* path, std::u16string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qxgf: cannot open %s\n", path);
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string utf8 = bytes.str();
  if (utf8.size() >= 3 && (unsigned char)utf8[0] == 0xEF && (unsigned char)utf8[1] == 0xBB &&
      (unsigned char)utf8[2] == 0xBF)
    utf8.erase(0, 3);  /* byte-order mark */
  /* converted piece by piece between zero bytes, which stay in the text: the compiler
     reports a zero character instead of taking the text before it for the whole file */
  out->clear();
  for (size_t from = 0;;) {
    size_t zero = utf8.find('\0', from);
    std::string piece = utf8.substr(from, zero == std::string::npos ? std::string::npos : zero - from);
    std::u16string wide(piece.size() + 1, u'\0');
    int n = qx_utf8_to_utf16(piece.c_str(), wide.data(), (int)wide.size());
    if (n < 0) {
      std::fprintf(stderr, "qxgf: %s is not valid UTF-8\n", path);
      return false;
    }
    out->append(wide.data(), (size_t)n);
    if (zero == std::string::npos) return true;
    out->push_back(u'\0');
    from = zero + 1;
  }
}

static std::string to_utf8(const WCHAR* text) {
  std::string out((size_t)lstrlenW(text) * 3 + 1, '\0');
  int n = qx_utf16_to_utf8(text, out.data(), (int)out.size());
  out.resize(n < 0 ? 0 : (size_t)n);
  return out;
}

/* Compiles the file; NULL after printing the error text. */
static GFControl* compile_file(const char* path, int* status) {
  std::u16string text;
  if (!read_definition(path, &text)) {
    *status = 2;
    return nullptr;
  }
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  if (text.size() > INT32_MAX) {
    std::fprintf(stderr, "qxgf: %s is too long\n", path);
    *status = 2;
    return nullptr;
  }
  /* counted: a zero character in the file is an error, not the end of the definition */
  GFControl* control = gfCompileText(text.c_str(), (int32_t)text.size(), error, nullptr);
  if (!control) {
    std::printf("%s\n", error[0] ? to_utf8(error).c_str() : "error: empty definition");
    *status = 1;
  }
  return control;
}

static int compile_command(const char* path) {
  int status = 0;
  GFControl* control = compile_file(path, &status);
  if (!control) return status;
  gfFreeControl(control);
  std::printf("ok\n");
  return 0;
}

static int syntax_command(const char* path) {
  int status = 0;
  GFControl* control = compile_file(path, &status);
  if (!control) return status;
  VM_HEAP out = vm_heap_create(0);
  GFDescribeContext d{};
  d.scratch_heap = d.out_heap = out;
  d.control = control;
  gfGenerateSyntax(&d);
  std::string utf8 = to_utf8(d.text ? d.text : u"");
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  vm_heap_destroy(out);
  gfFreeControl(control);
  return 0;
}

/* ---- makedb ----------------------------------------------------------------------- */

/* Runs the statements of an SQL script (each ended by a ";" at the end of a line) on a
 * SQLite file, made when missing, and commits them. */
static int makedb_command(const char* script_path, const char* db_path) {
  std::u16string script;
  if (!read_definition(script_path, &script)) return 2;
  std::u16string db(db_path, db_path + std::strlen(db_path));
  VmTransaction* t = nullptr;
  if (vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"Create=yes", 0, &t) != 0 ||
      vm_trans_connect(t, db.c_str(), u"", u"", 0) != 0) {
    std::fprintf(stderr, "qxgf: %s\n", t ? to_utf8(t->error_text).c_str() : "out of memory");
    if (t) vm_trans_disconnect(t);
    return 1;
  }
  int status = 0;
  size_t start = 0;
  while (status == 0 && start < script.size()) {
    size_t end = script.find(u";\n", start);
    if (end == std::u16string::npos) end = script.size();
    std::u16string sql = script.substr(start, end - start);
    start = end + 2;
    if (sql.find_first_not_of(u" \t\r\n") == std::u16string::npos) continue;
    if (vm_sql_prepare(t, sql.c_str(), 0) != 0 || vm_sql_execute(t, 0, sql.c_str()) != 0) {
      std::fprintf(stderr, "qxgf: %s\n", to_utf8(t->error_text).c_str());
      status = 1;
    }
    vm_sql_close(t);
  }
  if (status == 0 && vm_trans_commit(t) != 0) status = 1;
  vm_trans_disconnect(t);
  return status;
}

/* ---- retrieve ------------------------------------------------------------------------ */

/* A compiled format in a heap block of the host (static for the run). */
static std::u16string compiled(int (*compile)(WCHAR*, const WCHAR*, int), const WCHAR* text) {
  WCHAR out[128];
  return compile(out, text, 128) == VM_FORMAT_OK ? std::u16string(out) : std::u16string();
}

/* An item as text: numbers in the "[general]" form, dates in ISO form, null as empty. */
static std::string item_text(GFControl* control, GFTable* table, GFRow* row, int column) {
  static const std::u16string general = compiled(vm_format_compile_number, u"[general]");
  static const std::u16string date = compiled(vm_format_compile_datetime, u"yyyy-mm-dd");
  static const std::u16string time = compiled(vm_format_compile_datetime, u"hh:mm:ss");
  static const std::u16string datetime =
      compiled(vm_format_compile_datetime, u"yyyy-mm-dd hh:mm:ss");
  GFItemSlot* slot = &row->slots[column];
  void* v = gfItemGet(control->heap, table, column, slot);
  if (!v) return "";
  WCHAR out[256] = {0};
  switch (table->columns[column].type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP:
      lstrcpynW(out, (const WCHAR*)v, 256);
      break;
    case GF_TYPE_NUMBER: vm_format_number(out, 256, general.c_str(), *(double*)v, 0); break;
    case GF_TYPE_REAL: vm_format_real(out, 256, general.c_str(), *(float*)v, 0); break;
    case GF_TYPE_LONG: qx_snprintfW(out, 256, u"%ld", *(int32_t*)v); break;
    case GF_TYPE_ULONG: qx_snprintfW(out, 256, u"%lu", *(uint32_t*)v); break;
    case GF_TYPE_DECIMAL: vm_decimal_to_string(out, 256, (const VmDecimal*)v); break;
    case GF_TYPE_DATE: vm_format_datetime(out, 256, date.c_str(), (VmDateTime*)v, 0); break;
    case GF_TYPE_TIME: vm_format_datetime(out, 256, time.c_str(), (VmDateTime*)v, 0); break;
    case GF_TYPE_DATETIME:
      vm_format_datetime(out, 256, datetime.c_str(), (VmDateTime*)v, 0);
      break;
    default: lstrcpyW(out, u"(blob)"); break;
  }
  gfItemRelease(control->heap, table, column, slot, v);
  return to_utf8(out);
}

/* A retrieval argument from its text, by the declared type; false when it does not read. */
static bool make_arg(GFControl* control, const GFArgDecl* decl, const std::u16string& text,
                     GFArgValue* out) {
  VM_HEAP heap = control->heap;
  out->type = (uint8_t)decl->type;
  out->elements = -1;
  out->single = nullptr;
  switch (decl->type) {
    case GF_ARG_STRING:
      out->single = vm_mem_strdup(heap, text.c_str(), 0);
      return true;
    case GF_ARG_NUMBER: {
      const WCHAR* end = nullptr;
      double value = qx_wcstod(text.c_str(), &end);
      if (text.empty() || !end || *end) return false;
      auto* v = (double*)vm_mem_alloc(heap, sizeof(double), 0);
      *v = value;
      out->single = v;
      return true;
    }
    default: {
      static const int kinds[] = {0, 0, 0, 1, 2, 3};  /* datetime, date, time */
      auto* v = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
      out->single = v;
      return vm_datetime_parse(v, text.c_str(), kinds[decl->type]) == 0;
    }
  }
}

/* What the event hook of a command keeps: while an update runs, the statements are printed
 * and the counts kept. */
struct HostEvents {
  bool updating = false;
  intptr_t counts[3] = {0, 0, 0};         /* inserted, updated, deleted */
};

/* Prints database errors, every 100000th row as the retrieve goes and, during an update,
 * each statement as it is sent (SQL preview: kind, text). */
static intptr_t host_events(GFControl*, int code, const GFEventArgs* args, void* data) {
  auto* host = (HostEvents*)data;
  if (code == GFN_RETRIEVEROW && args->words[0] % 100000 == 0)
    std::fprintf(stderr, "\r%ld rows", (long)args->words[0]);
  if (code == GFN_SQLPREVIEW && host->updating)
    std::printf("%s\n", to_utf8((const WCHAR*)args->words[2]).c_str());
  if (code == GFN_UPDATEEND)
    for (int i = 0; i < 3; i++) host->counts[i] = args->words[i];
  if (code == GFN_DBERROR) {
    std::fprintf(stderr, "qxgf: %s\n", to_utf8((const WCHAR*)args->words[1]).c_str());
    return 1;  /* handled: no message box */
  }
  return 0;
}

static std::u16string widen(const std::string& utf8) {
  std::u16string text(utf8.size() + 1, u'\0');
  int n = qx_utf8_to_utf16(utf8.c_str(), text.data(), (int)text.size());
  text.resize(n < 0 ? 0 : (size_t)n);
  return text;
}

/* Compiles the file, attaches the control with the SQLite file as its database and
 * retrieves with the arguments read by their declared types. The control, or NULL after a
 * message (*rows -1 then); *rows is the retrieve's answer. */
static GFControl* open_and_retrieve(const char* path, const char* db, const char* dbparm,
                                    const std::vector<std::string>& args, HostEvents* host,
                                    int32_t* rows) {
  int status = 0;
  *rows = -1;
  GFControl* control = compile_file(path, &status);
  if (!control) return nullptr;
  GFTable* table = control->table;
  if (!table) {
    std::printf("the definition has no table statement\n");
    gfFreeControl(control);
    return nullptr;
  }
  gfAttachControl(control, nullptr);
  gfSetNotifyHook(control, host_events, host);
  GFTransInfo* c = &table->connection;
  c->dbms = vm_mem_strdup(control->heap, u"SQLite", 0);
  c->database = vm_mem_strdup(control->heap, widen(db).c_str(), 0);
  if (dbparm) c->db_parm = vm_mem_strdup(control->heap, widen(dbparm).c_str(), 0);
  for (WCHAR** f : {&c->log_id, &c->log_pass, &c->server_name, &c->user_id, &c->db_pass})
    *f = vm_mem_strdup(control->heap, u"", 0);

  int16_t declared = table->arg_decls ? table->arg_decls->count : 0;
  size_t n = args.size() < (size_t)declared ? args.size() : (size_t)declared;
  auto* list = (GFArgValueList*)vm_mem_alloc(control->heap,
                                             sizeof(GFArgValueList) + n * sizeof(GFArgValue), 0);
  list->count = (int16_t)n;
  for (size_t i = 0; i < n; i++) {
    if (!make_arg(control, &table->arg_decls->items[i], widen(args[i]), &list->items[i])) {
      std::fprintf(stderr, "qxgf: argument %zu (%s) does not read as its declared type\n", i + 1,
                   args[i].c_str());
      status = 1;
    }
  }
  *rows = status ? -1 : gfRetrieveRows(control, 1, list);
  gfFreeArgValues(control, list);
  if (*rows >= 0) std::fprintf(stderr, "\r%ld rows\n", (long)*rows);
  return control;
}

static void close_control(GFControl* control) {
  if (!control) return;
  gfDetachControl(control);
  gfFreeControl(control);
}

static int retrieve_command(const char* path, const char* db, const std::vector<std::string>& args) {
  HostEvents host;
  int32_t rows = -1;
  GFControl* control = open_and_retrieve(path, db, nullptr, args, &host, &rows);
  if (rows >= 0) {
    GFTable* table = control->table;
    for (int j = 1; j < table->column_count; j++)
      std::printf("%s%s", j > 1 ? "\t" : "", to_utf8(table->columns[j].name ? table->columns[j].name : u"").c_str());
    std::printf("\n");
    for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
      for (int j = 1; j < table->column_count; j++)
        std::printf("%s%s", j > 1 ? "\t" : "",
                    item_text(control, table, table->buffers[GF_PRIMARY].rows[r], j).c_str());
      std::printf("\n");
    }
  }
  close_control(control);
  return rows >= 0 ? 0 : 1;
}

/* ---- update ------------------------------------------------------------------------------ */

/* One edit of the command line, applied in the order given. */
struct Edit {
  char kind;                              /* 's' set, 'i' insert, 'd' delete */
  std::string row, column, value;         /* row 1-based as text; column name or number */
};

/* A column by its name or its 1-based number; 0 when there is none. */
static int find_column(GFTable* table, const std::string& name) {
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    long j = std::strtol(name.c_str(), nullptr, 10);
    return j >= 1 && j < table->column_count ? (int)j : 0;
  }
  std::u16string wanted = widen(name);
  for (int j = 1; j < table->column_count; j++)
    if (table->columns[j].name && lstrcmpiW(table->columns[j].name, wanted.c_str()) == 0) return j;
  return 0;
}

/* A new block in the control's heap holding the text read by the column's type; NULL with
 * *ok set for an empty text (null), NULL with *ok cleared when it does not read. */
static void* read_value(GFControl* control, int column, const std::string& utf8, bool* ok) {
  *ok = true;
  if (utf8.empty()) return nullptr;
  VM_HEAP heap = control->heap;
  const GFColumn* col = &control->table->columns[column];
  std::u16string text = widen(utf8);
  const WCHAR* end = nullptr;
  switch (col->type) {
    case GF_TYPE_CHAR:
      if ((int32_t)text.size() >= col->length) break;   /* longer than the column */
      return vm_mem_strdup(heap, text.c_str(), 0);
    case GF_TYPE_NUMBER: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: {
      double d = qx_wcstod(text.c_str(), &end);
      if (!end || *end) break;
      if (col->type == GF_TYPE_NUMBER) {
        auto* v = (double*)vm_mem_alloc(heap, sizeof(double), 0);
        *v = d;
        return v;
      }
      if (col->type == GF_TYPE_REAL) {
        auto* v = (float*)vm_mem_alloc(heap, sizeof(float), 0);
        *v = (float)d;
        return v;
      }
      bool whole = d == (double)(int64_t)d;
      if (col->type == GF_TYPE_LONG && whole && d >= INT32_MIN && d <= INT32_MAX) {
        auto* v = (int32_t*)vm_mem_alloc(heap, sizeof(int32_t), 0);
        *v = (int32_t)d;
        return v;
      }
      if (col->type == GF_TYPE_ULONG && whole && d >= 0 && d <= UINT32_MAX) {
        auto* v = (uint32_t*)vm_mem_alloc(heap, sizeof(uint32_t), 0);
        *v = (uint32_t)d;
        return v;
      }
      break;
    }
    case GF_TYPE_DECIMAL: {
      VmDecimal d;
      if (vm_decimal_parse(&d, text.c_str()) != 0) break;
      auto* v = (VmDecimal*)vm_mem_alloc(heap, sizeof(VmDecimal), 0);
      *v = d;
      return v;
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      int kind = col->type == GF_TYPE_DATETIME ? VM_DT_DATETIME
                 : col->type == GF_TYPE_DATE   ? VM_DT_DATE
                                               : VM_DT_TIME;
      VmDateTime d;
      if (vm_datetime_parse(&d, text.c_str(), kind) != 0) break;
      auto* v = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
      *v = d;
      return v;
    }
    default: break;
  }
  *ok = false;
  return nullptr;
}

/* A 1-based row of the primary buffer as a 0-based index; -1 when out of range. */
static int32_t row_index(GFControl* control, const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  long row = std::strtol(text.c_str(), nullptr, 10);
  return row >= 1 && row <= control->table->buffers[GF_PRIMARY].count ? (int32_t)row - 1 : -1;
}

/* Applies one edit; false after a message. */
static bool apply_edit(GFControl* control, const Edit& e) {
  if (e.kind == 'i') {
    if (gfRowInitialValues(control) >= 0) return true;
    std::fprintf(stderr, "qxgf: --insert: out of memory\n");
    return false;
  }
  int32_t row = row_index(control, e.row);
  if (row < 0) {
    std::fprintf(stderr, "qxgf: there is no row %s\n", e.row.c_str());
    return false;
  }
  if (e.kind == 'd') {
    if (gfRemovePrimaryRow(control, row, 0) == 0) return true;
    std::fprintf(stderr, "qxgf: --delete %s failed\n", e.row.c_str());
    return false;
  }
  int column = find_column(control->table, e.column);
  if (!column) {
    std::fprintf(stderr, "qxgf: there is no column %s\n", e.column.c_str());
    return false;
  }
  bool ok = false;
  void* value = read_value(control, column, e.value, &ok);
  if (!ok) {
    std::fprintf(stderr, "qxgf: '%s' does not read as the type of column %s\n", e.value.c_str(),
                 e.column.c_str());
    return false;
  }
  if (gfRowChangeValue(control, row, column, value) == 0) return true;
  std::fprintf(stderr, "qxgf: --set %s:%s failed\n", e.row.c_str(), e.column.c_str());
  return false;
}

static int update_command(const char* path, const char* db, const char* dbparm,
                          const std::vector<std::string>& args, const std::vector<Edit>& edits) {
  HostEvents host;
  int32_t rows = -1;
  GFControl* control = open_and_retrieve(path, db, dbparm, args, &host, &rows);
  int status = rows >= 0 ? 0 : 1;
  for (const Edit& e : edits)
    if (status == 0 && !apply_edit(control, e)) status = 1;
  if (status == 0) {
    host.updating = true;
    if (gfUpdateRows(control, 0, 0) != 0) status = 1;
    host.updating = false;
    if (status == 0)
      std::printf("inserted %ld, updated %ld, deleted %ld\n", (long)host.counts[0],
                  (long)host.counts[1], (long)host.counts[2]);
    else
      std::fprintf(stderr, "qxgf: the update failed; nothing was written\n");
  }
  close_control(control);
  return status;
}

/* Reads the update command's options; false when they do not parse. */
static bool parse_update(int argc, char** argv, const char** db, const char** dbparm,
                         std::vector<std::string>* args, std::vector<Edit>* edits) {
  for (int i = 3; i < argc; i++) {
    std::string option = argv[i];
    if (option == "--insert") {
      edits->push_back({'i', "", "", ""});
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string operand = argv[++i];
    if (option == "--db") *db = argv[i];
    else if (option == "--dbparm") *dbparm = argv[i];
    else if (option == "--arg") args->push_back(operand);
    else if (option == "--delete") edits->push_back({'d', operand, "", ""});
    else if (option == "--set") {
      size_t colon = operand.find(':'), equals = operand.find('=');
      if (colon == std::string::npos || equals == std::string::npos || equals < colon) return false;
      edits->push_back({'s', operand.substr(0, colon), operand.substr(colon + 1, equals - colon - 1),
                        operand.substr(equals + 1)});
    } else {
      return false;
    }
  }
  return *db != nullptr;
}

static void usage() {
  std::fprintf(stderr,
               "usage: qxgf compile|syntax FILE\n"
               "       qxgf makedb SCRIPT DB\n"
               "       qxgf retrieve FILE --db DB [--arg VALUE ...]\n"
               "       qxgf update FILE --db DB [--dbparm TEXT] [--arg VALUE ...]\n"
               "                   [--set ROW:COLUMN=VALUE] [--insert] [--delete ROW] ...\n"
               "         edits apply in the order given; rows count from 1, --insert appends;\n"
               "         an empty VALUE sets null\n");
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "compile") == 0) return compile_command(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "syntax") == 0) return syntax_command(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "makedb") == 0) return makedb_command(argv[2], argv[3]);
  if (argc >= 3 && std::strcmp(argv[1], "retrieve") == 0) {
    const char* db = nullptr;
    std::vector<std::string> args;
    for (int i = 3; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--db") == 0) db = argv[i + 1];
      else if (std::strcmp(argv[i], "--arg") == 0) args.push_back(argv[i + 1]);
      else db = nullptr, i = argc;
    }
    if (db && argc % 2 == 1) return retrieve_command(argv[2], db, args);
  }
  if (argc >= 3 && std::strcmp(argv[1], "update") == 0) {
    const char* db = nullptr;
    const char* dbparm = nullptr;
    std::vector<std::string> args;
    std::vector<Edit> edits;
    if (parse_update(argc, argv, &db, &dbparm, &args, &edits))
      return update_command(argv[2], db, dbparm, args, edits);
  }
  usage();
  return 2;
}
