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
  int code;                               /* GF_UNWIND_DESTROYED, or a message number */
  int event = 0;                          /* with GF_UNWIND_DESTROYED: the event code in
                                             which the control died (its window message
                                             answers -1), 0 when it died elsewhere */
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

#define GF_PROP_NAME u"gfprop"            /* property naming a child's owner or slot; on a
                                             control window, the virtual machine's owner */
#define GF_OWNER_EVENT_ID 10              /* the id events to that owner carry */

/* The run-time words of a control that the window side and the bindings keep: its window
 * and creation style, the event masks, argument words and return code, the receivers of
 * its events, the statement text lent to SQL-preview and database-error scripts, and the
 * change stamp of its row set. */
struct GFControlState {
  HWND window;                            /* NULL: not bound to a window */
  uint32_t style;                         /* the window's creation style (GF_WS_...) */
  uint32_t mask_a;                        /* event mask words (all ones when attached) */
  uint32_t mask_b;
  GFEventArgs args;                       /* filled by the sender, cleared after the event */
  int32_t rc;                             /* the owner's answer (gfSetRC); 0 after an event */
  VmObject* pending;                      /* script object made for the running event (one
                                             reference), released after it; NULL none */
  WCHAR* message_text;                    /* text of the running message-text event; NULL */
  GFNotifyHook hook;                      /* a host's or test's stand-in for the owner: when
                                             set it takes every event; NULL none */
  void* hook_data;
  GFNotifyHook callback;                  /* the callback of GFM_SETEVENTCALLBACK; NULL none */
  void* callback_data;
  WCHAR* sql_loan;                        /* statement lent while a script may read it */
  int32_t sql_loan_length;                /* its length in characters plus one: the slot's
                                             capacity */
  WCHAR* sql_loan_own;                    /* during an SQL preview, the lender's own block of
                                             the statement (the lender frees it; a longer
                                             replacement gets a block of its own); NULL while
                                             the loan may only be read (database error) */
  int32_t sql_preview_row;                /* 1-based row an update statement being previewed
                                             writes; 0 at all other times */
  int16_t sql_preview_buffer;             /* that row's buffer code */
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
GFDetachHook gfGetDetachHook(void);
/* The run-time words of a live control; a shared empty record (no window, masks 0) for one
 * that is not registered. Never NULL. */
GFControlState* gfControlState(GFControl* control);
/* The run-time words of a live control, or NULL when it is not registered (one lookup). */
GFControlState* gfLiveControlState(const GFControl* control);
/* Whether the control is registered as live. */
int gfControlAlive(const GFControl* control);
/* Calls visit for each control live when the walk starts that is still live when its turn
 * comes (visit may detach controls). */
void gfForEachLiveControl(void (*visit)(GFControl* control, void* data), void* data);

/*
** The registry of control records: every record the compiler or a loader hands out is
** marked made, and marked freed when its heap goes. What a caller hands back (gfFree,
** gfFreeControl, gfCreateWindow) is checked here before a byte of it is read, so a record
** freed twice, one never made or a stray pointer is refused. Guarded by a mutex:
** gfCompile may run on other threads than the window's.
*/
void gfRecordMade(const GFControl* control);
void gfRecordFreed(const GFControl* control);
int gfRecordLive(const GFControl* control);
/* Whether a live record is attached to a window (gfAttachControl with one; the window's
 * destruction detaches it): such a record is the window's to free. */
int gfRecordOwned(const GFControl* control);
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
/* Installs the callback of GFM_SETEVENTCALLBACK (NULL removes it). */
void gfSetEventCallback(GFControl* control, GFNotifyHook callback, void* data);

/*
** Fires an event with the argument words already stored in the control's state and answers
** the owner's return code (gfSetRC; a hook or callback answers by its return value too).
** The receiver: a hook when one is installed; during a query-mode switch only the
** callback; with creation style bit 31 the window under the control window's "gfprop"
** property, with id 10; otherwise the parent window, with the control window's id. A
** receiver window gets WM_COMMAND (code << 16 | id, the control window) unless the style
** has 0x400, which sends to the callback instead. No receiver: 0. Afterwards the words and
** the return code are 0 again and the pending object is released, on every way out.
** -1 for a control that is not live. A control that died in its event throws
** GFUnwind{GF_UNWIND_DESTROYED, code}, so that the window message or C-interface entry
** running ends at once (with -1); a control without a window outside any of its window
** messages answers -1 instead.
*/
intptr_t gfNotify(GFControl* control, int code);
/* The window procedure marks each message of a control as running for as long as the
 * scope lasts, so that gfNotify knows whether a control that died can unwind into one. */
struct GFMessageRunning {
  explicit GFMessageRunning(const GFControl* control);
  ~GFMessageRunning();
  GFMessageRunning(const GFMessageRunning&) = delete;
  GFMessageRunning& operator=(const GFMessageRunning&) = delete;
};
/* The message-text event: when mask A bit 0x2000 is set, fires 0x922 with message number
 * (at most 256 characters) in word 0, readable with gfGetMessageText while it is delivered;
 * answers the event's answer, 0 when not fired. */
intptr_t gfNotifyMessage(GFControl* control, int number);
/* Stores the argument words and fires the event when it is scripted; 0 when not. */
intptr_t gfNotifyWith(GFControl* control, int code, intptr_t w0, intptr_t w1, intptr_t w2,
                      intptr_t w3, intptr_t w4);
/* Throws GFUnwind{GF_UNWIND_DESTROYED} when window was a window and is not any longer. */
void gfCheckWindowAlive(HWND window);

#endif
