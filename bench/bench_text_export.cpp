/* bench_text_export.cpp - the text export of the print benchmark's grouped sales report (n rows
 * of six formatted columns in 100 groups, group headers and trailers, summary and footer)
 * through gfSaveAsAsciiOf, against a plain writer of the same text: the same rows (read from
 * the same SQLite file before the clock starts, as the report's retrieve is not timed) and
 * formats, written into one std::u16string and then to a file. The two files are compared
 * byte for byte. Counters: seconds of each, their ratio. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_sales.h"
#include "bench_support.h"
#include "html/tabletarget.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SaleRow {
  int id, grp, qty;
  std::u16string name, day;
  double amount;
};

std::vector<SaleRow> read_rows(const std::string& database) {
  std::vector<SaleRow> rows;
  sqlite3* db = nullptr;
  sqlite3_open(database.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select id, grp, name, qty, amount, day from sales order by grp, id", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int c) {
      std::string s = (const char*)sqlite3_column_text(st, c);
      return std::u16string(s.begin(), s.end());
    };
    rows.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 3), text(2), text(5),
                    sqlite3_column_double(st, 4)});
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

/* The plain writer: the lines the export writes, cell by cell. */
struct PlainText {
  std::u16string text;
  void cell(const std::u16string& value) {
    text += u'"';
    text += value;
    text += u"\"\t";
  }
  template <class F>
  void cell_with(F fill) {
    text += u'"';
    fill(&text);
    text += u"\"\t";
  }
  void end() { text += u"\r\n"; }
};

std::u16string plain_report(const std::vector<SaleRow>& rows, const std::u16string& footer) {
  PlainText out;
  out.text.reserve(rows.size() * 80);
  for (const char16_t* c : {u"Id", u"", u"Name", u"", u"Amount"}) out.cell(c);
  out.end();
  double total = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    const SaleRow& r = rows[i];
    if (i == 0 || rows[i - 1].grp != r.grp) {
      out.cell_with([&](std::u16string* t) {
        *t += u"Group ";
        append_grouped(t, r.grp);
      });
      out.end();
    }
    out.cell_with([&](std::u16string* t) { append_grouped(t, r.id); });
    out.cell_with([&](std::u16string* t) {
      char g[16];
      std::snprintf(g, sizeof g, "%03d", r.grp);
      for (const char* c = g; *c; c++) t->push_back((char16_t)*c);
    });
    out.cell(r.name);
    out.cell_with([&](std::u16string* t) { append_grouped(t, r.qty); });
    out.cell_with([&](std::u16string* t) { append_money(t, r.amount); });
    out.cell(r.day);
    out.end();
    total += r.amount;
    if (i + 1 == rows.size() || rows[i + 1].grp != r.grp) {
      size_t first = i;
      while (first > 0 && rows[first - 1].grp == r.grp) first--;
      double sum = 0;
      for (size_t k = first; k <= i; k++) sum += rows[k].amount;
      out.cell_with([&](std::u16string* t) { append_grouped(t, (long long)(i - first + 1)); });
      out.cell_with([&](std::u16string* t) { append_money(t, sum); });
      out.end();
    }
  }
  for (int c = 0; c < 4; c++) out.cell(u"");
  out.cell_with([&](std::u16string* t) { append_money(t, total); });
  out.end();
  out.cell(footer);
  out.end();
  return out.text;
}

std::string file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/* The footer's text as the export wrote it (its last line, between the quotes): the page
 * expression is the engine's own to answer. */
std::u16string footer_of(const std::string& bytes) {
  std::u16string text((const char16_t*)bytes.data(), bytes.size() / 2);
  size_t end = text.rfind(u"\"\t\r\n");
  size_t start = end == std::u16string::npos ? end : text.rfind(u"\r\n\"", end);
  return start == std::u16string::npos ? u"" : text.substr(start + 3, end - start - 3);
}

void BM_TextExportReport(benchmark::State& state) {
  const int rows = (int)state.range(0);
  const std::string database = sales_database(rows);
  const std::vector<SaleRow> data = read_rows(database);
  const char* out = "/tmp/qx_bench_text_export.txt";
  const char* plain_out = "/tmp/qx_bench_text_plain.txt";
  for (auto _ : state) {
    GFControl* control = sales_report_retrieved(state, database, rows);
    if (!control) break;
    auto start = Clock::now();
    int answer = gfSaveAsAsciiOf(control, u"/tmp/qx_bench_text_export.txt", u"\t", u"\"", u"\r\n");
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    gfFree(control);
    if (answer != 1) {
      state.SkipWithError("the export failed");
      break;
    }
    std::string engine = file_bytes(out);
    std::u16string footer = footer_of(engine);

    start = Clock::now();
    std::u16string text = plain_report(data, footer);
    std::FILE* file = std::fopen(plain_out, "wb");
    std::fwrite(text.data(), sizeof(char16_t), text.size(), file);
    std::fclose(file);
    double plain_seconds = std::chrono::duration<double>(Clock::now() - start).count();

    if (file_bytes(plain_out) != engine) {
      state.SkipWithError("the plain writer's text differs from the export's");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters["plain_seconds"] = plain_seconds;
    state.counters["ratio"] = seconds / plain_seconds;
  }
  std::remove(out);
  std::remove(plain_out);
  std::remove(database.c_str());
}

}  // namespace

BENCHMARK(BM_TextExportReport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
