/* main.cpp - qxgf, the command-line host: it plays the virtual machine's part for a
 * Gridform definition. This file holds the one verb table and dispatches to it; each verb
 * family is a file of its own (verbs_compile.cpp, verbs_data.cpp, verbs_window.cpp,
 * verbs_props.cpp, verbs_generate.cpp, verbs_print.cpp,
 * verbs_export.cpp, verbs_today.cpp, verbs_ext.cpp), which says what its verbs do.
 * CONNECTION is --db FILE (a SQLite file) or --dbms NAME [--server S] [--database D]
 * [--user U], either with [--dbparm TEXT]; the password comes from the environment variable
 * QXGF_PASSWORD, never from the command line. Data goes to standard output; every message,
 * the engine's message boxes included, goes to standard error, and the exit status is 0 only
 * when the command did what it was asked (2 when its words do not fit: the word that does not
 * is named, then the usage of its verb). */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host.h"

/* Every verb, in the order the usage text lists them. A usage line goes after "qxgf "; a
 * line break in it continues the line below, indented. */
static const QxgfVerb verbs[] = {
    {"compile", "compile|syntax FILE", qxgf_compile},
    {"syntax", nullptr, qxgf_syntax},
    {"save", "save FILE [CONNECTION [--arg VALUE ...] [--set ROW:COLUMN=VALUE] [--insert] [--delete ROW]] --storage OUT\n"
             "       | FILE --library LIB --entry NAME", qxgf_save},
    {"makedb", "makedb SCRIPT DB|CONNECTION", qxgf_makedb},
    {"retrieve", "retrieve FILE CONNECTION [--arg VALUE ...] | STORAGE", qxgf_retrieve},
    {"update",
     "update FILE CONNECTION [--arg VALUE ...]\n"
     "       [--set ROW:COLUMN=VALUE] [--insert] [--delete ROW] ...",
     qxgf_update},
    {"export",
     "export FILE CONNECTION [--arg VALUE ...] --format csv|txt|sql|dif|xls|xls5|clipboard|text|html|htmlpage\n"
     "       [--headings] [--out OUT]",
     qxgf_export},
    {"import",
     "import FILE CONNECTION [--arg VALUE ...] --file F|--text F|--dbase F [--comma]\n"
     "       [--rows A-B] [--columns A-B] [--target N] [--yes|--no] [--update]",
     qxgf_import},
    {"blob",
     "blob FILE|STORAGE [CONNECTION [--arg VALUE ...]] [update's edits]\n"
     "       --full|--changes|--status",
     qxgf_blob},
    {"apply",
     "apply FILE|STORAGE [CONNECTION [--arg VALUE ...]] [update's edits]\n"
     "       --full|--changes TEXT [--storage OUT]",
     qxgf_apply},
    {"info", "info FILE | --functions RANGE | --resources LIBRARY OBJECT\n"
             "       | --verify compute|filter|statement TEXT [FILE]", qxgf_info},
    {"describe", "describe FILE [CONNECTION [--arg VALUE ...]] REQUEST ...", qxgf_describe},
    {"modify",
     "modify FILE [CONNECTION [--arg VALUE ...]] STATEMENT ... [--syntax] [--png OUT]\n"
     "       [--describe REQUEST ...]",
     qxgf_modify},
    {"window",
     "window FILE [CONNECTION] [--arg VALUE ...] [--modify TEXT ...] --script SCRIPT --png OUT\n"
     "       [--size WxH] [--update] [--pdf OUT] [--scrollbars vertical|horizontal|both] [--split X]\n"
     "       [--asneeded] [--dropdown COLUMN] [--criteria]",
     qxgf_window},
    {"render",
     "render FILE [CONNECTION] [--arg VALUE ...] [--modify TEXT ...] --png OUT [--size WxH]\n"
     "       [--scroll ROW] [--scrollbars vertical|horizontal|both] [--split X]\n"
     "       [--asneeded] [--dropdown COLUMN]",
     qxgf_render},
    {"print",
     "print FILE [CONNECTION] [--arg VALUE ...] [--modify TEXT ...] --pdf OUT\n"
     "       [--paper letter|a4] [--dpi N] [--mono] [--events] [--cancel-at-page N]",
     qxgf_print},
    {"generate",
     "generate CONNECTION --sql SELECT [--style STYLE] [--out FILE]\n"
     "       [--render OUT]",
     qxgf_generate},
    {"today", "today --registry FILE --item NAME [--script SCRIPT] --png OUT", qxgf_today},
    {"ext", "ext SCRIPT [--store FILE]", qxgf_ext},
    {"html",
     "html FILE [CONNECTION] [--arg VALUE ...] --out PAGE.html [--browser TEXT]\n"
     "       [--form ACTION [--rows F:L] [--columns F:L] | --action NAME --context FILE] [--profile DIR]",
     qxgf_html},
};

/* One verb's usage line on out after prefix; a line break continues it under the verb. */
static void usage_line(FILE* out, const char* prefix, const char* line) {
  std::fputs(prefix, out);
  for (const char* c = line; *c; c++) {
    std::fputc(*c, out);
    if (*c == '\n') std::fputs("            ", out);   /* under the verb */
  }
  std::fputc('\n', out);
}

/* The short usage of the verb at index: its line (a verb without one is named by the line
 * before it), and where the rest is told. */
static void verb_usage(size_t index) {
  while (index > 0 && !verbs[index].usage) index--;
  usage_line(stderr, "usage: qxgf ", verbs[index].usage);
  std::fputs("       (qxgf --help lists every verb and says what CONNECTION and FILE are)\n", stderr);
}

/* The usage text on standard error: each verb's line, then what the words mean. */
static void usage(FILE* out) {
  const char* prefix = "usage: qxgf ";
  for (const QxgfVerb& verb : verbs) {
    if (!verb.usage) continue;
    usage_line(out, prefix, verb.usage);
    prefix = "       qxgf ";
  }
  std::fputs("         CONNECTION: --db FILE (SQLite) or --dbms NAME [--server S]\n"
             "                     [--database D] [--user U]; either with [--dbparm TEXT];\n"
             "                     the password is read from QXGF_PASSWORD\n"
             "         a list argument is comma-separated (\\, keeps a comma);\n"
             "         edits apply in the order given; rows count from 1, --insert appends;\n"
             "         an empty VALUE sets null; a blob TEXT of - is read from standard input;\n"
             "         FILE is a definition, a storage container (qxgf save --storage),\n"
             "         or --library LIB NAME: the entry NAME of a library (qxgf save --library)\n",
             out);
}

/* Most verbs write their data to standard output through stdio's buffer: a write that
 * failed there (a full disk, a closed descriptor) fails the command, with its reason,
 * whatever the verb answered. */
static int check_output(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  if (status != 0) return status;         /* the verb has failed and said why already */
  std::fprintf(stderr, "qxgf: cannot write standard output: %s\n",
               errno ? std::strerror(errno) : "a write failed");
  return 1;
}

int main(int argc, char** argv) {
  /* "--library LIB NAME" in place of FILE: the words shift so that NAME stands as FILE. */
  bool takes_file = argc >= 2 && std::strcmp(argv[1], "makedb") != 0 && std::strcmp(argv[1], "generate") != 0;
  if (takes_file && argc >= 5 && std::strcmp(argv[2], "--library") == 0) {
    library_input = argv[3];
    for (int i = 2; i + 2 < argc; i++) argv[i] = argv[i + 2];
    argc -= 2;
  }
  for (size_t i = 0; argc >= 2 && i < sizeof verbs / sizeof verbs[0]; i++) {
    if (std::strcmp(argv[1], verbs[i].name) != 0) continue;
    int status = verbs[i].run(argc, argv);
    if (status != QXGF_USAGE) return check_output(status);
    if (!usage_reason().empty()) std::fprintf(stderr, "qxgf: %s\n", usage_reason().c_str());
    verb_usage(i);
    return 2;
  }
  /* asked for help: the usage on standard output, and it worked */
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "help") == 0)) {
    usage(stdout);
    return check_output(0);
  }
  if (argc >= 2) std::fprintf(stderr, "qxgf: unknown verb %s\n", argv[1]);
  usage(stderr);
  return 2;
}
