/* widetext.cpp - the growable UTF-16 text: the one buffer every page writer, the JavaScript
 * text and the text export append to. A growth that finds no memory marks the text failed. */
#include <cstdlib>
#include <cstring>

#include "html/html.h"

static const WCHAR empty_text[1] = {0};

void gfWideBufInit(GFWideText* buffer, VM_HEAP heap) {
  buffer->text = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
  buffer->heap = heap;
  buffer->failed = 0;
}

void gfWideBufFree(GFWideText* buffer) {
  if (buffer->heap) vm_mem_free(buffer->heap, buffer->text);
  else std::free(buffer->text);
  buffer->text = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
  buffer->failed = 0;
}

/* Grows the capacity to wanted characters; false (and the text failed) when there is no
 * memory or the size passes what a 32-bit count holds. */
static bool grow(GFWideText* buffer, int64_t wanted) {
  if (wanted > INT32_MAX / 2) {
    buffer->failed = 1;
    return false;
  }
  size_t bytes = (size_t)wanted * sizeof(WCHAR);
  void* block = buffer->heap ? vm_mem_realloc(buffer->heap, buffer->text, bytes, 0)
                             : std::realloc(buffer->text, bytes);
  if (!block) {
    buffer->failed = 1;
    return false;
  }
  buffer->text = (WCHAR*)block;
  buffer->capacity = (int32_t)wanted;
  return true;
}

int gfWideBufAppend(GFWideText* buffer, const WCHAR* text, int32_t n) {
  if (buffer->failed) return 0;
  if (!text || n <= 0) return 1;
  int64_t free_room = (int64_t)buffer->capacity - buffer->length;
  if (n >= free_room) {
    int64_t step = (int64_t)buffer->capacity * 25 / 100;
    if (step < 512) step = 512;
    if (!grow(buffer, (int64_t)buffer->capacity + step + n)) return 0;
  }
  std::memcpy(buffer->text + buffer->length, text, (size_t)n * sizeof(WCHAR));
  buffer->length += n;
  buffer->text[buffer->length] = 0;
  return 1;
}

int gfWideBufReserve(GFWideText* buffer, int64_t n) {
  if (buffer->failed) return 0;
  if (n <= 0 || n < (int64_t)buffer->capacity - buffer->length) return 1;
  int64_t wanted = (int64_t)buffer->length + n + 1;
  if (wanted > INT32_MAX / 2) return 0;   /* more than a text holds: left to the appends */
  size_t bytes = (size_t)wanted * sizeof(WCHAR);
  void* block = buffer->heap ? vm_mem_realloc(buffer->heap, buffer->text, bytes, 0)
                             : std::realloc(buffer->text, bytes);
  if (!block) return 0;                    /* an estimate that found no memory fails nothing */
  buffer->text = (WCHAR*)block;
  buffer->capacity = (int32_t)wanted;
  return 1;
}

int gfWideBufAppendText(GFWideText* buffer, const WCHAR* text) {
  if (!text) return buffer->failed ? 0 : 1;
  int32_t n = 0;
  while (text[n]) n++;
  return gfWideBufPut(buffer, text, n);
}

int gfWideBufAppendChar(GFWideText* buffer, WCHAR c) {
  if (buffer->failed) return 0;
  if ((int64_t)buffer->capacity - buffer->length <= 1 &&
      !grow(buffer, (int64_t)buffer->capacity + 501))
    return 0;
  buffer->text[buffer->length++] = c;
  buffer->text[buffer->length] = 0;
  return 1;
}

int gfWideBufAppendAscii(GFWideText* buffer, const char* text) {
  if (buffer->failed) return 0;
  if (!text) return 1;
  const size_t n = std::strlen(text);
  if (n == 0) return 1;
  if (n >= (size_t)INT32_MAX / 2) {
    buffer->failed = 1;
    return 0;
  }
  /* The same growth as gfWideBufAppend, then the bytes widened in place. */
  int64_t free_room = (int64_t)buffer->capacity - buffer->length;
  if ((int64_t)n >= free_room) {
    int64_t step = (int64_t)buffer->capacity * 25 / 100;
    if (step < 512) step = 512;
    if (!grow(buffer, (int64_t)buffer->capacity + step + (int64_t)n)) return 0;
  }
  WCHAR* to = buffer->text + buffer->length;
  for (size_t i = 0; i < n; i++) to[i] = (WCHAR)(unsigned char)text[i];
  buffer->length += (int32_t)n;
  buffer->text[buffer->length] = 0;
  return 1;
}

const WCHAR* gfWideBufText(const GFWideText* buffer) {
  return buffer->text ? buffer->text : empty_text;
}
