/* window_script.h - the steps of a window script (docs/window-script.md): one line read
 * whole and played on a headless Gridform window. Shared by the host's window verb and the
 * window-script fuzz target. */
#ifndef QXGF_WINDOW_SCRIPT_H
#define QXGF_WINDOW_SCRIPT_H

#include <string>

#include "qxce.h"

/* Plays one line of a window script on window (a child of frame). True when it played or
 * was blank or a comment; false, with *why saying what did not read and nothing played,
 * when the verb is unknown or its words are missing, malformed or followed by more. */
bool qxgf_play_step(HWND frame, HWND window, const std::string& line, std::string* why);

/* The answer an answer step set for an event code, or fallback when none did. */
int qxgf_event_answer(int code, int fallback);
/* Forgets the answers of answer steps. */
void qxgf_event_answers_clear(void);

/* How many answers of dialog steps no dialog has taken yet. */
int qxgf_dialog_answers_left(void);
/* Drops the answers no dialog has taken. */
void qxgf_dialog_answers_clear(void);

#endif
