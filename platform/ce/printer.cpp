/* printer.cpp - printer device contexts: a paper size and resolution of their own, pages
 * drawn on a cairo PDF surface scaled from device pixels to points, a two-colour mode, a copy
 * count that repeats every page, the document calls (the document's name is the PDF's
 * title), and the printer's answers to GetDeviceCaps. */
#include <cairo-pdf.h>

#include <algorithm>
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

/* The file the last document went to; cleared when a document starts. */
static std::string& last_file() {
  static std::string* path = new std::string;
  return *path;
}

const char* qx_print_last_file(void) { return last_file().c_str(); }

/* The PDF's bytes on their way to the file: cairo hands them over in many small pieces,
 * which go to the file in blocks of 64 KB. */
struct PdfBlock {
  static const size_t size = 65536;
  QxOutput* file;
  std::vector<unsigned char> bytes;
  explicit PdfBlock(QxOutput* f) : file(f) { bytes.reserve(size); }
  bool flush() {
    bool ok = bytes.empty() || qx_output_write(file, bytes.data(), bytes.size());
    bytes.clear();
    return ok;
  }
};

/* Cairo hands the PDF's bytes here as it makes them; a failed write stops the surface. */
static cairo_status_t write_pdf(void* closure, const unsigned char* data, unsigned int length) {
  auto* block = (PdfBlock*)closure;
  if (block->bytes.size() + length > PdfBlock::size && !block->flush()) return CAIRO_STATUS_WRITE_ERROR;
  if (length >= PdfBlock::size)
    return qx_output_write(block->file, data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  block->bytes.insert(block->bytes.end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

/* Ends the document's surface and lets its file go: renamed over the target when keep is
 * set and it holds pages written whole, else removed (a document of no page writes no
 * file). False when a file to keep failed. */
static bool close_document(Dc* d, bool keep) {
  dc_drop_cairo(d);
  cairo_surface_finish(d->surface);
  bool made = cairo_surface_status(d->surface) == CAIRO_STATUS_SUCCESS;
  if (d->printer.block) made = d->printer.block->flush() && made;   /* a failed write keeps why */
  delete d->printer.block;
  d->printer.block = nullptr;
  QxOutput* file = d->printer.file;
  d->printer.file = nullptr;
  d->printer.open = false;
  d->printer.inPage = false;
  if (!keep || d->printer.pages == 0) {
    qx_output_discard(file);
    return true;
  }
  /* a failed write kept its reason in the file, which the commit reports */
  if (!made && qx_output_write(file, "", 0)) {
    qx_output_fail(file, "the document could not be made");
    return false;
  }
  std::string path = qx_output_path(file);
  if (!qx_output_commit(file)) return false;
  last_file() = path;
  return true;
}

/* Opens the PDF; the printable area of each page becomes the device's pixel grid. A
 * relative output name, and the document's own name, lie inside the print directory. */
int StartDocW(HDC dc, const DOCINFOW* info) {
  Dc* d = dc_of(dc);
  if (!d || d->kind != DC_PRINTER || d->printer.open) return -1;
  last_file().clear();
  std::string path;
  char buf[4096];
  if (info && info->lpszOutput && info->lpszOutput[0]) {
    if (qx_utf16_to_utf8(info->lpszOutput, buf, int(sizeof buf)) <= 0) return -1;   /* no name that fits */
    path = buf;
  } else {
    std::string name = "document";
    if (info && info->lpszDocName && qx_utf16_to_utf8(info->lpszDocName, buf, int(sizeof buf)) > 0) name = buf;
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    path = name + ".pdf";
  }
  QxOutput* file = qx_output_open(path.c_str(), path[0] == '/' ? nullptr : qx_print_directory());
  if (!file) return -1;
  auto* block = new PdfBlock(file);
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(write_pdf, block, d->printer.widthIn * 72,
                                                           d->printer.heightIn * 72);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    delete block;
    qx_output_discard(file);
    return -1;
  }
  if (info && info->lpszDocName && qx_utf16_to_utf8(info->lpszDocName, buf, int(sizeof buf)) > 0)
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, buf);
  dc_drop_cairo(d);
  cairo_surface_destroy(d->surface);
  d->surface = s;
  d->printer.open = true;
  d->printer.file = file;
  d->printer.block = block;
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

/* Emits the page; -1 once the file has failed (its surface stops writing then). */
int EndPage(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || !d->printer.inPage) return -1;
  /* copy_page emits the page and keeps its drawing for the next copy; show_page clears it */
  for (int copy = 1; copy < d->printer.copies; copy++) cairo_surface_copy_page(d->surface);
  cairo_surface_show_page(d->surface);
  d->printer.inPage = false;
  d->printer.pages++;
  return cairo_surface_status(d->surface) == CAIRO_STATUS_SUCCESS ? 1 : -1;
}

/* Ends the document: its file takes the target's place, -1 when it could not be written
 * whole. A document of no page writes no file. */
int EndDoc(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || !d->printer.open) return -1;
  if (d->printer.inPage) EndPage(dc);
  return close_document(d, true) ? 1 : -1;
}

int AbortDoc(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || !d->printer.open) return -1;
  close_document(d, false);
  return 1;
}
