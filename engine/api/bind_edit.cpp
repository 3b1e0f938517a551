/* bind_edit.cpp - the edit-control methods of a Gridform's script object: they ask the
 * window for the editor the user types into (GFM_GETEDITWINDOW) and drive it with the edit
 * control's own messages. Without a window or an editor the number methods answer -1,
 * CanUndo false and the text methods an empty text. Differences of selection positions are
 * taken in 16 bits, as the selection's words are. Their rows are in bind_table.cpp. */
#include <string>

#include "api/binding.h"
#include "model/codes.h"

namespace {

/* The editor of the run's Gridform, or NULL. */
HWND editor_of(VmBindRun& run) {
  HWND editor = (HWND)gfBindingSend(run, GFM_GETEDITWINDOW);
  return editor && IsWindow(editor) ? editor : nullptr;
}

struct Selection {
  int start, end;                         /* positions in the editor's text, 16 bits each */
};
Selection selection_of(HWND editor) {
  LRESULT words = SendMessageW(editor, EM_GETSEL, 0, 0);
  return {LOWORD(words), HIWORD(words)};
}
intptr_t length_of(Selection s) { return (int16_t)(s.end - s.start); }

/* Sends message to the editor after reading its selection; the selection's length. */
intptr_t after_selection(VmBindRun& run, UINT message) {
  HWND editor = editor_of(run);
  if (!editor) return GF_FAILED;
  Selection before = selection_of(editor);
  SendMessageW(editor, message, 0, 0);
  return length_of(before);
}

/* A text result: a copy in the call heap under the return group. */
intptr_t return_text(VmBindRun& run, const std::u16string& text) {
  vm_return_string(run.call, text.c_str(), run.null, 1);
  return 0;
}

}  // namespace

intptr_t gfBindEditClear(VmBindRun& run) { return after_selection(run, WM_CLEAR); }
intptr_t gfBindEditCopy(VmBindRun& run) { return after_selection(run, WM_COPY); }
intptr_t gfBindEditCut(VmBindRun& run) { return after_selection(run, WM_CUT); }

/* Paste: how far the selection's start moved, the length of what was pasted. */
intptr_t gfBindEditPaste(VmBindRun& run) {
  HWND editor = editor_of(run);
  if (!editor) return GF_FAILED;
  Selection before = selection_of(editor);
  SendMessageW(editor, WM_PASTE, 0, 0);
  return (int16_t)(selection_of(editor).start - before.start);
}

/* ReplaceText (string): the selection becomes the text, the editor is marked modified and
 * the Gridform repainted; the text's length. */
intptr_t gfBindEditReplaceText(VmBindRun& run) {
  const WCHAR* text = run.arg<const WCHAR*>(0);
  HWND editor = editor_of(run);
  if (!editor || !text) return GF_FAILED;
  SendMessageW(editor, EM_REPLACESEL, 0, (LPARAM)text);
  SendMessageW(editor, EM_SETMODIFY, 1, 0);
  InvalidateRect(gfBindingWindow(run), nullptr, TRUE);
  return (int16_t)lstrlenW(text);
}

/* Scroll (integer lines): a multi-line editor scrolls by lines; its first visible line
 * (0-based). A single-line editor is left alone: -1. */
intptr_t gfBindEditScroll(VmBindRun& run) {
  HWND editor = editor_of(run);
  if (!editor || !(GetWindowLongPtrW(editor, GWL_STYLE) & ES_MULTILINE)) return GF_FAILED;
  SendMessageW(editor, EM_LINESCROLL, 0, (LPARAM)run.arg<int16_t>(0));
  return SendMessageW(editor, EM_GETFIRSTVISIBLELINE, 0, 0);
}

/* SelectText (integer start from 1, integer length): the length of the selection made. */
intptr_t gfBindEditSelectText(VmBindRun& run) {
  HWND editor = editor_of(run);
  if (!editor) return GF_FAILED;
  int start = run.arg<int16_t>(0) - 1;
  SendMessageW(editor, EM_SETSEL, (WPARAM)(intptr_t)start, (LPARAM)(start + run.arg<int16_t>(1)));
  SendMessageW(editor, EM_SCROLLCARET, 0, 0);
  return length_of(selection_of(editor));
}

/* Undo: 1 when there was something to undo, else -1. */
intptr_t gfBindEditUndo(VmBindRun& run) {
  HWND editor = editor_of(run);
  if (!editor || !SendMessageW(editor, EM_CANUNDO, 0, 0)) return GF_FAILED;
  SendMessageW(editor, EM_UNDO, 0, 0);
  return 1;
}

intptr_t gfBindEditCanUndo(VmBindRun& run) {
  HWND editor = editor_of(run);
  return editor && SendMessageW(editor, EM_CANUNDO, 0, 0) ? 1 : 0;
}

/* LineCount: 0 for an empty text (the edit control counts one line there). */
intptr_t gfBindEditLineCount(VmBindRun& run) {
  HWND editor = editor_of(run);
  if (!editor) return GF_FAILED;
  if (SendMessageW(editor, WM_GETTEXTLENGTH, 0, 0) == 0) return 0;
  return SendMessageW(editor, EM_GETLINECOUNT, 0, 0);
}

/* Position and SelectedStart: the selection's start counted from 1. */
intptr_t gfBindEditSelectedStart(VmBindRun& run) {
  HWND editor = editor_of(run);
  return editor ? selection_of(editor).start + 1 : -1;
}

intptr_t gfBindEditSelectedLength(VmBindRun& run) {
  HWND editor = editor_of(run);
  return editor ? length_of(selection_of(editor)) : -1;
}

/* SelectedLine: the caret's line counted from 1. */
intptr_t gfBindEditSelectedLine(VmBindRun& run) {
  HWND editor = editor_of(run);
  return editor ? SendMessageW(editor, EM_LINEFROMCHAR, (WPARAM)-1, 0) + 1 : -1;
}

/* SelectedText: the selected characters of the editor's text. */
intptr_t gfBindEditSelectedText(VmBindRun& run) {
  HWND editor = editor_of(run);
  if (!editor) return return_text(run, u"");
  int length = GetWindowTextLengthW(editor);
  std::u16string text((size_t)(length > 0 ? length : 0) + 1, u'\0');
  int read = GetWindowTextW(editor, text.data(), length + 1);
  text.resize((size_t)(read > 0 ? read : 0));
  Selection s = selection_of(editor);
  size_t start = (size_t)s.start < text.size() ? (size_t)s.start : text.size();
  size_t end = (size_t)s.end < text.size() ? (size_t)s.end : text.size();
  return return_text(run, end > start ? text.substr(start, end - start) : u"");
}

/* TextLine: the caret's line. The selection collapses onto its start first (the line is
 * read around the caret) and stays so. */
intptr_t gfBindEditTextLine(VmBindRun& run) {
  HWND editor = editor_of(run);
  if (!editor) return return_text(run, u"");
  WPARAM at = (WPARAM)selection_of(editor).start;
  SendMessageW(editor, EM_SETSEL, at, (LPARAM)at);
  SendMessageW(editor, EM_SCROLLCARET, 0, 0);
  LRESULT length = SendMessageW(editor, EM_LINELENGTH, (WPARAM)-1, 0);
  if (length < 0) length = 0;
  if (length > 0xFFFE) length = 0xFFFE;   /* the buffer's first unit holds its size */
  std::u16string line((size_t)length + 1, u'\0');
  line[0] = (WCHAR)(length + 1);
  LRESULT copied = SendMessageW(editor, EM_GETLINE, (WPARAM)SendMessageW(editor, EM_LINEFROMCHAR, (WPARAM)-1, 0),
                                (LPARAM)line.data());
  line.resize(copied > 0 && copied <= length ? (size_t)copied : 0);
  SendMessageW(editor, EM_SETSEL, at, (LPARAM)at);
  SendMessageW(editor, EM_SCROLLCARET, 0, 0);
  return return_text(run, line);
}
