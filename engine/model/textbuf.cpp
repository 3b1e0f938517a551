/* textbuf.cpp - the growable text buffer in which syntax, Describe answers and generated
 * texts are assembled: {text, capacity, length} kept by the caller, grown in a heap. A
 * failed growth is kept in the capacity (GF_TEXT_FAILED) until the owner looks. */
#include <string.h>

#include "model/model.h"

/* Grows the buffer to new_capacity characters; on failure the text stays as it was and the
 * capacity becomes GF_TEXT_FAILED. */
static bool grow(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity,
                 int32_t new_capacity) {
  WCHAR* grown =
      (WCHAR*)vm_mem_realloc(heap, *text, (size_t)new_capacity * sizeof(WCHAR), group);
  if (!grown) {
    *capacity = GF_TEXT_FAILED;
    return false;
  }
  if (!*text) grown[0] = 0;
  *text = grown;
  *capacity = new_capacity;
  return true;
}

/*
** Appends string. When it does not fit in the free space (capacity - length), the
** capacity grows by max(512, capacity / 4) plus the string's length. A failed growth
** leaves the text unchanged and marks the buffer failed; a failed buffer takes nothing more.
*/
void gfTextAppendN(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity,
                   int32_t* length, const WCHAR* string, int32_t n) {
  if (gfTextFailed(*capacity)) return;
  if (n >= *capacity - *length) {
    int32_t step = *capacity * 25 / 100;
    if (step < 512) step = 512;
    if (!grow(heap, group, text, capacity, *capacity + step + n)) return;
  }
  memcpy(*text + *length, string, (size_t)n * sizeof(WCHAR));
  *length += n;
  (*text)[*length] = 0;
}

void gfTextAppend(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity, int32_t* length,
                  const WCHAR* string) {
  gfTextAppendN(heap, group, text, capacity, length, string, lstrlenW(string));
}

void gfTextAppendAlt(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity,
                     int32_t* length, const WCHAR* string) {
  gfTextAppend(heap, group, text, capacity, length, string);
}

/* Appends one character; grows by 501 characters when at most one place is free. */
void gfTextAppendChar(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity,
                      int32_t* length, WCHAR character) {
  if (gfTextFailed(*capacity)) return;
  if (*capacity - *length <= 1 && !grow(heap, group, text, capacity, *capacity + 501)) return;
  (*text)[(*length)++] = character;
  (*text)[*length] = 0;
}
