/* api.h - the script bindings and the C interface. Nothing in the engine includes this
 * header: the bindings reach the layers below through their own headers, and the events
 * they receive come through the seam of model/events.h. */
#ifndef GF_API_API_H
#define GF_API_API_H

#include "model/events.h"

/* Seams filled by the bindings and the C interface: the GF_ bindings, gfGetItemString and
 * the other C entries. */

#endif
