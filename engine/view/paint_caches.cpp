/* paint_caches.cpp - the drawing caches of a control and the background state of a paint:
 * fonts, pens and brushes shared by their resolved settings (hash chains, reference counts,
 * unbound entries released after each paint), their selection into the paint's device
 * context, the background mode and colour, the release of every object's cached drawing
 * state and the table of animated pictures with its window timers. */
#include <algorithm>
#include <cstring>
#include <vector>

#include "expr/expr.h"
#include "syntax/attr_tables.h"
#include "view/paint.h"
#include "view/view.h"

// Shares GDI fonts, pens and brushes among the objects of a control and keeps its table of
// animated pictures. A select call resolves an attribute group for the painted row, finds or adds
// the matching cache entry, binds the group to it by a counted reference, makes the handle on
// first use and selects it into the paint's DC. The paint context remembers the entry selected
// last, so an unchanged selection returns early. Unbound entries stay in their hash chains until a
// sweep drops them. Animation entries live in an array whose index also forms their timer id, so
// slots are reused but do not move.
#define GF_CACHE_SWEEP_AT 128             /* entries of one cache that trigger a sweep mid-paint */
#define GF_ANIMATION_GROWTH 256           /* animation table grows by this many slots */

/* ---- Per-control caches ----------------------------------------------------------------- */

GFPaintCaches* gfPaintCachesOf(GFControl* control) {
  GFLayout* layout = gfWindowLayoutOf(control);   /* one set of caches, whatever the output */
  if (layout->paint_caches) return layout->paint_caches;
  GFPaintCaches* caches = vm_mem_new<GFPaintCaches>(control->heap, control->group);
  if (!caches) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  // Chains are linked by slot index and 0 is a valid slot, so an empty chain has to read -1 before
  // the first lookup.
  for (int32_t& head : caches->animation_heads) head = -1;
  layout->paint_caches = caches;
  return caches;
}

// FNV-1a over raw bytes. The third argument takes the hash of an earlier block, so several values
// can be chained into one hash without first being packed together.
static uint32_t hash_bytes(const void* data, size_t size, uint32_t h = 2166136261u) {
  const unsigned char* p = (const unsigned char*)data;
  for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

// The handle is cleared as well as deleted, because the select functions read a null handle as
// "make it again".
static void delete_handle(HGDIOBJ* handle) {
  if (*handle) DeleteObject(*handle);
  *handle = nullptr;
}

static void delete_font_handles(GFFontCacheEntry* e) {
  delete_handle((HGDIOBJ*)&e->screen_font);
  delete_handle((HGDIOBJ*)&e->printer_font);
  delete_handle((HGDIOBJ*)&e->measure_font);
}

/* Frees the unbound entries of a cache (refs 0, not the paint's current one) beyond the
 * keep most recently used, deleting their handles; answers how many went. */
template <typename Entry, typename DeleteHandles>
static int32_t sweep_cache(GFControl* control, Entry** heads, const Entry* current, int keep,
                           DeleteHandles delete_handles) {
  std::vector<Entry*> idle;
  for (int b = 0; b < GF_CACHE_BUCKETS; b++)
    for (Entry* e = heads[b]; e; e = e->next)
      if (e->refs <= 0 && e != current) idle.push_back(e);
  // With keep 8 and 11 idle entries, 3 are dropped; with 8 or fewer nothing is touched. Entries
  // still bound to an object do not count towards the limit.
  if ((int)idle.size() <= keep) return 0;
  // The newest stamp comes first, so the part after the first keep entries holds the least
  // recently used ones.
  std::sort(idle.begin(), idle.end(), [](Entry* a, Entry* b) { return a->last_paint > b->last_paint; });
  std::vector<Entry*> drop(idle.begin() + keep, idle.end());
  // Sorted a second time, now by address, because the binary search in the chain walk below needs
  // that order.
  std::sort(drop.begin(), drop.end());
  int32_t freed = 0;
  for (int b = 0; b < GF_CACHE_BUCKETS; b++) {
    for (Entry** link = &heads[b]; *link;) {
      Entry* e = *link;
      if (!std::binary_search(drop.begin(), drop.end(), e)) {
        link = &e->next;
        continue;
      }
      *link = e->next;
      // The entry is already unlinked and link still points at the same place, which now holds the
      // successor, so two neighbours can be dropped in a row.
      delete_handles(e);
      vm_mem_free(control->heap, e);
      freed++;
    }
  }
  return freed;
}

static void delete_brush(GFBrushCacheEntry* e) { delete_handle((HGDIOBJ*)&e->brush); }
static void delete_pen(GFPenCacheEntry* e) { delete_handle((HGDIOBJ*)&e->pen); }

static void sweep_fonts(GFControl* control, GFPaintCaches* c, GFPaintContext* paint, int keep) {
  // The font the paint selected last is spared even when unbound, since its handle may still be
  // selected in the DC. Without a paint there is no such exception.
  c->font_count -= sweep_cache(control, c->fonts, paint ? paint->current_font : nullptr, keep,
                               delete_font_handles);
}

static void sweep_brushes(GFControl* control, GFPaintCaches* c, GFPaintContext* paint, int keep) {
  c->brush_count -= sweep_cache(control, c->brushes, paint ? paint->current_brush : nullptr, keep,
                                delete_brush);
}

static void sweep_pens(GFControl* control, GFPaintCaches* c, GFPaintContext* paint, int keep) {
  c->pen_count -= sweep_cache(control, c->pens, paint ? paint->current_pen : nullptr, keep, delete_pen);
}

/* Frees every entry of a cache with its handles (bindings must be cleared by the caller). */
template <typename Entry, typename DeleteHandles>
static void free_cache(GFControl* control, Entry** heads, DeleteHandles delete_handles) {
  for (int b = 0; b < GF_CACHE_BUCKETS; b++) {
    while (Entry* e = heads[b]) {
      heads[b] = e->next;
      delete_handles(e);
      vm_mem_free(control->heap, e);
    }
  }
}

/* ---- Animation table -------------------------------------------------------------------- */

static GFImageRelease image_release;

void gfSetAnimationImageRelease(GFImageRelease release) { image_release = release; }

// Mixes the object's address and the key into one hash. Both must stay unchanged while the entry
// is in use, since its release recomputes the bucket from them to find the chain.
static uint32_t animation_bucket(GFObject* object, int32_t key) {
  uintptr_t p = (uintptr_t)object;
  return hash_bytes(&p, sizeof p, hash_bytes(&key, sizeof key)) & (GF_ANIMATION_BUCKETS - 1);
}

static HWND control_window(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  return state ? state->window : nullptr;
}

/* Releases animation entry i: its picture, its timer, its hash link; the slot is free. */
static void animation_release(GFControl* control, GFPaintCaches* c, int32_t i) {
  // Works on the slot in place: the entry's object and key must still be set here, as the chain to
  // unlink from is derived from them. The slot is cleared last, and a null object then marks it as
  // free for gfAnimationSlot.
  GFAnimationEntry* e = &c->animations[i];
  if (e->timer_running) {
    HWND window = control_window(control);
    if (window) KillTimer(window, GF_TIMER_ANIMATION + (UINT_PTR)i);
  }
  if (e->image && image_release) image_release(e->image);
  for (int32_t* link = &c->animation_heads[animation_bucket(e->object, e->key)]; *link >= 0;
       link = &c->animations[*link].next_in_chain) {
    if (*link == i) {
      *link = e->next_in_chain;
      break;
    }
  }
  *e = GFAnimationEntry{};
  e->next_in_chain = -1;
}

// An entry that already exists is returned as it is, and the image passed in is not stored in it.
// Callers should hold on to the index rather than a pointer to the entry, because adding a later
// one may move the whole array.
int gfAnimationSlot(GFControl* control, GFObject* object, int32_t key, void* image, int add) {
  GFPaintCaches* c = gfPaintCachesOf(control);
  uint32_t bucket = animation_bucket(object, key);
  for (int32_t i = c->animation_heads[bucket]; i >= 0; i = c->animations[i].next_in_chain)
    if (c->animations[i].object == object && c->animations[i].key == key) return i;
  if (!add) return -1;
  int32_t slot = -1;
  // Freed slots are taken first, so the array grows only when there is no hole below the
  // high-water mark.
  for (int32_t i = 0; i < c->animation_count; i++)
    if (!c->animations[i].object) {
      slot = i;
      break;
    }
  if (slot < 0) {
    if (c->animation_count == c->animation_capacity) {
      // Capacity goes 0, 256, 512 and so on. The old array pointer stays in place until the
      // reallocation has succeeded, so running out of memory leaves the table usable.
      int32_t capacity = c->animation_capacity + GF_ANIMATION_GROWTH;
      void* grown = vm_mem_realloc(control->heap, c->animations,
                                   sizeof(GFAnimationEntry) * (size_t)capacity, control->group);
      if (!grown) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
      c->animations = (GFAnimationEntry*)grown;
      c->animation_capacity = capacity;
    }
    slot = c->animation_count++;
  }
  GFAnimationEntry* e = &c->animations[slot];
  *e = GFAnimationEntry{};
  e->object = object;
  e->key = key;
  e->image = image;
  e->first_frame = 1;
  e->restart_timer = 1;
  // The new entry goes to the front of its chain. The bucket computed at the top is still right,
  // because growing the array changes neither the object nor the key.
  e->next_in_chain = c->animation_heads[bucket];
  c->animation_heads[bucket] = slot;
  return slot;
}

/* Starts the timers of the entries that asked for it (after a paint). */
static void restart_animation_timers(GFControl* control, GFPaintCaches* c) {
  HWND window = control_window(control);
  for (int32_t i = 0; i < c->animation_count; i++) {
    GFAnimationEntry* e = &c->animations[i];
    if (!e->object || !e->restart_timer) continue;
    // Cleared before the window test, so without a window the request is dropped and not kept for
    // a later call.
    e->restart_timer = 0;
    if (!window) continue;
    // A delay that is zero or negative, as in a new entry whose delay was not filled in, becomes
    // 100 milliseconds. Setting a timer whose id is already running replaces it, so no second one
    // arises.
    SetTimer(window, GF_TIMER_ANIMATION + (UINT_PTR)i, (UINT)(e->frame_delay > 0 ? e->frame_delay : 100),
             nullptr);
    e->timer_running = 1;
  }
}

void gfAnimationTimerDue(GFControl* control, int32_t index) {
  GFLayout* layout = control->layout;
  GFPaintCaches* c = layout ? layout->paint_caches : nullptr;
  if (!c || index < 0 || index >= c->animation_count || !c->animations[index].object) return;
  GFAnimationEntry* e = &c->animations[index];
  // The window timer is already gone, and with the flag cleared a release before the next paint
  // does not try to kill it. The restart flag set below takes effect when gfRestartAnimationTimers
  // next runs.
  e->timer_running = 0;
  e->first_frame = 1;
  e->restart_timer = 1;
  gfInvalidateObjectRow(control, e->object, e->key, 1);
}

void gfRestartAnimationTimers(GFControl* control) {
  GFLayout* layout = control->layout;
  if (layout && layout->paint_caches) restart_animation_timers(control, layout->paint_caches);
}

/* ---- Sweep and free --------------------------------------------------------------------- */

void gfPaintCachesSweep(GFControl* control, GFPaintContext* paint) {
  GFLayout* layout = control->layout;
  GFPaintCaches* c = layout ? layout->paint_caches : nullptr;
  if (!c) return;
  // Each cache keeps its own few idle entries, so many unused pens do not push out a font that the
  // next paint may need.
  sweep_fonts(control, c, paint, GF_CACHE_IDLE_KEEP);
  sweep_brushes(control, c, paint, GF_CACHE_IDLE_KEEP);
  sweep_pens(control, c, paint, GF_CACHE_IDLE_KEEP);
  /* pictures named by values of rows that left the display */
  GFTable* t = control->table;
  int32_t first = t ? t->first_row_on_display : -1, last = t ? t->last_row_on_display : -1;
  for (int32_t i = 0; i < c->animation_count; i++) {
    GFAnimationEntry* e = &c->animations[i];
    // With rows 10 to 20 on display, keys 10 to 21 stay; one row past the last is tolerated. A
    // negative first row releases the pictures of all rows. Key -1, an object's own picture, is
    // not touched here.
    if (e->object && e->key >= 0 && (first < 0 || e->key < first || e->key > last + 1))
      animation_release(control, c, i);
  }
}

// The order matters: animation entries are released while their array still exists, then the cache
// entries go, then the objects' bindings, and the cache record last. Once the layout's pointer is
// null, the next gfPaintCachesOf builds a new set.
void gfPaintCachesFree(GFControl* control) {
  GFLayout* layout = control->layout;
  GFPaintCaches* c = layout ? layout->paint_caches : nullptr;
  if (!c) return;
  for (int32_t i = 0; i < c->animation_count; i++)
    if (c->animations[i].object) animation_release(control, c, i);
  vm_mem_free(control->heap, c->animations);
  free_cache(control, c->fonts, delete_font_handles);
  free_cache(control, c->brushes, delete_brush);
  free_cache(control, c->pens, delete_pen);
  /* bindings left in the objects must not point at freed entries */
  gfReleaseObjectResources(control);
  // A binding left behind would be followed by the next selection, which lowers the reference
  // count of the old entry first and would write into freed memory.
  gfForEachObject(control, nullptr, [](GFControl*, GFObject* o, void*) {
    if (GFFontRecord* f = gfObjectFont(o)) f->gdi_font = nullptr;
    if (GFPenAttrs* p = gfObjectPen(o)) p->entry = nullptr;
    if (GFBrushAttrs* b = gfObjectBrush(o)) b->entry = nullptr;
    return 0;
  }, 0);
  vm_mem_free(control->heap, c);
  layout->paint_caches = nullptr;
}

// Deletes handles but keeps the entries, their reference counts and the objects' bindings, so the
// next selection remakes a handle from the stored settings. No paint may be under way: its context
// would still take the current entry as selected, and GDI does not delete an object that is
// selected in a DC.
void gfFreeGdiCaches(GFControl* control, int keep_fonts) {
  GFLayout* layout = control->layout;
  GFPaintCaches* c = layout ? layout->paint_caches : nullptr;
  if (c) {
    for (GFFontCacheEntry* head : c->fonts)
      for (GFFontCacheEntry* e = head; e; e = e->next) {
        delete_handle((HGDIOBJ*)&e->printer_font);
        if (keep_fonts) continue;
        delete_handle((HGDIOBJ*)&e->screen_font);
        delete_handle((HGDIOBJ*)&e->measure_font);
      }
    for (GFBrushCacheEntry* head : c->brushes)
      for (GFBrushCacheEntry* e = head; e; e = e->next) delete_handle((HGDIOBJ*)&e->brush);
    for (GFPenCacheEntry* head : c->pens)
      for (GFPenCacheEntry* e = head; e; e = e->next) delete_handle((HGDIOBJ*)&e->pen);
  }
  // Runs even when the control has no paint caches, as the cursors do not belong to them.
  for (GFPointerEntry* p = control->pointers; p; p = p->next) {
    if (p->system || !p->cursor) continue;   /* shared cursors stay */
    vm_destroy_cursor(p->cursor);
    p->cursor = nullptr;
  }
}

/* ---- Object groups ---------------------------------------------------------------------- */

GFFontRecord* gfObjectFont(GFObject* o) {
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  // The descriptor gives the address of a pointer to the font record, hence the extra dereference.
  // For pens, brushes and backgrounds it gives the address of the group itself.
  return t && t->font ? *(GFFontRecord**)t->font(o) : nullptr;
}

GFPenAttrs* gfObjectPen(GFObject* o) {
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  return t && t->pen ? (GFPenAttrs*)t->pen(o) : nullptr;
}

GFBrushAttrs* gfObjectBrush(GFObject* o) {
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  return t && t->brush ? (GFBrushAttrs*)t->brush(o) : nullptr;
}

GFBackgroundAttrs* gfObjectBackground(GFObject* o) {
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  return t && t->background ? (GFBackgroundAttrs*)t->background(o) : nullptr;
}

/* ---- Background state ------------------------------------------------------------------- */


/* An object that sets no background colour draws nothing behind its text (transparent),
 * as the editors and the HTML page treat it; a colour set without a mode fills (mode 0). */
void gfApplyBkColor(GFControl* control, GFBackgroundAttrs* background, GFPaintContext* paint) {
  int32_t mode = background ? gfPaintInt(control, paint, background->mode) : 0;
  // A missing colour must not go through gfPaintInt, which answers 0 for no attribute; that would
  // count as a set colour and fill behind the text.
  uint32_t color = background && background->color ? (uint32_t)gfPaintInt(control, paint, background->color)
                                                   : GF_CV_TRANSPARENT;
  bool transparent = (color & GF_CV_TRANSPARENT) != 0;
  if (!transparent) color = gfResolveColor(color);
  /* The transparent bit wins over the mode attribute, so the cache compares the mode the
   * DC gets, not the attribute's value. */
  int16_t wanted = transparent || mode == 1 ? 1 : 0;
  // A context starts with -1 here, which matches neither 0 nor 1, so the first call of a paint
  // sets the DC's mode.
  if (wanted != paint->background_mode) {
    paint->background_mode = wanted;
    SetBkMode(paint->dc, wanted ? TRANSPARENT : OPAQUE);
    if ((control->flags_b & GF_FB_TWIN_DEVICE) && paint->twin_dc)
      SetBkMode(paint->twin_dc, wanted ? TRANSPARENT : OPAQUE);
  }
  if (color != paint->background_color) {
    paint->background_color = color;
    SetBkColor(paint->dc, color & 0xFFFFFF);
  }
}

/* ---- Brushes ---------------------------------------------------------------------------- */

static const int hatch_of_kind[6] = {HS_HORIZONTAL, HS_BDIAGONAL, HS_VERTICAL, HS_CROSS,
                                     HS_FDIAGONAL, HS_DIAGCROSS};

template <typename Entry>
static void unbind(Entry** binding) {
  // Only the count drops; the entry stays in its chain with its handle and can be bound again
  // until a sweep removes it.
  if (*binding && (*binding)->refs > 0) (*binding)->refs--;
  *binding = nullptr;
}

// The reference count follows bound groups, not selections: a group holds one reference however
// often it is drawn. A group with an expression gives up its binding and looks up a new one on
// each call, as the row may have changed the result.
HGDIOBJ gfSelectBrush(GFControl* control, GFBrushAttrs* group, GFPaintContext* paint) {
  GFPaintCaches* c = gfPaintCachesOf(control);
  GFBrushCacheEntry* entry = (GFBrushCacheEntry*)group->entry;
  if (entry && !group->varies) {
    // Relies on the DC still holding this entry's brush. The caller gets the current brush back,
    // so it can restore the answer in the same way as after a real selection.
    if (entry == paint->current_brush) return GetCurrentObject(paint->dc, OBJ_BRUSH);
  } else {
    unbind((GFBrushCacheEntry**)&group->entry);
    int16_t kind = (int16_t)gfPaintInt(control, paint, group->hatch);
    COLORREF color = gfResolveColor((uint32_t)gfPaintInt(control, paint, group->color));
    // The key is built from whole 32-bit words, so no padding bytes of undefined content reach the
    // hash.
    uint32_t key[2] = {color, (uint32_t)(uint16_t)kind};
    uint32_t hash = hash_bytes(key, sizeof key);
    GFBrushCacheEntry** head = &c->brushes[hash & (GF_CACHE_BUCKETS - 1)];
    for (entry = *head; entry && !(entry->color == color && entry->kind == kind); entry = entry->next) {
    }
    if (!entry) {
      // Sweeping with keep 0 drops all idle entries except the paint's current one. If all are
      // bound nothing goes and the cache grows past 128; the limit triggers a cleanup and is not a
      // hard cap.
      if (c->brush_count >= GF_CACHE_SWEEP_AT) sweep_brushes(control, c, paint, 0);
      entry = vm_mem_new<GFBrushCacheEntry>(control->heap, 0);
      if (!entry) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
      entry->color = color;
      entry->kind = kind;
      entry->hash = hash;
      // The chain head is read after the sweep, which may have removed the entry that was first.
      entry->next = *head;
      *head = entry;
      c->brush_count++;
    }
    entry->refs++;
    group->entry = entry;
    // Recomputed at every binding. This also ends the forced rebinding after
    // gfReleaseObjectResources, which sets the flag on groups without expressions too.
    group->varies = (group->hatch && group->hatch->expression) ||
                    (group->color && group->color->expression) ? 1 : 0;
  }
  entry->last_paint = c->paint_serial;
  HGDIOBJ brush;
  if (entry->kind >= 0 && entry->kind <= 5) {
    if (!entry->brush) entry->brush = CreateHatchBrush(hatch_of_kind[entry->kind], entry->color);
    brush = entry->brush;
  } else if (entry->kind == 6) {
    if (!entry->brush) entry->brush = CreateSolidBrush(entry->color);
    brush = entry->brush;
  } else {
    brush = GetStockObject(NULL_BRUSH);   /* never kept in the entry */
  }
  paint->current_brush = entry;
  return SelectObject(paint->dc, brush);
}

/* ---- Pens ------------------------------------------------------------------------------- */

HGDIOBJ gfSelectPen(GFControl* control, GFPenAttrs* group, GFPaintContext* paint) {
  GFPaintCaches* c = gfPaintCachesOf(control);
  GFPenCacheEntry* entry = (GFPenCacheEntry*)group->entry;
  if (entry && !group->varies) {
    if (entry == paint->current_pen) return GetCurrentObject(paint->dc, OBJ_PEN);
  } else {
    unbind((GFPenCacheEntry**)&group->entry);
    int16_t style = (int16_t)gfPaintInt(control, paint, group->style);
    int16_t width = (int16_t)gfPaintInt(control, paint, group->width);
    COLORREF color = gfResolveColor((uint32_t)gfPaintInt(control, paint, group->color));
    uint32_t key[3] = {(uint32_t)(uint16_t)style, (uint32_t)(uint16_t)width, color};
    uint32_t hash = hash_bytes(key, sizeof key);
    GFPenCacheEntry** head = &c->pens[hash & (GF_CACHE_BUCKETS - 1)];
    for (entry = *head; entry && !(entry->style == style && entry->width == width && entry->color == color);
         entry = entry->next) {
    }
    if (!entry) {
      if (c->pen_count >= GF_CACHE_SWEEP_AT) sweep_pens(control, c, paint, 0);
      entry = vm_mem_new<GFPenCacheEntry>(control->heap, 0);
      if (!entry) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
      entry->style = style;
      entry->width = width;
      entry->color = color;
      entry->hash = hash;
      entry->next = *head;
      *head = entry;
      c->pen_count++;
    }
    entry->refs++;
    group->entry = entry;
    group->varies = (group->style && group->style->expression) ||
                    (group->width && group->width->expression) ||
                    (group->color && group->color->expression) ? 1 : 0;
  }
  entry->last_paint = c->paint_serial;
  if (!entry->pen) {
    int style = entry->style >= 1 && entry->style <= 4 ? PS_DASH : entry->style == 5 ? PS_NULL : PS_SOLID;
    // The minimum applies to the made pen and not to the key: widths 0 and 1 give two entries
    // whose pens are both one pixel wide.
    entry->pen = CreatePen(style, entry->width < 1 ? 1 : entry->width, entry->color & 0xFFFFFF);
  }
  paint->current_pen = entry;
  return SelectObject(paint->dc, entry->pen);
}

/* ---- Fonts ------------------------------------------------------------------------------ */

GFFontCacheEntry* gfFontEntryOf(GFFontRecord* font) {
  return font ? (GFFontCacheEntry*)font->gdi_font : nullptr;
}

static bool printer_device(HDC dc) {
  int technology = vm_get_device_caps(dc, TECHNOLOGY);
  // Technology 0 is the plotter class of GDI, which is treated as a printer along with raster
  // printers.
  return technology == 0 || technology == DT_RASPRINTER;
}

// In twin-device mode both DCs must carry the same font, so that what is measured on one matches
// what is drawn on the other.
static void select_font(GFControl* control, GFPaintContext* paint, HFONT font) {
  SelectObject(paint->dc, font);
  if ((control->flags_b & GF_FB_TWIN_DEVICE) && paint->twin_dc) SelectObject(paint->twin_dc, font);
}

/* Finds or adds the entry of a LOGFONT and binds the record to it. */
static GFFontCacheEntry* bind_font(GFControl* control, GFPaintCaches* c, GFFontRecord* font,
                                   GFPaintContext* paint) {
  // The old binding is given up before the lookup. If the settings come out the same, the lookup
  // finds that entry again, because a sweep runs only after a miss.
  unbind((GFFontCacheEntry**)&font->gdi_font);
  LOGFONTW lf;
  GFEvalContext ctx = gfPaintEval(control, paint);
  int varies = gfCreateFont(&ctx, font, &lf, paint->dc, paint->target);
  uint32_t hash = hash_bytes(&lf, sizeof lf);
  GFFontCacheEntry** head = &c->fonts[hash & (GF_CACHE_BUCKETS - 1)];
  GFFontCacheEntry* entry = *head;
  // The hash is compared first to spare most full comparisons. The whole structure counts,
  // including the characters after the end of the face name, so fonts differing only there get
  // separate entries.
  while (entry && !(entry->hash == hash && memcmp(&entry->logfont, &lf, sizeof lf) == 0))
    entry = entry->next;
  if (!entry) {
    if (c->font_count >= GF_CACHE_SWEEP_AT) sweep_fonts(control, c, paint, 0);
    entry = vm_mem_new<GFFontCacheEntry>(control->heap, 0);
    if (!entry) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    entry->logfont = lf;
    entry->hash = hash;
    entry->next = *head;
    *head = entry;
    c->font_count++;
  }
  entry->refs++;
  font->gdi_font = entry;
  font->varies = (int16_t)varies;
  return entry;
}

/* Makes the font of an entry for paint's device, replacing a face that realises larger than
 * asked by the sans face with charset 0. */
static HFONT make_font(GFFontCacheEntry* entry, HDC dc, TEXTMETRICW* tm) {
  // Works on a copy: the entry's LOGFONT is its cache key and must not take on the quality or the
  // substituted face.
  LOGFONTW lf = entry->logfont;
  lf.lfQuality = 1;                       /* draft quality */
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  HGDIOBJ old = SelectObject(dc, font);
  GetTextMetricsW(dc, tm);
  int dpi = vm_get_device_caps(dc, LOGPIXELSY);
  // A negative height asks for a character height without internal leading, which is why the
  // leading is subtracted from the realised height below. Positive heights mean the cell height
  // and are not checked.
  if (dpi > 0 && lf.lfHeight < 0) {
    // Both sizes are cut to whole points, so small deviations pass. At 96 dpi, 12 pixels requested
    // and 13 realised both give 9 points and the face stays; 16 realised gives 12 points and the
    // face is replaced.
    int32_t requested = -lf.lfHeight * 72 / dpi;
    int32_t realised = (tm->tmHeight - tm->tmInternalLeading) * 72 / dpi;
    if (realised > requested) {
      lf.lfCharSet = 0;
      lstrcpynW(lf.lfFaceName, u"Arial", LF_FACESIZE);
      HFONT other = CreateFontIndirectW(&lf);
      if (other) {
        // The substitute is selected before the first font is deleted, since GDI does not delete a
        // font that is selected. If the substitute cannot be made, the first font is used.
        SelectObject(dc, other);
        DeleteObject(font);
        font = other;
        GetTextMetricsW(dc, tm);
      }
    }
  }
  // The DC gets its former font back, so measuring leaves the selection alone and gfSelectFont
  // decides itself whether to select the result.
  SelectObject(dc, old);
  return font;
}

void gfSelectFont(GFControl* control, GFFontRecord* font, GFPaintContext* paint, int measure) {
  if (!font) return;
  GFPaintCaches* c = gfPaintCachesOf(control);
  GFFontCacheEntry* entry = (GFFontCacheEntry*)font->gdi_font;
  if (entry && !font->varies) {
    // Measuring must not take this exit: the paint's current font may have a screen handle but no
    // measuring one yet.
    if (!measure && entry == paint->current_font) return;
    if (measure && entry->measure_font) return;
  } else {
    entry = bind_font(control, c, font, paint);
  }
  entry->last_paint = c->paint_serial;
  bool printer = printer_device(paint->dc);
  if (!measure) {
    paint->current_font = entry;
    HFONT have = printer ? entry->printer_font : entry->screen_font;
    if (have) {
      select_font(control, paint, have);
      return;
    }
  } else if (entry->measure_font) {
    return;
  }
  TEXTMETRICW tm{};
  HFONT made = make_font(entry, paint->dc, &tm);
  if (printer) entry->printer_font = made;
  else if (measure) entry->measure_font = made;
  else entry->screen_font = made;
  if (!measure) select_font(control, paint, made);
  // In twin-device mode the line height comes from the twin DC, so the metrics read by make_font
  // are replaced by those of the same font on that device.
  HDC metrics_dc = (control->flags_b & GF_FB_TWIN_DEVICE) && paint->twin_dc ? paint->twin_dc : paint->dc;
  if (metrics_dc != paint->dc) {
    HGDIOBJ old = SelectObject(metrics_dc, made);
    GetTextMetricsW(metrics_dc, &tm);
    SelectObject(metrics_dc, old);
  }
  entry->line_height = (int16_t)(tm.tmHeight + tm.tmExternalLeading);
  // Taken only on a non-printer device at normal size, where a zoom of 0 counts as 100. An average
  // width of 6 and a line height of 16 give 37500; a line height of 0 gives 0 rather than a
  // division by zero.
  if (!printer && (!control->preview_zoom || control->preview_zoom == 100))
    font->width_ratio = entry->line_height ? tm.tmAveCharWidth * 100000 / entry->line_height : 0;
}

/* ---- Releasing cached drawing state ----------------------------------------------------- */

static GFObjectResourceRelease object_release;

void gfSetObjectResourceRelease(GFObjectResourceRelease release) { object_release = release; }

// Accepts a missing attribute, so callers can pass optional ones without testing. Nothing is
// evaluated here.
static void mark(GFAttrValue* a) {
  if (a) a->needs_eval = 1;
}

static void release_object(GFControl* control, GFObject* o) {
  if (object_release) object_release(control, o);
  // The installed release function has already run at this point, so it sees crosstabs too; only
  // the marking below is left out for them.
  if (o->type == GF_OBJ_CROSSTAB) return;
  if (o->type == GF_OBJ_LINE) {
    // A line is placed by two end points, so it has its own attributes to mark in place of
    // position and size.
    GFLineObject* line = (GFLineObject*)o;
    mark(line->x1), mark(line->y1), mark(line->x2), mark(line->y2);
  } else {
    mark(o->x), mark(o->y), mark(o->width), mark(o->height);
  }
  if (GFFontRecord* f = gfObjectFont(o)) {
    mark(f->slots[GF_FONT_HEIGHT]), mark(f->slots[GF_FONT_WIDTH]);
    // The flag makes the next gfSelectFont bind again although an entry is bound. The old pointer
    // is kept on purpose, so that this rebinding can give its reference back.
    f->varies = 1;
  }
  if (GFPenAttrs* p = gfObjectPen(o)) {
    mark(p->width);
    p->varies = 1;
  }
  // A brush has no size to mark; rebinding alone makes its hatch and colour be read again.
  if (GFBrushAttrs* b = gfObjectBrush(o)) b->varies = 1;
  if (o->type == GF_OBJ_ROUNDRECTANGLE) {
    GFRoundRectangleObject* r = (GFRoundRectangleObject*)o;
    mark(r->ellipse_height), mark(r->ellipse_width);
  }
  if (o->type == GF_OBJ_REPORT) {
    GFNestArguments* args = ((GFReportObject*)o)->nest_arguments;
    for (int i = 0; args && i < args->count; i++) mark(args->items[i]);
  }
}

static void release_band(GFControl* control, GFBand* band) {
  if (!band) return;
  for (GFObject* o = band->first; o; o = o->next) release_object(control, o);
}

// Must reach the objects of all bands, since one left out would go on using its old binding and
// sizes. Header bands form a chain, the other bands are single and may be missing, and each group
// holds its two bands within itself.
void gfReleaseObjectResources(GFControl* control) {
  release_band(control, control->background_band);
  for (GFBand* b = control->header_band; b; b = b->next) release_band(control, b);
  release_band(control, control->detail_band);
  release_band(control, control->footer_band);
  release_band(control, control->summary_band);
  release_band(control, control->foreground_band);
  for (GFGroup* g = control->groups; g; g = g->next) {
    release_band(control, &g->header);
    release_band(control, &g->trailer);
  }
}
