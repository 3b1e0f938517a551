/* targets.h - the HTML render targets built on the HTML generator: the table targets (one TABLE
 * whose columns come from the objects' edges, a cell matrix per band), the positioned page (a
 * DIV per band instance), the one factory that chooses among them, and the page of a Gridform
 * that Describe and Save As ask for. */
#ifndef GF_HTML_TARGETS_H
#define GF_HTML_TARGETS_H

#include <vector>

#include "html/html.h"
#include "html/tabletarget.h"

class CGF_HtmlCellMatrix;

/* The table target: columns from the objects measured at horizontal by vertical units per inch
 * (overlaps moved apart first when remove_overlaps is set), column objects limited to the
 * column numbers first_column to last_column (both negative: all). */
class CGF_HtmlTableTarget : public CGF_HtmlGenerator {
 public:
  CGF_HtmlTableTarget(GFHtmlSettings* settings, int32_t first_column, int32_t last_column,
                      int16_t horizontal_resolution, int16_t vertical_resolution, int remove_overlaps);
  ~CGF_HtmlTableTarget() override;
  void Begin() override;
  void WriteBand(GFBand* band, int32_t row, int frame) override;
  CGF_BandRenderer* NewBandRenderer(GFBand* band) override;
  void Finish(void* finish) override;
  /* The column rule: sets every entry's columns and the widths; the column count, -1 when
     memory ran out. */
  virtual int32_t ComputeColumns();

  int16_t columnCount = 0;
  GFHtmlTableLayout layout;
  GFGrowArray columns;                    /* GFHtmlColumn */
  int32_t totalWidth = 0;                 /* pixels */
  int removeOverlaps;
  int layoutFailed = 0;                   /* the entries or columns found no memory */
};

/* The table target of the grid styles. */
class CGF_HtmlGridTarget : public CGF_HtmlTableTarget {
 public:
  explicit CGF_HtmlGridTarget(GFHtmlSettings* settings);
  ~CGF_HtmlGridTarget() override;
};

/* One band's rows and cells with their spans, for one walk. */
class CGF_HtmlCellMatrix : public CGF_BandRenderer {
 public:
  CGF_HtmlCellMatrix(CGF_HtmlTableTarget* target, GFBand* band);
  ~CGF_HtmlCellMatrix() override;
  void RenderRows(int32_t row, int frame, int32_t end_row) override;

  CGF_HtmlTableTarget* target;
  GFBand* band;
  std::vector<GFHtmlLayoutEntry*> entries;
  GFHtmlCellGrid grid{};

  /* Lean rows. Once the band was written for two rows, and each of its cells shows either the
   * same text for every row (a constant text, an invisible object) or a column's escaped
   * display text, all in styles kept for the generation, the later rows are written from the
   * second row's text with the column values cut out: per row the pieces in turn, each
   * followed by its column's value for the row. A row whose value picks another format colour
   * than the second row's goes the general way. */
  struct LeanCut {
    GFObject* object;
    int32_t begin, end;                   /* the cell's content in the writer's text */
  };
  struct LeanValue {
    GFColumnObject* column;
    uint32_t format_color;                /* what the second row's value picked */
    int32_t room;                         /* the display text's room (gfHtmlColumnTextRoom) */
  };
  /* Makes the pieces from the row just written (its text from start, its cells' contents);
   * false when some cell of the band does not allow it. */
  bool BuildLean(int32_t row, int32_t start, const std::vector<LeanCut>& cuts);
  /* Writes row the lean way; false, with nothing written, when it must go the general way. */
  bool WriteLean(int32_t row);
  int leanState = 0;                      /* 0 not yet known, 1 pieces made, -1 general rows */
  int leanFrame = 0;                      /* the phase the pieces were made in */
  int32_t rowsWritten = 0;
  std::u16string leanText;                /* the pieces one after the other */
  std::vector<int32_t> leanEnds;          /* where each piece but the last ends in leanText */
  std::vector<LeanValue> leanValues;      /* the value after each of those pieces */
  std::vector<WCHAR> leanScratch;         /* a value's display text before its escape */
};

#ifdef QX_TEST_BUILD
/* Test builds: 0 writes every row the general way, so that pages written both ways can be
 * compared; answers the setting before. */
int gfHtmlSetLeanRows(int enabled);
/* The rows written the lean way since the process began. */
int32_t gfHtmlLeanRowCount(void);
#endif

/* The positioned page: band instances stacked, objects placed in inches. */
class CGF_Html4Generator : public CGF_HtmlGenerator {
 public:
  explicit CGF_Html4Generator(GFHtmlSettings* settings);
  ~CGF_Html4Generator() override;
  void Begin() override;
  void WriteBand(GFBand* band, int32_t row, int frame) override;
  CGF_BandRenderer* NewBandRenderer(GFBand* band) override;
  void Finish(void* finish) override;
  /* the wrapper written at the end, its height known then, stands before the page */
  bool StreamsPage() override { return false; }

  int32_t runningTop = 0;                 /* height of the band instances written so far */
  int32_t pageWidth = 0;                  /* largest right edge written; 0 none yet */
};

class CGF_HtmlBandRenderer : public CGF_BandRenderer {
 public:
  CGF_HtmlBandRenderer(CGF_Html4Generator* target, GFBand* band);
  ~CGF_HtmlBandRenderer() override;
  void RenderRows(int32_t row, int frame, int32_t end_row) override;

  CGF_Html4Generator* target;
  GFBand* band;
};

/* Save As 14 (page 0) and 16 (page 1): the primary row count or -1. */
[[nodiscard]] int gfSaveAsHtml(GFControl* control, const WCHAR* name, int page);
/* Hands the page to Describe and Save As. */
void gfInstallHtmlPages(void);

#endif
