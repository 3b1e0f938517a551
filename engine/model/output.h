/* output.h - where a control lays out and draws: the output targets (the screen, paper, the
 * print preview; one descriptor row each, as a drawing library's backends are) and the
 * output record a job installs for its duration: its own layout, resolution and target. */
#ifndef GF_MODEL_OUTPUT_H
#define GF_MODEL_OUTPUT_H

#include <exception>

#include "model/events.h"
#include "model/model.h"

/* How PAGE() and its kin count the pages of an output. */
enum GFPagesBy : uint8_t {
  GF_PAGES_BY_LAYOUT = 0,                 /* the layout's pages (the view's page table) */
  GF_PAGES_BY_HTML_SIZE = 1,              /* pages of HTMLGEN.PAGESIZE rows (PAGE, PAGECOUNT);
                                             one page across */
  GF_PAGES_ONE = 2                        /* one page, whatever the rows */
};

/* What an output target is and what reaches it. Painters and the layout ask these facts,
 * never a mode bit; a new target is one more row of gfOutputTargets. */
struct GFOutputTarget {
  const char* name;
  uint8_t device_pixels;                  /* laid out and drawn in the device's own pixels
                                             (GFOutput.xres, yres), scaled from the screen's */
  uint8_t sheet;                          /* pages on a sheet in the window (margin box,
                                             rulers), scaled by the preview zoom */
  uint8_t paged;                          /* rows paged, pages side by side, grid lines of
                                             GRID.LINES 3 ("printing and preview only") */
  uint8_t fills_bands;                    /* band and summary colours filled */
  uint8_t shows_focus;                    /* focus rectangle, row focus indicator, current cell */
  uint8_t shows_selection;                /* selected cells in the selection's colours */
  uint8_t draws_borders;                  /* object borders (gfDrawBorder) */
  uint8_t clips_to_update;                /* skips what the update rectangle does not touch */
  uint8_t device_text;                    /* text as the printer sets it: lines broken by the
                                             engine, single lines centred, text unclipped */
  uint8_t device_pictures;                /* pictures drawn for a printer, still */
  uint8_t two_color_black;                /* coloured text black on a two-colour device */
  uint8_t solid_dotted_lines;             /* dotted lines drawn as solid pen lines */
  uint8_t graphs_copied;                  /* graphs built for the screen, copied scaled */
  int8_t grid_line_inset;                 /* pixels grid lines keep from a column's edge */
  uint32_t buttons_flag;                  /* GF_FC_* bit that lets buttons reach it; 0 always */
  GFPagesBy pages_by;                     /* what PAGE() counts on it */
};

/* The rows of the target table, in this order. */
enum GFTargetKind {
  GF_TARGET_SCREEN = 0, GF_TARGET_PAPER = 1, GF_TARGET_PREVIEW = 2, GF_TARGET_HTML = 3, GF_TARGET_HTML_FLOW = 4,
  GF_TARGET_TEXT = 5, GF_TARGET_COUNT = 6
};
extern const GFOutputTarget gfOutputTargets[GF_TARGET_COUNT];

/* An output a control lays out into: installed on GFControl.output for as long as it is
 * used. Units convert with its resolution when its target counts device pixels. */
struct GFOutput {
  const GFOutputTarget* target;
  struct GFLayout* layout;                /* its own layout words; NULL: the window's */
  int16_t xres, yres;                     /* device pixels per inch */
};

/* The target a control draws for now: the installed output's, else its window's (the
 * preview page while print.preview is on, the screen otherwise). */
inline const GFOutputTarget* gfTargetOf(const GFControl* control) {
  if (control->output) return control->output->target;
  return &gfOutputTargets[(control->state & GF_ST_PREVIEW) ? GF_TARGET_PREVIEW : GF_TARGET_SCREEN];
}

/* The target a window message acts for: what the window shows now (the preview sheet while
 * print.preview is on, the screen otherwise; an output a job installed while it lasts). The
 * one place a window message (a scroll, a mouse message, a bar update, the window's layout,
 * Describe and Modify of what the window shows) chooses its target: its handler takes it once
 * at its entry and passes it down. */
inline const GFOutputTarget* gfWindowTarget(const GFControl* control) { return gfTargetOf(control); }

/* The two facts of the output drawn for now that the layout reads most: whether it counts
 * the device's own pixels (paper, the positioned HTML page), and whether it shows pages on a
 * sheet in the window, scaled by the preview zoom. */
inline bool gfDevicePixels(const GFControl* control) { return gfTargetOf(control)->device_pixels != 0; }
inline bool gfOnSheet(const GFControl* control) { return gfTargetOf(control)->sheet != 0; }

/* The device resolution of the output drawn for now: the installed output's, else the
 * window's device (GFControl.printer_xres, the preview's printer while previewing). */
inline int16_t gfOutputXres(const GFControl* control) {
  return control->output ? control->output->xres : control->printer_xres;
}
inline int16_t gfOutputYres(const GFControl* control) {
  return control->output ? control->output->yres : control->printer_yres;
}

/* An output record of the control's window device with another target: what the preview
 * uses to measure its pages as the printer does, over the window's layout. */
inline GFOutput gfWindowOutputAs(const GFControl* control, GFTargetKind kind) {
  return GFOutput{&gfOutputTargets[kind], nullptr, control->printer_xres, control->printer_yres};
}

/* The output drawn for now with another target, at its layout and resolution: what a job
 * that changes only what its target says (HTML written without positions, rows saved as
 * text) installs over it. */
inline GFOutput gfOutputAs(const GFControl* control, GFTargetKind kind) {
  return GFOutput{&gfOutputTargets[kind], control->output ? control->output->layout : nullptr, gfOutputXres(control),
                  gfOutputYres(control)};
}

/* Installs an output on a control for as long as the scope lives and puts the previous
 * one back at its end (NULL: the window's); an unwind that passes after the control was
 * destroyed leaves it alone. The owner of the output keeps it alive. */
struct GFOutputScope {
  GFControl* control;
  GFOutput* previous;
  int exceptions;                         /* unwinds in flight when the scope began */
  GFOutputScope(GFControl* installed_on, GFOutput* output)
      : control(installed_on), previous(installed_on->output), exceptions(std::uncaught_exceptions()) {
    control->output = output;
  }
  ~GFOutputScope() {
    if (std::uncaught_exceptions() > exceptions && !gfControlAlive(control)) return;
    control->output = previous;
  }
  GFOutputScope(const GFOutputScope&) = delete;
  GFOutputScope& operator=(const GFOutputScope&) = delete;
};

#endif
