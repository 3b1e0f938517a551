/* qxrtc25.h - the rich-text library QXRTC25 as the Gridform engine meets it: the window
 * procedure of rich-text Gridform windows, the creation block the engine hands it, the
 * messages it accepts, and the record of what each window received (for tests). */
#ifndef QXRTC25_H
#define QXRTC25_H

#include "qxce.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The creation parameter of a rich-text window: allocated and filled by the engine in the
 * control's heap, read by the library while the window is created. Flags hold 1 or 0. */
typedef struct QxRichTextCreateBlock {
  uint32_t input_field_background;  /* colour of input fields */
  uint32_t horizontal_bar;          /* the window was asked with WS_HSCROLL */
  uint32_t vertical_bar;            /* the window was asked with WS_VSCROLL */
  uint32_t word_wrap, picture_frame, returns_visible, spaces_visible, tabs_visible;
  uint32_t input_fields_visible, input_field_names_visible;
  uint32_t ruler_bar, tab_bar, tool_bar, header_footer, popup_menu;
  const WCHAR* detail_text;         /* rich text of the detail band */
  const WCHAR* header_text;
  const WCHAR* footer_text;
  const WCHAR* initial_file;        /* a bare file name, or NULL */
  uint32_t background;              /* background colour */
  uint32_t pointer_text;            /* text word of the definition's pointer attribute; 0 */
  const void* column_fields;        /* first column input field of the settings, or NULL */
  const void* compute_fields;       /* first computed input field, or NULL */
  int16_t units_per_inch;           /* 1000 or 2540 */
  uint32_t version;                 /* 1 */
  uint32_t read_only;
} QxRichTextCreateBlock;

/* Messages of the library (wParam 0 unless said). */
#define RTC_PAGECOUNT 3010          /* answers the number of pages the text fills */
#define RTC_VALUES_MOVED 3051       /* rows of values were stored before the window existed */
#define RTC_PAGE 3055               /* answers the page (1-based) the view shows */
#define RTC_DEFINE_FIELD 3095       /* lParam: a QxRichTextField describing one input field */
#define RTC_FIELDS_DONE 3104        /* every input field is defined */
#define RTC_REFRESH 3106            /* show the input fields anew: sent once they are defined
                                       and after a field's format or value form changed */

/* One input field as message RTC_DEFINE_FIELD names it. */
typedef struct QxRichTextField {
  const WCHAR* name;
  const WCHAR* second_text;         /* text of the field's second attribute record */
  const WCHAR* unused[2];
  const WCHAR* first_text;          /* text of its first attribute record */
} QxRichTextField;

/* The window procedure of the class the engine registers for rich-text windows. */
QX_EXPORT LRESULT RTC_WndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
/* How often a live rich-text window received msg; -1 for no such window. */
QX_EXPORT int RTC_MessageCount(HWND window, UINT msg);
/* The name of its index-th input field (0-based, in definition order), or NULL. */
QX_EXPORT const WCHAR* RTC_FieldName(HWND window, int index);
/* A copy of its creation block; FALSE for no such window. */
QX_EXPORT BOOL RTC_CreationBlock(HWND window, QxRichTextCreateBlock* out);

#ifdef __cplusplus
}
#endif
#endif
