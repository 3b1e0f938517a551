/* verbs_print.cpp - the verb that prints a definition to PDF:
 *   qxgf print FILE [CONNECTION] [--arg VALUE ...] [--modify TEXT ...] --pdf OUT.pdf
 *              [--paper letter|a4] [--dpi N] [--mono] [--events] [--cancel-at-page N]
 *                       retrieve when a connection is given, apply the Modify texts, print
 *                       the Gridform on a PDF printer (Letter, 300 dpi, colour unless told
 *                       otherwise) into OUT.pdf; progress on standard error, the print events
 *                       with their words on standard output with --events; --cancel-at-page
 *                       cancels the job when page N is about to print. Exit 0 only when the
 *                       job ran to its end; the file is written whole or not at all (none
 *                       for a job of no sheet), and the host says where it went or why not. */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "qxvm25_print.h"

/* What the print verb reads after FILE besides the connection and the arguments. */
struct PrintWords {
  std::vector<char*> rest;                /* argv[0..2], the connection and --arg options */
  std::vector<std::string> modify;
  const char* pdf = nullptr;
  short paper = DMPAPER_LETTER;
  int dpi = 300;
  bool mono = false, events = false;
  long cancel_at = 0;                     /* page number; 0 never */
};

/* Sorts the words after FILE; false when one does not fit (the reason noted when it is
 * not its value). */
static bool read_print_words(int argc, char** argv, PrintWords* w) {
  w->rest.assign(argv, argv + 3);
  for (int i = 3; i < argc; i++) {
    std::string word = argv[i];
    if (word == "--mono") {
      w->mono = true;
      continue;
    }
    if (word == "--events") {
      w->events = true;
      continue;
    }
    if (i + 1 >= argc) {
      static const char* const own[] = {"--pdf", "--modify", "--paper", "--dpi", "--cancel-at-page"};
      for (const char* name : own)
        if (word == name) return usage_error(word + " needs a value");
      w->rest.push_back(argv[i]);         /* the connection's reader says what is wrong */
      break;
    }
    const char* operand = argv[i + 1];
    char* end = nullptr;
    if (word == "--pdf") {
      w->pdf = operand;
    } else if (word == "--modify") {
      w->modify.push_back(operand);
    } else if (word == "--paper") {
      if (std::strcmp(operand, "letter") == 0) w->paper = DMPAPER_LETTER;
      else if (std::strcmp(operand, "a4") == 0) w->paper = DMPAPER_A4;
      else return false;
    } else if (word == "--dpi") {
      w->dpi = (int)std::strtol(operand, &end, 10);
      if (*end || w->dpi < 72 || w->dpi > 1200) return false;
    } else if (word == "--cancel-at-page") {
      w->cancel_at = std::strtol(operand, &end, 10);
      if (*end || w->cancel_at < 1) return false;
    } else {
      w->rest.push_back(argv[i]);         /* a connection or --arg option */
      w->rest.push_back(argv[i + 1]);
    }
    i++;
  }
  return true;
}

/* The receiver of the printing control's events: progress, the events themselves with
 * --events, and the cancel at the page asked for; every event then reaches the host's own
 * receiver (which lends nested reports the connection they retrieve with). */
struct PrintWatch {
  const PrintWords* words;
  const GFHostEvents* host;               /* the host's receiver; its receive may be NULL */
  HWND window = nullptr;
  intptr_t pages = 0, sheets = -1;
};

static intptr_t watch_print(GFControl* control, int code, const intptr_t* w, void* data) {
  auto* watch = (PrintWatch*)data;
  intptr_t answer = watch->host->receive ? watch->host->receive(control, code, w, watch->host->data) : 0;
  const char* name = gfHostEventName(code);
  if (watch->words->events && name && (code == GFN_PRINTSTART || code == GFN_PRINTPAGE || code == GFN_PRINTEND)) {
    for (const char* c = name + 4; *c; c++) std::putchar(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    std::printf(" %ld %ld\n", (long)w[0], (long)w[1]);
  }
  if (code == GFN_PRINTSTART) watch->pages = w[0];
  if (code == GFN_PRINTEND) watch->sheets = w[0];
  if (code == GFN_PRINTPAGE) {
    std::fprintf(stderr, "qxgf: page %ld of %ld\n", (long)w[0], (long)watch->pages);
    if (watch->words->cancel_at && w[0] >= watch->words->cancel_at) SendMessageW(watch->window, GFM_PRINTCANCEL, 0, 0);
  }
  return answer;
}

int qxgf_print(int argc, char** argv) {
  PrintWords words;
  if (argc < 3 || !read_print_words(argc, argv, &words)) return QXGF_USAGE;
  Connection db;
  std::vector<std::string> args;
  if (!parse_options((int)words.rest.size(), words.rest.data(), &db, &args, nullptr) || !words.pdf)
    return QXGF_USAGE;
  install_nested_loader(argv[2]);         /* nested reports and drop-down Gridforms */
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, args, &host, &status, true);
  if (!control) return status;
  PrintWatch watch{&words, &host.receiver};
  const GFHostEvents receiver = {watch_print, &watch};
  gfHostSetEvents(control, &receiver);
  qx_set_message_box_handler(host_message_box, &host);

  VmPrintSetup setup{};
  setup.available = 1;
  lstrcpyW(setup.devmode.dmDeviceName, u"PDF");
  setup.devmode.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_COLOR;
  setup.devmode.dmPaperSize = words.paper;
  setup.devmode.dmPrintQuality = (short)words.dpi;
  setup.devmode.dmColor = words.mono ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  setup.output = words.pdf;               /* the user's own choice of file */
  vm_pdc_set_setup(&setup);

  HWND frame;
  HWND window = open_window(control, 240, 320, &frame);
  if (!window) return 1;
  watch.window = window;
  if (!apply_modify(window, words.modify)) status = 1;
  if (status == 0) {
    LRESULT result = SendMessageW(window, GFM_PRINT, 1, 0);
    if (result != 0) {
      if (qx_output_error()[0]) std::fprintf(stderr, "qxgf: cannot write %s\n", qx_output_error());
      std::fprintf(stderr, "qxgf: the print did not run to its end (%ld sheets printed, no file written)\n",
                   (long)(watch.sheets < 0 ? 0 : watch.sheets));
      status = 1;
    } else if (!qx_print_last_file()[0]) {
      std::fprintf(stderr, "qxgf: no sheets printed, no file written\n");
      status = 1;                         /* nothing the user asked for was made */
    } else {                              /* print.filename may name a file of its own */
      std::fprintf(stderr, "qxgf: %ld sheets printed to %s\n", (long)watch.sheets, qx_print_last_file());
    }
  }
  vm_pdc_set_setup(nullptr);
  return close_window(frame, window, nullptr, status);
}
