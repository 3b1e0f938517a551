/* export_walk.h - the export walk and the render-target interfaces it calls: the one order in
 * which the band-by-band outputs (the text export, the HTML table, page and form) visit a
 * control. The walk lies in the view layer, under every output that uses it, so each output
 * layer reaches it without including another. */
#ifndef GF_VIEW_EXPORT_WALK_H
#define GF_VIEW_EXPORT_WALK_H

#include <cstdint>

#include "model/model.h"

/* ---- Export walk ------------------------------------------------------------------------------
 * One walker visits the bands, groups and rows of a control in output order and hands each
 * step to a render target; the target owns the output (export_walk.cpp says the order). The
 * frame phase is 1 for the header bands before the rows and the summary and footer after
 * them, 0 for a data row. */

/* Renders one band for a row; made by a target for one band, deleted by whoever asked. */
class CGF_BandRenderer {
 public:
  virtual ~CGF_BandRenderer() = default;
  /* Renders the band for row; a band that lays several rows across (n-up) also renders the
   * rows after it up to end_row (exclusive). */
  virtual void RenderRows(int32_t row, int frame, int32_t end_row) = 0;
};

/* The target of the walk; the operations in the order the walk first calls them. */
class CGF_HtmlRenderTarget {
 public:
  virtual ~CGF_HtmlRenderTarget() = default;
  virtual void Attach(GFControl* control, void* attach) = 0;
  /* The rows to visit: first (0-based, primary buffer), end (exclusive), step (rows per
   * output line, at least 1). The walk trusts the range; a target clamps it. */
  virtual void GetRowRange(int32_t* first, int32_t* end, int32_t* step) = 0;
  virtual void Begin() = 0;
  virtual void BeginRow(int32_t row, int frame) = 0;
  virtual void EndRow(int32_t row, int frame) = 0;
  /* A hook for a band renderer that collects its band's event attributes; the walk never
   * calls it. */
  virtual void WriteRegionEvents(void* text) = 0;
  virtual void WriteBand(GFBand* band, int32_t row, int frame) = 0;
  /* A new renderer for band, deleted by the caller; NULL (no memory) renders nothing. */
  virtual CGF_BandRenderer* NewBandRenderer(GFBand* band) = 0;
  virtual void Finish(void* finish) = 0;
};

#define GF_EXPORT_NO_ROW_LIMIT 0x7FFFFFFF   /* end row handed to group band renderers */

/* One walk: lives on the caller's stack for one output. Owns neither member. */
struct GFExportWalk {
  CGF_HtmlRenderTarget* target;
  GFControl* control;
};

GFExportWalk* gfExportWalkInit(GFExportWalk* walk, CGF_HtmlRenderTarget* target, GFControl* control);
/* Runs the walk: the target's Attach gets attach, its Finish gets finish. The renderers it
 * asked for are deleted before it returns. */
void gfExportWalk(GFExportWalk* walk, void* finish, void* attach);
/* Ends a walk; frees nothing (the caller deletes the target). */
void gfExportWalkDone(GFExportWalk* walk);

/* Renders band for one row through a renderer of its own, made and deleted here: the
 * WriteBand of a target whose band renderers also write single bands. A renderer that could
 * not be made (no memory) renders nothing. */
void gfExportRenderBand(CGF_HtmlRenderTarget* target, GFBand* band, int32_t row, int frame);

#endif
