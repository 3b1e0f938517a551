/* blobtext.h - the text form of a blob, by which a blob travels in a string: "SXBLOB", then
 * two hexadecimal digits per byte, high digit first (written in upper case, read in either).
 * The script bindings and the host write and read blobs through it. */
#ifndef GF_API_BLOBTEXT_H
#define GF_API_BLOBTEXT_H

#include "qxgfe25.h"

/* The text of the length bytes at data: a NUL-ended text of 6 + 2 x length characters in
 * heap and group, or NULL when out of memory. */
WCHAR* gfBlobTextWrite(VM_HEAP heap, VM_GROUP group, const void* data, uint32_t length);
/* Writes the text of the length bytes at data in pieces as it is made, ASCII, without the
 * NUL: write(context, piece, count) takes each piece (at most 64 KB) and answers false to
 * stop. True when every piece was taken. */
[[nodiscard]] bool gfBlobTextWriteTo(const void* data, uint32_t length,
                                     bool (*write)(void* context, const char* piece, size_t count), void* context);
/* Writes blob text as its bytes arrive in pieces of any size: gfBlobTextBegin puts the
 * "SXBLOB", gfBlobTextPut the digits of count more bytes, gfBlobTextEnd what is left. The
 * text goes to write(context, piece, count) in pieces of at most 64 KB (write answers false
 * to stop); each answers false once a piece was refused. */
struct GFBlobTextWriter {
  bool (*write)(void* context, const char* piece, size_t count);
  void* context;
  size_t used;                            /* characters waiting in piece */
  bool ok;
  char piece[1 << 16];
};
void gfBlobTextBegin(GFBlobTextWriter* writer, bool (*write)(void* context, const char* piece, size_t count),
                     void* context);
[[nodiscard]] bool gfBlobTextPut(GFBlobTextWriter* writer, const void* bytes, size_t count);
[[nodiscard]] bool gfBlobTextEnd(GFBlobTextWriter* writer);
/* Reads a blob text into a new counted blob {unsigned 32-bit length; bytes} of heap (*blob):
 * 0; -5 for a text that is not a blob text (no "SXBLOB", no byte after it, an odd number of
 * digits or another character than a digit); -6 when out of memory. */
[[nodiscard]] int gfBlobTextRead(VM_HEAP heap, const WCHAR* text, void** blob);
#define GF_BLOB_NOT_TEXT (-5)             /* a text that is not a blob text */
#define GF_BLOB_NO_MEMORY (-6)            /* memory ran out making the blob or its text */

#endif
