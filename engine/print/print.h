/* print.h - what printing offers the other subsystems: the printer device context that
 * measures for paper (gfPrinterDC); the print job with its frozen clock arrives with it. */
#ifndef GF_PRINT_PRINT_H
#define GF_PRINT_PRINT_H

#include "model/model.h"

/* A printer device context of the control's printer (PRINTER, looked up in the profile's
 * "devices" section) or else the virtual machine's default printer, for measuring; the
 * caller deletes it with DeleteDC. The driver, device and port names are kept in the
 * control (printer_names) until the next call or gfPrinterNamesFree. NULL when the printer
 * is unknown, there is none, or memory ran out. The flag is not used. */
HDC gfPrinterDC(GFControl* control, int flag);
/* Frees the kept printer names. */
void gfPrinterNamesFree(GFControl* control);

#endif
