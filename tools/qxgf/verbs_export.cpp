/* verbs_export.cpp - the verbs that write a definition's rows to a file and read rows from one:
 *   qxgf export FILE CONNECTION [--arg VALUE ...]
 *               --format csv|txt|sql|dif|xls|xls5|clipboard|text [--headings] [--out OUT]
 *                       retrieve, then Save As in the format (csv and txt: UTF-16 after FF FE;
 *                       sql and dif: UTF-8; xls and xls5: Excel 97 and Excel 5 workbooks;
 *                       clipboard: its TAB text as UTF-8) to OUT, or to standard output;
 *                       text: what the Gridform shows, band by band and row by row, as
 *                       quoted cells each followed by a TAB, lines ended by CR LF (UTF-16
 *                       without a byte-order mark); html and htmlpage: the HTML table
 *                       file and page file of Save As (UTF-16 after FF FE)
 *   qxgf import FILE CONNECTION [--arg VALUE ...] --file F|--text F|--dbase F [--comma]
 *               [--rows A-B] [--columns A-B] [--target N] [--yes|--no] [--update]
 *                       retrieve, then import the UTF-16 text file F (".csv": commas, else
 *                       TABs), the UTF-8 text of F, or the dBASE II or III file F into new
 *                       rows from column N on; a refused value asks whether to go on (--yes
 *                       or --no answers); print the rows, or with --update write them */
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <unistd.h>

#include "host.h"
#include "qxce.h"

/* The formats the verb knows, their Save As type codes and the extension of the file; the
 * text export of what the Gridform shows has no Save As code. */
static const int kTextExport = 0;
static const struct {
  const char* name;
  int type;
  const char* extension;
} kFormats[] = {{"txt", 2, "txt"}, {"csv", 3, "csv"}, {"dif", 7, "dif"}, {"sql", 10, "sql"},
                {"xls", 1, "xls"}, {"xls5", 15, "xls"}, {"clipboard", 11, "txt"},
                {"text", kTextExport, "txt"}, {"html", 14, "html"}, {"htmlpage", 16, "html"}};

/* Writes the clipboard's Unicode text as UTF-8 to the file at path, or to standard output
 * without one; false after a message. */
static bool write_clipboard(const char* path) {
  std::string text;
  if (OpenClipboard(nullptr)) {
    if (const auto* data = (const WCHAR*)GetClipboardData(CF_UNICODETEXT)) text = to_utf8(data);
    CloseClipboard();
  }
  if (!path) {
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok) std::fprintf(stderr, "qxgf: the rows could not be written: %s\n", std::strerror(errno));
    return ok;
  }
  /* written whole or not at all; a write that failed makes the commit fail with its reason */
  QxOutput* file = qx_output_open(path, nullptr);
  if (file) qx_output_write(file, text.data(), text.size());
  if (file && qx_output_commit(file)) return true;
  std::fprintf(stderr, "qxgf: cannot write %s\n", qx_output_error());
  return false;
}

/* Copies the file at path to standard output; false after a message. */
static bool copy_to_stdout(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char chunk[1 << 16];
  bool ok = true;
  for (size_t n; ok && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    ok = std::fwrite(chunk, 1, n, stdout) == n;
  ok = ok && !std::ferror(file) && std::fflush(stdout) == 0;
  int reason = errno;
  std::fclose(file);
  if (!ok) std::fprintf(stderr, "qxgf: the rows could not be written: %s\n", std::strerror(reason));
  return ok;
}

static int export_command(const char* definition, const Connection& db,
                          const std::vector<std::string>& args, int type, const char* extension,
                          const char* out) {
  HostEvents host;
  int32_t rows = -1;
  GFControl* control = open_and_retrieve(definition, db, args, &host, &rows);
  if (rows < 0) {
    close_control(control);
    return 1;
  }
  if (type == 11 || type == -11) {        /* the clipboard needs no file */
    int placed = gfHostSaveAs(control, u"", type);
    close_control(control);
    if (placed < 0) {
      std::fprintf(stderr, "qxgf: the rows could not be put on the clipboard\n");
      return 1;
    }
    return write_clipboard(out) ? 0 : 1;
  }
  /* without --out the file is made in a new temporary folder, named after the definition
     (the SQL statements name their table by it), and copied out */
  std::string path, folder;
  if (out) {
    path = out;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qxgf-export-XXXXXX";
    if (!mkdtemp(folder.data())) {
      std::fprintf(stderr, "qxgf: cannot make a temporary folder\n");
      close_control(control);
      return 1;
    }
    std::string base = definition;
    if (base.rfind('/') != std::string::npos) base.erase(0, base.rfind('/') + 1);
    if (base.rfind('.') != std::string::npos && base.rfind('.') > 0) base.erase(base.rfind('.'));
    path = folder + "/" + (base.empty() ? "export" : base) + "." + extension;
  }
  int written = type == kTextExport ? gfHostSaveAsText(control, widen(path)) : gfHostSaveAs(control, widen(path), type);
  close_control(control);
  int status = 0;
  if (written < 0) {
    std::fprintf(stderr, "qxgf: cannot write %s\n", out ? out : "the rows");
    status = 1;
  } else if (!out && !copy_to_stdout(path.c_str())) {
    status = 1;
  }
  if (!out) {
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
  return status;
}

int qxgf_export(int argc, char** argv) {
  if (argc < 3) return QXGF_USAGE;
  const char* format = nullptr;
  const char* out = nullptr;
  bool headings = false;
  std::vector<char*> rest(argv, argv + 3);
  for (int i = 3; i < argc; i++) {
    if (std::strcmp(argv[i], "--format") == 0) format = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--out") == 0) out = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--headings") == 0) headings = true;
    else rest.push_back(argv[i]);
  }
  Connection db;
  std::vector<std::string> args;
  if (!usage_reason().empty() || !parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) || !format ||
      !db.given)
    return QXGF_USAGE;
  install_nested_loader(argv[2]);         /* nested reports and drop-down Gridforms */
  for (const auto& f : kFormats)
    if (std::strcmp(format, f.name) == 0)
      return export_command(argv[2], db, args, headings && f.type != kTextExport && f.type != 14 && f.type != 16 ? -f.type : f.type, f.extension,
                            out);
  std::fprintf(stderr, "qxgf: unknown format %s (csv, txt, sql, dif, xls, xls5, clipboard, text, html or htmlpage)\n", format);
  return 2;
}

/* ---- import --------------------------------------------------------------------------------- */

/* What import's codes mean to a user. */
static const struct {
  int code;
  const char* text;
} kImportFailures[] = {
    {-1, "no rows after the first row"},
    {-2, "the file is empty"},
    {-3, "the last column comes before the first"},
    {-4, "a value was refused"},
    {-5, "the file cannot be opened"},
    {-7, "the file is cut short, holds a zero character, or is not what it should be (UTF-16\n"
         "text beginning with the byte-order mark FF FE, or a dBASE file whose header fits its records)"},
    {-8, "the file name has no extension"},
    {-10, "the dBASE version is not 2 or 3"},
};

/* Whether the file at path opens and does not begin with the byte-order mark FF FE that a
 * UTF-16 text file given to --file needs (UTF-8 text, most likely). */
static bool lacks_utf16_mark(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  unsigned char mark[2] = {0, 0};
  size_t n = std::fread(mark, 1, 2, file);
  std::fclose(file);
  return n < 2 || mark[0] != 0xFF || mark[1] != 0xFE;
}

/* Whether path ends in ".csv" (any case). */
static bool csv_name(const char* path) {
  size_t n = std::strlen(path);
  return n >= 4 && strcasecmp(path + n - 4, ".csv") == 0;
}

/* Reads "A-B", "A-" or "A" (numbers from 1; B 0 or missing: to the end); false otherwise. */
static bool read_range(const char* text, long* first, long* last) {
  char* end = nullptr;
  *first = std::strtol(text, &end, 10);
  *last = *first;
  if (end == text || *first < 1 || *first > INT16_MAX) return false;
  if (*end == '-') {
    char* from = end + 1;
    *last = 0;
    end = from;
    if (*from) {
      *last = std::strtol(from, &end, 10);
      if (end == from || *last < 0) return false;
    }
  }
  return *end == 0 && *last <= INT16_MAX && (*last == 0 || *last >= *first);
}

/* Reads a column number from 1; false otherwise. */
static bool read_column(const char* text, long* column) {
  char* end = nullptr;
  *column = std::strtol(text, &end, 10);
  return end != text && *end == 0 && *column >= 1 && *column <= INT16_MAX;
}

int qxgf_import(int argc, char** argv) {
  if (argc < 3) return QXGF_USAGE;
  const char* file = nullptr;
  GFHostImportSource kind = GF_HOST_IMPORT_FILE;
  bool comma = false, update = false, ok = true;
  int yes_no = 0;
  long first_row = 1, last_row = 0, first_column = 1, last_column = 0, target = 1;
  std::vector<char*> rest(argv, argv + 3);
  for (int i = 3; i < argc; i++) {
    const char* word = argv[i];
    const char* operand = nullptr;
    if (std::strcmp(word, "--file") == 0) file = flag_operand(argc, argv, &i), kind = GF_HOST_IMPORT_FILE;
    else if (std::strcmp(word, "--text") == 0) file = flag_operand(argc, argv, &i), kind = GF_HOST_IMPORT_TEXT;
    else if (std::strcmp(word, "--dbase") == 0) file = flag_operand(argc, argv, &i), kind = GF_HOST_IMPORT_DBASE;
    else if (std::strcmp(word, "--comma") == 0) comma = true;
    else if (std::strcmp(word, "--update") == 0) update = true;
    else if (std::strcmp(word, "--yes") == 0) ok = ok && yes_no != IDNO, yes_no = IDYES;
    else if (std::strcmp(word, "--no") == 0) ok = ok && yes_no != IDYES, yes_no = IDNO;
    else if (std::strcmp(word, "--rows") == 0)
      ok = (operand = flag_operand(argc, argv, &i)) && read_range(operand, &first_row, &last_row) && ok;
    else if (std::strcmp(word, "--columns") == 0)
      ok = (operand = flag_operand(argc, argv, &i)) && read_range(operand, &first_column, &last_column) && ok;
    else if (std::strcmp(word, "--target") == 0)
      ok = (operand = flag_operand(argc, argv, &i)) && read_column(operand, &target) && ok;
    else rest.push_back(argv[i]);
  }
  Connection db;
  std::vector<std::string> args;
  if (!usage_reason().empty() || !parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) || !ok ||
      !file || !db.given)
    return QXGF_USAGE;
  std::u16string source = widen(file);
  if (kind == GF_HOST_IMPORT_TEXT && !read_definition(file, &source)) return 1;   /* UTF-8 text */
  HostEvents host;
  host.yes_no = yes_no;
  int32_t rows = -1;
  GFControl* control = open_and_retrieve(argv[2], db, args, &host, &rows);
  if (rows < 0) {
    close_control(control);
    return 1;
  }
  int imported = gfHostImport(control, source, kind, comma, (int32_t)first_row, (int32_t)last_row,
                              (int16_t)first_column, (int16_t)last_column, (int32_t)target);
  int status = 0;
  if (imported == -7 && kind == GF_HOST_IMPORT_FILE && lacks_utf16_mark(file)) {
    std::fprintf(stderr, "qxgf: %s is not UTF-16 text beginning with FF FE; for UTF-8 text use --text %s%s\n", file,
                 file, csv_name(file) ? " --comma" : "");
    status = 1;
  } else if (imported < 0) {
    const char* why = "out of memory";
    for (const auto& f : kImportFailures)
      if (f.code == imported) why = f.text;
    std::fprintf(stderr, "qxgf: %s: %s\n", file, why);
    status = 1;
  } else {
    std::fprintf(stderr, "imported %d rows\n", imported);
    if (int32_t skipped = gfHostImportSkipped(control))
      std::fprintf(stderr, "qxgf: %ld %s left out: a value refused\n", (long)skipped, skipped == 1 ? "row" : "rows");
  }
  if (status == 0) status = update ? update_and_report(control, &host) : print_rows(control) ? 0 : 1;
  close_control(control);
  return status;
}
