/* table_target.cpp - the HTML table targets: a Gridform without positioning written as one
 * TABLE whose columns come from the objects' edges on a coarse grid (overlaps moved apart
 * first), a width row that fixes the columns, and per band instance the rows of its cell
 * matrix. The grid styles use the same target. */
#include "expr/expr.h"
#include "html/targets.h"
#include "model/model.h"
#include "model/objects.h"
#include "view/layout.h"

/* ---- The target ------------------------------------------------------------------------------- */

CGF_HtmlTableTarget::CGF_HtmlTableTarget(GFHtmlSettings* page_settings, int32_t first_column, int32_t last_column,
                                              int16_t horizontal_resolution, int16_t vertical_resolution,
                                              int remove_overlaps)
    : CGF_HtmlGenerator(page_settings), removeOverlaps(remove_overlaps) {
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
  if (layoutFailed && finish) ((GFWideText*)finish)->failed = 1;   /* a table without its columns */
}

CGF_HtmlGridTarget::CGF_HtmlGridTarget(GFHtmlSettings* page_settings) : CGF_HtmlTableTarget(page_settings, -1, -1, 8, 8, 1) {}
CGF_HtmlGridTarget::~CGF_HtmlGridTarget() = default;

/* ---- The cell matrix of a band ------------------------------------------------------------------ */

CGF_HtmlCellMatrix::CGF_HtmlCellMatrix(CGF_HtmlTableTarget* table, GFBand* rendered) : target(table), band(rendered) {
  if (target->layoutFailed || !band->first || band->height <= 1) return;
  entries = gfHtmlBandEntries(&target->layout, band);
  int32_t rows = gfHtmlComputeRows(entries.data(), (int32_t)entries.size());
  if (!gfHtmlFillCells(&grid, rows, target->columnCount, entries.data(), (int32_t)entries.size()))
    grid.rows = 0;
}

CGF_HtmlCellMatrix::~CGF_HtmlCellMatrix() { gfHtmlCellGridFree(&grid); }

namespace {

bool lean_rows = true;
#ifdef QX_TEST_BUILD
int32_t lean_row_count = 0;
#endif

bool constant(const GFAttrValue* root) { return !root || !root->expression; }
bool linked(const GFHtmlLink* link) { return link && link->link; }

}  // namespace

#ifdef QX_TEST_BUILD
int gfHtmlSetLeanRows(int enabled) {
  int was = lean_rows ? 1 : 0;
  lean_rows = enabled != 0;
  return was;
}

int32_t gfHtmlLeanRowCount(void) { return lean_row_count; }
#endif

void CGF_HtmlCellMatrix::RenderRows(int32_t row, int frame, int32_t end_row) {
  if (grid.rows <= 0) return;
  if (leanState == 1 && lean_rows && frame == leanFrame && row < end_row && WriteLean(row)) return;
  GFControl* control = target->control;
  CGF_HtmlTagWriter* page = target->settings->writer;
  /* The second row of the band is written with its cells' contents marked, to make the lean
     pieces from. */
  bool record = leanState == 0 && lean_rows && rowsWritten == 1 && row < end_row;
  int32_t start = page->text.length;
  std::vector<LeanCut> cuts;
  GFHtmlCellStyle band_style;
  gfHtmlBandStyle(control, band, row, &band_style);
  GFWideText text;
  gfWideBufInit(&text, nullptr);
  gfHtmlWriteMatrixRows(
      page, &grid, entries, &band_style, frame,
      [&](GFObject* object, GFHtmlCellStyle* style, CGF_HtmlTagWriter* writer) {
        int32_t at = row + gfReplicaOffset(object);
        if (at >= end_row) return false;     /* an n-up copy past the last row */
        if (!writer) {
          if (at != target->currentRow) target->BeginRow(at, frame);
          text.length = 0;   /* emptied: a cell that appends nothing shows nothing */
          if (text.text) text.text[0] = 0;
          GFHtmlCellContext context = target->CellContext(at);
          context.style_cache = target->StyleCacheOf(object);
          gfHtmlRenderCell(&context, object, style, &text);
          return true;
        }
        int32_t begin = writer->text.length;
        target->RenderIfActive(object, style, gfWideBufText(&text));
        if (record) cuts.push_back(LeanCut{object, begin, writer->text.length});
        return true;
      });
  if (target->currentRow != row) target->BeginRow(row, frame);
  gfWideBufFree(&text);
  if (record) {
    leanState = BuildLean(row, start, cuts) ? 1 : -1;
    leanFrame = frame;
  }
  rowsWritten++;
}

bool CGF_HtmlCellMatrix::BuildLean(int32_t row, int32_t start, const std::vector<LeanCut>& cuts) {
  GFControl* control = target->control;
  GFHtmlSettings* s = target->settings;
  GFWideText* out = &s->writer->text;
  GFTable* table = control->table;
  /* Inputs, names in place of values and query rows have texts of their own; a band whose
     colour follows the row gives each row its own style; Netscape's layers give each cell a
     fresh id. */
  if (out->failed || !table || s->inputForm || s->cellWrappers || (control->state & GF_ST_NAME_DISPLAY) ||
      (control->flags_a & GF_FA_QUERYMODE) || !constant(band->color) || (s->positioned && s->isNetscape))
    return false;
  GFEvalContext ctx = gfEvalRow(control, row);
  std::u16string pieces;
  std::vector<int32_t> ends;
  std::vector<LeanValue> values;
  std::vector<WCHAR> scratch;
  GFWideText escaped;
  gfWideBufInit(&escaped, nullptr);
  int32_t at = start;
  bool lean = true;
  for (const LeanCut& cut : cuts) {
    GFObject* object = cut.object;
    GFHtmlStyleCache* kept = target->StyleCacheOf(object);
    if (gfReplicaOffset(object) != 0 || !constant(object->visible) || kept->state != 1 || cut.begin < at ||
        cut.end < cut.begin) {
      lean = false;
      break;
    }
    if (object->type == GF_OBJ_TEXT) {
      GFTextObject* label = (GFTextObject*)object;
      lean = constant(label->text) && constant(label->value_is_html) && !linked(label->link);
      if (!lean) break;
      continue;                          /* the same text for every row: it stays in the piece */
    }
    GFColumnObject* column = (GFColumnObject*)object;
    uint32_t kind = gfEditCode(column->edit_style);
    if (object->type != GF_OBJ_COLUMN || kind == GF_EDIT_CHECKBOX || kind == GF_EDIT_RADIO ||
        !constant(column->value_is_html) || gfHtmlEvalFlag(&ctx, column->value_is_html, 0) || linked(column->link) ||
        column->column_id < 1 || column->column_id >= table->column_count) {
      lean = false;
      break;
    }
    if (!target->IsObjectActive(object)) continue;   /* shows nothing for every row */
    /* The cell must hold the value escaped and nothing else, as the lean rows write it. */
    int32_t room = gfHtmlColumnTextRoom(control, column);
    if (scratch.size() < (size_t)room) scratch.resize((size_t)room);
    uint32_t format_color = gfHtmlColumnText(control, column, row, scratch.data(), room);
    escaped.length = 0;
    gfHtmlEscape(&escaped, scratch.data(), -1, 0);
    int32_t n = cut.end - cut.begin;
    lean = !escaped.failed && escaped.length == n &&
           std::char_traits<WCHAR>::compare(gfWideBufText(&escaped), out->text + cut.begin, (size_t)n) == 0;
    if (!lean) break;
    pieces.append(out->text + at, (size_t)(cut.begin - at));
    ends.push_back((int32_t)pieces.size());
    values.push_back(LeanValue{column, format_color, room});
    at = cut.end;
  }
  gfWideBufFree(&escaped);
  if (!lean || values.empty()) return false;
  pieces.append(out->text + at, (size_t)(out->length - at));
  leanText = std::move(pieces);
  leanEnds = std::move(ends);
  leanValues = std::move(values);
  leanScratch = std::move(scratch);
  return true;
}

bool CGF_HtmlCellMatrix::WriteLean(int32_t row) {
  GFWideText* out = &target->settings->writer->text;
  int32_t start = out->length;
  if (row != target->currentRow) target->BeginRow(row, leanFrame);
  const WCHAR* piece = leanText.data();
  int32_t from = 0;
  for (size_t i = 0; i < leanValues.size(); i++) {
    const LeanValue& value = leanValues[i];
    gfWideBufPut(out, piece + from, leanEnds[i] - from);
    from = leanEnds[i];
    /* The display text is made at the end of the page and escaped where it stands (in the
       scratch block and escaped from there when the page cannot make room). */
    bool in_place = gfWideBufReserve(out, value.room);
    WCHAR* text = in_place ? out->text + out->length : leanScratch.data();
    if (gfHtmlColumnText(target->control, value.column, row, text, value.room) != value.format_color) {
      out->length = start;               /* another colour: the row's style differs */
      if (out->text) out->text[start] = 0;
      return false;
    }
    if (in_place) {
      int32_t at = out->length, n = 0;
      uint64_t special = 0;
      for (WCHAR c; (c = text[n]) != 0; n++) special |= c < 64 ? (kGfHtmlTextSpecial >> c) & 1 : 0;
      out->length += n;                  /* the formatter wrote the terminator */
      if (special) gfHtmlEscapeTail(out, at, 0);
    } else {
      gfHtmlEscape(out, text, -1, 0);
    }
  }
  gfWideBufPut(out, piece + from, (int32_t)leanText.size() - from);
#ifdef QX_TEST_BUILD
  lean_row_count++;
#endif
  return true;
}
