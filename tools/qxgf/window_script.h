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

/* UTF-8 to UTF-16 and back at the script's edge (invalid input gives an empty text, NULL
 * an empty one). */
std::u16string qxgf_script_utf16(const std::string& utf8);
std::string qxgf_script_utf8(const WCHAR* text);
/* A text as the script's output shows it: UTF-8 in double quotes, a quote and a backslash
 * escaped with a backslash, TAB, line feed and carriage return as \t, \n and \r. */
std::string qxgf_script_quoted(const WCHAR* text);

/* The answer an answer step set for an event code, or fallback when none did. */
int qxgf_event_answer(int code, int fallback);
/* Forgets the answers of answer steps. */
void qxgf_event_answers_clear(void);

/* How many answers of dialog steps no dialog has taken yet. */
int qxgf_dialog_answers_left(void);
/* Drops the answers no dialog has taken. */
void qxgf_dialog_answers_clear(void);

#endif
