/* gf_fixture.h - an interactive (HTMLGF) Gridform: a key column, a quantity with a
 * validation rule, its message and a display format, a price, a name, and a computed total
 * that depends on both numbers; three rows. Shared by the page tests and the browser page
 * program. */
#ifndef QX_TEST_HTML_GF_FIXTURE_H
#define QX_TEST_HTML_GF_FIXTURE_H

#include "data/data.h"
#include "expr/expr.h"
#include "model/codes.h"
#include "support/text.h"
#include "syntax/syntax.h"

const char16_t* const kGfDefinition =
    u"release 9;\n"
    u"gridform(units=1 processing=0 htmlgf=yes)\n"
    u"header(height=20)\n"
    u"detail(height=24)\n"
    u"summary(height=0)\n"
    u"footer(height=0)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=number name=qty dbname=\"qty\" validation=\"qty >= 0 and qty <= 100\""
    u" validationmsg=\"'Quantity must lie between 0 and 100'\")\n"
    u" column=(type=number name=price dbname=\"price\")\n"
    u" column=(type=char(20) name=name dbname=\"name\")\n"
    u" column=(type=date name=due dbname=\"due\"))\n"
    u"htmlgen(browser=\"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0\" selflink=\"/post\")\n"
    u"text(band=header name=title text=\"Orders\" x=\"1\" y=\"1\" width=\"100\" height=\"16\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"20\" edit.displayonly=yes tabsequence=5)\n"
    u"column(band=detail id=2 name=qty x=\"50\" y=\"1\" width=\"80\" height=\"20\" format=\"#,##0.00\" tabsequence=10)\n"
    u"column(band=detail id=3 name=price x=\"140\" y=\"1\" width=\"80\" height=\"20\" format=\"0.00\" tabsequence=20)\n"
    u"column(band=detail id=4 name=name x=\"230\" y=\"1\" width=\"120\" height=\"20\" tabsequence=30)\n"
    u"column(band=detail id=5 name=due x=\"360\" y=\"1\" width=\"90\" height=\"20\" tabsequence=40)\n"
    u"compute(band=detail name=total expression=\"qty * price\" format=\"#,##0.00\" x=\"460\" y=\"1\" width=\"80\" height=\"20\")\n";

/* The control of definition (the fixture's own by default) with three rows, quiet; NULL when
 * it does not compile. */
inline GFControl* gf_control(const char16_t* definition = kGfDefinition) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(definition, error, nullptr);
  if (!control) return nullptr;
  control->flags_b |= GF_FB_QUIET;
  struct {
    int32_t id;
    double qty, price;
    const char16_t* name;
    int y, m, d;
  } rows[] = {{1, 2, 10.5, u"Bolts", 2024, 3, 5}, {2, 1500, 0.25, u"Nuts \"&\" <washers>", 2024, 1, 31},
              {3, 0, 99, u"Gr\u00fc\u00dfe \u2028", 2000, 2, 29}};
  int32_t r = 0;
  for (auto& row : rows) {
    GFDateTime due{};
    due.year = (int16_t)(row.y - 1900), due.month = (uint8_t)(row.m - 1), due.day = (uint8_t)row.d;
    due.hour = GF_NO_TIME;
    const void* values[5] = {&row.id, &row.qty, &row.price, row.name, &due};
    for (int c = 0; c < 5; c++) gfRowStoreCopy(control, r, c + 1, values[c]);
    r++;
  }
  return control;
}

#endif
