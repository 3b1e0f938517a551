/* mask_internal.h - what the edit-mask language (mask.cpp) gives the mask control
 * (mask_window.cpp): a mask read for a data kind, and the rules for showing, reading back
 * and typing under it. */
#ifndef VM_MASK_INTERNAL_H
#define VM_MASK_INTERNAL_H

#include <string>
#include <vector>

#include "qxvm25_mask.h"

/* A field of a date, time or datetime mask: y year, m month, d day, h hour, n minute,
 * s second, f fraction; its first place in the picture and its number of digits. */
struct MaskField {
  char16_t code;
  size_t start;
  size_t length;
};

/* A mask read for a data kind. Strings, dates and times are positional: the text always
 * has the picture's length, literals in place and a blank for each place not typed yet.
 * Numbers are typed freely and shown through the number format the mask is. */
struct MaskShape {
  int kind = VM_MASK_STRING;
  bool free = true;                       /* no mask: any text, or any number */
  std::u16string picture;                 /* positional: the empty text */
  std::u16string classes;                 /* positional: 0 for a literal, else the place's class */
  std::vector<MaskField> fields;          /* dates and times */
  std::u16string number_format;           /* numbers: the compiled mask */
  int whole_places = 0;                   /* numbers: digit places before the point */
  int fraction_places = 0;                /* numbers: digit places after it */
  bool number_kind() const { return kind == VM_MASK_NUMBER || kind == VM_MASK_DECIMAL; }
};

/* Reads a mask for a kind: VM_FORMAT_OK, or VM_FORMAT_INVALID with the kind's default. */
int vm_mask_read(const WCHAR* text, int kind, MaskShape* shape);
/* Whether the text keeps the picture's places (strings with a mask, dates and times). */
bool vm_mask_positional(const MaskShape& shape);
/* A value of the shape's kind shown under it (NULL: the empty text). */
std::u16string vm_mask_show(const MaskShape& shape, const void* value);
/* The value text of a shown text: see vm_mask_get_text. */
std::u16string vm_mask_value_text(const MaskShape& shape, const std::u16string& shown);
/* A value text shown under the mask; false when it is no value of the kind. */
bool vm_mask_show_value_text(const MaskShape& shape, const std::u16string& text, std::u16string* shown);
/* The ISO form of a date value for a kind (date, time with fraction, datetime). */
std::u16string vm_mask_iso_text(const VmDateTime& value, int kind);
/* The number a shown number text holds (its digits, sign and point); false when none. */
bool vm_mask_read_number(const std::u16string& text, double* out);
/* Whether a typed character fits a positional place of that class. */
bool vm_mask_fits_place(char16_t placeholder, char16_t c);
/* Whether the text a number control would hold after a keystroke stays within the mask. */
bool vm_mask_number_typed(const MaskShape& shape, const std::u16string& candidate);

/* Registers the class "SXEDIT25" unless it is (mask_window.cpp); vm_create_window calls it
 * before the first mask control is made. */
void vm_mask_register_class(void);

#endif
