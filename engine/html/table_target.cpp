/* table_target.cpp - the HTML table targets: a Gridform without positioning written as one
 * TABLE whose columns come from the objects' edges on a coarse grid (overlaps moved apart
 * first), a width row that fixes the columns, and per band instance the rows of its cell
 * matrix. The grid styles use the same target. */
#include "expr/expr.h"
#include "html/targets.h"
#include "model/model.h"
#include "model/objects.h"
#include "view/layout.h"

/* What the cell renderers need of the generation for one row. */
static GFHtmlCellContext CellContext(CGF_HtmlGenerator* target, int32_t row) {
  GFHtmlSettings* s = target->settings;
  return GFHtmlCellContext{target->control, row, s->isNetscape, s->cellWrappers, s->tabIndexBase, s->writer, 0,
                           nullptr};
}

/* ---- The target ------------------------------------------------------------------------------- */

CGF_HtmlTableTarget::CGF_HtmlTableTarget(GFHtmlSettings* settings, int32_t first_column, int32_t last_column,
                                         int16_t horizontal_resolution, int16_t vertical_resolution,
                                         int remove_overlaps)
    : CGF_HtmlGenerator(settings), removeOverlaps(remove_overlaps) {
  layout.control = nullptr;
  gfGrowArrayInit(&layout.entries, sizeof(GFHtmlLayoutEntry), nullptr, 0);
  layout.first_filter = first_column;
  layout.last_filter = last_column;
  layout.xres = horizontal_resolution;
  layout.yres = vertical_resolution;
  gfGrowArrayInit(&columns, sizeof(GFHtmlColumn), nullptr, 0);
  if (settings) settings->cellWrappers = 0;
}

CGF_HtmlTableTarget::~CGF_HtmlTableTarget() {
  gfGrowArrayFree(&columns);
  gfHtmlTableLayoutFree(&layout);
}

void CGF_HtmlTableTarget::Begin() {
  CGF_HtmlGenerator::Begin();
  int32_t row = firstRow >= 0 ? firstRow : 0;
  if (!gfHtmlCollectEntries(&layout, control, row) || ComputeColumns() < 0) {
    layoutFailed = 1;
    columnCount = 0;
  }
  GFHtmlCellStyle style;
  gfItemFormatContextInit(&style);
  uint32_t color = (uint32_t)control->background_color;
  style.background_color = color;
  style.transparent = (color & 0x60000000u) != 0;
  GFHtmlSettings* s = settings;
  settings->writer->BeginTable(s->isGridStyle, &style, s->border, s->noWrap, s->cellSpacing, s->cellPadding,
                               totalWidth);
  settings->writer->NewLine();
  /* the width row: one cell per column, none closed, so the columns keep their widths */
  settings->writer->BeginTableRow(nullptr, nullptr);
  for (int32_t c = 0; c < columnCount; c++)
    settings->writer->BeginCell(nullptr, nullptr, 0, 0, gfGrowArrayGet<GFHtmlColumn>(&columns, c)->width);
  settings->writer->EndTableRow();
  settings->writer->NewLine();
}

int32_t CGF_HtmlTableTarget::ComputeColumns() {
  if (removeOverlaps) {
    for (GFBand* band : gfHtmlWalkedBands(control)) {
      std::vector<GFHtmlLayoutEntry*> list = gfHtmlBandEntries(&layout, band);
      int stopped = 0;
      gfHtmlRemoveOverlaps(list.data(), (int32_t)list.size(), &stopped);
      if (stopped) gfNote(control, u"HTML table: overlapping objects were left after the pass limit");
    }
  }
  std::vector<GFHtmlLayoutEntry*> all;
  for (int32_t i = 0; i < layout.entries.count; i++) all.push_back(gfGrowArrayGet<GFHtmlLayoutEntry>(&layout.entries, i));
  int32_t count = gfHtmlColumnRule(all.data(), (int32_t)all.size(), &columns, &totalWidth);
  columnCount = (int16_t)(count < 0 ? 0 : count);
  return count;
}

void CGF_HtmlTableTarget::WriteBand(GFBand* band, int32_t row, int frame) { gfExportRenderBand(this, band, row, frame); }

CGF_BandRenderer* CGF_HtmlTableTarget::NewBandRenderer(GFBand* band) {
  return new (std::nothrow) CGF_HtmlCellMatrix(this, band);
}

void CGF_HtmlTableTarget::Finish(void* finish) {
  settings->writer->EndTable();
  CGF_HtmlGenerator::Finish(finish);
}

CGF_HtmlGridTarget::CGF_HtmlGridTarget(GFHtmlSettings* settings) : CGF_HtmlTableTarget(settings, -1, -1, 8, 8, 1) {}
CGF_HtmlGridTarget::~CGF_HtmlGridTarget() = default;

/* ---- The cell matrix of a band ------------------------------------------------------------------ */

CGF_HtmlCellMatrix::CGF_HtmlCellMatrix(CGF_HtmlTableTarget* target, GFBand* band) : target(target), band(band) {
  if (target->layoutFailed || !band->first || band->height <= 1) return;
  entries = gfHtmlBandEntries(&target->layout, band);
  int32_t rows = gfHtmlComputeRows(entries.data(), (int32_t)entries.size());
  if (!gfHtmlFillCells(&grid, rows, target->columnCount, entries.data(), (int32_t)entries.size()))
    grid.rows = 0;
}

CGF_HtmlCellMatrix::~CGF_HtmlCellMatrix() { gfHtmlCellGridFree(&grid); }

void CGF_HtmlCellMatrix::RenderRows(int32_t row, int frame, int32_t end_row) {
  if (grid.rows <= 0) return;
  GFControl* control = target->control;
  GFHtmlCellStyle band_style;
  gfItemFormatContextInit(&band_style);
  GFEvalContext ctx = gfEvalRow(control, row);
  uint32_t color = band->color ? (uint32_t)gfEvalIntAttr(&ctx, band->color) : 0x20000000u;
  band_style.background_color = color;
  band_style.transparent = band->height <= 0 || (color & 0x20000000u) != 0;
  GFWideText text;
  gfWideBufInit(&text, nullptr);
  gfHtmlWriteMatrixRows(
      target->settings->writer, &grid, entries, &band_style, frame,
      [&](GFObject* object, GFHtmlCellStyle* style, CGF_HtmlTagWriter* writer) {
        int32_t at = row + gfReplicaOffset(object);
        if (at >= end_row) return false;     /* an n-up copy past the last row */
        if (!writer) {
          if (at != target->currentRow) target->BeginRow(at, frame);
          text.length = 0;   /* emptied: a cell that appends nothing shows nothing */
          if (text.text) text.text[0] = 0;
          GFHtmlCellContext context = CellContext(target, at);
          context.style_cache = target->StyleCacheOf(object);
          gfHtmlRenderCell(&context, object, style, &text);
          return true;
        }
        target->RenderIfActive(object, style, gfWideBufText(&text));
        return true;
      });
  if (target->currentRow != row) target->BeginRow(row, frame);
  gfWideBufFree(&text);
}
