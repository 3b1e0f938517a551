/* bench_sales.h - the grouped sales report that the print and Save As benchmarks share:
 * n rows (id, grp, name, qty, amount, day) in 100 groups, six formatted columns, a group
 * header, a trailer with the group's count and sum, a page number in the footer and the
 * grand total in the summary; the SQLite file of its rows, and the report retrieved from it. */
#ifndef QX_BENCH_SALES_H
#define QX_BENCH_SALES_H

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "model/events.h"
#include "qxce.h"
#include "syntax/syntax.h"

/* Supplies the grouped sales report's test data and a ready control to the benchmarks.
   sales_database writes the rows and returns the file's path; the caller passes that path, with
   the same row count, to sales_report_retrieved, which compiles this text and fills the control
   from the file. The table's columns, the select list and the insert's parameters share one order,
   and the detail columns' ids 1 to 6 follow it, so a column added or moved has to change in all of
   them. The select orders by grp, which keeps each group's rows together. */
inline const char16_t* const sales_report =
    u"release 9;\n"
    u"gridform(units=1 processing=0 print.documentname=\"Sales\")\n"
    u"header(height=18)\nsummary(height=20)\nfooter(height=16)\ndetail(height=14)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=long name=grp dbname=\"grp\")\n"
    u" column=(type=char(30) name=name dbname=\"name\")\n"
    u" column=(type=long name=qty dbname=\"qty\")\n"
    u" column=(type=decimal(2) name=amount dbname=\"amount\")\n"
    u" column=(type=date name=day dbname=\"day\")\n"
    u" retrieve=\"select id, grp, name, qty, amount, day from sales order by grp, id\")\n"
    u"group(level=1 header.height=18 trailer.height=18 by=(\"grp\") header.color=\"15780518\")\n"
    u"text(band=header text=\"Id\" x=\"4\" y=\"2\" width=\"50\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"text(band=header text=\"Name\" x=\"120\" y=\"2\" width=\"150\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"text(band=header text=\"Amount\" x=\"340\" y=\"2\" width=\"80\" height=\"14\" alignment=\"1\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"compute(band=header.1 expression=\"'Group ' + string(grp)\" x=\"4\" y=\"2\" width=\"200\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"column(band=detail id=1 x=\"4\" y=\"1\" width=\"50\" height=\"12\" format=\"#,##0\" alignment=\"1\" font.face=\"Arial\" font.height=\"-8\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"column(band=detail id=2 x=\"60\" y=\"1\" width=\"50\" height=\"12\" format=\"000\" font.face=\"Arial\" font.height=\"-8\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"column(band=detail id=3 x=\"120\" y=\"1\" width=\"150\" height=\"12\" format=\"[general]\" font.face=\"Arial\" font.height=\"-8\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"column(band=detail id=4 x=\"275\" y=\"1\" width=\"60\" height=\"12\" format=\"#,##0\" alignment=\"1\" font.face=\"Arial\" font.height=\"-8\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"column(band=detail id=5 x=\"340\" y=\"1\" width=\"80\" height=\"12\" format=\"#,##0.00\" alignment=\"1\" font.face=\"Arial\" font.height=\"-8\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"column(band=detail id=6 x=\"425\" y=\"1\" width=\"80\" height=\"12\" format=\"yyyy-mm-dd\" font.face=\"Arial\" font.height=\"-8\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"compute(band=trailer.1 expression=\"count(id for group 1)\" format=\"#,##0\" x=\"4\" y=\"2\" width=\"100\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"compute(band=trailer.1 expression=\"sum(amount for group 1)\" format=\"#,##0.00\" alignment=\"1\" x=\"340\" y=\"2\" width=\"80\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"compute(band=footer expression=\"'Page ' + string(page()) + ' of ' + string(pagecount())\" x=\"4\" y=\"1\" width=\"200\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" background.mode=\"1\" background.color=\"536870912\")\n"
    u"compute(band=summary expression=\"sum(amount for all)\" format=\"#,##0.00\" alignment=\"1\" x=\"340\" y=\"2\" width=\"80\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\" background.mode=\"1\" background.color=\"536870912\")\n";

/* A SQLite file of n sales rows in 100 groups, made once per size in /tmp. */
inline std::string sales_database(int n) {
  /* The row count alone tells the files apart, so calls with the same n name the same file;
     BM_SaveAsReportCsv removes it when it is done. */
  std::string path = "/tmp/qx_bench_print_" + std::to_string(n) + ".db";
  /* Rows in each group, at least 1 so that the division by per_group below can't be by zero when n
     is under 100. An n of 100,000 gives 1,000 rows a group; an n of 50 gives 50 groups of one row. */
  int per_group = n / 100 > 0 ? n / 100 : 1;
  bench_make_sqlite(path,
                    "create table sales (id integer, grp integer, name text, qty integer, amount real, day text)",
                    "insert into sales values (?,?,?,?,?,?)", n, [per_group](sqlite3_stmt* ins, int id) {
                      /* Counting from 0 makes the groups even: with 1,000 rows a group, id 1000
                         gives i = 999 and group 1, and id 1001 gives i = 1000 and group 2. */
                      int i = id - 1;
                      sqlite3_bind_int(ins, 1, id);
                      sqlite3_bind_int(ins, 2, i / per_group + 1);
                      std::string name = "Customer " + std::to_string(i % 997);
                      /* SQLITE_TRANSIENT makes SQLite take its own copy, needed because name is
                         gone once the lambda returns; the same holds for day below. */
                      sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
                      sqlite3_bind_int(ins, 4, i % 50 + 1);
                      /* Amounts run from 0 to 1248.75 and repeat every 1,000 rows. Multiples of
                         1.25 are exact in a double, so the sums carry no rounding: a group of
                         1,000 rows adds up to 624,375.00. */
                      sqlite3_bind_double(ins, 5, (i % 1000) * 1.25);
                      char day[16];
                      /* Days stop at 28 so that every month and day pair is a real date; i = 30
                         gives month 7, day 3. The ten characters and the terminator fit in day. */
                      std::snprintf(day, sizeof day, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
                      sqlite3_bind_text(ins, 6, day, -1, SQLITE_TRANSIENT);
                    });
  return path;
}

/* The sales report compiled, connected to database and retrieved, for one run of a
 * benchmark; NULL with the run skipped when it does not compile or retrieve all its rows. */
inline GFControl* sales_report_retrieved(benchmark::State& state, const std::string& database, int rows) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(sales_report, error, nullptr);
  if (!control) {
    state.SkipWithError("the report did not compile");
    /* After NULL the caller must leave its benchmark loop, as BM_SaveAsReportCsv does. */
    return nullptr;
  }
  /* Widens byte by byte, which is right only for ASCII paths such as those sales_database makes. */
  std::u16string wide(database.begin(), database.end());
  bench_connect_sqlite(control, wide.c_str());
  gfAttachControl(control, nullptr);
  /* Compares with the exact count, so a partial retrieve stops the run as a failed one does, and
     no benchmark times a smaller report. */
  if (gfRetrieveRows(control, 1, nullptr) != rows) {
    /* The caller gets no control on this path, so it has to be freed here. */
    gfFree(control);
    state.SkipWithError("the retrieve failed");
    return nullptr;
  }
  /* Still attached, and now the caller's to release with gfFree. */
  return control;
}

#endif
