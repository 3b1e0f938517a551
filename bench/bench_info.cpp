/* bench_info.cpp - the design tool's table record of a definition holding 50,000 initial rows
 * of 10 columns (texts, numbers, longs, a date), whose "data(" text dominates, against its
 * reference: a plain CSV writer of the same values read from the same rows, numbers by
 * std::to_chars. The goal is within 2x, linear in rows (5,000 and 50,000 run). */
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "data/data.h"
#include "model/model.h"

namespace {

constexpr int kColumns = 10;

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/* The definition: 4 texts, 3 numbers, 2 longs and a date a row, values varying by row. */
std::u16string definition(int rows) {
  std::string text = "release 9;\ndetail(height=20)\ntable(";
  const char* types[kColumns] = {"char(20)", "number", "char(20)", "long", "number",
                                 "char(20)", "date", "long", "number", "char(20)"};
  for (int j = 0; j < kColumns; j++)
    text += std::string(" column=(type=") + types[j] + " name=c" + std::to_string(j) + " dbname=\"c" +
            std::to_string(j) + "\")\n";
  text += " retrieve=\"select * from t\")\ndata(";
  for (int i = 0; i < rows; i++) {
    text += "\"name " + std::to_string(i) + "\" " + std::to_string(i * 1.25) + " \"say ~\"hi~\"\" " +
            std::to_string(i) + " " + std::to_string(i % 997) + ".5 \"x\" 2024-0" +
            std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + " " + std::to_string(-i) + " " +
            std::to_string(i / 3.0) + " \"last column\"\n";
  }
  text += ")\n";
  return wide(text);
}

GFControl* compiled(int rows) {
  static GFControl* controls[2] = {nullptr, nullptr};
  GFControl*& c = controls[rows > 10000];
  if (!c) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    c = gfCompile(definition(rows).c_str(), error, nullptr);
  }
  return c;
}

void BM_InfoTable(benchmark::State& state) {
  GFControl* c = compiled((int)state.range(0));
  if (!c || c->table->syntax_row_count != state.range(0)) return state.SkipWithError("no rows");
  for (auto _ : state) {
    GFInfoContext context;
    gfInfoBegin(c, &context);
    GFInfoTable record;
    gfInfoTable(&context, &record);
    benchmark::DoNotOptimize(record.data);
    gfInfoEnd(&context);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InfoTable)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

/* The reference: the same values as CSV, texts quoted with doubled quotes, numbers by
 * std::to_chars, dates as yyyy-mm-dd, into one UTF-16 text. */
void put_ascii(std::u16string& out, const char* from, const char* to) {
  for (const char* p = from; p < to; p++) out += (char16_t)*p;
}

void BM_CsvWriter(benchmark::State& state) {
  GFControl* c = compiled((int)state.range(0));
  if (!c || c->table->syntax_row_count != state.range(0)) return state.SkipWithError("no rows");
  GFTable* t = c->table;
  for (auto _ : state) {
    std::u16string out;
    out.reserve((size_t)t->syntax_row_count * (size_t)(t->column_count - 1) * 12 + 8);   /* as the record's text */
    char digits[64];
    for (int32_t i = 0; i < t->syntax_row_count; i++) {
      GFRow* row = t->syntax_rows[i];
      for (int j = 1; j < t->column_count; j++) {
        if (j > 1) out += u',';
        void* v = gfItemGet(c->heap, t, j, &row->slots[j]);
        if (!v) continue;
        switch (t->columns[j].type) {
          case GF_TYPE_CHAR:
            out += u'"';
            for (const WCHAR* p = (const WCHAR*)v; *p; p++) {
              if (*p == u'"') out += u'"';
              out += *p;
            }
            out += u'"';
            break;
          case GF_TYPE_NUMBER: {
            auto r = std::to_chars(digits, digits + sizeof digits, *(const double*)v);
            put_ascii(out, digits, r.ptr);
            break;
          }
          case GF_TYPE_LONG: {
            auto r = std::to_chars(digits, digits + sizeof digits, *(const int32_t*)v);
            put_ascii(out, digits, r.ptr);
            break;
          }
          case GF_TYPE_DATE: {
            const VmDateTime* d = (const VmDateTime*)v;
            char* p = std::to_chars(digits, digits + 8, d->year + 1900).ptr;
            *p++ = '-';
            if (d->month + 1 < 10) *p++ = '0';
            p = std::to_chars(p, p + 4, d->month + 1).ptr;
            *p++ = '-';
            if (d->day < 10) *p++ = '0';
            p = std::to_chars(p, p + 4, (int)d->day).ptr;
            put_ascii(out, digits, p);
            break;
          }
        }
        gfItemRelease(c->heap, t, j, &row->slots[j], v);
      }
      out += u"\r\n";
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CsvWriter)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
