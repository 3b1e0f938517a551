/* test_export_walk.cpp - the export walk on a recording target: the exact calls for a whole
 * grouped control, a control without rows, a range that ends early, a range that starts
 * inside a group, an n-up step of 3 over 7 rows, and group header bands of height 1 or
 * without objects (no output) beside an empty trailer (still rendered). */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "view/export_walk.h"
#include "support/text.h"

namespace {

/* Two group levels (dept, team): the outer header has an object, the inner header is one
 * unit high; the outer trailer is empty, the inner one holds an object. */
const char16_t* const kGrouped =
    u"release 9;\n"
    u"header(height=20)\n"
    u"detail(height=18)\n"
    u"summary(height=12)\n"
    u"footer(height=10)\n"
    u"table(column=(type=char(10) name=dept dbname=\"dept\")\n"
    u" column=(type=char(10) name=team dbname=\"team\"))\n"
    u"group(level=1 by=(1) header.height=16 trailer.height=8)\n"
    u"group(level=2 by=(2) header.height=1 trailer.height=8)\n"
    u"text(band=header text=\"Dept\" x=\"1\" y=\"1\" width=\"40\" height=\"14\")\n"
    u"column(band=header.1 id=1 x=\"1\" y=\"1\" width=\"40\" height=\"14\")\n"
    u"text(band=header.2 text=\"thin\" x=\"1\" y=\"0\" width=\"40\" height=\"1\")\n"
    u"compute(band=trailer.2 expression=\"count(team for group 2)\" x=\"1\" y=\"1\" width=\"40\" height=\"6\")\n"
    u"column(band=detail id=2 x=\"1\" y=\"1\" width=\"40\" height=\"14\")\n"
    u"text(band=summary text=\"End\" x=\"1\" y=\"1\" width=\"40\" height=\"10\")\n"
    u"text(band=footer text=\"Page\" x=\"1\" y=\"1\" width=\"40\" height=\"8\")\n";

/* dept A (teams x, x, y), B (y, y), C (z, z): groups start at rows 0, 3 and 5, the inner
 * level also at row 2. */
const char16_t* const kRows[][2] = {{u"A", u"x"}, {u"A", u"x"}, {u"A", u"y"}, {u"B", u"y"},
                                    {u"B", u"y"}, {u"C", u"z"}, {u"C", u"z"}};

struct Recorder;

/* Names each band of the fixture and records what it is asked to render. */
struct RecordedRenderer : CGF_BandRenderer {
  Recorder* target;
  std::string band;
  RecordedRenderer(Recorder* t, std::string b) : target(t), band(std::move(b)) {}
  ~RecordedRenderer() override;
  void RenderRows(int32_t row, int frame, int32_t end_row) override;
};

struct Recorder : CGF_HtmlRenderTarget {
  GFControl* control = nullptr;
  std::vector<std::string> calls;
  int32_t first = 0, end = 0, step = 1;
  int live_renderers = 0;

  std::string name_of(GFBand* band) {
    if (band == control->header_band) return "header";
    if (band == control->detail_band) return "detail";
    if (band == control->summary_band) return "summary";
    if (band == control->footer_band) return "footer";
    int level = 1;
    for (GFGroup* g = control->groups; g; g = g->next, level++) {
      if (band == &g->header) return "header." + std::to_string(level);
      if (band == &g->trailer) return "trailer." + std::to_string(level);
    }
    return "?";
  }
  void add(const std::string& call) { calls.push_back(call); }
  void Attach(GFControl* c, void* attach) override {
    add(std::string("Attach") + (c == control && attach == control ? "" : " wrong"));
  }
  void GetRowRange(int32_t* f, int32_t* e, int32_t* s) override {
    *f = first, *e = end, *s = step;
    add("GetRowRange");
  }
  void Begin() override { add("Begin"); }
  void BeginRow(int32_t row, int frame) override { add("BeginRow " + std::to_string(row) + " " + std::to_string(frame)); }
  void EndRow(int32_t row, int frame) override { add("EndRow " + std::to_string(row) + " " + std::to_string(frame)); }
  void WriteRegionEvents(void*) override { add("WriteRegionEvents"); }
  void WriteBand(GFBand* band, int32_t row, int frame) override {
    add("WriteBand " + name_of(band) + " " + std::to_string(row) + " " + std::to_string(frame));
  }
  CGF_BandRenderer* NewBandRenderer(GFBand* band) override {
    live_renderers++;
    return new RecordedRenderer(this, name_of(band));
  }
  void Finish(void* finish) override { add(std::string("Finish") + (finish ? " given" : "")); }
};

RecordedRenderer::~RecordedRenderer() { target->live_renderers--; }
void RecordedRenderer::RenderRows(int32_t row, int frame, int32_t end_row) {
  target->add("Render " + band + " " + std::to_string(row) + " " + std::to_string(frame) + " " +
              (end_row == GF_EXPORT_NO_ROW_LIMIT ? std::string("all") : std::to_string(end_row)));
}

struct ExportWalk : testing::Test {
  GFControl* control = nullptr;
  Recorder target;

  void SetUp() override {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(kGrouped, error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    control->flags_b |= GF_FB_QUIET;
    target.control = control;
  }
  void TearDown() override { gfFreeControl(control); }
  void add_rows() {
    for (int32_t r = 0; r < 7; r++)
      for (int c = 0; c < 2; c++)
        ASSERT_EQ(gfRowStoreValue(control, r, c + 1, vm_mem_strdup(control->heap, kRows[r][c], 0)), 0);
    gfGroupRebuild(control);
  }
  std::vector<std::string> walk(int32_t first, int32_t end, int32_t step) {
    target.first = first, target.end = end, target.step = step;
    target.calls.clear();
    GFExportWalk w;
    EXPECT_EQ(gfExportWalkInit(&w, &target, control), &w);
    gfExportWalk(&w, nullptr, control);
    gfExportWalkDone(&w);
    EXPECT_EQ(target.live_renderers, 0);  /* every renderer made was deleted */
    return target.calls;
  }
};

/* The head every walk begins with: the frame of header bands, then the renderers made. */
std::vector<std::string> head(int32_t first) {
  std::string f = std::to_string(first);
  return {"Attach", "GetRowRange", "Begin", "BeginRow " + f + " 1", "WriteBand header " + f + " 1",
          "EndRow " + f + " 1"};
}
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ExportWalk, WholeGroupedControl) {
  add_rows();
  /* the inner header (height 1) never renders; trailers come innermost first where a group
     ends, the empty outer trailer included; the last row ends every group */
  EXPECT_EQ(walk(0, 7, 1),
            join(head(0), {
                "BeginRow 0 0", "Render header.1 0 0 all", "Render detail 0 0 7", "EndRow 0 0",
                "BeginRow 1 0", "Render detail 1 0 7", "Render trailer.2 1 0 all", "EndRow 1 0",
                "BeginRow 2 0", "Render detail 2 0 7", "Render trailer.2 2 0 all",
                "Render trailer.1 2 0 all", "EndRow 2 0",
                "BeginRow 3 0", "Render header.1 3 0 all", "Render detail 3 0 7", "EndRow 3 0",
                "BeginRow 4 0", "Render detail 4 0 7", "Render trailer.2 4 0 all",
                "Render trailer.1 4 0 all", "EndRow 4 0",
                "BeginRow 5 0", "Render header.1 5 0 all", "Render detail 5 0 7", "EndRow 5 0",
                "BeginRow 6 0", "Render detail 6 0 7", "Render trailer.2 6 0 all",
                "Render trailer.1 6 0 all", "EndRow 6 0",
                "BeginRow 6 1", "WriteBand summary 6 1", "WriteBand footer 6 1", "EndRow 6 1", "Finish"}));
}

TEST_F(ExportWalk, RangesAndSteps) {
  add_rows();
  struct Case {
    const char* what;
    int32_t first, end, step;
    std::vector<std::string> rows;        /* the calls after the head */
  };
  const Case cases[] = {
      {"a range ending before the last row leaves the summary out", 0, 2, 1,
       {"BeginRow 0 0", "Render header.1 0 0 all", "Render detail 0 0 2", "EndRow 0 0",
        "BeginRow 1 0", "Render detail 1 0 2", "Render trailer.2 1 0 all", "EndRow 1 0",
        "BeginRow 1 1", "WriteBand footer 1 1", "EndRow 1 1", "Finish"}},
      {"a range starting inside a group renders every group header first", 4, 6, 1,
       {"BeginRow 4 0", "Render header.1 4 0 all", "Render detail 4 0 6", "Render trailer.2 4 0 all",
        "Render trailer.1 4 0 all", "EndRow 4 0",
        "BeginRow 5 0", "Render header.1 5 0 all", "Render detail 5 0 6", "EndRow 5 0",
        "BeginRow 5 1", "WriteBand footer 5 1", "EndRow 5 1", "Finish"}},
      {"n-up 3 over 7 rows visits 0, 3 and 6 and hands the detail the range end", 0, 7, 3,
       {"BeginRow 0 0", "Render header.1 0 0 all", "Render detail 0 0 7", "EndRow 0 0",
        "BeginRow 3 0", "Render header.1 3 0 all", "Render detail 3 0 7", "EndRow 3 0",
        "BeginRow 6 0", "Render detail 6 0 7", "Render trailer.2 6 0 all", "Render trailer.1 6 0 all",
        "EndRow 6 0", "BeginRow 6 1", "WriteBand summary 6 1", "WriteBand footer 6 1", "EndRow 6 1",
        "Finish"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walk(c.first, c.end, c.step), join(head(c.first), c.rows));
  }
}

/* No rows: the frame only; the closing frame gets first minus step, and row count 0 is
 * reached, so the summary is written. */
TEST_F(ExportWalk, ControlWithoutRows) {
  EXPECT_EQ(walk(0, 0, 3), join(head(0), {"BeginRow -3 1", "WriteBand summary -3 1",
                                           "WriteBand footer -3 1", "EndRow -3 1", "Finish"}));
}

}  // namespace
