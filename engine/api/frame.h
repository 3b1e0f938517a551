/* frame.h - what every entry of the C interface shares: resolving a window to its control
 * and table, the frame that binds a nested child's rows and takes query mode out of the
 * way for the entry's run, the guard that ends an entry an engine error unwinds, and the
 * copying of texts into callers' buffers. Only engine/api's own files include it. */
#ifndef GF_API_FRAME_H
#define GF_API_FRAME_H

#include "data/data.h"
#include "model/events.h"

#define GF_FIRST_COMPUTED_NUMBER 1001    /* the C interface's number of the first computed field */

/* The computed field numbered n (1001 on) once gfGetColumnNumber named it, else NULL. */
struct GFComputeObject* gfApiComputedField(GFControl* control, int n);
/* The number of the column or computed field named name (at most 49 characters, cut at a
 * TAB, any case) in control: a computed field is entered into the control's slots; 0 when
 * nothing has that name. May unwind (out of memory). What gfGetColumnNumber answers once
 * the window is resolved. */
int gfApiColumnNumber(GFControl* control, const WCHAR* name);
/* gfGetItemDouble for a caller that resolved window to control in this call (see the frame). */
[[nodiscard]] int gfApiGetItemDouble(HWND window, GFControl* control, int32_t row, int16_t column, double* out,
                                     int16_t buffer, int as_retrieved);

/* A window resolved: the control bound to it and its table (NULL without a table). */
struct GFResolved {
  GFControl* control;
  GFTable* table;
};
/* 1 with the pair filled when the window is a live Gridform window, else 0. */
[[nodiscard]] int gfApiResolve(HWND window, GFResolved* out);

/* Binds a nested child's rows from its parent's current instance for one entry, with every
 * nested control above it (binds nest and count; gfNestedUnbindChain ends them). 0, or -5
 * when the child has no instance to bind. */
[[nodiscard]] int gfApiBindNested(GFControl* control);

/* Steps the frame takes besides resolving. */
enum GFFrameStep {
  GF_FRAME_TABLE = 0x1,                   /* the control must have a table (else -5) */
  GF_FRAME_BIND = 0x2,                    /* a nested child gets its rows bound */
  GF_FRAME_QUERY = 0x4                    /* query mode is left for the run (data rows back) */
};

/*
** The entry frame: resolves the window (status -5 when it is no Gridform, has no table
** where one is needed, or a nested child cannot be bound), binds a nested child and leaves
** query mode as asked. The scope's end puts query mode back and releases the bind, on every
** way out, and leaves alone a control that died meanwhile.
*/
class GFApiFrame {
 public:
  /* resolved: what the caller resolved the window to in this very call, with nothing run
   * since (a script binding reading its arguments), not resolved again; NULL: resolved here. */
  GFApiFrame(HWND window, int steps, GFControl* resolved = nullptr);
  ~GFApiFrame();
  GFApiFrame(const GFApiFrame&) = delete;
  GFApiFrame& operator=(const GFApiFrame&) = delete;

  int status;                             /* 0, or GF_BAD_ARGUMENT */
  HWND window;
  GFControl* control;
  GFTable* table;
  bool swapped;                           /* query mode was left and is entered again */

 private:
  bool bound_;
  GFControl* bound_parent_;               /* the nested child's parent, whose chain is let go
                                             when the child itself died in the entry */
};

/* Runs an entry's work and answers its result; an engine error that unwinds out of it
 * answers GF_BAD_ROW. The frame is made inside the work, so it is undone before. */
template <class Work>
int gfApiGuard(Work work) {
  try {
    return work();
  } catch (const GFUnwind&) {
    return GF_BAD_ROW;
  }
}

/* The window of the control that owns the rows a window shows, when it is another's;
 * NULL when the control owns its data. Setters do their work there. */
HWND gfApiShareOwner(const GFResolved& resolved);
/* Stores a value made already in the heap of owner, the control that owns the window's rows,
 * into an item through the setters' path (the work after a set included): NULL stores null,
 * the value is taken over in every case. The setters' answers. */
[[nodiscard]] int gfSetItemMade(HWND window, GFControl* owner, int32_t row, int16_t column, void* value);

/* Copies a text into a caller's buffer of max characters: the rest zero-filled when the
 * text is shorter, cut without a terminator when it has max characters or more. NULL text
 * copies as empty. Answers 0. */
int gfApiCopyText(const WCHAR* text, WCHAR* buffer, int32_t max);
/* The length of a text in characters, 0 for NULL. */
int32_t gfApiTextLength(const WCHAR* text);

#endif
