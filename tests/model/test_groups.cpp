/* test_groups.cpp - the group statement: required attributes, the BY list, level order of
 * the group list, group bands and sort, and what the writer makes of groups. */
#include <gtest/gtest.h>

#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "props/props.h"
#include "objects_fixture.h"

namespace {

using objtest::Control;

// Builds forms from short source texts, a table followed by group statements, and checks the model
// that comes out. Each test hands its text to a Control; a null c means the text was refused, and
// error goes into the failure message. For accepted texts the tests walk the group list from
// groups through next, looking at BY roots, bands, sort keys and positions. Other tests put text
// objects into group bands, and the last one writes the model out and reads it back. Nearly all
// texts start with the three columns declared here, so BY numbers 1 to 3 mean dept, salary and
// hired.
const char16_t* kTable =
    u"release 9;\n"
    u"table(column=(type=char(10) name=dept dbname=\"dept\") "
    u"column=(type=number name=salary dbname=\"salary\") "
    u"column=(type=date name=hired dbname=\"hired\"))\n";

TEST(GroupStatement, RequiredAttributesAndBadItems) {
  const struct {
    const char16_t* group;
    bool ok;
  } cases[] = {
      {u"group(level=1 by=(1))", true},
      {u"group(level=1 header.height=10)", false},    /* no BY */
      {u"group(by=(1) header.height=10)", false},     /* no LEVEL */
      {u"group(level=0 by=(1))", false},              /* LEVEL 0 */
      {u"group(level=1 by=(0))", false},              /* column numbers start at 1 */
      {u"group(level=1 by=(4))", false},              /* beyond the last column */
      {u"group(level=1 by=(1 2))", true},             /* a missing comma is accepted */
      {u"group(level=1 by=(\"dept + ~\"x~\"\", 2))", true},
      {u"group(level=1 by=(\"nosuchcolumn\"))", false},
      {u"group(level=1 by=1)", false},                /* the list needs its parentheses */
      {u"group(level=1 by=(1) newpage=maybe)", false},
      {u"group(level=1 by=(1) color=\"1\")", false},  /* not a group attribute */
      {u"group(level=70000 by=(1))", false},          /* LEVEL is 16 bits */
  };
  // Every case gets a fresh Control, so a refused text leaves nothing behind for the next one.
  // EXPECT lets the loop go on after a mismatch, and the group text in the message tells which
  // case failed.
  for (const auto& c : cases) {
    Control r(std::u16string(kTable) + c.group);
    EXPECT_EQ(r.c != nullptr, c.ok) << narrow(c.group) << " " << narrow(r.error);
  }
  // The same group text passes as the first case above, so the refusal here comes from the absent
  // table: BY column 1 has nothing to refer to.
  Control no_table(u"release 9; group(level=1 by=(1))");
  EXPECT_EQ(no_table.c, nullptr);
}

TEST(GroupStatement, ByListRootsAndGroupRecord) {
  // The BY list mixes a column number with a quoted expression and leaves out the comma between
  // its first two items; three roots must still come out.
  Control r(std::u16string(kTable) +
            u"group(level=1 by=(1 \"salary * 2\", 3) header.height=20 trailer.height=8 "
            u"header.color=\"255\" trailer.pointer=\"Cross!\" newpage=yes resetpagecount=yes)");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFGroup* g = r.c->groups;
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->by_count, 3);
  ASSERT_NE(g->by[0]->expression, nullptr);
  // The root's kind follows the declared column type: char(10) gives the string kind here, and
  // date gives the date kind for the third item.
  EXPECT_EQ(g->by[0]->expression->kind, GF_EK_COL_STRING);
  // The column number inside the expression stays 1-based, as written in BY.
  EXPECT_EQ(static_cast<GFExprColumn*>(g->by[0]->expression)->column, 1);
  EXPECT_EQ(narrow(g->by[1]->source), "salary * 2");
  EXPECT_EQ(g->by[1]->kind, GF_ATTR_NUMBER);
  EXPECT_EQ(g->by[2]->expression->kind, GF_EK_COL_DATE);
  EXPECT_EQ(g->header.height, 20);
  EXPECT_EQ(g->trailer.height, 8);
  ASSERT_NE(g->header.color, nullptr);
  // The quoted color is an expression attribute; a plain number in it ends up as an integer
  // constant.
  EXPECT_EQ(g->header.color->int_constant, 255);
  EXPECT_EQ(g->trailer.pointer->kind, GF_ATTR_POINTER);
  // A pointer on a single band is enough to set this flag on the whole control; the trailer's is
  // the only pointer in this text.
  EXPECT_TRUE(r.c->flags_a & GF_FA_POINTER_HANDLING);
  EXPECT_EQ(g->newpage, 1);
  EXPECT_EQ(g->resetpagecount, 1);
  EXPECT_EQ(g->header.shown, 0);
  EXPECT_EQ(r.c->group_count, 1);
  // The total counts header heights only: 20, without the trailer's 8.
  EXPECT_EQ(r.c->group_header_height, 20);
}

/* A column declared without a name is grouped by its number and known as "#n". */
TEST(GroupStatement, ByColumnsWithoutNames) {
  Control r(u"release 9;\n"
            u"table(column=(type=number dbname=\"a\") column=(type=char(4) dbname=\"b\")\n"
            u" column=(type=date name=c dbname=\"c\"))\n"
            u"group(level=1 by=(1, 2, 3))");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFGroup* g = r.c->groups;
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->by_count, 3);
  EXPECT_EQ(narrow(g->by[0]->source), "#1");
  EXPECT_EQ(narrow(g->by[1]->source), "#2");
  // A declared name wins over the number form, so column 3 is "c" and not "#3".
  EXPECT_EQ(narrow(g->by[2]->source), "c");
  EXPECT_EQ(static_cast<GFExprColumn*>(g->by[1]->expression)->column, 2);
}

TEST(GroupStatement, LevelOrderAndPositions) {
  // The heights serve as tags for reading order: 5 is read first, then 7, then 11, and the list
  // must run 7, 11, 5.
  Control r(std::u16string(kTable) +
            u"group(level=2 by=(2) header.height=5)\n"
            u"group(level=1 by=(1) header.height=7)\n"
            u"group(level=2 by=(3) header.height=11)\n");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFGroup* g1 = r.c->groups;
  ASSERT_NE(g1, nullptr);
  GFGroup* g2 = g1->next;
  GFGroup* g3 = g2->next;
  ASSERT_NE(g3, nullptr);
  EXPECT_EQ(g3->next, nullptr);
  /* level 1 first; of the two level-2 groups the later one stands first */
  EXPECT_EQ(g1->header.height, 7);
  EXPECT_EQ(g2->header.height, 11);
  EXPECT_EQ(g3->header.height, 5);
  EXPECT_EQ(g1->prev, nullptr);
  EXPECT_EQ(g2->prev, g1);
  EXPECT_EQ(g3->prev, g2);
  // The index is the place in the finished list, not the order of reading: the group read first,
  // with height 5, ends with index 2.
  EXPECT_EQ(g1->index, 0);
  EXPECT_EQ(g2->index, 1);
  EXPECT_EQ(g3->index, 2);
  EXPECT_EQ(r.c->group_count, 3);
  // 7 + 11 + 5, the sum over the groups of both levels.
  EXPECT_EQ(r.c->group_header_height, 23);
  ASSERT_NE(r.c->symbols, nullptr);
  // The symbols hold a group count of their own, which must agree with the control's.
  EXPECT_EQ(r.c->symbols->group_count, 3);
}

TEST(GroupStatement, SortIsParsedAfterTheLastStatement) {
  Control r(std::u16string(kTable) +
            u"group(level=1 by=(1) sort=\"salary D, dept\")\n"
            u"group(level=2 by=(2) sort=\"nosuch A\")\n");
  // The second sort names an unknown column, yet the form is accepted; an unknown column in BY
  // refuses it.
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFSortKeys* keys = r.c->groups->sort;
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->count, 2);
  EXPECT_EQ(gfSortKeyItems(keys)[0].descending, 1);
  EXPECT_EQ(narrow(gfSortKeyItems(keys)[0].root->source), "salary");
  // A key without a direction letter sorts ascending.
  EXPECT_EQ(gfSortKeyItems(keys)[1].descending, 0);
  /* a sort that does not parse stays the text as read */
  GFSortKeys* bad = r.c->groups->next->sort;
  ASSERT_NE(bad, nullptr);
  ASSERT_EQ(bad->count, 1);
  EXPECT_TRUE(gfSortKeyItems(bad)[0].root->flags & GF_ATTR_DEFERRED);
  // The direction letter is still part of the source, since the text was not split into column and
  // order.
  EXPECT_EQ(narrow(gfSortKeyItems(bad)[0].root->source), "nosuch A");
}

TEST(GroupStatement, BandNamesFindGroupBandsByLevel) {
  /* trailer.2 is the group written with LEVEL=2, wherever it stands in the list */
  Control r(std::u16string(kTable) +
            u"group(level=2 by=(2))\n"
            u"group(level=1 by=(1))\n"
            u"text(band=trailer.2 text=\"t\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n"
            u"text(band=header.1 text=\"h\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  // The list is in level order, so the group written second comes first here.
  GFGroup* level1 = r.c->groups;
  GFGroup* level2 = level1->next;
  EXPECT_NE(level2->trailer.first, nullptr);
  EXPECT_EQ(level1->trailer.first, nullptr);
  EXPECT_NE(level1->header.first, nullptr);
  // No group has level 3, so the band name finds nothing and the whole form is refused.
  Control none(std::u16string(kTable) + u"group(level=1 by=(1))\n"
               u"text(band=trailer.3 text=\"t\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")");
  EXPECT_EQ(none.c, nullptr);
}

/* The names of the objects in a band, in order, "-" between bands. */
std::string band_names(const GFBand& band) {
  // Names run together with nothing between them, so "ac" means a, then c; an object without a
  // name counts as "?".
  std::string names;
  for (const GFObject* o = band.first; o; o = o->next) names += narrow(o->name ? o->name : u"?");
  return names;
}

TEST(GroupStatement, ObjectsGoToTheGroupOfTheirLevelStandingFirstWhenRead) {
  /* each text reads its band name when the statements before it are linked: of two groups
     of one level, the later one stands first and takes the objects that follow it */
  auto text = [](const char16_t* band, const char16_t* name) {
    return std::u16string(u"text(band=") + band + u" name=" + name +
           u" text=\"t\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n";
  };
  // In the second case a and c are read while the BY 2 group is the only one of level 2. The BY 3
  // group then goes in front of it and takes d, while a and c stay where they were; b and e go to
  // level 1, giving "be|d|ac".
  struct Case {
    std::u16string body;
    std::string trailers;   /* the groups' trailer objects in list order, "|" between groups */
  } cases[] = {
      {u"group(level=1 by=(1))\n" + text(u"trailer.1", u"a") + u"group(level=2 by=(2))\n" +
           text(u"trailer.2", u"b") + text(u"trailer.1", u"c") + u"group(level=3 by=(3))\n" +
           text(u"trailer.3", u"d") + text(u"trailer.2", u"e"),
       "ac|be|d"},
      {u"group(level=2 by=(2))\n" + text(u"trailer.2", u"a") + u"group(level=1 by=(1))\n" +
           text(u"trailer.1", u"b") + text(u"trailer.2", u"c") + u"group(level=2 by=(3))\n" +
           text(u"trailer.2", u"d") + text(u"trailer.1", u"e"),
       "be|d|ac"},
      {u"group(level=1 by=(1))\n" + text(u"trailer.1", u"a") + u"group(level=1 by=(2))\n" +
           text(u"trailer.1", u"b") + u"group(level=1 by=(3))\n" + text(u"trailer.1", u"c"),
       "c|b|a"},
  };
  for (const Case& k : cases) {
    Control r(std::u16string(kTable) + k.body);
    ASSERT_NE(r.c, nullptr) << narrow(r.error);
    std::string trailers;
    // The "|" is added once some name has been collected, which relies on the first group having a
    // trailer object, as it does in each case.
    for (const GFGroup* g = r.c->groups; g; g = g->next)
      trailers += (trailers.empty() ? "" : "|") + band_names(g->trailer);
    EXPECT_EQ(trailers, k.trailers) << narrow(k.body);
  }
}

TEST(GroupStatement, WrittenAndReadBack) {
  Control r(std::u16string(kTable) +
            u"group(level=2 by=(\"dept + ~\"-~\"\") trailer.height=3 sort=\"hired A\")\n"
            u"group(level=1 by=(1, 2) header.height=20 header.color=\"255\" "
            u"header.pointer=\"Arrow!\" trailer.color=\"0~tif(salary > 1, 255, 0)\" "
            u"newpage=yes resetpagecount=yes sort=\"salary D, dept A\")\n");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  std::u16string s = objtest::write(r.c);
  // The writer puts groups in list order, so level 1 comes first though it was read second. Column
  // numbers come out as quoted names, both heights are written even when 0, and the ~t escape
  // comes out as a real tab. The level 2 group has neither newpage nor resetpagecount, and none is
  // written for it.
  EXPECT_NE(s.find(u"group(level=1 header.height=20 trailer.height=0 by=(\"dept\" \"salary\"  ) "
                   u"header.color=\"255\" header.pointer=\"Arrow!\" "
                   u"trailer.color=\"0\tif(salary > 1, 255, 0)\"  sort=\" salary D, dept A \" "
                   u"newpage=yes resetpagecount=yes )\r\n"
                   u"group(level=2 header.height=0 trailer.height=3 by=(\"dept + ~\"-~\"\"  ) "
                   u" sort=\" hired A \" )\r\n"),
            std::u16string::npos)
      << narrow(s);
  Control back(s);
  ASSERT_NE(back.c, nullptr) << narrow(back.error) << "\n" << narrow(s);
  // Writing the re-read form must give the same text again, which shows that the names now
  // standing in BY and the spaced sort text read back to an equal model.
  EXPECT_EQ(objtest::write(back.c), s);
  EXPECT_EQ(back.c->groups->by_count, 2);
  EXPECT_EQ(gfSortKeyItems(back.c->groups->sort)->descending, 1);
}

}  // namespace
