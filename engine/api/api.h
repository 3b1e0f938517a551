/* api.h - the script bindings and the C interface. Nothing in the engine includes this
 * header: the bindings reach the layers below through their own headers, and the events
 * they receive come through the seam of model/events.h. */
#ifndef GF_API_API_H
#define GF_API_API_H

#include "model/events.h"

/* Seams filled by the bindings and the C interface: the GF_ bindings, gfGetItemString and
 * the other C entries. */

/* The wiring list (wiring.cpp): fills every seam and hook of the layers below, once; the
 * library's entry runs it when the library loads. */
void gfWireEngine(void);
/* The seam entries a loaded library leaves empty, by name: "GFWindowSeam.print" for an entry
 * of a seam record, the setter or variable for a single hook ("gfSetNoteHook",
 * "gfExprDescribe"), "painter of TYPE" for the object painter of a drawing-object type. */
extern const char* const gfOptionalSeamEntries[];
extern const int gfOptionalSeamEntryCount;

#endif
