/* messages.cpp - the engine's numbered message texts: the string table registered with the
 * engine's module, gfLoadMessage, which loads a message and fills in its %s, %d and %ld
 * placeholders from the arguments, and the message box of a control's error. */
#include <stdarg.h>

#include "model/message_table.h"
#include "model/model.h"

/* The engine's module handle, registered with its string table when the first message is
 * loaded: a command that shows no message copies none of the table. */
static HINSTANCE engine_module() {
  static HINSTANCE module = [] {
    HINSTANCE m = qx_module_register(u"qxgfe25");
    qx_module_set_strings(m, gfMessageTable, gfMessageTableCount);
    return m;
  }();
  return module;
}

int gfLoadString(int number, WCHAR* buf, int max) {
  return LoadStringW(engine_module(), (UINT)number, buf, max);
}

void gfWipeText(WCHAR* text) {
  if (!text) return;
  for (volatile WCHAR* p = text; *p; p++) *p = 0;   /* volatile: the stores are not dropped */
}

bool gfIsOutOfMemoryText(const WCHAR* text) {
  WCHAR message[GF_MESSAGE_MAX + 1];
  return text && gfLoadString(GF_MSG_OUT_OF_MEMORY, message, GF_MESSAGE_MAX + 1) > 0 &&
         lstrcmpW(text, message) == 0;
}

int gfControlQuiet(const GFControl* control) {
  return (control->flags_b & GF_FB_QUIET) || (control->app && control->app->no_prompt);
}

static GFNoteHook note_hook;

void gfSetNoteHook(GFNoteHook hook) { note_hook = hook; }
GFNoteHook gfGetNoteHook(void) { return note_hook; }

void gfNote(GFControl* control, const WCHAR* text) {
  if (note_hook) note_hook(control, text);
}

static GFMessageBoxHook message_box_hook;

void gfSetMessageBoxHook(GFMessageBoxHook hook) { message_box_hook = hook; }
GFMessageBoxHook gfGetMessageBoxHook(void) { return message_box_hook; }

bool gfShowControlError(const GFControl* control, const WCHAR* text, int title_message) {
  if (gfControlQuiet(control)) return false;
  WCHAR title[GF_MESSAGE_MAX + 1];
  const WCHAR* shown = control->message_title;
  if (!shown) {
    if (gfLoadString(title_message, title, GF_MESSAGE_MAX + 1) == 0) title[0] = 0;
    shown = title;
  }
  if (message_box_hook) message_box_hook(control, text, shown);
  else MessageBoxW(nullptr, text, shown, MB_OK | MB_ICONEXCLAMATION);
  return true;
}

/*
** Loads message number (at most GF_MESSAGE_MAX characters) into a new text in heap and
** group and expands it: "%d" takes the next argument as a 16-bit signed integer, "%ld" as
** a 32-bit signed integer, "%s" as a UTF-16 text (NULL expands to nothing). Any other "%"
** sequence is copied as it stands and takes no argument. A missing message becomes
** "Message %d not in resource file." with its number. Message 14001 (out of memory)
** answers NULL at once so that nothing is allocated while memory is short.
*/
WCHAR* gfLoadMessage(VM_HEAP heap, VM_GROUP group, int number, ...) {
  if (number == GF_MSG_OUT_OF_MEMORY) return nullptr;
  WCHAR format[GF_MESSAGE_MAX + 1];
  if (gfLoadString(number, format, GF_MESSAGE_MAX + 1) == 0)
    qx_snprintfW(format, GF_MESSAGE_MAX + 1, u"Message %d not in resource file.", number);

  WCHAR* text = nullptr;
  int32_t capacity = 0, length = 0;
  WCHAR digits[16];
  va_list args;
  va_start(args, number);
  for (const WCHAR* p = format; *p; p++) {
    if (*p != u'%' || p[1] == 0) {
      gfTextAppendChar(heap, group, &text, &capacity, &length, *p);
    } else if (p[1] == u'd') {
      qx_snprintfW(digits, 16, u"%d", (int)(int16_t)va_arg(args, int));
      gfTextAppend(heap, group, &text, &capacity, &length, digits);
      p++;
    } else if (p[1] == u'l' && p[2] == u'd') {
      qx_snprintfW(digits, 16, u"%ld", (int32_t)va_arg(args, int32_t));
      gfTextAppend(heap, group, &text, &capacity, &length, digits);
      p += 2;
    } else if (p[1] == u's') {
      const WCHAR* s = va_arg(args, const WCHAR*);
      if (s) gfTextAppend(heap, group, &text, &capacity, &length, s);
      p++;
    } else {
      gfTextAppendChar(heap, group, &text, &capacity, &length, *p);  /* "%l?" and "%?" stay */
    }
  }
  va_end(args);
  if (!text) gfTextAppend(heap, group, &text, &capacity, &length, u"");
  if (gfTextFailed(capacity) || !text) {  /* never a message cut short */
    vm_mem_free(heap, text);
    return nullptr;
  }
  WCHAR* shrunk = (WCHAR*)vm_mem_realloc(heap, text, (size_t)(length + 1) * sizeof(WCHAR), group);
  return shrunk ? shrunk : text;
}
