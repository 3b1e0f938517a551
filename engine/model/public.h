/* public.h - the one way from the engine's layers to its public header: the records the C
 * interface names, the window classes, answer codes and events, and the exports that the
 * layers below the C interface define themselves (gfCompile, gfCreateWindow, gfWinProc...).
 * Only engine/api includes qxgfe25.h beside this header (tools/check_layers.sh holds it). */
#ifndef GF_MODEL_PUBLIC_H
#define GF_MODEL_PUBLIC_H

/* The exports that engine/api defines are declared here too: a call to one from a lower
 * layer compiles, and fails that layer's link check (engine/CMakeLists.txt). */
#include "qxgfe25.h"

#endif
