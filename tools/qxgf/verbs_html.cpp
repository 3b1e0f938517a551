/* verbs_html.cpp - the HTML verb:
 *   qxgf html FILE [CONNECTION] [--arg VALUE ...] --out PAGE.html [--browser TEXT]
 *             [--form ACTION [--rows F:L] [--columns F:L] | --action NAME --context FILE]
 *             [--profile DIR]
 *                       the HTML page of the Gridform (its head part, then its body) or,
 *                       with --form, the plain form that posts to ACTION (rows F to L, 1-based,
 *                       and the columns at positions F to L; 0 or missing: all) as a UTF-8
 *                       document; --browser is the user-agent text the page is made for
 *                       (else the definition's htmlgen.browser); with --action, the post of an
 *                       interactive page (the action NAME and the context text in FILE) is
 *                       replayed on the Gridform, the answer printed, and the page that
 *                       follows written (exit 1 when the action failed); --profile is the
 *                       profile directory whose win.ini gives the regional formats, as for
 *                       the window verb */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "qxce.h"
#include "qxgfe25.h"

/* Reads "F:L" (numbers from 0; F or L may be missing); false otherwise. */
static bool read_pair(const char* text, long* first, long* last) {
  const char* colon = std::strchr(text, ':');
  if (!colon) return false;
  auto number = [](const char* from, const char* to, long* out) {
    if (from == to) {
      *out = 0;
      return true;
    }
    char* end = nullptr;
    errno = 0;
    *out = std::strtol(from, &end, 10);
    return end == to && errno == 0 && *out >= 0 && *out <= INT32_MAX && (from[0] >= '0' && from[0] <= '9');
  };
  return number(text, colon, first) && number(colon + 1, colon + std::strlen(colon), last);
}

/* The text escaped for an HTML title. */
static std::string title_text(const char* path) {
  std::string base = path;
  if (base.rfind('/') != std::string::npos) base.erase(0, base.rfind('/') + 1);
  std::string out;
  for (char c : base) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

namespace {

/* The page's pieces as UTF-8 to the output as they come: the document's head around the
 * page's head part, then its body (a failed write fails the commit with its reason). */
struct PageFile {
  QxOutput* file = nullptr;
  int part = -1;                          /* the part written last: -1 none yet */
  std::vector<char> utf8;                 /* a slice's UTF-8; grown, never shrunk */
};

void put(PageFile* page, const char* ascii) { qx_output_write(page->file, ascii, std::strlen(ascii)); }

/* UTF-8 of a slice of UTF-16 text into out (a lone half of a pair as U+FFFD): its length. */
size_t put_utf8(std::vector<char>* out, const char16_t* text, size_t length) {
  if (out->size() < length * 3) out->resize(length * 3);
  char* to = out->data();
  for (size_t i = 0; i < length; i++) {
    uint32_t v = text[i];
    if (v < 0x80) {
      *to++ = (char)v;
      continue;
    }
    if (v >= 0xD800 && v <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      v = 0x10000 + ((v - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (v >= 0xD800 && v <= 0xDFFF)
      v = 0xFFFD;
    if (v < 0x800) {
      *to++ = (char)(0xC0 | (v >> 6));
      *to++ = (char)(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
      *to++ = (char)(0xE0 | (v >> 12));
      *to++ = (char)(0x80 | ((v >> 6) & 0x3F));
      *to++ = (char)(0x80 | (v & 0x3F));
    } else {                              /* two units make these four bytes */
      *to++ = (char)(0xF0 | (v >> 18));
      *to++ = (char)(0x80 | ((v >> 12) & 0x3F));
      *to++ = (char)(0x80 | ((v >> 6) & 0x3F));
      *to++ = (char)(0x80 | (v & 0x3F));
    }
  }
  return (size_t)(to - out->data());
}

void page_piece(void* context, int part, const char16_t* text, size_t length) {
  PageFile* page = (PageFile*)context;
  if (page->part < 0) put(page, "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=\"utf-8\">\r\n");
  if (part == 1 && page->part != 1) put(page, "</HEAD>\r\n<BODY>\r\n");
  page->part = part;
  /* a piece (a whole page, for the pages handed on whole) goes out in slices: the UTF-8 is
     never more than one slice, and no slice ends inside a pair */
  const size_t slice = 65536;
  while (length > 0) {
    size_t n = length < slice ? length : slice;
    if (n < length && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) n--;
    size_t bytes = put_utf8(&page->utf8, text, n);
    if (bytes) qx_output_write(page->file, page->utf8.data(), bytes);
    text += n;
    length -= n;
  }
}

}  // namespace

/* The page as a UTF-8 document to out, written as the engine makes it: 0, or 1 after a
 * message. Nothing reaches out when no page was made. */
static int write_page(GFControl* control, const char* out) {
  QxOutput* file = qx_output_open(out, nullptr);
  if (!file) {
    std::fprintf(stderr, "qxgf: cannot write %s\n", qx_output_error());
    return 1;
  }
  PageFile page;
  page.file = file;
  if (gfHostHtmlPage(control, page_piece, &page) != 0) {
    qx_output_discard(file);
    std::fprintf(stderr, "qxgf: no page was made: an htmlgen object name that is not an identifier or names a global of the page's script, or no memory\n");
    return 1;
  }
  if (page.part < 0) put(&page, "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=\"utf-8\">\r\n");
  if (page.part != 1) put(&page, "</HEAD>\r\n<BODY>\r\n");
  put(&page, "</BODY></HTML>\r\n");
  if (qx_output_commit(file)) return 0;
  std::fprintf(stderr, "qxgf: cannot write %s\n", qx_output_error());
  return 1;
}

/* --action: a fresh Gridform (retrieved when a connection is given) in a window takes the
 * posted action and context, as the application hands a post to gfSetHTMLAction; the answer
 * goes to standard output, the page that follows to out. */
static int replay_post(const char* path, const Connection& db, const std::vector<std::string>& args,
                       const char* action, const char* context_path, const char* out) {
  std::u16string context;
  if (context_path && !read_definition(context_path, &context)) return 1;
  install_nested_loader(path);
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(path, db, args, &host, &status, true);
  if (!control) return status;
  qx_set_message_box_handler(host_message_box, &host);
  HWND frame = nullptr;
  HWND window = open_window(control, 240, 320, &frame);
  if (!window) return 1;
  if (db.given && !host_transaction(control, &host)) return close_window(frame, window, nullptr, 1);
  std::u16string name = action ? widen(action) : std::u16string();
  int32_t answer = gfSetHTMLAction(window, action ? name.c_str() : nullptr, context_path ? context.c_str() : nullptr);
  std::printf("%ld\n", (long)answer);
  std::fflush(stdout);
  if (answer < 0) {
    const char* why = answer == -2   ? "not allowed here (no input columns, or no update table)"
                      : answer == -4 ? "refused by the script"
                      : answer == -5 ? "an unknown action, a context that does not read, a value that is no value of "
                                       "its column's type, keys that find no row or a sort text that is not column "
                                       "names with A or D"
                                     : "the Gridform's operation failed";
    std::fprintf(stderr, "qxgf: the action failed (%ld): %s\n", (long)answer, why);
    status = 1;
  }
  if (IsWindow(window) && write_page(control, out) != 0) status = 1;
  return close_window(frame, window, nullptr, status);
}

int qxgf_html(int argc, char** argv) {
  if (argc < 3) return QXGF_USAGE;
  const char* out = nullptr;
  const char* browser = nullptr;
  const char* action = nullptr;
  const char* post_action = nullptr;
  const char* context = nullptr;
  const char* profile = nullptr;          /* --profile DIR */
  long rows[2] = {0, 0}, columns[2] = {0, 0};
  std::vector<char*> rest(argv, argv + 3);
  for (int i = 3; i < argc; i++) {
    if (std::strcmp(argv[i], "--out") == 0) {
      out = flag_operand(argc, argv, &i);
    } else if (std::strcmp(argv[i], "--browser") == 0) {
      browser = flag_operand(argc, argv, &i);
    } else if (std::strcmp(argv[i], "--form") == 0) {
      action = flag_operand(argc, argv, &i);
    } else if (std::strcmp(argv[i], "--action") == 0) {
      post_action = flag_operand(argc, argv, &i);
    } else if (std::strcmp(argv[i], "--context") == 0) {
      context = flag_operand(argc, argv, &i);
    } else if (std::strcmp(argv[i], "--profile") == 0) {
      profile = flag_operand(argc, argv, &i);
    } else if (std::strcmp(argv[i], "--rows") == 0 || std::strcmp(argv[i], "--columns") == 0) {
      bool is_rows = argv[i][2] == 'r';
      const char* pair = flag_operand(argc, argv, &i);
      if (pair && !read_pair(pair, is_rows ? &rows[0] : &columns[0], is_rows ? &rows[1] : &columns[1]))
        return usage_error(std::string(is_rows ? "--rows" : "--columns") + " takes F:L"), QXGF_USAGE;
    } else {
      rest.push_back(argv[i]);
    }
  }
  Connection db;
  std::vector<std::string> args;
  if (!usage_reason().empty() || !parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) || !out)
    return QXGF_USAGE;
  if ((rows[0] || rows[1] || columns[0] || columns[1]) && !action) {
    usage_error("--rows and --columns go with --form");
    return QXGF_USAGE;
  }
  if ((post_action || context) && (action || browser)) {
    usage_error("--action and --context go without --form and --browser");
    return QXGF_USAGE;
  }
  /* the regional formats of the page come from the profile directory's win.ini */
  if (profile && vm_profile_set_directory(profile) != 1) {
    usage_error(std::string("--profile ") + profile + " is not a directory");
    return QXGF_USAGE;
  }
  if (post_action || context) return replay_post(argv[2], db, args, post_action, context, out);
  install_nested_loader(argv[2]);         /* drop-down Gridforms */
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, args, &host, &status, true);
  if (!control) return status;
  qx_set_message_box_handler(host_message_box, &host);
  std::u16string page, agent = browser ? widen(browser) : std::u16string();
  if (!action) {
    if (browser) {                        /* the page is made for this user agent */
      std::u16string request = u"gridform.htmlgen.browser=\"";
      gfHostQuoteModifyValue(agent, &request);
      request += u"\"";
      WCHAR* error = gfHostModify(control, request.c_str());
      if (error) {
        std::fprintf(stderr, "qxgf: --browser: %s\n", to_utf8(error).c_str());
        gfHostFreeText(control, error);
        release_control(control, db);
        return 1;
      }
    }
    int made = write_page(control, out);
    release_control(control, db);
    return made;
  }
  int answer = gfHostHtmlForm(control, widen(action), browser ? &agent : nullptr, (int32_t)rows[0], (int32_t)rows[1],
                              (int)columns[0], (int)columns[1], &page);
  release_control(control, db);
  if (answer != 0) {
    std::fprintf(stderr,
                 "qxgf: no form was made (%d): a graph, nested, OLE or rich-text Gridform, one without named "
                 "objects, an htmlgen object name that is not an identifier or names a global of the page's script, or no layout for it\n",
                 answer);
    return 1;
  }
  std::string document = "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=\"utf-8\"><TITLE>" + title_text(argv[2]) +
                         "</TITLE></HEAD>\r\n<BODY>\r\n" + to_utf8(page.c_str()) + "</BODY></HTML>\r\n";
  QxOutput* file = qx_output_open(out, nullptr);
  if (file) qx_output_write(file, document.data(), document.size());
  if (file && qx_output_commit(file)) return 0;
  std::fprintf(stderr, "qxgf: cannot write %s\n", qx_output_error());
  return 1;
}
