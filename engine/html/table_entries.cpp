/* table_entries.cpp - measures the exported objects of a Gridform on a table's coarse grid:
 * the control's positions are evaluated with an HTML output installed, whose resolution is
 * the grid's, and each object is linked to its entry through its slide cache. */
#include "html/tabletarget.h"

#include <new>

#include "expr/expr.h"
#include "model/objects.h"
#include "model/output.h"
#include "view/layout.h"

/* The link word of a slide cache: the entry's index + 1, 0 none. */
static int32_t& link_of(GFSlideCache* cache) { return cache->unused[0]; }

bool gfHtmlExported(const GFHtmlTableLayout* layout, const GFObject* object) {
  /* a label sheet shows its copies; the designed objects lie hidden under the first one */
  const GFControl* control = layout->control;
  if (control && control->processing == GF_STYLE_LABEL && object->band == control->detail_band &&
      !(object->flags & GF_OF_GENERATED) && control->detail_band->last &&
      (control->detail_band->last->flags & GF_OF_GENERATED))
    return false;
  switch (object->type) {
    case GF_OBJ_BITMAP:
    case GF_OBJ_COMPUTE:
    case GF_OBJ_TEXT:
    case GF_OBJ_BUTTON:
      return true;
    case GF_OBJ_COLUMN: {
      if (layout->first_filter < 0 && layout->last_filter < 0) return true;
      int32_t id = ((const GFColumnObject*)object)->column_id;
      return layout->first_filter >= 0 && layout->last_filter > 0 && id >= layout->first_filter &&
             id <= layout->last_filter;
    }
    default:
      return false;
  }
}

std::vector<GFBand*> gfHtmlWalkedBands(GFControl* control) {
  std::vector<GFBand*> bands;
  for (GFBand* b = gfFirstHeaderBand(control); b; b = b->next) bands.push_back(b);
  for (GFBand* b : {control->detail_band, control->footer_band, control->summary_band})
    if (b) bands.push_back(b);
  for (GFGroup* g = control->groups; g; g = g->next) {
    bands.push_back(&g->header);
    bands.push_back(&g->trailer);
  }
  return bands;
}

/* x, y, width and height evaluated for row in the installed output's pixels; a zero width
 * or height becomes 1. */
static GFHtmlLayoutEntry measure(GFControl* control, GFObject* object, int32_t row) {
  GFEvalContext ctx = gfEvalRow(control, row);
  int32_t x = object->x ? gfEvalIntAttr(&ctx, object->x) : 0;
  int32_t y = object->y ? gfEvalIntAttr(&ctx, object->y) : 0;
  int32_t width = object->width ? gfEvalIntAttr(&ctx, object->width) : 0;
  int32_t height = object->height ? gfEvalIntAttr(&ctx, object->height) : 0;
  if (x < 0) x = 0;                       /* the grid starts at 0 */
  if (y < 0) y = 0;
  if (width <= 0) width = 1;
  if (height <= 0) height = 1;
  GFHtmlLayoutEntry entry{};
  entry.left = x;
  entry.top = y;
  entry.right = x + width;
  entry.bottom = y + height;
  entry.active = 1;
  entry.object = object;
  return entry;
}

/* The walk of gfHtmlCollectEntries; a slide cache that finds no memory unwinds. */
static bool collect(GFHtmlTableLayout* layout, GFControl* control, int32_t row) {
  for (GFBand* band : gfHtmlWalkedBands(control))
    for (GFObject* o = band->first; o; o = o->next) {
      gfSlideCacheAlloc(control, o);
      link_of(o->slide) = 0;
      if (!gfHtmlExported(layout, o)) continue;
      int32_t index = layout->entries.count;
      auto* entry = gfGrowArrayItem<GFHtmlLayoutEntry>(&layout->entries, index);
      if (!entry) return false;
      *entry = measure(control, o, row);
      link_of(o->slide) = index + 1;
    }
  return true;
}

bool gfHtmlCollectEntries(GFHtmlTableLayout* layout, GFControl* control, int32_t row) {
  layout->control = control;
  GFOutput grid{&gfOutputTargets[GF_TARGET_HTML], nullptr, layout->xres, layout->yres};
  GFOutputScope scope(control, &grid);
  try {
    return collect(layout, control, row);
  } catch (const GFUnwind& failure) {     /* no memory for a slide cache or a measure */
    if (failure.code != GF_MSG_OUT_OF_MEMORY) throw;
    return false;
  } catch (const std::bad_alloc&) {       /* the band list */
    return false;
  }
}

GFHtmlLayoutEntry* gfHtmlEntryOf(const GFHtmlTableLayout* layout, const GFObject* object) {
  if (!object->slide) return nullptr;
  int32_t link = link_of(object->slide);
  if (link <= 0 || link > layout->entries.count) return nullptr;
  GFHtmlLayoutEntry* entry = gfGrowArrayGet<GFHtmlLayoutEntry>(&layout->entries, link - 1);
  return entry->object == object ? entry : nullptr;
}

std::vector<GFHtmlLayoutEntry*> gfHtmlBandEntries(const GFHtmlTableLayout* layout, const GFBand* band) {
  std::vector<GFHtmlLayoutEntry*> list;
  if (band)
    for (GFObject* o = band->first; o; o = o->next)
      if (GFHtmlLayoutEntry* entry = gfHtmlEntryOf(layout, o)) list.push_back(entry);
  return list;
}

void gfHtmlTableLayoutFree(GFHtmlTableLayout* layout) {
  for (int32_t i = 0; i < layout->entries.count; i++) {
    GFObject* o = gfGrowArrayGet<GFHtmlLayoutEntry>(&layout->entries, i)->object;
    if (o && o->slide) link_of(o->slide) = 0;
  }
  gfGrowArrayFree(&layout->entries);
}
