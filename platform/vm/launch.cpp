/* launch.cpp - VMCE_RunExecutable: opens the application container at the end of the
 * program's file and plays its "app.main" entry, a list of commands (docs/app-main.md) that
 * compile a Gridform entry, retrieve it from a database beside the program, write its rows
 * and the launch record to files beside the program and leave a window for the program to
 * destroy. The engine is loaded by name, from the folder the program's libraries load from. */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "qxvm25_file.h"
#include "qxvm25_launch.h"

namespace {

/* The engine as the machine meets it: a library loaded by name whose entries it finds by
 * name, its window class, two private messages and the retrieve-argument record, as the
 * engine's public header gives them (the machine does not include the engine's headers). */
struct GFControl;
const WCHAR kGridformClass[] = u"sxgf25";
const UINT kRetrieveMessage = 0x51A;     /* lParam: the arguments */
const UINT kRowCountMessage = 0x528;     /* the rows of the primary buffer */
const int kItemNull = -6;                /* gfGetItemString: the item is null */
const int kCompileErrorSize = 256;       /* characters of the compiler's error text */
enum : uint8_t { kArgText = 1, kArgNumber = 2 };
struct RetrieveArg {
  uint8_t type;                          /* kArgText or kArgNumber */
  int16_t elements;                      /* -1: one value */
  void* single;                          /* the WCHAR text or the double */
};
struct RetrieveArgs {
  int16_t count;
  RetrieveArg items[1];                  /* count of them */
};

/* The engine's entries the commands use, found by name in the loaded module. */
struct Engine {
  HMODULE module = nullptr;
  GFControl* (*compile)(const WCHAR* text, WCHAR* error, const VmAppContext* app) = nullptr;
  HWND (*create_window)(LPCWSTR class_name, LPCWSTR name, DWORD style, int x, int y, int width,
                        int height, HWND parent, HMENU id, HINSTANCE instance, GFControl* control) = nullptr;
  int (*free_control)(GFControl* control) = nullptr;
  int (*set_trans)(HWND window, VmTransaction* transaction) = nullptr;
  int (*item_string)(HWND window, int32_t row, int16_t column, WCHAR* text, int16_t max,
                     int16_t buffer, int as_retrieved) = nullptr;
  int (*item_type)(HWND window, int16_t column) = nullptr;
};

/* What a run of app.main holds between its commands. */
struct Run {
  std::u16string folder;                  /* the program's folder, with a trailing "/" */
  VmLibrary* container = nullptr;
  LaunchRecord* record = nullptr;
  HINSTANCE vm_module = nullptr;
  Engine engine;
  VmTransaction* trans = nullptr;
  HWND main_window = nullptr;             /* holds the Gridform */
  HWND gridform = nullptr;
  std::string error;                      /* why the last command failed */
  ~Run();
};

std::string narrow(const std::u16string& text) {
  std::vector<char> out(text.size() * 3 + 1);
  qx_utf16_to_utf8(text.c_str(), out.data(), (int)out.size());
  return out.data();
}

std::u16string widen(const std::string& text) {
  std::vector<WCHAR> out(text.size() + 1);
  qx_utf8_to_utf16(text.c_str(), out.data(), (int)out.size());
  return out.data();
}

/* A bare file name: no folder part, not "." or "..". */
bool bare_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

/* Writes text whole to the bare file name beside the program; false with run->error set. */
bool write_beside(Run* run, const std::string& name, const std::string& text) {
  QxOutput* out = qx_output_open(name.c_str(), narrow(run->folder).c_str());
  if (!out || !qx_output_write(out, text.data(), text.size()) || !qx_output_commit(out)) {
    run->error = qx_output_error();
    return false;
  }
  return true;
}

/* ---- The left window ------------------------------------------------------------------ */

const WCHAR kLeftClass[] = u"QXVMLeftWindow";
std::string left_window_file;             /* where the left window writes on destruction */
std::u16string left_window_folder;

LRESULT left_window_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY && !left_window_file.empty()) {
    QxOutput* out = qx_output_open(left_window_file.c_str(), narrow(left_window_folder).c_str());
    static const char kText[] = "destroyed\n";
    if (out && qx_output_write(out, kText, sizeof kText - 1)) qx_output_commit(out);
    else if (out) qx_output_discard(out);
    left_window_file.clear();
  }
  return DefWindowProcW(window, msg, wp, lp);
}

/* ---- The commands ---------------------------------------------------------------------- */

/* The database file's own path: a regular file in the program's folder, reached through a
 * symbolic link only when the link stays inside that folder (a link cannot reach elsewhere).
 * "" with run->error set otherwise. */
std::string database_path(Run* run, const std::string& name) {
  std::string folder = narrow(run->folder);
  char* real_folder = realpath(folder.c_str(), nullptr);
  char* real_file = realpath((folder + name).c_str(), nullptr);
  std::string path;
  struct stat info;
  if (!real_folder || !real_file) {
    run->error = name + ": " + std::strerror(errno);
  } else if (std::string within = std::string(real_folder) + "/";
             std::strncmp(real_file, within.c_str(), within.size()) != 0 ||
             std::strchr(real_file + within.size(), '/')) {
    run->error = name + ": a link to a file outside the program's folder";
  } else if (stat(real_file, &info) != 0 || !S_ISREG(info.st_mode)) {
    run->error = name + ": not a regular file";
  } else {
    path = real_file;
  }
  std::free(real_folder);
  std::free(real_file);
  return path;
}

bool command_database(Run* run, const std::vector<std::string>& words) {
  if (run->trans) return run->error = "a database is connected already", false;
  if (!bare_file_name(words[1])) return run->error = "not a bare file name: " + words[1], false;
  std::string file = database_path(run, words[1]);
  if (file.empty()) return false;
  std::u16string path = widen(file);
  if (vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"", 0, &run->trans) != 0 ||
      vm_trans_connect(run->trans, path.c_str(), u"", u"", 0) != 0) {
    run->error = run->trans ? narrow(run->trans->error_text) : "out of memory";
    if (run->trans) vm_trans_disconnect(run->trans);
    run->trans = nullptr;
    return false;
  }
  return true;
}

/* The module's entry of that name into *proc (NULL when it has none). */
template <typename Proc>
void find_entry(HMODULE module, const WCHAR* name, Proc* proc) {
  *proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddressW(module, name)));
}

bool load_engine(Run* run) {
  if (run->engine.module) return true;
  Engine e;
  e.module = LoadLibraryW(u"qxgfe25.dll");
  if (!e.module) return run->error = "the Gridform engine qxgfe25 cannot be loaded", false;
  find_entry(e.module, u"gfCompile", &e.compile);
  find_entry(e.module, u"gfCreateWindow", &e.create_window);
  find_entry(e.module, u"gfFree", &e.free_control);
  find_entry(e.module, u"gfSetTrans", &e.set_trans);
  find_entry(e.module, u"gfGetItemString", &e.item_string);
  find_entry(e.module, u"gfGetItemType", &e.item_type);
  if (!e.compile || !e.create_window || !e.free_control || !e.set_trans || !e.item_string || !e.item_type) {
    FreeLibrary(e.module);
    return run->error = "the Gridform engine lacks an entry", false;
  }
  run->engine = e;
  return true;
}

bool command_compile(Run* run, const std::vector<std::string>& words) {
  if (run->gridform) return run->error = "a Gridform is open already", false;
  VmLibEntryInfo info{};
  std::u16string entry = widen(words[1]);
  if (vm_lib_entry_info(run->container, entry.c_str(), &info) != 0)
    return run->error = "no entry " + words[1] + " in the container", false;
  std::string text(info.size, '\0');
  bool read = vm_lib_entry_open(run->container, entry.c_str(), VM_LIB_READ, 0) == 0 &&
              vm_lib_entry_read(run->container, text.data(), info.size) == info.size;
  vm_lib_entry_close(run->container);
  if (!read) return run->error = "the entry " + words[1] + " cannot be read", false;
  if (!load_engine(run)) return false;
  WCHAR error[kCompileErrorSize] = {0};
  GFControl* control = run->engine.compile(widen(text).c_str(), error, nullptr);
  if (!control) return run->error = "the entry " + words[1] + " does not compile: " + narrow(error), false;
  static const WCHAR kMainClass[] = u"QXVMMainWindow";
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = kMainClass;
  RegisterClassW(&cls);                   /* a second run finds it registered */
  run->main_window = CreateWindowW(kMainClass, u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                   nullptr, nullptr);
  run->gridform = run->main_window
                      ? run->engine.create_window(kGridformClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 240,
                                                  320, run->main_window, (HMENU)(uintptr_t)1, nullptr, control)
                      : nullptr;
  if (!run->gridform) {
    run->engine.free_control(control);
    return run->error = "the Gridform window cannot be made", false;
  }
  return true;
}

bool command_retrieve(Run* run, const std::vector<std::string>& words) {
  if (!run->gridform) return run->error = "no Gridform is open", false;
  if (!run->trans) return run->error = "no database is connected", false;
  size_t count = words.size() - 1;
  std::vector<double> numbers(count);
  std::vector<std::u16string> texts(count);
  std::vector<uint8_t> room(sizeof(RetrieveArgs) + count * sizeof(RetrieveArg), 0);
  auto* args = reinterpret_cast<RetrieveArgs*>(room.data());
  args->count = (int16_t)count;
  for (size_t i = 0; i < count; i++) {
    const std::string& word = words[i + 1];
    char* end = nullptr;
    double number = strtod(word.c_str(), &end);
    RetrieveArg& arg = args->items[i];
    arg.elements = -1;
    if (end && *end == 0 && !word.empty()) {
      numbers[i] = number;
      arg.type = kArgNumber;
      arg.single = &numbers[i];
    } else {
      texts[i] = widen(word);
      arg.type = kArgText;
      arg.single = texts[i].data();
    }
  }
  run->engine.set_trans(run->gridform, run->trans);
  LRESULT rows = SendMessageW(run->gridform, kRetrieveMessage, 0, (LPARAM)args);
  if (rows < 0) return run->error = "the retrieve failed: " + narrow(run->trans->error_text), false;
  return true;
}

bool command_rows(Run* run, const std::vector<std::string>& words) {
  if (!run->gridform) return run->error = "no Gridform is open", false;
  if (!bare_file_name(words[1])) return run->error = "not a bare file name: " + words[1], false;
  int32_t rows = (int32_t)SendMessageW(run->gridform, kRowCountMessage, 0, 0);
  std::string text;
  std::vector<WCHAR> item(4096);
  for (int32_t row = 1; row <= rows; row++) {
    for (int16_t column = 1; run->engine.item_type(run->gridform, column) > 0; column++) {
      if (column > 1) text += '\t';
      item[0] = 0;
      int answer = run->engine.item_string(run->gridform, row, column, item.data(), (int16_t)item.size(), 0, 0);
      if (answer > 0 && answer < INT16_MAX) {   /* longer than the buffer: its length + 1 takes it */
        item.resize((size_t)answer + 1);
        answer = run->engine.item_string(run->gridform, row, column, item.data(), (int16_t)item.size(), 0, 0);
      }
      if (answer == 0) text += narrow(item.data());
      else if (answer != kItemNull)       /* a cell is never written empty for an item that failed */
        return run->error = "row " + std::to_string(row) + ", column " + std::to_string(column) +
                            " could not be read (" + std::to_string(answer) + ")",
               false;
    }
    text += '\n';
  }
  return write_beside(run, words[1], text);
}

bool command_record(Run* run, const std::vector<std::string>& words) {
  if (!bare_file_name(words[1])) return run->error = "not a bare file name: " + words[1], false;
  const LaunchRecord& r = *run->record;
  char line[128];
  std::string text;
  for (int i = 0; i < 4; i++) {
    snprintf(line, sizeof line, "word %d: %ld\n", i, (long)r.reserved[i]);
    text += line;
  }
  snprintf(line, sizeof line, "word 4: %lu\n", (unsigned long)vm_hwnd_to_script(r.left_window));
  text += line;
  WCHAR path[4096] = {0};
  GetModuleFileNameW(r.vm_module, path, 4096);
  text += "word 5: " + narrow(path) + (r.vm_module == run->vm_module ? " (this machine)\n" : "\n");
  snprintf(line, sizeof line, "word 6: %ld\nword 7: %ld\n", (long)r.today_window, (long)r.reserved7);
  text += line;
  return write_beside(run, words[1], text);
}

bool command_leave(Run* run, const std::vector<std::string>& words) {
  if (run->record->left_window) return run->error = "a window is left already", false;
  if (!bare_file_name(words[1])) return run->error = "not a bare file name: " + words[1], false;
  WNDCLASSW cls{};
  cls.lpfnWndProc = left_window_proc;
  cls.lpszClassName = kLeftClass;
  RegisterClassW(&cls);
  HWND window = CreateWindowW(kLeftClass, u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  if (!window) return run->error = "the window cannot be made", false;
  left_window_file = words[1];
  left_window_folder = run->folder;
  run->record->left_window = window;
  return true;
}

/* ORDER does not matter: looked up by keyword. */
struct Command {
  const char* keyword;
  size_t min_args, max_args;              /* words after the keyword */
  bool (*run)(Run*, const std::vector<std::string>&);
};
const Command kCommands[] = {
    {"database", 1, 1, command_database},  /* database FILE: a SQLite file beside the program */
    {"compile", 1, 1, command_compile},    /* compile ENTRY: the entry's syntax into a window */
    {"retrieve", 0, 32, command_retrieve}, /* retrieve [VALUE ...]: numbers or texts */
    {"rows", 1, 1, command_rows},          /* rows FILE: the rows tab-separated */
    {"record", 1, 1, command_record},      /* record FILE: the launch record's words */
    {"leave", 1, 1, command_leave},        /* leave FILE: a window in word 4 */
};

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
    size_t end = line.find_first_of(" \t\r", at);
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

/* Plays the lines of app.main; false after saying on standard error which line failed. */
bool play(Run* run, const std::string& script) {
  size_t at = 0;
  for (int line_number = 1; at < script.size(); line_number++) {
    size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    std::vector<std::string> words = split_words(script.substr(at, end - at));
    at = end + 1;
    if (words.empty() || words[0][0] == '#') continue;
    const Command* command = nullptr;
    for (const Command& c : kCommands)
      if (words[0] == c.keyword) command = &c;
    if (!command) run->error = "unknown command " + words[0];
    else if (words.size() - 1 < command->min_args || words.size() - 1 > command->max_args)
      run->error = "wrong number of words for " + words[0];
    if (!command || !run->error.empty() || !command->run(run, words)) {
      std::fprintf(stderr, "app.main: line %d: %s\n", line_number, run->error.c_str());
      return false;
    }
  }
  return true;
}

/* Closes what the run opened, except the window left in the record. */
void finish(Run* run) {
  if (run->main_window) DestroyWindow(run->main_window);   /* the Gridform goes with it */
  if (run->trans) vm_trans_disconnect(run->trans);
  if (run->engine.module) FreeLibrary(run->engine.module);
  if (run->container) vm_lib_close(run->container);
  run->main_window = run->gridform = nullptr;
  run->trans = nullptr;
  run->engine = Engine{};
  run->container = nullptr;
}

Run::~Run() { finish(this); }

/* The run itself; may throw std::bad_alloc (the run's destructor then closes what it
 * opened). */
int run_executable(HINSTANCE vm_module, LaunchRecord* record, const WCHAR* module_path) {
  Run run;
  run.record = record;
  run.vm_module = vm_module;
  run.folder = module_path;
  run.folder.resize(run.folder.find_last_of(u'/') == std::u16string::npos ? 0 : run.folder.find_last_of(u'/') + 1);
  if (run.folder.empty()) run.folder = u"./";
  run.container = vm_lib_open(nullptr, module_path, VM_LIB_READ, 0);
  VmLibEntryInfo info{};
  if (!run.container) {
    std::fprintf(stderr, "app.main: %s carries no application container that can be read\n",
                 narrow(module_path).c_str());
    return 1;
  }
  if (vm_lib_entry_info(run.container, u"app.main", &info) != 0) {
    std::fprintf(stderr, "app.main: the application container has no entry app.main\n");
    finish(&run);
    return 1;
  }
  std::string script(info.size, '\0');
  bool read = vm_lib_entry_open(run.container, u"app.main", VM_LIB_READ, 0) == 0 &&
              vm_lib_entry_read(run.container, script.data(), info.size) == info.size;
  vm_lib_entry_close(run.container);
  if (!read) {
    std::fprintf(stderr, "app.main: the entry app.main cannot be read\n");
    finish(&run);
    return 1;
  }
  bool ok = play(&run, script);
  finish(&run);
  return ok ? 0 : 1;
}

}  // namespace

int VMCE_RunExecutable(HINSTANCE vm_module, int32_t, const WCHAR*, LaunchRecord* record,
                       const WCHAR* module_path, uint8_t) {
  if (!record || !module_path || !*module_path) return 1;
#ifdef QX_TEST_BUILD
  /* QX_FAIL_ALLOCATION=n makes the n-th heap allocation of the run fail (allocation walks) */
  if (const char* n = getenv("QX_FAIL_ALLOCATION")) vm_test_fail_allocation(strtoul(n, nullptr, 10));
#endif
  try {
    return run_executable(vm_module, record, module_path);
  } catch (const std::exception&) {        /* out of memory: no exception leaves the export */
    std::fprintf(stderr, "app.main: out of memory\n");
    return 1;
  }
}
