/* main.cpp - qxgf, the command-line host: it plays the virtual machine's part for a
 * Gridform definition. Commands grow with the engine; now:
 *   qxgf compile FILE   compile the definition; print "ok" or the error text
 *   qxgf syntax FILE    compile it and print the syntax the engine writes back
 *   qxgf makedb SCRIPT DB|CONNECTION run an SQL script into a SQLite file (made if missing)
 *                                    or the connection's database
 *   qxgf retrieve FILE CONNECTION [--arg VALUE ...]
 *                       retrieve the definition's rows and print them tab-separated, with a
 *                       progress count on stderr
 *   qxgf update FILE CONNECTION [--arg VALUE ...] [--set ROW:COLUMN=VALUE]
 *                    [--insert] [--delete ROW] ...
 *                       retrieve, apply the edits in the order given, write them back; print
 *                       each statement sent and the counts
 *   qxgf describe FILE [CONNECTION [--arg VALUE ...]] REQUEST...
 *                       print the engine's answer to each Describe request
 *   qxgf modify FILE [--db DB] STATEMENT... [--describe REQUEST...]
 *                       run the statements as one Modify text, print its answer (empty on
 *                       success), then each Describe answer
 *   qxgf window FILE [CONNECTION] [--arg VALUE ...] --script SCRIPT --png OUT.png
 *                       create the window headless (after a retrieve when a connection is
 *                       given), play the input script, print each event with its words and
 *                       save the window as PNG (docs/window-script.md)
 *   qxgf render FILE [CONNECTION] [--arg VALUE ...] --png OUT.png [--size WxH] [--scroll ROW]
 *                       paint the Gridform as the device shows it (240 x 320 unless sized,
 *                       row ROW at the top when given) and save it as PNG
 * CONNECTION is --db FILE (a SQLite file) or --dbms NAME [--server S] [--database D]
 * [--user U], either with [--dbparm TEXT]; the password comes from the environment variable
 * QXGF_PASSWORD, never from the command line. Data goes to standard output; every message,
 * the engine's message boxes included, goes to standard error, and the exit status is 0 only
 * when the command did what it was asked. */
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <vector>

#include <sys/stat.h>

#include "api/api.h"
#include "data/data.h"
#include "data/reports.h"
#include "data/update.h"
#include "props/props.h"
#include "props/modify.h"
#include "syntax/syntax.h"
#include "view/view.h"
#include "window_script.h"

/* Reads a UTF-8 file into UTF-16; false with a message when it cannot. The bytes are read
 * in one piece and converted straight into the text, in one pass. */
static bool read_definition(const char* path, std::u16string* out) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "qxgf: cannot open %s\n", path);
    return false;
  }
  std::string utf8;
  char chunk[1 << 16];
  bool failed = false;
  struct stat status;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
    utf8.reserve((size_t)status.st_size + 1);   /* a regular file: room for it at once */
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) utf8.append(chunk, n);
  failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::fprintf(stderr, "qxgf: cannot read %s\n", path);
    return false;
  }
  size_t from = 0;
  if (utf8.size() >= 3 && (unsigned char)utf8[0] == 0xEF && (unsigned char)utf8[1] == 0xBB &&
      (unsigned char)utf8[2] == 0xBF)
    from = 3;  /* byte-order mark */
  /* zero bytes stay in the text: the compiler reports a zero character instead of taking
     the text before it for the whole file. Each run between them ends at a zero (the
     string's own at the end), so it converts where it lies. */
  out->assign(utf8.size() - from + 1, u'\0');
  size_t at = 0;
  for (;;) {
    const char* piece = utf8.c_str() + from;
    size_t length = std::strlen(piece);
    int n = length ? qx_utf8_to_utf16(piece, out->data() + at, (int)(out->size() - at)) : 0;
    if (n < 0) {
      std::fprintf(stderr, "qxgf: %s is not valid UTF-8\n", path);
      return false;
    }
    at += (size_t)n;
    from += length;
    if (from >= utf8.size()) break;
    (*out)[at++] = u'\0';
    from++;
  }
  out->resize(at);
  return true;
}

static std::string to_utf8(const WCHAR* text) {
  std::string out((size_t)lstrlenW(text) * 3 + 1, '\0');
  int n = qx_utf16_to_utf8(text, out.data(), (int)out.size());
  out.resize(n < 0 ? 0 : (size_t)n);
  return out;
}

static std::u16string widen(const std::string& utf8) {
  std::u16string text(utf8.size() + 1, u'\0');
  int n = qx_utf8_to_utf16(utf8.c_str(), text.data(), (int)text.size());
  text.resize(n < 0 ? 0 : (size_t)n);
  return text;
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
  static VmAppContext app{};   /* rows and texts only: the screen font is never needed */
  app.no_layout = 1;
  /* Pictures named by the definition or its data are found only beside the definition. */
  static std::u16string pictures;
  std::string file = path;
  size_t slash = file.rfind('/');
  pictures = widen(slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
  app.picture_directory = pictures.c_str();
  GFControl* control = gfCompileText(text.c_str(), (int32_t)text.size(), error, &app);
  if (!control) {
    std::fprintf(stderr, "%s\n", error[0] ? to_utf8(error).c_str() : "error: empty definition");
    *status = 1;
  }
  return control;
}

/* ---- nested reports ------------------------------------------------------------------- */

/* A report object names its child definition by a bare name; the host reads NAME.gfs only
 * from the directory of the definition it was given, so a definition (or the data behind
 * it) cannot reach any other file: a name with a path separator, a "..", a leading dot or a
 * character outside printable ASCII loads nothing. */
static std::string nested_directory;

static GFControl* load_nested_definition(GFControl*, const WCHAR* name) {
  std::string file;
  for (const WCHAR* c = name; c && *c; c++) {
    if (*c <= 0x20 || *c >= 0x7F || *c == '/' || *c == '\\' || file.size() >= 200) return nullptr;
    file += (char)*c;
  }
  if (file.empty() || file[0] == '.' || file.find("..") != std::string::npos) return nullptr;
  std::string path = nested_directory + file + ".gfs";
  int status = 0;
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) return nullptr;             /* the engine says which report failed to load */
  std::fclose(probe);
  return compile_file(path.c_str(), &status);
}

/* Lets the engine load the child definitions of nested reports beside the definition. */
static void install_nested_loader(const char* definition_path) {
  std::string path = definition_path;
  size_t slash = path.rfind('/');
  nested_directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  gfSetNestedLoader(load_nested_definition);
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
#ifdef QX_TEST_BUILD
  /* Test builds: QXGF_FAIL_ALLOCATION=n makes the n-th heap allocation of the writing fail. */
  if (const char* n = std::getenv("QXGF_FAIL_ALLOCATION"))
    vm_test_fail_allocation(std::strtoul(n, nullptr, 10));
#endif
  if (!out || gfGenerateSyntax(&d) != 0) {
    WCHAR message[GF_MESSAGE_MAX + 1];
    if (gfLoadString(GF_MSG_OUT_OF_MEMORY, message, GF_MESSAGE_MAX + 1) == 0)
      lstrcpyW(message, u"Out of Memory!");
    std::fprintf(stderr, "qxgf: %s\n", to_utf8(message).c_str());
    status = 1;
  } else {
    std::string utf8 = to_utf8(d.text ? d.text : u"");
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  }
  vm_heap_destroy(out);
  gfFreeControl(control);
  return status;
}

/* ---- retrieve ------------------------------------------------------------------------ */

/* A compiled format in a heap block of the host (static for the run). */
static std::u16string compiled(int (*compile)(WCHAR*, const WCHAR*, int), const WCHAR* text) {
  WCHAR out[128];
  return compile(out, text, 128) == VM_FORMAT_OK ? std::u16string(out) : std::u16string();
}

/* Appends text as UTF-8 to out, converted in place at its end. */
static void append_utf8(std::string* out, const WCHAR* text) {
  size_t at = out->size(), units = (size_t)lstrlenW(text);
  out->resize(at + units * 3 + 1);
  int n = qx_utf16_to_utf8(text, out->data() + at, (int)(units * 3 + 1));
  out->resize(at + (n < 0 ? 0 : (size_t)n));
}

/* Appends the ASCII text a formatter wrote (digits, signs, separators) to out. */
static void append_ascii(std::string* out, const WCHAR* text) {
  for (; *text; text++) out->push_back((char)*text);
}

/* Appends an item as text: numbers in the "[general]" form, dates in ISO form, texts whole,
 * null as nothing. Written straight into the line, with no string of its own. */
static void append_item(std::string* line, GFControl* control, GFTable* table, GFRow* row,
                        int column) {
  static const std::u16string general = compiled(vm_format_compile_number, u"[general]");
  static const std::u16string date = compiled(vm_format_compile_datetime, u"yyyy-mm-dd");
  static const std::u16string time = compiled(vm_format_compile_datetime, u"hh:mm:ss");
  static const std::u16string datetime =
      compiled(vm_format_compile_datetime, u"yyyy-mm-dd hh:mm:ss");
  GFItemSlot* slot = &row->slots[column];
  void* v = gfItemGet(control->heap, table, column, slot);
  if (!v) return;
  WCHAR out[256];
  out[0] = 0;
  char digits[16];
  switch (table->columns[column].type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP:
      append_utf8(line, (const WCHAR*)v);  /* whole, however long */
      break;
    case GF_TYPE_NUMBER: vm_format_number(out, 256, general.c_str(), *(double*)v, 0); break;
    case GF_TYPE_REAL: vm_format_real(out, 256, general.c_str(), *(float*)v, 0); break;
    case GF_TYPE_LONG:
      line->append(digits, std::to_chars(digits, digits + sizeof digits, *(int32_t*)v).ptr);
      break;
    case GF_TYPE_ULONG:
      line->append(digits, std::to_chars(digits, digits + sizeof digits, *(uint32_t*)v).ptr);
      break;
    case GF_TYPE_DECIMAL: vm_decimal_to_string(out, 256, (const VmDecimal*)v); break;
    case GF_TYPE_DATE: vm_format_datetime(out, 256, date.c_str(), (VmDateTime*)v, 0); break;
    case GF_TYPE_TIME: vm_format_datetime(out, 256, time.c_str(), (VmDateTime*)v, 0); break;
    case GF_TYPE_DATETIME:
      vm_format_datetime(out, 256, datetime.c_str(), (VmDateTime*)v, 0);
      break;
    default: lstrcpyW(out, u"(blob)"); break;
  }
  gfItemRelease(control->heap, table, column, slot, v);
  append_ascii(line, out);
}

/* One value of a retrieval argument from its text, by type, in a new block of the control's
 * heap; false when it does not read or memory runs out (*out NULL then). */
static bool make_value(VM_HEAP heap, int type, const std::u16string& text, void** out) {
  *out = nullptr;
  switch (type) {
    case GF_ARG_STRING:
      *out = vm_mem_strdup(heap, text.c_str(), 0);
      return *out != nullptr;
    case GF_ARG_NUMBER: {
      const WCHAR* end = nullptr;
      double value = qx_wcstod(text.c_str(), &end);
      if (text.empty() || !end || *end) return false;
      auto* v = (double*)vm_mem_alloc(heap, sizeof(double), 0);
      if (!v) return false;
      *v = value;
      *out = v;
      return true;
    }
    default: {
      static const int kinds[] = {0, 0, 0, VM_DT_DATETIME, VM_DT_DATE, VM_DT_TIME};
      VmDateTime d;
      if (type < GF_ARG_DATETIME || type > GF_ARG_TIME ||
          vm_datetime_parse(&d, text.c_str(), kinds[type]) != 0)
        return false;
      auto* v = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
      if (!v) return false;
      *v = d;
      *out = v;
      return true;
    }
  }
}

/* The elements of a list argument: comma-separated, a backslash keeps the comma (or the
 * backslash) after it as a character. */
static std::vector<std::u16string> split_list(const std::u16string& text) {
  std::vector<std::u16string> items(1);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u',' || text[i + 1] == u'\\'))
      items.back() += text[++i];
    else if (text[i] == u',')
      items.emplace_back();
    else
      items.back() += text[i];
  }
  return items;
}

/* A retrieval argument from its text, by the declared type (a list declaration reads a
 * comma-separated list); false when it does not read. An argument beyond the declared ones
 * is passed as a string, so that the engine reports the count. */
static bool make_arg(GFControl* control, const GFArgDecl* decl, const std::u16string& text,
                     GFArgValue* out) {
  VM_HEAP heap = control->heap;
  int type = decl ? decl->type : (int)GF_ARG_STRING;
  out->type = (uint8_t)type;
  out->elements = -1;
  out->single = nullptr;
  if (!decl || !decl->list) return make_value(heap, type, text, &out->single);
  std::vector<std::u16string> items = split_list(text);
  if (items.size() > INT16_MAX) return false;
  out->list = (void**)vm_mem_alloc(heap, items.size() * sizeof(void*), 0);
  if (!out->list) return false;
  out->elements = (int16_t)items.size();
  for (size_t i = 0; i < items.size(); i++) out->list[i] = nullptr;
  for (size_t i = 0; i < items.size(); i++)
    if (!make_value(heap, type, items[i], &out->list[i])) return false;
  return true;
}

/* What the event hook of a command keeps: while an update runs, the statements are printed
 * and the counts kept. */
struct HostEvents {
  bool updating = false;
  bool reported = false;                  /* a database error or message box said why */
  intptr_t counts[3] = {0, 0, 0};         /* inserted, updated, deleted */
  VmTransaction* lent = nullptr;          /* lent to the control for its nested reports */
  HostEvents() = default;
  HostEvents(const HostEvents&) = delete;
  HostEvents& operator=(const HostEvents&) = delete;
  ~HostEvents() {                         /* declared before the control: outlives it */
    if (lent) vm_trans_free(lent);
  }
};

/* A nested report retrieves through its top control's transaction; the control's own one
 * lived only for its retrieve, so the host connects one with the same texts and lends it. */
static void lend_transaction(GFControl* control, HostEvents* host) {
  GFTransInfo* c = control->table ? &control->table->connection : nullptr;
  if (!c || c->transaction || !c->dbms) return;
  if (!host->lent) {
    VmTransaction* t = nullptr;
    vm_trans_create(nullptr, c->dbms, c->server_name, c->log_id, c->log_pass, c->db_parm, 0, &t);
    if (!t) return;
    if (t->status != 0 || vm_trans_connect(t, c->database, c->user_id, c->db_pass, 0) != 0 || t->status) {
      std::fprintf(stderr, "qxgf: nested reports: %s\n", to_utf8(t->error_text).c_str());
      vm_trans_free(t);
      return;
    }
    host->lent = t;
  }
  c->transaction = host->lent;
}

/* Prints database errors, every 100000th row as the retrieve goes and, during an update,
 * each statement as it is sent (SQL preview: kind, text). */
static intptr_t host_events(GFControl* control, int code, const GFEventArgs* args, void* data) {
  auto* host = (HostEvents*)data;
  if (code == GFN_NEEDTRANSACTION) lend_transaction(control, host);
  if (code == GFN_RETRIEVEROW && args->words[0] % 100000 == 0)
    std::fprintf(stderr, "\r%ld rows", (long)args->words[0]);
  if (code == GFN_SQLPREVIEW && host->updating)
    std::printf("%s\n", to_utf8((const WCHAR*)args->words[2]).c_str());
  if (code == GFN_UPDATEEND)
    for (int i = 0; i < 3; i++) host->counts[i] = args->words[i];
  if (code == GFN_DBERROR) {
    std::fprintf(stderr, "qxgf: %s\n", to_utf8((const WCHAR*)args->words[1]).c_str());
    host->reported = true;
    return 1;  /* handled: no message box */
  }
  return 0;
}

static void close_control(GFControl* control) {
  if (!control) return;
  qx_set_message_box_handler(nullptr, nullptr);   /* the host's events end with the control */
  gfDetachControl(control);
  gfFreeControl(control);
}

/* Every message box of the engine is shown on standard error as "title: text", and
 * answered with the box's default button, as the headless platform would. */
static int host_message_box(HWND, LPCWSTR text, LPCWSTR title, UINT type, void* data) {
  auto* host = (HostEvents*)data;
  std::fprintf(stderr, "%s: %s\n", to_utf8(title ? title : u"").c_str(),
               to_utf8(text ? text : u"").c_str());
  if (host) host->reported = true;
  return qx_message_box_default_answer(type);
}

/* Where a command's rows come from: a SQLite file (--db) or a named database system. */
struct Connection {
  std::string dbms = "SQLite";
  std::string server, database, user, dbparm;
  bool given = false;                     /* --db or --database was given */
};

/* Compiles the file, attaches the control with the connection as its database and
 * retrieves with the arguments read by their declared types. The control, or NULL after a
 * message (*rows -1 then); *rows is the retrieve's answer. */
static GFControl* open_and_retrieve(const char* path, const Connection& db,
                                    const std::vector<std::string>& args, HostEvents* host,
                                    int32_t* rows) {
  int status = 0;
  *rows = -1;
  GFControl* control = compile_file(path, &status);
  if (!control) return nullptr;
  GFTable* table = control->table;
  if (!table) {
    std::fprintf(stderr, "qxgf: the definition has no table statement\n");
    gfFreeControl(control);
    return nullptr;
  }
  gfAttachControl(control, nullptr);
  gfSetNotifyHook(control, host_events, host);
  qx_set_message_box_handler(host_message_box, host);
  GFTransInfo* c = &table->connection;
  const char* password = std::getenv("QXGF_PASSWORD");
  struct { WCHAR** field; std::string text; } texts[] = {
      {&c->dbms, db.dbms},         {&c->database, db.database}, {&c->server_name, db.server},
      {&c->log_id, db.user},       {&c->log_pass, password ? password : ""},
      {&c->db_parm, db.dbparm},    {&c->user_id, ""},           {&c->db_pass, ""}};
  for (auto& t : texts) {
    *t.field = vm_mem_strdup(control->heap, widen(t.text).c_str(), 0);
    if (!*t.field) status = 1;
  }

  int16_t declared = table->arg_decls ? table->arg_decls->count : 0;
  size_t n = args.size() < (size_t)INT16_MAX ? args.size() : (size_t)INT16_MAX;
  auto* list = (GFArgValueList*)vm_mem_alloc(control->heap,
                                             sizeof(GFArgValueList) + n * sizeof(GFArgValue), 0);
  if (!list || status) {
    std::fprintf(stderr, "qxgf: out of memory\n");
    close_control(control);
    return nullptr;
  }
  list->count = 0;
  for (size_t i = 0; i < n && status == 0; i++) {
    const GFArgDecl* decl = (int16_t)i < declared ? &table->arg_decls->items[i] : nullptr;
    list->count = (int16_t)(i + 1);
    if (!make_arg(control, decl, widen(args[i]), &list->items[i])) {
      std::fprintf(stderr, "qxgf: argument %zu (%s) does not read as its declared type\n", i + 1,
                   args[i].c_str());
      status = 1;
    }
  }
  *rows = status ? -1 : gfRetrieveRows(control, 1, list);
  gfFreeArgValues(control, list);
  if (*rows < 0 && status == 0 && !host->reported)
    std::fprintf(stderr, "qxgf: the retrieve failed\n");
  if (*rows >= 0) std::fprintf(stderr, "\r%ld rows\n", (long)*rows);
  return control;
}

static int retrieve_command(const char* path, const Connection& db,
                            const std::vector<std::string>& args) {
  HostEvents host;
  int32_t rows = -1;
  GFControl* control = open_and_retrieve(path, db, args, &host, &rows);
  bool written = true;
  if (rows >= 0) {
    /* The rows go into one UTF-8 buffer, reused; it is written out whenever it holds
     * 64 KB, in one write past stdio's own buffer. */
    const size_t kChunk = 1 << 16;
    GFTable* table = control->table;
    std::string text;
    text.reserve(2 * kChunk);
    for (int j = 1; j < table->column_count; j++) {
      if (j > 1) text += '\t';
      append_utf8(&text, table->columns[j].name ? table->columns[j].name : u"");
    }
    text += '\n';
    const GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
    for (int32_t r = 0; written && r < primary->count; r++) {
      for (int j = 1; j < table->column_count; j++) {
        if (j > 1) text += '\t';
        append_item(&text, control, table, primary->rows[r], j);
      }
      text += '\n';
      if (text.size() >= kChunk || r + 1 == primary->count) {
        written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        text.clear();
      }
    }
    if (written && !text.empty())   /* no rows: the heading alone */
      written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0) written = false;
    if (!written) std::fprintf(stderr, "qxgf: the rows could not be written\n");
  }
  close_control(control);
  return rows >= 0 && written ? 0 : 1;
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

static int update_command(const char* path, const Connection& db,
                          const std::vector<std::string>& args, const std::vector<Edit>& edits) {
  HostEvents host;
  int32_t rows = -1;
  GFControl* control = open_and_retrieve(path, db, args, &host, &rows);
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
    else if (!host.reported)
      std::fprintf(stderr, "qxgf: the update failed; nothing was written\n");
  }
  close_control(control);
  return status;
}

/* Reads the options of retrieve (edits == NULL) and update; false when they do not parse.
 * Whether a connection was given is in db->given. */
static bool parse_options(int argc, char** argv, Connection* db, std::vector<std::string>* args,
                          std::vector<Edit>* edits) {
  for (int i = 3; i < argc; i++) {
    std::string option = argv[i];
    if (option == "--insert" && edits) {
      edits->push_back({'i', "", "", ""});
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string operand = argv[++i];
    if (option == "--db") db->database = operand, db->given = true;
    else if (option == "--dbms") db->dbms = operand;
    else if (option == "--server") db->server = operand;
    else if (option == "--database") db->database = operand, db->given = true;
    else if (option == "--user") db->user = operand;
    else if (option == "--dbparm") db->dbparm = operand;
    else if (option == "--arg") args->push_back(operand);
    else if (option == "--delete" && edits) edits->push_back({'d', operand, "", ""});
    else if (option == "--set" && edits) {
      size_t colon = operand.find(':'), equals = operand.find('=');
      if (colon == std::string::npos || equals == std::string::npos || equals < colon) return false;
      edits->push_back({'s', operand.substr(0, colon), operand.substr(colon + 1, equals - colon - 1),
                        operand.substr(equals + 1)});
    } else {
      return false;
    }
  }
  return true;
}

/* ---- makedb ----------------------------------------------------------------------- */

/* Runs the statements of an SQL script (each ended by a ";" at the end of a line) on the
 * connection's database (a SQLite file is made when missing) and commits them. */
static int makedb_command(const char* script_path, const Connection& db) {
  std::u16string script;
  if (!read_definition(script_path, &script)) return 2;
  const char* password = std::getenv("QXGF_PASSWORD");
  std::u16string dbparm = widen(db.dbparm);
  if (db.dbms == "SQLite") dbparm = dbparm.empty() ? u"Create=yes" : dbparm + u",Create=yes";
  VmTransaction* t = nullptr;
  if (vm_trans_create(nullptr, widen(db.dbms).c_str(), widen(db.server).c_str(),
                      widen(db.user).c_str(), widen(password ? password : "").c_str(),
                      dbparm.c_str(), 0, &t) != 0 ||
      vm_trans_connect(t, widen(db.database).c_str(), u"", u"", 0) != 0) {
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

/* ---- window ------------------------------------------------------------------------------ */

/* Prints every event the window fires: its name (or code) and its first four words. */
static intptr_t print_event(GFControl*, int code, const GFEventArgs* args, void*) {
  const char* name = gfEventName(code);   /* "GFN_RETRIEVESTART" prints as "retrievestart" */
  if (name) {
    for (const char* c = name + 4; *c; c++) std::putchar(std::tolower((unsigned char)*c));
  } else {
    std::printf("event 0x%X", (unsigned)code);
  }
  bool texts = code == GFN_DBERROR || code == GFN_SQLPREVIEW;
  for (int i = 0; i < 4; i++) {
    if (texts && (i == 1 || i == 2) && args->words[i])
      std::printf(" \"%s\"", to_utf8((const WCHAR*)args->words[i]).c_str());
    else
      std::printf(" %ld", (long)args->words[i]);
  }
  std::printf("\n");
  return code == GFN_DBERROR ? 1 : 0;
}

static LRESULT host_frame_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, msg, wp, lp);
}

/* Creates the Gridform window headless (240 x 320 unless the script sizes it), plays the
 * script, prints each event with its words and saves the window as PNG. */
/* The control of a command: compiled (and attached when attach is set), or retrieved when a
 * connection is given. NULL with *status the exit status when any step fails. */
static GFControl* open_control(const char* path, const Connection& db,
                               const std::vector<std::string>& args, HostEvents* host, int* status,
                               bool attach) {
  if (db.given) {
    int32_t rows = -1;
    GFControl* control = open_and_retrieve(path, db, args, host, &rows);
    if (control && rows < 0) {
      close_control(control);
      control = nullptr;
    }
    if (!control) *status = 1;
    return control;
  }
  int compile_status = 0;
  GFControl* control = compile_file(path, &compile_status);
  if (!control) {
    *status = compile_status ? compile_status : 1;
    return nullptr;
  }
  if (attach) gfAttachControl(control, nullptr);
  return control;
}

/* Closes what open_control opened. */
static void release_control(GFControl* control, const Connection& db) {
  if (db.given) close_control(control);
  else gfFreeControl(control);
}

/* Prints the answer to each Describe request on its line; a failed item (ending in "!") or
 * running out of memory sets *status to 1. */
static void print_describe_answers(GFControl* control, const std::vector<std::string>& requests,
                                   int* status) {
  for (const std::string& request : requests) {
    WCHAR* answer = gfDescribeRun(control, widen(request).c_str());
    if (!answer) {
      std::fprintf(stderr, "qxgf: out of memory\n");
      *status = 1;
      return;
    }
    std::string utf8 = to_utf8(answer);
    std::printf("%s\n", utf8.c_str());
    if (!utf8.empty() && utf8.back() == '!') *status = 1;
    vm_mem_free(control->heap, answer);
  }
}

/* Ends a headless window command: when it went well, paints the window and saves it as
 * PNG; then destroys the window (and the control with it) and its frame. Answers the exit
 * status. */
static int close_window(HWND frame, HWND window, const char* png, int status) {
  if (status == 0 && IsWindow(window)) {
    UpdateWindow(window);
    if (!qx_window_save_png(window, png)) {
      std::fprintf(stderr, "qxgf: cannot write %s\n", png);
      status = 1;
    }
  }
  qx_set_message_box_handler(nullptr, nullptr);
  if (IsWindow(window)) DestroyWindow(window);
  DestroyWindow(frame);
  return status;
}

/* Puts the control into a Gridform window width x height inside a top-level frame, *frame
 * set to it. NULL, with the control closed and a message written, when either window could
 * not be made. */
static HWND open_window(GFControl* control, int width, int height, HWND* frame) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = host_frame_proc;
    wc.lpszClassName = u"QxgfFrame";
    return RegisterClassW(&wc) != 0;
  }();
  *frame = registered ? CreateWindowW(u"QxgfFrame", u"", WS_VISIBLE, 0, 0, width, height,
                                      nullptr, nullptr, nullptr, nullptr)
                      : nullptr;
  HWND window = *frame ? gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0,
                                        width, height, *frame, (HMENU)(uintptr_t)1, nullptr,
                                        control)
                       : nullptr;
  if (window) return window;
  std::fprintf(stderr, "qxgf: the Gridform window could not be created\n");
  close_control(control);   /* no window took the record */
  if (*frame) DestroyWindow(*frame);
  return nullptr;
}

static int window_command(const char* path, const Connection& db,
                          const std::vector<std::string>& args, const char* script_path,
                          const char* png) {
  std::ifstream script(script_path);
  if (!script) {
    std::fprintf(stderr, "qxgf: cannot read %s\n", script_path);
    return 2;
  }
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(path, db, args, &host, &status, true);
  if (!control) return status;
  gfSetNotifyHook(control, print_event, nullptr);
  qx_set_message_box_handler(host_message_box, &host);
  qx_clock_set_manual(TRUE);

  HWND frame;
  HWND window = open_window(control, 240, 320, &frame);
  if (!window) return 1;
  qx_pump();
  std::string line;
  for (int number = 1; status == 0 && std::getline(script, line); number++) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string why;
    if (!qxgf_play_step(frame, window, line, &why)) {
      std::fprintf(stderr, "qxgf: script line %d: %s: %s\n", number, why.c_str(), line.c_str());
      status = 1;
    }
    std::fflush(stdout);
  }
  return close_window(frame, window, png, status);
}

/* ---- render -------------------------------------------------------------------------- */

/* Creates the Gridform window headless at width x height (after a retrieve when a
 * connection is given), scrolls row scroll_row (1-based; 0 none) toward the top of the rows
 * (as far as the vertical range goes), paints it as the device shows it and saves the window as PNG. */
static int render_command(const char* path, const Connection& db,
                          const std::vector<std::string>& args, const char* png, int width,
                          int height, int32_t scroll_row) {
  install_nested_loader(path);
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(path, db, args, &host, &status, true);
  if (!control) return status;
  qx_set_message_box_handler(host_message_box, &host);
  qx_clock_set_manual(TRUE);
  HWND frame;
  HWND window = open_window(control, width, height, &frame);
  if (!window) return 1;
  qx_pump();
  if (scroll_row > 0) {
    int32_t count = gfRowCount(control);
    if (scroll_row > count) {
      std::fprintf(stderr, "qxgf: --scroll %ld: the Gridform has %ld rows\n", (long)scroll_row,
                   (long)count);
      status = 1;
    } else {
      /* the scroll a script asks for: to the row's top, at most to the last position */
      gfVScroll(control, nullptr, gfRowTop(control, scroll_row - 1, nullptr), GF_SCROLL_ABSOLUTE);
    }
  }
  return close_window(frame, window, png, status);
}

/* Reads "WxH" (each 1..4096); false when it does not read so. */
static bool read_size(const char* text, int* width, int* height) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  if (std::sscanf(text, "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 1 || h < 1 || w > 4096 || h > 4096) return false;
  *width = w, *height = h;
  return true;
}

/* ---- describe ------------------------------------------------------------------------ */

/* qxgf describe FILE [CONNECTION [--arg VALUE ...]] REQUEST...: compiles the definition
 * (and retrieves when a connection is given) and prints the answer to each request, one
 * after the other, each exactly as the engine gives it and followed by a line break. A
 * request whose answer ends in "!" (a failed item) makes the exit status 1. */
static int describe_command(int argc, char** argv) {
  Connection db;
  std::vector<std::string> args, requests;
  for (int i = 3; i < argc; i++) {
    std::string word = argv[i];
    bool option = word == "--db" || word == "--dbms" || word == "--server" ||
                  word == "--database" || word == "--user" || word == "--dbparm" || word == "--arg";
    if (!option) {
      requests.push_back(word);
      continue;
    }
    if (i + 1 >= argc) return 2;
    std::string operand = argv[++i];
    if (word == "--db" || word == "--database") db.database = operand, db.given = true;
    else if (word == "--dbms") db.dbms = operand;
    else if (word == "--server") db.server = operand;
    else if (word == "--user") db.user = operand;
    else if (word == "--dbparm") db.dbparm = operand;
    else args.push_back(operand);
  }
  if (requests.empty()) return 2;
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, args, &host, &status, false);
  if (!control) return status;
  print_describe_answers(control, requests, &status);
  release_control(control, db);
  return status;
}

/* qxgf modify FILE [--db DB] STATEMENT... [--describe REQUEST...]: compiles the definition
 * (and retrieves when a database is given), runs the statements as one Modify text and
 * prints its answer (an empty line on success, else the error text), then the answer to
 * each Describe request. A failed Modify or a failed item makes the exit status 1. */
static int modify_command(int argc, char** argv) {
  Connection db;
  std::vector<std::string> statements, requests;
  bool describing = false;
  for (int i = 3; i < argc; i++) {
    std::string word = argv[i];
    if (word == "--describe") {
      describing = true;
    } else if (word == "--db") {
      if (i + 1 >= argc) return 2;
      db.database = argv[++i];
      db.given = true;
    } else {
      (describing ? requests : statements).push_back(word);
    }
  }
  if (statements.empty()) return 2;
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, {}, &host, &status, false);
  if (!control) return status;
  std::string text;
  for (const std::string& statement : statements) text += statement + "\n";
  WCHAR* error = gfModifyRun(control, widen(text).c_str());
  std::printf("%s\n", error ? to_utf8(error).c_str() : "");
  if (error) status = 1;
  vm_mem_free(control->heap, error);
  print_describe_answers(control, requests, &status);
  release_control(control, db);
  return status;
}

static void usage() {
  std::fprintf(stderr,
               "usage: qxgf compile|syntax FILE\n"
               "       qxgf makedb SCRIPT DB|CONNECTION\n"
               "       qxgf retrieve FILE CONNECTION [--arg VALUE ...]\n"
               "       qxgf update FILE CONNECTION [--arg VALUE ...]\n"
               "                   [--set ROW:COLUMN=VALUE] [--insert] [--delete ROW] ...\n"
               "       qxgf describe FILE [CONNECTION [--arg VALUE ...]] REQUEST ...\n"
               "       qxgf modify FILE [--db DB] STATEMENT ... [--describe REQUEST ...]\n"
               "       qxgf window FILE [CONNECTION] [--arg VALUE ...] --script SCRIPT --png OUT\n"
               "       qxgf render FILE [CONNECTION] [--arg VALUE ...] --png OUT [--size WxH]\n"
               "                   [--scroll ROW]\n"
               "         CONNECTION: --db FILE (SQLite) or --dbms NAME [--server S]\n"
               "                     [--database D] [--user U]; either with [--dbparm TEXT];\n"
               "                     the password is read from QXGF_PASSWORD\n"
               "         a list argument is comma-separated (\\, keeps a comma);\n"
               "         edits apply in the order given; rows count from 1, --insert appends;\n"
               "         an empty VALUE sets null\n");
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "compile") == 0) return compile_command(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "syntax") == 0) return syntax_command(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "makedb") == 0 && argv[3][0] != '-') {
    Connection db;
    db.database = argv[3];
    return makedb_command(argv[2], db);
  }
  if (argc >= 3 && std::strcmp(argv[1], "makedb") == 0) {
    Connection db;
    std::vector<std::string> args;
    if (parse_options(argc, argv, &db, &args, nullptr) && db.given && args.empty())
      return makedb_command(argv[2], db);
  }
  if (argc >= 4 && std::strcmp(argv[1], "describe") == 0) return describe_command(argc, argv);
  if (argc >= 4 && std::strcmp(argv[1], "modify") == 0) return modify_command(argc, argv);
  bool retrieve = argc >= 3 && std::strcmp(argv[1], "retrieve") == 0;
  bool update = argc >= 3 && std::strcmp(argv[1], "update") == 0;
  if (retrieve || update) {
    Connection db;
    std::vector<std::string> args;
    std::vector<Edit> edits;
    if (parse_options(argc, argv, &db, &args, update ? &edits : nullptr) && db.given) {
      return retrieve ? retrieve_command(argv[2], db, args)
                      : update_command(argv[2], db, args, edits);
    }
  }
  if (argc >= 3 && std::strcmp(argv[1], "window") == 0) {
    std::vector<char*> rest(argv, argv + 3);
    const char* script = nullptr;
    const char* png = nullptr;
    for (int i = 3; i < argc; i++) {
      if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) script = argv[++i];
      else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) png = argv[++i];
      else rest.push_back(argv[i]);
    }
    Connection db;
    std::vector<std::string> args;
    if (script && png && parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) &&
        (db.given || args.empty()))
      return window_command(argv[2], db, args, script, png);
  }
  if (argc >= 3 && std::strcmp(argv[1], "render") == 0) {
    std::vector<char*> rest(argv, argv + 3);
    const char* png = nullptr;
    int width = 240, height = 320;
    long scroll = 0;
    bool ok = true;
    for (int i = 3; i < argc && ok; i++) {
      if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) png = argv[++i];
      else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) ok = read_size(argv[++i], &width, &height);
      else if (std::strcmp(argv[i], "--scroll") == 0 && i + 1 < argc) {
        char* end = nullptr;
        scroll = std::strtol(argv[++i], &end, 10);
        ok = end && *end == 0 && scroll >= 1 && scroll <= INT32_MAX;
      } else rest.push_back(argv[i]);
    }
    Connection db;
    std::vector<std::string> args;
    if (ok && png && parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) &&
        (db.given || args.empty()))
      return render_command(argv[2], db, args, png, width, height, (int32_t)scroll);
  }
  usage();
  return 2;
}
