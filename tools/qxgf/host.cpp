/* host.cpp - what the verbs of qxgf share: reading a definition, the text conversions at
 * the edge, compiling with the host's application context, nested reports' definitions,
 * the connection options, the events and message boxes of a command, and opening and
 * closing its control. */
#include "host.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void arm_allocation_failure() {
#ifdef QX_TEST_BUILD
  static bool armed = false;
  const char* n = std::getenv("QXGF_FAIL_ALLOCATION");
  if (armed || !n) return;
  armed = true;
  vm_test_fail_allocation(std::strtoul(n, nullptr, 10));
#endif
}

/* A file's bytes followed by a zero byte, in a block that is not filled before the file is
 * read into it. A large block is a mapping of its own, aligned to and marked for huge pages:
 * the kernel then gives it a few huge pages as the read fills it instead of faulting each
 * small page in, which cost a large definition's read more than its copy. */
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() { release(data_, capacity_); }
  const char* data() const { return data_ ? data_ : ""; }
  size_t size() const { return size_; }
  /* Room for n more bytes (and the zero); false when none could be had. */
  bool reserve_more(size_t n) {
    if (size_ + n + 1 <= capacity_) return true;
    size_t capacity = std::max(size_ + n + 1, capacity_ * 2);
    char* grown = take(&capacity);
    if (!grown) return false;
    if (size_) std::memcpy(grown, data_, size_);
    release(data_, capacity_);
    data_ = grown;
    capacity_ = capacity;
    return true;
  }
  char* end() { return data_ + size_; }
  void grow(size_t n) {
    size_ += n;
    data_[size_] = 0;
  }

 private:
  static constexpr size_t kHugePage = (size_t)2 << 20;
  static constexpr size_t kMapped = (size_t)1 << 20;   /* blocks from this size up are mapped */

  /* A block of *capacity bytes (a mapped one rounded up to whole huge pages), or NULL. */
  static char* take(size_t* capacity) {
    if (*capacity < kMapped) return new (std::nothrow) char[*capacity];
    size_t bytes = (*capacity + kHugePage - 1) & ~(kHugePage - 1);
    /* a huge page's worth more, so that an aligned start lies inside; the ends are given back */
    char* place = (char*)mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (place == MAP_FAILED) return nullptr;
    char* start = (char*)(((uintptr_t)place + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1));
    if (start > place) munmap(place, (size_t)(start - place));
    size_t after = (size_t)(place + bytes + kHugePage - (start + bytes));
    if (after) munmap(start + bytes, after);
    madvise(start, bytes, MADV_HUGEPAGE);   /* only a hint: small pages serve as well */
    *capacity = bytes;
    return start;
  }
  static void release(char* block, size_t capacity) {
    if (!block) return;
    if (capacity < kMapped) delete[] block;
    else munmap(block, capacity);
  }

  char* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

/* Reads an open file (path names it in messages) into *out as its bytes and closes it;
 * false with a message when it cannot. *from is where the text starts (after a UTF-8
 * byte-order mark). */
static bool read_bytes(std::FILE* file, const char* path, FileBytes* out, size_t* from) {
  FileBytes& bytes = *out;
  bool failed = false;
  struct stat status;
  /* a regular file: read at once into room for it (and a byte more, to see its end) */
  size_t step = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
                    ? (size_t)status.st_size + 1
                    : (size_t)1 << 16;
  bool too_long = false;
  for (;;) {
    if (bytes.size() > QXGF_INPUT_LIMIT) {   /* a byte past the bound was read */
      too_long = true;
      break;
    }
    if (step > QXGF_INPUT_LIMIT + 1 - bytes.size()) step = QXGF_INPUT_LIMIT + 1 - bytes.size();
    if (!bytes.reserve_more(step)) {
      failed = true;
      break;
    }
    size_t n = std::fread(bytes.end(), 1, step, file);
    bytes.grow(n);
    if (n < step) break;
    step = (size_t)1 << 16;
  }
  failed = failed || std::ferror(file) != 0;
  std::fclose(file);
  if (too_long) {
    std::fprintf(stderr, "qxgf: %s is longer than " QXGF_INPUT_LIMIT_TEXT ", the most a definition is read to\n", path);
    return false;
  }
  if (failed) {
    std::fprintf(stderr, "qxgf: cannot read %s\n", path);
    return false;
  }
  const char* utf8 = bytes.data();
  *from = 0;
  if (bytes.size() >= 3 && (unsigned char)utf8[0] == 0xEF && (unsigned char)utf8[1] == 0xBB &&
      (unsigned char)utf8[2] == 0xBF)
    *from = 3;  /* byte-order mark */
  return true;
}

/* Reads an open UTF-8 file (path names it in messages) into UTF-16 and closes it; false
 * with a message when it cannot. */
static bool read_file(std::FILE* file, const char* path, std::u16string* out) {
  FileBytes utf8;
  size_t from = 0;
  if (!read_bytes(file, path, &utf8, &from)) return false;
  /* zero bytes stay in the text: the compiler reports a zero character instead of taking
     the text before it for the whole file. Each run between them ends at a zero (the
     string's own at the end), so it converts where it lies. */
  out->assign(utf8.size() - from + 1, u'\0');
  size_t at = 0;
  for (;;) {
    const char* piece = utf8.data() + from;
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

bool read_definition(const char* path, std::u16string* out) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "qxgf: cannot open %s\n", path);
    return false;
  }
  return read_file(file, path, out);
}

std::string to_utf8(const WCHAR* text) {
  std::string out((size_t)lstrlenW(text) * 3 + 1, '\0');
  int n = qx_utf16_to_utf8(text, out.data(), (int)out.size());
  out.resize(n < 0 ? 0 : (size_t)n);
  return out;
}

std::u16string widen(const std::string& utf8) {
  std::u16string text(utf8.size() + 1, u'\0');
  int n = qx_utf8_to_utf16(utf8.c_str(), text.data(), (int)text.size());
  text.resize(n < 0 ? 0 : (size_t)n);
  return text;
}

/* Rows and texts only (the screen font is never needed). */
const VmAppContext* host_context(const char* path) {
  static VmAppContext app{};
  static std::u16string directory;
  app.no_layout = 1;
  std::string file = path;
  size_t slash = file.rfind('/');
  directory = widen(slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
  app.picture_directory = directory.c_str();
  app.library_directory = directory.c_str();
  return &app;
}

/* Compiles the UTF-8 text of the file at path (from the byte from on), read in place;
 * NULL after printing the error text. */
static GFControl* compile_text(const char* path, const FileBytes& text, size_t from, int* status) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  if (text.size() - from > INT32_MAX) {
    std::fprintf(stderr, "qxgf: %s is too long\n", path);
    *status = 2;
    return nullptr;
  }
  /* counted: a zero character in the file is an error, not the end of the definition */
  GFControl* control = gfHostCompileUtf8(text.data() + from, (int32_t)(text.size() - from), error,
                                         host_context(path));
  if (!control) {
    std::fprintf(stderr, "%s\n", error[0] ? to_utf8(error).c_str() : "error: empty definition");
    *status = 1;
  }
  return control;
}

const char* library_input = nullptr;

/* Whether the open file starts as a storage container does: its banner's byte count, then
 * the banner "Gridform ..." in UTF-16. Only a regular file is looked at, and its head read
 * without moving the reading position: the text read that follows starts at its first byte.
 * A pipe is never looked at: its head, once read, would be missing from the text. */
static bool is_container(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  unsigned char head[12];
  ssize_t n;
  do n = pread(fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  static const unsigned char banner[] = {'G', 0, 'r', 0, 'i', 0, 'd', 0};
  return n == (ssize_t)sizeof head && std::memcmp(head + 4, banner, sizeof banner) == 0;
}

bool saved_rows = false;

/* The definition a storage container holds (its compiled image, else its syntax text), with
 * the rows saved with it when it holds any; fd, open on the container's file, is the root's
 * from here on. */
static GFControl* load_container(int fd, const char* path, int* status) {
  IStorage* root = nullptr;
  if (SXStgOpenStorageFile(fd, widen(path).c_str(), &root) != S_OK || !root) {
    std::fprintf(stderr, "qxgf: %s is not a storage container that reads\n", path);
    *status = 2;
    return nullptr;
  }
  bool with_data = false;
  GFControl* control = gfHostLoadState(root, host_context(path), &with_data);
  root->lpVtbl->Release(root);
  if (!control) {
    std::fprintf(stderr, with_data ? "qxgf: the rows saved in %s do not read\n"
                                   : "qxgf: %s holds no definition that loads\n", path);
    *status = 1;
  }
  saved_rows = control && with_data;
  return control;
}

/* The definition the library file holds as the entry of name (".gfo" added when the name
 * has no "."), opened as the application's library in its own directory. */
static GFControl* load_library(const char* library, const char* name, int* status) {
  std::string file = library;
  size_t slash = file.rfind('/');
  std::u16string bare = widen(slash == std::string::npos ? file : file.substr(slash + 1));
  const WCHAR* names[] = {bare.c_str()};
  GFControl* control = gfLoadLibrary(names, 1, widen(name).c_str(), host_context(library));
  if (!control) {
    std::fprintf(stderr, "qxgf: %s holds no entry %s that loads\n", library, name);
    *status = 1;
  }
  return control;
}

GFControl* compile_file(const char* path, int* status) {
  if (library_input) return load_library(library_input, path, status);
  /* opened once: looked at for a container's banner, then loaded or read as text */
  int fd;
  do fd = open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0 && is_container(fd)) return load_container(fd, path, status);
  std::FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    if (fd >= 0) close(fd);
    std::fprintf(stderr, "qxgf: cannot open %s\n", path);
    *status = 2;
    return nullptr;
  }
  FileBytes text;
  size_t from = 0;
  if (!read_bytes(file, path, &text, &from)) {
    *status = 2;
    return nullptr;
  }
  return compile_text(path, text, from, status);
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
  /* only a regular file right in the directory: no symbolic link (it may lead anywhere), no
     FIFO or device (reading it may never end); the engine says which report failed */
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  std::FILE* opened = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (!opened) {
    close(fd);
    return nullptr;
  }
  FileBytes text;
  size_t from = 0;
  int exit_status = 0;
  return read_bytes(opened, path.c_str(), &text, &from)
             ? compile_text(path.c_str(), text, from, &exit_status)
             : nullptr;
}

/* Lets the engine load the child definitions of nested reports beside the definition. */
void install_nested_loader(const char* definition_path) {
  std::string path = definition_path;
  size_t slash = path.rfind('/');
  nested_directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  gfHostSetNestedLoader(load_nested_definition);
}

/* ---- options ------------------------------------------------------------------------ */

static std::string usage_note;

bool usage_error(const std::string& why) {
  if (usage_note.empty()) usage_note = why;
  return false;
}

const std::string& usage_reason() { return usage_note; }

bool unknown_word(const char* word) {
  return usage_error(std::string(word[0] == '-' ? "unknown flag " : "unexpected word ") + word);
}

const char* flag_operand(int argc, char** argv, int* i) {
  if (*i + 1 < argc) return argv[++*i];
  usage_error(std::string(argv[*i]) + " needs a value");
  return nullptr;
}

/* Reads the options of retrieve (edits == NULL) and update; false when they do not parse,
 * with the reason noted. Whether a connection was given is in db->given. */
bool parse_options(int argc, char** argv, Connection* db, std::vector<std::string>* args,
                          std::vector<Edit>* edits) {
  static const char* const with_operand[] = {"--db", "--dbms", "--server", "--database", "--user", "--dbparm", "--arg"};
  for (int i = 3; i < argc; i++) {
    std::string option = argv[i];
    if (option == "--insert" && edits) {
      edits->push_back({'i', "", "", ""});
      continue;
    }
    bool known = (option == "--delete" || option == "--set") && edits;
    for (const char* name : with_operand) known = known || option == name;
    if (!known) return unknown_word(argv[i]);
    if (i + 1 >= argc) return usage_error(option + " needs a value");
    std::string operand = argv[++i];
    if (option == "--db") db->database = operand, db->given = true;
    else if (option == "--dbms") db->dbms = operand;
    else if (option == "--server") db->server = operand;
    else if (option == "--database") db->database = operand, db->given = true;
    else if (option == "--user") db->user = operand;
    else if (option == "--dbparm") db->dbparm = operand;
    else if (option == "--arg") args->push_back(operand);
    else if (option == "--delete") edits->push_back({'d', operand, "", ""});
    else {
      size_t colon = operand.find(':'), equals = operand.find('=');
      if (colon == std::string::npos || equals == std::string::npos || equals < colon)
        return usage_error("--set " + operand + " is not ROW:COLUMN=VALUE");
      edits->push_back({'s', operand.substr(0, colon), operand.substr(colon + 1, equals - colon - 1),
                        operand.substr(equals + 1)});
    }
  }
  return true;
}

/* ---- events and message boxes ------------------------------------------------------- */

/* A nested report retrieves through its top control's transaction; the control's own one
 * lived only for its retrieve, so the host connects one with the same texts and lends it. */
static void lend_transaction(GFControl* control, HostEvents* host) {
  std::u16string error;
  if (!gfHostLendTransaction(control, &host->lent, &error))
    std::fprintf(stderr, "qxgf: nested reports: %s\n", to_utf8(error.c_str()).c_str());
}

/* Prints database errors, every 100000th row as the retrieve goes and, during an update,
 * each statement as it is sent (SQL preview: kind, text). */
static intptr_t host_events(GFControl* control, int code, const intptr_t* words, void* data) {
  auto* host = (HostEvents*)data;
  if (code == GFN_NEEDTRANSACTION) lend_transaction(control, host);
  if (code == GFN_RETRIEVEROW && words[0] % 100000 == 0)
    std::fprintf(stderr, "\r%ld rows", (long)words[0]);
  if (code == GFN_SQLPREVIEW && host->updating)
    std::printf("%s\n", to_utf8((const WCHAR*)words[2]).c_str());
  if (code == GFN_UPDATEEND)
    for (int i = 0; i < 3; i++) host->counts[i] = words[i];
  if (code == GFN_DBERROR) {
    std::fprintf(stderr, "qxgf: %s\n", to_utf8((const WCHAR*)words[1]).c_str());
    host->reported = true;
    return 1;  /* handled: no message box */
  }
  return 0;
}

bool host_transaction(GFControl* control, HostEvents* host) {
  std::u16string error;
  if (gfHostLendTransaction(control, &host->lent, &error)) return true;
  std::fprintf(stderr, "qxgf: the host's transaction: %s\n", to_utf8(error.c_str()).c_str());
  return false;
}

void close_control(GFControl* control) {
  if (!control) return;
  qx_set_message_box_handler(nullptr, nullptr);   /* the host's events end with the control */
  gfHostClose(control);
}

int host_message_box(HWND, LPCWSTR text, LPCWSTR title, UINT type, void* data) {
  auto* host = (HostEvents*)data;
  std::fprintf(stderr, "%s: %s\n", to_utf8(title ? title : u"").c_str(),
               to_utf8(text ? text : u"").c_str());
  if (host) host->reported = true;
  if (host && host->yes_no && (type & 0xF) == MB_YESNO) return host->yes_no;
  return qx_message_box_default_answer(type);
}

void host_print_note(const WCHAR* text) {
  std::fprintf(stderr, "note: %s\n", to_utf8(text).c_str());
}

/* ---- the control of a command ----------------------------------------------------- */

GFControl* connect_control(const char* path, const Connection& db, HostEvents* host) {
  int status = 0;
  GFControl* control = compile_file(path, &status);
  if (!control) return nullptr;
  if (!gfHostHasTable(control)) {
    std::fprintf(stderr, "qxgf: the definition has no table statement\n");
    gfFreeControl(control);
    return nullptr;
  }
  arm_allocation_failure();
  gfHostAttach(control);
  host->receiver = {host_events, host};
  gfHostSetEvents(control, &host->receiver);
  qx_set_message_box_handler(host_message_box, host);
  const char* password = std::getenv("QXGF_PASSWORD");
  GFHostConnection connection{widen(db.dbms), widen(db.server), widen(db.database),
                              widen(db.user), widen(db.dbparm)};
  if (!gfHostSetConnection(control, connection, widen(password ? password : ""))) {
    std::fprintf(stderr, "qxgf: out of memory\n");
    close_control(control);
    return nullptr;
  }
  return control;
}

bool retrieve_control(GFControl* control, const std::vector<std::string>& args, HostEvents* host,
                      int32_t* rows) {
  *rows = -1;
  std::vector<std::u16string> texts;
  for (const std::string& a : args) texts.push_back(widen(a));
  size_t bad = 0;
  int answer = 0;
  if (saved_rows) *rows = gfHostRowCount(control);   /* the saved rows stand */
  else if (host->before_retrieve && !host->before_retrieve(control)) host->reported = true;
  else answer = gfHostRetrieve(control, texts, rows, &bad);
  if (answer == GF_HOST_NO_MEMORY) {
    std::fprintf(stderr, "qxgf: out of memory\n");
    return false;
  }
  if (answer == GF_HOST_BAD_ARGUMENT)
    std::fprintf(stderr, "qxgf: argument %zu (%s) does not read as its declared type\n", bad + 1,
                 args[bad].c_str());
  else if (*rows < 0 && !host->reported)
    std::fprintf(stderr, "qxgf: the retrieve failed\n");
  if (*rows >= 0 && gfHostFetchingAsNeeded(control))
    std::fprintf(stderr, "\r%ld rows fetched so far (the rest as they are scrolled to)\n", (long)*rows);
  else if (*rows >= 0)
    std::fprintf(stderr, "\r%ld rows\n", (long)*rows);
  int first = 0;
  int32_t cut = *rows >= 0 ? gfHostCutValues(control, &first) : 0;
  if (cut > 0) {
    const WCHAR* name = gfHostColumnName(control, first);
    std::fprintf(stderr,
                 "qxgf: %ld %s longer than %s column's declared length and cut (the first in column %s); "
                 "an update of %s row fails with \"Row changed between retrieve and update\"\n",
                 (long)cut, cut == 1 ? "value was" : "values were", cut == 1 ? "its" : "their",
                 name ? to_utf8(name).c_str() : std::to_string(first).c_str(), cut == 1 ? "its" : "such a");
  }
  return true;
}

GFControl* open_and_retrieve(const char* path, const Connection& db,
                             const std::vector<std::string>& args, HostEvents* host,
                             int32_t* rows) {
  *rows = -1;
  GFControl* control = connect_control(path, db, host);
  if (control && !retrieve_control(control, args, host, rows)) {
    close_control(control);
    return nullptr;
  }
  return control;
}

GFControl* open_control(const char* path, const Connection& db,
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
  arm_allocation_failure();
  if (attach) gfHostAttach(control);
  /* without a database the definition's own rows (its data statement) are its rows */
  if (gfHostDefinitionRows(control) < 0) {
    std::fprintf(stderr, "qxgf: out of memory\n");
    gfFreeControl(control);
    *status = 1;
    return nullptr;
  }
  return control;
}

void release_control(GFControl* control, const Connection& db) {
  if (db.given) close_control(control);
  else gfFreeControl(control);
}

bool apply_modify(HWND window, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    WCHAR* error = gfModify(window, widen(text).c_str());
    bool failed = error && error[0];
    if (failed) std::fprintf(stderr, "qxgf: --modify %s: %s\n", text.c_str(), to_utf8(error).c_str());
    if (error) gfStgFree(window, error);
    if (failed) return false;
  }
  return true;
}

/* ---- Script lines ------------------------------------------------------------------------- */

LineReader::LineReader(const char* path) : file_(std::fopen(path, "r")) {}

LineReader::~LineReader() {
  std::free(buffer_);
  if (file_) std::fclose(file_);
}

bool LineReader::next(std::string* line) {
  if (!file_) return false;
  ssize_t got = getline(&buffer_, &capacity_, file_);
  if (got < 0) return false;
  size_t length = (size_t)got;
  if (length > 0 && buffer_[length - 1] == '\n') length--;
  line->assign(buffer_, length);
  return true;
}
