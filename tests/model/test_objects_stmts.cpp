/* test_objects_stmts.cpp - the statements of compute, text, bitmap, line, rectangle,
 * roundrectangle, ellipse and groupbox objects: what lands in the records, the syntax
 * errors, shared roots and font records, placement, names and compute ids. */
#include "model/output.h"
#include "objects_fixture.h"
#include "syntax/attr_tables.h"

#include <cfloat>

using namespace objtest;

namespace {

// The spaces at both ends let this be joined between other attributes. The box it gives spans x 10
// to 40 (10 + 30) and y 20 to 60 (20 + 40), numbers that the extent checks below depend on.
const char16_t* kPos = u" x=\"10\" y=\"20\" width=\"30\" height=\"40\" ";

// Builds one statement of a definition, placed in the detail band. Pass pos as false for a line,
// which is placed by x1, y1, x2 and y2 instead of a box. A statement for another band has to be
// written out by hand, because the band is fixed here.
std::u16string stmt(const char16_t* keyword, const char16_t* attrs, bool pos = true) {
  return std::u16string(keyword) + u"(band=detail " + attrs + (pos ? kPos : u"") + u")\r\n";
}

// One definition holds an object of each plain type, and the objects are then found by name. That
// lets the test also see what they share across types, such as the font record of t1 and g1, whose
// font attributes are written alike.
TEST(ObjectStatements, AttributesLandInTheirFields) {
  Compiled k(stmt(u"text", u"name=t1 text=\"Hello\" color=\"255\" alignment=\"2\" border=\"1\" "
                           u"font.face=\"Arial\" font.width=\"7\" background.mode=\"1\" "
                           u"tag=\"tg\" visible=\"1\" html.link=\"a.htm\"") +
             stmt(u"compute", u"name=c1 expression=\"amt * 2\" format=\"#,##0\" "
                              u"crosstab.repeat=yes lineremove=yes multiline=yes "
                              u"height.autosize=yes width.autosize=yes") +
             stmt(u"bitmap", u"name=b1 filename=\"a.bmp\" stretch=\"1\" invert=\"1\" "
                             u"html.linktarget=\"_top\"") +
             u"line(band=header name=l1 x1=\"200\" y1=\"1\" x2=\"10\" y2=\"2\" pen.width=\"3\" "
             u"pen.style=\"1\" background.color=\"5\")\r\n" +
             stmt(u"roundrectangle", u"name=r1 brush.hatch=\"2\" ellipseheight=\"4\"") +
             stmt(u"oval", u"name=e1") + stmt(u"ellipse", u"name=e2") +
             stmt(u"groupbox", u"name=g1 text=\"Box\" righttoleft=1 font.face=\"Arial\" "
                               u"font.width=\"7\""));
  ASSERT_TRUE(k.c) << k.err();
  auto* t = (GFTextObject*)k.named(u"t1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->type, GF_OBJ_TEXT);
  EXPECT_EQ(src(t->text), u"Hello");
  // The attribute is written as quoted text, and the reader has already turned it into an integer
  // constant. The source text is kept beside it, which is what src compares elsewhere.
  EXPECT_EQ(t->color->int_constant, 255);
  // A position or size value carries the axis it is measured on: x and the font width are
  // horizontal, height is vertical. The unit matters for sharing too, because values with equal
  // text but different axes must stay apart.
  EXPECT_EQ(t->x->unit, GF_UNIT_HORIZONTAL);
  EXPECT_EQ(t->height->unit, GF_UNIT_VERTICAL);
  EXPECT_EQ(t->font->slots[GF_FONT_WIDTH]->unit, GF_UNIT_HORIZONTAL);
  EXPECT_EQ(src(t->font->slots[GF_FONT_FACE]), u"Arial");
  EXPECT_EQ(src(t->background.mode), u"1");
  // Writing html.link alone creates the link record and leaves its target null, so code that reads
  // a link has to test both members. The bitmap below is the reverse case.
  EXPECT_TRUE(t->link && t->link->link && !t->link->target);
  EXPECT_EQ(t->band, k.c->detail_band);

  auto* c = (GFComputeObject*)k.named(u"c1");
  ASSERT_TRUE(c);
  // The kind is the type of the expression's result: amt * 2 gives a number. DBL_MAX stands in the
  // constant because the expression reads a column and so has no fixed value; the nest argument
  // "id" is checked the same way further down.
  EXPECT_EQ(c->expression->kind, GF_ATTR_NUMBER);
  EXPECT_EQ(c->expression->number_constant, DBL_MAX);
  // The format record takes the type of the compute's expression, here 2 for a number.
  // ComputeFormatsAndIds lists the codes for other expressions.
  EXPECT_EQ(c->format->data_kind, 2);
  // A yes reads as 1, so three of them add up to 3 and one missed word would show as 2.
  EXPECT_EQ(c->crosstab_repeat + c->line_remove + c->multiline, 3);
  EXPECT_EQ(c->flags & (GF_OF_HEIGHT_AUTOSIZE | GF_OF_WIDTH_AUTOSIZE),
            GF_OF_HEIGHT_AUTOSIZE | GF_OF_WIDTH_AUTOSIZE);
  // Compute ids start at 1001, one above the 1000 that the control's counter starts from.
  EXPECT_EQ(c->compute_id, 1001);

  auto* b = (GFBitmapObject*)k.named(u"b1");
  ASSERT_TRUE(b && b->link);  /* a lone link target is kept (also by text and compute) */
  EXPECT_EQ(src(b->link->target), u"_top");
  EXPECT_EQ(b->link->link, nullptr);
  EXPECT_EQ(src(b->invert), u"1");

  auto* l = (GFLineObject*)k.named(u"l1");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->band, k.c->header_band);
  EXPECT_EQ(l->pen.width->unit, GF_UNIT_HORIZONTAL);
  // The ends stay as written, with x1 at 200 and x2 at 10; they are not swapped to run left to
  // right.
  EXPECT_EQ(src(l->x2), u"10");
  // The boxes at kPos end around 40, so an extent of 200 can only come from x1 of this line.
  EXPECT_GE(k.c->widest_extent, 200);  /* a line drawn right to left widens by its larger x */

  auto* r = (GFRoundRectangleObject*)k.named(u"r1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, GF_OBJ_ROUNDRECTANGLE);
  // Of the two corner sizes only ellipseheight is written; the width left out stays a null
  // pointer, not a value of zero. The pen style below behaves the same way.
  EXPECT_EQ(src(r->ellipse_height), u"4");
  EXPECT_EQ(r->ellipse_width, nullptr);
  EXPECT_EQ(src(r->brush.hatch), u"2");
  EXPECT_EQ(r->pen.style, nullptr);

  // Both statement words give the same type code, so the model does not remember which of them was
  // written.
  EXPECT_EQ(k.named(u"e1")->type, GF_OBJ_ELLIPSE);
  EXPECT_EQ(k.named(u"e2")->type, GF_OBJ_ELLIPSE);

  auto* g = (GFGroupBoxObject*)k.named(u"g1");
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->flags & GF_OF_RIGHTTOLEFT);
  EXPECT_EQ(g->font, t->font);  /* equal font settings: one record */
  EXPECT_EQ(g->font->shared, 1);
}

// Each text is compiled by itself, so one error cannot hide another. The numbers are picked so
// that cutting them to 32 bits would look valid: 4294967297 is 2^32 + 1 and would become 1, and
// -2147483649 is one below the smallest 32-bit value. The two entries with a tab check that the
// constant in front of an expression is held to the same range.
TEST(ObjectStatements, SyntaxErrors) {
  const struct {
    const char16_t* text;
    // Shown when a case fails, to tell the cases apart; it is not compared with the message of the
    // compiler.
    const char* why;
  } cases[] = {
      {u"rectangle(band=detail x=\"1\" y=\"1\" width=\"1\")", "missing height"},
      {u"text(band=detail x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "missing text"},
      {u"text(band=detail type=\"1\" text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "TYPE"},
      {u"compute(band=detail coltype=\"1\" expression=\"1\" x=\"1\" y=\"1\" width=\"1\" "
       u"height=\"1\")", "COLTYPE"},
      {u"compute(band=detail x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "missing expression"},
      {u"rectangle(band=detail slideup=yes x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "slideup yes"},
      {u"rectangle(band=detail font.face=\"A\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "font"},
      {u"rectangle(band=detail righttoleft=1 x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "rtl"},
      {u"groupbox(band=detail pen.width=\"1\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "pen"},
      {u"groupbox(band=detail brush.color=\"1\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "brush"},
      {u"line(band=detail x1=\"1\" y1=\"1\" x2=\"1\")", "missing y2"},
      {u"ellipse(x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "no band"},
      {u"ellipse(band=nowhere x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "unknown band"},
      {u"ellipse(band=detail x=1 y=\"1\" width=\"1\" height=\"1\")", "integer for attribute"},
      {u"ellipse(band=detail moveable=yes x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "word for integer"},
      {u"text(band=detail html.linkargs=\"a=\\\"1\\\" b=\\\"2\\\"\" text=\"t\" x=\"1\" y=\"1\" "
       u"width=\"1\" height=\"1\")", "link args without bar"},
      {u"bitmap(band=detail html.linkargs=x x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "linkargs not text"},
      {u"text(band=detail text \"t\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")", "no equals"},
      /* integer constants beyond 32 bits, alone or before an expression */
      {u"ellipse(band=detail x=\"4294967297\" y=\"1\" width=\"1\" height=\"1\")", "x beyond"},
      {u"ellipse(band=detail x=\"1\" y=\"1\" width=\"-2147483649\" height=\"1\")",
       "width below"},
      {u"ellipse(band=detail x=\"1e10\" y=\"1\" width=\"1\" height=\"1\")", "exponent"},
      {u"ellipse(band=detail x=\"4294967297\tif(1 > 0, 1, 2)\" y=\"1\" width=\"1\" "
       u"height=\"1\")", "constant before an expression"},
      {u"ellipse(band=detail x=\"1\" y=\"1\" width=\"1\" height=\"1\" "
       u"visible=\"4294967297\tif(amt > 0, 1, 0)\")", "visible before an expression"},
  };
  for (const auto& c : cases) {
    Compiled k(c.text);
    // A single bad attribute fails the whole definition: no control comes back, not one that lacks
    // the object.
    EXPECT_EQ(k.c, nullptr) << c.why;
    EXPECT_NE(k.err().find("incorrect syntax."), std::string::npos) << c.why << ": " << k.err();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with "Line ".
    EXPECT_EQ(k.err().rfind("Line ", 0), 0u) << c.why;
  }
}

// The unknown attribute stands after the line break inside the statement, on its second line,
// which makes 2 + 2 = 4. It also shows that a carriage return and line feed together count as one
// line break. The column number is not pinned.
TEST(ObjectStatements, ErrorCarriesThePosition) {
  Compiled k(u"text(band=detail x=\"1\" y=\"1\"\r\n  width=\"1\" height=\"1\" bogus=\"2\")");
  EXPECT_EQ(k.c, nullptr);
  EXPECT_EQ(k.err().rfind("Line 4  Column", 0), 0u) << k.err();  /* two lines of table first */
}

// Each case gets a definition of its own, because the pointer handling bit belongs to the control
// and would otherwise stay set from an earlier case. The object's flags are compared whole, so an
// extra bit fails as well as a missing one. A value such as -2 counts as on, since it is not zero,
// and slideup=off clears an allabove written before it.
TEST(ObjectStatements, FlagsAndControlFlags) {
  const struct {
    const char16_t* attrs;
    uint16_t flags;
    // Whether the bit on the control must be set. Resizing, moving or a pointer of its own on an
    // object turns it on; the slide settings and hidesnaked do not.
    bool pointer_handling;
  } cases[] = {
      {u"resizeable=0", 0, false},
      {u"resizeable=1", GF_OF_RESIZEABLE, true},
      {u"moveable=(-2)", GF_OF_MOVEABLE, true},
      {u"pointer=\"HyperLink!\"", 0, true},
      {u"slideup=allabove", GF_OF_SLIDEUP_ALLABOVE, false},
      {u"slideup=directlyabove", GF_OF_SLIDEUP_DIRECTLYABOVE, false},
      {u"slideup=allabove slideup=off", 0, false},
      {u"slideleft=yes hidesnaked=1", GF_OF_SLIDELEFT | GF_OF_HIDESNAKED, false},
  };
  for (const auto& c : cases) {
    Compiled k(stmt(u"rectangle", c.attrs));
    ASSERT_TRUE(k.c) << k.err();
    EXPECT_EQ(k.nth(0)->flags, c.flags) << narrow(c.attrs);
    EXPECT_EQ((k.c->flags_a & GF_FA_POINTER_HANDLING) != 0, c.pointer_handling) << narrow(c.attrs);
  }
}

// Equal constants are stored once. The text a stands at kPos, while b and c are placed at x 10 and
// y 10, so b and c can share their x, and b has the same digits on both axes to show that the axis
// is part of the comparison.
TEST(ObjectStatements, SharedConstantRoots) {
  Compiled k(stmt(u"text", u"name=a text=\"x\" color=\"0\"") +
             u"text(band=detail name=b text=\"y\" color=\"0\" x=\"10\" y=\"10\" width=\"5\" "
             u"height=\"5\")" +
             u"text(band=detail name=c text=\"z\" color=\"0\" x=\"10\" y=\"10\" width=\"5\" "
             u"height=\"5\")");
  ASSERT_TRUE(k.c) << k.err();
  auto* b = (GFTextObject*)k.named(u"b");
  auto* c = (GFTextObject*)k.named(u"c");
  auto* a = (GFTextObject*)k.named(u"a");
  EXPECT_EQ(a->color, b->color);  /* equal constant colours: one record */
  // Sharing means that a change made through b's x would be seen by c as well.
  EXPECT_EQ(b->x, c->x);
  EXPECT_NE(b->x, b->y);          /* same text, different axes */
  EXPECT_EQ(b->color->shared, 1);
}

// None of these computes writes a format, so each gets the default for the type of its expression.
TEST(ObjectStatements, ComputeFormatsAndIds) {
  const struct {
    const char16_t* expression;
    const char16_t* format;
    // The type code expected on the format: 3 for the dt column and a relativedate of it, 5 for
    // now(), 2 for a number. A comparison such as amt > 1 has 1, the same as the text column nm,
    // and gets the same default format.
    int type;
  } cases[] = {
      {u"dt", u"[shortdate] [time]", 3},
      {u"relativedate(dt, 1)", u"[shortdate] [time]", 3},
      {u"now()", u"[time]", 5},
      {u"amt + 1", u"[general]", 2},
      {u"nm", u"[general]", 1},
      {u"amt > 1", u"[general]", 1},
  };
  std::u16string body;
  // All the computes go into one definition, so that their ids run on and nth(n) follows the order
  // of the table above.
  for (const auto& c : cases)
    body += stmt(u"compute", (u"expression=\"" + std::u16string(c.expression) + u"\"").c_str());
  Compiled k(body);
  ASSERT_TRUE(k.c) << k.err();
  int n = 0;
  for (const auto& c : cases) {
    auto* o = (GFComputeObject*)k.nth(n);
    ASSERT_TRUE(o);
    EXPECT_EQ(src(o->format), c.format) << narrow(c.expression);
    EXPECT_EQ(o->format->data_kind, c.type) << narrow(c.expression);
    EXPECT_EQ(o->compute_id, 1001 + n);
    n++;
  }
  // The control's counter holds the last id given out, not the next free one: after six computes
  // it is 1006.
  EXPECT_EQ(k.c->compute_id, 1000 + n);
}

/* One format text on columns of two types and on a compute whose type waits for a later
 * compute: one record per type, shared only by the holders of that type; the waiting
 * compute gets a record of its own, typed when its expression compiles. */
TEST(ObjectStatements, OneFormatTextIsOneRecordPerType) {
  // The order of the statements matters. Column 2 comes first, so the first record made for this
  // text is of type 1 and the number columns that follow must not take it. The compute k names a
  // compute not yet declared, so its type is unknown when its format is read.
  Compiled k(stmt(u"column", u"id=2 name=b format=\"#,##0\"") +
             stmt(u"column", u"id=4 name=a format=\"#,##0\"") +
             stmt(u"column", u"id=4 name=c format=\"#,##0\"") +
             stmt(u"compute", u"name=k expression=\"later + 1\" format=\"#,##0\"") +
             stmt(u"compute", u"name=later expression=\"amt\" format=\"#,##0\""));
  ASSERT_TRUE(k.c) << k.err();
  GFAttrValue* a = ((GFColumnObject*)k.named(u"a"))->format;
  GFAttrValue* b = ((GFColumnObject*)k.named(u"b"))->format;
  GFAttrValue* c = ((GFColumnObject*)k.named(u"c"))->format;
  GFAttrValue* waiting = ((GFComputeObject*)k.named(u"k"))->format;
  GFAttrValue* later = ((GFComputeObject*)k.named(u"later"))->format;
  ASSERT_TRUE(a && b && c && waiting && later);
  EXPECT_EQ(a, c);
  // The compute shares the record that the two columns hold: what counts is the text and the type,
  // not the kind of object.
  EXPECT_EQ(a, later);
  // The mark is a flag and not a count of holders: a, c and later all point at this record and it
  // still reads 1.
  EXPECT_EQ(a->shared, 1);
  EXPECT_EQ(a->data_kind, 2);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->data_kind, 1);
  EXPECT_EQ(b->shared, 0);                /* the first of its text, read by all, held by one */
  EXPECT_NE(waiting, a);
  EXPECT_EQ(waiting->shared, 0);
  EXPECT_EQ(waiting->data_kind, 2);       /* typed when "later + 1" compiled */
  // Keeping the types apart does not touch the text: the three records hold the same format as
  // written.
  for (GFAttrValue* f : {a, b, waiting}) EXPECT_EQ(src(f), u"#,##0");
}

// In the text attribute the part before the tab is the constant and the part after it the
// expression. The expression names total, which is unknown until the next statement has been read,
// so it has to be compiled again after that.
TEST(ObjectStatements, TextNamingALaterComputeCompiles) {
  Compiled k(stmt(u"text", u"name=t text=\"x\tstring(total)\"") +
             stmt(u"compute", u"name=total expression=\"amt * 3\""));
  ASSERT_TRUE(k.c) << k.err();
  auto* t = (GFTextObject*)k.named(u"t");
  ASSERT_TRUE(t->text);
  // The deferred flag marks an expression still waiting for a name. Once it compiles the flag must
  // be gone and the tree present, so both are checked.
  EXPECT_FALSE(t->text->flags & GF_ATTR_DEFERRED);
  EXPECT_TRUE(t->text->expression);
}

/*
** Duplicate names: the first object keeps the name in the index and a later one gets a
** fresh name_n, so a look-up by the written name finds the first.
*/
/* Each statement starts from nothing: what the statement before read, of its own type or
 * another, reaches none of its fields. */
TEST(ObjectStatements, ValuesDoNotCarryIntoTheNextStatement) {
  // The bare statements are placed where leftovers would show: t2 directly after the fully written
  // t1, r1 after both of them, c2 after a compute with its own format, and k2 directly after k1.
  Compiled k(stmt(u"text", u"name=t1 text=\"A\" color=\"255\" tag=\"tg\" visible=\"0\" "
                           u"pointer=\"HyperLink!\" resizeable=1 slideup=allabove "
                           u"html.link=\"a.htm\" html.linktarget=\"_top\" font.face=\"Arial\" "
                           u"background.mode=\"1\" alignment=\"2\"") +
             stmt(u"text", u"name=t2 text=\"B\"") +
             stmt(u"compute", u"name=c1 expression=\"amt * 2\" format=\"#,##0\" "
                              u"lineremove=yes crosstab.repeat=yes") +
             stmt(u"rectangle", u"name=r1") +
             stmt(u"compute", u"name=c2 expression=\"amt\"") +
             stmt(u"column", u"id=2 name=k1 tabsequence=10 edit.limit=40 edit.case=upper "
                             u"edit.focusrectangle=no format=\"#,##0\"") +
             stmt(u"column", u"id=2 name=k2"));
  ASSERT_TRUE(k.c) << k.err();
  auto* t = (GFTextObject*)k.named(u"t2");
  ASSERT_TRUE(t);
  EXPECT_EQ(src(t->text), u"B");
  EXPECT_EQ(t->color, nullptr);
  EXPECT_EQ(t->alignment, nullptr);
  EXPECT_EQ(t->tag, nullptr);
  EXPECT_EQ(t->visible, nullptr);
  EXPECT_EQ(t->pointer, nullptr);
  // t1 sets resizeable and slideup, so a nonzero word here would be its flags.
  EXPECT_EQ(t->flags, 0);
  EXPECT_EQ(t->link, nullptr);
  // A text has a font record even when it writes no font attribute. That is why the face is looked
  // up in its slot and the record itself is not expected to be null.
  ASSERT_TRUE(t->font);
  EXPECT_EQ(t->font->slots[GF_FONT_FACE], nullptr);
  EXPECT_EQ(t->background.mode, nullptr);

  auto* r = (GFRectangleObject*)k.named(u"r1");
  ASSERT_TRUE(r);
  // The rectangle follows statements of two other types, which covers values carried over from a
  // different type.
  EXPECT_EQ(r->flags, 0);
  auto* c = (GFComputeObject*)k.named(u"c2");
  ASSERT_TRUE(c);
  // The default format, not the "#,##0" of c1, although both expressions give a number.
  EXPECT_EQ(src(c->format), u"[general]");
  EXPECT_EQ(c->crosstab_repeat + c->line_remove, 0);

  auto* col = (GFColumnObject*)k.named(u"k2");
  ASSERT_TRUE(col);
  // A column without tabsequence holds the marker GF_TAB_NONE; a value of 10 here would be the one
  // from k1.
  EXPECT_EQ(col->tab_sequence, GF_TAB_NONE);
  EXPECT_EQ(col->limit, 0);
  EXPECT_EQ(col->edit_style & (GF_ES_EDIT_CASE_UPPER | GF_ES_EDIT_CASE_LOWER), 0u);
  // k2 writes no edit attribute and still has a settings record of the edit style. k1 turned this
  // off, so a value left over from it would read 0.
  EXPECT_EQ(((GFEditSettings*)col->edit_settings)->focus_rectangle, 1);  /* its default */
  EXPECT_EQ(src(col->format), u"[general]");
}

TEST(ObjectStatements, DuplicateNamesGetAFreshName) {
  // The three objects differ in type on purpose: names are unique across the whole control and not
  // per type. The line passes false because it is placed by its two ends.
  Compiled k(stmt(u"rectangle", u"name=box") + stmt(u"ellipse", u"name=box") +
             stmt(u"line", u"name=box x1=\"1\" y1=\"1\" x2=\"2\" y2=\"2\"", false));
  ASSERT_TRUE(k.c) << k.err();
  EXPECT_EQ(k.named(u"box")->type, GF_OBJ_RECTANGLE);
  EXPECT_EQ(k.named(u"box_1")->type, GF_OBJ_ELLIPSE);
  EXPECT_EQ(k.named(u"box_2")->type, GF_OBJ_LINE);
  // The index counts the renamed objects too, so no object drops out because its name was taken.
  EXPECT_EQ(k.c->named_objects, 3);
}

TEST(ObjectStatements, BackgroundBandOnDemandAndExtent) {
  // The empty definition shows that the band pointer may be null, which callers have to expect; an
  // object that names the band is what brings it into being.
  Compiled none(u"");
  ASSERT_TRUE(none.c) << none.err();
  EXPECT_EQ(none.c->background_band, nullptr);
  Compiled k(u"text(band=background text=\"w\" border=\"2\" x=\"100\" y=\"0\" width=\"50\" "
             u"height=\"5\")");
  ASSERT_TRUE(k.c) << k.err();
  ASSERT_TRUE(k.c->background_band);
  EXPECT_EQ(k.nth(0)->band, k.c->background_band);
  // The right edge is 100 + 50 = 150. The bordered text reaches one pixel further, and that pixel
  // has to be turned into the control's units before it is added.
  EXPECT_EQ(k.c->widest_extent, 150 + gfPixelsToUnitsX(k.c, gfTargetOf(k.c), 1));
}

TEST(ObjectStatements, LinkArguments) {
  // The bar separates the arguments, and in each of them the name stands before the equals sign
  // and the expression after it. The tilde lets a quote stand inside the quoted attribute.
  Compiled k(stmt(u"text", u"text=\"t\" html.linkargs=\"a=~\"id~\"|b=~\"nm + 'x'~\"\""));
  ASSERT_TRUE(k.c) << k.err();
  auto* t = (GFTextObject*)k.nth(0);
  ASSERT_TRUE(t->link);
  ASSERT_EQ(t->link->arg_count, 2);
  EXPECT_EQ(std::u16string(t->link->args[1].name), u"b");
  // The value is compiled as an expression: a column joined to a text gives the string kind.
  EXPECT_EQ(t->link->args[1].value->kind, GF_ATTR_STRING);
}

// With processing 7 a compute goes into a list of the rich text record. The other cases here look
// for their objects in bands.
TEST(ObjectStatements, RichTextCompute) {
  Compiled k(u"gridform(processing=7) compute(name=c1 expression=\"1\") "
             u"compute(name=c2 expression=\"'a'\")");
  ASSERT_TRUE(k.c) << k.err();
  ASSERT_TRUE(k.c->richtext && k.c->richtext->computes);
  // The first entry is c2 although c1 was written first, so this list does not run in the order of
  // the statements.
  EXPECT_EQ(std::u16string(((GFObject*)vm_list_first(k.c->richtext->computes))->name), u"c2");
  // The same processing refuses a text object: the definition fails and the text is not dropped in
  // silence.
  Compiled text(u"gridform(processing=7) text(text=\"a\")");
  EXPECT_EQ(text.c, nullptr);
}

}  // namespace

namespace {

// A definition with its own table, so it goes to Compiled with false as the second argument.
// Column 1 is a long, 2 a blob and 3 a char column, which the tableblob cases below rely on: id=2
// is accepted and id=3 refused.
const std::u16string kBlobTable =
    u"release 9; table(column=(type=long name=id dbname=\"id\") column=(type=blob name=doc "
    u"dbname=\"doc\") column=(type=char(9) name=nm dbname=\"nm\"))\r\n";

TEST(ObjectStatements, ReportIdsFlagsAndNestArguments) {
  // Two groups and reports in three bands show where the numbering starts again. The reports in
  // the detail band are counted 1 and 2, and those in the group headers start at 1 again.
  Compiled k(u"group(level=1 by=(1)) group(level=2 by=(2)) "
             u"report(band=detail name=r1 dataobject=\"d_child\" x=\"1\" y=\"1\" width=\"1\" "
             u"height=\"1\" nest_arguments=((\"id\"), (\"nm + 'x'\")) trail_footer=no "
             u"resizeable=1) "
             u"report(band=detail name=r2 dataobject=\"d_child\" x=\"1\" y=\"1\" width=\"1\" "
             u"height=\"1\" nest_arguments=() newpage=yes) "
             u"report(band=header.1 name=r3 x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"report(band=header.2 name=r4 x=\"1\" y=\"1\" width=\"1\" height=\"1\")");
  ASSERT_TRUE(k.c) << k.err();
  auto* r1 = (GFReportObject*)k.named(u"r1");
  auto* r2 = (GFReportObject*)k.named(u"r2");
  EXPECT_EQ(r1->report_id, 1);
  EXPECT_EQ(r2->report_id, 2);
  EXPECT_EQ(((GFReportObject*)k.named(u"r3"))->report_id, 1);
  EXPECT_EQ(((GFReportObject*)k.named(u"r4"))->report_id, 2);  /* one counter for all groups */
  ASSERT_TRUE(r1->nest_arguments);
  ASSERT_EQ(r1->nest_arguments->count, 2);
  EXPECT_EQ(r1->nest_arguments->items[0]->number_constant, DBL_MAX);
  // An empty list leaves the pointer null instead of a record with a count of 0, so code that
  // reads nest arguments has to test the pointer first.
  EXPECT_EQ(r2->nest_arguments, nullptr);
  // The statement wrote resizeable=1, and it compiles, but a report does not take the bit as a
  // rectangle does.
  EXPECT_EQ(r1->flags & GF_OF_RESIZEABLE, 0);
  /* trail_footer=no only counts in a Gridform of processing 5 */
  EXPECT_EQ(r1->report_flags, GF_RF_TRAIL_FOOTER);
  // The trailing footer is on by default: r2 does not mention it and has the bit next to the one
  // it asked for.
  EXPECT_EQ(r2->report_flags, GF_RF_TRAIL_FOOTER | GF_RF_NEWPAGE);
  EXPECT_TRUE(k.c->flags_b & GF_FB_HAS_REPORT);
  // The same trail_footer=no under processing 5 does clear the bit, which leaves the whole flags
  // word at 0.
  Compiled p5(u"gridform(processing=5) report(band=detail x=\"1\" y=\"1\" width=\"1\" "
              u"height=\"1\" trail_footer=no)");
  ASSERT_TRUE(p5.c) << p5.err();
  EXPECT_EQ(((GFReportObject*)p5.nth(0))->report_flags, 0);
  // The text ends while both the argument list and the statement are still open, which must be an
  // error and not a list of one.
  Compiled bad(u"report(band=detail x=\"1\" y=\"1\" width=\"1\" height=\"1\" "
               u"nest_arguments=((\"id\")")  ;
  EXPECT_EQ(bad.c, nullptr);
}

/* Nest arguments are counted in 16 bits: 32,767 are taken, one more is a syntax error. */
TEST(ObjectStatements, NestArgumentCountLimit) {
  for (int count : {32767, 32768}) {
    // The first entry is written without a comma and the loop starts at 1, so the list holds
    // exactly count entries and does not end in a comma.
    std::u16string list = u"(\"1\")";
    for (int i = 1; i < count; i++) list += u",(\"1\")";
    Compiled k(u"report(band=detail name=r dataobject=\"d\" x=\"1\" y=\"1\" width=\"1\" "
               u"height=\"1\" nest_arguments=(" + list + u"))");
    if (count == 32767) {
      ASSERT_TRUE(k.c) << k.err();
      // The full count is read back from the record: 32767 is the largest signed 16-bit value, and
      // one more would turn negative if it were stored.
      EXPECT_EQ(((GFReportObject*)k.named(u"r"))->nest_arguments->count, 32767);
    } else {
      EXPECT_EQ(k.c, nullptr);
      EXPECT_NE(k.err().find("incorrect syntax"), std::string::npos) << k.err();
    }
  }
}

/* A name an earlier object holds goes to the later object as the first free "name_n";
 * names written later that collide with a given one are renamed the same way. */
TEST(ObjectStatements, DuplicateNamesTakeTheFirstFreeNumber) {
  // Names are taken in order. The second t becomes t_1, and t_2 is free when written. T folds to t
  // and finds t, t_1 and t_2 taken, so it gets t_3; the next t gets t_4. The written t_1 collides
  // with the name given earlier and becomes t_1_1, since the number is added to the name as
  // written, and the last t gets t_5.
  const char16_t* names[] = {u"t", u"t", u"t_2", u"T", u"t", u"t_1", u"t"};
  const char* expected[] = {"t", "t_1", "t_2", "t_3", "t_4", "t_1_1", "t_5"};
  std::u16string body;
  for (const char16_t* name : names)
    body += u"text(band=detail name=" + std::u16string(name) +
            u" text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") ";
  Compiled k(body);
  ASSERT_TRUE(k.c) << k.err();
  // The objects are fetched by position because the names are what is being tested.
  for (int i = 0; i < 7; i++) EXPECT_EQ(narrow(k.nth(i)->name), expected[i]) << i;
}

TEST(ObjectStatements, NamesAreKeptInLowerCase) {
  const std::u16string longest(300, u'Q');   /* past what a value read with its name holds */
  struct Case {
    std::u16string written, kept;
  } cases[] = {
      {u"ABC", u"abc"},
      {u"NaMe_1", u"name_1"},
      {u"\u00C4b\u00C7", u"\u00E4b\u00E7"},      /* letters past ASCII fold too */
      {u"z\u0394Z", u"z\u03B4z"},
      {longest, std::u16string(300, u'q')},
  };
  std::u16string body;
  for (const Case& c : cases)
    body += u"text(band=detail name=" + c.written + u" text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") ";
  Compiled k(body);
  ASSERT_TRUE(k.c) << k.err();
  // Looking an object up by name could hide a wrong case if the look-up folds case itself, so the
  // stored name is compared by position. The kept names all differ, so none of them is changed by
  // the renaming of duplicates.
  for (int i = 0; i < (int)std::size(cases); i++)
    EXPECT_EQ(std::u16string(k.nth(i)->name), cases[i].kept) << i;
}

TEST(ObjectStatements, OleButtonTableblobCrosstab) {
  // Four statements of different types share one definition, each with attributes that only make
  // sense for its type.
  Compiled k(kBlobTable +
             u"ole(band=detail name=o x=\"1\" y=\"1\" width=\"1\" height=\"1\" type=3 "
             u"target=\"id, nm\" binaryindex=2 sizetodisplay=1 clientname=\"c\") "
             u"button(band=detail name=b text=\"OK\" action=\"1\" defaultpicture=yes "
             u"font.face=\"Arial\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"tableblob(band=detail name=tb id=2 table=\"docs\" keyclause=\"id = :id\" "
             u"oleclass=\"Word\" clientname=\"nm\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"crosstab(band=foreground columns=\"nm\" rows=\"id\" values=\"count(id for crosstab)\")",
             false);
  ASSERT_TRUE(k.c) << k.err();
  auto* o = (GFOleObject*)k.named(u"o");
  // The statement does not write the activation, the display type or the allowed contents, so
  // these three checks pin the defaults.
  EXPECT_EQ(o->activation, 1);
  EXPECT_EQ(o->display_type, 1);
  EXPECT_EQ(o->contents_allowed, 2);
  // The attribute type=3 lands in ole_type and leaves the object's own type code alone. For a text
  // the same attribute is an error, as the list below shows.
  EXPECT_EQ(o->ole_type, 3);
  EXPECT_EQ(o->ole_flags, GF_OLEF_BINARY);
  EXPECT_EQ(o->self, o);
  // The target is a list of expressions separated by commas, and its two entries are split when
  // the statement is read.
  EXPECT_EQ(o->target->item_count, 2);
  EXPECT_TRUE(o->flags & GF_OF_SIZETODISPLAY);
  EXPECT_TRUE(k.c->flags_b & GF_FB_HAS_OLE);
  auto* b = (GFButtonObject*)k.named(u"b");
  EXPECT_EQ(b->button_flags, GF_BF_DEFAULTPICTURE);
  auto* tb = (GFTableBlobObject*)k.named(u"tb");
  EXPECT_EQ(tb->column_id, 2);
  // The link runs both ways: the object holds the column number and the table's column entry
  // points back to the object. The array is indexed by the column number itself, so whatever
  // renumbers columns must keep both sides in step.
  EXPECT_EQ(k.c->table->columns[2].object, tb);
  // The client name is an expression: nm is the char column and not the word "nm", hence the
  // string kind. A fixed name needs quotes of its own, as in the "'c'" of a later case.
  EXPECT_EQ(tb->client_name->kind, GF_ATTR_STRING);
  auto* ct = (GFCrosstabObject*)k.nth(0);  /* the foreground band is walked first */
  EXPECT_EQ(ct->type, GF_OBJ_CROSSTAB);
  EXPECT_EQ(ct->band, k.c->foreground_band);

  const char16_t* bad[] = {
      u"tableblob(band=detail id=3 table=\"d\" keyclause=\"k\" oleclass=\"W\" clientname=\"c\" "
      u"x=\"1\" y=\"1\" width=\"1\" height=\"1\")",  /* a char column */
      u"tableblob(band=detail id=2 table=\"d\" keyclause=\"k\" clientname=\"c\" "
      u"x=\"1\" y=\"1\" width=\"1\" height=\"1\")",  /* neither template nor oleclass */
      u"text(band=detail type=1 text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")",
      u"column(id=1 values=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")",
  };
  // Each statement is compiled with the same table but by itself, so an error in one does not
  // stand in for the others.
  for (const char16_t* text : bad) {
    Compiled e(kBlobTable + text, false);
    EXPECT_EQ(e.c, nullptr) << narrow(text);
  }
  // The columns, rows and values of a crosstab may all be left out; the band alone is enough.
  Compiled only_band(u"crosstab(band=foreground)");
  EXPECT_TRUE(only_band.c) << only_band.err();
}

}  // namespace

namespace {

TEST(ObjectStatements, GraphPartsAndAxes) {
  // The attribute names are written in mixed case in one place and in lower case elsewhere, and
  // both must be recognised. The dotted names reach into nested records: the title, an axis, and
  // the display settings of the axis and of its label.
  Compiled k(u"graph(band=summary name=g x=\"1\" y=\"1\" width=\"100\" height=\"1\" "
             u"graphtype=\"7\" category=\"nm\" values=\"sum(amt for graph), count(id for graph)\" "
             u"Title.DispAttr.Font.Face=\"Arial\" values.dispattr.font.width=\"4\" "
             u"values.dispattr.font.height=\"4\" category.maximumvalue=\"100\" "
             u"series.label=\"S\" category.sort=\"1\" series.sort=\"2\" "
             u"values.labeldispattr.textcolor=\"3\" sizetodisplay=1 range=2)");
  ASSERT_TRUE(k.c) << k.err();
  auto* g = (GFGraphObject*)k.named(u"g");
  ASSERT_TRUE(g);
  EXPECT_EQ(src(g->title_text.font[GF_FONT_FACE]), u"Arial");
  // The font width of an axis is measured horizontally, but its height carries no unit at all,
  // unlike the height of an object. Conversions must not treat the two alike.
  EXPECT_EQ(g->values_axis.text.font[GF_FONT_WIDTH]->unit, GF_UNIT_HORIZONTAL);
  EXPECT_EQ(g->values_axis.text.font[GF_FONT_HEIGHT]->unit, GF_UNIT_NONE);
  // The kind belongs to the axis slot: the maximum is a number and the label a string.
  EXPECT_EQ(g->category_axis.slots[GF_AXIS_MAXIMUMVALUE]->kind, GF_ATTR_NUMBER);
  EXPECT_EQ(g->series_axis.slots[GF_AXIS_LABEL]->kind, GF_ATTR_STRING);
  EXPECT_EQ(src(g->values_axis.label_text.text_color), u"3");
  EXPECT_EQ(g->values->item_count, 2);
  EXPECT_EQ(g->range, 2);
  EXPECT_TRUE(g->flags & GF_OF_SIZETODISPLAY);
  // Without sizetodisplay the graph would reach to 1 + 100 = 101.
  EXPECT_EQ(k.c->widest_extent, 0);  /* a graph sized to its display widens nothing */
  EXPECT_TRUE(k.c->flags_a & GF_FA_HAS_GRAPH);
  // Category and values may both be missing; the values pointer is then null, not an empty list.
  Compiled no_values(u"graph(band=summary x=\"1\" y=\"1\" width=\"1\" height=\"1\")");
  ASSERT_TRUE(no_values.c) << no_values.err();
  EXPECT_EQ(((GFGraphObject*)no_values.nth(0))->values, nullptr);
  // The first entry is refused because of its axis: sort is accepted for category and series in
  // the definition above but not for values. The others have an unknown display attribute and a
  // missing height.
  const char16_t* bad[] = {
      u"graph(band=summary values.sort=\"1\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")",
      u"graph(band=summary series.dispattr.bogus=\"1\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")",
      u"graph(band=summary x=\"1\" y=\"1\" width=\"1\")",
  };
  for (const char16_t* text : bad) {
    Compiled e(text);
    EXPECT_EQ(e.c, nullptr) << narrow(text);
  }
}

}  // namespace

namespace {

/* The resolution pass turns the objects of computed table columns into compute objects. */
TEST(ObjectStatements, ComputedColumnsBecomeComputeObjects) {
  // Columns are numbered from 1: id, doc, twice and doc2. The tableblob refers to number 4, which
  // becomes 3 once twice leaves the table, so the objects that point past the computed column must
  // follow it.
  Compiled k(u"release 9; table(column=(type=long name=id dbname=\"id\") "
             u"column=(type=blob name=doc dbname=\"doc\") "
             u"column=(compute=\"id * 2\" name=twice) "
             u"column=(type=blob name=doc2 dbname=\"doc2\")) "
             u"text(band=detail name=before text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"column(id=3 x=\"5\" y=\"6\" width=\"7\" height=\"8\" color=\"9\") "
             u"tableblob(band=detail name=tb id=4 table=\"d\" keyclause=\"k\" oleclass=\"W\" "
             u"clientname=\"'c'\" x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"compute(band=detail name=c expression=\"1\" x=\"1\" y=\"1\" width=\"1\" "
             u"height=\"1\")",
             false);
  ASSERT_TRUE(k.c) << k.err();
  GFTable* t = k.c->table;
  // The count includes the unused slot 0, so the three columns that remain, id, doc and doc2, give
  // 4.
  EXPECT_EQ(t->column_count, 4);
  EXPECT_EQ(t->computed_count, 0);
  EXPECT_EQ(std::u16string(t->columns[3].name), u"doc2");  /* the blob column moved down */
  EXPECT_EQ(t->columns[3].id, 3);
  auto* tb = (GFTableBlobObject*)k.named(u"tb");
  EXPECT_EQ(tb->column_id, 3);
  // The column statement had no name of its own, so the object goes by the name of its table
  // column, and the compute keeps that name.
  auto* o = (GFComputeObject*)k.named(u"twice");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->type, GF_OBJ_COMPUTE);
  EXPECT_EQ(src(o->color), u"9");
  EXPECT_EQ(src(o->x), u"5");
  EXPECT_EQ(o->compute_id, 1002);  /* after the compute statement's 1001 */
  // The new compute takes the exact place of the column object in the band's list. The order and
  // both links have to survive the exchange, so the neighbours on either side are checked as well
  // as the end of the list.
  EXPECT_EQ(o->prev, k.named(u"before"));
  EXPECT_EQ(o->next, tb);
  EXPECT_EQ(k.c->detail_band->last, k.named(u"c"));
  ASSERT_TRUE(o->expression);
  EXPECT_EQ(o->expression->kind, GF_ATTR_NUMBER);
  /* written back as a compute statement, which reads back to the same model */
  std::u16string once = write(k.c);
  // The computed column is gone from the written table; only the compute statement carries the
  // expression now.
  EXPECT_EQ(once.find(u"compute=\""), std::u16string::npos) << narrow(once);
  Compiled back(once, false);
  ASSERT_TRUE(back.c) << back.err();
  // Writing the model that was read back gives the same text again, which compares everything the
  // writer puts out without naming each field.
  EXPECT_EQ(write(back.c), once);
  EXPECT_EQ(back.c->table->column_count, 4);
}

/* Texts name a computed column, or a compute defined later, as a computed field. */
TEST(ObjectStatements, TextsNameComputedFieldsDefinedLater) {
  // The text comes before total is declared and also names two computed columns, one shown by
  // objects and one not shown at all. The test evaluates the expression as well as looking at its
  // flags, because a tree could exist and still read the wrong field.
  Compiled k(u"release 9; table(column=(type=long name=id dbname=\"id\") "
             u"column=(compute=\"id * 2\" name=twice) column=(compute=\"id + 1\" name=spare)) "
             u"text(band=detail name=t text=\"x\tstring(twice + total + spare)\" x=\"1\" y=\"1\" "
             u"width=\"1\" height=\"1\") "
             u"detail(height=10 color=\"0\tif(#2 > 0, 1, 0)\") "
             u"column(id=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"column(id=2 name=again x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"compute(band=detail name=total expression=\"twice * 10\" x=\"1\" y=\"1\" "
             u"width=\"1\" height=\"1\")",
             false);
  ASSERT_TRUE(k.c) << k.err();
  auto* text = (GFTextObject*)k.named(u"t");
  ASSERT_TRUE(text && text->text);
  EXPECT_FALSE(text->text->flags & GF_ATTR_DEFERRED);
  ASSERT_TRUE(text->text->expression);
  /* with id 3: twice 6, total 60, spare 4 */
  int32_t id = 3;
  // The row gets a block from the control's heap that holds the number, not the address of the
  // local variable.
  void* value = vm_mem_alloc(k.c->heap, sizeof id, 0);
  memcpy(value, &id, sizeof id);
  // The value goes into row 0, column 1, which is id; a return of 0 means that it was stored. The
  // computed fields have no stored value and are worked out from this one.
  ASSERT_EQ(gfRowStoreValue(k.c, 0, 1, value), 0);
  GFEvalContext ctx{k.c, 0, k.c->table};
  GFRefString* shown = gfEvalString(text->text->expression, &ctx);
  ASSERT_TRUE(shown);
  // The sum is 6 + 60 + 4. The total reads twice in its turn, so the result is right only if the
  // computed fields also resolve through one another.
  EXPECT_EQ(std::u16string(shown->text), u"70");
  // The evaluated string is counted, and the caller has to give its reference back.
  gfRefStringRelease(k.c, shown);
  /* both objects of the computed column became computes sharing its expression */
  auto* first = (GFComputeObject*)k.named(u"twice");
  auto* again = (GFComputeObject*)k.named(u"again");
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->type, GF_OBJ_COMPUTE);
  EXPECT_EQ(again->type, GF_OBJ_COMPUTE);
  EXPECT_EQ(first->expression, again->expression);
  EXPECT_EQ(first->expression->shared, 1);  /* no single holder frees it */
  // The compute statement total has taken 1001, so the two converted columns follow with 1002 and
  // 1003 in the order they were written.
  EXPECT_EQ(first->compute_id, 1002);
  EXPECT_EQ(again->compute_id, 1003);
  /* a computed column that no object shows stays in the table, and is written back */
  GFTable* t = k.c->table;
  // Slot 0, id and spare make 3. The shown column twice has left the table, so spare moves down
  // from 3 to 2.
  ASSERT_EQ(t->column_count, 3);
  EXPECT_EQ(std::u16string(t->columns[2].name), u"spare");
  EXPECT_EQ(t->computed_count, 1);
  EXPECT_NE(write(k.c).find(u"compute=\"id + 1\""), std::u16string::npos);
  /* "#n" reaches data columns only */
  EXPECT_TRUE(k.c->detail_band->color->flags & GF_ATTR_DEFERRED);
}

/* A text names a compute whose own expression names a compute defined after both. */
TEST(ObjectStatements, ChainsOfLaterComputesResolve) {
  // The text needs a, and a needs b, which is declared last. Neither can be compiled when it is
  // first read, and a has to be settled before the type of the text is known.
  Compiled k(u"text(band=detail name=t text=\"x\tstring(a)\" x=\"1\" y=\"1\" width=\"1\" "
             u"height=\"1\") "
             u"compute(band=detail name=a expression=\"b + 1\" x=\"1\" y=\"1\" width=\"1\" "
             u"height=\"1\") "
             u"compute(band=detail name=b expression=\"id * 2\" x=\"1\" y=\"1\" width=\"1\" "
             u"height=\"1\")");
  ASSERT_TRUE(k.c) << k.err();
  auto* text = (GFTextObject*)k.named(u"t");
  EXPECT_FALSE(text->text->flags & GF_ATTR_DEFERRED);
  auto* a = (GFComputeObject*)k.named(u"a");
  EXPECT_FALSE(a->expression->flags & GF_ATTR_DEFERRED);
  EXPECT_EQ(a->format->data_kind, 2);  /* typed once its expression compiled */
}

/* A computed column before a data column keeps its place: the data column's number, which
 * expressions already hold, does not change; its object still becomes a compute. */
TEST(ObjectStatements, ComputedColumnBeforeADataColumnStays) {
  // Here the computed column is number 1 and id number 2. Taking the first one out would turn id
  // into number 1.
  Compiled k(u"release 9; table(column=(compute=\"2\" name=two) "
             u"column=(type=long name=id dbname=\"id\")) "
             u"column(id=1 x=\"1\" y=\"1\" width=\"1\" height=\"1\") "
             u"compute(band=detail name=c expression=\"id + two\" x=\"1\" y=\"1\" "
             u"width=\"1\" height=\"1\")",
             false);
  ASSERT_TRUE(k.c) << k.err();
  // Slot 0 and the two columns make 3, so nothing was removed, and the computed count stays at 1
  // where the earlier case had 0.
  EXPECT_EQ(k.c->table->column_count, 3);
  EXPECT_EQ(k.c->table->computed_count, 1);
  EXPECT_EQ(k.named(u"two")->type, GF_OBJ_COMPUTE);
  auto* c = (GFComputeObject*)k.named(u"c");
  // The name two now belongs to both a table column and a compute object, and the expression still
  // compiles.
  EXPECT_FALSE(c->expression->flags & GF_ATTR_DEFERRED);
  std::u16string once = write(k.c);
  Compiled back(once, false);
  ASSERT_TRUE(back.c) << back.err();
  // The column is written in the table and its object as a statement, and reading both back must
  // not add or lose one of them.
  EXPECT_EQ(write(back.c), once);
}

}  // namespace

/* X + WIDTH beyond 32 bits: the extent of the placed objects stays at the largest 32-bit
 * value instead of overflowing (the sanitizer build stops on a signed overflow). */
TEST(ObjectStatements, RightEdgeBeyondThirtyTwoBitsIsKeptWithin) {
  // The x alone is the largest value that is still accepted, so the statement compiles. Only the
  // sum goes too far: 2147483647 + 37 = 2147483684. A single constant that large would be a syntax
  // error instead.
  const std::u16string far = u"x=\"2147483647\" y=\"1\" width=\"37\" height=\"1\" ";
  // A text, a column and a graph are each tried in a definition of their own, so that one of them
  // reaching the limit cannot cover for another.
  const std::u16string statements[] = {
      u"text(band=detail text=\"a\" border=\"2\" " + far + u")",
      u"column(band=detail id=1 " + far + u")",
      u"graph(band=summary category=\"id\" values=\"count(id for graph)\" " + far + u")",
  };
  for (const std::u16string& statement : statements) {
    Compiled k(kBlobTable + statement, false);
    ASSERT_TRUE(k.c) << narrow(statement) << ": " << k.err();
    EXPECT_EQ(k.c->widest_extent, INT32_MAX) << narrow(statement);
  }
}

/* Each object type's row names its own statement, keyword table and rows: the statement
 * keyword opens it (OVAL too), its table is the one the registry lists under its word,
 * every own row's keyword is in that table, and each statement compiles to its type. */
TEST(ObjectTypes, RowsAgreeWithTheirStatementsAndTables) {
  // The codes run from 0 without gaps, so the table can be indexed by the code. A new type needs
  // its row at its own code and an entry in the keyword registry, or this loop fails.
  for (int code = 0; code < GF_OBJECT_TYPES; code++) {
    const GFObjectTypeDesc* t = gfObjectType(code);
    ASSERT_NE(t, nullptr);
    std::string word = narrow(t->keyword);
    EXPECT_EQ(t->type, code) << word;
    EXPECT_EQ(gfKeywordLookup(t->keyword, gfKwStatements, gfKwStatementsCount), t->statement)
        << word;
    // The way back from the statement must give the very same row, compared by address, not a copy
    // of it.
    EXPECT_EQ(gfObjectTypeOfStatement(t->statement), t) << word;
    // A record begins with the common GFObject part and adds fields, so its size must be larger; a
    // size that is too small would have the reader write past the record.
    EXPECT_GT(t->size, sizeof(GFObject)) << word;
    // Stays false if the registry has no table of this name, so a missing entry fails just like
    // one that points at other keywords.
    bool registered = false;
    for (int16_t i = 0; i < gfKeywordTableCount; i++)
      if (!lstrcmpW(gfKeywordTables[i].name, t->keyword))
        registered = gfKeywordTables[i].entries == t->keywords &&
                     gfKeywordTables[i].count == *t->keyword_count;
    EXPECT_TRUE(registered) << word;
    for (int16_t i = 0; i < t->rows->count; i++) {
      const GFAttrDesc* row = &t->rows->rows[i];
      // Rows with a negative id have no keyword to look up, so they are passed over.
      if (row->id < 0) continue;
      // The row's name has to lead to the row's own id: if the two drift apart, an attribute would
      // be stored through the wrong row.
      int16_t id = gfKeywordLookup(row->name, t->keywords, *t->keyword_count);
      EXPECT_EQ(id, row->id) << word << "." << narrow(row->name);
    }
    EXPECT_NE(t->read, nullptr) << word;
  }
  // The oval statement has no type of its own and shares the row of the ellipse. Statements that
  // make no object, and codes just outside the table on either side, give null.
  EXPECT_EQ(gfObjectTypeOfStatement(GFKW_STMT_OVAL), gfObjectType(GF_OBJ_ELLIPSE));
  EXPECT_EQ(gfObjectTypeOfStatement(GFKW_STMT_GRIDFORM), nullptr);
  EXPECT_EQ(gfObjectTypeOfStatement(GFKW_STMT_TABLE), nullptr);
  EXPECT_EQ(gfObjectTypeOfStatement(-1), nullptr);
  EXPECT_EQ(gfObjectType(GF_OBJECT_TYPES), nullptr);
  EXPECT_EQ(gfObjectType(-1), nullptr);
  /* the types that need neither a table nor a data source compile to their code */
  const struct {
    // Left open on purpose: the loop below adds the band, the position and the closing bracket, so
    // an entry holds only what its type cannot do without.
    const char16_t* statement;
    int type;
  } plain[] = {{u"text(text=\"a\"", GF_OBJ_TEXT},          {u"bitmap(", GF_OBJ_BITMAP},
               {u"rectangle(", GF_OBJ_RECTANGLE},           {u"oval(", GF_OBJ_ELLIPSE},
               {u"roundrectangle(", GF_OBJ_ROUNDRECTANGLE}, {u"groupbox(", GF_OBJ_GROUPBOX},
               {u"button(", GF_OBJ_BUTTON},                 {u"compute(expression=\"1\"", GF_OBJ_COMPUTE}};
  for (const auto& p : plain) {
    Compiled k(std::u16string(p.statement) + u" band=detail" + kPos + u")\r\n");
    ASSERT_TRUE(k.c) << narrow(p.statement) << ": " << k.err();
    ASSERT_NE(k.c->detail_band->first, nullptr) << narrow(p.statement);
    EXPECT_EQ(k.c->detail_band->first->type, p.type) << narrow(p.statement);
  }
}

/* Compute texts written again: each compute gets an expression of its own that reads as the
 * first one of its text does, whether the first compiled at once, waited for a group declared
 * later or named a compute declared later. */
TEST(ObjectStatements, RepeatedComputeTextsReadAsTheFirst) {
  // Widens the line character by character, which is right only for plain ASCII text, so the names
  // and expressions given here must stay within it.
  auto compute = [](const char* name, const char* band, const char* text) {
    std::string line = std::string("compute(band=") + band + " name=" + name +
                       " expression=\"" + text + "\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n";
    return std::u16string(line.begin(), line.end());
  };
  // The order of the statements is the test. The text of g2a is read before group 2 exists and
  // that of b2a before b2, while their repeats come after both. A repeat must therefore not take
  // over the state of a first reading that had failed.
  Compiled k(u"group(level=1 by=(1) trailer.height=10)\n" +
             compute("g1a", "trailer.1", "sum(amt for group 1)") +
             compute("g2a", "trailer.1", "sum(amt for group 2)") +   /* no group 2 yet */
             compute("b2a", "detail", "b2 * 2") +                      /* no b2 yet */
             compute("ifa", "detail", "if(isnull(amt), 0, amt * 2)") +
             u"group(level=2 by=(2) trailer.height=10)\n" +
             compute("b2", "detail", "id + 1") +
             compute("g1b", "trailer.2", "sum(amt for group 1)") +
             compute("g2b", "trailer.2", "sum(amt for group 2)") +
             compute("g2c", "summary", "sum(amt for group 2)") +
             compute("b2b", "detail", "b2 * 2") +
             compute("ifb", "detail", "if(isnull(amt), 0, amt * 2)"));
  ASSERT_TRUE(k.c) << k.err();
  const struct {
    const char16_t *first, *again;
  } pairs[] = {{u"g1a", u"g1b"}, {u"g2a", u"g2b"}, {u"g2a", u"g2c"},
               {u"b2a", u"b2b"}, {u"ifa", u"ifb"}};
  // All pairs must pass the same checks, whichever way the first of them came to be compiled. The
  // text of group 2 is repeated twice, once in its own trailer and once in the summary.
  for (const auto& p : pairs) {
    SCOPED_TRACE(narrow(p.again));
    auto* a = (GFComputeObject*)k.named(p.first);
    auto* b = (GFComputeObject*)k.named(p.again);
    ASSERT_TRUE(a && b && a->expression && b->expression);
    EXPECT_FALSE(b->expression->flags & GF_ATTR_DEFERRED);
    // Neither the value record nor the tree below it may be shared, so a change to one compute's
    // expression cannot reach the other. The comparison of the trees further down shows that they
    // are equal all the same.
    EXPECT_NE(a->expression, b->expression);
    EXPECT_NE(a->expression->expression, b->expression->expression);
    EXPECT_EQ(a->expression->kind, b->expression->kind);
    EXPECT_EQ(std::u16string(a->expression->source), std::u16string(b->expression->source));
    EXPECT_TRUE(gfExprSameTree(a->expression->expression, b->expression->expression));
    EXPECT_EQ(a->format->data_kind, b->format->data_kind);
  }
  /* the computes of one text sum into one shared total of their group */
  ASSERT_TRUE(k.c->groups && k.c->groups->next);
  auto* g1 = (GFComputeObject*)k.named(u"g1b");
  // The compiled tree holds a node that reads the group's total in place of the sum itself.
  EXPECT_EQ(g1->expression->expression->kind, GF_EK_AGGR_RESULT);
  /* b2b names the compute b2: its tree reads b2, not a copy of a failed first read */
  auto* b2b = (GFComputeObject*)k.named(u"b2b");
  // This check stops the test if the node is of another kind, because the cast to a binary node on
  // the next line would then be wrong.
  ASSERT_EQ(b2b->expression->expression->kind, GF_EK_MULTIPLY);
  EXPECT_EQ(static_cast<GFExprBinary*>(b2b->expression->expression)->left->kind,
            GF_EK_COMPUTE_NUMBER);
}

/* A name that is no column reads as the compute declared since, not as the retrieval
 * argument it read as before: a text read again is compiled again when it names one. */
TEST(ObjectStatements, RepeatedTextNamingALaterComputeReadsTheCompute) {
  // The three computes are in a fixed order: the first reads x while it is only an argument, the
  // second declares a compute of that name, and the third repeats the text of the first. Reusing
  // the first result for the third would give it the wrong x.
  Control k(u"release 9;\n"
            u"table(column=(type=long name=id dbname=\"t.id\") "
            u"column=(type=number name=amt dbname=\"t.amt\") "
            u"retrieve=\"select id, amt from t\" arguments=((\"x\", number)))\n"
            u"compute(band=detail name=before expression=\"x + 1\" x=\"1\" y=\"1\" width=\"1\" "
            u"height=\"1\")\n"
            u"compute(band=detail name=x expression=\"amt * 2\" x=\"1\" y=\"1\" width=\"1\" "
            u"height=\"1\")\n"
            u"compute(band=detail name=after expression=\"x + 1\" x=\"1\" y=\"1\" width=\"1\" "
            u"height=\"1\")\n");
  ASSERT_TRUE(k.c) << narrow(k.error);
  // Gives the kind of the left operand of the named compute's addition. If the object or its tree
  // is missing it records a failure and returns -1, so nothing is read through a null pointer and
  // the comparison below fails too.
  auto left_of = [&](const char16_t* name) {
    auto* o = (GFComputeObject*)gfForEachObject(
        k.c, (void*)name,
        [](GFControl*, GFObject* object, void* data) -> int {
          // The callback captures nothing, so the wanted name comes in through data. Objects
          // without a name are skipped before the comparison, and the first match ends the walk.
          return object->name && lstrcmpiW(object->name, (const WCHAR*)data) == 0;
        },
        0);
    EXPECT_TRUE(o && o->expression && o->expression->expression);
    if (!o || !o->expression || !o->expression->expression) return -1;
    EXPECT_EQ(o->expression->expression->kind, GF_EK_ADD);
    return (int)static_cast<GFExprBinary*>(o->expression->expression)->left->kind;
  };
  // Declaring the compute later does not change what was compiled before: the first expression
  // still reads the argument.
  EXPECT_EQ(left_of(u"before"), GF_EK_ARG_NUMBER);
  EXPECT_EQ(left_of(u"after"), GF_EK_COMPUTE_NUMBER);
}

namespace {

/* Where an object named by a band name lands: each kind of name in any case (a letter that
 * folds onto ASCII, the Kelvin sign, included), a header index, and the names and indexes
 * that are errors. */
TEST(ObjectStatements, BandNamesReachTheirBands) {
  // The definition has two header bands and one group, which decides where the errors begin:
  // header[2] and trailer.1 exist, header[3] and trailer.2 do not. The number after the dot is
  // read by its value, so trailer.01 is trailer.1, and a band name in quotes is refused.
  const struct {
    const char16_t* band;
    const char* lands;   /* "error": the definition does not compile */
  } cases[] = {
      {u"detail", "detail"},          {u"DETAIL", "detail"},
      {u"Header", "header"},          {u"header[1]", "header"},
      {u"header [ 2 ]", "header[2]"}, {u"HEADER[2]", "header[2]"},
      {u"footer", "footer"},          {u"Summary", "summary"},
      {u"background", "background"},  {u"foreground", "foreground"},
      {u"bac\u212Aground", "background"},
      {u"trailer.1", "trailer.1"},    {u"HEADER.1", "header.1"},
      {u"trailer.01", "trailer.1"},   {u"trailer.2", "error"},
      {u"trailer.x", "error"},        {u"trailer", "error"},
      {u"detail[1]", "error"},        {u"header[3]", "error"},
      {u"header[2", "error"},         {u"header[x]", "error"},
      {u"headers", "error"},          {u"\"detail\"", "error"},
      {u"d\u00e9tail", "error"},
  };
  std::u16string long_name(300, u'a');
  for (const auto& c : cases) {
    // The second header and the group are declared first, because the text can only land in bands
    // that exist when it is read.
    std::u16string text = std::u16string(u"header[2](height=1) group(level=1 by=(1))\r\n") +
                          u"text(band=" + c.band + u" name=t1 text=\"a\"" + kPos + u")\r\n";
    Compiled k(text);
    // Stays as it is when the definition does not compile, so the cases that expect an error need
    // no branch of their own.
    std::string where = "error";
    if (k.c) {
      GFObject* t = k.named(u"t1");
      ASSERT_TRUE(t);
      const GFBand* b = t->band;
      GFControl* control = k.c;
      // The bands the control points at directly are compared by address first, then those of the
      // group. Only what is left is named by its level, which counts from 0: level 0 is the plain
      // header and level 1 is header[2].
      if (b == control->detail_band) where = "detail";
      else if (b == control->footer_band) where = "footer";
      else if (b == control->summary_band) where = "summary";
      else if (b == control->background_band) where = "background";
      else if (b == control->foreground_band) where = "foreground";
      else if (control->groups && b == &control->groups->header) where = "header.1";
      else if (control->groups && b == &control->groups->trailer) where = "trailer.1";
      else if (b && b->level == 0) where = "header";
      else if (b) where = "header[" + std::to_string(b->level + 1) + "]";
    }
    EXPECT_EQ(where, c.lands) << narrow(c.band) << ": " << k.err();
  }
  // A name of 300 letters is longer than any band name and must end in an ordinary failure to
  // compile.
  Compiled k(u"text(band=" + long_name + u" name=t1 text=\"a\"" + kPos + u")\r\n");
  EXPECT_FALSE(k.c);
}

}  // namespace
