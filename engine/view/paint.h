/* paint.h - painting a Gridform: the paint context every painter receives, the drawing
 * vocabulary (colours, fonts, text colour, borders, scale factors), the per-control caches
 * of fonts, pens, brushes and animated pictures, the paint pipeline over bands and rows,
 * and the table of object painters the pipeline dispatches through. */
#ifndef GF_VIEW_PAINT_H
#define GF_VIEW_PAINT_H

#include "expr/expr.h"
#include "view/layout.h"

/* ---- Control words painting reads ----------------------------------------------------- */

/* GF_FB_HAS_REPORT: rows get neither the band fill nor the row focus indicator. */

/* Border styles. */
enum GFBorderStyle {
  GF_BORDER_NONE = 0, GF_BORDER_SHADOWBOX = 1, GF_BORDER_BOX = 2, GF_BORDER_RESIZE = 3,
  GF_BORDER_UNDERLINE = 4, GF_BORDER_LOWERED = 5, GF_BORDER_RAISED = 6,
  GF_BORDER_BUTTON_RAISED = 7, GF_BORDER_BUTTON_PRESSED = 8
};

#define GF_FRAME_WX 2                     /* frame base width across (pixels) */
#define GF_FRAME_WY 2                     /* frame base width down */

/* ---- Drawing caches ------------------------------------------------------------------- */

/* A font of the font cache, keyed by all bytes of its LOGFONT. Its handles are made lazily,
 * one per device class. */
struct GFFontCacheEntry {
  GFFontCacheEntry* next;                 /* next entry of its hash chain */
  int32_t refs;                           /* font records bound to it */
  HFONT screen_font;
  HFONT printer_font;
  HFONT measure_font;
  LOGFONTW logfont;
  int16_t line_height;                    /* tmHeight + tmExternalLeading */
  int16_t width_correction;               /* printer width correction, screen pixels per char */
  uint32_t hash;                          /* of the LOGFONT */
  uint32_t last_paint;                    /* paint serial of its last selection */
};

/* A brush of the brush cache, keyed by colour and kind. */
struct GFBrushCacheEntry {
  GFBrushCacheEntry* next;
  int32_t refs;
  COLORREF color;                         /* RGB */
  int16_t kind;                           /* 0..5 hatches, 6 solid, other: the stock null brush */
  HBRUSH brush;                           /* NULL until made; never the stock brush */
  uint32_t hash;
  uint32_t last_paint;
};

/* A pen of the pen cache, keyed by style, width and colour. */
struct GFPenCacheEntry {
  GFPenCacheEntry* next;
  int32_t refs;
  int16_t style;                          /* 1..4 dashed, 5 none, other solid */
  int16_t width;                          /* pixels, at least 1 when made */
  COLORREF color;                         /* RGB */
  HPEN pen;
  uint32_t hash;
  uint32_t last_paint;
};

/* One animated picture: an object's own picture (key -1) or the picture a value names on a
 * row (key = row). Its window timer has the id GF_TIMER_ANIMATION + its index. */
struct GFAnimationEntry {
  GFObject* object;                       /* NULL: the slot is free */
  int32_t key;
  int32_t frame_delay;                    /* milliseconds of the current frame */
  void* image;                            /* picture of a column or compute value; NULL else */
  int32_t first_frame;                    /* 1 until advanced to the second frame */
  int32_t restart_timer;                  /* 1: (re)start the timer after this paint */
  int32_t timer_running;                  /* 1 while its window timer runs */
  int32_t next_in_chain;                  /* next entry of its hash chain; -1 none */
};

/* The drawing caches of one control, made on first need in the control's heap and freed
 * with its layout words. Lookups go through hash chains; entries no object is bound to
 * are released after the paint, all but a few kept for reuse. */
#define GF_CACHE_BUCKETS 64               /* hash chains per cache (a power of two) */
#define GF_CACHE_IDLE_KEEP 8              /* unbound entries kept per cache after a paint */
#define GF_ANIMATION_BUCKETS 64           /* hash chains of the animation table */
struct GFPaintCaches {
  GFFontCacheEntry* fonts[GF_CACHE_BUCKETS];
  GFBrushCacheEntry* brushes[GF_CACHE_BUCKETS];
  GFPenCacheEntry* pens[GF_CACHE_BUCKETS];
  int32_t font_count, brush_count, pen_count;   /* entries in the chains */
  uint32_t paint_serial;                  /* counts paints; stamps entry use */
  GFAnimationEntry* animations;           /* the animation table */
  int32_t animation_count;                /* slots in use or freed (high-water mark) */
  int32_t animation_capacity;
  int32_t animation_heads[GF_ANIMATION_BUCKETS];  /* first entry of each chain; -1 none */
};

/* The caches of a control, made on first call; unwinds with the out-of-memory code. */
GFPaintCaches* gfPaintCachesOf(GFControl* control);
/* Deletes every handle and frees the caches and the animation table (kills its timers). */
void gfPaintCachesFree(GFControl* control);
/* Releases unbound cache entries beyond the few kept, and animation entries of rows no
 * longer on display (after a paint; entries current in paint are kept). */
struct GFPaintContext;
void gfPaintCachesSweep(GFControl* control, GFPaintContext* paint);

/* ---- Paint context -------------------------------------------------------------------- */

/* The work record of one paint, built on the stack by its caller with gfPaintContextInit. */
struct GFPaintContext {
  uint32_t background_color;              /* last passed to SetBkColor (cache; -1 unset) */
  GFBrushCacheEntry* current_brush;       /* last selected by gfSelectBrush */
  GFFontCacheEntry* current_font;         /* last selected by gfSelectFont */
  GFPenCacheEntry* current_pen;           /* last selected by gfSelectPen */
  GFBand* band;                           /* band being painted */
  uint32_t text_color;                    /* last passed to SetTextColor (cache; -1 unset) */
  HRGN clip_region;                       /* now selected as the DC's clip; fills paint it */
  HDC dc;                                 /* where painting goes */
  PAINTSTRUCT* paint;                     /* the paint structure, or NULL */
  RECT update;                            /* copy of the paint's rcPaint */
  int32_t y_offset;                       /* layout y of the row painted; 0 for fixed bands */
  WCHAR* text_buffer;                     /* (maximum item length) characters for one paint */
  HRGN update_region;                     /* what an object must touch to be drawn */
  int16_t background_mode;                /* 1 TRANSPARENT, 0 OPAQUE (cache; -1 unset) */
  uint32_t right_pane;                    /* nonzero while the right pane is painted */
  HDC twin_dc;                            /* printer DC of print preview, or twin-device DC */
  uint32_t caller_dc;                     /* 1: the DC came from the caller of the paint */
  int32_t text_buffer_size;               /* characters of text_buffer */
  int32_t cursor_row;                     /* the table's current row: where the row focus shows */
  int32_t row;                            /* the row painted: every object is evaluated for it
                                             (0-based; fixed bands: as the pipeline sets it) */
  const GFOutputTarget* target;           /* what the paint draws for (the screen, paper, the
                                             preview page): painters read its facts here */
};

/* Clears the context for a paint onto dc for target, its three caches set to -1 so the first
 * use sets the DC, and no row painted yet (-1). */
void gfPaintContextInit(GFPaintContext* paint, HDC dc, const GFOutputTarget* target);
/* The evaluation context of the row painted. */
GFEvalContext gfPaintEval(GFControl* control, const GFPaintContext* paint);
/* An integer attribute for the row painted (in pixels for unit kinds); 0 for none. */
int32_t gfPaintInt(GFControl* control, const GFPaintContext* paint, GFAttrValue* attr);
/* A text attribute for the row painted (owned by the root); NULL for none. */
const WCHAR* gfPaintString(GFControl* control, const GFPaintContext* paint, GFAttrValue* attr);
/* Whether rect touches the paint's update region (always in twin-device mode or without
 * an update region). */
int gfPaintTouches(GFControl* control, GFPaintContext* paint, const GFRect* rect);
/* Whether the control paints for a printer (printing) or the print preview. */
/* Whether the row (0-based, primary buffer) is selected. */
int gfPaintRowSelected(GFControl* control, int32_t row);

/* ---- Colours, text colour, fonts (screen and printer) --------------------------------- */

#define GF_DT_JUSTIFY 0x1000u             /* text format of alignment 3: justified */

/* A stored colour value as an RGB colour. */
COLORREF gfResolveColor(uint32_t color);
/* Sets the DC text colour when value differs from the context's; on a two-colour printer
 * every colour but white prints black (unless control flag 0x20). */
void gfSetTextColor(GFControl* control, uint32_t value, GFPaintContext* paint);
/* Builds the LOGFONT of a font record for dc and the target drawn for, its attributes
 * evaluated in ctx; 1 when any font attribute is an expression. */
int gfCreateFont(const GFEvalContext* ctx, GFFontRecord* font, LOGFONTW* out, HDC dc, const GFOutputTarget* target);
/* tmHeight + tmExternalLeading of the font selected into dc. */
int16_t gfLineHeight(GFControl* control, HDC dc);

/* ---- Scale factors -------------------------------------------------------------------- */

/* Of a control drawing for target: the device pixels per screen pixel on each axis (1 unless
 * the target counts the device's own pixels), the smaller of the two, and the control's zoom
 * times the preview's when the target shows pages on a sheet. */
double gfPrintScaleX(const GFControl* control, const GFOutputTarget* target);
double gfPrintScaleY(const GFControl* control, const GFOutputTarget* target);
double gfPrintScaleMin(const GFControl* control, const GFOutputTarget* target);
double gfZoomFactor(const GFControl* control, const GFOutputTarget* target);
/* v x f as a width: 1 when at most 1.0, else truncated. */
int32_t gfScaleBorderWidth(int32_t v, double f);

/* ---- Borders -------------------------------------------------------------------------- */

/* Insets of a border style for target (model's gfBorderInsets) and, when pair is given, the
 * pair {x, y} scaled across and down whatever the style. */
void gfBorderInsets(const GFControl* control, const GFOutputTarget* target, int style, GFRect* insets,
                    int32_t* pair);
/* A rectangle grown by the insets of a style for target, each edge clamped to 16 bits. */
void gfRectWithBorder(GFControl* control, const GFOutputTarget* target, int style, const GFRect* in, GFRect* out);
/* Draws a border of style 1..8 around rect, leaving excluded (may be NULL) unfilled; an
 * object's border is not drawn on paper. gfDrawBorderAlways draws it there too (the box of
 * a drop-down cell). */
void gfDrawBorder(GFControl* control, GFPaintContext* paint, GFObject* object, const GFRect* rect,
                  int style, const GFRect* excluded);
void gfDrawBorderAlways(GFControl* control, GFPaintContext* paint, GFObject* object, const GFRect* rect,
                        int style, const GFRect* excluded);
/* A 3D bevel from outer to inner in rings of step pixels; c1/c2 top-left outer/inner,
 * c3/c4 bottom-right inner/outer. */
void gfDraw3DBorder(HDC dc, int32_t step, const GFRect* outer, const GFRect* inner,
                    const GFRect* excluded, COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4);
/* The resize frame between outer and inner. */
void gfDrawResizeBorder(HDC dc, int32_t step, const GFRect* outer, const GFRect* inner);
/* Fills rect with colour (null pen, Rectangle: right and bottom edges not filled), leaving
 * the part inside excluded (may be NULL) unfilled. */
void gfFillRectExcluding(HDC dc, const GFRect* rect, const GFRect* excluded, COLORREF color);
/* The four bars between outer and inner in colour, each leaving excluded unfilled. */
void gfFillFrame(HDC dc, const GFRect* outer, const GFRect* inner, const GFRect* excluded,
                 COLORREF color);
/* A dotted line for target (a solid pen line where the target draws dotted lines solid). */
void gfDrawDottedLine(GFControl* control, const GFOutputTarget* target, HDC dc, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2);
/* Whether a whole-window object of the foreground band is busy: a graph the graph library
 * is drawing now, or an ole object at work. The screen paints nothing over it (a nested
 * child excepted) and a page on paper waits: its bands are not printed. */
int gfForegroundBusy(GFControl* control);
/* A grid line of one pixel in color; on a printer (printer non-zero) through the printing
 * layer's printer line. */
void gfDrawGridLine(GFControl* control, HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    COLORREF color, int printer);
void gfDrawFocusRect(GFControl* control, const GFOutputTarget* target, HDC dc, const RECT* rect);
HWND gfTopLevelWindow(HWND window, int popup);
GFControl* gfPrepareDC(GFControl* control, HDC dc);

/* ---- Drawing caches and background state ---------------------------------------------- */

/* Background mode and colour from an attribute pair, set on the DC when they change. */
void gfApplyBkColor(GFControl* control, GFBackgroundAttrs* background, GFPaintContext* paint);
/* Selects the brush of a brush group into the DC; answers the previously selected brush. */
HGDIOBJ gfSelectBrush(GFControl* control, GFBrushAttrs* brush, GFPaintContext* paint);
/* Selects the pen of a pen group into the DC; answers the previously selected pen. */
HGDIOBJ gfSelectPen(GFControl* control, GFPenAttrs* pen, GFPaintContext* paint);
/* measure 0: selects the font of a font record into the DC; measure 1: makes its measuring
 * font only. The record's entry (font->gdi_font) gives the line height afterwards. */
void gfSelectFont(GFControl* control, GFFontRecord* font, GFPaintContext* paint, int measure);
/* The font cache entry a font record is bound to, or NULL before its first selection. */
GFFontCacheEntry* gfFontEntryOf(GFFontRecord* font);
/* Marks every object's cached drawing state stale (positions, sizes, bindings, images). */
void gfReleaseObjectResources(GFControl* control);
/* What the release does for an object's own picture (a bitmap's image, a button's picture):
 * installed by the picture painters, called for every object released. */
typedef void (*GFObjectResourceRelease)(GFControl* control, GFObject* object);
void gfSetObjectResourceRelease(GFObjectResourceRelease release);
/* Deletes the GDI handles of the caches (keep_fonts: the screen and measuring fonts stay). */
void gfFreeGdiCaches(GFControl* control, int keep_fonts);

/* The font, pen and brush groups of an object (NULL when its type has none). */
GFFontRecord* gfObjectFont(GFObject* object);
GFPenAttrs* gfObjectPen(GFObject* object);
GFBrushAttrs* gfObjectBrush(GFObject* object);
GFBackgroundAttrs* gfObjectBackground(GFObject* object);

/* ---- Animated pictures ---------------------------------------------------------------- */

/* Index of the animation entry for (object, key); with add set a missing one is made
 * {object, key, image, first frame 1, restart 1}; -1 when absent and not added. */
int gfAnimationSlot(GFControl* control, GFObject* object, int32_t key, void* image, int add);
/* Frees a picture an animation entry holds when the entry is released; installed by the
 * picture painters (entries hold no picture until they are). */
typedef void (*GFImageRelease)(void* image);
void gfSetAnimationImageRelease(GFImageRelease release);
/* Starts the window timer (GF_TIMER_ANIMATION + index, the entry's frame delay) of every
 * entry whose restart flag is set, and clears the flag. */
void gfRestartAnimationTimers(GFControl* control);
/* The timer of animation entry index ran out (its window timer already killed): the entry
 * asks for its next frame and a new timer, and its object on its row is repainted, where
 * the picture painter advances the frame. Nothing for a free or unknown entry. */
void gfAnimationTimerDue(GFControl* control, int32_t index);

/* ---- Paint pipeline ------------------------------------------------------------------- */

/* The longest item of the table's columns (at least 256): the paint's text buffer size. */
int32_t gfMaxItemLength(GFControl* control);
/* Ends a paint (a scope object): the DC gets back the tools it had when the paint began, so
 * no cached handle stays selected in it, the text buffer is freed, then the cache entries
 * nothing is bound to any more are released. */
struct GFPaintEnd {
  GFControl* control;
  GFPaintContext* paint;
  HGDIOBJ font, pen, brush, twin_font;
  GFPaintEnd(GFControl* c, GFPaintContext* p);
  ~GFPaintEnd();
  GFPaintEnd(const GFPaintEnd&) = delete;
  GFPaintEnd& operator=(const GFPaintEnd&) = delete;
};
/* Paints the bands, rows, group bands and summary of a control into paint->dc. */
void gfPaintBands(GFControl* control, GFPaintContext* paint);
void gfPaintRows(GFControl* control, GFPaintContext* paint);
void gfPaintBandObjects(GFControl* control, GFPaintContext* paint, GFBand* band);
/* Hands the objects from first on to their painters for the paint's row, the pump run
 * before each; left out: hidden objects, objects shown in the first n-up column only
 * (HIDESNAKED) in a later column and, in row bands, values suppressed as repeats. */
void gfDispatchObjects(GFControl* control, GFPaintContext* paint, GFObject* first, int row_band);
/* The objects from first on (a band's list) for one row; sets the paint's row to row. */
void gfPaintRowObjects(GFControl* control, GFPaintContext* paint, int32_t row, GFObject* first);
void gfFillBandBackground(GFControl* control, GFPaintContext* paint, GFBand* band, int selected);
/* The row focus indicator of a row (the current one): a focus rectangle (mode 1, when the
 * control has the focus) or the indicator bitmap at its offset; nothing on paper. */
void gfDrawRowFocusIndicator(GFControl* control, GFPaintContext* paint, int32_t row);
void gfFillSummaryBackground(GFControl* control, GFPaintContext* paint);

/* Whether a print in progress was cancelled; installed by the printing layer (default: a
 * paint is never cancelled). */
typedef int (*GFPrintPump)(GFControl* control);
void gfSetPrintPump(GFPrintPump pump);
GFPrintPump gfGetPrintPump(void);
int gfPaintCancelled(GFControl* control);

/* ---- Object painters ------------------------------------------------------------------ */

/* The painter of one object type, called with paint->row set to the row painted (fixed bands:
 * as the pipeline sets it) after the visible attribute passed; it evaluates the object for
 * that row and never reads the table's current row. */
typedef void (*GFObjectPainter)(GFControl* control, GFPaintContext* paint, GFObject* object);
/* One slot per object type (GFObjectType); NULL: the type draws nothing. */
extern GFObjectPainter gfObjectPainters[GF_OBJECT_TYPES];
/* Sets the painter of a type (ignored outside 0..14). */
void gfSetObjectPainter(int type, GFObjectPainter painter);
/* Fills the painter table with the text, picture and shape painters (the painters' file). */
void gfInstallObjectPainters(void);

#endif
