/* verbs_data.cpp - the verbs that work on rows in a database:
 *   qxgf makedb SCRIPT DB|CONNECTION   run an SQL script into a SQLite file (made if
 *                                      missing) or the connection's database
 *   qxgf retrieve FILE CONNECTION [--arg VALUE ...]
 *                       retrieve the definition's rows and print them tab-separated, with a
 *                       progress count on stderr
 *   qxgf update FILE CONNECTION [--arg VALUE ...] [--set ROW:COLUMN=VALUE]
 *                    [--insert] [--delete ROW] ...
 *                       retrieve, apply the edits in the order given, write them back; print
 *                       each statement sent and the counts */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "host.h"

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

int qxgf_makedb(int argc, char** argv) {
  Connection db;
  if (argc == 4 && argv[3][0] != '-') {
    db.database = argv[3];
    return makedb_command(argv[2], db);
  }
  std::vector<std::string> args;
  if (argc >= 3 && parse_options(argc, argv, &db, &args, nullptr) && db.given && args.empty())
    return makedb_command(argv[2], db);
  return QXGF_USAGE;
}

/* ---- retrieve ------------------------------------------------------------------------ */

/* Writes all of bytes to a file descriptor; false when the write failed. */
static bool write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= (size_t)n;
  }
  return true;
}

/* Prints the primary rows tab-separated under a heading of column names; false after a
 * message when standard output failed. The rows are written straight into one buffer of
 * 64 KB, which goes out whenever the next row does not fit (a row longer than the buffer
 * makes it larger): the first buffer through stdio, joining what stdio holds (a short
 * output leaves in one write, as a reader that stops after the first line expects), the
 * others in one write each to standard output's descriptor. */
bool print_rows(GFControl* control) {
  const size_t kChunk = 1 << 16;
  int columns = gfHostColumnCount(control);
  int32_t count = gfHostRowCount(control);
  std::string heading;
  for (int j = 1; j < columns; j++) {
    if (j > 1) heading += '\t';
    const WCHAR* name = gfHostColumnName(control, j);
    heading += to_utf8(name ? name : u"");
  }
  heading += '\n';
  std::string buffer(std::max(kChunk, heading.size()), '\0');
  memcpy(buffer.data(), heading.data(), heading.size());
  size_t used = heading.size();
  int fd = fileno(stdout);
  bool written = true, first = true;
  auto flush = [&] {
    if (first) written = std::fwrite(buffer.data(), 1, used, stdout) == used && std::fflush(stdout) == 0;
    else written = write_all(fd, buffer.data(), used);
    first = false;
    used = 0;
  };
  for (int32_t r = 0; written && r < count;) {
    char* end = gfHostWriteRows(control, &r, count, buffer.data() + used, buffer.data() + buffer.size());
    used = (size_t)(end - buffer.data());
    if (r == count) break;
    if (used > 0) flush();                /* the next row does not fit: out with what is there */
    else buffer.resize(2 * buffer.size());   /* a row longer than the whole buffer */
  }
  if (written && (used > 0 || first)) flush();
  if (!written) std::fprintf(stderr, "qxgf: the rows could not be written: %s\n", std::strerror(errno));
  return written;
}

int qxgf_retrieve(int argc, char** argv) {
  Connection db;
  std::vector<std::string> args;
  if (argc < 3 || !parse_options(argc, argv, &db, &args, nullptr)) return QXGF_USAGE;
  if (!db.given) {                        /* a storage container's saved rows */
    int status = 0;
    GFControl* control = compile_file(argv[2], &status);
    if (!control) return status;
    if (!saved_rows || !args.empty()) {
      gfFreeControl(control);
      return QXGF_USAGE;
    }
    bool written = print_rows(control);
    gfFreeControl(control);
    return written ? 0 : 1;
  }
  HostEvents host;
  int32_t rows = -1;
  GFControl* control = open_and_retrieve(argv[2], db, args, &host, &rows);
  bool written = rows >= 0 && print_rows(control);
  close_control(control);
  return written ? 0 : 1;
}

/* ---- update ------------------------------------------------------------------------------ */

/* A 1-based row of the primary buffer as a 0-based index; -1 when out of range. */
static int32_t row_index(GFControl* control, const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  long row = std::strtol(text.c_str(), nullptr, 10);
  return row >= 1 && row <= gfHostRowCount(control) ? (int32_t)row - 1 : -1;
}

/* Applies one edit; false after a message. */
bool apply_edit(GFControl* control, const Edit& e) {
  if (e.kind == 'i') {
    if (gfHostInsertRow(control) >= 0) return true;
    std::fprintf(stderr, "qxgf: --insert: out of memory\n");
    return false;
  }
  int32_t row = row_index(control, e.row);
  if (row < 0) {
    std::fprintf(stderr, "qxgf: there is no row %s\n", e.row.c_str());
    return false;
  }
  if (e.kind == 'd') {
    if (gfHostDeleteRow(control, row) == 0) return true;
    std::fprintf(stderr, "qxgf: --delete %s failed\n", e.row.c_str());
    return false;
  }
  int column = gfHostFindColumn(control, widen(e.column));
  if (!column) {
    std::fprintf(stderr, "qxgf: there is no column %s\n", e.column.c_str());
    return false;
  }
  std::u16string value = widen(e.value);
  int set = gfHostSetItem(control, row, column, e.value.empty() ? nullptr : &value);
  if (set == 0) return true;
  if (set > 0)
    std::fprintf(stderr, "qxgf: --set %s:%s: '%s' %s\n", e.row.c_str(), e.column.c_str(), e.value.c_str(),
                 to_utf8(gfHostNotTheTypeReason(control, column).c_str()).c_str());
  else
    std::fprintf(stderr, "qxgf: --set %s:%s failed\n", e.row.c_str(), e.column.c_str());
  return false;
}

int update_and_report(GFControl* control, HostEvents* host) {
  gfHostSetEvents(control, &host->receiver);
  host->updating = true;
  int status = gfHostUpdate(control) != 0 ? 1 : 0;
  host->updating = false;
  /* an update through the host's transaction is the host's to end, as a script ends it */
  if (host->lent && status == 0 && vm_trans_commit(host->lent) != 0) {
    std::fprintf(stderr, "qxgf: the commit failed: %s\n", to_utf8(host->lent->error_text).c_str());
    host->reported = true;
    status = 1;
  }
  if (host->lent && status != 0) vm_trans_rollback(host->lent);
  if (status == 0)
    std::printf("inserted %ld, updated %ld, deleted %ld\n", (long)host->counts[0],
                (long)host->counts[1], (long)host->counts[2]);
  else if (!host->reported)
    std::fprintf(stderr, "qxgf: the update failed; nothing was written\n");
  return status;
}

int qxgf_update(int argc, char** argv) {
  Connection db;
  std::vector<std::string> args;
  std::vector<Edit> edits;
  if (argc < 3 || !parse_options(argc, argv, &db, &args, &edits) || !db.given) return QXGF_USAGE;
  HostEvents host;
  int32_t rows = -1;
  GFControl* control = open_and_retrieve(argv[2], db, args, &host, &rows);
  int status = rows >= 0 ? 0 : 1;
  for (const Edit& e : edits)
    if (status == 0 && !apply_edit(control, e)) status = 1;
  if (status == 0) status = update_and_report(control, &host);
  close_control(control);
  return status;
}
