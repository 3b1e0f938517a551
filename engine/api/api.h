/* api.h - what script bindings and the C interface offer the other subsystems: event
 * notification and the C entries arrive with the binding subsystem (gfNotify,
 * gfControlFromWindow, gfGetItemString, gfSetRowFocus, gfDBCancel, gfMakeScriptObject). */
#ifndef GF_API_API_H
#define GF_API_API_H

#include "model/model.h"

#endif
