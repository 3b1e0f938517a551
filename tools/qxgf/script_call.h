/* script_call.h - the window script's part of the virtual machine: calling a Gridform's
 * script methods (GF_<method>) with literal arguments read in the method's declared types,
 * printing what each call left (result, null bit, error, references), the restriction word
 * of the application, and the second Gridforms a script makes to call methods on. */
#ifndef QXGF_SCRIPT_CALL_H
#define QXGF_SCRIPT_CALL_H

#include <string>

#include "qxce.h"

/* Plays "call [NAME.]METHOD ARG..." (the words after the verb in rest): calls the method on
 * the script's Gridform (window) or on the Gridform NAME made by a gridform step, and prints
 * one line. False, with *why saying what did not read and nothing called, for an unknown
 * method or object, a wrong argument count or a literal that does not read as its type. */
bool qxgf_call_step(HWND window, const std::string& rest, std::string* why);
/* Plays "gridform NAME": a second Gridform window of window's definition, without rows,
 * hidden beside it in frame. False with *why when the name is taken or does not read. */
bool qxgf_gridform_step(HWND frame, HWND window, const std::string& name, std::string* why);
/* Sets the application's restriction word the calls see. */
void qxgf_call_restrict(uint32_t bits);
/* The name of a Gridform window a gridform step made; NULL for any other window. */
const char* qxgf_call_window_name(HWND window);
/* Releases the script objects, the reference variables and the Gridforms the calls made,
 * and clears the restriction word. */
void qxgf_call_clear(void);

#endif
