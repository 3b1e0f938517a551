/* host.h - what the verbs of qxgf share: the verb table's row, reading a definition,
 * UTF-8 and UTF-16 at the edge, the connection options, the events a command watches, and
 * opening and closing the control of a command. Each verb family is a file of its own
 * (verbs_*.cpp); main.cpp holds the one verb table. */
#ifndef QXGF_HOST_H
#define QXGF_HOST_H

#include <cstdio>
#include <string>
#include <vector>

#include "api/host_support.h"

/* ---- Verbs ------------------------------------------------------------------------------- */

/* What a verb answers when its words do not fit: the reason noted (if any) and the verb's
 * usage are printed, exit status 2. */
#define QXGF_USAGE (-1)
/* The most bytes read of a definition file or a blob text: a stream that goes on past it
 * (a device such as /dev/zero, a pipe) is refused instead of filling the memory. */
#define QXGF_INPUT_LIMIT ((size_t)64 << 20)
#define QXGF_INPUT_LIMIT_TEXT "64 MB"

/* Notes why a verb's words do not fit ("unknown flag --limit"); the first note stands.
 * Answers false, so that a word reader can end with it. */
bool usage_error(const std::string& why);
/* The note of usage_error; "" none. */
const std::string& usage_reason();
/* usage_error for a word that a verb does not know: "unknown flag --x" for a word that
 * begins with "-", else "unexpected word x". */
bool unknown_word(const char* word);
/* The operand of the flag at argv[*i], *i moved onto it; NULL, with "FLAG needs a value"
 * noted, when the flag is the last word. */
const char* flag_operand(int argc, char** argv, int* i);

/* One row of the verb table: the verb, its lines of the usage text (NULL when another
 * verb's line names it too), and its handler, which takes the whole command line and
 * answers the exit status or QXGF_USAGE. */
struct QxgfVerb {
  const char* name;
  const char* usage;
  int (*run)(int argc, char** argv);
};

int qxgf_compile(int argc, char** argv);    /* verbs_compile.cpp */
int qxgf_syntax(int argc, char** argv);
int qxgf_save(int argc, char** argv);
int qxgf_makedb(int argc, char** argv);     /* verbs_data.cpp */
int qxgf_retrieve(int argc, char** argv);
int qxgf_update(int argc, char** argv);
int qxgf_window(int argc, char** argv);     /* verbs_window.cpp */
int qxgf_render(int argc, char** argv);
int qxgf_describe(int argc, char** argv);   /* verbs_props.cpp */
int qxgf_modify(int argc, char** argv);
int qxgf_generate(int argc, char** argv);   /* verbs_generate.cpp */
int qxgf_print(int argc, char** argv);      /* verbs_print.cpp */
int qxgf_export(int argc, char** argv);     /* verbs_export.cpp */
int qxgf_import(int argc, char** argv);
int qxgf_blob(int argc, char** argv);      /* verbs_blob.cpp */
int qxgf_apply(int argc, char** argv);
int qxgf_info(int argc, char** argv);       /* verbs_info.cpp */
int qxgf_today(int argc, char** argv);      /* verbs_today.cpp */
int qxgf_ext(int argc, char** argv);       /* verbs_ext.cpp */
/* The steps of qxgf ext that set up the simulated device (ext_device.cpp): start installs
 * the call log (empty) and the SIM functions (no card yet); a step answers 1 played, 0 not
 * such a step, -1 with why set. */
void ext_device_start();
int ext_device_step(const std::vector<std::string>& words, const std::vector<bool>& quoted, std::string* why);
int qxgf_html(int argc, char** argv);        /* verbs_html.cpp */

/* Test builds: QXGF_FAIL_ALLOCATION=n makes the n-th heap allocation from the first call on
 * fail (a verb calls it where its own work begins: once its definition is read, or at its
 * start for ext); later calls and release builds do nothing. */
void arm_allocation_failure();

/* ---- Text -------------------------------------------------------------------------------- */

/* Reads a UTF-8 file into UTF-16; false with a message when it cannot. */
bool read_definition(const char* path, std::u16string* out);
std::string to_utf8(const WCHAR* text);
std::u16string widen(const std::string& utf8);

/* A script file read a line at a time as std::getline reads one: each line without its
 * '\n' (a '\r' stays), the last one with or without a line end. The host reads through
 * the C library's files, not the C++ streams, whose locale and stream tables every start
 * of the command would relocate. */
class LineReader {
 public:
  explicit LineReader(const char* path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  bool is_open() const { return file_ != nullptr; }
  /* The next line into *line; false, *line untouched, once none is left. */
  bool next(std::string* line);

 private:
  FILE* file_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
};

/* ---- Controls ---------------------------------------------------------------------------- */

/* The control of FILE: a storage container (told by its banner) loads its image (else its
 * syntax text), anything else compiles as a definition; with library_input set, FILE is the
 * name of an entry of that library. NULL after printing why, *status the exit status then. */
GFControl* compile_file(const char* path, int* status);
/* The application context of a command's control: pictures, libraries and nested
 * definitions are found only in the directory of the definition at path. */
const VmAppContext* host_context(const char* path);
/* Whether the last FILE loaded was a storage container holding saved rows: they stand in
 * for a retrieve. */
extern bool saved_rows;
/* The library named by "--library LIB NAME" in place of FILE (main.cpp); NULL none. */
extern const char* library_input;
/* Lets the engine load the child definitions of nested reports beside the definition. */
void install_nested_loader(const char* definition_path);

/* Where a command's rows come from: a SQLite file (--db) or a named database system. */
struct Connection {
  std::string dbms = "SQLite";
  std::string server, database, user, dbparm;
  bool given = false;                     /* --db or --database was given */
};

/* One edit of the update verb's command line, applied in the order given. */
struct Edit {
  char kind;                              /* 's' set, 'i' insert, 'd' delete */
  std::string row, column, value;         /* row 1-based as text; column name or number */
};

/* Reads the options after FILE: the connection, --arg and, when edits is not NULL, the
 * edits; false when they do not parse. Whether a connection was given is in db->given. */
bool parse_options(int argc, char** argv, Connection* db, std::vector<std::string>* args,
                   std::vector<Edit>* edits);

/* Applies one edit of the command line to the primary rows; false after a message. */
bool apply_edit(GFControl* control, const Edit& e);

/* What the event receiver of a command keeps: while an update runs, the statements are
 * printed and the counts kept. */
struct HostEvents {
  bool updating = false;
  bool reported = false;                  /* a database error or message box said why */
  intptr_t counts[3] = {0, 0, 0};         /* inserted, updated, deleted */
  VmTransaction* lent = nullptr;          /* lent to the control for its nested reports */
  int yes_no = 0;                         /* IDYES or IDNO for a Yes/No box; 0: its default */
  /* Runs before the first retrieve of open_and_retrieve; false (after a message) stops it. */
  bool (*before_retrieve)(GFControl* control) = nullptr;
  GFHostEvents receiver{};                /* what the control's events reach */
  HostEvents() = default;
  HostEvents(const HostEvents&) = delete;
  HostEvents& operator=(const HostEvents&) = delete;
  ~HostEvents() {                         /* declared before the control: outlives it */
    if (lent) vm_trans_free(lent);
  }
};

/* Every message box of the engine on standard error as "title: text", answered with the
 * box's default button. data is the command's HostEvents (or NULL). */
int host_message_box(HWND window, LPCWSTR text, LPCWSTR title, UINT type, void* data);
/* A note of the engine (a statement that had no effect, and why) on standard error as
 * "note: text"; hand it to gfHostSetNotes. */
void host_print_note(const WCHAR* text);

/* Compiles the file and attaches the control with the connection as its database, its
 * events going to the host's receiver; NULL after a message. */
GFControl* connect_control(const char* path, const Connection& db, HostEvents* host);
/* Retrieves the rows of a connected control with the arguments read by their declared
 * types (rows saved with a storage container stand in), and says how many on standard error
 * ("N rows", or the rows fetched so far while an as-needed cursor stays open). *rows is the
 * retrieve's answer; false after a message when memory ran out (the control is then to be
 * closed). */
bool retrieve_control(GFControl* control, const std::vector<std::string>& args, HostEvents* host,
                      int32_t* rows);
/* Gives a connected control the host's transaction, as an application's SetTransObject
 * does: from then on its retrieves, updates, buttons and nested reports work through it
 * (HostEvents.lent), and the host commits what an update wrote with it. False after a
 * message when the connection failed. */
bool host_transaction(GFControl* control, HostEvents* host);
/* connect_control and retrieve_control in one. The control, or NULL after a message (*rows
 * -1 then); *rows is the retrieve's answer. */
GFControl* open_and_retrieve(const char* path, const Connection& db,
                             const std::vector<std::string>& args, HostEvents* host,
                             int32_t* rows);
/* The control of a command: compiled (and attached when attach is set), or retrieved when a
 * connection is given. NULL with *status the exit status when any step fails. */
GFControl* open_control(const char* path, const Connection& db,
                        const std::vector<std::string>& args, HostEvents* host, int* status,
                        bool attach);
/* Writes the control's changes to its database: each statement printed as it is sent, then
 * the counts; 0, or 1 after a message when the update failed (nothing written). */
int update_and_report(GFControl* control, HostEvents* host);
/* Prints the primary rows tab-separated under a heading of column names (verbs_data.cpp);
 * false after a message when standard output failed. */
bool print_rows(GFControl* control);
/* Closes a control that open_and_retrieve opened (or an attached one). */
void close_control(GFControl* control);
/* Closes what open_control opened. */
void release_control(GFControl* control, const Connection& db);
/* The scroll bars and split pane of a window verb (--scrollbars, --split): the bars' window
 * style, and the x where the split pane opens (0 none; a split brings the split style and
 * the horizontal bars of its two panes). */
struct WindowBars {
  DWORD style = 0;
  int split = 0;
};
/* Reads --scrollbars WHICH (vertical, horizontal, both) and --split X at argv[*i] into bars,
 * *i moved past the operand: 1 read, 0 not one of these flags, -1 a bad value (noted as the
 * reason of the usage error). */
int read_bars_flag(int argc, char** argv, int* i, WindowBars* bars);
/* Opens the split pane of a window made with bars; false after a message when it cannot
 * open at the x asked. */
bool open_split(GFControl* control, const WindowBars& bars);
/* Puts the control into a Gridform window width x height inside a top-level frame, *frame
 * set to it, with the scroll bars and split style of bars when given. NULL, with the control closed and a message written, when either window could
 * not be made. */
HWND open_window(GFControl* control, int width, int height, HWND* frame, const WindowBars* bars = nullptr);
/* Applies the Modify texts of --modify options to the window in their order; false after
 * a message when one fails. */
bool apply_modify(HWND window, const std::vector<std::string>& texts);
/* Ends a headless window command: when it went well and png is given, paints the window
 * and saves it as PNG; then destroys the window (and the control with it) and its frame.
 * Answers the exit status. */
int close_window(HWND frame, HWND window, const char* png, int status);

#endif
