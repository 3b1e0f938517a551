/* print.h - what printing offers the other subsystems: the print job with its frozen
 * clock and the printer device context arrive with printing (gfPrint, gfPrinterDC). */
#ifndef GF_PRINT_PRINT_H
#define GF_PRINT_PRINT_H

#include "model/model.h"

#endif
