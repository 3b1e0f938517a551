/* test_info.cpp - the design-tool information interface on compiled definitions: bands in
 * display order with their groups, the object and column walks, every field of the object
 * records against the texts written in tests/fixtures/info_objects.gfs (one object of each
 * kind, each attribute a text of its own), the Gridform and table records, resource names
 * from a library and the verification of expressions. */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "data/data.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "store/store.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

// The whole file is read through a string stream and widened, because the compiler takes UTF-16
// text. A file that cannot be opened yields an empty string here rather than a failure, so each
// test checks the compiled control before it uses it.
std::u16string fixture(const char* name) {
  std::ifstream in(std::string(QX_FIXTURES) + "/" + name);
  std::stringstream all;
  all << in.rdbuf();
  return widen(all.str());
}

/* A compiled definition with an information context open on it; both end with the test. */
struct Info {
  // Stays null when the definition does not compile. A constructor cannot leave the test through
  // an ASSERT, so the failure is only recorded here and every test that goes on to use the control
  // has to check it for null first.
  GFControl* control = nullptr;
  // Zeroed at once because the destructor passes it to gfInfoEnd even when compilation failed and
  // gfInfoBegin was never called.
  GFInfoContext context{};
  explicit Info(const std::u16string& text) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    // On failure the reason is left in the error buffer, which the next line prints. The null last
    // argument means that no application context is given; the resource test below passes one so
    // that its external function is known.
    control = gfCompile(text.c_str(), error, nullptr);
    EXPECT_NE(control, nullptr) << narrow(error);
    if (control) gfInfoBegin(control, &context);
  }
  // The order matters: the context was opened on the control, so it is ended while the control
  // still exists.
  ~Info() {
    gfInfoEnd(&context);
    gfFreeControl(control);
  }
  // Looks for an object by name through the public walks and so shares their limits: an object the
  // walk skips, such as one flagged as generated, is not found. The pointer returned belongs to
  // the control and can be changed in place. A name that is not found records a failure and gives
  // null.
  GFObject* object(const char16_t* name) {
    GFInfoRegion r;
    // Region and object position both live in the one context; gfInfoGetFirstObject takes no
    // region and answers for the current one. An early return therefore leaves the context
    // standing on the region of the object found, and a caller that wants to walk from the top has
    // to call gfInfoRegionFirst again.
    for (int more = gfInfoRegionFirst(&context, &r); more; more = gfInfoRegionNext(&context, &r))
      for (GFObject* o = gfInfoGetFirstObject(&context); o; o = gfInfoGetNextObject(&context))
        if (o->name && std::u16string(o->name) == name) return o;
    ADD_FAILURE() << "no object " << narrow(name);
    return nullptr;
  }
};

// A null pointer gets a text of its own, so that a missing attribute and an empty one compare
// differently and a null never reaches narrow.
std::string text(const WCHAR* t) { return t ? narrow(t) : "(null)"; }

/* Every byte of a record from offset on is zero. */
template <class R>
bool zero_from(const R& r, size_t offset) {
  // The record is read as raw bytes, so padding and members the test does not name count too. An
  // entry passes only if it clears the record as a whole instead of setting the known fields one
  // by one.
  const auto* bytes = (const unsigned char*)&r;
  for (size_t i = offset; i < sizeof r; i++)
    if (bytes[i]) return false;
  return true;
}

/* Pairs of a field's text and the text the definition wrote for it. */
struct Field {
  const WCHAR* got;
  // Null here means that the field itself must be a null pointer; an empty string would mean a
  // text that is present but empty.
  const char* want;
};
// Compares with EXPECT, so one call reports every wrong field and not just the first. The number
// in the message is the zero-based position in the caller's braces: in the first text record
// below, field 0 is visible and field 1 is name.
void expect_fields(const char* record, std::initializer_list<Field> fields) {
  int i = 0;
  for (const Field& f : fields) {
    EXPECT_EQ(text(f.got), f.want ? f.want : "(null)") << record << " field " << i;
    i++;
  }
}

/* ---- Regions, objects, columns ---------------------------------------------------------------- */

const char16_t* const two_groups =
    u"release 9;\n"
    u"header(height=11)\n"
    u"detail(height=12 color=\"255\")\n"
    u"summary(height=13)\n"
    u"footer(height=14)\n"
    u"table(column=(type=char(10) name=a dbname=\"a\") column=(type=number name=b dbname=\"b\")"
    u" retrieve=\"select a, b from t\")\n"
    u"group(level=1 header.height=21 trailer.height=31 by=(\"a\") sort=\"a D, b\" newpage=yes)\n"
    u"group(level=2 header.height=22 trailer.height=32 by=(\"a\", \"b * 2\") resetpagecount=yes)\n"
    u"text(band=header name=h text=\"h\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
    u"text(band=header.1 name=g1 text=\"g\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
    u"text(band=detail name=d1 text=\"d\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
    u"text(band=detail name=d2 text=\"e\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n";

/* The bands come in display order: the group headers outermost first, the trailers after the
 * detail band innermost first; a band without objects has no first object. */
TEST(InfoRegions, TwoGroupsInDisplayOrder) {
  Info info(two_groups);
  ASSERT_NE(info.control, nullptr);
  // The number of a trailer counts in display order, not by group level. The trailer with number 1
  // has height 32 and so belongs to the level 2 group, and the one with number 2 has height 31 and
  // belongs to level 1. Headers count the other way round: number 1 is level 1 with height 21.
  struct Want {
    int16_t kind, number;
    int32_t height;
    const char* first;                    /* name of the first object; NULL none */
  } want[] = {{GF_REGION_HEADER, 0, 11, "h"},        {GF_REGION_GROUP_HEADER, 1, 21, "g1"},
              {GF_REGION_GROUP_HEADER, 2, 22, nullptr}, {GF_REGION_DETAIL, 0, 12, "d1"},
              {GF_REGION_GROUP_TRAILER, 1, 32, nullptr}, {GF_REGION_GROUP_TRAILER, 2, 31, nullptr},
              {GF_REGION_SUMMARY, 0, 13, nullptr},     {GF_REGION_FOOTER, 0, 14, nullptr}};
  std::vector<GFInfoRegion> regions;
  GFInfoRegion r;
  for (int more = gfInfoRegionFirst(&info.context, &r); more; more = gfInfoRegionNext(&info.context, &r)) {
    // The first object has to be fetched inside the loop, while the context stands on this region;
    // after the next gfInfoRegionNext the same call would answer for another band.
    GFObject* first = gfInfoGetFirstObject(&info.context);
    size_t k = regions.size();
    // A walk that yields too many regions must not read past the end of the table. The surplus is
    // still stored, so the size check after the loop reports it.
    if (k < std::size(want)) {
      EXPECT_EQ(first ? narrow(first->name) : "none", want[k].first ? want[k].first : "none") << k;
    }
    // The record is copied because r is filled again for each region. The texts, by-items and sort
    // records it points to are read after the loop, so they have to outlive the step to the next
    // region.
    regions.push_back(r);
  }
  ASSERT_EQ(regions.size(), std::size(want));
  for (size_t k = 0; k < regions.size(); k++) {
    EXPECT_EQ(regions[k].kind, want[k].kind) << k;
    EXPECT_EQ(regions[k].number, want[k].number) << k;
    EXPECT_EQ(regions[k].height, want[k].height) << k;
  }
  EXPECT_EQ(text(regions[3].color), "255");
  /* the outer group: its by-item, its sort record and newpage */
  const GFInfoRegion& outer = regions[1];
  // The counts are asserted, not just expected, because the lines after them index the arrays.
  ASSERT_EQ(outer.by_count, 1);
  EXPECT_EQ(text(outer.by[0]), "a");
  ASSERT_NE(outer.sort, nullptr);
  // From the text "a D, b" the entry with D gets order 'd', and the entry without a letter falls
  // back to 'a'.
  ASSERT_EQ(outer.sort->count, 2);
  EXPECT_EQ(text(outer.sort->entries[0].expression), "a");
  EXPECT_EQ(outer.sort->entries[0].order, 'd');
  EXPECT_EQ(text(outer.sort->entries[1].expression), "b");
  EXPECT_EQ(outer.sort->entries[1].order, 'a');
  EXPECT_EQ(outer.newpage, 1);
  EXPECT_EQ(outer.resetpagecount, 0);
  const GFInfoRegion& inner = regions[2];
  ASSERT_EQ(inner.by_count, 2);
  EXPECT_EQ(text(inner.by[1]), "b * 2");
  EXPECT_EQ(inner.sort, nullptr);
  EXPECT_EQ(inner.resetpagecount, 1);
  EXPECT_EQ(regions[4].by_count, 2);       /* the inner group's trailer */
  EXPECT_EQ(regions[4].sort, nullptr);     /* sort records go with headers only */
  // The walk has already run off its end. A further step must answer 0 again instead of starting
  // over, and with no current region there is no first object either.
  EXPECT_EQ(gfInfoRegionNext(&info.context, &r), 0);
  EXPECT_EQ(gfInfoGetFirstObject(&info.context), nullptr);
}

/* Label replicas are skipped; a type outside 0..14 is -1. */
TEST(InfoRegions, ObjectWalkSkipsReplicasAndTypesOutsideTheTable) {
  Info info(two_groups);
  ASSERT_NE(info.control, nullptr);
  // Has to be fetched before the flag is set: the helper uses the very walk that skips generated
  // objects and would no longer find it.
  GFObject* d1 = info.object(u"d1");
  ASSERT_NE(d1, nullptr);
  d1->flags |= GF_OF_GENERATED;
  GFInfoRegion r;
  // Restarts the walk, since the helper left the context on the detail band. The path is header,
  // header of group 1, header of group 2, detail, which makes one first call and three next calls.
  ASSERT_TRUE(gfInfoRegionFirst(&info.context, &r));
  ASSERT_TRUE(gfInfoRegionNext(&info.context, &r));
  ASSERT_TRUE(gfInfoRegionNext(&info.context, &r));
  ASSERT_TRUE(gfInfoRegionNext(&info.context, &r));   /* detail */
  GFObject* first = gfInfoGetFirstObject(&info.context);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(narrow(first->name), "d2");
  // The band holds d1 and d2; with d1 skipped, d2 is both the first and the last.
  EXPECT_EQ(gfInfoGetNextObject(&info.context), nullptr);
  EXPECT_EQ(gfInfoGetObjectType(&info.context, first), GF_OBJ_TEXT);
  // The type is kept and put back at the end because the object still belongs to the control,
  // which is freed when the test ends and should find the object as it was compiled.
  int16_t type = first->type;
  // 15 and -1 are the nearest values on either side of the valid range, so both bounds of the
  // check are exercised.
  first->type = 15;
  EXPECT_EQ(gfInfoGetObjectType(&info.context, first), -1);
  first->type = -1;
  EXPECT_EQ(gfInfoGetObjectType(&info.context, first), -1);
  first->type = type;
}

/* The column walk skips a blob column and goes on; each column record carries its table
 * column's texts and flags. */
TEST(InfoColumns, BlobColumnIsSkipped) {
  Info info(fixture("info_objects.gfs"));
  ASSERT_NE(info.control, nullptr);
  // -1 marks a context on which no column walk has begun. gfInfoTable leaves 0 there instead, as
  // the table test shows.
  EXPECT_EQ(info.context.column, -1);
  std::vector<GFInfoTableColumn> columns;
  GFInfoTableColumn c;
  for (int more = gfInfoGetFirstColumn(&info.context, &c); more; more = gfInfoGetNextColumn(&info.context, &c))
    columns.push_back(c);
  // The numbers are positions in the table definition, not counts of the walk. The blob column is
  // number 3, so the three records carry 1, 2 and 4.
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].number, 1);
  EXPECT_EQ(columns[1].number, 2);
  EXPECT_EQ(columns[2].number, 4);
  EXPECT_EQ(text(columns[0].dbname), "t.id");
  EXPECT_EQ(columns[0].key, 1);
  EXPECT_EQ(columns[0].type, GF_TYPE_LONG);
  EXPECT_EQ(columns[1].length, 20);       /* without the terminator */
  EXPECT_EQ(columns[1].key, 0);
  EXPECT_EQ(text(columns[2].name), "amt");
  EXPECT_EQ(gfInfoGetNextColumn(&info.context, &c), 0);
}

// Used by the field test and by the allocation test below, since it makes the table record fill
// nearly all its parts. The data clause holds eight values for four columns, which is two rows:
// null, a"b, 7, 2024-02-29 and then 1.5, c~, null, null. A tilde escapes the character after it,
// and the values may be separated by a blank or by a comma.
const char16_t* const table_text =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=number update=yes updatewhereclause=no name=amt dbname=\"t.amt\")\n"
    u" column=(type=char(10) name=code dbname=\"t.code\" key=yes validation=\"len(code) > 0\""
    u"  validationmsg=\"'need'\" initial=\"x\" values=\"A\tB/\" criteria.dialog=yes)\n"
    u" column=(type=long identity=yes name=id dbname=\"t.id\")\n"
    u" column=(type=date name=day dbname=\"t.day\")\n"
    u" retrieve=\"select code, amt, id, day from t where code = :who and day in (:days)\""
    u" update=\"t\" updatewhere=2 sort=\"code D, amt\" filter=\"amt > 0\""
    u" arguments=((\"who\", string), (\"days\", datelist))\n"
    u" insert.method=\"ins_t\" insert.method.type=SP"
    u" insert.method.arguments=((\"a\", COLUMN=(\"code\", NEW, IN)), (\"e\", EXPRESSION=(\"amt * 2\")))\n"
    u" update.method=\"upd_t\" update.method.type=SP"
    u" update.method.arguments=((\"k\", COLUMN=(\"code\", ORIG, INOUT)))\n"
    u" delete.method=\"del_t\" delete.method.type=SP)\n"
    u"data(null \"a~\"b\" 7 2024-02-29, 1.5 \"c~~\" null null)\n";

/* ---- Object records ---------------------------------------------------------------------------- */

struct InfoObjects : testing::Test {
  // GoogleTest builds a new fixture for each test, so each one compiles the definition afresh and
  // may alter objects, as the checkbox case does, without disturbing the others.
  Info info{fixture("info_objects.gfs")};
};

TEST_F(InfoObjects, TextAndTextWithoutLink) {
  ASSERT_NE(info.control, nullptr);
  GFInfoText r;
  // A non-zero pattern goes in first so that a field the entry neither fills nor clears shows up.
  // On a zeroed record a forgotten flag or pointer would look like a correct zero.
  memset(&r, 0x5A, sizeof r);
  gfInfoText(&info.context, info.object(u"tx"), &r);
  expect_fields("text", {{r.visible, "21"}, {r.name, "tx"}, {r.font.font.height, "-5"},
                         {r.font.font.width, "14"}, {r.font.font.weight, "600"}, {r.font.font.italic, "9"},
                         {r.font.font.underline, "10"}, {r.font.font.strikethrough, "11"},
                         {r.font.font.charset, "8"}, {r.font.font.pitch, "7"}, {r.font.font.family, "1"},
                         {r.font.font.face, "Face1"}, {r.font.orientation, "12"}, {r.font.escapement, "13"},
                         {r.background.mode, "15"}, {r.background.color, "16"}, {r.color, "4"},
                         {r.alignment, "2"}, {r.x, "17"}, {r.y, "18"}, {r.width, "19"}, {r.height, "20"},
                         {r.text, "txt"}, {r.border, "3"}, {r.tag, "tg1"}, {r.pointer, "Arrow!"},
                         {r.link.link, "l.htm"}, {r.link.target, "_new"}, {r.link.args, "k=\"id\""},
                         {r.value_is_html, "yes"}, {r.appended_html, "<b>"}});
  EXPECT_EQ(r.flags.resizeable, 1);
  EXPECT_EQ(r.flags.moveable, 1);
  EXPECT_EQ(r.flags.height_autosize, 1);
  EXPECT_EQ(r.flags.slideleft, 1);
  // The two slideup flags exclude each other: this object sets directlyabove, while the column
  // c_edit in the next test sets allabove.
  EXPECT_EQ(r.flags.slideup_allabove, 0);
  EXPECT_EQ(r.flags.slideup_directlyabove, 1);
  EXPECT_EQ(r.flags.hidesnaked, 1);

  GFInfoText plain;
  memset(&plain, 0x5A, sizeof plain);
  gfInfoText(&info.context, info.object(u"plain"), &plain);
  EXPECT_TRUE(zero_from(plain.link, 0));  /* no html.link: a zero link block */
  EXPECT_EQ(plain.font.font.face, nullptr);
  EXPECT_EQ(text(plain.text), "p");
  /* another kind's object fills nothing */
  gfInfoText(&info.context, info.object(u"cp"), &plain);
  // The record still held the texts of the previous call, so zero bytes show that the entry clears
  // it even when it refuses the object for being of another kind.
  EXPECT_TRUE(zero_from(plain, 0));
}

TEST_F(InfoObjects, ColumnsByEditStyle) {
  ASSERT_NE(info.control, nullptr);
  GFInfoColumn r;
  memset(&r, 0x5A, sizeof r);
  gfInfoColumn(&info.context, info.object(u"c_edit"), &r);
  expect_fields("column", {{r.visible, "35"}, {r.name, "c_edit"}, {r.format, "000"},
                           {r.font.font.face, "Face2"}, {r.font.font.height, "-38"}, {r.font.font.weight, nullptr},
                           {r.background.mode, "39"}, {r.background.color, "40"}, {r.color, "36"},
                           {r.width, "33"}, {r.height, "34"}, {r.x, "31"}, {r.y, "32"}, {r.alignment, "1"},
                           {r.border, "2"}, {r.tag, "tg2"}, {r.pointer, "Cross!"}, {r.link.link, "c.htm"},
                           {r.link.target, "_top"}, {r.link.args, "a=\"id\""}, {r.value_is_html, "no"},
                           {r.appended_html, "<i>"}, {r.edit_name, "es"}, {r.ddgf_name, nullptr},
                           {r.display_column, nullptr}, {r.data_column, nullptr}, {r.edit_format, "0000"},
                           {r.protect, "37"}});
  // The low byte holds the edit style; the bits above it are masked off and not checked here.
  EXPECT_EQ(r.edit_flags & 0xFF, GF_EDIT_EDIT);
  EXPECT_EQ(r.limit, 9);
  EXPECT_EQ(r.column_number, 1);
  EXPECT_EQ(r.tab_value, 10);
  EXPECT_EQ(r.row_in_detail, 1);
  EXPECT_EQ(r.bitmap_name, 1);
  EXPECT_EQ(r.focus_rectangle, 0);
  EXPECT_EQ(r.sip_on_focus, 1);
  EXPECT_EQ(r.input_mode, 2);
  EXPECT_EQ(r.accelerator, u'i');
  EXPECT_EQ(r.flag_byte, 0x80 | 0x10);
  EXPECT_EQ(r.flags.moveable, 1);
  EXPECT_EQ(r.flags.slideup_allabove, 1);
  EXPECT_EQ(r.flags.resizeable, 0);
  EXPECT_EQ(r.percent_width, 0);
  EXPECT_EQ(r.lines, 0);
  // The members are joined with OR so that one comparison covers all three: a single set bit in
  // any of them makes the result non-zero.
  EXPECT_EQ(r.zero1 | r.zero2 | r.zero3, 0);

  // The same record is used again without being cleared. It still holds the values of c_edit, such
  // as the edit format "0000", so the null expected for edit_format proves that the entry resets
  // what the new edit style does not use.
  gfInfoColumn(&info.context, info.object(u"c_ddgf"), &r);
  expect_fields("ddgf", {{r.ddgf_name, "d_depts"}, {r.display_column, "dname"}, {r.data_column, "did"},
                         {r.edit_format, nullptr}});
  EXPECT_EQ(r.percent_width, 150);
  EXPECT_EQ(r.lines, 7);
  EXPECT_EQ(r.limit, 5);
  EXPECT_EQ(r.input_mode, 3);
  EXPECT_EQ(r.focus_rectangle, 0);

  gfInfoColumn(&info.context, info.object(u"c_mask"), &r);
  // The meaning of a field depends on the edit style: for this mask display_column carries the
  // text 1~9 and no column name, and limit, checked below, carries the spin increment.
  expect_fields("mask", {{r.edit_format, "###"}, {r.display_column, "1~9"}, {r.ddgf_name, nullptr}});
  EXPECT_EQ(r.focus_rectangle, 0);
  EXPECT_EQ(r.sip_on_focus, 1);
  EXPECT_EQ(r.input_mode, 4);
  EXPECT_EQ(r.limit, 2);                  /* the spin increment */

  /* a checkbox: no edit-style field, but its limit; a stored tab value 0 becomes the column
     number times 10 */
  auto* cb = (GFColumnObject*)info.object(u"c_cb");
  ASSERT_NE(cb, nullptr);
  // Written straight into the compiled object to get a limit and a tab value of 0 whatever the
  // fixture says. With column number 2 the expected tab value is 2 * 10 = 20.
  cb->limit = 6;
  cb->tab_sequence = 0;
  memset(&r, 0x5A, sizeof r);
  gfInfoColumn(&info.context, cb, &r);
  EXPECT_EQ(r.edit_flags & 0xFF, GF_EDIT_CHECKBOX);
  EXPECT_EQ(r.ddgf_name, nullptr);
  EXPECT_EQ(r.display_column, nullptr);
  EXPECT_EQ(r.data_column, nullptr);
  EXPECT_EQ(r.edit_format, nullptr);
  EXPECT_EQ(r.percent_width, 0);
  EXPECT_EQ(r.lines, 0);
  EXPECT_EQ(r.focus_rectangle, 0);
  EXPECT_EQ(r.sip_on_focus, 0);
  EXPECT_EQ(r.input_mode, 0);
  EXPECT_EQ(r.limit, 6);
  EXPECT_EQ(r.column_number, 2);
  EXPECT_EQ(r.tab_value, 20);
}

TEST_F(InfoObjects, ComputeBitmapAndShapes) {
  ASSERT_NE(info.control, nullptr);
  GFInfoCompute c;
  // The records in this test are passed without being initialised, so any null or zero expected
  // below has to come from the entry itself.
  gfInfoCompute(&info.context, info.object(u"cp"), &c);
  expect_fields("compute", {{c.visible, "68"}, {c.name, "cp"}, {c.font.font.face, "Face3"},
                            {c.background.mode, "69"}, {c.background.color, "70"}, {c.color, "63"},
                            {c.x, "64"}, {c.y, "65"}, {c.width, "66"}, {c.height, "67"}, {c.format, "#,##0"},
                            {c.expression, "amt * 2"}, {c.alignment, "61"}, {c.border, "62"}, {c.tag, "tg3"},
                            {c.pointer, "Hand!"}, {c.link.link, "p.htm"}, {c.link.target, "_blank"},
                            {c.link.args, "b=\"nm\""}, {c.value_is_html, "yes"}, {c.appended_html, "<u>"}});
  // Result types use one set of codes throughout these tests: 1 for a character value, 2 for a
  // number as with amt * 2, and 3 for the date that today() gives. The graph and the rich-text
  // computes below are checked against the same codes.
  EXPECT_EQ(c.result_type, 2);
  EXPECT_EQ(c.crosstab_repeat, 1);
  EXPECT_EQ(c.flags.resizeable, 1);
  EXPECT_EQ(c.flags.hidesnaked, 1);
  EXPECT_EQ(c.flags.moveable, 0);

  GFInfoBitmap b;
  gfInfoBitmap(&info.context, info.object(u"bm"), &b);
  // The file name attribute is handed out whole: the plain name, a tab, then the expression that
  // chooses the picture at run time. The record does not split it, whereas the resource names
  // further down keep just the part before the tab.
  expect_fields("bitmap", {{b.visible, "77"}, {b.name, "bm"},
                           {b.filename, "logo.bmp\tif(amt > 0, \"a.bmp\", \"b.bmp\")"}, {b.x, "73"}, {b.y, "74"},
                           {b.width, "75"}, {b.height, "76"}, {b.invert, "71"}, {b.tag, "tg4"},
                           {b.pointer, "Arrow!"}, {b.border, "72"}, {b.link.link, "b.htm"},
                           {b.link.target, "_parent"}, {b.link.args, "c=\"id\""}, {b.appended_html, "<br>"}});
  EXPECT_EQ(b.flags.slideleft, 1);
  EXPECT_EQ(b.flags.moveable, 0);

  GFInfoLine l;
  gfInfoLine(&info.context, info.object(u"ln"), &l);
  expect_fields("line", {{l.visible, "90"}, {l.name, "ln"}, {l.pen.style, "85"}, {l.pen.width, "86"},
                         {l.pen.color, "87"}, {l.background.mode, "88"}, {l.background.color, "89"},
                         {l.x1, "81"}, {l.y1, "82"}, {l.x2, "83"}, {l.y2, "84"}, {l.tag, "tg5"},
                         {l.pointer, "Arrow!"}});
  EXPECT_EQ(l.flags.moveable, 1);

  // Rectangle and oval fill the same record type through entries of the same signature, so one
  // loop with a function pointer checks both.
  struct Box {
    const char16_t* name;
    void (*fill)(GFInfoContext*, GFObject*, GFInfoRect*);
    // The order is fixed by the indexes used in the loop: pen style, width and color, brush color
    // and hatch, background mode and color, x, y, width, height, tag, visible. That makes 13
    // texts, and a shorter list would be read past its end.
    std::vector<const char*> texts;       /* pen, brush, background, place, tag */
    int resizeable;
  } boxes[] = {
      {u"rc", gfInfoRect, {"97", "98", "99", "96", "95", "100", "101", "91", "92", "93", "94", "tg6", "102"}, 1},
      {u"el", gfInfoOval, {"137", "138", "139", "136", "135", "140", "141", "131", "132", "133", "134", "tg8", "142"}, 0},
  };
  for (const Box& box : boxes) {
    GFInfoRect r;
    box.fill(&info.context, info.object(box.name), &r);
    expect_fields(narrow(box.name).c_str(),
                  {{r.pen.style, box.texts[0]}, {r.pen.width, box.texts[1]}, {r.pen.color, box.texts[2]},
                   {r.brush.color, box.texts[3]}, {r.brush.hatch, box.texts[4]},
                   {r.background.mode, box.texts[5]}, {r.background.color, box.texts[6]},
                   {r.x, box.texts[7]}, {r.y, box.texts[8]}, {r.width, box.texts[9]},
                   {r.height, box.texts[10]}, {r.tag, box.texts[11]}, {r.visible, box.texts[12]}});
    EXPECT_EQ(r.flags.resizeable, box.resizeable);
  }
  GFInfoRect wrong;
  gfInfoOval(&info.context, info.object(u"rc"), &wrong);   /* a rectangle is no oval */
  // The record was never initialised, so the entry must clear it before it looks at the kind of
  // the object.
  EXPECT_TRUE(zero_from(wrong, 0));

  GFInfoRoundRect rr;
  gfInfoRoundRect(&info.context, info.object(u"rr"), &rr);
  expect_fields("roundrect", {{rr.visible, "124"}, {rr.name, "rr"}, {rr.pen.style, "119"},
                              {rr.pen.width, "120"}, {rr.pen.color, "121"}, {rr.brush.color, "116"},
                              {rr.brush.hatch, "115"}, {rr.background.mode, "122"},
                              {rr.background.color, "123"}, {rr.x, "111"}, {rr.y, "112"}, {rr.width, "113"},
                              {rr.height, "114"}, {rr.ellipsewidth, "118"}, {rr.ellipseheight, "117"},
                              {rr.tag, "tg7"}, {rr.pointer, "Arrow!"}});
  // In this record hidesnaked is a member of its own and not a bit in a flags member as in the
  // other shapes.
  EXPECT_EQ(rr.hidesnaked, 1);
  EXPECT_EQ(rr.zero, 0);
}

TEST_F(InfoObjects, GroupBoxButtonReportOleBlob) {
  ASSERT_NE(info.control, nullptr);
  GFInfoGroupBox g;
  gfInfoGroupBox(&info.context, info.object(u"gb"), &g);
  expect_fields("groupbox", {{g.visible, "159"}, {g.name, "gb"}, {g.font.font.face, "Face4"},
                             {g.background.mode, "153"}, {g.background.color, "154"}, {g.color, "151"},
                             {g.x, "155"}, {g.y, "156"}, {g.width, "157"}, {g.height, "158"}, {g.text, "grp"},
                             {g.border, "152"}, {g.tag, "tg9"}, {g.pointer, "Arrow!"}});
  EXPECT_EQ(g.righttoleft, 1);

  GFInfoButton b;
  gfInfoButton(&info.context, info.object(u"bt"), &b);
  expect_fields("button", {{b.visible, "171"}, {b.name, "bt"}, {b.font.font.face, "Face5"},
                           {b.background.mode, "165"}, {b.background.color, "166"}, {b.color, "164"},
                           {b.x, "167"}, {b.y, "168"}, {b.width, "169"}, {b.height, "170"}, {b.text, "OK"},
                           {b.zero, nullptr}, {b.tag, "tg10"}, {b.pointer, "Arrow!"}, {b.filename, "bt.bmp"},
                           {b.action, "161"}, {b.vtextalign, "162"}, {b.htextalign, "163"}});
  EXPECT_EQ(b.defaultpicture, 1);
  EXPECT_EQ(b.suppresseventprocessing, 1);

  GFInfoReport r;
  gfInfoReport(&info.context, info.object(u"rp"), &r);
  expect_fields("report", {{r.visible, "186"}, {r.name, "rp"}, {r.x, "181"}, {r.y, "182"}, {r.width, "183"},
                           {r.height, "184"}, {r.criteria, "id > 1"}, {r.dataobject, "d_child"},
                           {r.tag, "tg11"}, {r.pointer, "Arrow!"}, {r.border, "185"}});
  // Asserted because the count and items are read through the pointer. The arguments are kept as
  // expression texts: the second is the whole of nm + "x" with its quotes, not a column name.
  ASSERT_NE(r.nest_arguments, nullptr);
  ASSERT_EQ(r.nest_arguments->count, 2);
  EXPECT_EQ(text(r.nest_arguments->items[0]), "id");
  EXPECT_EQ(text(r.nest_arguments->items[1]), "nm + \"x\"");
  EXPECT_EQ(r.newpage, 1);
  EXPECT_EQ(r.trail_footer, 1);           /* off is kept only by composite Gridforms */

  GFInfoOle o;
  gfInfoOle(&info.context, info.object(u"ol"), &o);
  expect_fields("ole", {{o.visible, "196"}, {o.name, "ol"}, {o.x, "191"}, {o.y, "192"}, {o.width, "193"},
                        {o.height, "194"}, {o.tag, "tg12"}, {o.pointer, "Arrow!"}, {o.border, "195"},
                        {o.target, "id, nm"}, {o.groupby, "id"}, {o.client_name, "cli"}});
  // Expected null for this object, so a caller has to be ready for a missing text here.
  EXPECT_EQ(o.run_word, nullptr);
  EXPECT_EQ(o.ole_type, 3);
  EXPECT_EQ(o.activation, 0);
  EXPECT_EQ(o.displaytype, 2);
  EXPECT_EQ(o.contentsallowed, 1);
  EXPECT_EQ(o.linkupdateoptions, 1);
  EXPECT_EQ(o.range, 2);
  EXPECT_EQ(o.binary_index, 0);
  EXPECT_EQ(o.sizetodisplay, 1);

  GFInfoBlob t;
  gfInfoBlob(&info.context, info.object(u"tb"), &t);
  expect_fields("blob", {{t.visible, "206"}, {t.name, "tb"}, {t.x, "202"}, {t.y, "203"}, {t.width, "204"},
                         {t.height, "205"}, {t.table, "docs"}, {t.key_clause, "id = :id"},
                         {t.dbname, "t.doc"}, {t.template_name, "tpl"}, {t.oleclass, "Word"},
                         {t.clientname, "nm"}, {t.tag, "tg13"}, {t.pointer, "Arrow!"}, {t.border, "201"}});
}

TEST_F(InfoObjects, GraphWithItsPartsAndAxes) {
  ASSERT_NE(info.control, nullptr);
  GFInfoGraph g;
  gfInfoGraph(&info.context, info.object(u"gr"), &g);
  expect_fields("graph", {{g.visible, "227"}, {g.name, "gr"}, {g.x, "211"}, {g.y, "212"}, {g.width, "213"},
                          {g.height, "214"}, {g.tag, "tg14"}, {g.pointer, "Arrow!"}, {g.graphtype, "215"},
                          {g.color, "216"}, {g.backcolor, "217"}, {g.shadecolor, "218"},
                          {g.perspective, "220"}, {g.rotation, "221"}, {g.title, "ttl"},
                          {g.title_dispattr.font.font.face, "Face6"}, {g.title_dispattr.textcolor, "230"},
                          {g.pie_dispattr.backcolor, "231"}, {g.category_axis.label, "CatLabel"},
                          {g.category_axis.roundto, "233"}, {g.category_axis.dispattr.format, "catfmt"},
                          {g.category_axis.labeldispattr.autosize, "234"},
                          {g.values_axis.shadebackedge, "235"}, {g.series_axis.autoscale, "236"},
                          {g.series_axis.label, nullptr}, {g.series, "nm"}, {g.series_sort, "228"},
                          {g.category, "id"}, {g.category_sort, "229"}, {g.values, "sum(amt for graph)"},
                          {g.spacing, "224"}, {g.depth, "223"}, {g.elevation, "222"},
                          {g.overlappercent, "225"}, {g.border, "219"}, {g.legend, "226"},
                          {g.legend_dispattr.alignment, "232"}});
  EXPECT_EQ(g.range, 3);
  // The types are those of the expressions, not of the stored columns: nm is a string and gives 1,
  // while id and sum(amt for graph) both give 2, although one is a plain column and the other an
  // aggregate.
  EXPECT_EQ(g.series_type, 1);            /* a string */
  EXPECT_EQ(g.category_type, 2);
  EXPECT_EQ(g.values_type, 2);
}

/* The crosstab record is not cleared: the words it does not fill keep the caller's values. */
TEST(InfoCrosstab, RecordKeepsTheCallersWords) {
  Info info(u"release 9;\n"
            u"gridform(processing=4)\n"
            u"table(column=(type=char(10) name=region dbname=\"region\")\n"
            u" column=(type=number name=amount dbname=\"amount\"))\n"
            u"crosstab(band=foreground columns=\"region\" rows=\"region\" values=\"sum(amount for crosstab)\""
            u" crosstabonly=yes)\n");
  ASSERT_NE(info.control, nullptr);
  // The object is taken straight from the control's foreground band and not through the region
  // walk. A definition that failed to place it there gives null and stops the test at the next
  // line.
  GFObject* x = info.control->foreground_band ? info.control->foreground_band->first : nullptr;
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(gfInfoGetObjectType(&info.context, x), GF_OBJ_CROSSTAB);
  GFInfoCrosstab r;
  // Both pointers are invented values that serve as marks. They are compared and never followed,
  // which holds as long as the entry does not read the words it leaves alone.
  VmList* mine = (VmList*)(uintptr_t)0x1234;
  r.sources = mine;
  r.reserved = (void*)(uintptr_t)0x5678;
  // 0x41 is 0x40 with 0x01. The entry clears 0x40 because the crosstab is not dynamic, sets 0x80
  // for crosstabonly=yes and leaves 0x01 alone, which gives 0x81.
  r.flags = 0x41;
  gfInfoCrosstab(&info.context, x, &r);
  EXPECT_EQ(text(r.columns), "region");
  EXPECT_EQ(text(r.values), "sum(amount for crosstab)");
  EXPECT_EQ(r.sources, mine);             /* no source names: left as it was */
  EXPECT_EQ(r.reserved, (void*)(uintptr_t)0x5678);
  EXPECT_EQ(r.flags, 0x81);               /* crosstabonly set, dynamic cleared, bit 0 kept */
}

/* A crosstab that names its source columns hands them out as a list. */
TEST(InfoCrosstab, SourceNamesAsAList) {
  Info info(u"release 9;\n"
            u"gridform(processing=4)\n"
            u"table(column=(type=char(10) name=region dbname=\"region\")\n"
            u" column=(type=number name=amount dbname=\"amount\"))\n"
            u"crosstab(band=foreground columns=\"region\" rows=\"region\" values=\"sum(amount for crosstab)\""
            u" sourcenames=\"region, amount\")\n");
  ASSERT_NE(info.control, nullptr);
  GFObject* x = info.control->foreground_band ? info.control->foreground_band->first : nullptr;
  ASSERT_NE(x, nullptr);
  // Zeroed here because the entry does not clear the record: with leftover bytes in flags the
  // final comparison with 0 would depend on what was on the stack.
  GFInfoCrosstab r{};
  gfInfoCrosstab(&info.context, x, &r);
  ASSERT_NE(r.sources, nullptr);
  std::vector<std::string> names;
  // The items are untyped pointers to wide texts, hence the cast. The text "region, amount" is
  // split at the comma and the blank after it is dropped. The test does not free the list, unlike
  // those returned by the resource and statement entries below.
  for (VmListNode* n = r.sources->head; n; n = n->next) names.push_back(narrow((const WCHAR*)n->item));
  EXPECT_EQ(names, (std::vector<std::string>{"region", "amount"}));
  EXPECT_EQ(r.flags, 0);
}

/* ---- Gridform and table records ----------------------------------------------------------------- */

TEST(InfoGridform, SettingsOfTheFixture) {
  Info info(fixture("info_objects.gfs"));
  ASSERT_NE(info.control, nullptr);
  GFInfoGridform g;
  memset(&g, 0x5A, sizeof g);
  gfInfoGridform(&info.context, &g);
  EXPECT_EQ(g.timer_interval, 7);
  EXPECT_EQ(g.color, 255);
  EXPECT_EQ(g.rows_per_detail, 1);
  EXPECT_EQ(text(g.pointer), "Cross!");
  EXPECT_EQ(g.units, 1);
  EXPECT_EQ(g.processing, 0);
  // The name is held in the record itself and cut to fit. The 31st character is the blank after
  // "than", so the blank at the end of the expected text is part of the check.
  EXPECT_EQ(narrow(g.document_name), "Info document name longer than ");   /* 31 characters */
  EXPECT_EQ(g.print_orientation, 2);
  EXPECT_EQ(g.print_margin_left, 11);
  EXPECT_EQ(g.print_margin_bottom, 14);
  EXPECT_EQ(g.print_paper_size, 9);
  EXPECT_EQ(g.print_paper_source, 4);
  EXPECT_EQ(g.print_prompt, 1);
  EXPECT_EQ(g.print_buttons, 1);
  EXPECT_EQ(g.print_preview_buttons, 0);
  EXPECT_EQ(g.selected_mouse, 0);
  EXPECT_EQ(g.label_name, nullptr);       /* not a label Gridform */
  EXPECT_EQ(g.label_width, 0);
  /* no htmlgen settings: 212 to 292 zero; no rich text: the rest zero */
  EXPECT_EQ(g.generate_javascript, nullptr);
  EXPECT_EQ(g.tab_index_base, nullptr);
  // Checks the tail of the record in one go, from generate_javascript to the last byte. It depends
  // on the layout: a member placed after that one is covered without further work, one placed
  // before it needs a check of its own, as table_words gets on the next line.
  EXPECT_TRUE(zero_from(g, offsetof(GFInfoGridform, generate_javascript)));
  EXPECT_EQ(g.table_words[0] | g.table_words[1], 0);
}

TEST(InfoGridform, HtmlSettingsAndLabels) {
  Info info(u"release 9;\n"
            u"gridform(processing=2 label.name=\"Avery\" label.width=100 label.height=50 label.rows=3"
            u" label.columns=2 label.shape=oval label.topdown=yes)\n"
            u"detail(height=50)\n"
            u"table(column=(type=char(10) name=a dbname=\"a\"))\n"
            u"htmltable(border=\"1\" cellpadding=\"3\" stylesheet=\"s.css\")\n"
            u"htmlgen(clientevents=\"1\" objectname=\"ob\" pagesize=\"20\" selflink=\"me.htm\" selflinkargs=\"x=~\"a~\"\")\n");
  ASSERT_NE(info.control, nullptr);
  GFInfoGridform g;
  gfInfoGridform(&info.context, &g);
  EXPECT_EQ(g.processing, 2);
  EXPECT_EQ(g.rows_per_detail, 1);
  EXPECT_EQ(text(g.label_name), "Avery");
  EXPECT_EQ(g.label_width, 100);
  EXPECT_EQ(g.label_columns, 2);
  EXPECT_EQ(g.label_shape, 3);
  EXPECT_EQ(g.label_topdown, 1);
  // The self-link arguments pass through two layers of escapes: the C++ literal yields x=~"a~" and
  // the definition's tilde escapes turn that into x="a". Settings that the definition does not
  // write, here generate_css and browser, come out as null.
  expect_fields("html", {{g.table_border, "1"}, {g.cell_padding, "3"}, {g.style_sheet, "s.css"},
                         {g.generate_css, nullptr}, {g.client_events, "1"}, {g.object_name, "ob"},
                         {g.page_size, "20"}, {g.self_link, "me.htm"}, {g.self_link_args, "x=\"a\""},
                         {g.browser, nullptr}});
}

/* A rich-text Gridform without settings gets the defaults, kept for the next call. */
TEST(InfoGridform, RichTextDefaultsAreMadeOnce) {
  Info info(u"release 9;\ngridform(processing=7)\n"
            u"table(column=(type=char(10) name=a dbname=\"a\"))\n");
  ASSERT_NE(info.control, nullptr);
  info.control->richtext = nullptr;       /* as a definition without rich-text settings */
  // The first round has to create the settings and the second has to read them back with the same
  // values. Because the entry stores them in the control, asking for information changes the
  // control.
  for (int call = 0; call < 2; call++) {
    GFInfoGridform g;
    gfInfoGridform(&info.context, &g);
    ASSERT_NE(info.control->richtext, nullptr);
    EXPECT_EQ(g.headerfooter, 1) << call;
    EXPECT_EQ(g.popmenu, 1) << call;
    // Five switches are joined with OR, so this passes only when all of them are off.
    EXPECT_EQ(g.readonly | g.toolbar | g.rulerbar | g.tabbar | g.wordwrap, 0) << call;
    EXPECT_EQ(g.backcolor, 0xFFFFFF) << call;
    EXPECT_EQ(g.inputfieldbackcolor, 0x20000000) << call;
    EXPECT_EQ(g.unit_scale, 1000) << call;
    EXPECT_EQ(g.rich_computes, nullptr);
  }
}

/* The input fields of a rich-text Gridform: each chain starts with the first field in the
 * definition, then the others from the last backwards; flags from the object. */
TEST(InfoGridform, RichTextInputFieldChains) {
  Info info(u"release 9;\n"
            u"gridform(units=1 processing=7 richtext.wordwrap=yes richtext.backcolor=255"
            u" richtext.initialfile=\"letter.rtf\")\n"
            u"detail(text=\"x\")\n"
            u"table(column=(type=char(21) name=a dbname=\"a\") column=(type=number name=b dbname=\"b\")"
            u" column=(type=number name=c dbname=\"c\"))\n"
            u"column(band=detail id=1 name=a x=\"1\" y=\"1\" width=\"50\" height=\"16\" lineremove=yes)\n"
            u"column(band=detail id=2 name=b x=\"1\" y=\"1\" width=\"60\" height=\"16\" format=\"0.0\")\n"
            u"column(band=detail id=3 name=c x=\"1\" y=\"1\" width=\"70\" height=\"16\" multiline=yes"
            u" width.autosize=yes)\n"
            u"compute(band=detail name=k1 expression=\"b * 2\" alignment=\"1\" x=\"1\" y=\"1\" width=\"11\""
            u" height=\"16\")\n"
            u"compute(band=detail name=k2 expression=\"a\" x=\"1\" y=\"1\" width=\"12\" height=\"16\")\n"
            u"compute(band=detail name=k3 expression=\"today()\" format=\"yyyy\" x=\"1\" y=\"1\" width=\"13\""
            u" height=\"16\" lineremove=yes)\n");
  ASSERT_NE(info.control, nullptr);
  GFInfoGridform g;
  gfInfoGridform(&info.context, &g);
  EXPECT_EQ(g.wordwrap, 1);
  EXPECT_EQ(g.backcolor, 255);
  EXPECT_EQ(text(g.initialfile), "letter.rtf");
  // With units=1 the scale is 2540; the rich-text definition in the test above, which sets no
  // units, got 1000.
  EXPECT_EQ(g.unit_scale, 2540);
  struct Want {
    const char* name;
    int16_t flags, width, type;
  };
  // The fields are defined as k1, k2, k3 but chained as k1, k3, k2, the result of inserting each
  // new field right behind the head: k1, then k1 k2, then k1 k3 k2. In the flags 0x40 goes with
  // lineremove=yes and 0x01 with alignment "1".
  std::vector<Want> computes = {{"k1", 0x20 | 0x80 | 0x1, 11, 2}, {"k3", 0x20 | 0x40 | 0x80, 13, 3},
                                {"k2", 0x20 | 0x80, 12, 1}};
  size_t k = 0;
  for (GFInfoRichCompute* f = g.rich_computes; f; f = f->next, k++) {
    // Guards the index into the expected list and also ends the test if the chain is too long or
    // runs in a circle. A chain that is too short is caught by the count after the loop.
    ASSERT_LT(k, computes.size());
    EXPECT_EQ(text(f->name), computes[k].name);
    EXPECT_EQ(f->flags, computes[k].flags) << k;
    EXPECT_EQ(f->width, computes[k].width) << k;
    EXPECT_EQ(f->result_type, computes[k].type) << k;
  }
  EXPECT_EQ(k, computes.size());
  // The order is a, c, b by the same rule as for the computes. Column c, with multiline and
  // width.autosize, has 0x100 and lacks the 0x80 of the other two. The last number of each entry
  // is a filler, since the loop does not compare a type for columns.
  std::vector<Want> columns = {{"a", 0x20 | 0x40 | 0x80, 50, 0}, {"c", 0x20 | 0x100, 70, 0},
                               {"b", 0x20 | 0x80, 60, 0}};
  k = 0;
  for (GFInfoRichColumn* f = g.rich_columns; f; f = f->next, k++) {
    ASSERT_LT(k, columns.size());
    EXPECT_EQ(text(f->name), columns[k].name);
    EXPECT_EQ(f->flags, columns[k].flags) << k;
    EXPECT_EQ(f->width, columns[k].width) << k;
  }
  EXPECT_EQ(k, columns.size());
  // Column b is second in the definition but last in the chain, hence two steps from the head.
  EXPECT_EQ(text(g.rich_columns->next->next->format), "0.0");
}

TEST(InfoTable, ArgumentsDataRetrieveAndMethods) {
  Info info(table_text);
  ASSERT_NE(info.control, nullptr);
  // Any value other than 0 would do: it lets the check after the call show that gfInfoTable resets
  // the column position. A caller in the middle of a column walk loses its place by asking for the
  // table record.
  info.context.column = 3;
  GFInfoTable t;
  memset(&t, 0x5A, sizeof t);
  gfInfoTable(&info.context, &t);
  EXPECT_EQ(info.context.column, 0);
  ASSERT_NE(t.arguments, nullptr);
  EXPECT_EQ(t.arguments->count, 2);
  EXPECT_EQ(t.arguments->count_again, 2);
  EXPECT_EQ(narrow(t.arguments->items[0].name), "who");
  // The argument types come out as numbers: string as 3 and datelist as 8.
  EXPECT_EQ(t.arguments->items[0].type, 3);
  EXPECT_EQ(narrow(t.arguments->items[1].name), "days");
  EXPECT_EQ(t.arguments->items[1].type, 8);
  EXPECT_EQ(text(t.retrieve), "select code, amt, id, day from t where code = :who and day in (:days)");
  // Both rows are written as one flat list in column order. Each value that is not null is
  // followed by a comma and a blank, and the closing bracket by a blank as well. The text c~ is
  // written as c~~, because a lone tilde would escape the quote behind it when the text is
  // compiled again.
  EXPECT_EQ(text(t.data), "data(null \"a~\"b\", 7, 2024-02-29, 1.5, \"c~~\", null null ) ");
  EXPECT_EQ(text(t.update_table), "t");
  EXPECT_EQ(text(t.filter), "amt > 0");
  ASSERT_NE(t.sort, nullptr);
  ASSERT_EQ(t.sort->count, 2);
  EXPECT_EQ(t.sort->entries[0].order, 'd');
  EXPECT_EQ(text(t.sort->entries[1].expression), "amt");
  EXPECT_EQ(t.column_count, 4);
  // 2 goes with a definition that has a retrieve statement; the next test has none and gets 1.
  EXPECT_EQ(t.data_source, 2);
  EXPECT_EQ(t.update_where, 2);
  EXPECT_EQ(t.updatable, 1);
  EXPECT_EQ(t.in_memory, 1);
  EXPECT_EQ(t.crosstab_data, nullptr);
  ASSERT_NE(t.insert_method, nullptr);
  EXPECT_EQ(text(t.insert_method->name), "ins_t");
  ASSERT_EQ(t.insert_method->count, 2);
  const GFInfoMethodArgument* a = t.insert_method->arguments;
  // An argument is bound either to a column or to an expression, and the text of the other kind
  // stays null. A reader can tell the two forms apart by that null.
  expect_fields("insert", {{a[0].name, "a"}, {a[0].column, "code"}, {a[0].expression, nullptr},
                           {a[1].name, "e"}, {a[1].column, nullptr}, {a[1].expression, "amt * 2"}});
  // IN gives 1 here, and INOUT gives 3 in the update method below. NEW leaves original at 0, while
  // ORIG sets it to 1.
  EXPECT_EQ(a[0].direction, 1);
  EXPECT_EQ(a[0].original, 0);
  // The array has one entry more than count, so this read is within bounds although count is 2.
  // Callers may walk it either by the count or up to the zero entry.
  EXPECT_TRUE(zero_from(a[2], 0));        /* the entry of zeros after the last */
  ASSERT_NE(t.update_method, nullptr);
  EXPECT_EQ(t.update_method->arguments[0].direction, 3);
  EXPECT_EQ(t.update_method->arguments[0].original, 1);
  ASSERT_NE(t.delete_method, nullptr);
  // A method named without arguments still has a record, with a count of 0. That differs from a
  // table without the method, where the pointer itself is null as in the next test.
  EXPECT_EQ(t.delete_method->count, 0);
}

/* A null item is "null " without a comma; a text is quoted with a tilde before its quote. */
TEST(InfoTable, InitialRowOfANullAndAQuote) {
  Info info(u"release 9;\ndetail(height=20)\n"
            u"table(column=(type=number name=n dbname=\"n\") column=(type=char(9) name=s dbname=\"s\")"
            u" column=(compute=\"n + 1\" name=c))\n"
            u"data(null \"a~\"b\")\n");
  ASSERT_NE(info.control, nullptr);
  GFInfoTable t;
  gfInfoTable(&info.context, &t);
  // The data clause gives two values for three columns, as the computed column c takes none. The
  // comma and blank after the last text stay in front of the closing bracket.
  EXPECT_EQ(text(t.data), "data(null \"a~\"b\", ) ");   /* no computed column */
  EXPECT_EQ(t.data_source, 1);
  EXPECT_EQ(t.retrieve, nullptr);
  EXPECT_EQ(t.arguments, nullptr);
  EXPECT_EQ(t.insert_method, nullptr);
}

/* Numbers are written in the neutral form whatever the regional separators. */
TEST(InfoTable, NumbersStayNeutralUnderRegionalSeparators) {
  ScratchDirectory dir;
  // The stream is a temporary and is closed at the end of this statement, so the file is complete
  // on disk before anything reads the profile.
  std::ofstream((dir.path / "win.ini").string()) << "[intl]\nsDecimal=,\nsThousand=.\n";
  // The directory set here is not tied to this test's objects and stays in force until it is
  // reset. It is set before the compilation, so the numbers in the data clause are both read and
  // written while the comma is the decimal separator.
  ASSERT_EQ(vm_profile_set_directory(dir.path.string().c_str()), 1);
  Info info(u"release 9;\ndetail(height=20)\n"
            u"table(column=(type=number name=n dbname=\"n\") column=(type=long name=l dbname=\"l\"))\n"
            u"data(1.5 1234567 -0.25 -7)\n");
  GFInfoTable t{};
  if (info.control) gfInfoTable(&info.context, &t);
  // Comes before the assertion on purpose. A failed ASSERT leaves the function at once, and the
  // tests after this one would then run with the regional settings of a directory that is gone.
  vm_profile_set_directory(nullptr);
  ASSERT_NE(info.control, nullptr);
  EXPECT_EQ(text(t.data), "data(1.5, 1234567, -0.25, -7, ) ");
}

/* Memory refused at any step of the context and the table record: the entries answer what
 * they could fill, nothing is left behind after gfInfoEnd. */
TEST(InfoTable, EveryAllocationMayFail) {
  Info info(table_text);
  ASSERT_NE(info.control, nullptr);
  // The context opened by Info is ended first, so that the count taken next covers the control's
  // own blocks and nothing of the context. Otherwise each round would start from a wrong base.
  gfInfoEnd(&info.context);
  size_t live = vm_heap_live_blocks(info.control->heap);
  // Round n refuses the nth allocation. The loop has no end condition of its own: if the sequence
  // needed 40 allocations, rounds 1 to 40 would each meet a refusal and round 41 would run through
  // whole and stop.
  for (size_t n = 1;; n++) {
    size_t refused = vm_test_failed_allocations();
    vm_test_fail_allocation(n);
    // Its outcome is not looked at. The entries after it are called even when this one was refused
    // memory, so they have to cope with a context that is only partly built.
    gfInfoBegin(info.control, &info.context);
    GFInfoTable t;
    gfInfoTable(&info.context, &t);
    GFInfoRegion r;
    for (int more = gfInfoRegionFirst(&info.context, &r); more; more = gfInfoRegionNext(&info.context, &r)) {
    }
    gfInfoEnd(&info.context);
    // The refusal is switched off before the checks, so that it cannot strike anything outside the
    // sequence under test.
    vm_test_fail_allocation(0);
    EXPECT_EQ(vm_heap_live_blocks(info.control->heap), live) << n;
    // An unchanged counter means that n was larger than the number of allocations made, so every
    // step has had its turn at failing.
    if (vm_test_failed_allocations() == refused) {   /* the walk went through whole */
      // The context has already ended, so the pointer is compared with null and its text is not
      // read.
      EXPECT_NE(t.data, nullptr);
      break;
    }
    // A stop for the case that a refusal is counted in every round, which would keep the loop
    // running for ever.
    ASSERT_LT(n, 500u);
  }
  // Opened again because the destructor of Info ends the context once more.
  gfInfoBegin(info.control, &info.context);
}

/* ---- Small entries ----------------------------------------------------------------------------------- */

TEST(InfoEntries, FileNameWidthAndSmallAnswers) {
  Info info(two_groups);
  ASSERT_NE(info.control, nullptr);
  gfInfoSetQRPFileName(nullptr, u"x");    /* nothing */
  gfInfoSetQRPFileName(info.control, u"first.qrp");
  // The first name wins: a second call does not replace a name that is already set, as the check
  // below shows. The call with a null control above has no effect.
  gfInfoSetQRPFileName(info.control, u"second.qrp");
  ASSERT_NE(info.control->store, nullptr);
  EXPECT_EQ(text(info.control->store->file_name), "first.qrp");
  EXPECT_EQ(gfInfoProcessType(nullptr), 0);
  EXPECT_EQ(gfInfoProcessType(info.control), 0);
  // The entry hands out the control's own table and no copy, so changes made through the pointer
  // would reach the control.
  EXPECT_EQ(gfInfoTableExtract(info.control), info.control->table);
  EXPECT_EQ(gfInfoSparse(&info.context), nullptr);
  EXPECT_EQ(gfInfoGetGFWidth(nullptr), 0);
}

/* The width of a Gridform window: its extent, or for labels across the label width times the
 * labels across, in pixels; a window without a Gridform answers 0. */
struct InfoWidth : ApiTest {};
TEST_F(InfoWidth, ComesFromTheRegistrysControl) {
  compile();
  ASSERT_NE(create(), nullptr);
  // Makes the next comparison meaningful, because 0 is also the answer for a window without a
  // Gridform.
  ASSERT_GT(control->widest_extent, 0);
  EXPECT_EQ(gfInfoGetGFWidth(window), control->widest_extent);   /* pixel units */
  // The live control is altered in place, without a new compilation. Three labels of width 70
  // across give 70 * 3 = 210.
  control->processing = GF_STYLE_LABEL;
  control->label_width = 70;
  control->label_columns = 3;
  EXPECT_EQ(gfInfoGetGFWidth(window), 210);
  // With one label across, the label width no longer counts: the answer is the extent again and
  // not 70.
  control->label_columns = 1;
  EXPECT_EQ(gfInfoGetGFWidth(window), control->widest_extent);
  control->processing = GF_STYLE_FORM;
  // The owner window exists but holds no Gridform, which is another case than the null window
  // tested above.
  EXPECT_EQ(gfInfoGetGFWidth(owner), 0);
}

/* ---- Resources and verification -------------------------------------------------------------------- */

TEST(InfoResources, NamesOfALibraryDefinition) {
  ScratchDirectory dir;
  std::u16string library = widen((dir.path / "app.lib").string());
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  // Static, so that it outlives the control compiled with it.
  static VmAppContext app{};              /* where the external function is known */
  // The function body is empty because the expression is compiled but never evaluated here; the
  // registration only has to make the name known to the compiler.
  vm_func_register(&app, u"discount", 4, -1, nullptr,
                   [](const VmAppContext*, const int16_t*, void* const*, int, VmValue*, void*) {}, nullptr);
  GFControl* c = gfCompile(
      u"release 9;\ndetail(height=100)\n"
      u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=d dbname=\"d\"))\n"
      u"bitmap(band=detail name=b1 filename=\"pic.bmp\tif(id > 1, 'a.bmp', 'b.bmp')\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
      u"bitmap(band=detail name=b2 filename=\"pic.bmp\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
      u"column(band=detail id=2 name=d x=\"1\" y=\"1\" width=\"9\" height=\"9\" ddgf.name=d_depts"
      u" ddgf.displaycolumn=n ddgf.datacolumn=i)\n"
      u"report(band=detail name=r dataobject=\"d_child\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
      u"compute(band=detail name=k expression=\"discount(id) + discount(d)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n",
      error, &app);
  ASSERT_NE(c, nullptr) << narrow(error);
  ASSERT_EQ(gfSaveLibrary(c, library.c_str(), u"main.gfo"), 1);   /* found as "main" */
  // Freed before the names are asked for, so that they have to come from the library file.
  gfFreeControl(c);

  // The external function is withdrawn before the lookup. Its name must still be reported,
  // although no application context knows it any more.
  vm_func_clear(&app);
  // The lists are built on a heap of the test's own, so each list is destroyed before the heap is.
  VM_HEAP heap = vm_heap_create(0);
  VmList* names = gfInfoResourceNames(heap, 0, library.c_str(), u"main");
  ASSERT_NE(names, nullptr);
  std::vector<std::string> got;
  for (VmListNode* n = names->head; n; n = n->next) got.push_back(narrow((const WCHAR*)n->item));
  // Duplicates are kept: the two bitmaps give pic.bmp twice and the two calls in one expression
  // give discount.fun twice. Definitions get the ending .gfo and functions .fun, while the bitmap
  // keeps its name as written. The pictures named inside the bitmap's expression, a.bmp and b.bmp,
  // are not listed.
  EXPECT_EQ(got, (std::vector<std::string>{"pic.bmp", "pic.bmp", "d_depts.gfo", "d_child.gfo", "discount.fun",
                                           "discount.fun"}));
  // Here the texts are destroyed along with the list; the empty lists below need only
  // vm_list_destroy.
  vm_list_destroy_all(names);
  // A library that does not exist gives an empty list and not null, so the caller has a list to
  // destroy in this case too.
  for (const char16_t* missing : {u"nosuch", u""}) {
    VmList* none = gfInfoResourceNames(heap, 0, (dir.path.u16string() + u"/none.lib").c_str(), missing);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(vm_list_count(none), 0);
    vm_list_destroy(none);
  }
  // The library exists this time but has no entry of that name; the answer is again an empty list.
  VmList* wrong = gfInfoResourceNames(heap, 0, library.c_str(), u"other");
  ASSERT_NE(wrong, nullptr);
  EXPECT_EQ(vm_list_count(wrong), 0);
  vm_list_destroy(wrong);
  vm_heap_destroy(heap);
}

struct InfoVerify : testing::Test {
  VM_HEAP heap = vm_heap_create(0);
  // Each entry gives a type, a name and a column number. The number is what an expression such as
  // #2 refers to, so #2 + 1 in the cases below means amt + 1.
  GFInfoSymbol columns[2] = {{GF_TYPE_CHAR, u"nm", 1, 10}, {GF_TYPE_NUMBER, u"amt", 2, 10}};
  GFInfoSymbols symbols{};
  void SetUp() override {
    symbols.heap = heap;
    symbols.column_count = 3;
    // The record keeps a pointer to the fixture's array, which lives as long as the record itself.
    // No group is set, so unless a test supplies one the entries have to clean up their own
    // temporary memory.
    symbols.symbols = columns;
  }
  void TearDown() override {
    // Has to run before the heap is destroyed, since it asks that heap. It also obliges each test
    // to free the lists and groups it was given.
    EXPECT_EQ(vm_memgroup_live_blocks(heap, 0), 0u);   /* the temporary groups went */
    vm_heap_destroy(heap);
  }
  std::string error() const { return narrow(symbols.error); }
};

TEST_F(InfoVerify, ComputeAndFilterAnswerWithTheEnginesTexts) {
  // One expression can pass one entry and fail the other: amt * 2 is a valid compute but no
  // filter, since it yields a number and not true or false.
  struct Case {
    const char16_t* text;
    bool filter;
    int valid;
    const char* error;                    /* NULL: any text, not empty */
  } cases[] = {
      {u"amt * 2", false, 1, ""},
      {u"nm + 'x'", false, 1, ""},
      {u"#2 + 1", false, 1, ""},
      {u"amt *", false, 0, nullptr},
      {u"amt > 1 and nm = 'a'", true, 1, ""},
      {u"amt * 2", true, 0, "Expression does not evaluate to true/false."},
      {u"amt > sum(amt for all)", true, 0, "Expression cannot contain an aggregate function."},
      {u"nosuch > 1", true, 0, nullptr},
  };
  for (const Case& c : cases) {
    // One record serves all cases, so the error text of a failed case is still in it when the next
    // begins. "amt > 1 and nm = 'a'" follows the failing "amt *" and expects an empty text, so the
    // entry has to clear the old message.
    symbols.text = c.text;
    int valid = c.filter ? gfInfoVerifyFilter(&symbols) : gfInfoVerifyCompute(&symbols);
    EXPECT_EQ(valid, c.valid) << narrow(c.text);
    if (c.error) EXPECT_EQ(error(), c.error) << narrow(c.text);
    else EXPECT_FALSE(error().empty()) << narrow(c.text);
  }
}

TEST_F(InfoVerify, StatementsSplitIntoTheirParts) {
  symbols.text = u"nm, amt * 2, 'x'";
  // The statement is cut at its commas and each part comes back as its own text without the blanks
  // around it. The caller owns the list and its texts and destroys both.
  VmList* parts = gfInfoVerifyStmt(&symbols);
  ASSERT_NE(parts, nullptr) << error();
  std::vector<std::string> got;
  for (VmListNode* n = parts->head; n; n = n->next) got.push_back(narrow((const WCHAR*)n->item));
  EXPECT_EQ(got, (std::vector<std::string>{"nm", "amt * 2", "'x'"}));
  vm_list_destroy_all(parts);

  symbols.text = u"nm, amt *";
  // One part that does not compile spoils the whole statement: no list is returned for the valid
  // nm in front of it.
  EXPECT_EQ(gfInfoVerifyStmt(&symbols), nullptr);
  EXPECT_FALSE(error().empty());
  EXPECT_EQ(gfInfoParseStmt(&symbols), nullptr);
  EXPECT_FALSE(error().empty());

  symbols.text = u"amt, nm";
  // The caller creates the group and hands it over in the record. The parsed statement is
  // allocated there, so it stays valid until the group is freed.
  VM_GROUP group = vm_memgroup_new(heap);
  symbols.group = group;
  GFAttrValue* statement = gfInfoParseStmt(&symbols);
  ASSERT_NE(statement, nullptr) << error();
  EXPECT_EQ(statement->item_count, 2);
  EXPECT_GT(vm_memgroup_live_blocks(heap, group), 0u);   /* it lives in the record's group */
  // Releases the statement with everything in it, so it must not be read after this. Without this
  // call the blocks would still be live when the fixture counts them.
  vm_memgroup_free(heap, group);
}

}  // namespace
