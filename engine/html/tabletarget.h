/* tabletarget.h - the render targets that lay a Gridform out as one table: the measuring of
 * every exported object on the table's grid (shared by the HTML table and the text export)
 * and the text export's target (text_export.cpp). */
#ifndef GF_HTML_TABLETARGET_H
#define GF_HTML_TABLETARGET_H

#include <functional>
#include <vector>

#include "html/html.h"
#include "html/tablelayout.h"
#include "model/model.h"
#include "view/export_walk.h"

/* ---- Measured objects -------------------------------------------------------------------------- */

/* The exported objects of a control measured on a grid of xres by yres units per inch for
 * one row: one entry per object (GFHtmlLayoutEntry) in band order, each object linked to its
 * entry through its slide cache while the layout lives. */
struct GFHtmlTableLayout {
  GFControl* control;
  GFGrowArray entries;                    /* GFHtmlLayoutEntry */
  int32_t first_filter, last_filter;      /* column objects exported: both negative all, else
                                             those whose column number lies between */
  int16_t xres, yres;
};

/* Whether an object goes into the table: bitmaps, computes, texts and buttons always;
 * columns as the column filter says. */
bool gfHtmlExported(const GFHtmlTableLayout* layout, const GFObject* object);
/* Measures every exported object of the bands the export walk visits for row; false when
 * memory cannot be had. */
[[nodiscard]] bool gfHtmlCollectEntries(GFHtmlTableLayout* layout, GFControl* control, int32_t row);
/* The entry of an object (NULL: not exported or not measured). */
GFHtmlLayoutEntry* gfHtmlEntryOf(const GFHtmlTableLayout* layout, const GFObject* object);
/* The entries of a band's exported objects in object order. */
std::vector<GFHtmlLayoutEntry*> gfHtmlBandEntries(const GFHtmlTableLayout* layout, const GFBand* band);
/* Every band the walk visits, in the order overlap removal takes them: the header chain,
 * detail, footer, summary, then each group's header and trailer. */
std::vector<GFBand*> gfHtmlWalkedBands(GFControl* control);
/* Clears the objects' links and frees the entries. */
void gfHtmlTableLayoutFree(GFHtmlTableLayout* layout);

/* ---- Matrix rows --------------------------------------------------------------------------------- */

/* What an object's cell holds, called twice per object cell: first with writer NULL to fill
 * the cell's style (answering false when the object shows nothing for this row, as an n-up
 * copy past the last row: its cell is then written empty with its spans), then with the
 * writer to write the content between the cell's tags. */
using GFHtmlCellWriter = std::function<bool(GFObject* object, GFHtmlCellStyle* style, CGF_HtmlTagWriter* writer)>;
/* Writes a band's matrix rows for one row: per matrix row a TR in band_style; per column an
 * empty TD for an empty cell, nothing for a covered one, and for an object TH in the frame
 * phase (frame 1), else TD, with its column and row spans (a button's cell has no style). */
void gfHtmlWriteMatrixRows(CGF_HtmlTagWriter* writer, const GFHtmlCellGrid* grid,
                           const std::vector<GFHtmlLayoutEntry*>& entries, GFHtmlCellStyle* band_style, int frame,
                           const GFHtmlCellWriter& write_cell);

/* ---- Plain data table ------------------------------------------------------------------------ */

/* Writes the plain data table of the control through writer and flushes it into output: a
 * bordered TABLE, a heading row (each column's name, else its database name after the last
 * full stop) and one row per primary row of the items' default texts. false when memory
 * ran out on the way. */
[[nodiscard]] bool gfHtmlWriteDataTable(GFControl* control, CGF_HtmlTagWriter* writer, GFWideText* output);

/* ---- Text export ----------------------------------------------------------------------------- */

/* Writes what the Gridform of window shows, band by band and row by row, into the file name:
 * one line per line of objects, each cell between quotes and followed by separator, lines
 * ended by line_end; UTF-16 without a byte-order mark. The file is written beside the name and
 * takes its place only when whole (a failed export leaves the old file); a name that is a
 * folder, device, pipe or link is refused. 1 written; -1 the file could not be made, a write
 * or the close failed; -5 window is no live Gridform window or an argument is missing. */
[[nodiscard]] int gfSaveAsAsciiOf(GFControl* control, const WCHAR* name, const WCHAR* separator, const WCHAR* quote,
                    const WCHAR* line_end);

#endif
