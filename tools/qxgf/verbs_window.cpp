/* verbs_window.cpp - the verbs that put a definition into a headless Gridform window:
 *   qxgf window FILE [CONNECTION] [--arg VALUE ...] [--modify TEXT ...] --script SCRIPT --png OUT.png
 *               [--update] [--pdf OUT.pdf] [--scrollbars vertical|horizontal|both] [--split X]
 *               [--asneeded] [--dropdown COLUMN] [--profile DIR]
 *                       create the window headless (after a retrieve when a connection is
 *                       given), play the input script, print each event with its words and
 *                       save the window as PNG (docs/window-script.md); with --update, then
 *                       write the changes to the database, printing each statement sent
 *   qxgf render FILE [CONNECTION] [--arg VALUE ...] [--modify TEXT ...] --png OUT.png [--size WxH]
 *               [--scroll ROW] [--scrollbars vertical|horizontal|both] [--split X]
 *               [--asneeded] [--dropdown COLUMN]
 *                       paint the Gridform as the device shows it (240 x 320 unless sized,
 *                       row ROW at the top when given) and save it as PNG
 *   window --profile DIR: the profile directory, where the automation steps read their
 *   command file "tvqagfi.ini" and write the files it names
 *   window --criteria: the script's leading dialog steps fill the criteria page before the
 *   first retrieve, whose rows are those the criteria select
 *   both verbs: --scrollbars gives the window its scroll bars; --split X opens the split
 *   pane at x X (its own horizontal bar below each pane); --asneeded retrieves as needed
 *   (the rows of the first screenful, more as they are scrolled to); --dropdown COLUMN opens
 *   the drop-down of COLUMN on the current row before the picture is taken, and any list
 *   open then is in the picture. With a connection the Gridform works through the host's
 *   transaction, so that its Retrieve, Cancel and Update buttons act on the database. */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "script_call.h"
#include "window_script.h"
#include "qxvm25_print.h"

/* Prints an event the window fired: its name (or code) and its first four words; texts in
 * double quotes (escaped, so that an event stays one line), and the column object of the item events by its name. The events of a
 * Gridform a gridform step made are preceded by its name and a dot. */
static void print_event(HWND window, GFControl* control, int code, const intptr_t* words) {
  const char* name = gfHostEventName(code);   /* "GFN_RETRIEVESTART" prints as "retrievestart" */
  if (const char* gridform = qxgf_call_window_name(window))  /* a gridform step's */
    std::printf("%s.", gridform);
  if (name) {
    for (const char* c = name + 4; *c; c++) std::putchar(std::tolower((unsigned char)*c));
  } else {
    std::printf("event 0x%X", (unsigned)code);
  }
  /* texts: the database error's message and statement (words 1, 2), the preview's
   * statement (word 2; word 1 is its kind) */
  auto text_word = [code](int i) { return (code == GFN_DBERROR && (i == 1 || i == 2)) || (code == GFN_SQLPREVIEW && i == 2); };
  bool item = code == GFN_ITEMCHANGED || code == GFN_ITEMERROR || code == GFN_EDITCHANGED ||
              code == GFN_ITEMFOCUSCHANGED;
  /* the mouse events' word 3: the object under the pointer, by its name */
  bool mouse = code == GFN_CLICKED || code == GFN_DOUBLECLICKED || code == GFN_LBUTTONUP ||
               code == GFN_MOUSEMOVE || code == GFN_RBUTTONDOWN || code == GFN_RBUTTONUP ||
               code == GFN_RBUTTONDBLCLK;
  for (int i = 0; i < 4; i++) {
    const WCHAR* column_name = item && i == 1 ? gfHostColumnObjectName(control, words[i]) : nullptr;
    std::string object = mouse && i == 3 && words[i] ? qxgf_script_object_name((VmObject*)words[i]) : "";
    if (!object.empty())
      std::printf(" %s", object.c_str());
    else if (column_name)
      std::printf(" %s", to_utf8(column_name).c_str());
    else if ((text_word(i) || (item && i == 2)) && words[i])
      std::printf(" %s", qxgf_script_quoted((const WCHAR*)words[i]).c_str());
    else
      std::printf(" %ld", (long)words[i]);
  }
  std::printf("\n");
}

/* Whether the frame takes the Gridform's events (the window verb); the other verbs leave
 * them to the host's receiver, or unanswered. */
static bool frame_owns_events;
/* The host's receiver while the frame takes the events: it lends nested reports the
 * connection they retrieve with. */
static const GFHostEvents* frame_host_events;

/* The frame owns the Gridform as an application's window would: each event arrives as
 * WM_COMMAND (wParam the code and the child id, lParam the Gridform window), its words are
 * read with gfGetNotifyArgs, the calls on steps kept for it are played, and the answer given
 * with gfSetRC: the answer step's, else 0 (database errors 1, handled, and their text on
 * standard error). */
static LRESULT host_frame_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  GFControl* control = frame_owns_events && msg == WM_COMMAND && lp ? gfControlFromWindow((HWND)lp) : nullptr;
  if (!control) return DefWindowProcW(w, msg, wp, lp);
  int code = (int)HIWORD(wp);
  const intptr_t* words = gfGetNotifyArgs((HWND)lp);
  static const intptr_t none[6] = {0, 0, 0, 0, 0, 0};
  print_event((HWND)lp, control, code, words ? words : none);
  if (code == GFN_NEEDTRANSACTION && frame_host_events && frame_host_events->receive)
    frame_host_events->receive(control, code, words ? words : none, frame_host_events->data);
  qxgf_call_event(code);                  /* the on steps' calls, while the event runs */
  int answer = qxgf_event_answer(code, code == GFN_DBERROR ? 1 : 0);
  /* a database error answered here shows no box: it reaches standard error as the host's
     receiver reports one for the verbs without a window (a drop-down list's retrieve too) */
  if (code == GFN_DBERROR && answer != 0 && words && words[1])
    std::fprintf(stderr, "qxgf: %s\n", to_utf8((const WCHAR*)words[1]).c_str());
  gfSetRC((HWND)lp, answer);
  return 0;
}

int close_window(HWND frame, HWND window, const char* png, int status) {
  if (status == 0 && png && IsWindow(window)) {
    UpdateWindow(window);
    qx_pump();                            /* an open drop-down list paints too */
    if (!qx_screen_save_png(window, png)) {
      std::fprintf(stderr, "qxgf: cannot write %s\n", qx_output_error()[0] ? qx_output_error() : png);
      status = 1;
    }
  }
  qx_set_message_box_handler(nullptr, nullptr);
  qxgf_call_clear();
  if (IsWindow(window)) DestroyWindow(window);
  DestroyWindow(frame);
  frame_owns_events = false;
  frame_host_events = nullptr;
  return status;
}

int read_bars_flag(int argc, char** argv, int* i, WindowBars* bars) {
  bool split = std::strcmp(argv[*i], "--split") == 0;
  if (!split && std::strcmp(argv[*i], "--scrollbars") != 0) return 0;
  const char* operand = flag_operand(argc, argv, i);
  if (!operand) return -1;
  if (split) {
    char* end = nullptr;
    long x = std::strtol(operand, &end, 10);
    if (end == operand || *end || x < 1 || x > 4096)
      return usage_error(std::string("--split ") + operand + " is not a pixel from 1 to 4096"), -1;
    bars->split = (int)x;
    bars->style |= GF_WS_SPLIT | WS_HSCROLL;
    return 1;
  }
  static const struct {
    const char* name;
    DWORD style;
  } which[] = {{"vertical", WS_VSCROLL}, {"horizontal", WS_HSCROLL}, {"both", WS_VSCROLL | WS_HSCROLL}};
  for (const auto& w : which)
    if (std::strcmp(operand, w.name) == 0) {
      bars->style |= w.style;
      return 1;
    }
  usage_error(std::string("--scrollbars ") + operand + " is not vertical, horizontal or both");
  return -1;
}

bool open_split(GFControl* control, const WindowBars& bars) {
  if (bars.split == 0) return true;
  int at = gfHostSplit(control, bars.split);
  if (at > 0) return true;
  std::fprintf(stderr, "qxgf: --split %d: the split pane opens only left of the right edge of the rows\n",
               bars.split);
  return false;
}

/* What a window verb shows besides its bars: rows retrieved as needed, an open drop-down. */
struct WindowShow {
  bool as_needed = false;                 /* --asneeded */
  const char* dropdown = nullptr;         /* --dropdown COLUMN */
};

/* Reads --asneeded and --dropdown COLUMN at argv[*i] as read_bars_flag does. */
static int read_show_flag(int argc, char** argv, int* i, WindowShow* show) {
  if (std::strcmp(argv[*i], "--asneeded") == 0) {
    show->as_needed = true;
    return 1;
  }
  if (std::strcmp(argv[*i], "--dropdown") != 0) return 0;
  show->dropdown = flag_operand(argc, argv, i);
  return show->dropdown ? 1 : -1;
}

/* The control of a window verb: compiled and attached; with a connection, retrieved now, or
 * only connected when the rows come as needed (the window's size decides how many, so
 * connect_window fetches them once it is made). NULL with *status set when a step failed. */
static GFControl* open_window_control(const char* path, const Connection& db,
                                      const std::vector<std::string>& args, const WindowShow& show,
                                      HostEvents* host, int* status) {
  if (!show.as_needed) return open_control(path, db, args, host, status, true);
  GFControl* control = connect_control(path, db, host);
  if (!control) *status = 1;
  return control;
}

/* Gives the Gridform in its window the host's transaction and, with --asneeded, retrieves
 * the first screenful through it, the cursor left open (the host's receiver takes the
 * retrieve's events, as it does for a retrieve before the window). False after a message. */
static bool connect_window(GFControl* control, HWND window, const std::vector<std::string>& args,
                           const WindowShow& show, HostEvents* host) {
  if (!host_transaction(control, host)) return false;
  if (!show.as_needed) return true;
  WCHAR* error = gfModify(window, u"gridform.retrieve.asneeded=yes");
  bool failed = error && error[0];
  if (failed) std::fprintf(stderr, "qxgf: --asneeded: %s\n", to_utf8(error).c_str());
  if (error) gfStgFree(window, error);
  if (failed) return false;
  bool owned = frame_owns_events;
  frame_owns_events = false;
  gfHostSetEvents(control, &host->receiver);
  int32_t rows = -1;
  bool retrieved = retrieve_control(control, args, host, &rows) && rows >= 0;
  if (owned && IsWindow(window)) gfHostSetEvents(control, nullptr);
  frame_owns_events = owned;
  return retrieved;
}

/* Opens the drop-down of the named column on the current row (--dropdown); false after a
 * message naming the flag when it cannot. */
static bool open_dropdown(GFControl* control, const char* column) {
  int j = gfHostHasTable(control) ? gfHostFindColumn(control, widen(column)) : 0;
  const char* why = "the Gridform has no such column";
  switch (j ? gfHostOpenDropDown(control, j) : 0) {
    case GF_HOST_DROPDOWN_OPEN: return true;
    case GF_HOST_DROPDOWN_NO_ROW: if (j) why = "the Gridform has no rows"; break;
    case GF_HOST_DROPDOWN_NO_FOCUS: why = "the column cannot become the current cell (it is not in the tab order)"; break;
    case GF_HOST_DROPDOWN_NONE: why = "the column has no drop-down list or drop-down Gridform"; break;
    default: why = "the dropdown event kept the list closed"; break;
  }
  std::fprintf(stderr, "qxgf: --dropdown %s: %s\n", column, why);
  return false;
}

HWND open_window(GFControl* control, int width, int height, HWND* frame, const WindowBars* bars) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = host_frame_proc;
    wc.lpszClassName = u"QxgfFrame";
    return RegisterClassW(&wc) != 0;
  }();
  *frame = registered ? CreateWindowW(u"QxgfFrame", u"", WS_VISIBLE, 0, 0, width, height,
                                      nullptr, nullptr, nullptr, nullptr)
                      : nullptr;
  DWORD style = WS_CHILD | WS_VISIBLE | (bars ? bars->style : 0);
  HWND window = *frame ? gfCreateWindow(GF_CLASS_GRIDFORM, u"", style, 0, 0,
                                        width, height, *frame, (HMENU)(uintptr_t)1, nullptr,
                                        control)
                       : nullptr;
  if (window) return window;
  std::fprintf(stderr, "qxgf: the Gridform window could not be created\n");
  close_control(control);   /* no window took the record */
  if (*frame) DestroyWindow(*frame);
  return nullptr;
}

/* --criteria: before the first retrieve the virtual machine shows the criteria page, which
 * the script's leading dialog steps fill; its SELECT is printed ("criteriapage 1 SELECT
 * ..."; 0 cancelled, -1 not made). The Gridform keeps the criteria, so the criteria dialog of
 * the retrieve starts with them, and the host confirms it. */
static bool criteria_before_retrieve(GFControl* control) {
  bool asks = false;
  for (int n = 1; n < gfHostColumnCount(control) && !asks; n++) {
    WCHAR* answer = gfHostDescribe(control, widen("#" + std::to_string(n) + ".criteria.dialog").c_str());
    asks = answer && to_utf8(answer) == "yes";
    gfHostFreeText(control, answer);
  }
  if (!asks) {
    std::fprintf(stderr, "qxgf: --criteria: no column of the definition asks for criteria (criteria.dialog)\n");
    return false;
  }
  std::u16string select;
  int result = gfHostCriteriaPage(control, &select);
  std::printf("criteriapage %d%s%s\n", result, result == 1 ? " " : "", result == 1 ? to_utf8(select.c_str()).c_str() : "");
  std::fflush(stdout);
  if (result != 1) {
    std::fprintf(stderr, "qxgf: --criteria: the criteria page was %s\n", result == 0 ? "cancelled" : "not made");
    return false;
  }
  std::string why;
  return qxgf_play_step(nullptr, nullptr, "dialog ok", &why);
}

/* With --criteria, plays the script's leading lines up to its first step that is not a
 * dialog answer (blank lines and comments pass), so that the answers are there before the
 * first retrieve; *number counts the lines read. False after a message when one does not
 * read. */
static bool play_leading_answers(LineReader& script, std::string* pending, int* number) {
  std::string line;
  while (script.next(&line)) {
    ++*number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    bool answer = first == std::string::npos || line[first] == '#' || line.compare(first, 7, "dialog ") == 0;
    if (!answer) {
      *pending = line;
      return true;
    }
    std::string why;
    if (!qxgf_play_step(nullptr, nullptr, line, &why)) {
      std::fprintf(stderr, "qxgf: script line %d: %s: %s\n", *number, why.c_str(), line.c_str());
      return false;
    }
  }
  return true;
}

/* Creates the Gridform window headless (240 x 320 unless the script sizes it), plays the
 * script, prints each event with its words and saves the window as PNG. */
static int window_command(const char* path, const Connection& db,
                          const std::vector<std::string>& args, const char* script_path,
                          const char* png, bool update, const std::vector<std::string>& modify,
                          const char* pdf, const WindowBars& bars, const WindowShow& show,
                          bool criteria, int width, int height) {
  LineReader script(script_path);
  if (!script.is_open()) {
    std::fprintf(stderr, "qxgf: cannot read %s\n", script_path);
    return 2;
  }
  install_nested_loader(path);           /* nested reports and drop-down Gridforms */
  HostEvents host;
  int status = 0;
  int number = 0;                         /* script lines read */
  std::string pending;                    /* the first line after the leading answers */
  if (criteria) {
    if (!play_leading_answers(script, &pending, &number)) return 1;
    host.before_retrieve = criteria_before_retrieve;
  }
  GFControl* control = open_window_control(path, db, args, show, &host, &status);
  if (!control) return status;
  gfHostSetEvents(control, nullptr);      /* from here the frame receives the events */
  frame_owns_events = true;
  frame_host_events = &host.receiver;
  qx_set_message_box_handler(host_message_box, &host);
  gfHostSetNotes(host_print_note);        /* a step without effect says why */
  struct NotesEnd {
    ~NotesEnd() { gfHostSetNotes(nullptr); }
  } notes_end;
  qx_clock_set_manual(TRUE);

  if (pdf) {                              /* what the script prints goes to the PDF */
    VmPrintSetup setup{};
    setup.available = 1;
    lstrcpyW(setup.devmode.dmDeviceName, u"PDF");
    setup.output = pdf;
    vm_pdc_set_setup(&setup);
  }
  struct SetupEnd {
    ~SetupEnd() { vm_pdc_set_setup(nullptr); }
  } setup_end;

  /* a composite makes and retrieves its nested reports as its window is made: they work
   * through the host's transaction, lent before the window first shows */
  if (db.given && !host_transaction(control, &host)) {
    close_control(control);
    return 1;
  }
  HWND frame;
  HWND window = open_window(control, width, height, &frame, &bars);
  if (!window) return 1;
  qxgf_call_bind(window);                 /* the script's Gridform object */
  qx_pump();
  if (db.given && !connect_window(control, window, args, show, &host)) status = 1;
  qxgf_call_set_transaction(host.lent);
  if (status == 0 && (!apply_modify(window, modify) || !open_split(control, bars))) status = 1;
  qx_pump();
  std::string line = pending;
  for (bool held = !pending.empty(); status == 0 && (held || script.next(&line)); held = false) {
    if (!held) number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string why;
    if (!qxgf_play_step(frame, window, line, &why)) {
      std::fprintf(stderr, "qxgf: script line %d: %s: %s\n", number, why.c_str(), line.c_str());
      status = 1;
    }
    std::fflush(stdout);
  }
  if (status == 0 && qxgf_dialog_answers_left() > 0) {
    std::fprintf(stderr, "qxgf: %d dialog answers were not taken: no dialog opened for them\n",
                 qxgf_dialog_answers_left());
    status = 1;
  }
  if (status == 0 && update) {
    if (!IsWindow(window)) {
      std::fprintf(stderr, "qxgf: --update: the Gridform window is gone\n");
      status = 1;
    } else {
      status = update_and_report(control, &host);
      std::fflush(stdout);
    }
  }
  if (status == 0 && show.dropdown && IsWindow(window) && !open_dropdown(control, show.dropdown)) status = 1;
  std::fflush(stdout);
  return close_window(frame, window, png, status);
}

/* --asneeded needs a connection to fetch from; false with the reason noted otherwise. */
static bool as_needed_has_rows(const WindowShow& show, const Connection& db) {
  return !show.as_needed || db.given || usage_error("--asneeded needs a connection (--db or --database)");
}

static bool read_size(const char* text, int* width, int* height);

int qxgf_window(int argc, char** argv) {
  if (argc < 3) return QXGF_USAGE;
  std::vector<char*> rest(argv, argv + 3);
  const char* script = nullptr;
  const char* png = nullptr;
  bool update = false, criteria = false;
  std::vector<std::string> modify;
  const char* pdf = nullptr;
  const char* profile = nullptr;          /* --profile DIR */
  WindowBars bars;
  WindowShow show;
  int width = 240, height = 320;
  for (int i = 3; i < argc; i++) {
    int read = read_bars_flag(argc, argv, &i, &bars);
    if (!read) read = read_show_flag(argc, argv, &i, &show);
    if (read) {
      if (read < 0) return QXGF_USAGE;
    } else if (std::strcmp(argv[i], "--size") == 0) {
      const char* operand = flag_operand(argc, argv, &i);
      if (!operand || !read_size(operand, &width, &height)) return QXGF_USAGE;
    } else if (std::strcmp(argv[i], "--script") == 0) script = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--modify") == 0) {
      if (const char* text = flag_operand(argc, argv, &i)) modify.push_back(text);
    } else if (std::strcmp(argv[i], "--pdf") == 0) pdf = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--png") == 0) png = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--update") == 0) update = true;
    else if (std::strcmp(argv[i], "--criteria") == 0) criteria = true;
    else if (std::strcmp(argv[i], "--profile") == 0) profile = flag_operand(argc, argv, &i);
    else rest.push_back(argv[i]);
  }
  /* the profile directory: the automation command file and what it names lie there */
  if (profile && vm_profile_set_directory(profile) != 1)
    return usage_error(std::string("--profile ") + profile + " is not a directory"), QXGF_USAGE;
  Connection db;
  std::vector<std::string> args;
  if (usage_reason().empty() && parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) && script &&
      png && (db.given || args.empty()) && (db.given || !update) && (db.given || !criteria) &&
      as_needed_has_rows(show, db))
    return window_command(argv[2], db, args, script, png, update, modify, pdf, bars, show, criteria, width,
                          height);
  return QXGF_USAGE;
}

/* ---- render -------------------------------------------------------------------------- */

/* Creates the Gridform window headless at width x height (after a retrieve when a
 * connection is given), scrolls row scroll_row (1-based; 0 none) toward the top of the rows
 * (as far as the vertical range goes), paints it as the device shows it and saves the window as PNG. */
static int render_command(const char* path, const Connection& db,
                          const std::vector<std::string>& args, const char* png, int width,
                          int height, int32_t scroll_row, const std::vector<std::string>& modify,
                          const WindowBars& bars, const WindowShow& show) {
  install_nested_loader(path);
  HostEvents host;
  int status = 0;
  GFControl* control = open_window_control(path, db, args, show, &host, &status);
  if (!control) return status;
  qx_set_message_box_handler(host_message_box, &host);
  qx_clock_set_manual(TRUE);
  HWND frame;
  HWND window = open_window(control, width, height, &frame, &bars);
  if (!window) return 1;
  qx_pump();
  if (db.given && !connect_window(control, window, args, show, &host)) status = 1;
  if (status == 0 && (!apply_modify(window, modify) || !open_split(control, bars))) status = 1;
  qx_pump();
  if (status == 0 && scroll_row > 0) {
    /* rows fetched as needed: fetched on until the row is there or the cursor ends */
    while (gfHostRowCount(control) < scroll_row && gfHostFetchingAsNeeded(control) && gfHostFetchMore(control))
      continue;
    int32_t count = gfHostRowCount(control);
    if (scroll_row > count) {
      std::fprintf(stderr, "qxgf: --scroll %ld: the Gridform has %ld rows\n", (long)scroll_row,
                   (long)count);
      status = 1;
    } else {
      gfHostScrollToRow(control, scroll_row - 1);
    }
  }
  if (status == 0 && show.dropdown && !open_dropdown(control, show.dropdown)) status = 1;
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

int qxgf_render(int argc, char** argv) {
  if (argc < 3) return QXGF_USAGE;
  std::vector<char*> rest(argv, argv + 3);
  const char* png = nullptr;
  int width = 240, height = 320;
  long scroll = 0;
  std::vector<std::string> modify;
  bool ok = true;
  WindowBars bars;
  WindowShow show;
  for (int i = 3; i < argc && ok; i++) {
    const char* operand = nullptr;
    int read = read_bars_flag(argc, argv, &i, &bars);
    if (!read) read = read_show_flag(argc, argv, &i, &show);
    if (read) ok = read > 0;
    else if (std::strcmp(argv[i], "--png") == 0) png = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--size") == 0)
      ok = (operand = flag_operand(argc, argv, &i)) && read_size(operand, &width, &height);
    else if (std::strcmp(argv[i], "--modify") == 0) {
      if ((operand = flag_operand(argc, argv, &i))) modify.push_back(operand);
    } else if (std::strcmp(argv[i], "--scroll") == 0) {
      char* end = nullptr;
      if ((operand = flag_operand(argc, argv, &i))) scroll = std::strtol(operand, &end, 10);
      ok = end && *end == 0 && scroll >= 1 && scroll <= INT32_MAX;
    } else rest.push_back(argv[i]);
  }
  Connection db;
  std::vector<std::string> args;
  if (ok && usage_reason().empty() && parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) && png &&
      (db.given || args.empty()) && as_needed_has_rows(show, db))
    return render_command(argv[2], db, args, png, width, height, (int32_t)scroll, modify, bars, show);
  return QXGF_USAGE;
}
