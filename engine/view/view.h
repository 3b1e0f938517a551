/* view.h - what window, layout and painting offer the layers above them: library start-up
 * and the window classes, the Gridform window (creation, window procedure, private
 * messages, input handlers, painting, destruction) and the seams that higher layers fill.
 * The unit conversions and border insets they build on are in model/model.h. */
#ifndef GF_VIEW_VIEW_H
#define GF_VIEW_VIEW_H

#include "model/events.h"
#include "model/model.h"
#include "qxvm25_window.h"
#include "view/layout.h"

/* ---- Library start-up and window classes -------------------------------------------------- */

#define GF_RICHTEXT_LIBRARY u"qxrtc25.dll"
#define GF_SPLIT_CURSOR 4                 /* cursor resource of the split bar */
#define GF_MARGIN_CURSOR_ACROSS GF_GRID_RESIZE_CURSOR /* preview markers of the left and right margins */
#define GF_MARGIN_CURSOR_DOWN 5           /* preview markers of the top and bottom margins */
#define GF_GRID_RESIZE_CURSOR 3           /* cursor resource of a grid column border */

/* Library-wide state, set at attach and on the window thread. */
struct GFLibraryState {
  HINSTANCE module;                       /* every class and window of the engine uses it */
  ATOM prop_atom;                         /* atom of "gfprop" */
  WCHAR decimal;                          /* first character of intl sDecimal; '.' */
  HBRUSH corner_brush;                    /* corner filler brush; NULL until first use */
  int32_t mouse_x, mouse_y;               /* client point of the last mouse message (signed) */
  int32_t attached;                       /* 1 between attach and detach */
};
extern GFLibraryState gfLibrary;

/* The view's part of the library's attach (DllMain, engine/api/wiring.cpp): the classes,
 * the module, the row focus bitmap, the decimal separator. Detach runs gfUnregisterClasses. */
int GF_LibMain(HINSTANCE module);
/* Installs the view's page functions, repaints, relayout and group-break source in the
 * layers below (once). */
void gfInstallViewSeams(void);
/* LOOKUPDISPLAY() of expressions: an item's display text (paint_styles.cpp). */
void gfInstallLookupDisplaySeam(void);
int gfRegisterClasses(HINSTANCE module);
int gfUnregisterClasses(void);
/* Reads the decimal separator of the regional settings (first character; '.'). */
WCHAR gfReadDecimalSeparator(void);

/* The window procedures of the list box and static classes belong to the editing layer,
 * that of the rich-text class to the bindings; each installs its own (a NULL procedure
 * leaves that class's as it is). Until then a window of that class has the default
 * behaviour. */
void gfSetClassProcs(WNDPROC listbox, WNDPROC statics, WNDPROC richtext);
/* The procedures passed on to now (NULL: none installed). */
void gfGetClassProcs(WNDPROC* listbox, WNDPROC* statics, WNDPROC* richtext);

/* ---- The window-side words of a control --------------------------------------------------- */

/* State flags (GFControl.state) kept at the end of creation: all but mouse capture and cell
 * selection in progress. */
inline constexpr uint32_t GF_ST_CREATE_MASK = ~(GF_ST_CAPTURED | GF_ST_SELECTING);

/* Timer ids of a Gridform window. */
#define GF_TIMER_GRIDFORM 1               /* the timer interval of the definition */
#define GF_TIMER_AUTOSCROLL 2             /* 100 ms while the mouse is captured */
#define GF_TIMER_ANIMATION 100            /* 100 + animation index */
#define GF_TIMER_MAX_INTERVAL 60000

/* Child ids of the split-pane children. */
enum GFSplitChild {
  GF_CHILD_LEFT_BAR = 0,                  /* id 1: left-pane horizontal scroll bar */
  GF_CHILD_RIGHT_BAR = 1,                 /* id 2: right-pane horizontal scroll bar */
  GF_CHILD_VERT_BAR = 2,                  /* id 3: vertical scroll bar (with WS_VSCROLL) */
  GF_CHILD_SPLIT_BAR = 3,                 /* id 4: the split bar */
  GF_CHILD_CORNER = 4,                    /* id 5: corner filler (with WS_VSCROLL) */
  GF_SPLIT_CHILDREN = 5
};

/* Where the window-side words of a control live: one record in the control's heap, made
 * when the window binds the control and freed with the heap. */
struct GFWindowState {
  HWND window;                            /* the control's own window */
  uint32_t style;                         /* window style taken at creation */
  WCHAR decimal;                          /* decimal separator read at creation */
  int16_t last_syschar;                   /* character of the running system-key event; 0 */
  int32_t clicked_row;                    /* 1-based row of the last click; 0 none; -1 reset */
  GFObject* clicked_object;
  int16_t hit_kind;                       /* 0, 10 row edge, 11..14 preview margin, handles */
  int16_t split_position;                 /* x where the right pane begins; 0 none */
  int16_t split_drag_x;                   /* x of the XOR line of a split drag; -1 none */
  GFObject* pressed_button;               /* button held down, and its 0-based row */
  int32_t pressed_row;
  GFObject* clicked_button;               /* set by the button actions; its 0-based row */
  int32_t clicked_button_row;
  int16_t drag_kind;                      /* hit kind of the seam's drag in progress; 0 none */
  struct GFObjectDrag* object_drag;       /* an object moved or sized (edit layer); NULL */
  int32_t resize_row;                     /* the row whose bottom edge is dragged; -1 none */
  int16_t resize_start_y, resize_last_y;  /* its press and the line last drawn (pixels) */
  uint8_t resize_line_drawn;              /* the line is on the screen */
  uint8_t rows_anchored;                  /* the detail objects follow their row's bottom */
  HWND split_children[GF_SPLIT_CHILDREN];
  HCURSOR split_cursor;
  HCURSOR grid_cursor;                    /* the column-resize pointer; NULL until first needed */
  UINT_PTR autoscroll_timer;              /* GF_TIMER_AUTOSCROLL while running; 0 none */
  int32_t gridform_timer;                 /* 1 while timer 1 runs */
  DWORD last_tick;                        /* tick of the last Gridform timer run */
  UINT_PTR message_timer;                 /* the one-shot message timer's id; 0 none */
  HWND page_tip;                          /* preview: the page number shown while the thumb
                                             is dragged; NULL none */
  int32_t client_width, client_height;    /* of the last size change */
  HWND editor_window;                     /* the current cell editor; NULL none */
  RECT editor_rect;                       /* where it was last placed; left, top -1: not */
  struct GFEditorSlot* editor_slots;      /* the cell editors (edit/editor.h); NULL none */
  int16_t editor_slot_count;
  HWND criteria_editors[3];               /* query mode: criteria edit (id 9), sort-row
                                             display (id 7) and its list; NULL until made */
  int16_t row_focus_mode;                 /* GF_ROWFOCUS_*: 0 off, 1 focus rectangle, 2 the
                                             built-in bitmap, 3 the caller's bitmap */
  HBITMAP row_focus_bitmap;               /* mode 2: owned by the control; mode 3: the caller's */
  int32_t row_focus_offset;               /* x in the low, y in the high half (signed) */
  int16_t row_focus_height, row_focus_width;  /* of the bitmap; 0 without one */
  HGDIOBJ cached_object;                  /* a GDI object deleted at destruction */
  HBITMAP crosstab_picture;               /* a crosstab retrieve's copy of the client area,
                                             painted in place of the rows while the rows
                                             come (gfCrosstabSnapshot); NULL none */
  HICON minimize_icon;
  WCHAR* default_formats[4];              /* compiled: number, datetime, date, time */
  int32_t app_number;                     /* the application context's number */
};

/* The window-side words of a control bound to a window, or NULL. */
GFWindowState* gfWindowState(GFControl* control);
/* The control of a Gridform window (window word 0) when it is live, else NULL. */
GFControl* gfWindowControl(HWND window);
/* gfWindowControl for a window the caller found to exist just now, with nothing run since:
 * the window manager is not asked again. */
GFControl* gfLiveWindowControl(HWND window);
/* Whether control is still live and bound to window, a window that still exists: asked of
 * the registry of live controls and the window manager, never of the record's memory. */
int gfStillBound(GFControl* control, HWND window);

/* ---- Creation, painting, destruction ------------------------------------------------------ */

/* gfCreateWindow, gfCreateWindowEx, gfFree, gfWinProc, gfSendMessage and gfPaintDC are the
 * engine's exports (qxgfe25.h). */

/* Sees every message gfSendMessage sends, with its words, before the window gets it: tests
 * install one to catch what a binding sends. gfSetSendObserver installs observer (NULL, the
 * default, observes nothing) and answers the one it replaces. */
using GFSendObserver = void (*)(HWND window, UINT msg, WPARAM wp, LPARAM lp);
GFSendObserver gfSetSendObserver(GFSendObserver observer);

/* WM_CREATE: binds the record to the window under the error-recovery scope. 0 bound; -1 when
 * creation failed (everything made is undone and the platform destroys the window); the
 * default procedure's answer when the named definition could not be loaded. */
LRESULT gfOnCreate(HWND window, const CREATESTRUCTW* create);
void gfOnDestroy(GFControl* control);
/* The window of a rich-text record: a window of the rich-text library's class made with the
 * record's creation block (the bars asked for travel in the block, not as window styles);
 * the record is then bound and hands its input fields to the library. NULL without the
 * library, in callback mode, or when the window cannot be made (nothing stays bound). */
HWND gfCreateRichTextWindow(DWORD ex_style, int extended, LPCWSTR name, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU id, GFControl* control);
void gfUpdateScrollChildren(GFControl* control);
int gfPaint(GFControl* control, HDC dc, const RECT* rect);
/* Fills rect with the background the window shows on target: the control's colour, the
 * face colour around the preview's sheet. */
int gfFillBackground(GFControl* control, const GFOutputTarget* target, HDC dc, const RECT* rect);
/* take 1: updates the window and keeps a copy of its client area, which paints in place of
 * the rows of a crosstab Gridform until take 0 deletes it (a copy kept before goes first;
 * an empty client area or a bitmap that cannot be made keeps none). */
void gfCrosstabSnapshot(GFControl* control, int take);
/* The colour the background is filled with (the system window colour until colours are
 * resolved by the painting layer). */
COLORREF gfBackgroundColor(GFControl* control);

/* Loads a definition that a window names as library(object) into a new control record;
 * installed by the persistence layer. library is a bare library name (never a path). */
typedef GFControl* (*GFDefinitionLoader)(const WCHAR* library, const WCHAR* object,
                                         const VmAppContext* app);
void gfSetDefinitionLoader(GFDefinitionLoader loader);
GFDefinitionLoader gfGetDefinitionLoader(void);
/* Splits a window name "library(object)" into its parts: the library's file name ("gfo" is
 * "qxgfo25.dll", "typ" "qxvm25.dll", another bare name gets ".dll") and the object name
 * (empty without parentheses). 0 when the name is no bare library name: empty, a path
 * (separators, a drive, ".."), or unbalanced parentheses. */
int gfSplitWindowName(const WCHAR* name, WCHAR* library, int library_size, WCHAR* object,
                      int object_size);
/* What the editing layer does for a new window that has rows: place the editor on the
 * first cell. May unwind; creation then fails. */
typedef void (*GFEditorPlaceHook)(GFControl* control);
void gfSetEditorPlaceHook(GFEditorPlaceHook hook);
/* The hook installed now (NULL none), so that who replaces it can put it back. */
GFEditorPlaceHook gfGetEditorPlaceHook(void);
/* Runs the hook: the editor goes to the first cell (a window that got its first rows). */
void gfPlaceEditorOnFirstCell(GFControl* control);

/*
** The services the window calls that belong to code built apart from it: printing, button
** actions, and the drags that the mouse
** starts. The code that provides one installs it here (gfSetWindowSeam); an entry left NULL
** gives the least answer, written beside it.
*/
struct GFWindowSeam {
  /* Prints (the words of GFM_PRINT): 0 or -1; the rich-text style answers its printer
   * device context. NULL: -1, nothing can be printed. */
  intptr_t (*print)(GFControl* control, WPARAM wp, LPARAM lp);
  /* Runs the print dialog: 1 when the user chose to print. NULL: 1, as a headless dialog
   * is answered OK. */
  int (*print_dialog)(GFControl* control, HWND window);
  /* Cancels the running print: 1, or -1 when none runs. NULL: -1. */
  int (*print_cancel)(GFControl* control);
    /* Runs the action of a button object pressed in a row (0-based). NULL: no action. */
  void (*button_action)(GFControl* control, GFObject* button, int32_t row);
  /* A drag that the left button starts at a hit kind (10 row edge, 11..14 preview margin,
   * other handles an object drag), tracked by the mouse and ended by the button up (phase
   * 0 begin, 1 track, 2 end). NULL: no such drag starts. */
  void (*drag)(GFControl* control, int kind, int phase, int x, int y);
  /* The cell editors. editors_create makes (or makes again) the editor of every column
   * object once the object index is built; editors_free lets them go with the window.
   * NULL: the control has no cell editors. */
  void (*editors_create)(GFControl* control);
  void (*editors_free)(GFControl* control);
  /* The focus frame of a cell: cell_focus_invalidate erases the frame of the cell at a
   * 0-based row and tab index, cell_focus_draw draws the current cell's on dc (clipped to
   * the detail band) for the target the paint draws for. NULL: no frame. */
  void (*cell_focus_invalidate)(GFControl* control, int32_t row, int tab);
  void (*cell_focus_draw)(GFControl* control, HDC dc, const GFOutputTarget* target);
  /* Places the cell editor over the current cell for the paint about to run. NULL: none. */
  void (*editor_show)(GFControl* control, struct GFPaintContext* paint);
  /* Moves the current cell to a 0-based row and tab index, accepting the pending text and
   * firing the focus events. NULL: the row focus moves (refusably), then the tab index. */
  void (*move_current_cell)(GFControl* control, int32_t row, int16_t item);
  /* WM_COMMAND from a child window (editor notifications): its answer. NULL: 0. */
  LRESULT (*editor_command)(GFControl* control, HWND child, int id, int code);
  /* The colours of an editor or its list (kind 1 edit, 2 list box, 6 static) set on dc, and
   * the brush it paints its background with; NULL: the child's own. */
  HBRUSH (*editor_colors)(GFControl* control, HWND child, HDC dc, int kind);
  /* A click at (x, y) on the current cell, after it became current, or a key's step
   * (GF_STEP_*): a check box toggles, radio buttons choose, a drop-down opens or closes (a
   * point outside the cell closes it). 1 when the item's value changed. NULL: 0. */
  int (*style_click)(GFControl* control, int x, int y);
  /* The focus leaves for next: the current cell's open drop-down closes, unless next is
   * that drop-down's own list (1: the focus stays with the control). NULL: 0. */
  int (*close_dropdown)(GFControl* control, HWND next);
  /* The edit-style word a cell of a 0-based row paints with in query mode (criteria cells
   * as plain edits, the query-sort row as a list). NULL: the object's own word. */
  uint32_t (*paint_edit_flags)(GFControl* control, int32_t row, int column,
                               const struct GFColumnObject* object);
  /* GFM_NAMEINCHAIN: 1 when this drop-down Gridform child or one up its chain was loaded by
   * the name. NULL: 0. */
  int (*name_in_chain)(GFControl* control, const WCHAR* name);
  /* After the control retrieved or got its only row: its drop-down Gridform children that
   * need rows retrieve them. NULL: nothing. */
  void (*dropdowns_retrieve)(GFControl* control);
  /* The text a drop-down Gridform cell of a 0-based row shows, into buffer (size
   * characters); 1 when the column object has that style and the text was written. NULL: 0. */
  int (*dropdown_text)(GFControl* control, WCHAR* buffer, int32_t size, int32_t row,
                       const struct GFColumnObject* object);
  /* The window of a column object's drop-down Gridform child (GFM_GETCHILD). NULL: none,
   * also for a column of another edit style. */
  HWND (*dropdown_window)(GFControl* control, const struct GFColumnObject* object);
  /* GFM_GETEDITWINDOW: the window the script's edit-control methods drive (the cell editor,
   * or the current column's editor when it takes typed text). NULL: none (0). */
  HWND (*edit_window)(GFControl* control);
  /* GFM_AUTOMATION: runs the automation command of wParam from the profile file (the
   * command's answer, 0 or negative). NULL: -1. */
  intptr_t (*automation)(GFControl* control, int command);
  /* The print preview, installed by printing; NULL: no preview page is laid out, clipped or
   * drawn, and no margin is hit. preview_layout lays the page out (sheet, margins, rulers,
   * rows per page, the fitting zoom) for the client size now stored; preview_band_clip sets
   * a band's rectangle and clip regions (kind 1 header, 2 footer, 3 detail, 4 foreground,
   * other background); preview_rulers paints the sheet, margin box, rulers and markers;
   * preview_hit_test answers the cursor at a point and stores the pointer kind (11 to 14 a
   * margin marker, else 0); preview_drag begins (phase 0), tracks (1) and ends (2) the drag
   * of a margin marker. */
  void (*preview_layout)(GFControl* control);
  void (*preview_band_clip)(GFControl* control, int kind, GFBand* band);
  void (*preview_rulers)(GFControl* control, struct GFPaintContext* paint);
  HCURSOR (*preview_hit_test)(GFControl* control, int x, int y);
  void (*preview_drag)(GFControl* control, int phase, int x, int y);
  /* Text on paper, installed by printing. paper_text draws text broken into lines by the
   * engine (DrawText's flags; DT_CALCRECT only measures) and answers the height used;
   * paper_text_height answers the height an object of automatic height needs for a
   * 0-based row, measured with its printer font on dc (NULL: the running job's printer), or
   * -1 without a printer. NULL: DrawText wraps and measures. */
  int32_t (*paper_text)(HDC dc, const WCHAR* text, int32_t length, const RECT* box, UINT flags);
  int32_t (*paper_text_height)(GFControl* control, GFObject* object, HDC dc, int32_t row);
  /* A line of one pixel in colour on a printer's device context, drawn with the printer's
   * own line call (grid lines on paper). NULL: drawn as on the screen. */
  void (*printer_line)(GFControl* control, HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       COLORREF colour);
  /* The mask control of an edit-mask column object's editor slot, which shows values under
   * the mask and draws spin buttons. NULL: none (the cell shows its display format). */
  HWND (*mask_editor)(GFControl* control, const struct GFColumnObject* object);
  /* GFM_SAVEAS: Save As of the rows to file (NULL: the user is asked) in the type of wParam
   * (negative: with headings); the row count or a negative failure. NULL: -1. */
  intptr_t (*save_as)(GFControl* control, const WCHAR* file, int type);
  /* GFM_IMPORT: imports by the request (NULL: the user is asked for a file); the rows
   * imported or a negative failure. NULL: -1. */
  intptr_t (*import_rows)(GFControl* control, const void* request);
  /* The script object that a mouse event hands its script for a drawing object (NULL: the
   * Gridform itself) with its column number (0 for other objects), one reference that the
   * event releases; NULL when the control has no script object. NULL: none is made. */
  VmObject* (*script_object)(GFControl* control, GFObject* object, int column);
};
/* Band kinds of preview_band_clip. */
enum { GF_PREVIEW_HEADER = 1, GF_PREVIEW_FOOTER = 2, GF_PREVIEW_DETAIL = 3, GF_PREVIEW_FOREGROUND = 4,
       GF_PREVIEW_BACKGROUND = 5 };
/* The steps a key hands to style_click in place of a point. */
#define GF_STEP_PREVIOUS (-1)             /* (-1, -1): the previous radio button; a check box toggles */
#define GF_STEP_NEXT (-2)                 /* (-2, -2): the next radio button */
#define GF_STEP_ENTRY (-3)                /* (-3, k): radio button k, chosen by its mnemonic */
void gfSetWindowSeam(const GFWindowSeam* seam);
const GFWindowSeam* gfGetWindowSeam(void);
/* Recomputes the ranges, pages and positions of both scroll directions, chooses row or
 * pixel-scroll mode, shows or hides the bars and places the child bars. Returns at once in
 * callback mode and when called from inside itself. */
void gfUpdateScrollBars(GFControl* control);

/* The receivers of events that GFM_SETEVENTCALLBACK may install: a receiver record is
 * registered by the code that owns it and unregistered before it goes; the message takes
 * only a registered one. */
void gfRegisterEventCallback(const struct GFEventCallback* callback);
void gfUnregisterEventCallback(const struct GFEventCallback* callback);
int gfEventCallbackRegistered(const struct GFEventCallback* callback);

/* ---- Scrolling and scroll bars ------------------------------------------------------------ */

/* Every bar the view drives has the range 0 .. GF_BAR_SCALE; its page and position are scaled
 * from pixels. */
#define GF_BAR_SCALE 10000
#define GF_SCROLL_ABSOLUTE 1000           /* scroll code: to the absolute pixel position given */

/* Vertical scroll (codes SB_LINEUP .. SB_BOTTOM and GF_SCROLL_ABSOLUTE) from bar (NULL: the
 * window's own bar) with the thumb or absolute position; 0. */
LRESULT gfVScroll(GFControl* control, HWND bar, int position, int code);
/* Horizontal scroll of the pane whose bar sent it (the left pane for NULL); 0. */
LRESULT gfHScroll(GFControl* control, HWND bar, int position, int code);
/* Moves the window contents by (dx, dy) in the pane, repaints what was uncovered before it
 * returns and fires the scroll events; answers the vertical event's answer (0 when none). */
intptr_t gfScrollRows(GFControl* control, int32_t horizontal, int32_t vertical, int dx, int dy,
                      int right_pane, int32_t old_first, int32_t old_last);
/* The vertical position in control units (the pixel offset in pixel-scroll mode); 0 for no
 * control and in preview without a page table. */
int32_t gfGetVScrollPosition(GFControl* control);
/* Moves a band's pixels on dc by (dx, dy) in the pane and invalidates what was uncovered. */
void gfScrollBand(GFControl* control, HDC dc, GFBand* band, int dx, int dy, int right_pane);
/* Excludes the visible foreground and background objects inside rect from dc's clip (the
 * whole-window ones only, for gfScrollClipWholeWindow); non-zero when it set a clip. */
int gfScrollClipRegion(GFControl* control, HDC dc, int right_pane, const RECT* rect);
int gfScrollClipWholeWindow(GFControl* control, HDC dc, const RECT* rect);
/* Sets a bar's range only when it differs, then shows the bar when min != max. */
void gfSetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
/* Bar scale: the bar page of a pixel page over a range, the bar position of a scroll
 * position, and the scroll position of a thumb position. */
UINT gfBarPage(int32_t page, int32_t range);
int gfBarPosition(int32_t position, int32_t range, UINT page);
int32_t gfThumbPosition(int thumb, int32_t range, UINT page);
/* Whether the rows have one fixed height: the detail band does not autosize and no row
 * carries its own height. */
int gfRowsFixedHeight(GFControl* control);

/* Sets the split of a split control at window x (below 1, or at or past the client width:
 * no split), then the scroll bars, bands and rows on display, and repaints. */
void gfSetSplitPosition(GFControl* control, int x);
/* Draws the grey bar between the panes of a split control. */
void gfPaintSplitBar(GFControl* control, HDC dc);
/* Erases the split drag's XOR outline and, unless erase_only, draws it at x (0 outside the
 * client width). */
void gfSplitDragLine(GFControl* control, int x, int erase_only);
/* Whether (x, y) lies on the split box at the left end of the horizontal bar of a split
 * control (never in preview). */
int gfSplitBoxHit(GFControl* control, int x, int y);

/* ---- Cell selection (selection.cpp) -------------------------------------------------------
 * Blocks of rows times column objects (columns and computed fields of the detail band). The
 * ranges live in the control's heap, listed in GFLayout.selection. Rows are 0-based. */

struct GFSelectionRange {
  int32_t start_x, start_y;               /* anchor point, layout pixels (scroll added) */
  int32_t end_x, end_y;                   /* current point, layout pixels */
  int32_t first_row;                      /* anchor row */
  int32_t last_row;                       /* current row; the range covers min .. max */
  VmList* columns;                        /* GFObject of the range; NULL until one is covered */
  int32_t right_pane;                     /* started in the right pane of a split control */
};

/* Mouse down at window (x, y) with the key state (MK_SHIFT, MK_CONTROL): Shift extends the
 * last range, Ctrl adds one, else the selection is replaced; 1. */
int gfSelectionBegin(GFControl* control, int32_t x, int32_t y, int keys);
/* Mouse move: the last range reaches the point; its cells repaint. */
void gfSelectionExtend(GFControl* control, int32_t x, int32_t y);
/* Mouse up: ranges that cover columns are merged and sorted; without any, all are cleared. */
void gfSelectionEnd(GFControl* control);
/* Removes every range and repaints what showed them. */
void gfSelectionClear(GFControl* control);
/* Frees the ranges without repainting (the window goes). */
void gfSelectionFree(GFControl* control);
/* Drops ranges without columns, merges ranges of the same rows, removes repeated columns and
 * orders each range's columns by x. */
void gfSelectionNormalize(GFControl* control);
/* Orders two column or compute objects by x: -1, 0, 1; 0 when either is another kind. */
int gfSelectNormalizeComp(GFControl* control, GFObject* a, GFObject* b);
/* Whether the cell of object in row lies in a range. */
int gfSelectionHolds(GFControl* control, GFObject* object, int32_t row);
/* Paint hook: a selected cell of the row painted gets white text on opaque black (on the
 * screen only; print and preview show no cell selection). */
void gfSelectionCellColors(GFControl* control, struct GFPaintContext* paint, GFObject* object);
/* Sets the selection from its text, "first/last/column/column;first/last/column" (rows
 * 1-based, columns by name or "#" and the column number): 1 done (an empty text clears), 0
 * for a text that does not read, the old selection kept. */
int gfSelectionParse(GFControl* control, const WCHAR* text);
/* The selection as that text (a new block in the control's heap; "" when none). */
WCHAR* gfSelectionText(GFControl* control);
/* Visits every selected cell, range by range, row by row, column by column; separator is 0
 * for the first cell, 1 for the first cell of a later row, 2 for a later cell of a row. */
typedef void (*GFSelectionVisitor)(GFControl* control, GFObject* object, int32_t row, int separator,
                                   void* data);
void gfSelectionForEachCell(GFControl* control, GFSelectionVisitor visit, void* data);

/* ---- Cursor movement and navigation keys -------------------------------------------------- */

/* Moves the current cell by move code: 1 prior row, 2 next row, 3 prior column, 4 next
 * column (both wrap across rows), 5 first column, 6 first cell, 7 last column, 8 last cell,
 * 9 prior page, 10 next page, 11 row value (1-based), 12 the column numbered value; other
 * codes only bring the current cell into view. Passes over cells that cannot take focus,
 * fetches at the end of a retrieve-as-needed table and scrolls the cell into view. 0 when
 * it moved or there was nothing to do; 1 at an edge (no prior or next row or column). */
int gfMoveCursor(GFControl* control, int code, int32_t value);
/* gfMoveCursor in print preview: code 1 and 2 a line up and down (within the page; past its
 * edge the prior or next page), 6 the first page, 8 the last, 9 and 10 the prior and next
 * page (a page wider than the window walks its screens first; a step is the pages of one
 * sheet; a retrieve-as-needed table first fetches the next sheet's rows), 11 the page
 * holding 1-based row value (fetching up to it), 5 and 7 the left and right end of the
 * sheet and its first and last screen. 0 when done; 1 at the edge or for a code that moves
 * cells. */
int gfPreviewMove(GFControl* control, int code, int32_t value);
/* The scroll and first-row state back to the start (entering or leaving preview): the view
 * at the top, no row on display until the rows on display are computed again. */
void gfPreviewScrollReset(GFControl* control);
/* After a retrieve in preview: the new rows paged, the view on the first page's top. */
void gfPreviewRetrieved(GFControl* control);
/* Pixels between the pages printed side by side on one sheet (print columns): the column
 * width; 0 with one page a sheet. */
int32_t gfPreviewColumnStep(GFControl* control);
/* Paints the preview: with several pages a sheet each in its column, the sheet's first page
 * at the margin box and each next one a column step to the right; else gfPaintBands. */
void gfPaintPreviewSheet(GFControl* control, struct GFPaintContext* paint);
/* The page-table entry of the page holding row (0-based), the first of its sheet's pages; a
 * row beyond the table gives the last sheet's; -1 without a page table. */
int32_t gfPageEntryOfRow(GFControl* control, int32_t row);
/* A navigation key (Tab, Enter, the arrows, Home, End, Page Up and Down) with its modifiers:
 * the move it stands for and the out events at the edges. 1 for Tab (always used), else 0. */
int gfKeyNavigate(GFControl* control, WPARAM key, LPARAM key_data, int shift, int ctrl, int alt);
/* The private scroll messages (GFM_SCROLLTOROW .. GFM_SCROLLROWEND, GFM_FOCUSCOLUMN) move the
 * cursor; the answer is the first row on display + 1 afterwards. */
LRESULT gfScrollMessage(GFControl* control, UINT message, LPARAM value);
/* Fetches more rows of an open retrieve-as-needed cursor (all of them with all) and lays
 * them out; 1 when rows came. */
int gfFetchMoreRows(GFControl* control, int all);

/* ---- Window procedure and private messages ------------------------------------------------ */

/* The receiver that GFM_SETEVENTCALLBACK installs (lParam points to one). */
struct GFEventCallback {
  GFNotifyHook hook;
  void* data;
};

/* The answer of a private message whose service is not built into this engine yet. */
#define GF_ANSWER_NOT_BUILT (-1)

/* Answers the private messages that carry texts or records. */
LRESULT gfStringMessage(HWND window, UINT msg, WPARAM wp, LPARAM lp);
void gfBroadcastToChildren(HWND window, UINT msg, WPARAM wp, LPARAM lp);

/* ---- Children (children.cpp) ------------------------------------------------------------- */

/* GFM_GETCHILD: the window of the child an object name (its first 49 characters, any case)
 * names: a column object's drop-down Gridform, or the nested instance of a report object of
 * a composite Gridform for its first row (made without a retrieve when missing; a composite
 * without rows gets one empty row first). NULL for any other object or name. */
HWND gfGetChildWindow(GFControl* control, const WCHAR* name);
/* Binds a nested child's rows, and those of every nested control above it, to the parent rows
 * they were last bound for, for one message: 0, or -5 when the control is no nested child or
 * a level cannot be bound (nothing stays bound). Ended by gfNestedUnbindChain. */
int gfBindNestedSelf(GFControl* control);
/* A transaction goes away: every nested child under control (at any depth) that holds it as
 * its own lets go of it, closing a cursor open on it first. */
void gfResetNestedTransactions(GFControl* control, VmTransaction* transaction);
/* Before a row message on a child that edits for another Gridform (a drop-down Gridform for
 * the Gridform whose cell it serves, a nested child for its top), that Gridform accepts the
 * text pending in its cell editor: 0 when it refused the text (the message then stops),
 * nonzero otherwise. */
int gfPairedAcceptText(GFControl* control);
/* A drop-down Gridform's rows or definition changed from outside its list (a script reached
 * it): the Gridform it drops down from repaints the cells of every column that shows its
 * display values. Nothing for a control that is no live drop-down child. */
void gfDropDownChildChanged(GFControl* child);

/* ---- Events fired by the window ---------------------------------------------------------- */

/* Fires an event of the window with its words when it is scripted; 0 when not. Unwinds
 * (GFUnwind) when the control died in the event. */
intptr_t gfFireEvent(GFControl* control, int code, intptr_t w0, intptr_t w1, intptr_t w2,
                     intptr_t w3);

/* ---- Input handlers ----------------------------------------------------------------------- */

/* Fires the row-focus-changing event (0x802, second mask 0x400000) with the words old row + 1
 * and new row + 1 (rows 0-based); its answer, non-zero refusing the move. */
intptr_t gfNotifyItemFocus(GFControl* control, int32_t old_row, int32_t new_row);
/* Makes new_row (0-based) current, repaints both rows and what shows the current row, and
 * fires the row-focus-changed event (0x800, second mask bit 31) with new row + 1, or 0 when
 * the table has no rows. */
void gfSetRowFocus(GFControl* control, int32_t new_row, int32_t old_row);

int gfOnLButtonDown(GFControl* control, int x, int y);
LRESULT gfOnLButtonUp(GFControl* control, int x, int y);
int gfOnLButtonDblClk(GFControl* control, int x, int y);
LRESULT gfOnMouseMove(GFControl* control, LPARAM point, WPARAM keys);
LRESULT gfFireMouseEvent(GFControl* control, int code, int x, int y);
int gfOnChar(GFControl* control, LPARAM key_data, WCHAR character);
int gfOnKeyDown(GFControl* control, LPARAM key_data, WPARAM key);
int gfHandleMnemonic(GFControl* control, WCHAR character);
/* Redraws what shows the focus now: the current cell's frame, the row focus rectangle and a
 * drop-down cell's arrow (the whole window for the graph and rich-text styles); the window
 * repaints at once. */
void gfRedrawFocus(GFControl* control);
int gfOnSetFocus(GFControl* control, HWND previous);
int gfOnKillFocus(GFControl* control, HWND next);
void gfOnEnable(GFControl* control, BOOL enable);
LRESULT gfOnSetRedraw(GFControl* control, WPARAM redraw);
int gfOnSize(GFControl* control, LPARAM size, WPARAM type);
LRESULT gfOnMove(GFControl* control);
int gfOnTimer(GFControl* control, UINT_PTR id);
/* The Gridform timer's interval: TIMER_INTERVAL in ms, 60000 for 0 and at most 60000. */
UINT gfGridformTimerInterval(const GFControl* control);
HBRUSH gfOnCtlColor(GFControl* control, HWND child, HDC dc, int kind);
int gfCloseDropDown(GFControl* control);
/* Upper-cased character marked by "&" in text (the last single mark; "&&" is a literal
 * ampersand); 0 when none. */
WCHAR gfMnemonicOf(const WCHAR* text);

#endif
