/* pg_copy.h - the PostgreSQL driver's reader of COPY ... TO STDOUT lines in text format,
 * kept apart from the driver (no libpq) so that it can be run on any bytes alone. */
#ifndef QX_VM_PG_COPY_H
#define QX_VM_PG_COPY_H

#include <cstddef>

/* Splits a COPY line of size bytes (fields apart by tabs, "\N" a null, backslash escapes,
 * a line break at its end or none) into columns values, unescaping in place: field[k]
 * points at the k-th value, ended by a zero where its tab or line end was, length[k] its
 * bytes; a null has field[k] NULL and length 0. line[size] must be writable (libpq puts a
 * zero there). false when the line has another number of fields than columns; field and
 * length then hold nothing of use. */
bool vm_pg_split_copy_line(char* line, int size, size_t columns, const char** field, int* length);

#endif
