/* events.h - the event seam every layer fires through: the event codes, the registry of
 * live controls with their run-time words, event delivery to a receiver the host or the
 * bindings install (gfNotify), and the unwinding record of deep failures. */
#ifndef GF_MODEL_EVENTS_H
#define GF_MODEL_EVENTS_H

#include <exception>

#include "model/model.h"

/* ---- Events ------------------------------------------------------------------------------ */

#define GF_UNWIND_DESTROYED 1536          /* the control's window died during a callout */

/* A deep failure leaves the engine by throwing this; the entries that the window procedure
 * and the C interface call catch it and answer their failure value. */
struct GFUnwind {
  int code;                               /* GF_UNWIND_DESTROYED, or an event code */
};

/*
** Runs a cleanup when the scope ends: on a return, and while an unwind passes through,
** which the cleanup is told (cleanup(true)), so that it can leave alone the records of a
** control destroyed meanwhile. Cleanups that end whatever was begun replace the catch,
** clean and rethrow passages; places that answer a failure value still catch.
*/
template <class Cleanup>
class GFScopeExit {
 public:
  explicit GFScopeExit(Cleanup cleanup)
      : cleanup_(cleanup), exceptions_(std::uncaught_exceptions()) {}
  ~GFScopeExit() { cleanup_(std::uncaught_exceptions() > exceptions_); }
  GFScopeExit(const GFScopeExit&) = delete;
  GFScopeExit& operator=(const GFScopeExit&) = delete;

 private:
  Cleanup cleanup_;
  int exceptions_;                        /* unwinds in flight when the scope began */
};

/* The six argument words of an event; texts and objects are passed as pointers. */
struct GFEventArgs {
  intptr_t words[6];
};

/* Receives every event of a control: the host's or a test's stand-in for the owner window
 * and its script. Answers the script's return code (0 when nothing handles the event). */
typedef intptr_t (*GFNotifyHook)(GFControl* control, int code, const GFEventArgs* args,
                                 void* data);

/* The run-time words of a control that the window side and the bindings keep: its window,
 * the event masks and argument words, the receiver of its events, the statement text lent
 * to SQL-preview and database-error scripts, and the change stamp of its row set. */
struct GFControlState {
  HWND window;                            /* NULL: not bound to a window */
  uint32_t mask_a;                        /* event mask words (all ones when attached) */
  uint32_t mask_b;
  GFEventArgs args;                       /* filled by the sender, cleared after the event */
  GFNotifyHook hook;                      /* NULL: events go nowhere and answer 0 */
  void* hook_data;
  WCHAR* sql_loan;                        /* statement lent while a script may read it */
  int32_t sql_loan_length;                /* its length in characters plus one */
  uint32_t change_stamp;                  /* increased by every retrieve and reset */
  VmObject* script_object;                /* the Gridform's own script object, whose Error
                                             event answers failures of the dot notation;
                                             NULL none (not a reference: it clears this
                                             when it dies) */
  struct GFWindowState* view;             /* window-side words (view/view.h); NULL unbound */
};

/* Registers control as live, bound to window (may be NULL), with both event masks all
 * ones and no hook. Registering again keeps the hook and updates the window. */
void gfAttachControl(GFControl* control, HWND window);
/* Forgets a control (before its record is freed): events of the control go nowhere from
 * then on, and the detach hook runs (the data layer's closes an open as-needed cursor
 * without events). */
void gfDetachControl(GFControl* control);
/* What a higher layer must do when a control is detached; one hook, installed by the
 * layer that owns the resources (the data layer, when the engine library loads). */
typedef void (*GFDetachHook)(GFControl* control);
void gfSetDetachHook(GFDetachHook hook);
/* The run-time words of a live control; a shared empty record (no window, masks 0) for one
 * that is not registered. Never NULL. */
GFControlState* gfControlState(GFControl* control);
/* Whether the control is registered as live. */
int gfControlAlive(const GFControl* control);
/* Installs the receiver of a registered control's events (NULL removes it). */
void gfSetNotifyHook(GFControl* control, GFNotifyHook hook, void* data);
/* Sets the two event masks of a registered control. */
void gfSetEventFlags(GFControl* control, uint32_t mask_a, uint32_t mask_b);
/* Whether a live control's script handles the event: its mask bit (GF_EVENTS, codes.h) is
 * set; 1 for an event without a mask bit; 0 for a control that is not live. */
int gfEventScripted(GFControl* control, int code);
/* The name of an event as the event list spells it ("GFN_RETRIEVESTART"), or NULL for a code
 * the list does not name. */
const char* gfEventName(int code);
/* Fires an event with the argument words already stored in the control's state: answers
 * the receiver's code and clears the words. When the control's window was destroyed while
 * the receiver ran, throws GFUnwind{GF_UNWIND_DESTROYED} instead of answering. */
intptr_t gfNotify(GFControl* control, int code);
/* Stores the argument words and fires the event when it is scripted; 0 when not. */
intptr_t gfNotifyWith(GFControl* control, int code, intptr_t w0, intptr_t w1, intptr_t w2,
                      intptr_t w3, intptr_t w4);
/* Throws GFUnwind{GF_UNWIND_DESTROYED} when window was a window and is not any longer. */
void gfCheckWindowAlive(HWND window);

#endif
