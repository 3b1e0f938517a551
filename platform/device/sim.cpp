/* sim.cpp - the simulated SIM card behind the SIM functions of "cellcore.dll": phone books
 * per location kept in a text file that is read once when the card is inserted (every read
 * of it bounded: it is outside input) and rewritten whole at each change. */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "simulated.h"

namespace {

constexpr long kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 4096;
constexpr DWORD kLocations[] = {QX_SIM_BOOK_EMERGENCY, QX_SIM_BOOK_FIXED, QX_SIM_BOOK_LAST_DIALED,
                                QX_SIM_BOOK_OWN, QX_SIM_BOOK_SIM, QX_SIM_BOOK_EMERGENCY_LAST};

struct Entry {
  std::u16string address, text;
  DWORD address_type = 0, plan = 0;
};
struct Book {
  DWORD total = 0;
  std::map<DWORD, Entry> entries;   /* by position, from 1 */
};
using Books = std::map<DWORD, Book>;

struct Card {
  std::mutex lock;
  bool inserted = false;
  std::string path;                 /* empty: kept in memory only */
  Books books;
  std::map<uintptr_t, int> handles;
  uintptr_t next_handle = 0x5150;
  unsigned failing = 0;
};

Card& card() {
  static auto* c = new Card;
  return *c;
}

bool is_location(DWORD location) {
  for (DWORD l : kLocations)
    if (l == location) return true;
  return false;
}

/* ---- The file: "book LOCATION TOTAL" and "entry LOCATION POSITION "ADDRESS" "TEXT" [TYPE
 * [PLAN]]" lines; blanks separate words, a word in double quotes may hold blanks ("" is a
 * quote), "#" starts a comment. */

/* The words of a line; false for a quote not closed. */
bool split(const std::string& line, std::vector<std::string>* words, std::vector<bool>* quoted) {
  size_t p = 0;
  while (true) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) p++;
    if (p >= line.size() || line[p] == '#') return true;
    std::string word;
    bool q = line[p] == '"';
    if (q) {
      for (p++;; p++) {
        if (p >= line.size()) return false;
        if (line[p] == '"') {
          if (p + 1 < line.size() && line[p + 1] == '"') {
            word += '"';
            p++;
            continue;
          }
          p++;
          break;
        }
        word += line[p];
      }
    } else {
      while (p < line.size() && line[p] != ' ' && line[p] != '\t' && line[p] != '\r') word += line[p++];
    }
    words->push_back(word);
    quoted->push_back(q);
  }
}

/* A whole number of at most 9 digits; false for anything else. */
bool number(const std::string& word, DWORD* out) {
  if (word.empty() || word.size() > 9) return false;
  DWORD n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (DWORD)(c - '0');
  }
  *out = n;
  return true;
}

/* UTF-8 text of at most QX_SIM_TEXT_CHARS - 1 UTF-16 units. */
bool text16(const std::string& word, std::u16string* out) {
  WCHAR buf[QX_SIM_TEXT_CHARS];
  int n = qx_utf8_to_utf16(word.c_str(), buf, QX_SIM_TEXT_CHARS);
  if (n < 0) return false;
  out->assign(buf, (size_t)n);
  return true;
}

/* UTF-8 text as the file writes it: in double quotes, a quote doubled. */
std::string quote_utf8(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string quote(const std::u16string& text) {
  std::string utf8(text.size() * 3 + 1, '\0');
  int n = qx_utf16_to_utf8(text.c_str(), utf8.data(), (int)utf8.size());
  utf8.resize(n < 0 ? 0 : (size_t)n);
  return quote_utf8(utf8);
}

const char kOpenQuote[] = "a quote is not closed";

/* One record into books; an empty string when it fits, else why not. */
std::string parse_line(const std::string& line, Books* books) {
  std::vector<std::string> w;
  std::vector<bool> q;
  if (!split(line, &w, &q)) return kOpenQuote;
  if (w.empty()) return "";
  DWORD location = 0, n = 0;
  if (q[0] || (w[0] != "book" && w[0] != "entry")) return "not a book or entry line";
  if (w.size() < 3 || q[1] || q[2] || !number(w[1], &location) || !number(w[2], &n))
    return "a location and a number are expected";
  if (!is_location(location)) return "no phone book at location " + w[1];
  if (w[0] == "book") {
    if (w.size() != 3) return "a book line has a location and a total";
    if (n < 1 || n > QX_SIM_MAX_POSITIONS) return "a book has 1 to 1000 positions";
    if (books->count(location)) return "a second book at location " + w[1];
    (*books)[location].total = n;
    return "";
  }
  auto book = books->find(location);
  if (book == books->end()) return "an entry before the book of its location";
  if (n < 1 || n > book->second.total) return "position " + w[2] + " is outside its book";
  if (book->second.entries.count(n)) return "a second entry at position " + w[2];
  if (w.size() < 5 || w.size() > 7 || !q[3] || !q[4]) return "an entry has a quoted address and text";
  if (w[3].find('\0') != std::string::npos || w[4].find('\0') != std::string::npos)
    return "a text holds a zero byte";   /* the card's texts end at their first zero */
  Entry e;
  if (!text16(w[3], &e.address) || !text16(w[4], &e.text)) return "a text longer than 255 characters";
  if (quote(e.address) != quote_utf8(w[3]) || quote(e.text) != quote_utf8(w[4])) return "a text is not UTF-8";
  if ((w.size() > 5 && (q[5] || !number(w[5], &e.address_type))) || (w.size() > 6 && (q[6] || !number(w[6], &e.plan))))
    return "the address type and numbering plan are whole numbers";
  book->second.entries[n] = e;
  return "";
}

/* Reads the card's file; false after a message on standard error. A missing file is an
 * empty card; a folder, device or pipe is refused (a read of it need not end). */
bool load(const std::string& path, Books* books) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;   /* no file yet */
  if (!S_ISREG(st.st_mode)) return std::fprintf(stderr, "%s: not a file\n", path.c_str()), false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::fprintf(stderr, "%s: cannot be read\n", path.c_str()), false;
  std::string data(kMaxFileBytes + 1, '\0');
  size_t got = std::fread(data.data(), 1, data.size(), f);
  bool error = std::ferror(f);
  std::fclose(f);
  if (error) return std::fprintf(stderr, "%s: cannot be read\n", path.c_str()), false;
  if (got > (size_t)kMaxFileBytes) return std::fprintf(stderr, "%s: larger than 1 MiB\n", path.c_str()), false;
  data.resize(got);
  int line_number = 1;
  for (size_t start = 0; start < data.size();) {
    /* A record is a line, or several where a quoted text holds line ends (a text written
     * with one reads back as it was). */
    int first = line_number;
    size_t end = start;
    std::string why;
    do {
      end = data.find('\n', end);
      if (end == std::string::npos) end = data.size();
      if (end - start > kMaxLineBytes)
        return std::fprintf(stderr, "%s: line %d: longer than 4096 bytes\n", path.c_str(), first), false;
      why = parse_line(data.substr(start, end - start), books);
      if (end < data.size()) line_number++;
    } while (why == kOpenQuote && end++ < data.size());
    if (!why.empty()) return std::fprintf(stderr, "%s: line %d: %s\n", path.c_str(), first, why.c_str()), false;
    start = end + 1;
  }
  return true;
}

/* Writes books to the card's file through a temporary beside it; true when it is there. */
bool save(const std::string& path, const Books& books) {
  if (path.empty()) return true;
  std::string text = "# SIM phone books: book LOCATION TOTAL, entry LOCATION POSITION \"ADDRESS\" \"TEXT\" TYPE PLAN\n";
  for (const auto& [location, book] : books) {
    text += "book " + std::to_string(location) + " " + std::to_string(book.total) + "\n";
    for (const auto& [position, e] : book.entries)
      text += "entry " + std::to_string(location) + " " + std::to_string(position) + " " + quote(e.address) + " " +
              quote(e.text) + " " + std::to_string(e.address_type) + " " + std::to_string(e.plan) + "\n";
  }
  std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

/* ---- The functions ------------------------------------------------------------------------ */

bool live(HANDLE sim) { return card().handles.count(reinterpret_cast<uintptr_t>(sim)) != 0; }
bool fails(unsigned fn) { return (card().failing & fn) != 0; }

/* A zero-terminated field of QX_SIM_TEXT_CHARS units; false when it has no zero. */
bool field(const WCHAR* f, std::u16string* out) {
  for (int i = 0; i < QX_SIM_TEXT_CHARS; i++)
    if (!f[i]) return out->assign(f, (size_t)i), true;
  return false;
}

HRESULT SimInitialize(DWORD, void*, DWORD, HANDLE* out) {
  std::lock_guard<std::mutex> hold(card().lock);
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!card().inserted || fails(QX_SIM_FN_INITIALIZE)) return E_FAIL;
  uintptr_t h = card().next_handle++;
  card().handles[h] = 1;
  *out = reinterpret_cast<HANDLE>(h);
  return S_OK;
}

HRESULT SimDeinitialize(HANDLE sim) {
  std::lock_guard<std::mutex> hold(card().lock);
  if (fails(QX_SIM_FN_DEINITIALIZE)) return E_FAIL;
  return card().handles.erase(reinterpret_cast<uintptr_t>(sim)) ? S_OK : E_FAIL;
}

HRESULT SimGetPhonebookStatus(HANDLE sim, DWORD location, DWORD* used, DWORD* total) {
  std::lock_guard<std::mutex> hold(card().lock);
  if (!live(sim) || fails(QX_SIM_FN_STATUS)) return E_FAIL;
  if (!is_location(location) || !used || !total) return E_INVALIDARG;
  auto book = card().books.find(location);
  *used = book == card().books.end() ? 0 : (DWORD)book->second.entries.size();
  *total = book == card().books.end() ? 0 : book->second.total;
  return S_OK;
}

HRESULT SimReadPhonebookEntry(HANDLE sim, DWORD location, DWORD index, SIMPHONEBOOKENTRY* out) {
  std::lock_guard<std::mutex> hold(card().lock);
  if (!live(sim) || fails(QX_SIM_FN_READ)) return E_FAIL;
  if (!is_location(location) || !out || out->size != sizeof(SIMPHONEBOOKENTRY)) return E_INVALIDARG;
  auto book = card().books.find(location);
  if (book == card().books.end()) return E_FAIL;
  auto e = book->second.entries.find(index);
  if (e == book->second.entries.end()) return E_FAIL;
  out->params = QX_SIM_PARAM_ALL;
  memset(out->address, 0, sizeof out->address);
  memset(out->text, 0, sizeof out->text);
  memcpy(out->address, e->second.address.data(), e->second.address.size() * sizeof(WCHAR));
  memcpy(out->text, e->second.text.data(), e->second.text.size() * sizeof(WCHAR));
  out->address_type = e->second.address_type;
  out->plan = e->second.plan;
  return S_OK;
}

/* Stores e at position of location into a copy of the books and writes the file; the card
 * takes the copy only when the file was written. */
HRESULT store(DWORD location, DWORD position, const Entry& e) {
  Books books = card().books;
  Book& book = books[location];
  if (position < 1 || position > book.total) return E_INVALIDARG;
  if (e.address.empty() && e.text.empty()) book.entries.erase(position);
  else book.entries[position] = e;
  if (!save(card().path, books)) return E_FAIL;
  card().books.swap(books);
  return S_OK;
}

HRESULT SimWritePhonebookEntry(HANDLE sim, DWORD location, DWORD index, const SIMPHONEBOOKENTRY* in) {
  std::lock_guard<std::mutex> hold(card().lock);
  if (!live(sim) || fails(QX_SIM_FN_WRITE)) return E_FAIL;
  if (!is_location(location) || !in || in->size != sizeof(SIMPHONEBOOKENTRY)) return E_INVALIDARG;
  if (!card().books.count(location)) return E_INVALIDARG;
  Entry e;
  auto old = card().books[location].entries.find(index);
  if (old != card().books[location].entries.end()) e = old->second;
  if ((in->params & QX_SIM_PARAM_ADDRESS) && !field(in->address, &e.address)) return E_INVALIDARG;
  if ((in->params & QX_SIM_PARAM_TEXT) && !field(in->text, &e.text)) return E_INVALIDARG;
  if (in->params & QX_SIM_PARAM_ADDRESS_TYPE) e.address_type = in->address_type;
  if (in->params & QX_SIM_PARAM_PLAN) e.plan = in->plan;
  try {
    return store(location, index, e);
  } catch (...) {
    return E_FAIL;
  }
}

const qxdev::SimulatedFn kFunctions[] = {
    {QX_SIM_FN_INITIALIZE, u"cellcore.dll", u"SimInitialize", qxdev::as_proc(&SimInitialize)},
    {QX_SIM_FN_DEINITIALIZE, u"cellcore.dll", u"SimDeinitialize", qxdev::as_proc(&SimDeinitialize)},
    {QX_SIM_FN_STATUS, u"cellcore.dll", u"SimGetPhonebookStatus", qxdev::as_proc(&SimGetPhonebookStatus)},
    {QX_SIM_FN_READ, u"cellcore.dll", u"SimReadPhonebookEntry", qxdev::as_proc(&SimReadPhonebookEntry)},
    {QX_SIM_FN_WRITE, u"cellcore.dll", u"SimWritePhonebookEntry", qxdev::as_proc(&SimWritePhonebookEntry)},
};

/* A text argument as a field's text; false when NULL-free text is too long. */
bool arg_text(const WCHAR* text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; text && text[i]; i++) {
    if (i == QX_SIM_TEXT_CHARS - 1) return false;
    *out += text[i];
  }
  return true;
}

}  // namespace

int qx_sim_open(const char* path) {
  Books books;
  std::string p = path ? path : "";
  try {
    if (!p.empty() && !load(p, &books)) return -1;
  } catch (...) {
    std::fprintf(stderr, "%s: no memory to read it\n", p.c_str());
    return -1;
  }
  std::lock_guard<std::mutex> hold(card().lock);
  card().inserted = true;
  card().path = p;
  card().books.swap(books);
  return 0;
}

void qx_sim_close(void) {
  std::lock_guard<std::mutex> hold(card().lock);
  card().inserted = false;
  card().path.clear();
  card().books.clear();
}

int qx_sim_set_book(DWORD location, DWORD total) {
  std::lock_guard<std::mutex> hold(card().lock);
  if (!card().inserted || !is_location(location) || total < 1 || total > QX_SIM_MAX_POSITIONS) return -1;
  try {
    Books books = card().books;
    Book& book = books[location];
    book.total = total;
    book.entries.erase(book.entries.upper_bound(total), book.entries.end());
    if (!save(card().path, books)) return -1;
    card().books.swap(books);
    return 0;
  } catch (...) {   /* no memory: the card keeps what it had */
    return -1;
  }
}

int qx_sim_put(DWORD location, DWORD position, const WCHAR* address, const WCHAR* text, DWORD address_type,
               DWORD plan) {
  std::lock_guard<std::mutex> hold(card().lock);
  Entry e;
  e.address_type = address_type;
  e.plan = plan;
  if (!card().inserted || !is_location(location) || !card().books.count(location) || !arg_text(address, &e.address) ||
      !arg_text(text, &e.text))
    return -1;
  try {
    return store(location, position, e) == S_OK ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

void qx_sim_install(unsigned functions) {
  qxdev::install_simulated(kFunctions, functions);
  std::lock_guard<std::mutex> hold(card().lock);
  card().failing = 0;
}

void qx_sim_fail(unsigned functions) {
  std::lock_guard<std::mutex> hold(card().lock);
  card().failing = functions;
}

int qx_sim_open_handles(void) {
  std::lock_guard<std::mutex> hold(card().lock);
  return (int)card().handles.size();
}
