/* export_walk.cpp - the export walk: the one order in which every band-by-band output (the
 * text export, the HTML form and page) visits a control: the header chain, then per row the
 * group headers that start there, the detail and the group trailers that end there, then
 * the summary and the footer. Each step is a call on a render target (export_walk.h). */
#include <memory>
#include <vector>

#include "data/records.h"
#include "view/export_walk.h"
#include "view/layout.h"

/* The header and trailer renderers of one group, made for one walk; they go with the walk,
 * also when an unwind passes through it. */
struct GFGroupRenderers {
  std::unique_ptr<CGF_BandRenderer> header;
  std::unique_ptr<CGF_BandRenderer> trailer;
};

GFExportWalk* gfExportWalkInit(GFExportWalk* walk, CGF_HtmlRenderTarget* target, GFControl* control) {
  walk->target = target;
  walk->control = control;
  return walk;
}

void gfExportWalkDone(GFExportWalk*) {}

void gfExportRenderBand(CGF_HtmlRenderTarget* target, GFBand* band, int32_t row, int frame) {
  std::unique_ptr<CGF_BandRenderer> renderer(target->NewBandRenderer(band));
  if (renderer) renderer->RenderRows(row, frame, GF_EXPORT_NO_ROW_LIMIT);
}

static bool holds_objects(const GFBand* band) { return band && band->first; }

static void render(CGF_BandRenderer* renderer, int32_t row, int32_t end) {
  if (renderer) renderer->RenderRows(row, 0, end);
}

/* The group break record of a row: the outermost level starting there and the outermost
 * level ending there (-1 none); NULL when the row has none. */
static const GFGroupBreakRecord* break_of(GFControl* control, int32_t row) {
  GFRowExt* ext = gfRowExtOf(control, row);
  return ext ? ext->group_break : nullptr;
}

/* Evaluation: the row of every call is named in the call itself (the targets evaluate
 * attributes through gfEvalRow for it), so the control keeps no evaluation row that the walk
 * would set and put back. */
void gfExportWalk(GFExportWalk* walk, void* finish, void* attach) {
  CGF_HtmlRenderTarget* target = walk->target;
  GFControl* control = walk->control;
  target->Attach(control, attach);
  int32_t first = 0, end = 0, step = 1;
  target->GetRowRange(&first, &end, &step);
  if (step < 1) step = 1;
  target->Begin();

  target->BeginRow(first, 1);
  for (GFBand* band = control->header_band; band; band = band->next) target->WriteBand(band, first, 1);
  target->EndRow(first, 1);

  std::unique_ptr<CGF_BandRenderer> detail(control->detail_band ? target->NewBandRenderer(control->detail_band)
                                                                 : nullptr);
  std::vector<GFGroupRenderers> groups;   /* outermost first, as the group list */
  for (GFGroup* g = control->groups; g; g = g->next)
    groups.push_back({std::unique_ptr<CGF_BandRenderer>(target->NewBandRenderer(&g->header)),
                      std::unique_ptr<CGF_BandRenderer>(target->NewBandRenderer(&g->trailer))});
  const int32_t levels = (int32_t)groups.size();

  int64_t reached = first;                /* 64 bits: a step past the largest row ends the loop */
  for (; reached < end; reached += step) {
    const int32_t row = (int32_t)reached;
    target->BeginRow(row, 0);
    const GFGroupBreakRecord* breaks = break_of(control, row);
    int32_t from = row == first ? 0 : breaks && breaks->start_level >= 0 ? breaks->start_level : levels;
    GFGroup* g = control->groups;
    for (int32_t level = 0; g; g = g->next, level++)
      if (level >= from && g->header.height > 1 && holds_objects(&g->header))
        render(groups[(size_t)level].header.get(), row, GF_EXPORT_NO_ROW_LIMIT);
    render(detail.get(), row, end);
    if (breaks && breaks->end_level >= 0)
      for (int32_t level = levels - 1; level >= breaks->end_level; level--)   /* innermost first */
        render(groups[(size_t)level].trailer.get(), row, GF_EXPORT_NO_ROW_LIMIT);
    target->EndRow(row, 0);
  }

  const int32_t last = (int32_t)(reached - step);   /* first - step when the range was empty */
  target->BeginRow(last, 1);
  int32_t count = control->table ? control->table->buffers[GF_PRIMARY].count : 0;
  if (reached >= count && holds_objects(control->summary_band)) target->WriteBand(control->summary_band, last, 1);
  if (holds_objects(control->footer_band)) target->WriteBand(control->footer_band, last, 1);
  target->EndRow(last, 1);
  target->Finish(finish);
}
