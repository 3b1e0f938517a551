/* layout.h - the geometry of a Gridform: layout coordinates to window coordinates, band
 * rectangles and clip regions, object rectangles and measured sizes, slide rules, row
 * layout and pagination, hit tests and item rectangles, label and n-up replicas. Every
 * position here is in pixels of the output device; definitions keep control units. */
#ifndef GF_VIEW_LAYOUT_H
#define GF_VIEW_LAYOUT_H

#include <initializer_list>

#include "data/records.h"
#include "model/events.h"
#include "model/objects.h"
#include "model/output.h"

/* ---- Layout words of a control -------------------------------------------------------- */

/* One page of the page table. */
struct GFPageEntry {
  int32_t first_row;
  int32_t last_row;
  int32_t page_span;                      /* open: page counter at creation + 1 (0 for the first
                                             page); closed: physical pages the entry spans */
  int32_t start_y;                        /* layout y where the page starts */
  int32_t page_index;                     /* index of the entry in the table */
  int32_t page_number_base;               /* displayed page number of its first page - 1 */
  int32_t absolute_base;                  /* physical page of its first page - 1 */
  int16_t reset;                          /* 1: page counting restarts with this page */
  int16_t page_break;                     /* 1: started by a page break */
};

/* The group breaks at a row: the header groups run from header_first to the last group
 * (outermost first), the trailer groups from the last group back to trailer_first
 * (innermost first); -1 when the row has none of that kind. */
struct GFRowBreak {
  int16_t header_first;
  int16_t trailer_first;
};

/* A row with group breaks as the last layout pass placed it. */
struct GFBreakEntry {
  int32_t row;
  GFRowBreak groups;
  int32_t header_y;                       /* y of the header block above the row */
  int32_t trailer_y;                      /* y of the trailer block below the row */
};

/* The display line of a row (rows sharing one y form one line). */
struct GFRowLine {
  int32_t row;
  int32_t y;
  int32_t first;
  int32_t last;
  int32_t first_shown;                    /* first row of the line with a positive height; -1 */
  int32_t last_shown;
  int32_t new_page;                       /* 1: the line's first row starts another page */
  int32_t under_headers;                  /* 1: group headers stand above the line */
  int32_t raised;                         /* 1: the adjusted top lies above y */
  int32_t adjusted_top;                   /* top with its group headers or the page top reserve */
};

/* The print preview's page in screen pixels of the preview (set by the preview layout of
 * printing, read by painting, the hit test and the margin drag). */
struct GFPreviewGeometry {
  int16_t ruler_x, ruler_y;               /* thickness of the left and right rulers, of the top
                                             and bottom rulers; 0 with rulers off */
  int32_t sheet_width, sheet_height;      /* the zoomed physical page plus a ruler each side */
  int32_t physical_width, physical_height; /* the physical page, unzoomed */
  int32_t body_height;                    /* rows of a page in device pixels */
  int16_t margin_left, margin_top;        /* sheet's outer edge (rulers included) to the */
  int16_t margin_right, margin_bottom;    /* printable margin box */
  int16_t drag_start, drag_line;          /* margin drag: where it began, the line last drawn */
  int16_t first_draw;                     /* 1: no drag line is on the window yet */
  HCURSOR cursors[2];                     /* left/right and top/bottom marker cursors; NULL
                                             until first needed */
  HFONT ruler_font;                       /* made on first paint, kept until the layout goes */
};

/* The layout words of a control: one record in its heap, made on first need. */
struct GFLayout {
  int32_t client_width, client_height;
  int32_t line_step;                      /* horizontal line step: max(width / 8, 10) */
  int32_t detail_area_height;             /* pixels for rows between headers and footer */
  int32_t first_row_position;             /* vertical scroll position within the row area */
  int32_t pixel_offset;                   /* extra vertical offset in pixel-scroll mode */
  int32_t preview_row_offset, preview_column_offset;
  int32_t page_top_offset;                /* offset of the whole page in preview and print */
  int16_t page_origin_x, page_origin_y;   /* printable area on the page */
  int16_t split_position;                 /* x where the right pane begins; 0 not split */
  int16_t pointer_kind;                   /* 0 none, 1..8 object edges, 9 move, 10 row edge */
  int32_t left_pane_position, right_pane_position;
  int32_t left_pane_range, right_pane_range;   /* layout width less the pane width, >= 0 */
  int32_t left_pane_width, right_pane_width;   /* horizontal page of each pane */
  int32_t vertical_range;                 /* largest vertical position; 0 nothing to scroll */
  int32_t vertical_line_step;             /* vertical line step, set by the scroll-bar update */
  int32_t page_top_reserve;               /* control units kept free at the top of a page */
  int32_t page_height;                    /* page height of the last pass (pixels) */
  int32_t page_phase;                     /* a nested child paged on paper: y within the
                                             parent's page where its rows begin, else 0 */
  int32_t page_head;                      /* such a child: pixels its header bands take again
                                             at the top of each further page, else 0 */
  int32_t printer_page_height, printer_page_width;
  int32_t total_height;                   /* y after the last row of the last pass */
  int32_t row_height;                     /* last autosized row height */
  uint32_t flags;                         /* GF_LF_* */
  GFPageEntry* pages;                     /* the page table; NULL none */
  int32_t page_count;                     /* entries in use */
  int32_t page_breaks;                    /* page counter at the end of the pass */
  int32_t page_shown;                     /* index of the page now shown */
  int32_t preview_base;                   /* preview: physical page (0-based) where the shown
                                             entry starts */
  int32_t preview_panel;                  /* preview: which of the entry's physical pages is
                                             shown, from 0 (a row taller than a page) */
  int32_t* absolute_pages;                /* physical page of each row (1-based), by row */
  int32_t absolute_capacity;
  GFBreakEntry* breaks;                   /* rows with group breaks, ascending */
  int32_t break_count, break_capacity;
  GFObject* object_under_pointer;
  GFObject* clicked_object;
  int32_t clicked_row;                    /* 1-based; 0 none */
  struct GFPaintCaches* paint_caches;     /* drawing caches (view/paint.h); NULL until painted */
  VmList* selection;                      /* cell selection: GFSelectionRange records in the
                                             control's heap (view.h); NULL when none */
  GFPreviewGeometry preview;              /* print preview page; zero outside preview */
};

/* The layout words the control lays out into now: those of the output installed on it
 * (GFControl.output, a print job's) when it has its own, else the window's. */
GFLayout* gfLayoutOf(GFControl* control);
/* The window's layout words (GFControl.layout), made zeroed on first call (bottom margin
 * -1); unwinds with the out-of-memory code when they cannot be made. The selection and the
 * drawing caches live here whatever the output. */
GFLayout* gfWindowLayoutOf(GFControl* control);
/* The layout words laid out into now, or NULL when none are made; makes nothing. */
GFLayout* gfCurrentLayout(const GFControl* control);
/* A new zeroed layout record in the control's heap (bottom margin -1), for an output of
 * its own; unwinds with the out-of-memory code. */
GFLayout* gfLayoutNew(GFControl* control);
/* Frees such a record: its page table, break and page lists, preview font and cursors
 * (not the selection nor the drawing caches, which only the window's hold). */
void gfLayoutRecordFree(GFControl* control, GFLayout* layout);
/* Frees the window's layout words (and an installed output's own), the page table, the
 * band regions and the slide lists. */
void gfLayoutFree(GFControl* control);

/* ---- Layout to window coordinates ----------------------------------------------------- */

#define GF_COORD_LIMIT 32767              /* drawing coordinates stay within +-32767 */

/* Width of the split bar: SM_CXDLGFRAME x 5 / 4. */
int32_t gfSplitBarWidth(void);
int32_t gfToWindowX(GFControl* control, int right_pane, int32_t x, int clamp);
int32_t gfToWindowY(GFControl* control, GFBand* band, int32_t y, int clamp);

/* ---- Bands and object geometry --------------------------------------------------------- */

void gfLayoutBands(GFControl* control, int32_t width, int32_t height);
void gfBuildBandRegions(GFControl* control);
void gfFreeBandRegions(GFControl* control);
/* Heights in pixels of target of the bands from first (to the end, before stop, after band),
 * with the step between stacked headers. */
int32_t gfBandListHeight(GFControl* control, const GFOutputTarget* target, GFBand* first);
int32_t gfBandListHeightBefore(GFControl* control, const GFOutputTarget* target, GFBand* first, GFBand* stop);
int32_t gfBandListHeightAfter(GFControl* control, const GFOutputTarget* target, GFBand* first, GFBand* band);
int gfIsHeaderBand(GFControl* control, GFBand* band);
GFGroup* gfFindGroupByLevel(GFGroup* first, int level);
/* Band height in pixels of target, the output the caller measures for (0 for no band). */
int32_t gfBandHeight(GFControl* control, const GFOutputTarget* target, const GFBand* band);
/* The band's detail-area role: whether it lies in the detail band of the control. */
int gfIsDetailBand(GFControl* control, const GFBand* band);

/* Every object geometry below evaluates the object's attributes for row (0-based). */
void gfObjectRect(GFControl* control, GFObject* object, GFRect* out, int32_t y_offset, int32_t row);
void gfBorderRect(GFControl* control, GFObject* object, GFRect* rect, int32_t row);
int32_t gfObjectHeight(GFControl* control, GFObject* object, HDC dc, int32_t row, int measure);
int32_t gfObjectY(GFControl* control, GFObject* object, int32_t row);
int32_t gfObjectYSlid(GFControl* control, GFObject* object, HDC dc, int32_t row);
int32_t gfObjectX(GFControl* control, GFObject* object);
int32_t gfObjectXSlid(GFControl* control, GFObject* object, HDC dc, int32_t row);
int32_t gfObjectWidth(GFControl* control, GFObject* object);
int32_t gfObjectMeasuredWidth(GFControl* control, GFObject* object, HDC dc, int32_t row, int32_t x);
int32_t gfObjectMeasuredHeight(GFControl* control, GFObject* object, HDC dc, int32_t row);
/* The alignment attribute of an object's type (NULL when its type has none). */
GFAttrValue* gfObjectAlignment(GFObject* object);
/* Whether the object's visible attribute is not 0 for the row. */
int gfObjectVisible(GFControl* control, GFObject* object, int32_t row);
void gfTextExtentMultiline(GFControl* control, HDC dc, const WCHAR* text, SIZE* out, int hotkey);
int gfTextIsBlank(const WCHAR* text);
void gfComputeMaxExtent(GFControl* control);
int gfRectsOverlap(const GFRect* a, const GFRect* b);
BOOL gfInvalidate(GFControl* control, const GFRect* rect, BOOL erase);
/* Invalidates an object where its band shows it: in row (lowered to the last row), or with
 * row -1 in the rows on display (and the next row when it shares the last one's line or
 * shows below it), for a detail object; in the first row on display for a header,
 * background or foreground object, in the last for a footer object; the whole window for
 * the summary and group bands and for turned text. A compute whose expression reads other
 * rows is invalidated in every row on display. Both panes of a split window. border 0
 * leaves the border out of the rectangle. A graph is destroyed first, to be built again. */
void gfInvalidateObjectInRows(GFControl* control, GFObject* object, int32_t row, int border);
/* The rectangle of a line in one row (its top row_y in the detail band, else 0) and pane:
 * the box of its ends grown by its pen width and one pixel on every side. Nothing while
 * drawing is suspended. */
void gfInvalidateLine(GFControl* control, GFObject* object, int32_t row, int32_t row_y, int right_pane);
/* The rectangle of any other object in one row and pane, grown by its border (border non-
 * zero; a shape by its pen width), and one pixel right and below. Nothing while drawing is
 * suspended. */
void gfInvalidateObjectRect(GFControl* control, GFObject* object, int32_t row, int32_t row_y, int right_pane,
                            int border);
/* The display text of a column or compute object, or the text of a text object, for a
 * row: a new heap text (group 0, vm_mem_free), NULL for none. */
WCHAR* gfObjectText(GFControl* control, GFObject* object, int32_t row);

/* ---- Slide rules ------------------------------------------------------------------------ */

struct GFSlideCache {
  VmList* left;                           /* left neighbours of a slide-left object */
  VmList* upper;                          /* upper neighbours of a slide-up object */
  int32_t unused[2];
  int16_t cell_group;                     /* neighbours only within one cell group */
  uint16_t flags;                         /* GF_SC_* */
  int32_t slid_x, slid_y, report_y;
  int32_t measured_width, measured_height;
};

void gfSlideCacheAlloc(GFControl* control, GFObject* object);
int gfSlideResetBand(GFControl* control, GFBand* band, int prepare);
int gfSlideLeftNeighbours(GFControl* control, GFObject* object, int32_t x, int32_t row);
int gfSlideUpperNeighbours(GFControl* control, GFObject* object, int32_t y, int32_t row);
int32_t gfSlideX(GFControl* control, GFObject* object, HDC dc, GFAttrValue* x, int32_t row);
int32_t gfSlideY(GFControl* control, GFObject* object, HDC dc, GFAttrValue* y, int32_t row);
/* Destroys the neighbour lists of every object (the caches stay with the heap). */
void gfSlideFreeLists(GFControl* control);

/* ---- Rows and pages --------------------------------------------------------------------- */

/* The row's layout record in this control, or NULL (no table, row outside the primary
 * buffer, no extension). */
GFRowExt* gfRowExtOf(GFControl* control, int32_t row);
int32_t gfRowCount(GFControl* control);

int32_t gfLayoutRows(GFControl* control, HDC dc);
/* The height of a row in pixels of target. */
int32_t gfRowHeight(GFControl* control, const GFOutputTarget* target, int32_t row, HDC dc);
/* Marks the layout's page too small (GF_LF_PAGE_TOO_SMALL) when a page laid out for target
 * cannot hold its fixed bands and one row of row_height. */
void gfCheckPageTooSmall(GFControl* control, const GFOutputTarget* target, int32_t page_height, int32_t row_height);
/* Sum of the header (header 1) or trailer (header 0) bands of the groups from index first
 * to the last group. */
int32_t gfGroupBandsHeight(GFControl* control, const GFOutputTarget* target, int first, int header);
void gfRowLineBounds(GFControl* control, int32_t y, int32_t row, int32_t target, int32_t* far_row,
                     int32_t* far_shown);
void gfRowLineInit(GFRowLine* line, int32_t row);
int32_t gfRowTop(GFControl* control, int32_t row, GFRowLine* line);
int32_t gfRowAtLayoutY(GFControl* control, int32_t y);
int32_t gfComputeVisibleRows(GFControl* control);
/* After the rows of a control with a window changed or moved: they are laid out again, the
 * rows on display found anew, the scroll bars sized to them (the scroll position kept within
 * the new range) and the window painted again. With redraw off only the layout is marked
 * pending. */
void gfLayoutAfterRowsChanged(GFControl* control);
void gfFindPageOfRow(GFControl* control, uint32_t state);
/* The width of the output area of target in pixels: on the preview's sheet the sheet less
 * its right margin and the page origin (the client width until the sheet is laid out); on
 * paper the client width less the page origin; else the client width. */
int32_t gfOutputWidth(GFControl* control, const GFOutputTarget* target);
/* The report's width, the output width and the pages across on target. */
void gfPageColumns(GFControl* control, const GFOutputTarget* target, int32_t* total_width, int32_t* page_width,
                   int16_t* across);
/* The group breaks the last pass placed at a row, or NULL. */
const GFBreakEntry* gfRowBreakOf(GFControl* control, int32_t row);
/* Displayed and physical page of a row (1-based; 1 without a layout), the number of pages
 * and the pages across, as the row and page functions of expressions read them. */
int32_t gfLayoutPageOfRow(GFControl* control, int32_t row);
int32_t gfLayoutAbsolutePageOfRow(GFControl* control, int32_t row);
int32_t gfLayoutPageCount(GFControl* control, int32_t row);
int32_t gfLayoutPageCountAcross(GFControl* control, const GFOutputTarget* target);
/* PAGE, PAGECOUNT, PAGEACROSS and PAGECOUNTACROSS of a row from the last layout pass. */
enum GFPageFunction { GF_PAGE_NUMBER = 0, GF_PAGE_COUNT = 1, GF_PAGE_ACROSS = 2, GF_PAGE_COUNT_ACROSS = 3 };
double gfLayoutPageFunction(GFControl* control, int32_t row, int which);

/* Where the layout reads which groups break at a row. The default compares the groups'
 * values of the row with those of its neighbours. */
typedef int (*GFGroupBreakSource)(GFControl* control, int32_t row, GFRowBreak* out);
void gfSetGroupBreakSource(GFGroupBreakSource source);
int gfGroupBreakByValues(GFControl* control, int32_t row, GFRowBreak* out);

/* ---- Hit tests, pointer shapes, item rectangles --------------------------------------- */

int gfHitTest(GFControl* control, int32_t x, int32_t y, GFObject** object, int32_t* row,
              GFBand** band, int16_t* band_top);
GFObject* gfHitTestObjects(GFControl* control, GFBand* band, GFObject* last, int32_t x, int32_t y,
                           int right_pane, int32_t y_offset, int32_t row);
/* The column or table-blob object under the point in a row, or NULL; sets the layout's
 * clicked row (1-based, 0 none) and clicked object. Besides the rows on display, the row
 * just below the last one (shown in part at the bottom) is hit, so that a click there can
 * scroll it in. */
GFObject* gfHitTestDetail(GFControl* control, int32_t x, int32_t y);
/* The topmost object of the foreground band, else of the background band, under the point
 * for a 0-based row; NULL none. */
GFObject* gfHitTestLayers(GFControl* control, int32_t x, int32_t y, int32_t row);
/* The window y of a row's top (0-based), on display or not. */
int32_t gfRowWindowTop(GFControl* control, int32_t row);
int gfCellAtPoint(GFControl* control, int32_t x, int32_t y, int32_t* row, int16_t* item);
int32_t gfRowAtY(GFControl* control, int32_t x, int32_t y);
void gfPointerKind(GFControl* control, int32_t x, int32_t y);
int gfItemRect(GFControl* control, GFRect* out, int32_t row, int item, int on_display);
/* The window x of a tab item's left and right edge in a row, in the active pane and before
 * the pane or foreground objects cut it (the span scrolling into view must reach): 1, or 0
 * when the row or the item does not exist. */
int gfItemSpan(GFControl* control, int32_t row, int item, int32_t* left, int32_t* right);
int gfRowRect(GFControl* control, GFRect* out, int32_t row);
int gfObjectRectInRow(GFControl* control, GFRect* out, int32_t row, GFObject* object,
                      int right_pane);
void gfInvalidateSummaryArea(GFControl* control);
/* The tab-order items (column objects of the detail band with a tab value other than
 * 32766, by ascending tab value, ties in band order): the one of an index, or NULL. The
 * table keeps them sorted; they are made again after gfTabOrderChanged (data.h). */
GFObject* gfTabItemAt(GFControl* control, int index);
/* How many items are in the tab order. */
int gfTabCount(GFControl* control);
/* The index of a column object among the tab-order items, or -1. */
int gfTabIndexOf(GFControl* control, const GFObject* object);
/* Sorts the table's items again with gfTabSortCmp after tab sequences changed, and counts
 * those in the tab order; nothing when they are not made yet. */
void gfSortTabOrder(GFControl* control);
/* The tab order of two column objects (either may be NULL): 0 both none, 1 only the first
 * none, -1 only the second none, else the difference of their tab sequences as a signed
 * 16-bit number, so that objects outside the tab order (32766) come after every numbered
 * one and empty entries last. */
int gfTabSortCmp(const struct GFColumnObject* a, const struct GFColumnObject* b);
/* The window rectangle of an object of a band placed at y_offset (layout pixels), slides
 * applied: what painting draws and what the hit test tests. */
void gfObjectWindowRect(GFControl* control, GFObject* object, int32_t y_offset, int right_pane,
                        int32_t row, GFRect* out);

/* ---- Labels and n-up ------------------------------------------------------------------- */

void gfLabelReplicate(GFControl* control);
/* A label Gridform's sheet made once: the replicas of its labels across and down, as its
 * window and its text export show them. Nothing for other styles or a sheet already made. */
void gfLabelEnsureReplicas(GFControl* control);
/* Whether the label sheet is small enough to be replicated: at most 32766 labels and 65536
 * replicas of the designed detail objects. gfLabelReplicate refuses a larger one with
 * GFUnwind{GF_MSG_OUT_OF_MEMORY} before it makes or changes anything. */
bool gfLabelSheetFits(const GFControl* control);
void gfLabelFreeReplicas(GFControl* control);
void gfLabelDrawOutlines(GFControl* control, const GFOutputTarget* target, HDC dc, GFBand* band, int32_t y_offset,
                         int right_pane);
void gfNupCellToRowCol(GFControl* control, int32_t display_row, int item, int32_t* data_row,
                       int16_t* column);
int gfNupRowColToCell(GFControl* control, int32_t data_row, int column, int32_t* display_row,
                      int16_t* item);
/* Cell position of cell index i in the label sheet. */
void gfLabelCellPosition(const GFControl* control, int i, int* row, int* column);
/* The replica row offset of an object: the cell of a column or table-blob replica. */
int32_t gfReplicaOffset(const GFObject* object);

#endif
