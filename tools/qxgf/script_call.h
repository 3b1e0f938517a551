/* script_call.h - the window script's part of the virtual machine: calling a Gridform's
 * script methods (GF_<method>) with literal arguments read in the method's declared types,
 * printing what each call left (result, null bit, error, references), the restriction word
 * of the application, the second Gridforms a script makes to call methods on, the calls
 * played while an event is handled, and the end of an Update through the host's transaction. */
#ifndef QXGF_SCRIPT_CALL_H
#define QXGF_SCRIPT_CALL_H

#include <string>

#include "qxce.h"
#include "qxvm25.h"

/* Plays "call [NAME.]METHOD ARG..." (the words after the verb in rest): calls the method on
 * the script's Gridform (window) or on the Gridform NAME made by a gridform step, and prints
 * one line. False, with *why saying what did not read and nothing called, for an unknown
 * method or object, a wrong argument count or a literal that does not read as its type. */
bool qxgf_call_step(HWND window, const std::string& rest, std::string* why);
/* Keeps "call [NAME.]METHOD ARG..." (the words after "call" in rest) for the event code:
 * from now on, each time a Gridform of the script fires the event, the call is played on
 * window while the event is handled, after the event's line. False, with *why, and nothing
 * kept, when the call does not read as a call step. */
bool qxgf_call_on_event(HWND window, int code, const std::string& rest, std::string* why);
/* Plays the calls kept for the event code, in the order they were kept. The events that
 * those calls fire play no calls of their own. */
void qxgf_call_event(int code);
/* Plays "gridform NAME [FILE]": a second Gridform window of window's definition (or of the
 * definition FILE), without rows, hidden beside it in frame. False with *why when the name
 * is taken or does not read, or FILE does not compile. */
bool qxgf_gridform_step(HWND frame, HWND window, const std::string& name, const std::string& file,
                        std::string* why);
/* Plays "transaction NAME": a script transaction object, holding the host's transaction when
 * there is a connection (else none); call NAME.METHOD calls a method on it. */
bool qxgf_transaction_step(const std::string& name, std::string* why);
/* Plays "child NAME [OWNER.]CHILD": GetChild called on the script's Gridform (or on the
 * Gridform OWNER a gridform or child step made) for the object named CHILD, as a script
 * calls it with an object by reference; the line "child NAME: RESULT" is printed, and when
 * a child was handed its window is NAME to later call steps (the window goes with its
 * owner's). False with *why, nothing called, when the words do not read or NAME is taken. */
bool qxgf_child_step(HWND window, const std::string& name, const std::string& target, std::string* why);
/* Sets the application's restriction word the calls see. */
void qxgf_call_restrict(uint32_t bits);
/* The host's transaction, through which the script's Gridform works (NULL none): after a
 * call of its Update the host commits what was written (1) or rolls it back (a failure). */
void qxgf_call_set_transaction(VmTransaction* transaction);
/* Makes the script's Gridform object of a window (as the virtual machine makes a script's
 * Gridform), so that its mouse events carry the objects under the pointer. */
void qxgf_call_bind(HWND window);
/* The name of the drawing object a script object of an event stands for (as a script reads
 * its Name); empty when it does not read. */
std::string qxgf_script_object_name(VmObject* object);
/* The name of a Gridform window a gridform step made; NULL for any other window. */
const char* qxgf_call_window_name(HWND window);
/* Releases the script objects, the reference variables and the Gridforms the calls made,
 * forgets the calls kept for events and clears the restriction word. */
void qxgf_call_clear(void);

#endif
