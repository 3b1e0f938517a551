/* codes.h - every flag bit, state bit, event code and message number that the engine's
 * layers share, each named once in one list per word. A flag list has F(name, bit) for a bit
 * of its own and A(name, other) for a second name of a bit that means the same thing there (an
 * alias, said so); a check at compile time refuses two names on one bit that are not marked as
 * aliases. The event list and the message list also make the tables that look events and
 * message texts up. */
#ifndef GF_MODEL_CODES_H
#define GF_MODEL_CODES_H

#include <stdint.h>

#include <initializer_list>

#include "qxce.h"
#include "model/public.h"

/* Whether the bits of a flag list are apart: none is 0 and no two share a bit. Answers the
 * index of the first entry that clashes with one before it, or -1. */
constexpr int gfFirstSharedBit(std::initializer_list<uint32_t> bits) {
  uint32_t seen = 0;
  int index = 0;
  for (uint32_t bit : bits) {
    if (bit == 0 || (seen & bit) != 0) return index;
    seen |= bit;
    index++;
  }
  return -1;
}

/* Whether the codes of a list are distinct: the index of the first repeated one, or -1. */
constexpr int gfFirstRepeatedCode(std::initializer_list<int> codes) {
  int index = 0;
  for (const int* a = codes.begin(); a != codes.end(); a++, index++)
    for (const int* b = codes.begin(); b != a; b++)
      if (*a == *b) return index;
  return -1;
}

#define GF_CODE_BIT(name, bit) inline constexpr uint32_t name = bit;
#define GF_CODE_ALIAS(name, other) inline constexpr uint32_t name = other;
#define GF_CODE_BIT_VALUE(name, bit) bit,
#define GF_CODE_NO_VALUE(name, other)
/* Defines the constants of a flag list and refuses two names on one bit. */
#define GF_CODE_FLAGS(LIST)                                                                   \
  LIST(GF_CODE_BIT, GF_CODE_ALIAS)                                                            \
  static_assert(gfFirstSharedBit({LIST(GF_CODE_BIT_VALUE, GF_CODE_NO_VALUE)}) < 0,            \
                #LIST ": two names on one bit (mark the second A(name, other) if it is meant)");

/* Control flags A (GFControl.flags_a). */
#define GF_FLAGS_A(F, A) \
  F(GF_FA_POINTER_HANDLING, 0x20000u)    /* POINTER, RESIZEABLE or MOVEABLE somewhere */ \
  F(GF_FA_HAS_GRAPH, 0x4000u)            /* a graph object exists */ \
  F(GF_FA_PRINT_PREVIEW, 0x1000u) /* PRINT.PREVIEW (same bit, set by the gridform statement) */ \
  F(GF_FA_SELECTED_MOUSE, 0x100u)        /* SELECTED.MOUSE */ \
  F(GF_FA_HAS_EXPRESSIONS, 0x80u)        /* at least one attribute holds an expression */ \
  F(GF_FA_QUERYMODE, 0x4u)               /* query mode on */ \
  F(GF_FA_QUERY_SWITCHING, 0x2u)         /* a query-mode switch is in progress */
GF_CODE_FLAGS(GF_FLAGS_A)

/* Control flags B (GFControl.flags_b). */
#define GF_FLAGS_B(F, A) \
  F(GF_FB_VSCROLL_SHOWN, 0x80000000u)    /* the vertical bar is shown (scroll-bar upkeep) */ \
  F(GF_FB_QUERYSORT, 0x40000000u)        /* query sort on (criteria row 0 sorts) */ \
  F(GF_FB_QUERYSORT_BY_NAME, 0x20000000u) /* the order names columns, not numbers */ \
  F(GF_FB_PRINT_PROMPT, 0x10000000u)     /* PRINT.PROMPT */ \
  F(GF_FB_HSCROLL_SHOWN, 0x8000000u)     /* the horizontal bar is shown (scroll-bar upkeep) */ \
  F(GF_FB_OVERRIDE_PRINTJOB, 0x4000000u) /* PRINT.OVERRIDEPRINTJOB */ \
  F(GF_FB_HAS_REPORT, 0x2000000u)        /* a report object exists */ \
  F(GF_FB_NESTED_CHILD, 0x1000000u)      /* a nested report instance, painted inside its parent */ \
  F(GF_FB_MARGIN_DRAG, 0x200000u)        /* a preview margin marker is being dragged */ \
  F(GF_FB_PRINT_COLLATE, 0x80000u)       /* PRINT.COLLATE */ \
  F(GF_FB_TWIN_DEVICE, 0x40000u)         /* fonts and modes also go to the twin device context */ \
  F(GF_FB_GRID_COLUMNMOVE, 0x20000u)     /* GRID.COLUMNMOVE */ \
  /* no repaint at once after Modify; crosstab keeps its drop-downs */ \
  F(GF_FB_DEFER_REPAINT, 0x10000u) \
  F(GF_FB_HAS_OLE, 0x400u)               /* an ole object exists */ \
  F(GF_FB_CALLBACK, 0x100u)              /* its window was created in callback mode */ \
  F(GF_FB_ITEM_CHANGING, 0x800u)         /* an item-changed event runs (re-entry guard) */ \
  F(GF_FB_QUIET, 0x80u)                  /* no message boxes */ \
  F(GF_FB_KEEP_PRINT_COLORS, 0x20u) /* coloured text keeps its colour on a two-colour printer */ \
  F(GF_FB_THUMB_DRAG, 0x2u)              /* a scroll-bar thumb is being dragged */ \
  F(GF_FB_BUTTON_DOWN, 0x1u)             /* the left button is down */ \
  A(GF_FB_FORWARD_PALETTE, GF_FB_HAS_OLE) /* ole objects are child windows that need the palette */
GF_CODE_FLAGS(GF_FLAGS_B)

/* Control flags C (GFControl.flags_c). */
#define GF_FLAGS_C(F, A) \
  F(GF_FC_PRINT_BUTTONS, 0x80000000u)    /* PRINT.BUTTONS */ \
  F(GF_FC_PREVIEW_BUTTONS, 0x40000000u)  /* PRINT.PREVIEW.BUTTONS */ \
  F(GF_FC_MESSAGE_TIMER, 0x20000000u)    /* a one-shot message timer is pending */ \
  F(GF_FC_BUTTON_PRESSED, 0x8000000u)    /* the pressed button is drawn pressed */ \
  F(GF_FC_HTMLGF, 0x4000000u)            /* HTMLGF */ \
  F(GF_FC_BARS_BUSY, 0x800000u)          /* gfUpdateScrollBars is running */ \
  /* PRINT.CLIPTEXT (set by Modify only): printed texts stay clipped */ \
  F(GF_FC_PRINT_CLIPTEXT, 0x400000u) \
  /* check boxes mark the on state with the check character of a symbol font, not an X */ \
  F(GF_FC_CHECKMARK_FONT, 0x1u)
GF_CODE_FLAGS(GF_FLAGS_C)

/* Control state (GFControl.state): what the control is doing now. */
#define GF_CONTROL_STATE(F, A) \
  F(GF_ST_PIXEL_SCROLL, 0x80000000u)     /* the vertical bar scrolls pixels of the current row */ \
  F(GF_ST_MINIMIZED, 0x40000000u) \
  F(GF_ST_SPLIT_DRAG, 0x20000000u) \
  F(GF_ST_EDITOR_HIDDEN, 0x10000000u) \
  F(GF_ST_EDIT_CHANGED, 0x8000000u) \
  F(GF_ST_PRINTING, 0x4000000u)          /* a print job runs: TODAY and NOW stand still, the window waits */ \
  F(GF_ST_CAPTURED, 0x2000000u) \
  F(GF_ST_HAS_FOCUS, 0x1000000u) \
  F(GF_ST_JOB_CONTEXT, 0x800000u)        /* prints on the device context of a script's job */ \
  F(GF_ST_DROPDOWN_OPEN, 0x400000u)      /* the current cell's drop-down is open */ \
  F(GF_ST_SETTING_EDIT, 0x80000u)        /* the editor's text is being set: no change events */ \
  F(GF_ST_SWALLOW_SYSCOMMAND, 0x40000u) \
  F(GF_ST_PRINTING_MORE, 0x20000u)       /* rich text: the library prints more pages */ \
  F(GF_ST_RIGHT_PANE, 0x10000u) \
  F(GF_ST_SELECTING, 0x8000u) \
  F(GF_ST_SYNTAX_MODIFIED, 0x2000u)      /* the definition changed at run time */ \
  F(GF_ST_PREVIEW, 0x1000u)              /* the window shows the print preview (its output target) */ \
  F(GF_ST_REDRAW_OFF, 0x800u)            /* redraw turned off: aggregate upkeep is deferred */ \
  F(GF_ST_AGGR_PENDING, 0x400u) /* report aggregates out of date: recomputed on first read */ \
  F(GF_ST_LAYOUT_PENDING, 0x200u) \
  F(GF_ST_CELL_SELECTION, 0x100u)        /* cells may be selected */ \
  F(GF_ST_NAME_DISPLAY, 0x20u)           /* columns show their names, computes their source */ \
  F(GF_ST_READ_ONLY, 0x10u)              /* the control takes no edits */ \
  F(GF_ST_PREVIEW_ZOOM_FIT, 0x8u)        /* PRINT.PREVIEW.ZOOM was negative: the page fits */ \
  F(GF_ST_PREVIEW_RULERS, 0x4u)          /* PRINT.PREVIEW.RULERS */ \
  /* an item-changed recalculation waits for the paint */ \
  A(GF_ST_RECALC_PENDING, GF_ST_AGGR_PENDING)
GF_CODE_FLAGS(GF_CONTROL_STATE)

/* Window style bits of a Gridform window, copied into the control at creation. */
#define GF_WINDOW_STYLE(F, A) \
  F(GF_WS_VM_OWNER, 0x80000000u)        /* events go to the "gfprop" owner window, id 10 */ \
  F(GF_WS_UNDEFINED, 0x800u)             /* no defined window: creation answers none */ \
  F(GF_WS_CALLBACK, 0x400u)              /* events go to the callback; input is ignored */ \
  F(GF_WS_NO_HSCROLL_INTO_VIEW, 0x200u)  /* moving the cursor never scrolls across */ \
  F(GF_WS_NO_MARGINS, 0x100u)            /* printed without margins */ \
  F(GF_WS_LOAD_BY_NAME, 0x80u)           /* load the definition from the window name */ \
  F(GF_WS_NESTED, 0x40u)                 /* nested report instance window */ \
  F(GF_WS_SHOWLIST, 0x20u)               /* drop-down Gridform child whose list stays shown */ \
  F(GF_WS_DROPDOWN_CHILD, 0x10u)         /* the Gridform of a drop-down Gridform edit style */ \
  F(GF_WS_SELECT_FOLLOWS, 0x4u)          /* the selection follows the current row */ \
  F(GF_WS_LIVE_THUMB, 0x2u) \
  F(GF_WS_SPLIT, 0x1u)                   /* split horizontal scrolling */
GF_CODE_FLAGS(GF_WINDOW_STYLE)

/* Object flags (GFObject.flags, u16). */
#define GF_OBJECT_FLAGS(F, A) \
  /* run time: the value repeats the previous row's (sparse list) and is not drawn */ \
  F(GF_OF_REPEATS, 0x8000u) \
  F(GF_OF_RESIZEABLE, 0x4000u) \
  F(GF_OF_MOVEABLE, 0x2000u) \
  F(GF_OF_GENERATED, 0x1000u)            /* made at run time (label replicas) */ \
  F(GF_OF_HEIGHT_AUTOSIZE, 0x800u) \
  F(GF_OF_NO_EXTENT, 0x400u)             /* does not widen the control's extent */ \
  F(GF_OF_SLIDELEFT, 0x200u) \
  F(GF_OF_SLIDEUP_ALLABOVE, 0x100u) \
  F(GF_OF_SLIDEUP_DIRECTLYABOVE, 0x80u) \
  F(GF_OF_HIDESNAKED, 0x40u) \
  F(GF_OF_WIDTH_AUTOSIZE, 0x20u) \
  F(GF_OF_RIGHTTOLEFT, 0x10u) \
  A(GF_OF_SIZETODISPLAY, GF_OF_NO_EXTENT) /* ole, graph: fills the window, so adds no extent */ \
  /* right to left: a column breaks words, a group box puts its caption right */ \
  A(GF_OF_WORDBREAK, GF_OF_RIGHTTOLEFT)
GF_CODE_FLAGS(GF_OBJECT_FLAGS)

/* A column object's second flags word (u16). */
#define GF_COLUMN_OBJECT_FLAGS(F, A) \
  F(GF_CF_CRITERIA_REQUIRED, 0x80u) \
  F(GF_CF_CRITERIA_OVERRIDE, 0x40u) \
  F(GF_CF_BITMAPNAME, 0x20u) \
  F(GF_CF_CROSSTAB_REPEAT, 0x10u) \
  F(GF_CF_LINEREMOVE, 0x4u) \
  F(GF_CF_MULTILINE, 0x2u)
GF_CODE_FLAGS(GF_COLUMN_OBJECT_FLAGS)

/* Edit-style codes: the low byte of a column object's edit-style word. */
#define GF_EDIT_STYLES(F, A) \
  F(GF_EDIT_MASK, 0x20u) \
  F(GF_EDIT_DDGF, 0x10u) \
  F(GF_EDIT_RADIO, 0x8u) \
  F(GF_EDIT_CHECKBOX, 0x4u) \
  F(GF_EDIT_DDLB, 0x2u) \
  F(GF_EDIT_EDIT, 0x1u)
GF_CODE_FLAGS(GF_EDIT_STYLES)
inline constexpr uint32_t GF_EDIT_CODE_MASK = 0xFFu;   /* the code's byte of the word */
/* The style code (GF_EDIT_*, 0 none) of a column object's edit-style word; the bits above
 * are the style's options (syntax/attr_tables.h names them and gives each style its row). */
constexpr uint32_t gfEditCode(uint32_t word) { return word & GF_EDIT_CODE_MASK; }

/* Report object flags (u16). */
#define GF_REPORT_FLAGS(F, A) \
  F(GF_RF_NEWPAGE, 0x8000u) \
  F(GF_RF_TRAIL_FOOTER, 0x4000u)
GF_CODE_FLAGS(GF_REPORT_FLAGS)

/* Ole object flags (u16). */
#define GF_OLE_FLAGS(F, A) \
  F(GF_OLEF_BINARY, 0x4000u) \
  F(GF_OLEF_BUSY, 0x2000u)               /* the object is at work: pages wait, nothing is painted */
GF_CODE_FLAGS(GF_OLE_FLAGS)

/* Button flags (u16). */
#define GF_BUTTON_FLAGS(F, A) \
  F(GF_BF_DEFAULTPICTURE, 0x80u) \
  F(GF_BF_SUPPRESSEVENTS, 0x40u)
GF_CODE_FLAGS(GF_BUTTON_FLAGS)

/* Graph object flags (u16). */
#define GF_GRAPH_FLAGS(F, A) \
  F(GF_GRAPH_PRINTED, 0x8000u)           /* its fonts were last sized for the printer */ \
  F(GF_GRAPH_DRAWING, 0x4000u)           /* being built or shown: not built again nor destroyed */
GF_CODE_FLAGS(GF_GRAPH_FLAGS)

/* Column entry flags (GFColumn.flags, u16); entry 0 holds table-wide bits. */
#define GF_COLUMN_FLAGS(F, A) \
  F(GF_COL_KEY, 0x8000u)                 /* KEY */ \
  F(GF_COL_UPDATE, 0x4000u)              /* UPDATE: written by Update */ \
  F(GF_COL_UNBOUND, 0x2000u)             /* not bound to the result set */ \
  F(GF_COL_USES_AGGREGATE, 0x1000u)      /* the compute expression uses an aggregate */ \
  F(GF_COL_NO_WHERE, 0x800u)             /* UPDATEWHERECLAUSE=no */ \
  F(GF_COL_CRITERIA_DIALOG, 0x400u)      /* CRITERIA.DIALOG; on entry 0: some column has it */ \
  F(GF_COL_IDENTITY, 0x200u)             /* IDENTITY */
GF_CODE_FLAGS(GF_COLUMN_FLAGS)

/* Row status flags (u16). */
#define GF_ROW_FLAGS(F, A) \
  F(GF_ROW_NEW, 0x8000u) \
  F(GF_ROW_MODIFIED, 0x4000u) \
  F(GF_ROW_DELETED, 0x2000u) \
  F(GF_ROW_KEY_CHANGED, 0x1000u) \
  F(GF_ROW_DONE, 0x800u)                 /* written in this update pass */
GF_CODE_FLAGS(GF_ROW_FLAGS)

/* Row extension flags (u16). */
#define GF_ROW_EXTENSION_FLAGS(F, A) \
  F(GF_ROWEXT_SELECTED, 0x8000u)         /* the row is selected */ \
  F(GF_ROWEXT_HEIGHT_SET, 0x4000u)       /* the row has an explicit height */ \
  F(GF_ROWEXT_IN_ROW, 0x0001u)           /* the extension lies in its row's own block */
GF_CODE_FLAGS(GF_ROW_EXTENSION_FLAGS)

/* Table flags (GFTable.flags). */
#define GF_TABLE_FLAGS(F, A) \
  F(GF_TF_USES_ISSELECTED, 0x8000u)      /* an expression of the control uses ISSELECTED */ \
  F(GF_TF_UPDATEKEYINPLACE, 0x4000u)     /* UPDATEKEYINPLACE */ \
  F(GF_TF_ROWS_UNLAID, 0x2000u)          /* rows without extensions may exist (GFRow) */ \
  F(GF_TF_CANCEL, 0x1000u)               /* cancel asked */ \
  F(GF_TF_ASNEEDED, 0x800u)              /* RETRIEVE.ASNEEDED */ \
  F(GF_TF_CURSOR_OPEN, 0x400u)           /* retrieve-as-needed cursor open */ \
  F(GF_TF_DISPATCHING, 0x200u)           /* a retrieve with message dispatching runs */ \
  F(GF_TF_FETCHING, 0x100u)
GF_CODE_FLAGS(GF_TABLE_FLAGS)

/* Nested instance flags (u16). */
#define GF_NESTED_INSTANCE_FLAGS(F, A) \
  F(GF_NI_RELAYOUT, 0x8000u)             /* needs a new layout */ \
  F(GF_NI_NO_CRITERIA, 0x4000u)          /* the criteria could not be applied */ \
  F(GF_NI_DEFINITION_ROWS, 0x1000u)      /* the child's rows came with its definition */ \
  F(GF_NI_RESET, 0x800u)                 /* reset: reload skipped */ \
  F(GF_NI_PAPER, 0x100u)                 /* laid out for the printer (height in its pixels) */ \
  F(GF_NI_LOAD_FAILED, 0x400u)           /* the definition could not be loaded */ \
  /* refused: rich-text child, crosstab child with arguments outside a composite, recursion */ \
  F(GF_NI_REFUSED, 0x200u)
GF_CODE_FLAGS(GF_NESTED_INSTANCE_FLAGS)
/* An instance with one of these is never loaded again. */
inline constexpr uint32_t GF_NI_NEVER_AGAIN = GF_NI_NO_CRITERIA | GF_NI_LOAD_FAILED | GF_NI_REFUSED;

/* Nested context flags (GFNestedContext, u16). */
#define GF_NESTED_CONTEXT_FLAGS(F, A) \
  F(GF_NC_PRINTING, 0x8000u)             /* the parent prints or previews */ \
  F(GF_NC_LAYOUT, 0x4000u)               /* nested layout in progress */ \
  F(GF_NC_FROM_TOP, 0x2000u)             /* painted from the top of its area */ \
  F(GF_NC_NO_RETRIEVE, 0x1000u)          /* retrieval of nested reports suppressed */ \
  F(GF_NC_PRIMARY_ONLY, 0x400u)          /* a bind swaps only the primary buffer */ \
  F(GF_NC_STOPPED, 0x200u)               /* nesting stopped after a recursion */ \
  F(GF_NC_BORDER_WIDTH, 0x100u)          /* the report width holds the border allowance */ \
  F(GF_NC_RETRIEVING, 0x80u)             /* the child's own retrieve runs: its bound instance \
                                            holds neither rows nor layout meanwhile */ \
  F(GF_NC_WIDTH_PENDING, 0x40u)          /* a child was measured anew: the widest extent \
                                            is counted again (gfDetailMaxRight) */
GF_CODE_FLAGS(GF_NESTED_CONTEXT_FLAGS)

/* Layout flags (GFLayout.flags). */
#define GF_LAYOUT_FLAGS(F, A) \
  F(GF_LF_UPDATE_BARS, 0x8u)             /* a pass found a row taller than the detail area */ \
  F(GF_LF_PAGE_TOO_SMALL, 0x4u) /* the last printing pass found a row taller than a page */ \
  F(GF_LF_UNLIMITED_PAGE, 0x2u)          /* lay out with an unlimited page height */ \
  F(GF_LF_ROW_HEIGHTS, 0x1u)             /* some rows carry their own height */
GF_CODE_FLAGS(GF_LAYOUT_FLAGS)

/* Slide cache flags (GFSlideCache.flags, u16). */
#define GF_SLIDE_CACHE_FLAGS(F, A) \
  F(GF_SC_VALID, 0x8000u) \
  F(GF_SC_X, 0x4000u) \
  F(GF_SC_Y, 0x2000u) \
  F(GF_SC_REPORT_Y, 0x1000u) \
  F(GF_SC_WIDTH, 0x800u) \
  F(GF_SC_HEIGHT, 0x400u) \
  F(GF_SC_CLIENT_DEFINED, 0x200u)        /* HTML form mode: the object is defined on the client */
GF_CODE_FLAGS(GF_SLIDE_CACHE_FLAGS)

/* Band layout flags. */
#define GF_BAND_FLAGS(F, A) \
  F(GF_BAND_PREPARED, 0x80000000u) \
  F(GF_BAND_HAS_SLIDING, 0x40000000u)
GF_CODE_FLAGS(GF_BAND_FLAGS)

/* Script object flags (what a dot-notation chain has named so far). */
#define GF_SCRIPT_OBJECT_FLAGS(F, A) \
  F(GF_SO_OLE, 0x8000u) \
  F(GF_SO_DATA, 0x4000u)                 /* the word data was used */ \
  F(GF_SO_COLUMN, 0x2000u) \
  F(GF_SO_COMPUTE, 0x1000u) \
  F(GF_SO_NESTED_ROW, 0x800u) \
  F(GF_SO_DELETE, 0x400u) \
  F(GF_SO_FILTER, 0x200u) \
  F(GF_SO_ORIGINAL, 0x100u) \
  F(GF_SO_SELECTED, 0x80u) \
  F(GF_SO_WHOLE, 0x40u)                  /* assign the whole buffer */ \
  F(GF_SO_CURRENT, 0x20u) \
  F(GF_SO_PRIMARY, 0x10u)
GF_CODE_FLAGS(GF_SCRIPT_OBJECT_FLAGS)

/* Flags of an import of rows. */
#define GF_IMPORT_FLAGS(F, A) \
  F(GF_MX_RESET, 0x80000000u)            /* reset the table first */ \
  F(GF_MX_REFRESH, 0x40000000u)          /* sort, filter and refresh after loading */
GF_CODE_FLAGS(GF_IMPORT_FLAGS)

/* Blanks around a piece the syntax writer writes. */
#define GF_WRITE_SPACE_FLAGS(F, A) \
  F(GF_AWS_AFTER, 0x2u) \
  F(GF_AWS_BEFORE, 0x1u)
GF_CODE_FLAGS(GF_WRITE_SPACE_FLAGS)

/* Colour value bits (a stored colour attribute or setting). */
#define GF_COLOR_VALUE_BITS(F, A) \
  F(GF_CV_WINDOW, 0x40000000u)           /* the window colour */ \
  F(GF_CV_TRANSPARENT, 0x20000000u)      /* draws nothing where a fill is asked */ \
  F(GF_CV_APPWORKSPACE, 0x10000000u) \
  F(GF_CV_SYSTEM, 0x08000000u)           /* a system colour index or special colour below */ \
  F(GF_CV_BUTTONFACE, 0x04000000u) \
  F(GF_CV_WINDOWTEXT, 0x02000000u)
GF_CODE_FLAGS(GF_COLOR_VALUE_BITS)

/* Attribute value flags (GFAttrValue.flags). */
#define GF_ATTR_VALUE_FLAGS(F, A) \
  F(GF_ATTR_DEFERRED, 0x8000u)           /* compile deferred, only the source text is held */
GF_CODE_FLAGS(GF_ATTR_VALUE_FLAGS)

/* Expression node flags. */
#define GF_EXPR_NODE_FLAGS(F, A) \
  F(GF_DEPEND_OTHER_ROW, 0x8000u)        /* the object reads another row's value */
GF_CODE_FLAGS(GF_EXPR_NODE_FLAGS)

/* ---- Events ------------------------------------------------------------------------------
 * The event list GF_EVENTS and the event codes are the engine's public interface
 * (qxgfe25.h); here it makes the table gfEventScripted and gfEventName read. */
enum GFEventMaskWord { GF_EVENT_MASK_A = 0, GF_EVENT_MASK_B = 1, GF_EVENT_MASK_NONE = -1 };

/* One row of the event table that GF_EVENTS makes. */
struct GFEventInfo {
  int code;
  int word;                               /* GFEventMaskWord */
  uint32_t bit;                           /* 0 with GF_EVENT_MASK_NONE */
  const char* name;                       /* the constant's name, "GFN_..." */
};
#define GF_EVENT_ROW(name, code, word, bit) {code, GF_EVENT_MASK_##word, bit, #name},
inline constexpr GFEventInfo gfEventTable[] = {GF_EVENTS(GF_EVENT_ROW)};
#undef GF_EVENT_ROW

/* The index of the first event whose code or mask bit an earlier one has, or -1. */
constexpr int gfFirstEventClash() {
  int count = (int)(sizeof gfEventTable / sizeof gfEventTable[0]);
  for (int i = 0; i < count; i++)
    for (int j = 0; j < i; j++) {
      const GFEventInfo &a = gfEventTable[i], &b = gfEventTable[j];
      if (a.code == b.code) return i;
      if (a.word != GF_EVENT_MASK_NONE && a.word == b.word && (a.bit & b.bit) != 0) return i;
    }
  return -1;
}
static_assert(gfFirstEventClash() < 0, "GF_EVENTS: two events on one code or one mask bit");

/* ---- Messages ----------------------------------------------------------------------------
 * The engine's numbered message texts (string resources), M(name, number, text), in ascending
 * order of number. A number without an entry has no text. Texts keep their "%s", "%d" and
 * "%ld" placeholders for the loader to fill in; the file filters keep their TAB and "|"
 * separators (the file dialogs turn them into NULs). message_table.cpp makes the table. */
#define GF_MESSAGES(M) \
  M(GF_MSG_ALL_PAGES, 5430, u"All Pages in Range") \
  M(GF_MSG_ODD_PAGES, 5431, u"Odd Pages") \
  M(GF_MSG_EVEN_PAGES, 5432, u"Even Pages") \
  M(GF_MSG_PRINT_TO_FILE, 5433, u"Print to File") \
  M(GF_MSG_PRINT_FILTER, 5438, u"Print (*.prn)\t*.prn\t") \
  M(GF_MSG_OUT_OF_MEMORY, 14001, u"Out of Memory!") \
  M(GF_MSG_GROUP_LEVEL, 14003, u"Group level specified is not valid.") \
  M(GF_MSG_INVALID, 14008, u"Expression is not valid.") \
  M(GF_MSG_AGGREGATE_NOT_ALLOWED, 14009, u"Expression cannot contain an aggregate function.") \
  M(GF_MSG_PAREN_AFTER_NAME, 14011, u"'(' expected after function name.") \
  M(GF_MSG_IF_TYPES, 14012, u"Second and third arguments of IF must be same type.") \
  M(GF_MSG_CLOSE_CALL, 14013, u"')' expected to close expression after function.") \
  M(GF_MSG_BAD_ARGUMENT, 14014, u"Invalid argument to function.") \
  M(GF_MSG_STACK, 14015, u"Internal error: stack improperly maintained.") \
  M(GF_MSG_CONTINUATION, 14017, u"Expression is not valid.") \
  M(GF_MSG_CLOSE_PAREN, 14018, u"Missing closing parenthesis.") \
  M(GF_MSG_OPERAND_UNDERFLOW, 14019, u"Internal error: Operand stack underflow.") \
  M(GF_MSG_OPERATOR_UNDERFLOW, 14020, u"Internal error: Operator stack underflow.") \
  M(GF_MSG_PRECEDENCE, 14021, u"Internal error: Precedence does not support operator.") \
  M(GF_MSG_COMMA, 14022, u"Comma missing.") \
  M(GF_MSG_EXPECT_BOOLEAN, 14023, u"Expecting TRUE/FALSE expression.") \
  M(GF_MSG_EXPECT_DATE, 14024, u"Expecting DATETIME expression.") \
  M(GF_MSG_EXPECT_NUMBER, 14025, u"Expecting NUMBER expression.") \
  M(GF_MSG_EXPECT_STRING, 14026, u"Expecting STRING expression.") \
  M(GF_MSG_EXPECT_TIME, 14027, u"Expecting TIME expression.") \
  M(GF_MSG_EXPECT_BITMAP, 14029, u"Expecting BITMAP expression.") \
  M(GF_MSG_COLUMN, 14031, u"Column number is not valid.") \
  M(GF_MSG_EQUALITY_REQUIRED, 14033, u"One or more values for '%s' must be provided.  Only equality (=) is allowed.") \
  M(GF_MSG_VALUE_REQUIRED, 14034, u"Value required for this item.") \
  M(GF_MSG_NESTED_AGGREGATE, 14035, u"Aggregate functions cannot be nested with an aggregate function.") \
  M(GF_MSG_PERCENT_CROSSTAB, 14036, u"Crosstab is not allowed with the percent function.") \
  M(GF_MSG_NO_CRITERIA, 14037, u"Cannot apply criteria to a select statement with a union or nested select or nested report.") \
  M(GF_MSG_NEST_ARGUMENTS, 14039, u"Nest arguments are incorrectly specified.") \
  M(GF_MSG_BANDS_EXCEED_PAGE, 14040, u"Height of bands exceeds page, increase paper size") \
  M(GF_MSG_SELECT_ERROR, 14048, u"Select error: %s") \
  M(GF_MSG_COLUMNS_MISMATCH, 14049, u"Select error: Column lists do not match.") \
  M(GF_MSG_CANNOT_CONNECT, 14050, u"Cannot connect!\r\n\r\n%s") \
  M(GF_MSG_NO_CHANGES, 14055, u"%s\r\n\r\nNo changes made to database.\r\n\r\n%s") \
  M(GF_MSG_EMBEDDED_SQL_TYPE, 14057, u"This column's data type (%s) requires the use of an embedded SQL statement.") \
  M(GF_MSG_TWO_TEXTS, 14058, u"%s\n\n%s") \
  M(GF_MSG_VALIDATION_FAILED, 14062, u"Item '%s' does not pass validation test.") \
  M(GF_MSG_BAD_SORT, 14066, u"Sort statement is invalid.") \
  M(GF_MSG_BAD_ARGUMENTS, 14068, u"Arguments for select are invalid or incomplete.") \
  M(GF_MSG_NO_TRANSACTION, 14081, u"Database transaction information not available.\r\n\r\nCall SetTrans or SetTransObject function.") \
  M(GF_MSG_ARG_COUNT, 14085, u"Expecting %d retrieval arguments but got %d.") \
  M(GF_MSG_ARG_TYPE, 14086, u"Retrieve argument %d does not match expected type.") \
  M(GF_MSG_NO_UPDATE, 14087, u"Gridform does not have UPDATE capability.") \
  M(GF_MSG_UPDATE_ROW_CHANGED, 14088, u"Row changed between retrieve and update.") \
  M(GF_MSG_KEY_NOT_UNIQUE, 14089, u"Key is not unique.") \
  M(GF_MSG_TOO_MANY_COLUMNS, 14092, u"Cannot generate Gridform with more than %s columns.") \
  M(GF_MSG_SYNTAX, 14093, u"Line %d  Column %d: incorrect syntax.") \
  M(GF_MSG_TRANSACTION, 14094, u"Transaction error: %s") \
  M(GF_MSG_IMPORT_VALIDATION, 14095, u"Item validation error on IMPORT.  Continue IMPORT?") \
  M(GF_MSG_NOT_BOOLEAN, 14096, u"Expression does not evaluate to true/false.") \
  M(GF_MSG_BAD_STYLE, 14098, u"Style string '%s' is not valid.") \
  M(GF_MSG_RESELECT_ROW_CHANGED, 14099, u"Row changed between retrieve and reselect.") \
  M(GF_MSG_BAD_CRITERIA, 14101, u"Specified criteria is invalid.") \
  M(GF_MSG_EMPTY_SELECT, 14103, u"Empty string is not a valid SQL Select.") \
  M(GF_MSG_BAD_RELEASE, 14104, u"Gridform syntax has incorrect release number.") \
  M(GF_MSG_CROSSTAB_ARGS, 14105, u"Crosstab nested report %s has retrieval arguments and can be used only in composites.") \
  M(GF_MSG_RICHTEXT_CHILD, 14106, u"RTF report %s cannot be used as a nested report.") \
  M(GF_MSG_RECURSION, 14107, u"Detected recursion of the nested report %s.") \
  M(GF_MSG_LOAD_FAILED, 14108, u"Load of the nested report %s failed.") \
  M(GF_MSG_TYPES_MATCH, 14109, u"Types of expressions must match.") \
  M(GF_MSG_ERROR_TITLE, 14130, u"Gridform Error") \
  M(GF_MSG_DATABASE_ERROR, 14132, u"Database Error") \
  M(GF_MSG_PREPARING_PAGE, 14133, u"Preparing page %ld of %ld.") \
  M(GF_MSG_PRINT_ON, 14134, u"Print: %s on %s") \
  M(GF_MSG_GRIDFORM_ERROR, 14145, u"Gridform Error") \
  M(GF_MSG_GRIDFORM_TITLE, 14147, u"Gridform") \
  M(GF_MSG_SELECT_IMPORT_FILE, 14148, u"Select Import File") \
  M(GF_MSG_PREPARING_COPY, 14149, u"Preparing page %ld of %ld.  Copy %ld.") \
  M(GF_MSG_IMPORT_FILTER, 14151, u"Tab separated file(.txt)\t*.txt\tComma separated file(.csv)\t*.csv\t") \
  M(GF_MSG_EXPRESSION_OK, 14152, u"Expression is OK.") \
  M(GF_MSG_NULL_EXPRESSION, 14153, u"NULL expression is not valid.") \
  M(GF_MSG_READING_DATA, 14158, u"Reading data.") \
  M(GF_MSG_READY, 14159, u"Ready") \
  M(GF_MSG_PAGE, 14261, u"Page") \
  M(GF_MSG_OF, 14262, u"of") \
  M(GF_MSG_TITLE, 14263, u"Title") \
  M(GF_MSG_NONE, 14264, u"(None)") \
  M(GF_MSG_ASCENDING, 14267, u"Ascending") \
  M(GF_MSG_DESCENDING, 14268, u"Descending") \
  M(GF_MSG_NOT_SORTED, 14269, u"(not sorted)") \
  M(GF_MSG_ERROR_WORD, 14270, u"error") \
  M(GF_MSG_SAVEAS_FILTER, 14271, u"CSV|*.csv|CSV with headers|*.csv|DIF|*.dif|Excel|*.xls|Excel with headers|*.xls|Excel5|*.xls|Excel5 with headers|*.xls|HTML Table|*.html|SQL|*.sql|Text|*.txt|Text with headers|*.txt|") \
  M(GF_MSG_NOT_CONNECTED, 14275, u"Transaction not connected") \
  M(GF_MSG_NOT_A_DATE, 14276, u"Item '%s' is not a %s as the column reads it: type it as %s.")

#define GF_MESSAGE_CONSTANT(name, number, text) inline constexpr int name = number;
GF_MESSAGES(GF_MESSAGE_CONSTANT)
#undef GF_MESSAGE_CONSTANT

/* Whether the message numbers ascend (each number once, as the loader's search needs). */
constexpr bool gfMessagesAscend(std::initializer_list<int> numbers) {
  int last = 0;
  for (int n : numbers) {
    if (n <= last) return false;
    last = n;
  }
  return true;
}
#define GF_MESSAGE_NUMBER(name, number, text) number,
static_assert(gfMessagesAscend({GF_MESSAGES(GF_MESSAGE_NUMBER)}),
              "GF_MESSAGES: numbers must ascend, each once");
#undef GF_MESSAGE_NUMBER

/* ---- Private window messages -------------------------------------------------------------
 * The list GF_PRIVATE_MESSAGES and the message numbers are the engine's public interface
 * (qxgfe25.h); the window procedure's dispatch table answers them. */
#define GF_PRIVATE_MESSAGE_NUMBER(name, number) number,
static_assert(gfFirstRepeatedCode({GF_PRIVATE_MESSAGES(GF_PRIVATE_MESSAGE_NUMBER)}) < 0,
              "GF_PRIVATE_MESSAGES: two messages on one number");
#undef GF_PRIVATE_MESSAGE_NUMBER

#endif
