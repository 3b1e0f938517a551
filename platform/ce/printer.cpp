/* printer.cpp - printer device contexts: a paper size and resolution of their own, pages
 * drawn on a cairo PDF surface scaled from device pixels to points, a two-colour mode, a copy
 * count that repeats every page, the document calls (the document's name is the PDF's
 * title), and the printer's answers to GetDeviceCaps. */
#include <cairo-pdf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gdi_internal.h"

struct Paper {
  short id;
  double width, height; /* inches, portrait */
};
static const Paper papers[] = {
    {DMPAPER_LETTER, 8.5, 11.0},
    {DMPAPER_A4, 8.27, 11.69},
};
static const int defaultDpi = 300;
static const double margin = 0.25; /* inches the printer cannot print at each edge */

static std::string& print_dir() {
  static std::string* d = new std::string;
  return *d;
}

void qx_set_print_directory(const char* path) {
  print_dir() = path ? path : "";
}

const char* qx_print_directory(void) {
  if (print_dir().empty()) {
    const char* t = std::getenv("TMPDIR");
    print_dir() = t && *t ? t : "/tmp";
  }
  return print_dir().c_str();
}

static const int maxCopies = 999;

/* The copy count a settings record asks for, or fallback when it sets none. */
static int copies_of(const DEVMODEW* dm, int fallback) {
  if (!dm || !(dm->dmFields & DM_COPIES)) return fallback;
  return std::clamp(int(dm->dmCopies), 1, maxCopies);
}

HDC CreateDCW(LPCWSTR, LPCWSTR, LPCWSTR, const DEVMODEW* dm) {
  PrinterSetup p{};
  p.dpi = defaultDpi;
  double w = 8.5, h = 11.0;
  if (dm && (dm->dmFields & DM_PAPERSIZE))
    for (const Paper& paper : papers)
      if (paper.id == dm->dmPaperSize) w = paper.width, h = paper.height;
  if (dm && (dm->dmFields & DM_PRINTQUALITY) && dm->dmPrintQuality >= 72 && dm->dmPrintQuality <= 1200)
    p.dpi = dm->dmPrintQuality;
  if (dm && (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  p.mono = dm && (dm->dmFields & DM_COLOR) && dm->dmColor == DMCOLOR_MONOCHROME;
  p.copies = copies_of(dm, 1);
  p.widthIn = w;
  p.heightIn = h;
  return gdi_printer_dc(p);
}

HDC ResetDCW(HDC dc, const DEVMODEW* dm) {
  Dc* d = dc_of(dc);
  if (!d || d->kind != DC_PRINTER || d->printer.inPage) return nullptr;
  d->printer.copies = copies_of(dm, d->printer.copies);
  return dc;
}

/* The device caps of a printer; 0 for anything not listed. */
int printer_caps(const PrinterSetup& p, int index) {
  int physW = int(p.widthIn * p.dpi + 0.5), physH = int(p.heightIn * p.dpi + 0.5);
  int off = int(margin * p.dpi + 0.5);
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZRES: return physW - 2 * off;
    case VERTRES: return physH - 2 * off;
    case HORZSIZE: return int((p.widthIn - 2 * margin) * 25.4 + 0.5);
    case VERTSIZE: return int((p.heightIn - 2 * margin) * 25.4 + 0.5);
    case BITSPIXEL: return p.mono ? 1 : 24;
    case PLANES: return 1;
    case NUMCOLORS: return p.mono ? 2 : -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return p.dpi;
    case PHYSICALWIDTH: return physW;
    case PHYSICALHEIGHT: return physH;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return off;
  }
  return 0;
}

/* A new file beside path that a document is written to until it is complete (path, a dot,
 * the process, a count, ".part"), made exclusively, never through a link; "" when none can
 * be made. The file at path stays as it was until EndDoc renames the document over it. */
static std::string beside(const std::string& path) {
  for (int n = 0; n < 100; n++) {
    std::string name = path + "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".part";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  return "";
}

/* Opens the PDF; the printable area of each page becomes the device's pixel grid. */
int StartDocW(HDC dc, const DOCINFOW* info) {
  Dc* d = dc_of(dc);
  if (!d || d->kind != DC_PRINTER || d->printer.open) return -1;
  std::string path;
  char buf[1024];
  if (info && info->lpszOutput && qx_utf16_to_utf8(info->lpszOutput, buf, int(sizeof buf)) > 0) {
    path = buf;
  } else {
    std::string name = "document";
    if (info && info->lpszDocName && qx_utf16_to_utf8(info->lpszDocName, buf, int(sizeof buf)) > 0) name = buf;
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    path = std::string(qx_print_directory()) + "/" + name + ".pdf";
  }
  std::string partial = beside(path);
  if (partial.empty()) return -1;
  cairo_surface_t* s = cairo_pdf_surface_create(partial.c_str(), d->printer.widthIn * 72, d->printer.heightIn * 72);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::remove(partial.c_str());
    return -1;
  }
  if (info && info->lpszDocName && qx_utf16_to_utf8(info->lpszDocName, buf, int(sizeof buf)) > 0)
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, buf);
  dc_drop_cairo(d);
  cairo_surface_destroy(d->surface);
  d->surface = s;
  d->printer.open = true;
  d->printer.path = path;
  d->printer.partial = partial;
  d->printer.pages = 0;
  d->printer.inPage = false;
  static int jobs = 0;
  return ++jobs;
}

int StartPage(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || !d->printer.open || d->printer.inPage) return -1;
  d->printer.inPage = true;
  return 1;
}

int EndPage(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || !d->printer.inPage) return -1;
  /* copy_page emits the page and keeps its drawing for the next copy; show_page clears it */
  for (int copy = 1; copy < d->printer.copies; copy++) cairo_surface_copy_page(d->surface);
  cairo_surface_show_page(d->surface);
  d->printer.inPage = false;
  d->printer.pages++;
  return 1;
}

int EndDoc(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || !d->printer.open) return -1;
  if (d->printer.inPage) EndPage(dc);
  dc_drop_cairo(d);
  cairo_surface_finish(d->surface);
  d->printer.open = false;
  /* the document replaces the file at path only when it was written whole */
  bool written = cairo_surface_status(d->surface) == CAIRO_STATUS_SUCCESS &&
                 std::rename(d->printer.partial.c_str(), d->printer.path.c_str()) == 0;
  if (!written) std::remove(d->printer.partial.c_str());
  return written ? 1 : -1;
}

int AbortDoc(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || !d->printer.open) return -1;
  dc_drop_cairo(d);
  cairo_surface_finish(d->surface);
  d->printer.open = false;
  d->printer.inPage = false;
  std::remove(d->printer.partial.c_str());   /* the file at path stays as it was */
  return 1;
}
