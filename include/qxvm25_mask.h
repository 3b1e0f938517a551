/* qxvm25_mask.h - the edit-mask control of the script virtual machine QXVM25: the window
 * class "SXEDIT25", an edit that takes only what its mask allows, shows values under the
 * mask and can carry spin buttons. The mask language is written down in docs/masks.md. */
#ifndef QXVM25_MASK_H
#define QXVM25_MASK_H

#include "qxvm25.h"

#ifdef __cplusplus
extern "C" {
#endif

#if QX_U_LITERALS
#define VM_MASK_CLASS u"SXEDIT25"         /* made through vm_create_window */
#else
#define VM_MASK_CLASS ((const WCHAR[]){'S', 'X', 'E', 'D', 'I', 'T', '2', '5', 0})
#endif

/* Data kinds: what the mask edits, and the type of a value handed in. */
#define VM_MASK_STRING 1                  /* const WCHAR* */
#define VM_MASK_NUMBER 2                  /* const double* */
#define VM_MASK_DATE 3                    /* const VmDateTime* */
#define VM_MASK_TIME 4                    /* const VmDateTime* */
#define VM_MASK_DATETIME 5                /* const VmDateTime* */
#define VM_MASK_DECIMAL 6                 /* const VmDecimal* */

/* Alignment flags and option bits of the creation record. */
#define VM_MASK_CENTER 0x100
#define VM_MASK_RIGHT 0x200
#define VM_MASK_AUTOSKIP 0x1              /* filling the last place moves on (a Tab key) */
#define VM_MASK_SPIN 0x2                  /* spin buttons at the right end */
#define VM_MASK_READONLY 0x4              /* nothing is typed; spin buttons do nothing */
#define VM_MASK_CODETABLE 0x8             /* the spin buttons step through the values list */

/* The creation record (the creation parameter of vm_create_window), ten words. */
typedef struct VmMaskCreate {
  VM_HEAP heap;                           /* where the texts answered are made */
  uintptr_t group;                        /* their memory group */
  uintptr_t alignment;                    /* VM_MASK_RIGHT, VM_MASK_CENTER or 0 */
  const WCHAR* mask;                      /* the mask; NULL or empty: the kind's default */
  intptr_t kind;                          /* VM_MASK_STRING .. VM_MASK_DECIMAL */
  const WCHAR* text;                      /* the first text, as vm_mask_set_text takes it */
  const WCHAR* spin_range;                /* "low~high" for numbers; NULL none */
  intptr_t spin_increment;                /* the step of a spin; 0 means 1 */
  const WCHAR* values;                    /* the values list "display\tdata/..."; NULL none */
  uintptr_t options;                      /* VM_MASK_AUTOSKIP ... VM_MASK_CODETABLE */
} VmMaskCreate;

/* Every call answers -1 (or NULL) for a window that is no mask control. */

/* Gives the control a new mask for a data kind: 0; 2 when the mask is invalid for the kind
 * (the kind's default mask is used then). The text is read again under the new mask. */
QX_EXPORT int vm_mask_set_format(HWND window, const WCHAR* mask, int kind);
/* Shows a value of the control's kind under its mask (NULL: null, an empty control) and
 * clears the modified flag: 0. */
QX_EXPORT int vm_mask_set_value(HWND window, const void* value);
/* What the control holds, a new text in heap and group: the value text when it reads as a
 * value (the characters typed into a string mask, a number text, the ISO form of a date,
 * time or datetime, the data text of a values entry, "" when empty), else the text shown
 * as it stands (a date typed half-way). NULL when memory runs out. */
QX_EXPORT WCHAR* vm_mask_get_text(HWND window, VM_HEAP heap, VM_GROUP group);
/* Puts a text into the control: a value text as vm_mask_get_text gives it is shown under
 * the mask, any other text placed as it stands. Clears the modified flag: 0. */
QX_EXPORT int vm_mask_set_text(HWND window, const WCHAR* text);
/* A value of the control's kind as the mask shows it, a new text in heap and group ("" for
 * NULL); the control itself is not changed. NULL when memory runs out. */
QX_EXPORT WCHAR* vm_mask_format_value(HWND window, const void* value, VM_HEAP heap, VM_GROUP group);
/* A value of a kind as a mask shows it without a control: what vm_mask_format_value answers
 * for a control of that mask and kind given the values list (NULL none) and the edit-style
 * word of vm_mask_set_spin (bit 0x8000000: the display text of the value's entry). A new text
 * in heap and group; NULL when memory runs out. */
QX_EXPORT WCHAR* vm_mask_format_text(const WCHAR* mask, int kind, const WCHAR* values, uint32_t word,
                                     const void* value, VM_HEAP heap, VM_GROUP group);

/* Spin settings: the range "low~high" (NULL none), the step (0: 1), the values list, and
 * the edit-style word whose bit 0x8000000 makes the buttons step through the values list
 * and bit 0x10000000 makes the control read-only: 0. */
QX_EXPORT int vm_mask_set_spin(HWND window, const WCHAR* range, int increment, const WCHAR* values,
                               uint32_t word);
QX_EXPORT int vm_mask_spin_on(HWND window);
QX_EXPORT int vm_mask_spin_off(HWND window);
/* The width in pixels of the spin buttons in a rectangle of that height. */
QX_EXPORT int vm_mask_spin_width(HWND window, const RECT* rect);
/* The colour behind the spin buttons; 0: the system's button face. */
QX_EXPORT int vm_mask_set_spin_brush(HWND window, COLORREF color);
/* Draws the two spin buttons (up over down) into rect of a device context. */
QX_EXPORT int vm_mask_draw_spin(HWND window, HDC dc, const RECT* rect);
/* Lays out a shown control with spin buttons: its text keeps clear of the buttons at its
 * right end, and it is repainted: 0. */
QX_EXPORT int vm_op6162(HWND window);

#ifdef __cplusplus
}
#endif
#endif
