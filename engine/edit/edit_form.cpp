/* edit_form.cpp - the edit form of compiled date and time display formats: the numeric form
 * a value takes while it is edited. */
#include "edit/edit.h"

/*
** Rewrites the codes of a compiled date and time display format into the numeric form
** used while a value is edited (names of months and days become numbers, the AM/PM marker a
** blank). The format is a zero-terminated run of 16-bit codes; VM_DF_LITERAL opens a literal
** run that ends at VM_DF_LITERAL_END. Answers true when a code changed.
*/
int gfFormatToEditForm(int16_t* format) {
  if (!format) return 0;
  int changed = 0;
  for (int16_t* p = format; *p; p++) {
    int16_t code = *p, to = code;
    switch (code) {
      case VM_DF_MONTH: case VM_DF_MONTH_ABBR: case VM_DF_MONTH_NAME: to = VM_DF_MONTH2; break;
      case VM_DF_DAY: case VM_DF_WDAY_ABBR: case VM_DF_WDAY_NAME: to = VM_DF_DAY2; break;
      case VM_DF_YEAR2: to = VM_DF_YEAR4; break;
      case VM_DF_HOUR: case VM_DF_HOUR12: case VM_DF_HOUR12_2: to = VM_DF_HOUR2; break;
      case VM_DF_MINUTE: to = VM_DF_MINUTE2; break;
      case VM_DF_SECOND: to = VM_DF_SECOND2; break;
      case VM_DF_AMPM: case VM_DF_AMPM_LOWER: case VM_DF_AP: case VM_DF_AP_LOWER:
        to = VM_DF_BLANK;
        break;
      case VM_DF_LITERAL:                               /* literal run: passed over */
        while (p[1] && p[1] != VM_DF_LITERAL_END) p++;
        continue;
      case VM_DF_FRACTION:                              /* the digit count after it becomes 6 */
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
