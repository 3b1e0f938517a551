/* print_internal.h - what the files of the printing folder share among themselves: the page
 * count of a job and the printer services header. */
#ifndef GF_PRINT_PRINT_INTERNAL_H
#define GF_PRINT_PRINT_INTERNAL_H

#include "print/print.h"
#include "qxvm25_print.h"
#include "view/view.h"

/* The pages the rows fill at body pixels of rows per page (at least 1), and in
 * *rows_height the height in pixels they take with their group trailers and summary. */
int32_t gfPrintPageCount(GFControl* control, const GFOutputTarget* target, int32_t body, int32_t* rows_height);
/* The printer device context of the running job; NULL when no job runs. */
HDC gfPrintJobDC(void);

#endif
