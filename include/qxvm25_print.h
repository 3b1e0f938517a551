/* qxvm25_print.h - the printing services of the script virtual machine QXVM25: the printer
 * set-up (a PDF printer of the system library, chosen by the host or a test), the print and
 * set-up dialogs with a settable answer, the session's printer device context, the document
 * and page calls with the abort procedure, the resolutions a print job works in, and the
 * drawing calls the engine makes on paper. */
#ifndef QXVM25_PRINT_H
#define QXVM25_PRINT_H

#include "qxvm25.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Set-up -------------------------------------------------------------------------
 * The printer every job of the session prints on. The default: available, Letter,
 * portrait, 300 dpi, colour, one copy, named "PDF", written to
 * qx_print_directory()/<document name>.pdf. */
typedef struct VmPrintSetup {
  int32_t available;        /* nonzero: a printer is set up */
  DEVMODEW devmode;         /* paper, orientation, resolution, colour; dmDeviceName names it */
  const char* output;       /* the PDF file (UTF-8, copied); NULL: by the document name */
} VmPrintSetup;
QX_EXPORT void vm_pdc_set_setup(const VmPrintSetup* setup);  /* NULL: the default */
QX_EXPORT int vm_print_available(void);                       /* 1 with a printer, else 0 */
QX_EXPORT const DEVMODEW* vm_pdc_get_devmode(void);          /* the set-up's settings */
/* The default printer's names, written one after another into buffer (size characters):
 * 1 with *driver, *device, *port pointing into it; 0 without a printer or room. */
QX_EXPORT int vm_get_default_printer(WCHAR** driver, WCHAR** device, WCHAR** port,
                                     WCHAR* buffer, int size);

/* ---- Dialogs ------------------------------------------------------------------------
 * Neither dialog is shown: both answer what vm_pdc_set_dialog_answer set (1, OK, until
 * then; 0 is Cancel). */
typedef struct VmPrintDialog {
  DWORD size;               /* the caller's record size */
  HWND owner;               /* the window the dialog belongs to */
  DWORD flags;              /* the caller's choices */
} VmPrintDialog;
QX_EXPORT void vm_pdc_set_dialog_answer(int answer);
QX_EXPORT int vm_pdc_print_dialog(VmPrintDialog* record);
QX_EXPORT int vm_pdc_setup_dialog(HWND owner);

/* ---- Session ------------------------------------------------------------------------
 * vm_pdc_get_dc makes the printer device context of the set-up on first use and answers
 * the same one until vm_pdc_delete_dc deletes it or vm_pdc_end_session ends the session
 * (which also forgets the abort procedure, the abort mode, the orientation and the
 * resolutions). NULL without a printer. */
typedef BOOL (*VM_ABORTPROC)(HDC dc, int code);
QX_EXPORT HDC vm_pdc_get_dc(void);
QX_EXPORT BOOL vm_pdc_delete_dc(HDC dc);   /* any printer or memory device context */
QX_EXPORT void vm_pdc_end_session(void);
QX_EXPORT int vm_pdc_get_device_caps(HDC dc, int index);
QX_EXPORT void vm_pdc_set_abort_proc(HDC dc, VM_ABORTPROC proc); /* called after every page */
QX_EXPORT void vm_pdc_set_abort_mode(int mode);  /* 2: the caller shows its own abort dialog */
QX_EXPORT int vm_pdc_get_abort_mode(void);
QX_EXPORT void vm_pdc_set_orientation(int portrait);   /* 1 portrait, 0 landscape */
QX_EXPORT int vm_pdc_get_orientation(void);
QX_EXPORT void vm_pdc_set_printer_dpi_x(int dpi);
QX_EXPORT void vm_pdc_set_printer_dpi_y(int dpi);
QX_EXPORT int vm_pdc_get_printer_dpi_x(void);
QX_EXPORT int vm_pdc_get_printer_dpi_y(void);
QX_EXPORT void vm_pdc_set_screen_dpi_x(int dpi);
QX_EXPORT void vm_pdc_set_screen_dpi_y(int dpi);
QX_EXPORT int vm_pdc_get_screen_dpi_x(void);
QX_EXPORT int vm_pdc_get_screen_dpi_y(void);

/* ---- Document and pages -------------------------------------------------------------
 * vm_pdc_start_doc writes to the set-up's output file unless info names one; the document
 * name becomes the PDF's title. A NULL dc means the session's device context. The copy
 * count (1 to 999) makes the device emit every page that many times. vm_pdc_end_page
 * answers -2 when the abort procedure asks to stop. */
QX_EXPORT int vm_pdc_start_doc(HDC dc, const DOCINFOW* info);
QX_EXPORT int vm_pdc_end_doc(HDC dc);
QX_EXPORT int vm_pdc_abort_doc(HDC dc);
QX_EXPORT int vm_pdc_start_page(HDC dc);
QX_EXPORT int vm_pdc_end_page(HDC dc);
QX_EXPORT BOOL vm_pdc_set_copies(HDC dc, int copies);

/* ---- Script print jobs --------------------------------------------------------------
 * A script may open a print job of its own and have a Gridform print into it: the job has
 * a printer device context of the set-up, apart from the session's. */
QX_EXPORT intptr_t vm_pdc_job_open(void);           /* the job's handle; 0 without a printer */
QX_EXPORT HDC vm_pdc_job_dc(intptr_t job);          /* its device context; NULL for no open job */
QX_EXPORT void vm_pdc_job_close(intptr_t job);      /* deletes its device context */

/* ---- Drawing on paper (the system library's calls on a printer device context) ------ */
QX_EXPORT HDC vm_pdc_create_compatible_dc(HDC dc);
QX_EXPORT HGDIOBJ vm_pdc_select_object(HDC dc, HGDIOBJ object);
QX_EXPORT BOOL vm_pdc_polyline(HDC dc, const POINT* points, int count);
QX_EXPORT BOOL vm_pdc_rectangle(HDC dc, int left, int top, int right, int bottom);
QX_EXPORT BOOL vm_pdc_ellipse(HDC dc, int left, int top, int right, int bottom);
QX_EXPORT BOOL vm_pdc_round_rect(HDC dc, int left, int top, int right, int bottom, int w, int h);
QX_EXPORT int vm_pdc_draw_text(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
QX_EXPORT BOOL vm_pdc_get_text_extent_point(HDC dc, LPCWSTR text, int count, SIZE* size);
QX_EXPORT BOOL vm_pdc_get_text_metrics(HDC dc, TEXTMETRICW* metrics);
QX_EXPORT COLORREF vm_pdc_set_text_color(HDC dc, COLORREF colour);
QX_EXPORT COLORREF vm_pdc_set_bk_color(HDC dc, COLORREF colour);
QX_EXPORT int vm_pdc_set_bk_mode(HDC dc, int mode);
QX_EXPORT BOOL vm_pdc_bit_blt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
QX_EXPORT BOOL vm_pdc_stretch_blt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy,
                                  int sw, int sh, DWORD rop);

#ifdef __cplusplus
}
#endif

#endif
