/* test_objects_writer.cpp - the object statements of the syntax writer: the pieces it
 * writes, and the round trip (the written text compiles to the same objects and writes the
 * same text again). */
#include "objects_fixture.h"

using namespace objtest;

namespace {

/* Definitions that together use every object statement this build reads. */
const char16_t* const kCorpus[] = {
    u"header[2](height=20) "
    u"text(band=header[1] name=title text=\"Say ~\"hi~\" \\\\ ~~\" font.face=\"Arial\" "
    u"font.height=\"-10\" font.orientation=\"9\" font.escapement=\"8\" font.width=\"3\" "
    u"background.mode=\"1\" background.color=\"536870912\" color=\"0\" alignment=\"2\" "
    u"border=\"0\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" visible=\"1\tamt > 0\" tag=\"t\" "
    u"pointer=\"Arrow!\" html.link=\"a.htm\" html.linkargs=\"k=~\"id~\"\" "
    u"html.linktarget=\"_new\" html.valueishtml=\"yes\" html.appendedhtml=\"<b>\")"
    u"text(band=header[2] text=\"\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" moveable=1 "
    u"resizeable=1 slideleft=yes slideup=directlyabove hidesnaked=1)",

    u"compute(band=summary name=total expression=\"sum(amt for all)\" format=\"#,##0.00\" "
    u"x=\"5\" y=\"6\" width=\"7\" height=\"8\" crosstab.repeat=yes lineremove=yes "
    u"multiline=yes width.autosize=yes height.autosize=yes) "
    u"compute(band=footer expression=\"dt\" x=\"5\" y=\"6\" width=\"7\" height=\"8\") "
    u"bitmap(band=background filename=\"logo.bmp\" stretch=\"1\" invert=\"1\" page=\"2\" "
    u"rotation=\"90\" transparentcolor=\"255\" border=\"2\" x=\"0\" y=\"0\" width=\"9\" "
    u"height=\"9\" html.linktarget=\"_top\") "
    u"line(band=foreground x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" pen.style=\"0\" pen.width=\"5\" "
    u"pen.color=\"0\" background.mode=\"2\") "
    u"rectangle(band=detail x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
    u"roundrectangle(band=detail x=\"1\" y=\"1\" width=\"1\" height=\"1\" brush.hatch=\"6\" "
    u"brush.color=\"1\" ellipseheight=\"3\" ellipsewidth=\"4\" slideup=allabove) "
    u"oval(band=detail name=o x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
    u"groupbox(band=detail text=\"Grp\" righttoleft=1 font.face=\"Tahoma\" color=\"1\" "
    u"border=\"5\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")",

    u"column(id=1 x=\"1\" y=\"1\" width=\"1\" height=\"1\" tabsequence=10 "
    u"edit.limit=9 edit.case=lower edit.validatecode=yes edit.format=\"0000\" "
    u"edit.focusrectangle=no edit.siponfocus=yes edit.inputeditmode=2) "
    u"column(id=2 name=nm_1 x=\"1\" y=\"1\" width=\"1\" height=\"1\" ddlb.limit=3 "
    u"ddlb.case=lower ddlb.allowedit=yes ddlb.imemode=4 accelerator=\"~\"\" "
    u"edit.name=\"my ~\"style~\"\") "
    u"column(id=2 name=nm_2 x=\"1\" y=\"1\" width=\"1\" height=\"1\" checkbox.text=\"a/b ~\"q~\"\" "
    u"checkbox.on=\"Y\" checkbox.off=\"N\" checkbox.other=\"?\" checkbox.lefttext=yes) "
    u"column(id=3 x=\"1\" y=\"1\" width=\"1\" height=\"1\" radiobuttons.columns=2 "
    u"radiobuttons.scale=no criteria.required=yes criteria.override_edit=yes "
    u"lineremove=yes multiline=yes width.autosize=yes bitmapname=yes protect=\"1\") "
    u"column(id=4 x=\"1\" y=\"1\" width=\"1\" height=\"1\" ddgf.name=d_Codes "
    u"ddgf.displaycolumn=Name ddgf.datacolumn=code ddgf.lines=5 ddgf.percentwidth=80 "
    u"ddgf.case=lower ddgf.autoretrieve=no) "
    u"column(id=4 name=amt_m x=\"1\" y=\"1\" width=\"1\" height=\"1\" editmask.mask=\"##.##\" "
    u"editmask.spinincr=3 editmask.spinrange=\"1~~9\" editmask.useformat=yes "
    u"editmask.siponfocus=yes html.valueishtml=\"no\")",
};

/* Whole definitions (with their own table). */
const char16_t* const kWholeCorpus[] = {
    u"release 9; gridform(processing=5) "
    u"table(column=(type=long name=id dbname=\"id\") column=(type=blob name=doc dbname=\"doc\") "
    u"column=(type=char(9) name=nm dbname=\"nm\")) group(level=1 by=(1)) "
    u"report(band=detail name=r1 dataobject=\"d_~\"child~\"\" criteria=\"id > 1\" x=\"1\" "
    u"y=\"1\" width=\"1\" height=\"1\" nest_arguments=((\"id\"), (\"nm + ~\"x~\"\")) "
    u"trail_footer=no newpage=yes border=\"2\") "
    u"report(band=trailer.1 dataobject=\"d\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
    u"ole(band=detail name=o x=\"1\" y=\"1\" width=\"1\" height=\"1\" type=3 range=2 "
    u"groupby=\"id\" target=\"id, nm\" binaryindex=2 sizetodisplay=1 clientname=\"a ~\"b~\"\" "
    u"activation=0 displaytype=2 contentsallowed=1 linkupdateoptions=1) "
    u"button(band=header name=b text=\"OK\" action=\"1\" defaultpicture=yes filename=\"b.bmp\" "
    u"vtextalign=\"1\" htextalign=\"2\" suppresseventprocessing=yes border=\"1\" page=\"1\" "
    u"rotation=\"2\" transparentcolor=\"3\" font.face=\"Arial\" background.mode=\"2\" "
    u"x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
    u"tableblob(band=detail name=tb id=2 table=\"do~\"cs\" keyclause=\"id = :id\" "
    u"template=\"t\" oleclass=\"Word\" clientname=\"nm\" border=\"1\" x=\"1\" y=\"1\" "
    u"width=\"1\" height=\"1\") "
    u"crosstab(band=foreground columns=\"nm\" rows=\"id\" values=\"count(id for crosstab)\" "
    u"sourcenames=\"id, doc, nm\" crosstabonly=yes)",

    u"release 9; gridform(rows_per_detail=2) table(column=(type=long name=id dbname=\"id\") "
    u"column=(compute=\"id * 2\" name=twice)) "
    u"column(id=1 row_in_detail=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\" tabsequence=4) "
    u"column(id=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\" tabsequence=5)",

    u"release 9; table(column=(type=char(9) name=nm dbname=\"nm\") column=(type=number "
    u"name=amt dbname=\"amt\")) "
    u"graph(band=summary name=g x=\"1\" y=\"1\" width=\"100\" height=\"1\" graphtype=\"7\" "
    u"category=\"nm\" series=\"'s'\" values=\"sum(amt for graph)\" title=\"T ~\"q~\"\" "
    u"title.dispattr.font.face=\"Arial\" title.dispattr.font.orientation=\"1\" "
    u"title.dispattr.font.escapement=\"2\" pie.dispattr.format=\"0%\" "
    u"legend.dispattr.displayexpression=\"nm\" legend=\"1\" backcolor=\"2\" border=\"1\" "
    u"color=\"3\" depth=\"4\" elevation=\"5\" overlappercent=\"6\" perspective=\"7\" "
    u"rotation=\"8\" shadecolor=\"9\" spacing=\"10\" series.sort=\"1\" category.sort=\"2\" "
    u"category.maximumvalue=\"100\" category.minvaldatetime=\"2001-01-01 00:00:00\" "
    u"series.label=\"S\" values.roundto=\"0.5\" values.dispattr.font.width=\"4\" "
    u"values.labeldispattr.textcolor=\"3\" sizetodisplay=1 resizeable=1 range=2)",
};

/* The text written for a compiled control, compiled and written again, is the same text
 * and the same objects field by field. */
void expect_fixed_point(const Compiled& first, const char16_t* what) {
  // Each ASSERT here leaves only this helper, not the test that called it, so the loops over the
  // corpora still go on to their next definition after a failure.
  ASSERT_TRUE(first.c) << first.err() << "\n" << narrow(what);
  std::u16string text1 = write(first.c);
  // The written text is a whole definition with its own table, so it is compiled with false even
  // when the first text was only a list of object statements.
  Compiled second(text1, false);
  ASSERT_TRUE(second.c) << second.err() << "\n" << narrow(text1);
  std::u16string text2 = write(second.c);
  // Both sides are narrowed so that a mismatch prints as readable text in the test report.
  EXPECT_EQ(narrow(text1), narrow(text2));
  // Equal texts alone do not show that nothing was lost. If the writer dropped an attribute, text1
  // would lack it, the second control would lack it too, and text2 would still equal text1.
  // Comparing the first control with the second catches such a loss.
  EXPECT_EQ(narrow(dump(first.c)), narrow(dump(second.c)));
}

// These entries bring their own table because their objects refer to its columns and groups:
// tableblob has id=2, which is the blob column doc, and band=trailer.1 belongs to the level 1
// group. The second argument false tells Compiled to take the text as it stands.
TEST(ObjectWriter, RoundTripOfWholeDefinitions) {
  for (const char16_t* text : kWholeCorpus) {
    Compiled first(text, false);
    expect_fixed_point(first, text);
  }
}

// The bodies hold no table, so they use the one-argument form of Compiled, which supplies the
// columns that their id values and expressions refer to.
TEST(ObjectWriter, RoundTripIsAFixedPoint) {
  for (const char16_t* body : kCorpus) {
    Compiled first(body);
    expect_fixed_point(first, body);
  }
}

/* The record fields a definition of the table below sets, as one text. */
std::u16string record_fields(GFControl* c) {
  std::u16string s = u"grid=" + num(c->grid_color) + u" rpd=" + num(c->rows_per_detail);
  // Bands are listed in chain order as level/height, so two bands of one level that changed places
  // give a different text although their levels agree.
  for (const GFBand* b = c->header_band; b; b = b->next)
    s += u" header:" + num(b->level) + u"/" + num(b->height);
  for (const GFGroup* g = c->groups; g; g = g->next) {
    s += u" group:";
    for (int i = 0; i < g->by_count; i++) s += u"by=" + src(g->by[i]) + u";";
    // A group read without a sort has no key list, and then only its by expressions are recorded.
    if (const GFSortKeys* keys = g->sort)
      for (int i = 0; i < keys->count; i++) {
        // gfSortKeyItems takes a non-const pointer. The cast only satisfies that signature, as the
        // keys are just read here.
        const GFSortKey& k = gfSortKeyItems(const_cast<GFSortKeys*>(keys))[i];
        // A key whose source is amt, descending and without the deferred flag, gives "key=amt D;".
        // The flag adds "unparsed;", so a key kept as raw text never compares equal to a parsed
        // key with the same source and direction.
        s += u"key=" + src(k.root) + (k.descending ? u" D;" : u" A;") +
             ((k.root->flags & GF_ATTR_DEFERRED) ? u"unparsed;" : u"");
      }
  }
  if (const GFTable* t = c->table) {
    // A null retrieve is recorded as empty text, because building a string from a null pointer is
    // not allowed. A null and an empty retrieve therefore compare equal.
    s += u" retrieve=" + std::u16string(t->retrieve ? t->retrieve : u"");
    // The null test sits in the loop condition, so a table without argument references adds
    // nothing. The names go in list order, which makes a changed order of references show up as a
    // difference.
    for (int i = 0; t->arg_refs && i < t->arg_refs->count; i++)
      s += u" ref=" + std::u16string(t->arg_refs->items[i].name);
  }
  // The object dump comes last, so one comparison covers the grid, bands, groups, table and
  // objects together.
  return s + u" objects: " + dump(c);
}

/* Definitions the writer once wrote in a form that did not read back, or read back as
 * another definition: the written text holds the piece that keeps each, compiles to the
 * same fields and writes the same text again. */
TEST(ObjectWriter, WrittenTextReadsBackAsTheSameDefinition) {
  // The table is shared by all the cases, and its column names are chosen to be awkward. Column 3
  // is a.b, which by=(3) refers to, and the columns descending and d are spelled like sort
  // directions. In "amt - d d" the first d is therefore an operand and the second a direction, and
  // the key is written as "amt - d D".
  const std::u16string table =
      u"release 9; table(column=(type=number name=amt dbname=\"amt\") "
      u"column=(type=char(9) name=nm dbname=\"nm\") column=(type=long name=a.b dbname=\"ab\") "
      u"column=(type=number name=descending dbname=\"dsc\") "
      u"column=(type=number name=d dbname=\"d\") "
      u"retrieve=\"SELECT amt FROM t WHERE b = '\u0100' and a = :x\" "
      u"arguments=((\"x\", number))) ";
  const struct {
    const char16_t* body;
    // This is a fragment the written text must contain, including its blanks and line ends. In the
    // sort cases the last key gets a capital letter: "nm d" becomes "nm D", and a key without a
    // direction, "nm", becomes "nm A".
    const char16_t* piece;
  } cases[] = {
      /* a direction word stays out of the key's text */
      {u"group(level=1 by=(\"nm\") sort=\"amt * 2 descending, nm\")",
       u" sort=\" amt * 2 descending, nm A \" "},
      {u"group(level=1 by=(\"nm\") sort=\"amt ascending, nm d\")",
       u" sort=\" amt ascending, nm D \" "},
      /* a sort text that never parses is kept as read, without blanks piling up */
      {u"group(level=1 by=(\"nm\") sort=\"nosuch A\")", u" sort=\" nosuch A \" "},
      /* ... and a column of that name ends the expression */
      {u"group(level=1 by=(\"nm\") sort=\"amt + descending d\")",
       u" sort=\" amt + descending D \" "},
      {u"group(level=1 by=(\"nm\") sort=\"amt + d, amt - d d\")",
       u" sort=\" amt + d A, amt - d D \" "},
      {u"group(level=1 by=(\"nm\") sort=\"(amt)descending, nm d\")",
       u" sort=\" (amt)descending, nm D \" "},
      /* a column whose name does not read as an expression */
      {u"group(level=1 by=(3))", u" by=("},
      /* header bands of one level keep their order */
      {u"header[2](height=1) header[2](height=2) header[3](height=3)",
       u"header[2](height=1 )\r\nheader[2](height=2 )\r\nheader[3](height=3 )\r\n"},
      {u"header[0](height=4)", u"header[0](height=4 )\r\n"},
      /* a label of two rows per detail with a column in its second row */
      {u"gridform(processing=2 rows_per_detail=2) "
       u"column(id=1 row_in_detail=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\")",
       u" rows_per_detail=2"},
      /* a whole RGB grid colour */
      {u"gridform(grid.color=16777215)", u" grid.color=16777215"},
      /* an argument mark inside a quoted literal is a character of the literal */
      {u"", u" retrieve=\"SELECT amt FROM t WHERE b = '\u0100' and a = :x\""},
  };
  for (const auto& c : cases) {
    // The body follows the table, so an empty body tests the table alone, as the last case does
    // for its retrieve text.
    std::u16string text = table + c.body;
    Compiled first(text, false);
    ASSERT_TRUE(first.c) << first.err() << "\n" << narrow(text);
    std::u16string written = write(first.c);
    // The piece is checked on the first written text. The comparisons further down only set one
    // round against the next, so they do not pin down the exact form that the writer chose.
    EXPECT_NE(written.find(c.piece), std::u16string::npos) << narrow(c.piece) << "\nin\n"
                                                           << narrow(written);
    Compiled second(written, false);
    ASSERT_TRUE(second.c) << second.err() << "\n" << narrow(written);
    // Compiling is not enough, since the text could be read as another definition, for example
    // with a column name taken as a direction. The recorded fields of both controls must agree.
    EXPECT_EQ(narrow(record_fields(second.c)), narrow(record_fields(first.c))) << narrow(c.body);
    // A second write must add nothing. A writer that put one more blank around a sort text in each
    // round would pass the field check if the reader trimmed it, but would fail here.
    EXPECT_EQ(narrow(write(second.c)), narrow(written));
  }
}

/* Finds the written statement that starts with head ("" when there is none). */
std::string line_of(const std::u16string& text, const char16_t* head) {
  // This takes the first match anywhere in the text, so the head must be specific enough.
  // "column(" passes over table columns, which are spelled "column=(".
  size_t at = text.find(head);
  if (at == std::u16string::npos) return "";
  // The length runs from the head up to the line end, which is left out. If no line end follows,
  // find returns npos, and substr cuts the huge length down to the rest of the text.
  return narrow(text.substr(at, text.find(u"\r\n", at) - at));
}

// Each case compares one written statement in full, so the attribute order, the quoting, the
// blanks and the written defaults are all fixed. A change in the writer's attribute order needs
// the same change here.
TEST(ObjectWriter, Pieces) {
  const struct {
    const char16_t* body;
    const char16_t* head;
    // The whole statement is expected, up to the blank before the closing parenthesis. The order
    // is the writer's and not the input's: the rectangle is read with width before height and
    // written with height first. Defaults are spelled out too, so a column given three ddgf
    // attributes is written with ddgf.limit=0, ddgf.percentwidth=100 and tabsequence=0 as well.
    const char* line;
  } cases[] = {
      {u"rectangle(band=detail x=\"1\" y=\"2\" width=\"3\" height=\"4\")", u"rectangle(",
       "rectangle(band=detail x=\"1\" y=\"2\" height=\"4\" width=\"3\" )"},
      {u"header[2](height=1) line(band=header[2] x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\")", u"line(",
       "line(band=header[2] x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" )"},
      {u"line(band=header x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\")", u"line(",
       "line(band=header x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" )"},
      {u"group(level=1 by=(1)) ellipse(band=trailer.1 x=\"1\" y=\"1\" width=\"1\" height=\"1\")",
       u"ellipse(", "ellipse(band=trailer.1 x=\"1\" y=\"1\" height=\"1\" width=\"1\" )"},
      {u"text(band=detail font.orientation=\"2\" font.escapement=\"1\" text=\"a\" x=\"1\" "
       u"y=\"1\" width=\"1\" height=\"1\")",
       u"text(",
       "text(band=detail font.escapement=\"1\" font.orientation=\"2\" x=\"1\" y=\"1\" "
       "height=\"1\" width=\"1\" text=\"a\" )"},
      {u"column(id=4 x=\"1\" y=\"1\" width=\"1\" height=\"1\" ddgf.name=a ddgf.displaycolumn=b "
       u"ddgf.datacolumn=c)",
       u"column(",
       "column(name=amt band=detail id=4 x=\"1\" y=\"1\" height=\"1\" width=\"1\" "
       "format=\"[general]\" ddgf.allowedit=no ddgf.autohscroll=no ddgf.autoretrieve=yes "
       "ddgf.useasborder=yes ddgf.datacolumn=c ddgf.displaycolumn=b ddgf.hscrollbar=no "
       "ddgf.hsplitscroll=no ddgf.inputeditmode=0 ddgf.limit=0 ddgf.name=a ddgf.nilisnull=no "
       "ddgf.percentwidth=100 ddgf.required=no ddgf.showlist=no ddgf.vscrollbar=no "
       "criteria.required=no criteria.override_edit=no crosstab.repeat=no tabsequence=0 )"},
      {u"column(id=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\" editmask.mask=\"#\")",
       u"column(",
       "column(name=nm band=detail id=2 x=\"1\" y=\"1\" height=\"1\" width=\"1\" "
       "format=\"[general]\" editmask.focusrectangle=yes editmask.siponfocus=no "
       "editmask.autoskip=no editmask.required=no editmask.readonly=no editmask.codetable=no "
       "editmask.spin=no editmask.mask=\"#\" editmask.inputeditmode=0 criteria.required=no "
       "criteria.override_edit=no crosstab.repeat=no tabsequence=0 )"},
  };
  for (const auto& c : cases) {
    // The body has no table, so the supplied one decides the names: id=4 is written as name=amt
    // and id=2 as name=nm, though neither input gives a name.
    Compiled k(c.body);
    // This ASSERT stands in the test body itself, so a case that does not compile ends the test
    // and the later cases are not run.
    ASSERT_TRUE(k.c) << k.err() << "\n" << narrow(c.body);
    // A missing statement gives an empty string from line_of, which fails the comparison, and the
    // loop still goes on to the next case.
    EXPECT_EQ(line_of(write(k.c), c.head), c.line) << narrow(c.body);
  }
}

TEST(ObjectWriter, ObjectsGoInBandOrderAndSkipRunTimeObjects) {
  // The objects are read in the order detail, background, header, detail, which differs from the
  // expected band order. A writer that kept the reading order would fail.
  Compiled k(u"text(band=detail name=d text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"text(band=background name=b text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"text(band=header name=h text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"text(band=detail name=r text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")");
  ASSERT_TRUE(k.c) << k.err();
  // r has the same band and attributes as d, so this flag, set after compiling, is what must keep
  // it out of the written text.
  k.named(u"r")->flags |= GF_OF_GENERATED;
  std::u16string s = write(k.c);
  // The blank after each name makes the search match a whole name and not the start of a longer
  // one.
  size_t b = s.find(u"name=b "), h = s.find(u"name=h "), d = s.find(u"name=d ");
  ASSERT_NE(b, std::u16string::npos);
  EXPECT_LT(b, h);
  EXPECT_LT(h, d);
  EXPECT_EQ(s.find(u"name=r "), std::u16string::npos);
}

TEST(ObjectWriter, RichTextFields) {
  // With processing=7 the column is given no position, and its written form carries no name, band,
  // x or y, unlike the columns in the Pieces test. The first compute is left without a name on
  // purpose, so that both forms are written.
  Compiled k(u"gridform(processing=7) column(id=2 width=\"10\" tabsequence=5 lineremove=yes) "
             u"compute(expression=\"2\") compute(name=c1 expression=\"amt\" multiline=yes)");
  ASSERT_TRUE(k.c) << k.err();
  std::u16string s = write(k.c);
  // Only width, tabsequence and lineremove were given. The format, multiline=no and
  // width.autosize=no are defaults that the writer spells out.
  EXPECT_EQ(line_of(s, u"column("),
            "column(id=2 width=\"10\" format=\"[general]\" tabsequence=5 lineremove=yes "
            "multiline=no width.autosize=no )");
  // The unnamed compute is written with a blank right after the parenthesis, which tells the two
  // statements apart. If it were missing, find would return npos, the largest value, and the
  // comparison would fail.
  EXPECT_LT(s.find(u"compute( "), s.find(u"compute(name=c1"));  /* the order they were read */
  // The name is part of the head because a bare "compute(" would find the unnamed statement, which
  // comes first.
  EXPECT_EQ(line_of(s, u"compute(name=c1"),
            "compute(name=c1 lineremove=no multiline=yes width.autosize=no format=\"[general]\" "
            "expression=\"amt\" )");
  // The written text already holds its table, so it is compiled as a whole definition. Only the
  // texts are compared here, not the object dumps.
  Compiled again(s, false);
  ASSERT_TRUE(again.c) << again.err() << narrow(s);
  EXPECT_EQ(narrow(write(again.c)), narrow(s));
}

}  // namespace

namespace {

/* The example definitions of the repository compile, and their written text is a fixed
 * point of writing and reading. */
TEST(ObjectWriter, ExamplesRoundTrip) {
  const char* names[] = {"tabular", "grouped", "grid", "freeform", "label", "graph", "nested"};
  for (const char* name : names) {
    std::string path = std::string(QX_EXAMPLES) + "/" + name + ".gfs";
    // Binary mode keeps the bytes as stored, without the line end translation that text mode does
    // on Windows.
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened ends the test, so the examples after it in the list are not
    // tried.
    ASSERT_TRUE(f) << path;
    std::string bytes;
    char buf[4096];
    // Only the n bytes just read are appended, as the last block is usually short. A file of 5000
    // bytes is read as 4096, then 904, then 0, which ends the loop.
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
    std::u16string text = widen(bytes);
    // The examples are complete definitions, so nothing is put around them.
    Compiled first(text, false);
    expect_fixed_point(first, text.c_str());
  }
}

}  // namespace
