/* print.h - what printing offers the other subsystems: the printer device context that
 * measures for paper (gfPrinterDC), the print job (gfPrint, gfPrintCancel) with its page
 * ranges, margins and page count. */
#ifndef GF_PRINT_PRINT_H
#define GF_PRINT_PRINT_H

#include "view/paint.h"

/* A printer device context of the control's printer (PRINTER, looked up in the profile's
 * "devices" section) or else the virtual machine's default printer, for measuring; the
 * caller deletes it with DeleteDC. The driver, device and port names are kept in the
 * control (printer_names) until the next call or gfPrinterNamesFree. NULL when the printer
 * is unknown, there is none, or memory ran out. The flag is not used. */
HDC gfPrinterDC(GFControl* control, int flag);
/* Frees the kept printer names. */
void gfPrinterNamesFree(GFControl* control);

/* ---- The print job ---------------------------------------------------------------------- */

/* Prints the control (the words of GFM_PRINT): lp a printer device context supplied by the
 * caller or 0; wp non-zero suppresses the abort dialog, or, with a supplied context that is
 * no job context yet, names the script's print job the context must belong to. 0 when the
 * job ran to its end; -1 when it could not start, was refused, cancelled or aborted; for
 * the rich-text style the printer device context itself. */
intptr_t gfPrint(GFControl* control, WPARAM wp, LPARAM lp);
/* 1 when a job of this control runs (it is told to stop), else -1. */
int gfPrintCancel(GFControl* control);

/* The pages of print.page.range: count pairs {first, last} in the control's heap. */
struct GFPageRange {
  int32_t first, last;
};
struct GFPageRanges {
  int16_t count;
  GFPageRange* pairs;                     /* NULL when count is 0 */
};
/* Parses print.page.range: 1 when the whole text parsed, 0 at a syntax error (the pairs read
 * before it are kept). The caller frees ranges->pairs with vm_mem_free. */
int gfParsePageRange(GFControl* control, GFPageRanges* out);
/* Whether page lies in a pair (always with no pairs). */
int gfPageInRanges(const GFPageRanges* ranges, int32_t page);

/* The four margins of a job in device pixels. */
struct GFPrintMarginsPx {
  int16_t left, top, right, bottom;
};
/* The margins of the control's print.margin.* settings on dc for a page of width x height
 * pixels, less the printer's unprintable edges; left and right (or top and bottom) both 0
 * when together they fill the page. All 0 for a control created with style 0x100. Reads
 * the control's resolution as it stands (the printer's while printing). A NULL dc is a
 * page without unprintable edges (the preview's letter page without a printer). */
GFPrintMarginsPx gfPrintMargins(GFControl* control, const GFOutputTarget* target, HDC dc, int32_t page_height,
                                int32_t page_width);

/* ---- One page on paper ------------------------------------------------------------------- */

/* One page (or n-up column) of the control on the paint's printer device context: the
 * background band, the header bands, the rows, the footer, the grid lines and the
 * foreground band, stopping between them when the job is cancelled. */
void gfPrintBands(GFControl* control, GFPaintContext* paint);
/* The rows of the page with their group headers (every group's again above the page's
 * first row), trailers and, after the last row of all, the summary. */
void gfPrintRows(GFControl* control, GFPaintContext* paint);
/* The objects of a fixed band; of one band for one row from first on. */
void gfPrintBandObjects(GFControl* control, GFPaintContext* paint, GFBand* band);
void gfPrintRowObjects(GFControl* control, GFPaintContext* paint, int32_t row, GFObject* first);
/* The grid lines of the grid and crosstab styles, black and one pixel wide, when the grid
 * column table has a column and GRID.LINES shows them on paper. */
void gfPrintGridLines(GFControl* control, GFPaintContext* paint);
/* The evaluated x and width of grid column number column (0 outside the table). */
/* A line from (x1, y1) to (x2, y2) on a printer device context with a new solid pen of one
 * pixel in colour, through the printer's own line call; the pen is unselected and deleted
 * afterwards. The grid lines on paper are drawn with it. */
void gfPrinterLine(GFControl* control, HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, COLORREF colour);
int32_t gfGridColumnX(GFControl* control, int column);
int16_t gfGridColumnWidth(GFControl* control, int column);

/* ---- Text on paper ------------------------------------------------------------------------ */

/* Breaks text (length characters, -1: up to its end) into lines of the box's width on a
 * printer device context and draws them one by one, left, centred (DT_CENTER) or right
 * (DT_RIGHT), unless DT_CALCRECT asks for the measure only. Words end at blanks; a word
 * wider than the box takes a line of its own; a carriage return, a line feed or both end a
 * line; trailing blanks are dropped. Drawing stops at the box's bottom unless DT_NOCLIP or
 * a negative bottom. Answers the height used (0 for an empty text). */
int32_t gfWrapText(HDC dc, const WCHAR* text, int32_t length, const RECT* box, UINT flags);
/* The height in printer pixels an object of automatic height (a column, compute or text)
 * needs for a 0-based row: its text broken by gfWrapText with its printer font on the
 * paint's device context; other objects their layout height. */
int32_t gfPrinterTextHeight(GFControl* control, GFObject* object, GFPaintContext* paint, int32_t row);

/* ---- Print preview ------------------------------------------------------------------------ */

/* The printer's unprintable offsets (caps 112, 113) and physical page size (caps 110, 111)
 * in device pixels; both answer 1. */
int gfPhysicalOffset(HDC dc, POINT* out);
int gfPhysicalSize(HDC dc, POINT* out);
/* Lays the preview page out when the control previews (nothing otherwise): the working
 * resolution of the printer (or of the window, with a letter page, without one), the sheet,
 * the rulers, the margins and the rows of a page, the fitting zoom; the page origin becomes
 * the margin box's corner. Kept in the layout's preview geometry. */
void gfPreviewLayout(GFControl* control);
/* With the fit mark: the preview zoom at which the sheet fits the client area, 0 (unscaled)
 * when it fits on either axis. */
void gfPreviewFitZoom(GFControl* control);
/* Places a band of a kind (GF_PREVIEW_*) on the sheet: its rectangle and pane regions. */
void gfPreviewBandClip(GFControl* control, int kind, GFBand* band);
/* Paints the sheet, the dashed margin box, the rulers with their ticks and labels and the
 * margin markers on the paint's device context, giving it back its tools. */
void gfPreviewRulers(GFControl* control, GFPaintContext* paint);
/* Length in pixels of ruler tick number tick on a ruler thickness pixels thick. */
int gfRulerTickLength(int thickness, int tick, int metric);
/* One margin marker at position on the ruler whose edge is given (across: a top or bottom
 * ruler), with the DC's pen and brush. */
void gfDrawMarginMarker(GFControl* control, GFPaintContext* paint, int32_t position, int across, int32_t edge);
/* The cursor at a window point: NULL inside the margin box (edges included), a marker
 * cursor on a margin marker (the layout's pointer kind then 11 left, 12 right, 13 top, 14
 * bottom), else the window class's cursor. */
HCURSOR gfPreviewMarginHitTest(GFControl* control, int32_t x, int32_t y);
/* The margin drag: begun at a point, its XOR line following the mouse, and the drop, which
 * sets the margin by Modify and fires GFN_PRINTMARGINCHANGE, or only repaints when the
 * margin stays as it was. */
void gfPreviewDragBegin(GFControl* control, int32_t x, int32_t y);
void gfPreviewDragLine(GFControl* control, int32_t x, int32_t y);
void gfPreviewMarginDrag(GFControl* control, int32_t x, int32_t y);

/* ---- Print dialog ------------------------------------------------------------------------- */

/* The print dialog's state while it runs (print_dialog.cpp). */
struct GFPrintDialogState;
/* Runs the print dialog (3502) for the control: 1 when the user chose to print (the choices
 * are then the control's print settings, the definition's modified mark as it was), 0 when
 * the dialog was cancelled or, with print to file, the file prompt was. */
int gfPrintDialog(GFControl* control, HWND window);
/* The dialog's procedure: WM_INITDIALOG takes the state in lParam. */
INT_PTR gfPrintDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
/* Turns the dialog's controls into the control's print settings; answers 1. */
int gfPrintDlgApply(HWND dialog, GFPrintDialogState* state);
/* Applies one Modify text, keeping the definition's modified mark. */
void gfPrintDlgApplyModify(GFPrintDialogState* state, const WCHAR* text);
/* Asks for the print file's name (into name, 256 characters): 1 chosen, 0 cancelled. */
int gfPrintFilePrompt(GFControl* control, HWND owner, WCHAR* name);

/* ---- Wiring (called once from the library's entry, engine/api/wiring.cpp) ---------------- */

/* The print job and its pump (print_job.cpp), the print dialog (print_dialog.cpp), the
 * preview (preview.cpp), text on paper (printer_text.cpp). */
void gfInstallPrintSeams(void);
void gfInstallPrintDialog(void);
void gfInstallPreviewSeams(void);
void gfInstallPaperText(void);

#endif
