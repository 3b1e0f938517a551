/* bench_html.cpp - the HTML page of a tabular Gridform of n rows x 10 columns (texts, whole
 * numbers "#,##0", decimals "#,##0.00", dates "yyyy-mm-dd"; one name in seven holds "<", "&"
 * and a quote) through gfGenerateHtmlPage, the page of DATA.HTML, against a plain writer of
 * the same markup and escapes into one std::u16string: the same rows (read from the same
 * SQLite file before the clock starts, as the Gridform's retrieve is not timed). The column
 * widths are the table layout's answer, not the writer's: the plain writer takes the engine's
 * width row as it stands. The two pages are compared character for character. Counters:
 * seconds of each, their ratio, the page's characters, and the peak resident memory each
 * added over what the process held before it (VmHWM after a reset of the mark). From the
 * second repetition on both reuse memory they freed (the engine's heaps keep large blocks,
 * the plain writer's allocator is told to keep its heap). */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "html/html.h"
#include "model/events.h"
#include "qxce.h"

namespace {

using Clock = std::chrono::steady_clock;

/* Ten columns; the kinds repeat text, whole number, decimal, date, text... */
constexpr int kColumns = 10;
enum Kind { kText, kWhole, kDecimal, kDate };
constexpr Kind kKinds[kColumns] = {kWhole, kText, kWhole, kDecimal, kDate, kText, kWhole, kDecimal, kText, kDecimal};

std::u16string page_definition() {
  std::u16string s =
      u"release 9;\n"
      u"gridform(units=1 processing=0)\n"
      u"header(height=18)\nsummary(height=0)\nfooter(height=0)\ndetail(height=14)\ntable(";
  std::u16string objects;
  for (int i = 0; i < kColumns; i++) {
    std::string n = std::to_string(i);
    std::string x = std::to_string(4 + i * 64);
    const char* type = kKinds[i] == kText      ? "char(40)"
                       : kKinds[i] == kWhole   ? "long"
                       : kKinds[i] == kDecimal ? "decimal(2)"
                                               : "date";
    const char* format = kKinds[i] == kText      ? "[general]"
                         : kKinds[i] == kWhole   ? "#,##0"
                         : kKinds[i] == kDecimal ? "#,##0.00"
                                                 : "yyyy-mm-dd";
    std::string column = " column=(type=" + std::string(type) + " name=c" + n + " dbname=\"c" + n + "\")\n";
    std::string text = "text(band=header text=\"Column " + n + "\" x=\"" + x +
                       "\" y=\"2\" width=\"60\" height=\"14\" font.face=\"Arial\" font.height=\"-8\")\n";
    std::string field = "column(band=detail id=" + std::to_string(i + 1) + " x=\"" + x +
                        "\" y=\"1\" width=\"60\" height=\"12\" format=\"" + format +
                        "\" font.face=\"Arial\" font.height=\"-8\")\n";
    s.append(column.begin(), column.end());
    objects.append(text.begin(), text.end());
    objects.append(field.begin(), field.end());
  }
  s += u" retrieve=\"select c0, c1, c2, c3, c4, c5, c6, c7, c8, c9 from page order by c0\")\n";
  return s + objects;
}

/* The database of one run: a name of the process's own, since a run removes and makes its
 * file again, and a second run at the same time (benchmarks under valgrind run long) would
 * otherwise let the engine read a file being made, while the plain writer read the whole one. */
std::string page_database(int n) {
  std::string path = "/tmp/qx_bench_html_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".db";
  bench_make_sqlite(path,
                    "create table page (c0 integer, c1 text, c2 integer, c3 real, c4 text, c5 text, c6 integer,"
                    " c7 real, c8 text, c9 real)",
                    "insert into page values (?,?,?,?,?,?,?,?,?,?)", n, [](sqlite3_stmt* ins, int id) {
                      int i = id - 1;
                      sqlite3_bind_int(ins, 1, id);
                      std::string name = i % 7 == 0 ? "Smith & \"Sons\" <" + std::to_string(i % 97) + ">"
                                                    : "Customer " + std::to_string(i % 997);
                      sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                      sqlite3_bind_int(ins, 3, i % 50 * 1000 + 1);
                      sqlite3_bind_double(ins, 4, (i % 1000) * 1.25);
                      char day[16];
                      std::snprintf(day, sizeof day, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
                      sqlite3_bind_text(ins, 5, day, -1, SQLITE_TRANSIENT);
                      std::string city = i % 3 == 0 ? "Montr\xc3\xa9" "al" : "Springfield";
                      sqlite3_bind_text(ins, 6, city.c_str(), -1, SQLITE_TRANSIENT);
                      sqlite3_bind_int(ins, 7, i % 9);
                      sqlite3_bind_double(ins, 8, i % 400 * 2.5 + 0.75);
                      std::string note = "Note " + std::to_string(i % 31);
                      sqlite3_bind_text(ins, 9, note.c_str(), -1, SQLITE_TRANSIENT);
                      sqlite3_bind_double(ins, 10, (i % 12345) * 10.5);
                    });
  return path;
}

/* One row as the plain writer gets it: the texts as stored, the numbers as numbers. */
struct PageRow {
  std::u16string text[kColumns];
  long long whole[kColumns];
  double number[kColumns];
};

std::u16string utf16(const unsigned char* s) {
  std::u16string out;
  for (; *s; s++) {
    if (*s < 0x80) out.push_back(*s);
    else {                               /* two-byte sequences only: the data holds no more */
      out.push_back((char16_t)(((s[0] & 0x1F) << 6) | (s[1] & 0x3F)));
      s++;
    }
  }
  return out;
}

std::vector<PageRow> read_rows(const std::string& database) {
  std::vector<PageRow> rows;
  sqlite3* db = nullptr;
  sqlite3_open(database.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select * from page order by c0", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    PageRow row{};
    for (int c = 0; c < kColumns; c++) {
      if (kKinds[c] == kText || kKinds[c] == kDate) row.text[c] = utf16(sqlite3_column_text(st, c));
      row.whole[c] = sqlite3_column_int64(st, c);
      row.number[c] = sqlite3_column_double(st, c);
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

/* ---- The plain writer ---------------------------------------------------------------------- */

/* Element text: the markup characters and the quotes as entities. */
void append_escaped(std::u16string* out, const std::u16string& text) {
  for (char16_t c : text) {
    switch (c) {
      case u'&': *out += u"&amp;"; break;
      case u'<': *out += u"&lt;"; break;
      case u'>': *out += u"&gt;"; break;
      case u'"': *out += u"&quot;"; break;
      default: out->push_back(c);
    }
  }
}

[[gnu::noinline]] std::u16string plain_page(const std::vector<PageRow>& rows, const std::u16string& widths) {
  std::u16string out;
  out.reserve(rows.size() * 240 + 4096);   /* about the page's size: one block, no copies */
  out += u"<title></title>\r\n<TABLE WIDTH=";
  out += widths;                           /* the table's width, then the width row */
  out += u"<TR>\r\n";
  for (int c = 0; c < kColumns; c++) {
    out += u"    <TH ALIGN=left>Column ";
    append_grouped(&out, c);
    out += u"</TH>\r\n";
  }
  out += u"</TR>\r\n";
  for (const PageRow& row : rows) {
    out += u"<TR>\r\n";
    for (int c = 0; c < kColumns; c++) {
      out += u"    <TD>";
      switch (kKinds[c]) {
        case kText: append_escaped(&out, row.text[c]); break;
        case kWhole: append_grouped(&out, row.whole[c]); break;
        case kDecimal: append_money(&out, row.number[c]); break;
        case kDate: out += row.text[c]; break;
      }
      out += u"</TD>\r\n";
    }
    out += u"</TR>\r\n";
  }
  out += u"</TABLE>\r\n";
  return out;
}

/* What the table layout decided: from the table's width to the end of the width row. */
std::u16string widths_of(const std::u16string& page) {
  const std::u16string table = u"<TABLE WIDTH=";
  size_t start = page.find(table);
  size_t end = start == std::u16string::npos ? start : page.find(u"</TR>\r\n", start);
  if (end == std::u16string::npos) return u"";
  start += table.size();
  return page.substr(start, end + 7 - start);
}

/* ---- Peak memory -------------------------------------------------------------------------- */

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
  return -1;
}

/* Resets the peak mark to what the process holds now and answers that (KB). */
long reset_peak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return status_kb("VmRSS:");
}

void BM_HtmlPage(benchmark::State& state) {
  /* The plain writer's allocator keeps what it frees below 32 MB for the next repetition,
     as the engine's heaps keep theirs: left to itself, glibc maps a block as large as the
     last one it unmapped afresh each time (its threshold only moves past blocks freed), so
     whether the reference reused its pages hung on what the engine happened to free. */
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  const int n = (int)state.range(0);
  const std::string database = page_database(n);
  const std::vector<PageRow> data = read_rows(database);
  const std::u16string definition = page_definition();
  for (auto _ : state) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(definition.c_str(), error, nullptr);
    if (!control) {
      state.SkipWithError("the Gridform did not compile");
      break;
    }
    std::u16string wide(database.begin(), database.end());
    bench_connect_sqlite(control, wide.c_str());
    gfAttachControl(control, nullptr);
    if (gfRetrieveRows(control, 1, nullptr) != n) {
      gfFree(control);
      state.SkipWithError("the retrieve failed");
      break;
    }
    WCHAR* head = nullptr;
    WCHAR* body = nullptr;
    int32_t head_capacity = 0, head_length = 0, body_capacity = 0, body_length = 0;
    long before = reset_peak();
    auto start = Clock::now();
    int answer = gfGenerateHtmlPage(control, 0, 0, control->heap, 0, &head, &head_capacity, &head_length, &body,
                                    &body_capacity, &body_length);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long engine_kb = status_kb("VmHWM:") - before;
    std::u16string page;
    if (answer == 0 && !gfTextFailed(head_capacity) && !gfTextFailed(body_capacity)) {
      page.assign(head, (size_t)head_length);
      page.append(body, (size_t)body_length);
    }
    if (head) vm_mem_free(control->heap, head);
    if (body) vm_mem_free(control->heap, body);
    gfFree(control);
    if (page.empty()) {
      state.SkipWithError("the page was not made");
      break;
    }
    std::u16string widths = widths_of(page);

    before = reset_peak();
    start = Clock::now();
    std::u16string plain = plain_page(data, widths);
    double plain_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long plain_kb = status_kb("VmHWM:") - before;

    if (plain != page) {
      size_t at = 0;
      while (at < plain.size() && at < page.size() && plain[at] == page[at]) at++;
      std::string near(page.begin() + (long)at, page.begin() + (long)std::min(page.size(), at + 60));
      std::fprintf(stderr, "first difference at %zu: engine \"%s\"\n", at, near.c_str());
      state.SkipWithError("the plain writer's page differs from the engine's");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters["plain_seconds"] = plain_seconds;
    state.counters["ratio"] = seconds / plain_seconds;
    state.counters["chars"] = (double)page.size();
    state.counters["peak_kb"] = (double)engine_kb;
    state.counters["plain_peak_kb"] = (double)plain_kb;
  }
  std::remove(database.c_str());
}

}  // namespace

BENCHMARK(BM_HtmlPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
