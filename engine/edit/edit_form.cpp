/* edit_form.cpp - the edit form of compiled date and time display formats: the numeric form
 * a value takes while it is edited. */
#include "edit/edit.h"

/*
** Rewrites the codes of a compiled date and time display format into the numeric form
** used while a value is edited (names of months and days become numbers). The format is a
** zero-terminated run of 16-bit codes; code 23 opens a literal run that ends at code 24.
** Answers true when a code changed.
*/
int gfFormatToEditForm(int16_t* format) {
  if (!format) return 0;
  int changed = 0;
  for (int16_t* p = format; *p; p++) {
    int16_t code = *p, to = code;
    switch (code) {
      case 1: case 3: case 4: to = 2; break;
      case 5: case 7: case 8: to = 6; break;
      case 9: to = 10; break;
      case 11: case 13: case 14: to = 12; break;
      case 15: to = 16; break;
      case 17: to = 18; break;
      case 19: case 20: case 21: case 22: to = 32; break;
      case 23:                                          /* literal run: passed over */
        while (p[1] && p[1] != 24) p++;
        continue;
      case 26:                                          /* the code after 26 becomes 6 */
        if (p[1]) *++p = 6;
        continue;
      default: break;
    }
    if (to != code) {
      *p = to;
      changed = 1;
    }
  }
  return changed;
}

