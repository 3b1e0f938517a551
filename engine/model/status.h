/* status.h - the answers of engine functions that report how their work went: the C
 * interface's codes (GF_BAD_ROW ... GF_CANCELLED, in the public header) and the engine's own
 * names for the numbers where a return means something of its own. The numbers are what
 * callers, scripts and hosts have always seen; a name only says which meaning a return has. */
#ifndef GF_MODEL_STATUS_H
#define GF_MODEL_STATUS_H

#include "model/public.h"

#define GF_FAILED (-1)                    /* the work failed or was refused: memory, the
                                             database or a file failed (its message given),
                                             or a running operation holds the rows */
#define GF_NO_ENTRY (-2)                  /* no entry of a list shows the text asked for */
#define GF_IDENTITY_REFUSED (-2)          /* an identity table that cannot take another's:
                                             unsaved changes, a third owner, no memory */
#define GF_OTHER_LAYOUT (-3)              /* a change blob made for another column layout */
#define GF_NOT_MADE (-5)                  /* an HTML page or export that could not be made:
                                             no settings, or a text that failed */
#define GF_CLOSE_FAILED (-7)              /* the running statement could not be closed */
#define GF_STORAGE_FAILED (-8)            /* a storage or stream that does not open, read or
                                             write whole (saved data, blobs, the full state) */
#define GF_WRITE_REFUSED (-9)             /* the receiver of streamed bytes refused a piece */
#define GF_MATRIX_BAD_KIND (-10)          /* a row matrix cell kind that does not fit its
                                             column, or a NULL cell */
#define GF_MATRIX_BAD_COLUMNS (-11)       /* a row matrix column count other than the table's */
#define GF_MATRIX_BAD_TEXT (-12)          /* a matrix text its column type cannot read */

#endif
