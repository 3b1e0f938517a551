/* pg_copy.cpp - the COPY line splitter of the PostgreSQL driver (pg_copy.h). */
#include "pg_copy.h"

#include <cstring>

bool vm_pg_split_copy_line(char* line, int size, size_t columns, const char** field, int* length) {
  char* in = line;
  char* end = line + size;
  if (end > line && end[-1] == '\n') end--;
  if (!std::memchr(line, '\\', (size_t)(end - line))) {
    /* No escape and no null: the values are the line's own bytes between tabs. A tab
       written where the line ends (its line break, or the zero libpq puts after it)
       stops the last value's scan. */
    *end = '\t';
    for (size_t k = 0; k < columns; k++) {
      char* start = in;
      while (*in != '\t') in++;
      field[k] = start;
      length[k] = (int)(in - start);
      bool last = in == end;
      *in++ = 0;
      if (last) return k + 1 == columns;
    }
    return false;
  }
  for (size_t k = 0;; k++) {
    if (k == columns) return false;
    char* out = in;
    char* start = in;
    bool escaped = false;
    while (in < end && *in != '\t') {
      if (*in != '\\' || in + 1 == end) {
        *out++ = *in++;
        continue;
      }
      escaped = true;
      char c = in[1];
      in += 2;
      switch (c) {
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'v': *out++ = '\v'; break;
        case 'N': *out++ = 'N'; break;
        default: *out++ = c; break;   /* "\\" and any other escaped character */
      }
    }
    bool null = escaped && out - start == 1 && in - start == 2 && start[0] == 'N';
    bool last = in >= end;
    *out = 0;                           /* out <= in: the tab or line end, or before them */
    field[k] = null ? nullptr : start;
    length[k] = null ? 0 : (int)(out - start);
    if (last) return k + 1 == columns;
    in++;
  }
}
