/* gdi_internal.h - the records of GDI shared by the gdi*.cpp files (device contexts, objects,
 * clipping, drawing, raster operations, pictures) and text.cpp (fonts and text): one table of
 * handles for objects and device contexts, and the helpers those files share. */
#ifndef GDI_INTERNAL_H
#define GDI_INTERNAL_H

#include "drawing_libs.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ce_internal.h"

struct FontInfo; /* text.cpp: the cairo font behind a LOGFONTW */

struct GdiObj {
  DWORD type = 0;        /* OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION */
  bool stock = false;    /* stock objects are never deleted */
  int selected = 0;      /* device contexts that hold it selected */
  /* pen */
  int penStyle = PS_SOLID;
  int penWidth = 1;
  COLORREF color = 0;    /* pen and brush colour */
  /* brush */
  int brushStyle = BS_SOLID;
  int hatch = 0;
  cairo_surface_t* pattern = nullptr; /* 8 x 8 pixels of a pattern brush */
  /* font */
  LOGFONTW font{};
  FontInfo* fontInfo = nullptr;       /* made on first use */
  /* bitmap */
  cairo_surface_t* surface = nullptr; /* RGB24 */
  /* region */
  Region rgn;
};

enum DcKind { DC_SCREEN, DC_WINDOW, DC_MEMORY, DC_PRINTER };

/* One recorded drawing call, kept as its integer arguments and made into its line only when
 * a test reads it (dc_call_line), so that recording costs no formatting. */
struct CallRecord {
  const char* format;       /* printf form of the line, or of the arguments after a text */
  const char* name;         /* a text call's name, its text printed quoted first; else NULL */
  uint32_t textStart = 0;   /* the text in the DC's callChars */
  uint32_t textLength = 0;
  int args[8] = {};         /* the %d and %X arguments of format, in order */
};

struct PrinterSetup {
  int dpi = 300;                 /* device pixels per inch */
  double widthIn = 0, heightIn = 0; /* paper, inches, as oriented */
  bool mono = false;             /* two colours: everything but white prints black */
  int copies = 1;                /* times each page is emitted */
  bool open = false;             /* StartDocW ran, EndDoc not yet */
  bool inPage = false;           /* between StartPage and EndPage */
  QxOutput* file = nullptr;      /* the PDF file being written (output_file.cpp) */
  struct PdfBlock* block = nullptr; /* its bytes not yet written (printer.cpp) */
  int pages = 0;                 /* pages ended */
};

struct DcState {
  HGDIOBJ pen, brush, font, bitmap;
  COLORREF text, bk;
  int bkMode;
  POINT pos, org;
  bool clipped;
  Region clip;
  int rop2 = R2_COPYPEN;                  /* mix mode of lines and rectangles */
};

struct Dc {
  DcKind kind = DC_SCREEN;
  HWND window = nullptr;       /* DC_WINDOW: its window */
  bool fromPaint = false;      /* made by BeginPaint */
  cairo_surface_t* surface = nullptr; /* what is drawn on (a reference is held) */
  int width = 0, height = 0;   /* of the drawing area */
  Region system;               /* the paint region of BeginPaint; empty: no system clip */
  bool systemClip = false;
  DcState st{};
  std::vector<DcState> saved;  /* SaveDC */
  cairo_t* cr = nullptr;       /* kept context: surface, clip and origin applied (dc_cairo) */
  cairo_scaled_font_t* crFont = nullptr; /* the font set on cr's own state (dc_cairo_font) */
  bool crStale = true;         /* surface, size, clip or origin changed since cr was set up */
  bool crEmpty = false;        /* the clip leaves nothing to draw on */
  Region crRegion;             /* what cr may draw on, in device pixels (drawable) */
  std::vector<CallRecord> calls; /* recorded drawing calls, oldest first */
  std::u16string callChars;    /* the texts of the recorded text calls, one after another */
  std::u16string callText;     /* qx_dc_call's answer */
  LOGFONTW loggedFont{};       /* the font recorded before the last recorded text call, */
  bool fontLogged = false;     /* when one was (a cleared log records the next one again) */
  PrinterSetup printer;        /* DC_PRINTER only */
};

Dc* dc_of(HDC h);
GdiObj* obj_of(HGDIOBJ h);
HGDIOBJ gdi_add_object(std::unique_ptr<GdiObj> o); /* answers its new handle */
std::u16string ascii16(const char* s);
std::u16string dc_call_line(const Dc* dc, const CallRecord& call); /* the recorded line */
/* The DC's cairo context for one drawing call: clip and origin applied, its state saved;
 * NULL when nothing can be drawn (empty clip). The context is kept with the DC and set up
 * again only after dc_changed; the caller hands it back with dc_cairo_done, which drops the
 * path and restores the saved state. */
cairo_t* dc_cairo(Dc* dc);
void dc_cairo_done(Dc* dc, cairo_t* cr);
/* Sets the font on the kept context's own state, where it stays across calls (cairo then
 * finds its scaled font once, not at every call); page options for printers. Answers false
 * when nothing can be drawn. Text is drawn with the font as set here. */
bool dc_cairo_font(Dc* dc, cairo_scaled_font_t* font, const cairo_font_options_t* page);
/* The kept context for a call that leaves its state as it found it but for the source and
 * the antialias mode (which every call sets before it draws): no state saved. NULL when
 * nothing can be drawn. Handed back with dc_cairo_bare_done, which drops the path. */
cairo_t* dc_cairo_bare(Dc* dc);
void dc_cairo_bare_done(Dc* dc, cairo_t* cr);
/* While in scope, a drawing call under a mix mode other than R2_COPYPEN draws into a
 * transparent scratch surface; at the end every pixel it covered is mixed into the DC's
 * surface by the mode's truth table. Copying, and printers, draw straight through. A call
 * that names the logical rectangle it can reach has only that part mixed (a drag line
 * costs its own pixels, not the whole surface's). */
struct RopScope {
  Dc* dc;
  cairo_surface_t* saved = nullptr;
  cairo_surface_t* scratch = nullptr;
  RECT area{};                  /* device pixels mixed at the end */
  explicit RopScope(Dc* d);
  RopScope(Dc* d, const RECT& reach);
  ~RopScope();
  void begin(const RECT* reach);
  RopScope(const RopScope&) = delete;
  RopScope& operator=(const RopScope&) = delete;
};
void dc_changed(Dc* dc);      /* the surface, its size, the clip or the origin changed */
void dc_drop_cairo(Dc* dc);   /* frees the kept context (the DC goes, or its surface ends) */
/* Fills the device rectangle with one opaque colour, inside the clip, writing the pixels of
 * the DC's image surface a row at a time: the pixels cairo_fill of the rectangle gives,
 * without its set-up per call. False (nothing done) for a printer, which has no pixels. */
bool fill_pixels(Dc* dc, RECT area, COLORREF color);
void set_color(cairo_t* cr, COLORREF c);
/* Shared among the gdi*.cpp files. */
/* Records a call whose line is format with its integer arguments, such as
 * record(d, "LineTo(%d,%d)", x, y); a text call records name("text"args) where args is
 * format with its integer arguments. Only %d and %X conversions, at most eight. */
void record(Dc* dc, const char* format, ...) __attribute__((format(printf, 2, 3)));
void record_text(Dc* dc, const char* name, LPCWSTR text, int count, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void hold(HGDIOBJ h, int delta);                    /* counts the selections of an object */
HGDIOBJ make_brush(int style, COLORREF color, int hatch, bool stock);
HGDIOBJ make_pen(int style, int width, COLORREF color, bool stock);
Region drawable(Dc* d);                             /* device coordinates: surface and clips */
RECT to_device(Dc* d, int l, int t, int r, int b);  /* logical to device coordinates */
bool hatch_on(int hatch, int x, int y);             /* pixel (x, y) lies on the hatch */
void fill_path(cairo_t* cr, Dc* d, GdiObj* brush);  /* fills and clears the current path */
uint32_t* pixel_at(cairo_surface_t* s, int x, int y);
COLORREF colorref_of(uint32_t px);
/* printer.cpp */
int printer_caps(const PrinterSetup& p, int index);
HDC gdi_printer_dc(const PrinterSetup& p);
/* text.cpp */
void font_release(GdiObj* font);
HFONT default_font(void);

#endif
