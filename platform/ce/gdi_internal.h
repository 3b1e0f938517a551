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

struct PrinterSetup {
  int dpi = 300;                 /* device pixels per inch */
  double widthIn = 0, heightIn = 0; /* paper, inches, as oriented */
  bool mono = false;             /* two colours: everything but white prints black */
  bool open = false;             /* StartDocW ran, EndDoc not yet */
  bool inPage = false;           /* between StartPage and EndPage */
  std::string path;              /* the PDF file */
  int pages = 0;                 /* pages ended */
};

struct DcState {
  HGDIOBJ pen, brush, font, bitmap;
  COLORREF text, bk;
  int bkMode;
  POINT pos, org;
  bool clipped;
  Region clip;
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
  std::vector<std::u16string> calls; /* recorded drawing calls */
  std::u16string callText;     /* qx_dc_call's answer */
  PrinterSetup printer;        /* DC_PRINTER only */
};

Dc* dc_of(HDC h);
GdiObj* obj_of(HGDIOBJ h);
HGDIOBJ gdi_add_object(std::unique_ptr<GdiObj> o); /* answers its new handle */
void dc_record(Dc* dc, const std::u16string& line);
std::u16string ascii16(const char* s);
/* A cairo context for drawing on the DC: clip and origin applied; NULL when nothing can be
 * drawn (empty clip). The caller destroys it. */
cairo_t* dc_cairo(Dc* dc);
void set_color(cairo_t* cr, COLORREF c);
/* Shared among the gdi*.cpp files. */
void record(Dc* dc, const char* format, ...) __attribute__((format(printf, 2, 3))); /* name(args) */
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
