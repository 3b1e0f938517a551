/* form_fixture.h - a Gridform with a column of every edit style, a header text, a compute
 * and a submit button, and rows whose values are hostile to a page (quotes, entities, tags,
 * script ends, line breaks, non-ASCII). Shared by the generator tests and the browser page
 * program. */
#ifndef QX_TEST_HTML_FORM_FIXTURE_H
#define QX_TEST_HTML_FORM_FIXTURE_H

#include <string>
#include <vector>

/* Supplies a form definition as source text and the rows to load into it, both as plain UTF-16
   literals, so the data needs no engine types. The caller compiles the definition first and then
   stores each row value by position: entry c goes to table column c + 1. The table's column order,
   the ids in the detail band and the order of the row values must therefore change together. */
const char16_t* const kFormDefinition =
    u"release 9;\n"
    u"gridform(units=1 processing=0)\n"
    u"header(height=20)\n"
    u"detail(height=240)\n"
    u"summary(height=30)\n"
    u"footer(height=0)\n"
    u"table(column=(type=char(80) name=name dbname=\"name\")\n"
    u" column=(type=char(2) name=state dbname=\"state\" values=\"Bavaria\tBY/Saxony\tSN/\")\n"
    u" column=(type=char(1) name=active dbname=\"active\")\n"
    u" column=(type=long name=rating dbname=\"rating\" values=\"Low\t1/Medium\t2/High\t3/Top\t4/Max\t5/\")\n"
    u" column=(type=char(20) name=pw dbname=\"pw\")\n"
    u" column=(type=char(200) name=notes dbname=\"notes\")\n"
    u" column=(type=char(10) name=phone dbname=\"phone\")\n"
    u" column=(type=char(20) name=fixed dbname=\"fixed\"))\n"
    u"htmlgen(browser=\"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0\")\n"
    u"text(band=header name=title text=\"Customers && more\" x=\"1\" y=\"1\" width=\"200\" height=\"16\" font.height=\"-10\")\n"
    u"column(band=detail id=1 name=name x=\"1\" y=\"1\" width=\"200\" height=\"20\" edit.limit=80 tabsequence=10 font.face=\"Arial\" font.height=\"-10\")\n"
    u"column(band=detail id=2 name=state x=\"1\" y=\"25\" width=\"100\" height=\"20\" ddlb.limit=2 tabsequence=20 font.height=\"-10\")\n"
    u"column(band=detail id=3 name=active x=\"1\" y=\"50\" width=\"100\" height=\"20\" checkbox.text=\"Active\" checkbox.on=\"Y\" checkbox.off=\"N\" tabsequence=30 font.height=\"-10\")\n"
    u"column(band=detail id=4 name=rating x=\"1\" y=\"75\" width=\"300\" height=\"40\" radiobuttons.columns=2 tabsequence=40 font.height=\"-10\")\n"
    u"column(band=detail id=5 name=pw x=\"1\" y=\"120\" width=\"100\" height=\"20\" edit.password=yes tabsequence=50 font.height=\"-10\")\n"
    u"column(band=detail id=6 name=notes x=\"1\" y=\"145\" width=\"200\" height=\"60\" edit.autovscroll=yes tabsequence=60 font.height=\"-10\")\n"
    u"column(band=detail id=7 name=phone x=\"1\" y=\"210\" width=\"100\" height=\"20\" editmask.mask=\"###-####\" tabsequence=70 font.height=\"-10\")\n"
    u"column(band=detail id=8 name=fixed x=\"110\" y=\"210\" width=\"100\" height=\"20\" edit.displayonly=yes tabsequence=80 font.height=\"-10\")\n"
    u"compute(band=summary name=total expression=\"count(name for all)\" x=\"1\" y=\"1\" width=\"100\" height=\"20\" font.height=\"-10\")\n"
    u"button(band=summary name=b_send text=\"Se&nd\" action=\"13\" x=\"110\" y=\"1\" width=\"100\" height=\"24\")\n";

/* The rows: name, state, active, rating, password, notes, phone, fixed. */
struct FormRow {
  /* No entry may be null, since the loader reads the first unit of each one before it picks the
     column. Entry 3 is the exception to plain text: its first unit minus '0' is stored as a 32-bit
     number, so it must be a single digit. */
  const char16_t* values[8];
};
/* Returned by value; the copied pointers stay valid because they refer to string literals. */
inline std::vector<FormRow> form_rows() {
  /* Each script fragment sets window.pwned to its own number, so the number tells which value ran.
     The rating "2" loads as 2, the code of Medium, while state "XX" in the second row matches no
     entry of its code table. */
  return {
      {{u"x\" onfocus=\"window.pwned=1\" y=\"", u"SN", u"Y", u"2", u"s3cr'et", u"line one\r\nline two <b>&amp;</b>",
        u"5551234", u"</SCRIPT><script>window.pwned=2</script>"}},
      {{u"\"><img src=x onerror=\"window.pwned=3\">", u"XX", u"N", u"5", u"", u"\nstarts with a break",
        u"5550000", u"Gr\u00fc\u00dfe \u20ac &amp; <i>"}},
  };
}

#endif
