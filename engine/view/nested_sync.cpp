/* nested_sync.cpp - keeping a Gridform in step with a nested child whose rows changed: the
 * parent's instance takes the child's buffers, and the top Gridform is laid out again,
 * scrolled to its first row and repainted, the binds of the chain set aside meanwhile. */
#include <vector>

#include "data/reports.h"
#include "view/report_layout.h"

namespace {

/* A bind of one level of the chain, set aside while the top lays its rows out. */
struct HeldBind {
  GFControl* control;
  int16_t count;
  int32_t row;                            /* the parent row it was bound for */
};

/* Releases every bind of the chain, the child first, marking each bound instance for a new
 * layout: the top's layout binds each child to every row in turn, and measures anew only
 * the instances marked. The chain is listed child first. */
std::vector<HeldBind> set_binds_aside(GFControl* child) {
  std::vector<HeldBind> held;
  for (GFControl* c = child; c && (c->flags_b & GF_FB_NESTED_CHILD) && c->nested && gfControlAlive(c);
       c = c->nested->parent) {
    GFNestedContext* ctx = c->nested;
    held.push_back({c, ctx->bind_count, ctx->bound_row});
    if (ctx->bound) ctx->bound->flags |= GF_NI_RELAYOUT;
  }
  for (const HeldBind& h : held)
    while (h.control->nested->bind_count > 0) gfUnbindNested(h.control);
  return held;
}

/* Binds the chain again as it was, the outermost first: 0, or -5 when a level died or its
 * instance is gone (the levels bound so far stay bound for their holders to release). */
int give_binds_back(const std::vector<HeldBind>& held) {
  for (size_t i = held.size(); i-- > 0;) {
    const HeldBind& h = held[i];
    if (h.count <= 0) continue;
    if (!gfControlAlive(h.control)) return GF_BAD_ARGUMENT;
    GFNestedContext* ctx = h.control->nested;
    if (!ctx->parent || !gfControlAlive(ctx->parent) || !ctx->report) return GF_BAD_ARGUMENT;
    if (gfBindNested(ctx->parent, ctx->report->report_id - 1, h.row, ctx->band_code) != h.control)
      return GF_BAD_ARGUMENT;
    ctx->bind_count = h.count;
  }
  return 0;
}

/* The top's rows and instances laid out again, its first row shown, its window repainted.
 * 0, or -5 when the top died meanwhile (a child retrieved in the layout fires events). */
int relayout_top(GFControl* top) {
  gfNestedMarkAllDirty(top);
  gfLayoutRows(top, nullptr);
  if (!gfControlAlive(top)) return GF_BAD_ARGUMENT;
  gfNestedLayoutRows(top, nullptr);
  if (!gfControlAlive(top)) return GF_BAD_ARGUMENT;
  gfComputeVisibleRows(top);
  gfUpdateScrollBars(top);
  GFWindowState* state = gfWindowState(top);
  HWND window = state ? state->window : nullptr;
  if (!window) return 0;
  SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
  if (!gfStillBound(top, window)) return GF_BAD_ARGUMENT;
  gfInvalidate(top, nullptr, TRUE);
  return 0;
}

/* Marks every instance under control, at every level, for a new layout: a child whose
 * definition changed measures anew in every parent row. No bind may be held meanwhile. */
void mark_tree(GFControl* control) {
  GFTable* table = control->table;
  for (int32_t r = 0; table && r < table->buffers[GF_PRIMARY].count; r++)
    for (int band = GF_NB_DETAIL; band <= GF_NB_FOREGROUND; band++) {
      GFNestedList* list = nullptr;
      if (!gfNestedRowSlots(control, band, r, &list, 0) || !list) continue;
      for (int32_t k = 0; k < list->count; k++) {
        GFNestedInstance* inst = list->items[k];
        if (!inst || !inst->child) continue;
        inst->flags |= GF_NI_RELAYOUT;
        if (!(inst->child->flags_b & GF_FB_HAS_REPORT)) continue;
        GFControl* child = gfBindNested(control, k, r, band);
        if (!child) continue;
        mark_tree(child);
        gfUnbindNested(child);
      }
    }
}

int sync(GFControl* child, int32_t parent_row, bool any_row, bool every_instance = false) {
  if (!child || !gfControlAlive(child) || !(child->flags_b & GF_FB_NESTED_CHILD)) return GF_BAD_ARGUMENT;
  GFNestedContext* ctx = child->nested;
  GFControl* parent = ctx ? ctx->parent : nullptr;
  GFControl* top = ctx ? ctx->top : nullptr;
  if (!parent || !top || !ctx->report || !gfControlAlive(parent) || !gfControlAlive(top))
    return GF_BAD_ARGUMENT;
  if (any_row) parent_row = ctx->bound_row;
  GFNestedInstance* inst = gfNestedInstanceAt(parent, ctx->report->report_id - 1, parent_row, ctx->band_code);
  if (!inst) return GF_BAD_ARGUMENT;
  if (ctx->bound == inst) gfNestedKeepBuffers(child);
  std::vector<HeldBind> held = set_binds_aside(child);
  if (every_instance) mark_tree(top);
  int result = relayout_top(top);
  if (result) return result;
  return give_binds_back(held);
}

}  // namespace

int gfNestedSyncToParent(GFControl* child) { return sync(child, -1, true); }

int gfNestedSyncRowToParent(GFControl* child, int32_t parent_row) {
  return sync(child, parent_row, false);
}

int gfNestedSyncDefinitionToParent(GFControl* child) { return sync(child, -1, true, true); }
