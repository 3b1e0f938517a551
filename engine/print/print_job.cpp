/* print_job.cpp - the print job: the printer device context, the control laid out again
 * for the printer's resolution and page, the print events, copies, page ranges, pages
 * across, sub-pages of tall rows and n-up columns, each sheet drawn by the band pass
 * on paper into the job's own output, the abort dialog and the message pump that keep the
 * user interface alive, and the window laid out again afterwards. One job runs at a time. */
#include "data/data.h"
#include "data/groups.h"
#include "print/print_internal.h"
#include "view/grid.h"
#include "view/report_layout.h"

#define PRINT_DIALOG_ID 6                 /* the abort dialog's template */
#define PROGRESS_TEXT_ID 14133            /* its static text */
#define DOCUMENT_NAME_CHARS 79            /* print.documentname copied at most */
#define DOCUMENT_TITLE_CHARS 31           /* what reaches the printer */
#define LANDSCAPE_FLAGS 0x280000u         /* set-up record flags for print.orientation 1 */
#define PORTRAIT_FLAGS 0x240000u

/* What gfPrint, gfPrintCancel, gfPrtAbortProc and gfPrtAbortDlg share: the one job of the
 * library. The job flag (the control printing) holds the library for one job at a time,
 * whether or not an abort dialog is shown. */
struct GFPrintAbortState {
  HWND dialog;                            /* the abort dialog; NULL when none is shown */
  int32_t aborted;                        /* non-zero once the job is to stop */
  GFControl* job;                         /* the control printing; NULL when none */
  HDC dc;                                 /* its printer device context */
  int32_t cancelled;                      /* the job's control was told to stop */
};
static GFPrintAbortState abort_state;

/* ---- Message pumps ---------------------------------------------------------------------- */

/* A WM_QUIT ends the job and is posted again for the application's own loop. */
static void quit_met(LPARAM lp) {
  abort_state.aborted = 1;
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, lp);
}

/* Dispatches one pending message (dialog messages through the abort dialog); false when
 * the queue is empty or the message was WM_QUIT. */
static bool dispatch_one(LPARAM quit_lp) {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    quit_met(quit_lp);
    return false;
  }
  if (!abort_state.dialog || !IsDialogMessageW(abort_state.dialog, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

/* Dispatches every pending message until none is left or the job is to stop. */
static void pump_all(LPARAM quit_lp) {
  while (!abort_state.aborted && dispatch_one(quit_lp)) {
  }
}

BOOL gfPrtAbortProc(HDC, int) {
  if (abort_state.aborted) return 0;
  pump_all(0);
  return abort_state.aborted ? 0 : 1;
}

/* The pump of the band pass, before every row and object: answers whether the job stops.
 * A destroyed control ends the job by unwinding. */
static int print_pump(GFControl* control) {
  if (abort_state.job != control) return 0;
  HWND window = gfControlState(control)->window;
  pump_all(0);
  if (window) gfCheckWindowAlive(window);
  if (abort_state.aborted) abort_state.cancelled = 1;
  return abort_state.cancelled;
}

/* ---- The abort dialog ------------------------------------------------------------------- */

INT_PTR gfPrtAbortDlg(HWND dialog, UINT message, WPARAM, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      if (lp) SetWindowTextW(dialog, (const WCHAR*)lp);
      return 1;
    case WM_COMMAND:                      /* the Cancel button */
      vm_destroy_window(dialog);
      abort_state.aborted = 1;
      abort_state.dialog = nullptr;
      return 1;
    default: return 0;
  }
}

/* Registers the abort dialog's template with the engine's module (once): a centred
 * progress text and a Cancel button. */
static void register_abort_dialog() {
  static const bool registered = [] {
    static const QxDialogItem items[] = {
        {u"static", u"", SS_CENTER, 8, 8, 314, 20, PROGRESS_TEXT_ID},
        {u"button", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 128, 34, 74, 24, IDCANCEL},
    };
    QxDialogTemplate t{u"", DS_MODALFRAME, 60, 60, 330, 65, items, 2};
    qx_module_add_dialog(gfLibrary.module, PRINT_DIALOG_ID, &t);
    return true;
  }();
  (void)registered;
}

/* Shows the abort dialog owned by window with the title "Print: WinCE on PDC_Print". */
static void open_abort_dialog(GFControl* control, HWND window) {
  register_abort_dialog();
  WCHAR* title = gfLoadMessage(control->heap, control->group, GF_MSG_PRINT_ON, u"WinCE", u"PDC_Print");
  abort_state.dialog = CreateDialogParamW(gfLibrary.module, MAKEINTRESOURCEW(PRINT_DIALOG_ID), window,
                                          gfPrtAbortDlg, (LPARAM)title);
  if (title) vm_mem_free(control->heap, title);
}

/* The dialog's progress text for page j of P (and the copy when collated copies print). */
static void show_progress(GFControl* control, int32_t page, int32_t pages, int32_t copy, bool copies) {
  if (!abort_state.dialog) return;
  WCHAR* text = copies ? gfLoadMessage(control->heap, control->group, GF_MSG_PREPARING_COPY, page, pages, copy)
                       : gfLoadMessage(control->heap, control->group, GF_MSG_PREPARING_PAGE, page, pages);
  if (!text) return;
  SetDlgItemTextW(abort_state.dialog, PROGRESS_TEXT_ID, text);
  vm_mem_free(control->heap, text);
}

/* ---- The job ---------------------------------------------------------------------------- */

/* One job's words. */
struct Job {
  GFControl* control;
  HWND window;
  HDC dc;
  GFOutput output;                        /* paper at the printer's resolution, laid out into
                                             a layout of its own (the window's stays as it is) */
  GFOutput* window_output;                /* what the control had installed before */
  bool supplied;                          /* the caller gave the device context */
  bool job_context;                       /* it is the context of a script's print job */
  int32_t page_width, page_height;
  GFPrintMarginsPx margins;
  int32_t body;                           /* rows' pixels of one page (one n-up column) */
  int32_t pages;                          /* pages the rows fill (before n-up) */
  int32_t sheets_pages;                   /* pages the job counts (n-up columns joined) */
  int32_t columns;                        /* n-up columns per sheet */
  int32_t column_step;                    /* pixels between n-up columns */
  int32_t across_width, across_step;      /* pages across: width to cover, step */
  int32_t sheets;                         /* sheets printed */
  int32_t first_drawn, last_drawn;        /* rows of the last sheet, for page aggregates */
};

/* Fires a print event (when scripted); a job context keeps its drawing state apart. */
static intptr_t print_event(Job& job, int code, intptr_t w0, intptr_t w1) {
  if (job.job_context) RestoreDC(job.dc, -1);
  intptr_t answer = gfNotifyWith(job.control, code, w0, w1, 0, 0, 0);
  if (job.job_context && code != GFN_PRINTEND) SaveDC(job.dc);
  return answer;
}

/* Lays the control out for the printer's page: bands inside the margins, rows paged by the
 * body height, grid columns placed for paper. */
static void layout_for_paper(Job& job) {
  GFControl* control = job.control;
  GFLayout* l = gfLayoutOf(control);
  l->page_origin_x = job.margins.left;
  l->page_origin_y = job.margins.top;
  l->printer_page_width = l->printer_page_height = 0;
  gfLayoutBands(control, job.page_width - job.margins.right,
                job.page_height - job.margins.top - job.margins.bottom);
  gfLayoutRows(control, job.dc);
  gfNestedLayoutRows(control, job.dc);    /* each page's header and footer instances */
  if (control->grid_columns) gfSpreadSheetPlaceColumns(control->grid_columns);
  gfDetailMaxRightPending(control);       /* children as wide as paper shows them: pages across */
  job.body = l->detail_area_height;
}

/* Pages across (a report wider than the page) and n-up columns. */
static void plan_sheets(Job& job) {
  GFControl* control = job.control;
  GFLayout* l = gfLayoutOf(control);
  int32_t rows_height = 0;
  job.pages = gfPrintPageCount(control, job.output.target, job.body, &rows_height);
  job.columns = control->print_columns > 1 ? control->print_columns : 1;
  if (job.columns > 32000) job.columns = 32000;
  int32_t output = l->client_width - l->page_origin_x;
  if (control->processing == GF_STYLE_LABEL) {
    job.across_step = 1, job.across_width = 0;
  } else if (job.columns > 1) {
    job.across_width = job.across_step = gfUnitsToPixelsX(control, job.output.target, control->print_column_width);
  } else {
    job.across_width = gfUnitsToPixelsX(control, job.output.target, control->widest_extent);
    job.across_step = output;
  }
  if (job.across_step <= 0) job.across_step = 16;
  job.across_width = (job.across_width + job.across_step - 1) / job.across_step * job.across_step;
  job.column_step = job.columns > 1 ? job.across_step : 0;
  job.sheets_pages = job.columns > 1 ? (job.pages + job.columns - 1) / job.columns : job.pages;
  if (job.sheets_pages < 1) job.sheets_pages = 1;
}

/* Draws one n-up column (or the whole sheet) of the page whose rows start at layout y top,
 * offset pixels down into a row taller than a page. */
static void draw_column(Job& job, int32_t top, int32_t offset, int32_t left, int32_t right) {
  GFControl* control = job.control;
  GFLayout* l = gfLayoutOf(control);
  if (job.columns > 1) {
    l->page_origin_x = (int16_t)left;
    gfLayoutBands(control, right, job.page_height - job.margins.top - job.margins.bottom);
  }
  l->first_row_position = top;
  gfFindPageOfRow(control, control->state);
  l->first_row_position = top + offset;   /* the pass draws from the page's own top */
  GFTable* t = control->table;
  if (t && (t->first_row_on_display != job.first_drawn || t->last_row_on_display != job.last_drawn)) {
    job.first_drawn = t->first_row_on_display;
    job.last_drawn = t->last_row_on_display;
    gfRecalcPageAggregates(control);
  }
  GFPaintContext paint;
  gfPaintContextInit(&paint, job.dc, job.output.target);
  paint.update = {left, 0, right, job.page_height};
  paint.update_region = CreateRectRgn(left, 0, right, job.page_height);
  struct RegionEnd {
    HRGN region;
    ~RegionEnd() { DeleteObject(region); }
  } region_end{paint.update_region};
  gfPrintBands(control, &paint);
  SelectClipRgn(job.dc, nullptr);
}

/* Prints the sheets of page (1-based) of one copy: pages across, sub-pages, n-up columns.
 * Answers the sub-pages printed beyond the first. */
static int32_t print_page(Job& job, int32_t page) {
  GFControl* control = job.control;
  GFLayout* l = gfLayoutOf(control);
  int32_t detail = gfBandHeight(control, job.output.target, control->detail_band);
  bool report = (control->flags_b & GF_FB_HAS_REPORT) != 0;
  bool grid = control->processing == GF_STYLE_GRID || control->processing == GF_STYLE_CROSSTAB;
  int32_t top = (page - 1) * job.columns * job.body, subpages = 0;
  int32_t across = 0;
  do {
    l->preview_column_offset = across;    /* PAGEACROSS reads it */
    int32_t offset = 0;
    subpages = 0;
    while (!abort_state.aborted) {
      vm_pdc_start_page(job.dc);
      for (int32_t k = 0; k < job.columns && !abort_state.aborted; k++) {
        int32_t left = 0, right = job.page_width;
        if (job.columns > 1) {
          if ((int64_t)(page - 1) * job.columns + k >= job.pages) break;   /* past the rows */
          left = job.margins.left + k * job.column_step;
          right = left + job.column_step;
          if (right > job.page_width || right <= 0) right = job.page_width;
          if (right <= left) break;
        }
        control->page_column = (int16_t)(k + 1);
        draw_column(job, top + k * job.body, offset, left, right);
        if (!dispatch_one(0) && abort_state.aborted) break;
      }
      control->page_column = 0;
      if (vm_pdc_end_page(job.dc) < 0) abort_state.aborted = 1;
      job.sheets++;
      /* a row taller than a page goes on over further sheets */
      if (detail <= job.body || report || job.columns > 1) break;
      offset += job.body;
      GFTable* t = control->table;
      if (offset >= detail || !t || t->first_row_on_display < 0) break;
      subpages++;
    }
    across += job.across_step + (grid ? job.margins.left : 0);
  } while (across < job.across_width && !abort_state.aborted);
  l->preview_column_offset = 0;
  return subpages;
}

/* Copies, pages and their skips; the events of each page. */
static void print_pages(Job& job) {
  GFControl* control = job.control;
  GFPageRanges ranges{0, nullptr};
  gfParsePageRange(control, &ranges);     /* pairs read before a syntax error still count */
  struct RangesEnd {
    GFControl* control;
    GFPageRanges* ranges;
    ~RangesEnd() { vm_mem_free(control->heap, ranges->pairs); }
  } ranges_end{control, &ranges};
  bool collate = control->print_copies > 1 && (control->flags_b & GF_FB_PRINT_COLLATE);
  int32_t copies = collate ? control->print_copies : 1;
  int32_t include = control->print_page_range_include;
  for (int32_t copy = 1; copy <= copies && !abort_state.aborted; copy++) {
    intptr_t copy_word = collate ? copy : control->print_copies;
    for (int32_t page = 1; page <= job.sheets_pages && !abort_state.aborted; page++) {
      if (!gfPageInRanges(&ranges, page)) continue;
      if ((include == 1 && page % 2 == 1) || (include == 2 && page % 2 == 0)) continue;
      if (print_event(job, GFN_PRINTPAGE, page, copy_word)) continue;
      LPARAM quit_lp = control->app ? (LPARAM)(intptr_t)control->app->texts[2] : 0;
      pump_all(quit_lp);
      if (abort_state.aborted) break;
      show_progress(control, page, job.sheets_pages, copy, collate);
      print_page(job, page);
    }
  }
}

/* Takes the printer device context of the job: -1 when it cannot. */
static bool choose_device(Job& job, WPARAM wp, LPARAM lp) {
  GFControl* control = job.control;
  if (job.supplied && !job.job_context) {
    if (vm_pdc_job_dc((intptr_t)wp) != (HDC)lp) return false;
    job.dc = (HDC)lp;
    job.job_context = true;
    gfPrinterNamesFree(control);
    SaveDC(job.dc);
    return true;
  }
  job.dc = job.supplied ? (HDC)lp : vm_pdc_get_dc();
  if (!job.dc) return false;
  vm_pdc_set_printer_dpi_x(vm_pdc_get_device_caps(job.dc, LOGPIXELSX));
  vm_pdc_set_printer_dpi_y(vm_pdc_get_device_caps(job.dc, LOGPIXELSY));
  vm_pdc_set_orientation(1);
  if (vm_pdc_get_device_caps(job.dc, PHYSICALWIDTH) > vm_pdc_get_device_caps(job.dc, PHYSICALHEIGHT))
    vm_pdc_set_orientation(0);
  if (HDC screen = GetDC(job.window)) {
    vm_pdc_set_screen_dpi_x(vm_get_device_caps(screen, LOGPIXELSX));
    vm_pdc_set_screen_dpi_y(vm_get_device_caps(screen, LOGPIXELSY));
    ReleaseDC(job.window, screen);
  }
  if (!vm_pdc_get_screen_dpi_x()) vm_pdc_set_screen_dpi_x(vm_pdc_get_printer_dpi_x());
  if (!vm_pdc_get_screen_dpi_y()) vm_pdc_set_screen_dpi_y(vm_pdc_get_printer_dpi_y());
  return true;
}

/* Whether print.filename is a name the printer takes inside its print directory: relative,
 * with no ".." part (a definition or a Modify text never chooses a path outside it; the
 * printer refuses folder parts that lead outside through links). */
static bool print_file_name_inside(const WCHAR* name) {
  if (name[0] == u'/' || name[0] == u'\\' || (name[0] && name[1] == u':')) return false;
  for (const WCHAR* part = name; *part;) {
    const WCHAR* end = part;
    while (*end && *end != u'/' && *end != u'\\') end++;
    if (end - part == 2 && part[0] == u'.' && part[1] == u'.') return false;
    part = *end ? end + 1 : end;
  }
  return true;
}

/* Starts the document named by print.documentname ("Gridform" without one), cut after its
 * 31st character, into the file print.filename names (inside the print directory) or where
 * the printer's set-up writes; uncollated copies are the device's. */
static void start_document(Job& job) {
  GFControl* control = job.control;
  vm_pdc_set_abort_proc(job.dc, gfPrtAbortProc);
  WCHAR name[DOCUMENT_NAME_CHARS + 1] = {0};
  const WCHAR* given = control->print_document_name;
  lstrcpynW(name, given && given[0] ? given : u"Gridform", DOCUMENT_NAME_CHARS + 1);
  name[DOCUMENT_TITLE_CHARS] = 0;
  bool collate = control->print_copies > 1 && (control->flags_b & GF_FB_PRINT_COLLATE);
  if (control->print_copies > 1 && !collate) vm_pdc_set_copies(job.dc, control->print_copies);
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = name;
  const WCHAR* file = control->print_file_name;
  if (file && file[0]) {
    if (!print_file_name_inside(file)) {
      abort_state.aborted = 1;              /* a path outside the print directory */
      return;
    }
    info.lpszOutput = file;
  }
  if (vm_pdc_start_doc(job.dc, &info) < 1) abort_state.aborted = 1;
}

/* Runs the job on a chosen device context: layout, sheets, events, document end. The
 * control is restored by the caller. */
static void run_job(Job& job) {
  GFControl* control = job.control;
  job.page_width = vm_pdc_get_device_caps(job.dc, HORZRES);
  job.page_height = vm_pdc_get_device_caps(job.dc, VERTRES);
  job.margins = gfPrintMargins(control, job.output.target, job.dc, job.page_height, job.page_width);
  layout_for_paper(job);
  plan_sheets(job);
  if (!job.job_context) start_document(job);
  print_event(job, GFN_PRINTSTART, job.sheets_pages, 0);
  if (!abort_state.aborted) print_pages(job);
}

/* Ends the document and lets the device context go. */
static void end_document(Job& job) {
  if (!job.job_context) {
    if (abort_state.aborted) vm_pdc_abort_doc(job.dc);
    else if (vm_pdc_end_doc(job.dc) < 1) abort_state.aborted = 1;   /* the file failed */
  }
  if (abort_state.dialog && vm_is_window(abort_state.dialog)) vm_destroy_window(abort_state.dialog);
  abort_state.dialog = nullptr;
  if (!job.supplied) vm_pdc_delete_dc(job.dc);
}

/* The job's output: paper at the printer's resolution with a layout of its own, which keeps
 * of the window's only what the rows themselves carry (rows with heights of their own). */
static GFOutput paper_output(GFControl* control, HDC dc) {
  GFLayout* layout = gfLayoutNew(control);
  const GFLayout* window = gfWindowLayoutOf(control);
  layout->flags = window->flags & GF_LF_ROW_HEIGHTS;
  layout->page_top_reserve = window->page_top_reserve;
  return GFOutput{&gfOutputTargets[GF_TARGET_PAPER], layout, (int16_t)vm_pdc_get_device_caps(dc, LOGPIXELSX),
                  (int16_t)vm_pdc_get_device_caps(dc, LOGPIXELSY)};
}

/* The window's rows on display (the table's words, which the job's pages move). */
struct ShownRows {
  int32_t first, last;
};

/* Lays the control out for its window again (bands, rows and grid columns are shared
 * with the job's pass) and repaints it. */
static void back_to_screen(GFControl* control, ShownRows shown, HWND focus, bool enable) {
  gfFreeGdiCaches(control, 1);
  gfReleaseObjectResources(control);
  gfPrinterNamesFree(control);
  if (control->flags_b & GF_FB_HAS_REPORT) {   /* the children go back to the window's device */
    int measure = 1;
    gfForEachObject(control, &measure, gfNestedSetPrinting, GF_OBJ_REPORT);
  }
  if (GFTable* t = control->table) {
    t->first_row_on_display = shown.first;
    t->last_row_on_display = shown.last;
  }
  /* as a resize lays the window out: its whole client area, then the bars trim it */
  GFWindowState* state = gfWindowState(control);
  gfLayoutBands(control, state->client_width, state->client_height);
  gfLayoutRows(control, nullptr);
  if (control->grid_columns) gfSpreadSheetPlaceColumns(control->grid_columns);
  gfUpdateScrollBars(control);            /* the bars trim the client area and detail area */
  gfComputeVisibleRows(control);
  if (control->table) gfRecalcPageAggregates(control);
  HWND window = gfControlState(control)->window;
  if (enable) EnableWindow(window, TRUE);
  gfInvalidate(control, nullptr, TRUE);
  UpdateWindow(window);
  if (focus && IsWindow(focus)) SetFocus(focus);
}

intptr_t gfPrint(GFControl* control, WPARAM wp, LPARAM lp) {
  /* a painter that finds no memory leaves its object out of the sheet: any allocation
     refused from here to the document's end (the job's layout, a row, a text, a format)
     fails the job, so that no sheet short of one is taken for the document */
  size_t failures = vm_failed_allocations();
  Job job{};
  job.control = control;
  job.window = gfControlState(control)->window;
  job.supplied = lp != 0;
  job.first_drawn = job.last_drawn = -2;
  if (!job.supplied) {
    VmPrintDialog setup{};
    setup.size = 68;
    setup.owner = job.window;
    setup.flags = control->print_orientation == 1 ? LANDSCAPE_FLAGS : PORTRAIT_FLAGS;
    if (!vm_pdc_print_dialog(&setup)) return GF_FAILED;
  }
  struct SessionEnd {
    bool end;
    ~SessionEnd() {
      if (end) vm_pdc_end_session();
    }
  } session_end{!job.supplied};
  bool holding_job = (control->state & GF_ST_JOB_CONTEXT) != 0;
  if (abort_state.job && !holding_job) return GF_FAILED;   /* one job at a time */
  abort_state.aborted = 0;
  bool quiet = wp != 0 || (control->flags_b & GF_FB_QUIET);
  job.job_context = holding_job && job.supplied;
  if (!choose_device(job, holding_job ? 0 : wp, lp)) return GF_FAILED;
  if (job.job_context) quiet = true;
  if (control->processing == GF_STYLE_RICHTEXT) {
    if (job.job_context) control->state |= GF_ST_JOB_CONTEXT;
    return (intptr_t)job.dc;
  }
  if (!job.window) return GF_FAILED;
  UpdateWindow(job.window);
  HDC window_dc = GetDC(job.window);                        /* the window must be drawable */
  if (!window_dc) return GF_FAILED;
  ReleaseDC(job.window, window_dc);

  job.output = paper_output(control, job.dc);
  job.window_output = control->output;
  ShownRows shown{-1, -1};
  if (GFTable* t = control->table) shown = {t->first_row_on_display, t->last_row_on_display};
  abort_state.job = control;
  abort_state.dc = job.dc;
  abort_state.cancelled = 0;
  control->state |= GF_ST_PRINTING;       /* a job runs: TODAY and NOW stand still meanwhile */
  control->output = &job.output;
  VmDateTime now;
  vm_get_now(&now);
  control->print_now = (VmDateTime*)vm_mem_alloc(control->heap, sizeof now, control->group);
  if (control->print_now) *control->print_now = now;
  HWND focus = GetFocus();
  bool enable = IsWindowEnabled(job.window);
  if (enable) EnableWindow(job.window, FALSE);
  bool has_report = (control->flags_b & GF_FB_HAS_REPORT) != 0;
  gfFreeGdiCaches(control, has_report ? 0 : 1);
  gfReleaseObjectResources(control);
  if (has_report) {                       /* every level measured anew for the paper's pages */
    int measure = 1;
    gfForEachObject(control, &measure, gfNestedSetPrinting, GF_OBJ_REPORT);
  }
  if (!quiet) open_abort_dialog(control, job.window);
  vm_pdc_set_abort_mode(abort_state.dialog ? 2 : 0);

  GFRowsHold hold(control);               /* the print events may call back */
  int unwound = 0;
  try {
    run_job(job);
  } catch (GFUnwind& unwind) {
    abort_state.aborted = 1;
    unwound = unwind.code;
  }
  if (vm_failed_allocations() != failures) abort_state.aborted = 1;
  bool alive = unwound != GF_UNWIND_DESTROYED && gfControlAlive(control);
  if (alive && !unwound) {
    try {
      print_event(job, GFN_PRINTEND, job.sheets, 0);
    } catch (GFUnwind& unwind) {
      abort_state.aborted = 1;
      unwound = unwind.code;
      alive = unwound != GF_UNWIND_DESTROYED;
    }
  }
  end_document(job);
  int32_t aborted = abort_state.aborted;
  abort_state = GFPrintAbortState{};
  if (alive) {                            /* (a control that went freed the job's layout) */
    control->output = job.window_output;
    gfLayoutRecordFree(control, job.output.layout);
    vm_mem_free(control->heap, control->print_now);
    control->print_now = nullptr;
    control->state &= ~(GF_ST_PRINTING | GF_ST_JOB_CONTEXT);
    back_to_screen(control, shown, focus, enable);
  }
  if (unwound) throw GFUnwind{unwound};
  return aborted ? GF_FAILED : 0;
}

HDC gfPrintJobDC(void) { return abort_state.job ? abort_state.dc : nullptr; }

int gfPrintCancel(GFControl* control) {
  if (!control || abort_state.job != control) return GF_FAILED;
  abort_state.aborted = 1;
  abort_state.cancelled = 1;
  return 1;
}

/* ---- Seam ------------------------------------------------------------------------------- */

void gfInstallPrintSeams(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.print = gfPrint;
  seam.print_cancel = gfPrintCancel;
  seam.printer_line = gfPrinterLine;
  gfSetWindowSeam(&seam);
  gfSetPrintPump(print_pump);
}
