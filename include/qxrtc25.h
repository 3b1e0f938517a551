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
  const struct QxRichTextCallbacks* callbacks;   /* the engine's, set before WM_CREATE reaches
                                                    the library */
} QxRichTextCreateBlock;

/* The library's instance of one window. The window property QX_RTC_PROPERTY holds a pointer
 * to a cell that points at it; the engine's procedure of the class hands every message to
 * proc, and to DefWindowProcW while there is none. */
#if QX_U_LITERALS
#define QX_RTC_PROPERTY u"RTC"
#else
#define QX_RTC_PROPERTY ((const WCHAR[]){'R', 'T', 'C', 0})
#endif
typedef struct QxRichTextInstance {
  WNDPROC proc;                     /* the library's procedure for the window */
} QxRichTextInstance;

/* ---- The engine's side: the records its callbacks fill and read ---------------------- */

/* Flags of a field's description. */
#define QX_RTF_ALIGNED 0x01         /* alignment attribute not 0 */
#define QX_RTF_TAB_ORDER 0x04       /* the column is in the tab order (columns only) */
#define QX_RTF_VISIBLE 0x20         /* visible attribute not 0 */
#define QX_RTF_LINE_REMOVE 0x40     /* an empty field's line goes */
#define QX_RTF_FIXED_WIDTH 0x80     /* the width is not sized to the value */
#define QX_RTF_MULTILINE 0x100      /* the value may take several lines */

/* A column input field, filled by gfrte_column. */
typedef struct QxRichTextColumn {
  const WCHAR* name;
  uint16_t flags;                   /* QX_RTF_* */
  uint16_t width;                   /* the width attribute's value */
  void* object;                     /* the column object */
  const WCHAR* format;              /* a copy of its compiled display format (the control's
                                       heap); left as it was when it has none */
} QxRichTextColumn;

/* A computed field, filled by gfrte_compute. */
typedef struct QxRichTextCompute {
  const WCHAR* name;
  const WCHAR* expression;          /* the text of its expression */
  uint16_t flags;                   /* QX_RTF_* but QX_RTF_TAB_ORDER */
  uint16_t width;
  void* object;                     /* the computed field object */
  const WCHAR* format;              /* as for a column */
} QxRichTextCompute;

/* Print settings, read with gfrte_print_info and partly written back. */
typedef struct QxRichTextPrintInfo {
  const WCHAR* print_text;          /* the page range to print; NULL all */
  const WCHAR* document_name;
  const WCHAR* printer_texts[2];    /* driver and device of the print job's printer */
  int32_t margins[4];               /* left, right, top, bottom */
  int16_t copies;
  int16_t page_selection;           /* 1 even pages, 2 odd pages */
  int16_t paper_size, paper_source, orientation;
  int32_t collate;                  /* 1 when copies are collated */
  int32_t printing_more;            /* 1 while more pages are being printed */
  int32_t prompt;                   /* 1 when the control prompts before printing */
  int32_t to_file;                  /* 1 when the control prints to a file (also the result) */
} QxRichTextPrintInfo;

typedef struct QxRichTextMargins {
  int32_t left, right, top, bottom;
} QxRichTextMargins;

/* The save area of gfrte_terminate_check and gfrte_terminate_save. */
#define QX_RTC_SAVE_AREA 44

/* The engine's callbacks (its gfrte_ exports, qxgfe25.h), handed to the library in the
 * creation block. Objects are the engine's records, opaque here; row numbers count from 1;
 * a text answered stays the engine's until the next call of the same callback for the
 * window. */
typedef struct QxRichTextCallbacks {
  void (*column)(HWND window, void* column, QxRichTextColumn* out);
  void (*compute)(HWND window, void* compute, QxRichTextCompute* out);
  void* (*next_column)(void* object);
  void* (*next_compute)(void* object);
  const WCHAR* (*column_name)(void* first, int column);
  int (*column_updateable)(void* first, int column);
  int (*check_gobcol_update)(void* column);
  int (*check_tblcol_compute)(HWND window, int column);
  const WCHAR* (*get_initial_value)(HWND window, int column);
  const WCHAR* (*format_column)(HWND window, const WCHAR* format, int column, int32_t row, uint32_t* out);
  const WCHAR* (*expr_compute)(HWND window, void* compute, int32_t row);
  int32_t (*insert_row)(HWND window, int32_t row);
  int (*delete_row)(HWND window, int32_t row);
  int (*update_inputfield)(HWND window, int32_t row, int column, const WCHAR* text, void* first, int fire, int reset);
  intptr_t (*notify)(HWND window, int code);
  int (*set_notifyarg)(HWND window, int index, intptr_t value);
  int (*set_notifyarg_gfo)(HWND window, int index, void* first, int column);
  int (*retrieve_as_required)(HWND window);
  int (*retrieve_pending)(HWND window);
  void (*set_units)(HWND window, int units);
  int32_t (*print_info)(HWND window, QxRichTextPrintInfo* out);
  void (*print_info_set)(HWND window, const QxRichTextPrintInfo* record);
  void (*print_info_set_margins)(HWND window, const QxRichTextMargins* margins);
  void (*print_preview_set)(HWND window, int flag);
  void (*printingmore_off)(HWND window);
  void (*print_cleanup)(HWND window);
  int (*terminate_check)(HWND window, void* save_area);
  void (*terminate_save)(HWND window, const void* save_area);
} QxRichTextCallbacks;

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
/* What a user does in a window, each through the engine's callbacks inside one guard
 * (terminate check, the work, check again, save): RTC_ERROR_ENDED when an engine error ended
 * the work (the guard's check answered 1). RTC_EditField types text (NULL: the column's
 * initial value) into the named field of a row and leaves it (fire: the item-changed event
 * may refuse it; reset: the item is emptied first): the update's answer, -1 for a field that
 * is not a column in the tab order or is computed. RTC_InsertRow and RTC_DeleteRow add and
 * remove a row. RTC_Notify fires event code with argument word 0 = value and word 1 the
 * script object of the named field (NULL: none). RTC_MoreRows continues a retrieve as needed.
 * RTC_Print reads the print settings into *seen, writes them back with the orientation
 * given, sets the margins given, previews, ends printing and cleans up: the settings'
 * result. */
#define RTC_ERROR_ENDED (-9)
QX_EXPORT int RTC_EditField(HWND window, int32_t row, const WCHAR* name, const WCHAR* text, int fire, int reset);
QX_EXPORT int32_t RTC_InsertRow(HWND window, int32_t row);
QX_EXPORT int RTC_DeleteRow(HWND window, int32_t row);
QX_EXPORT intptr_t RTC_Notify(HWND window, int code, intptr_t value, const WCHAR* field);
QX_EXPORT int RTC_MoreRows(HWND window);
QX_EXPORT int32_t RTC_Print(HWND window, QxRichTextPrintInfo* seen, int16_t orientation,
                            const QxRichTextMargins* margins);
/* The text the window shows for a row: its detail text with each field written in double
 * quotes replaced by the field's value; NULL for no such window. Valid until the next call. */
QX_EXPORT const WCHAR* RTC_RowText(HWND window, int32_t row);
/* The name of its index-th input field (0-based, in definition order), or NULL. */
QX_EXPORT const WCHAR* RTC_FieldName(HWND window, int index);
/* A copy of its creation block; FALSE for no such window. */
QX_EXPORT BOOL RTC_CreationBlock(HWND window, QxRichTextCreateBlock* out);

#ifdef __cplusplus
}
#endif
#endif
