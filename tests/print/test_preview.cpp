/* test_preview.cpp - the print preview of a Gridform window: its page geometry from the
 * printer or a letter page without one, the fitting zoom, the sheet, dashed margin box,
 * rulers and markers read back by pixel probes, the margin hit test and the margin drag. */
#include <set>
#include <string>

#include "../data/sql_script.h"
#include "../view/window_fixture.h"
#include "print/print.h"
#include "view/scrolling.h"
#include "props/props.h"
#include "qxvm25_print.h"
#include "support/temp.h"

namespace {

/* A report in thousandths of an inch: a header, a footer and rows a quarter inch high. */
const char16_t* const report =
    u"release 9;\n"
    u"gridform(units=2)\n"
    u"header(height=250)\n"
    u"footer(height=250)\n"
    u"detail(height=250)\n"
    u"table(column=(type=long name=id dbname=\"id\"))\n"
    u"column(band=detail id=1 name=id x=\"10\" y=\"10\" width=\"800\" height=\"200\")\n";

const COLORREF BLACK = 0x000000, WHITE = 0xFFFFFF, BLUE = 0xFF0000;

struct Preview : WindowTest {
  int width = 300, height = 400;

  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    control = nullptr;
    compile(report);
  }
  void TearDown() override {
    vm_pdc_set_setup(nullptr);
    vm_profile_set_directory(nullptr);
    WindowTest::TearDown();
  }
  /* Without a printer the preview shows a letter page at the screen's resolution. */
  static void no_printer() {
    VmPrintSetup setup{};
    setup.available = 0;
    vm_pdc_set_setup(&setup);
  }
  void open(const char16_t* modify = u"", DWORD style = WS_CHILD | WS_VISIBLE) {
    create(style, width, height);
    ASSERT_NE(window, nullptr);
    std::u16string text = u"gridform.print.preview=yes gridform.print.preview.rulers=yes ";
    text += modify;
    apply(text.c_str());
  }
  void apply(const char16_t* text) {
    WCHAR* error = gfModify(window, text);
    EXPECT_EQ(error, nullptr) << narrow(error ? error : u"");
    if (error) gfStgFree(window, error);
  }
  const GFPreviewGeometry& geometry() { return gfLayoutOf(control)->preview; }

  /* The window painted into a bitmap, read pixel by pixel. */
  struct Picture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    ~Picture() {
      if (!dc) return;
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
  };
  void paint(Picture& picture) {
    HDC screen = GetDC(window);
    picture.dc = CreateCompatibleDC(screen);
    picture.bitmap = CreateCompatibleBitmap(screen, width, height);
    picture.old = SelectObject(picture.dc, picture.bitmap);
    ReleaseDC(window, screen);
    RECT all{0, 0, width, height};
    gfPaintDC(window, picture.dc, &all);
  }
  /* The calls of one paint of the bands straight onto a memory DC (the window paints
   * through a bitmap whose calls are not kept). */
  std::set<std::string> painted_calls() {
    HDC screen = GetDC(window);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ReleaseDC(window, screen);
    GFPaintContext paint;
    gfPaintContextInit(&paint, dc, gfTargetOf(control));
    paint.update = {0, 0, width, height};
    paint.update_region = CreateRectRgn(0, 0, width, height);
    gfPaintPreviewSheet(control, &paint);
    std::set<std::string> calls;
    for (int i = 0; i < qx_dc_call_count(dc); i++) calls.insert(narrow(qx_dc_call(dc, i)));
    DeleteObject(paint.update_region);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return calls;
  }
  /* Length of the dark run in column x of the top ruler, from its inner edge upwards. */
  static int tick_up(const Picture& p, int x, int inner) {
    int n = 0;
    for (int y = inner - 1; y >= 0 && (p.at(x, y) & 0xFF) < 0x60; y--) n++;
    return n;
  }
};

/* The page from the printer (300 dpi letter with a quarter inch it cannot print at each
 * edge) or a letter page at 96 dpi without one; margins measured from the paper's edge.
 * The rows of a page fill its body, the printable height less the header, the footer and
 * the margins in the device's pixels, down to the bottom margin and no further: here
 * always a whole number of rows. */
TEST_F(Preview, GeometryFromThePrinterOrALetterPage) {
  struct Case {
    bool printer;
    const char16_t* modify;
    int sheet_width, sheet_height, left, top, right, bottom;
    int body, rows;                       /* device pixels; rows on the first page */
  } cases[] = {
      {false, u"", 816 + 36, 1056 + 36, 18, 18, 18, 18, 1056 - 48, 42},
      {true, u"", 816 + 36, 1056 + 36, 42, 42, 42, 42, 3150 - 150, 40},
      {true, u"gridform.print.margin.left=1000 gridform.print.margin.top=500", 852, 1092, 114, 66, 42, 42,
       3150 - 150 - 75, 39},
      {true, u"gridform.print.margin.bottom=1000", 852, 1092, 42, 42, 42, 114, 3150 - 150 - 225, 37},
      {false, u"gridform.print.preview.rulers=no gridform.print.margin.right=2000", 816, 1056, 0, 0, 192, 0,
       1056 - 48, 42},
      {false, u"gridform.print.preview.zoom=50", 408 + 36, 528 + 36, 18, 18, 18, 18, 1056 - 48, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.modify) + (c.printer ? " printer" : " no printer"));
    if (!c.printer) no_printer();
    else vm_pdc_set_setup(nullptr);
    insert_rows(50);
    open(c.modify);
    const GFPreviewGeometry& g = geometry();
    EXPECT_EQ(g.sheet_width, c.sheet_width);
    EXPECT_EQ(g.sheet_height, c.sheet_height);
    EXPECT_EQ(g.margin_left, c.left);
    EXPECT_EQ(g.margin_top, c.top);
    EXPECT_EQ(g.margin_right, c.right);
    EXPECT_EQ(g.margin_bottom, c.bottom);
    GFLayout* l = gfLayoutOf(control);
    EXPECT_EQ(l->page_origin_x, c.left);
    EXPECT_EQ(l->page_origin_y, c.top);
    EXPECT_EQ(g.body_height, c.body);
    ASSERT_GT(l->page_count, 1);
    EXPECT_EQ(l->pages[0].last_row + 1, c.rows);
    EXPECT_EQ(l->pages[1].first_row, c.rows);
    DestroyWindow(window);
    window = nullptr;
    compile(report);
  }
}

/* A page of rows is the printable height less header, footer and margins, in printer
 * pixels: 10.5 in at 300 dpi less two quarter-inch bands, forty rows. */
TEST_F(Preview, RowsArePagedAsOnPaper) {
  insert_rows(60);
  open();
  EXPECT_EQ(geometry().body_height, 3150 - 75 - 75);
  GFLayout* l = gfLayoutOf(control);
  EXPECT_EQ(l->printer_page_height, geometry().body_height);
  EXPECT_GT(l->page_count, 1) << "60 rows of a quarter inch fill more than one page";
  GFTable* t = control->table;
  EXPECT_EQ(t->first_row_on_display, 0);
  EXPECT_EQ(t->last_row_on_display, l->pages[0].last_row);
}

/* The scroll messages page through the preview: each answer is the first row shown + 1,
 * the page's rows are on display and painted; the edges stay where they are. */
TEST_F(Preview, ScrollMessagesPageThroughThePreview) {
  insert_rows(150);
  open();
  GFLayout* l = gfLayoutOf(control);
  ASSERT_GE(l->page_count, 4);
  const int32_t last = l->page_count - 1;
  struct Step {
    UINT message;
    int32_t page;                         /* the page-table entry shown afterwards */
  } steps[] = {
      {GFM_SCROLLPRIORPAGE, 0},        /* at the first page nothing moves */
      {GFM_SCROLLNEXTPAGE, 1},
      {GFM_SCROLLNEXTPAGE, 2},
      {GFM_SCROLLPRIORPAGE, 1},
      {GFM_SCROLLEND, last},
      {GFM_SCROLLNEXTPAGE, last},      /* at the last page nothing moves */
      {GFM_SCROLLHOME, 0},
      {GFM_SCROLLTOROW, 0},               /* row 0 (none): the first page */
      {GFM_SCROLLNEXTROW, 0},          /* rows do not move in preview */
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.message) + " to page " + std::to_string(step.page));
    const GFPageEntry& page = l->pages[step.page];
    EXPECT_EQ(send(step.message), page.first_row + 1);
    EXPECT_EQ(control->table->first_row_on_display, page.first_row);
    EXPECT_EQ(control->table->last_row_on_display, page.last_row);
    std::set<std::string> drawn = painted_calls();
    auto shows = [&](int32_t row) {
      std::string id = "DrawTextW(\"" + std::to_string(row + 1) + "\"";
      for (const std::string& call : drawn)
        if (call.rfind(id, 0) == 0) return true;
      return false;
    };
    EXPECT_TRUE(shows(page.first_row)) << "the page's first row is painted";
    if (page.first_row > 0) {
      EXPECT_FALSE(shows(page.first_row - 1)) << "the row before it is not";
    }
  }
  /* Page Down and Page Up page as the messages do */
  send(GFM_SCROLLHOME);
  send(WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(control->table->first_row_on_display, l->pages[1].first_row);
  send(WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(control->table->first_row_on_display, 0);
  /* the page holding a row */
  int32_t row = l->pages[2].first_row + 1;
  EXPECT_EQ(send(GFM_SCROLLTOROW, 0, row + 1), l->pages[2].first_row + 1);
  EXPECT_EQ(gfPageEntryOfRow(control, row), 2);
}

/* The fitting zoom: a window smaller than the sheet both ways scales it to fit the tighter
 * axis; one narrower but taller than the sheet shows it unscaled (it fits one axis). */
TEST_F(Preview, FitZoom) {
  no_printer();
  struct Case {
    int width, height, zoom;
  } cases[] = {{426, 546, 50}, {426, 2000, 0}, {2000, 2000, 0}, {213, 500, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    width = c.width, height = c.height;
    open(u"gridform.print.preview.zoom=-1");
    EXPECT_EQ(control->preview_zoom, c.zoom);
    EXPECT_EQ(geometry().sheet_width, (c.zoom ? 816 * c.zoom / 100 : 816) + 36);
    DestroyWindow(window);
    window = nullptr;
    compile(report);
  }
}

TEST(PreviewRuler, TickLengths) {
  struct Case {
    int tick, metric, length;
  } cases[] = {{16, 0, 15}, {8, 0, 12}, {4, 0, 9}, {2, 0, 7}, {1, 0, 4}, {32, 0, 15},
               {10, 1, 15}, {5, 1, 9},  {1, 1, 4}, {0, 1, 15}, {0, 0, 15}};
  for (const Case& c : cases) EXPECT_EQ(gfRulerTickLength(18, c.tick, c.metric), c.length) << c.tick << " " << c.metric;
}

/* Rulers 18 pixels thick around a white sheet; inch ticks of 15, 12, 9, 7 and 4 pixels at
 * whole, half, quarter, eighth and sixteenth inches; centimetre ticks of 15, 9 and 4. */
TEST_F(Preview, RulersInInchesOrCentimetres) {
  std::string profile = test_own_dir();
  ASSERT_EQ(vm_profile_set_directory(profile.c_str()), 1);
  struct Case {
    int16_t units;
    const char16_t* measure;              /* the regional measure: 0 metric, 1 inches */
    bool metric;
  } cases[] = {{2, u"0", false}, {3, u"1", true}, {0, u"0", true}, {0, u"1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.units) + " " + narrow(c.measure));
    vm_profile_write_string(u"intl", u"iMeasure", c.measure, u"win.ini");
    control->units = c.units;
    open();
    Picture p;
    paint(p);
    EXPECT_EQ(p.at(18, 18), BLACK) << "the sheet's corner";
    EXPECT_EQ(p.at(30, 25), WHITE) << "inside the sheet";
    EXPECT_NE(p.at(30, 10), WHITE) << "the ruler is not the sheet";
    if (c.metric) {
      /* 1 cm is 96 / 2.54 pixels: ticks every 3.78 pixels */
      std::set<int> lengths;
      for (int i = 11; i <= 30; i++) lengths.insert(tick_up(p, 18 + i * 816 / 215, 18));
      EXPECT_EQ(lengths, (std::set<int>{4, 9, 15}));
      EXPECT_EQ(tick_up(p, 18 + 20 * 816 / 215, 18), 15) << "two centimetres";
      EXPECT_EQ(tick_up(p, 18 + 25 * 816 / 215, 18), 9) << "two and a half";
    } else {
      /* the second inch (the first holds the left margin's marker) */
      int expected[17] = {15, 4, 7, 4, 9, 4, 7, 4, 12, 4, 7, 4, 9, 4, 7, 4, 15};
      for (int i = 0; i <= 16; i++) EXPECT_EQ(tick_up(p, 18 + (16 + i) * 6, 18), expected[i]) << "sixteenth " << i;
    }
    DestroyWindow(window);
    window = nullptr;
    compile(report);
  }
}

/* At 40 percent every second tick is drawn; the margin box is a dashed blue line; with the
 * rulers off no tick or marker is drawn and no marker is hit. */
TEST_F(Preview, ZoomRulersOffAndMarginBox) {
  no_printer();
  open(u"gridform.print.preview.zoom=40 gridform.print.margin.left=1000");
  {
    Picture p;
    paint(p);
    /* 816 x 0.4 = 326 pixels for 136 sixteenths: even ticks at 2.4-pixel steps */
    EXPECT_EQ(tick_up(p, 18 + 326 * 2 / 136, 18), 7) << "an eighth";
    EXPECT_EQ(tick_up(p, 18 + 326 * 8 / 136, 18), 12) << "a half";
    int box = geometry().margin_left;
    EXPECT_EQ(box, 18 + 38);
    int blue = 0, gaps = 0;
    for (int y = 60; y < 200; y++) (p.at(box, y) == BLUE ? blue : gaps)++;
    EXPECT_GT(blue, 20);
    EXPECT_GT(gaps, 20) << "dashed";
  }
  apply(u"gridform.print.preview.rulers=no gridform.print.preview.zoom=0");
  Picture p;
  paint(p);
  EXPECT_EQ(geometry().ruler_x, 0);
  EXPECT_EQ(p.at(0, 0), BLACK) << "the sheet starts at the corner";
  for (int x = 1; x < 200; x++) ASSERT_NE(p.at(x, 1), BLACK) << "no tick at " << x;
  EXPECT_EQ(gfPreviewMarginHitTest(control, 50, 0), (HCURSOR)GetClassLongPtrW(window, GCL_HCURSOR));
  EXPECT_EQ(gfLayoutOf(control)->pointer_kind, 0);
}

/* The margin hit test: a point on the box's edge is inside (no cursor); the markers of
 * each ruler give their kind and cursor. */
TEST_F(Preview, MarginHitTest) {
  no_printer();
  open(u"gridform.print.margin.left=1000 gridform.print.margin.top=1000 "
       u"gridform.print.margin.right=1000 gridform.print.margin.bottom=1000");
  const GFPreviewGeometry& g = geometry();
  int left = g.margin_left, top = g.margin_top, right = g.sheet_width - g.margin_right;
  ASSERT_EQ(left, 114);
  struct Case {
    int x, y, kind;
  } cases[] = {
      {left, 200, 0},   {left, top, 0},     {left - 1, 200, -1}, {left, 5, 11},
      {left - 2, 5, 11}, {left + 2, 5, -1}, {right, 5, 12},      {left, g.sheet_height - 5, 11},
      {5, top, 13},     {5, g.sheet_height - g.margin_bottom, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    HCURSOR cursor = gfPreviewMarginHitTest(control, c.x, c.y);
    int16_t kind = gfLayoutOf(control)->pointer_kind;
    if (c.kind == 0) {
      EXPECT_EQ(cursor, nullptr);
    } else if (c.kind < 0) {
      EXPECT_EQ(kind, 0);
      EXPECT_EQ(cursor, (HCURSOR)GetClassLongPtrW(window, GCL_HCURSOR));
    } else {
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(qx_cursor_id(cursor), c.kind <= 12 ? 3u : 5u);
    }
  }
}

}  // namespace

namespace {

/* Dragging a margin marker with the mouse: the margin the drop gives (the distance from the
 * paper's edge, one pixel past the pointer for the left and top markers), limited one pixel
 * short of the opposite margin; the margin-change event fires once per change, and a drop
 * that leaves the margin as it is only repaints. */
struct MarginDrag : Preview {
  void SetUp() override {
    Preview::SetUp();
    no_printer();
    open(u"gridform.print.margin.left=1000 gridform.print.margin.right=1000");
    events.clear();
  }
  void mouse(UINT message, int x, int y) { send(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y)); }
  void drag(int x1, int y1, int x2, int y2) {
    mouse(WM_LBUTTONDOWN, x1, y1);
    mouse(WM_MOUSEMOVE, (x1 + x2) / 2, (y1 + y2) / 2);
    mouse(WM_MOUSEMOVE, x2, y2);
    mouse(WM_LBUTTONUP, x2, y2);
  }
  std::string describe(const char16_t* request) {
    WCHAR* answer = gfDescribe(window, request);
    std::string text = narrow(answer ? answer : u"");
    if (answer) gfStgFree(window, answer);
    return text;
  }
};

TEST_F(MarginDrag, DropSetsTheMarginAndFiresOnce) {
  const int box_left = 18 + 96, box_right = 18 + 816 - 96;
  ASSERT_EQ(geometry().margin_left, box_left);
  struct Case {
    int from_x, to_x;
    const char* request;
    const char* margin;
    size_t changes;
  } cases[] = {
      {box_right, box_right - 48, "right", "1500", 1}, /* 852 - 18 - 690 = 144 px */
      {box_right - 48, box_right - 48, "right", "1500", 0}, /* the same margin: a repaint */
      {box_right - 48, box_right, "right", "1000", 1},
      {box_left, 162, "left", "1510", 1},             /* 162 - 18 + 1 = 145 px */
      {162, box_right + 50, "left", "7489", 1},       /* 816 - 96 - 1 = 719 px */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " to " + std::to_string(c.to_x));
    events.clear();
    drag(c.from_x, 5, c.to_x, 5);
    std::u16string request = u"gridform.print.margin." + std::u16string(c.request[0] == 'l' ? u"left" : u"right");
    EXPECT_EQ(describe(request.c_str()), c.margin);
    EXPECT_EQ(of(GFN_PRINTMARGINCHANGE).size(), c.changes);
  }
  /* the preview follows: the box's left edge now stands where the margin puts it */
  EXPECT_EQ(geometry().margin_left, 18 + 719);
}

/* Control flag 0x200000 marks a margin drag from the button down on a marker to the drop,
 * or to the first move after the button came up outside the window. */
TEST_F(MarginDrag, DragFlagLastsWhileTheMarkerIsDragged) {
  const int box_left = 18 + 96;
  auto dragging = [&] { return (control->flags_b & GF_FB_MARGIN_DRAG) != 0; };
  mouse(WM_LBUTTONDOWN, box_left, 5);
  EXPECT_TRUE(dragging());
  mouse(WM_MOUSEMOVE, box_left + 20, 5);
  EXPECT_TRUE(dragging());
  mouse(WM_LBUTTONUP, box_left + 20, 5);
  EXPECT_FALSE(dragging());
  mouse(WM_LBUTTONDOWN, 400, 300);          /* inside the sheet: no marker, no margin drag */
  EXPECT_FALSE(dragging());
  mouse(WM_LBUTTONUP, 400, 300);
  mouse(WM_LBUTTONDOWN, box_left + 20, 5);
  EXPECT_TRUE(dragging());
  control->flags_b &= ~GF_FB_BUTTON_DOWN;   /* the button came up outside the window */
  send(WM_MOUSEMOVE, 0, MAKELPARAM(300, 5));
  EXPECT_FALSE(dragging());
}

/* The drag line is drawn with NOTXORPEN: drawing it again at the next position takes the
 * last one away, and the first position draws nothing to take away. */
TEST_F(MarginDrag, DragLineIsTakenAwayByTheNext) {
  UpdateWindow(window);
  HDC dc = GetDC(window);
  COLORREF before = GetPixel(dc, 200, 250);
  gfLayoutOf(control)->pointer_kind = 11;
  gfPreviewDragBegin(control, 114, 5);
  gfPreviewDragLine(control, 200, 5);
  EXPECT_NE(GetPixel(dc, 200, 250), before) << "the line is on the window";
  gfPreviewDragLine(control, 210, 5);
  EXPECT_EQ(GetPixel(dc, 200, 250), before) << "taken away by the next";
  ReleaseDC(window, dc);
}

}  // namespace

namespace {

/* Scrolling within the previewed page: a sheet 1092 pixels high (a letter page and its
 * rulers) in a window 400 high, so a line step is 80 pixels and a page's last full view
 * starts 692 pixels down. The vertical bar runs through every page's sheet. */
struct PreviewScroll : Preview {
  static constexpr int32_t SHEET = 1092, BOTTOM = 1092 - 400, STEP = 400 / 5;
  void SetUp() override {
    Preview::SetUp();
    insert_rows(150);
    open(u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL);
    ASSERT_EQ(geometry().sheet_height, SHEET);
    ASSERT_EQ(gfLayoutOf(control)->client_height, 400);
    events.clear();
  }
  int32_t page() { return gfPreviewPageNow(control); }
  int32_t offset() { return gfLayoutOf(control)->page_top_offset; }
  int bar() { return GetScrollPos(window, SB_VERT); }
  int bar_at(int64_t v) {
    GFLayout* l = gfLayoutOf(control);
    return gfBarPosition((int32_t)v, l->vertical_range, gfBarPage(400, l->vertical_range));
  }
  void vscroll(int code, int position = 0) { send(WM_VSCROLL, MAKEWPARAM(code, position), 0); }
};

/* Line and page steps move within the page down to its last full view and up to its top;
 * one more step leaves it for the next or the prior page (whose bottom then shows). The
 * cursor's row moves (1 and 2) are line steps; the bar and the scroll event follow. */
TEST_F(PreviewScroll, StepsScrollWithinThePageAndLeaveItAtItsEdges) {
  GFLayout* l = gfLayoutOf(control);
  const int32_t pages = gfPreviewPages(control), last = pages - 1;
  ASSERT_GE(pages, 3);
  EXPECT_EQ(l->vertical_line_step, STEP);
  EXPECT_EQ(l->vertical_range, pages * SHEET - 400);
  struct Step {
    int code;                             /* a scroll code, or -1 / -2 the cursor's row moves */
    int position;
    int32_t page, offset;
  } steps[] = {
      {-2, 0, 0, STEP},                   /* the next-row move scrolls a line */
      {SB_PAGEDOWN, 0, 0, STEP + 400},
      {SB_PAGEDOWN, 0, 0, BOTTOM},        /* stops at the page's last full view */
      {SB_LINEDOWN, 0, 1, 0},             /* then leaves for the next page's top */
      {SB_LINEUP, 0, 0, BOTTOM},          /* and back to the prior page's bottom */
      {-1, 0, 0, BOTTOM - STEP},
      {SB_TOP, 0, 0, 0},
      {SB_LINEUP, 0, 0, 0},               /* nothing above the first page */
      {SB_BOTTOM, 0, last, BOTTOM},
      {SB_PAGEDOWN, 0, last, BOTTOM},     /* nothing below the last */
      {GF_SCROLL_ABSOLUTE, 100, last, 100},   /* a place within the page */
      {SB_PAGEUP, 0, last, 0},            /* up to the page's top, not past it in one step */
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.code) + " to page " + std::to_string(step.page) + " at " +
                 std::to_string(step.offset));
    int64_t before = gfPreviewPosition(control);
    events.clear();
    if (step.code < 0) {
      EXPECT_EQ(gfMoveCursor(control, -step.code, 0), 0);
    } else {
      vscroll(step.code, step.position);
    }
    EXPECT_EQ(page(), step.page);
    EXPECT_EQ(offset(), step.offset);
    int64_t v = (int64_t)step.page * SHEET + step.offset;
    EXPECT_EQ(gfPreviewPosition(control), v);
    EXPECT_EQ(bar(), bar_at(v));
    const GFPageEntry& entry = l->pages[l->page_shown];
    EXPECT_EQ(control->table->first_row_on_display, entry.first_row) << "the page's rows are on display";
    auto scrolled = of(GFN_SCROLLVERTICAL);
    if (v == before) {
      EXPECT_TRUE(scrolled.empty());
    } else {
      ASSERT_EQ(scrolled.size(), 1u);
      EXPECT_EQ(scrolled[0].w[0], gfPixelsToUnitsY(control, gfTargetOf(control), (int32_t)v));
    }
  }
  EXPECT_EQ(gfMoveCursor(control, 2, 0), 0);
  send(GFM_SCROLLHOME);
  EXPECT_EQ(gfMoveCursor(control, 1, 0), 1) << "no line above the first page";
  /* the row's ends are the sheet's: it is wider than the window */
  ASSERT_GT(l->left_pane_range, 0);
  EXPECT_EQ(gfMoveCursor(control, 7, 0), 0);
  EXPECT_EQ(l->left_pane_position, l->left_pane_range);
  EXPECT_EQ(gfMoveCursor(control, 5, 0), 0);
  EXPECT_EQ(l->left_pane_position, 0);
}

/* After a step the window shows what a whole new paint shows: the moved pixels and the
 * strip painted where they left. */
TEST_F(PreviewScroll, ScrolledPixelsMatchAFreshPaint) {
  UpdateWindow(window);
  for (int code : {SB_LINEDOWN, SB_LINEDOWN, SB_PAGEDOWN, SB_LINEUP}) {
    vscroll(code);
    UpdateWindow(window);
  }
  send(WM_HSCROLL, SB_LINERIGHT);         /* the sheet is wider than the window */
  UpdateWindow(window);
  ASSERT_EQ(offset(), 2 * STEP + 400 - STEP);
  ASSERT_GT(gfLayoutOf(control)->left_pane_position, 0);
  Picture fresh;
  paint(fresh);
  HDC dc = GetDC(window);
  int differ = 0;
  for (int y = 0; y < 400; y += 3)
    for (int x = 0; x < gfLayoutOf(control)->client_width; x += 7)
      if ((GetPixel(dc, x, y) & 0xFFFFFF) != fresh.at(x, y)) differ++;
  ReleaseDC(window, dc);
  EXPECT_EQ(differ, 0);
}

/* Preview and the screen each start at their top: a page position means nothing on the
 * screen, nor a screen position on a page. */
TEST_F(PreviewScroll, SwitchingPreviewStartsAtTheTop) {
  send(GFM_SCROLLNEXTPAGE);
  send(GFM_SCROLLNEXTPAGE);
  vscroll(SB_PAGEDOWN);
  ASSERT_EQ(page(), 2);
  apply(u"gridform.print.preview=no");
  GFLayout* l = gfLayoutOf(control);
  EXPECT_EQ(l->first_row_position, 0);
  EXPECT_EQ(control->table->first_row_on_display, 0);
  send(WM_VSCROLL, SB_PAGEDOWN);
  ASSERT_GT(l->first_row_position, 0);
  apply(u"gridform.print.preview=yes");
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(offset(), 0);
  EXPECT_EQ(control->table->first_row_on_display, 0);
}

/* Dragging the thumb goes straight to the page under it, with "Page: n" beside the bar;
 * letting go takes the tip away. A window that holds a whole page over one page of rows
 * has no vertical bar and no position. */
TEST_F(PreviewScroll, ThumbDragAndNoBarForOnePage) {
  GFLayout* l = gfLayoutOf(control);
  int thumb = bar_at(2 * SHEET + 10);
  vscroll(SB_THUMBTRACK, thumb);
  EXPECT_EQ(page(), 2);
  EXPECT_NEAR(offset(), 10, 2);
  HWND tip = gfWindowState(control)->page_tip;
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(text_of(tip), "Page: 3");
  EXPECT_TRUE(control->flags_b & GF_FB_THUMB_DRAG);
  vscroll(SB_THUMBPOSITION, thumb);
  EXPECT_FALSE(IsWindow(tip));
  EXPECT_FALSE(control->flags_b & GF_FB_THUMB_DRAG);
  EXPECT_EQ(page(), 2);
  EXPECT_EQ(bar(), thumb);

  DestroyWindow(window);
  window = nullptr;
  compile(report);
  insert_rows(5);
  height = 1200;
  open(u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL);
  l = gfLayoutOf(control);
  EXPECT_EQ(l->vertical_range, 0);
  EXPECT_FALSE(control->flags_b & GF_FB_VSCROLL_SHOWN);
  vscroll(SB_LINEDOWN);
  EXPECT_EQ(gfPreviewPosition(control), 0);
}

}  // namespace

namespace {

/* The left edge of the text drawn for a row's id among a paint's calls, on the sheet inside
 * its rulers (whose labels are numbers too); -1 when not drawn. */
int drawn_at(const std::set<std::string>& calls, int32_t row) {
  std::string id = "DrawTextW(\"" + std::to_string(row + 1) + "\",";
  for (const std::string& call : calls) {
    if (call.rfind(id, 0) != 0) continue;
    int left = 0, top = 0;
    if (sscanf(call.c_str() + id.size(), "%d,%d", &left, &top) == 2 && left > 18 && top > 18) return left;
  }
  return -1;
}

/* A row taller than a page prints over several pages: the preview steps through them one by
 * one, each showing the next page body of the row (the rows after it on its last one). */
TEST_F(Preview, TallRowIsSteppedPageByPage) {
  insert_rows(60);
  height = 1100;                          /* a whole page in view */
  open();
  ASSERT_EQ(gfSetDetailHeight(window, 30, 30, 25000), 0);   /* 25 in: over three pages */
  GFLayout* l = gfLayoutOf(control);
  ASSERT_EQ(l->pages[1].first_row, 29);
  ASSERT_EQ(l->pages[1].page_span, 3);
  struct Step {
    UINT message;
    int32_t page, entry, panel;
    int32_t drawn, not_drawn;             /* rows drawn and not drawn on it */
  } steps[] = {
      {GFM_SCROLLNEXTPAGE, 1, 1, 0, 29, 30},
      {GFM_SCROLLNEXTPAGE, 2, 1, 1, -1, 30},
      {GFM_SCROLLNEXTPAGE, 3, 1, 2, 30, -1},
      {GFM_SCROLLNEXTPAGE, 4, 2, 0, -1, -1},
      {GFM_SCROLLPRIORPAGE, 3, 1, 2, 30, -1},
      {GFM_SCROLLHOME, 0, 0, 0, 28, 29},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("to page " + std::to_string(step.page));
    send(step.message);
    EXPECT_EQ(gfPreviewPageNow(control), step.page);
    EXPECT_EQ(l->page_shown, step.entry);
    EXPECT_EQ(l->preview_panel, step.panel);
    EXPECT_EQ(control->table->first_row_on_display, l->pages[step.entry].first_row);
    /* the row moves up a page body (printer pixels at 96 / 300) per panel */
    EXPECT_EQ(l->preview_row_offset, (l->pages[step.entry].start_y + step.panel * l->page_height) * 96 / 300 -
                                         l->pages[step.entry].start_y * 96 / 300);
    std::set<std::string> calls = painted_calls();
    if (step.drawn >= 0) {
      EXPECT_GE(drawn_at(calls, step.drawn), 0);
    }
    if (step.not_drawn >= 0) {
      EXPECT_EQ(drawn_at(calls, step.not_drawn), -1);
    }
  }
  /* a line step past the bottom of a panel goes to the next panel's top (the window holds
   * a whole page: every page's bottom is its top) */
  send(GFM_SCROLLNEXTPAGE);
  send(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(gfPreviewPageNow(control), 2);
  EXPECT_EQ(l->preview_panel, 1);
  EXPECT_EQ(l->page_top_offset, 0);
}

/* Pages printed side by side on a sheet (print columns) show side by side, each a column
 * width right of the one before; a page move steps a sheet; the sheet is drawn under its
 * first page only, so the first page's rows stay on it. */
TEST_F(Preview, PagesSideBySide) {
  insert_rows(200);
  width = 800;
  open(u"gridform.print.columns=2 gridform.print.columns.width=3500");
  GFLayout* l = gfLayoutOf(control);
  ASSERT_GE(l->page_count, 5);
  std::set<std::string> calls = painted_calls();
  int left = drawn_at(calls, l->pages[0].first_row);
  ASSERT_GE(left, 0);
  EXPECT_EQ(drawn_at(calls, l->pages[1].first_row), left + 336) << "3.5 in at 96 dpi";
  EXPECT_EQ(drawn_at(calls, l->pages[2].first_row), -1);
  EXPECT_EQ(control->table->first_row_on_display, 0) << "the view is back on the sheet's first page";
  EXPECT_EQ(control->page_column, 0);
  EXPECT_EQ(l->vertical_range, (l->page_breaks + 2) / 2 * 1092 - 400) << "a sheet holds two pages";

  send(GFM_SCROLLNEXTPAGE);
  EXPECT_EQ(gfPreviewPageNow(control), 2);
  calls = painted_calls();
  EXPECT_EQ(drawn_at(calls, l->pages[2].first_row), left);
  EXPECT_EQ(drawn_at(calls, l->pages[3].first_row), left + 336);
  send(GFM_SCROLLEND);
  EXPECT_EQ(gfPreviewPageNow(control) % 2, 0) << "the last sheet's first page";

  Picture p;
  paint(p);
  int dark = 0;                           /* the first page's ids, in its column */
  for (int y = l->page_origin_y + 20; y < 380; y++)
    for (int x = left; x < left + 20; x++) dark += p.at(x, y) != WHITE;
  EXPECT_GT(dark, 20);
}

}  // namespace

namespace {

/* A retrieve-as-needed table in preview: moving on from the last page fetched fetches the
 * rows the next page needs first, so the pages come complete and the end is reached. */
struct PreviewAsNeeded : Preview {
  SqliteFile db{"ids.db"};
  VmTransaction* transaction = nullptr;
  void SetUp() override {
    Preview::SetUp();
    std::vector<std::u16string> script = {u"create table t (id INTEGER)"};
    for (int i = 1; i <= 300; i++) script.push_back(u"insert into t values (" + widen(std::to_string(i)) + u")");
    db.execute(script);
    gfFree(control);
    std::u16string text = report;
    text.replace(text.find(u"))\n"), 3, u") retrieve=\"select id from t order by id\" retrieve.asneeded=yes)\n");
    compile(text.c_str());
    transaction = db.connect();
    control->table->connection.transaction = transaction;
    open(u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL);
    ASSERT_GT(send(GFM_RETRIEVE, 0, 0), 0);
  }
  void TearDown() override {
    DestroyWindow(window);
    window = nullptr;
    control = nullptr;
    if (transaction) vm_trans_disconnect(transaction);
    Preview::TearDown();
  }
  bool open_cursor() { return (control->table->flags & GF_TF_CURSOR_OPEN) != 0; }
  /* The page shown holds every row it would hold with all rows there: the rows of the
   * table's pages of 40 rows from the shown page's first one. */
  void expect_whole_page() {
    GFLayout* l = gfLayoutOf(control);
    const GFPageEntry& e = l->pages[l->page_shown];
    EXPECT_EQ(e.last_row - e.first_row + 1, std::min(40, 300 - e.first_row)) << "page " << l->page_shown;
  }
};

TEST_F(PreviewAsNeeded, NextPageFetchesTheRowsItNeeds) {
  ASSERT_TRUE(open_cursor());
  int32_t fetched = gfRowCount(control);
  ASSERT_LT(fetched, 40) << "less than a page at first";
  EXPECT_EQ(control->table->last_row_on_display, fetched - 1) << "a retrieve in preview pages its rows";
  EXPECT_EQ(send(GFM_SCROLLNEXTPAGE), 41) << "the second page, whole";
  expect_whole_page();
  EXPECT_TRUE(open_cursor());
  EXPECT_LT(gfRowCount(control), 3 * 40) << "not every row";
  for (int i = 0; i < 10; i++) send(GFM_SCROLLNEXTPAGE);
  EXPECT_FALSE(open_cursor());
  EXPECT_EQ(gfRowCount(control), 300);
  EXPECT_EQ(control->table->last_row_on_display, 299) << "the last page";
  expect_whole_page();
}

/* The bar's steps past the end of what was fetched fetch too; a row past the end fetches
 * everything and shows the last page. */
TEST_F(PreviewAsNeeded, ScrollingAndRowsPastTheEndFetch) {
  send(WM_VSCROLL, SB_PAGEDOWN);
  send(WM_VSCROLL, SB_PAGEDOWN);
  send(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(gfPreviewPageNow(control), 1) << "down past the first page's bottom";
  expect_whole_page();
  EXPECT_TRUE(open_cursor());
  send(GFM_SCROLLTOROW, 0, 1000);
  EXPECT_FALSE(open_cursor());
  EXPECT_EQ(control->table->last_row_on_display, 299);
}

}  // namespace
