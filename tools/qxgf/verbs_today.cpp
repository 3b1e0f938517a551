/* verbs_today.cpp - the Today screen verb:
 *   qxgf today --registry FILE --item NAME [--script SCRIPT] --png OUT.png
 *                       build the Today item NAME of the registry file FILE on a headless
 *                       Today screen, print what it paints, writes to the registry and
 *                       starts, play the script's messages to it (docs/today.md) and save
 *                       the item as PNG
 * The Today screen answers the colour query with its theme text colour and draws its
 * watermark as one colour. It carries no messages between processes: what an application
 * would send the item (WM_COPYDATA, 0x437), the script sends. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <string>
#include <vector>

#include "host.h"
#include "device_lib.h"

namespace {

constexpr COLORREF kThemeText = RGB(0, 0, 0);           /* the theme's text colour */
constexpr COLORREF kWatermark = RGB(224, 232, 248);     /* the watermark's colour */

std::string utf8(LPCWSTR text) {
  int n = qx_utf16_to_utf8(text, nullptr, 0);
  std::string out(size_t(n > 0 ? n : 0) + 1, '\0');
  qx_utf16_to_utf8(text, out.data(), int(out.size()));
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

std::u16string utf16(const std::string& text) {
  int n = qx_utf8_to_utf16(text.c_str(), nullptr, 0);
  std::u16string out(size_t(n > 0 ? n : 0) + 1, u'\0');
  qx_utf8_to_utf16(text.c_str(), out.data(), int(out.size()));
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

/* A registry write: texts in double quotes, numbers in hexadecimal, other data as bytes. */
void print_write(LPCWSTR key, LPCWSTR value, DWORD type, const BYTE* data, DWORD size, void*) {
  std::printf("write %s \"%s\" ", utf8(key).c_str(), utf8(value).c_str());
  if (type == REG_SZ) {
    std::u16string text;
    for (DWORD i = 0; i + 1 < size; i += 2) {
      char16_t c = char16_t(data[i] | data[i + 1] << 8);
      if (!c) break;
      text += c;
    }
    std::printf("REG_SZ \"%s\"\n", utf8(text.c_str()).c_str());
  } else if (type == REG_DWORD && size == 4) {
    std::printf("REG_DWORD 0x%08x\n", unsigned(data[0] | data[1] << 8 | data[2] << 16 | unsigned(data[3]) << 24));
  } else {
    std::printf("type %u:", unsigned(type));
    for (DWORD i = 0; i < size; i++) std::printf(" %02x", data[i]);
    std::printf("\n");
  }
}

void print_start(LPCWSTR application, LPCWSTR commandLine, void*) {
  std::printf("start %s \"%s\"\n", utf8(application).c_str(), utf8(commandLine).c_str());
}

/* Paints what is invalid and prints the drawing calls, with the screen's part in them. */
void print_paint(QxTodayScreen* screen, HWND window) {
  if (!IsWindow(window)) return;
  int queries = qx_today_color_queries(screen), watermarks = qx_today_watermarks(screen);
  qx_pump();
  UpdateWindow(window);
  int count = qx_window_call_count(window);
  if (count == 0) return;
  std::printf("paint (text colour asked %d, watermark %d):\n", qx_today_color_queries(screen) - queries,
              qx_today_watermarks(screen) - watermarks);
  for (int i = 0; i < count; i++) std::printf("  %s\n", utf8(qx_window_call(window, i)).c_str());
  qx_window_calls_clear(window);
}

/* The words of a script line, read as an input string stream reads them with >>: white
 * space is skipped, a read that finds nothing fails, a number without digits reads as 0 and
 * one out of range as the nearest limit, both failing; once a read has failed or reached
 * the end of the line, every later read fails and leaves its target as it was. */
class Words {
 public:
  explicit Words(const std::string& line) : line_(line) {}
  explicit operator bool() const { return !failed_; }

  Words& operator>>(std::string& word) {
    if (!start()) return *this;
    size_t first = at_;
    while (at_ < line_.size() && !space(line_[at_])) at_++;
    word.assign(line_, first, at_ - first);
    ended_ = at_ == line_.size();
    return *this;
  }
  Words& operator>>(long& number) {
    if (start()) number = read_number();
    return *this;
  }
  Words& operator>>(int& number) {
    if (!start()) return *this;
    long wide = read_number();
    if (wide < INT_MIN || wide > INT_MAX) failed_ = true;
    number = wide < INT_MIN ? INT_MIN : wide > INT_MAX ? INT_MAX : int(wide);
    return *this;
  }
  /* The rest of the line after white space; "" when nothing is left or a read failed. */
  std::string rest() {
    while (at_ < line_.size() && space(line_[at_])) at_++;
    if (failed_ || ended_ || at_ == line_.size()) return failed_ = ended_ = true, std::string();
    std::string text = line_.substr(at_);
    at_ = line_.size();
    ended_ = true;
    return text;
  }

 private:
  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  /* Skips white space before a read; false, failing, when the read cannot start. */
  bool start() {
    if (!failed_ && !ended_)
      while (at_ < line_.size() && space(line_[at_])) at_++;
    if (failed_ || ended_ || at_ == line_.size()) return failed_ = ended_ = true, false;
    return true;
  }
  long read_number() {
    bool negative = line_[at_] == '-';
    if (line_[at_] == '-' || line_[at_] == '+') at_++;
    unsigned long magnitude = 0;
    bool digits = false, over = false;
    unsigned long limit = negative ? (unsigned long)LONG_MAX + 1 : (unsigned long)LONG_MAX;
    for (; at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9'; at_++) {
      digits = true;
      unsigned d = unsigned(line_[at_] - '0');
      if (over || magnitude > (limit - d) / 10) over = true;
      else magnitude = magnitude * 10 + d;
    }
    ended_ = at_ == line_.size();
    if (!digits) return failed_ = true, 0;
    if (over) return failed_ = true, negative ? LONG_MIN : LONG_MAX;
    return negative ? (magnitude == (unsigned long)LONG_MAX + 1 ? LONG_MIN : -long(magnitude)) : long(magnitude);
  }

  const std::string& line_;
  size_t at_ = 0;
  bool failed_ = false, ended_ = false;
};

/* Plays one step of the script; false, with why, for a step that cannot be played. */
bool play(QxTodayScreen* screen, HWND window, const std::string& line, std::string& why) {
  Words words(line);
  std::string step;
  words >> step;
  if (step != "destroy" && !IsWindow(window)) return why = "the item's window is gone", false;
  if (step == "tap") {
    int x = 10, y = 10;
    words >> x >> y;
    SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    qx_pump();
  } else if (step == "copydata") {
    long id = -1;
    std::string kind;
    if (!(words >> id >> kind) || id < 0) return why = "copydata needs an identifier and text or number", false;
    std::vector<uint8_t> data;
    if (kind == "text") {
      std::string rest = words.rest();
      std::u16string text = utf16(rest);
      data.assign(reinterpret_cast<const uint8_t*>(text.c_str()),
                  reinterpret_cast<const uint8_t*>(text.c_str() + text.size() + 1));
    } else if (kind == "number") {
      std::string number;
      words >> number;
      char* end = nullptr;
      unsigned long value = std::strtoul(number.c_str(), &end, 0);
      if (number.empty() || *end || value > 0xFFFFFFFFul) return why = "not a 32-bit number: " + number, false;
      for (int i = 0; i < 4; i++) data.push_back(uint8_t(value >> (8 * i)));
    } else {
      return why = "copydata takes text or number, not " + kind, false;
    }
    COPYDATASTRUCT cds{UINT_PTR(id), DWORD(data.size()), data.data()};
    std::printf("copydata %ld: %ld\n", id, long(SendMessageW(window, WM_COPYDATA, 0, LPARAM(&cds))));
  } else if (step == "save") {
    std::printf("save: %ld\n", long(SendMessageW(window, WM_USER + 55, 0, 0)));
  } else if (step == "refresh") {
    LRESULT answer = qx_today_refresh(screen, window);
    std::printf("refresh: %ld, height %u\n", long(answer), unsigned(qx_today_item(screen, window)->cyp));
  } else if (step == "clearcache") {
    std::printf("clearcache: %ld\n", long(SendMessageW(window, WM_TODAYCUSTOM_CLEARCACHE, 0, 0)));
  } else if (step == "destroy") {
    if (IsWindow(window)) DestroyWindow(window);
    std::printf("destroyed\n");
  } else {
    return why = "unknown step " + step, false;
  }
  std::string extra;
  if (step != "tap" && (words >> extra) && step != "copydata") return why = "unexpected word " + extra, false;
  return true;
}

}  // namespace

int qxgf_today(int argc, char** argv) {
  const char *registryFile = nullptr, *itemName = nullptr, *script = nullptr, *png = nullptr;
  struct Flag {
    const char* name;
    const char** value;
  } const flags[] = {{"--registry", &registryFile}, {"--item", &itemName}, {"--script", &script}, {"--png", &png}};
  for (int i = 2; i < argc; i++) {
    const Flag* flag = nullptr;
    for (const Flag& f : flags)
      if (!std::strcmp(argv[i], f.name)) flag = &f;
    if (!flag) return unknown_word(argv[i]), QXGF_USAGE;
    if (!(*flag->value = flag_operand(argc, argv, &i))) return QXGF_USAGE;
  }
  if (!registryFile || !itemName || !png) return usage_error("--registry, --item and --png are needed"), QXGF_USAGE;
  std::vector<std::string> steps;
  if (script) {
    LineReader in(script);
    if (!in.is_open()) return std::fprintf(stderr, "qxgf: cannot read %s\n", script), 1;
    for (std::string line; in.next(&line);) steps.push_back(line);
  }
  if (!qx_registry_use_file(registryFile)) return std::fprintf(stderr, "qxgf: %s\n", qx_registry_error()), 1;

  qx_registry_set_observer(print_write, nullptr);
  qx_process_set_observer(print_start, nullptr);
  QxTodayScreen* screen = qx_today_open(kThemeText, kWatermark);
  int status = 0;
  char error[512] = "";
  HWND window = screen ? qx_today_add_item(screen, utf16(itemName).c_str(), error, sizeof error) : nullptr;
  if (!screen) {
    std::fprintf(stderr, "qxgf: the Today screen cannot be made\n");
    status = 1;
  } else if (!window) {
    std::fprintf(stderr, "qxgf: %s\n", *error ? error : ("the item " + std::string(itemName) + " made no window (not enabled)").c_str());
    status = 1;
  } else {
    RECT r;
    GetClientRect(window, &r);
    std::printf("item %s: window %ldx%ld\n", itemName, long(r.right), long(r.bottom));
    qx_window_log(window, TRUE);
    InvalidateRect(window, nullptr, TRUE);
    print_paint(screen, window);
    for (size_t n = 0; n < steps.size() && status == 0; n++) {
      std::string line = steps[n];
      if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
      std::string why;
      if (!play(screen, window, line, why)) {
        std::fprintf(stderr, "qxgf: %s:%zu: %s\n", script, n + 1, why.c_str());
        status = 1;
      }
      print_paint(screen, window);
    }
    HWND shown = IsWindow(window) ? window : qx_today_window(screen);
    if (status == 0 && !qx_window_save_png(shown, png)) {
      std::fprintf(stderr, "qxgf: %s\n", qx_output_error());
      status = 1;
    }
  }
  qx_today_close(screen);
  qx_registry_set_observer(nullptr, nullptr);
  qx_process_set_observer(nullptr, nullptr);
  return status;
}
