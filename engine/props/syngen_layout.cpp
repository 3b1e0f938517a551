/* syngen_layout.cpp - the layouts of a definition generated from a SELECT: bands, column
 * objects with their headings or labels, and the computed fields, group, graph and ole
 * objects of each presentation style. */
#include <string.h>

#include <string>

#include "props/syngen.h"

/* The column name after its last "." (the whole name for a computed column). */
static const WCHAR* base_name(const VmColumnDescriptor* d) {
  // The result points into d->name, so nothing is allocated and it lives as long as the
  // descriptor. "dept.name" gives "name", and a name without a dot comes back whole.
  const WCHAR* base = d->name;
  // A computed column's name may be an expression whose dots don't separate a table from a column,
  // so cutting at the last one would leave a fragment.
  if (!d->computed)
    for (const WCHAR* p = d->name; *p; p++)
      if (*p == u'.') base = p + 1;
  return base;
}

/* A column's heading: the catalog's (line feeds as line breaks), else the table name and a
 * line break when the SELECT reads several tables, then the name as label text. */
static WCHAR* heading_of(GFSyngenContext* c, const VmColumnDescriptor* d, int32_t* lines) {
  *lines = 1;
  std::u16string h;
  // In query mode the catalog heading is passed over and the heading is built from the names. A
  // catalog heading that is present but empty still wins: the result is then an empty string, and
  // the layouts write no text object for it.
  if (d->catalog && d->catalog->heading && !c->query) {
    for (const WCHAR* p = d->catalog->heading; *p; p++) {
      if (*p == u'\n') {
        // "Emp\nNo" becomes "Emp\r\nNo" with *lines at 2. The callers size the header band from
        // that count, so each break written here must also be counted.
        h += u"\r\n";
        ++*lines;
      } else {
        h += *p;
      }
    }
  } else {
    if (c->table_count > 1 && d->table_name[0]) {
      h += (const char16_t*)d->table_name;
      h += u"\r\n";
      *lines = 2;
    }
    WCHAR* label = gfSyngenLabelText(c, base_name(d));
    if (label) h += (const char16_t*)label;
  }
  // The copy comes from c->heap in c->group and no caller here frees it, which is why the layouts
  // can call this once to count lines and again to write. The result is to be tested for null and
  // for an empty string.
  return vm_mem_strdup(c->heap, (const WCHAR*)h.c_str(), c->group);
}

/* A column's freeform label: the catalog's, else the name as label text with ":". */
static WCHAR* label_of(GFSyngenContext* c, const VmColumnDescriptor* d) {
  // Unlike heading_of, there is no query test here: a catalog label is used in every mode, and as
  // it stands, without a ":" being added.
  if (d->catalog && d->catalog->label) return vm_mem_strdup(c->heap, d->catalog->label, c->group);
  std::u16string l;
  WCHAR* label = gfSyngenLabelText(c, base_name(d));
  if (label) l = (const char16_t*)label;
  l += u":";
  return vm_mem_strdup(c->heap, (const WCHAR*)l.c_str(), c->group);
}

// Gives the column's height in layout units. Measuring and writing passes both call it, so a band
// and the objects in it agree on the same value.
static int32_t column_height(GFSyngenContext* c, const VmColumnDescriptor* d) {
  // Catalog heights are in 64ths of the screen text height. With a display_height of 128 and a
  // text height of 16, 128 * 16 / 64 gives 32 pixels, which are then converted to units.
  // Multiplying first keeps the fraction that an early integer division would drop.
  if (d->catalog && d->catalog->display_height && !c->query)
    return gfSyngenPixelsToUnitsY(c, d->catalog->display_height * c->screen_text_height / 64);
  return gfSyngenRowHeight(c);
}

// Maps the catalog's alignment codes to the numbers written in the syntax: 24 gives 1, 25 gives 2,
// and 23 or anything else, 0 included, gives 0.
static int alignment_of(int code) { return code == 24 ? 1 : code == 25 ? 2 : 0; }

/* The attributes after a column's position: tab sequence, bitmap, format, edit style (or
 * limit and case), alignment, look, name. */
static void column_body(GFSyngenContext* c, const VmColumnDescriptor* d, bool tab, int32_t* tab_sequence, bool list,
                        int index, int position) {
  const VmColumnCatalog* cat = d->catalog;
  if (tab) {
    // The number is written before it is advanced, so a caller starting at 10 gets 10, 20, 30.
    // Columns that take no tab stop use up no number and leave no gap.
    gfSyngenFormat(c, u"tabsequence=%ld ", *tab_sequence);
    *tab_sequence += 10;
  }
  if (cat && cat->bitmap && !c->query) gfSyngenAppend(c, u"bitmapname=yes ");
  if (cat && cat->format && !c->query) {
    gfSyngenAppend(c, u"format=\"");
    gfSyngenEscape(c, cat->format);
    gfSyngenAppend(c, u"\" ");
  }
  // The edit style is tried before list is looked at, so a list column with a catalog edit style
  // still gets it. Only when none was written, and the column isn't in a list, do the plain limit
  // and case attributes follow; the two forms are never both written by this code.
  if (!(cat && cat->edit_style && gfSyngenEditStyle(c, cat->edit_style)) && !list) {
    // Only these three types carry a limit. It is one less than the descriptor's length, so a
    // length of 21 writes 20; query mode writes 0 instead.
    if (d->db_type == 1 || d->db_type == 2 || d->db_type == 14)
      gfSyngenFormat(c, u"edit.limit=%ld ", c->query ? 0 : d->length - 1);
    if (cat && cat->case_code == 27) gfSyngenAppend(c, u"edit.case=upper ");
    if (cat && cat->case_code == 28) gfSyngenAppend(c, u"edit.case=lower ");
  }
  // A nonzero catalog alignment wins. Without one, numeric types fall back to 24 and the others to
  // 23, which come out as 1 and 0. Query mode ignores all of this and writes 0.
  int code = cat && cat->alignment ? cat->alignment : gfSyngenNumericType(d->db_type) ? 24 : 23;
  gfSyngenFormat(c, u"alignment=\"%d\" ", c->query ? 0 : alignment_of(code));
  gfSyngenColumnAttrs(c, d);
  gfSyngenObjectName(c, d, 0, index, position, 0);
  // Closes the "column(" that the caller opened. The caller must have written the band, id and
  // position attributes before calling, and must add nothing to the column afterwards.
  gfSyngenAppend(c, u")");
}

/* A heading or label text object; the look's alignment follows code (0 keeps it). */
static void text_object(GFSyngenContext* c, const WCHAR* band, const WCHAR* text, int32_t x, int32_t y, int32_t height,
                        int32_t width, int code, const VmColumnDescriptor* d, int index, int position, int always) {
  gfSyngenFormat(c, u"\r\ntext(band=%s text=\"", band);
  // The text goes through the escaper because it stands inside double quotes, where a raw quote
  // would end the attribute early.
  gfSyngenEscape(c, text);
  gfSyngenFormat(c, u"\" x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" ", x, y, height, width);
  // gfSyngenTextAttrs reads the look from the shared context, so the alignment is swapped in for
  // this one call and put back at once. Without the restore, one column's heading alignment would
  // carry over to the texts written after it.
  int16_t kept = c->heading.alignment;
  if (code >= 23 && code <= 25) c->heading.alignment = (int16_t)alignment_of(code);
  gfSyngenTextAttrs(c);
  c->heading.alignment = kept;
  gfSyngenObjectName(c, d, 1, index, position, always);
  gfSyngenAppend(c, u")");
}

// Works in two passes over the columns, because the header and detail statements, which come
// first, need the largest heading line count and column height. The second pass places the columns
// from left to right and writes each heading right after its column. Returns 0 when gfSyngenTable
// fails, else 1.
int gfSyngenTabularFromSQL(GFSyngenContext* c) {
  if (!gfSyngenTable(c)) return 0;
  gfSyngenResolveFonts(c, 0);
  std::vector<VmColumnDescriptor*> cols = gfSyngenColumns(c);
  // Both maxima start from a floor: one heading line and one normal row. A definition whose
  // columns are all shorter than a row still gets a full row.
  int32_t lines = 1, detail = gfSyngenRowHeight(c);
  for (VmColumnDescriptor* d : cols) {
    int32_t n = 1;
    // Called only for its line count; the heading is built again when it is written.
    heading_of(c, d, &n);
    if (n > lines) lines = n;
    if (column_height(c, d) > detail) detail = column_height(c, d);
  }
  gfSyngenFormat(c, u"\r\nheader(height=%ld)", c->header_top + c->header_bottom +
                                                  gfSyngenPixelsToUnitsY(c, c->heading.line_height * lines));
  gfSyngenFormat(c, u"\r\ndetail(height=%ld)", c->detail_top + c->detail_bottom + detail);
  int32_t x = c->left_margin, tab = 10;
  // Each turn lays a further copy of all the columns to the right of the last one. x and tab run
  // on across the copies, while id restarts at 1 so that every copy refers to the same result
  // columns; row_in_detail, counted from 1, tells the copies apart.
  for (int r = 0; r < c->rows_per_detail; r++) {
    int id = 1;
    for (VmColumnDescriptor* d : cols) {
      int32_t lines_of = 1, hw = 0, hh = 0;
      WCHAR* heading = heading_of(c, d, &lines_of);
      if (heading && *heading) gfSyngenMeasureText(c, heading, 0, &hw, &hh);
      int32_t w = gfSyngenColumnWidth(c, d);
      // For these two processing values the column itself grows to its heading. Elsewhere only the
      // slot grows: with a column of 200 and a heading of 260, the column stays 200 while the
      // heading text and the step to the next column use 260.
      if ((c->processing == 1 || c->processing == 4) && hw > w) w = hw;
      gfSyngenAppend(c, u"\r\ncolumn(band=detail ");
      gfSyngenFormat(c, u"id=%d x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" ", id, x, c->detail_top,
                     column_height(c, d), w);
      if (c->rows_per_detail != 1) gfSyngenFormat(c, u"row_in_detail=%d ", r + 1);
      bool identity = d->catalog && d->catalog->identity;
      // Query mode gives tab stops even when the definition isn't updatable, and to identity
      // columns too, since there the user types criteria, not new values. Type 18 and types that
      // can't be compared get none in either mode.
      bool tabbed = (c->updatable || c->query) && (!identity || c->query) && d->db_type != 18 &&
                    gfSyngenComparable(d->db_type);
      column_body(c, d, tabbed, &tab, false, r, id);
      int32_t W = w;
      if (heading && *heading) {
        if (hw > W) W = hw;
        text_object(c, u"header", heading, x, c->header_top, hh, W, d->catalog ? d->catalog->heading_alignment : 0, d,
                    r, id, 1);
      }
      x += W + c->hspread;
      id++;
    }
    x += c->left_margin;
  }
  return 1;
}

// Fills vertical strips of label and column pairs, starting a new strip to the right once the
// current one reaches vsize. Each strip is gone through twice, since the widest label and column
// in it decide where all its columns stand. Returns 0 when gfSyngenTable fails, else 1.
int gfSyngenFreeformFromSQL(GFSyngenContext* c) {
  if (!gfSyngenTable(c)) return 0;
  // A vsize below 1 means no limit, which puts all the columns into one strip.
  int32_t vsize = c->vsize < 1 ? INT32_MAX : c->vsize;
  gfSyngenResolveFonts(c, 1);
  std::vector<VmColumnDescriptor*> cols = gfSyngenColumns(c);
  int32_t strip_x = c->left_margin, bottom = 0, tab = 10;
  for (int r = 0; r < c->rows_per_detail; r++) {
    size_t first = 0;
    while (first < cols.size()) {
      /* Measure pass: which columns the strip takes and its widths. */
      int32_t left = 0, right = 0, column_width = 0, y = c->detail_top;
      size_t end = first;
      // The first column is taken whatever its height, so the outer loop always moves on. The
      // limit is tested before a column is added, so the last one may pass it: with vsize 200, y
      // starting at 8 and steps of 90, y goes 98, 188, 278 and the strip holds three columns.
      while (end < cols.size() && (end == first || y < vsize)) {
        VmColumnDescriptor* d = cols[end];
        int32_t lw = 0, lh = 0, h = column_height(c, d), w = gfSyngenColumnWidth(c, d);
        gfSyngenMeasureText(c, label_of(c, d), 0, &lw, &lh);
        // Labels with code 24 stand to the right of the column, all others to the left. The
        // reference picks which of the two widths grows, so each side is sized by its own labels
        // only.
        int32_t& side = d->catalog && d->catalog->label_alignment == 24 ? right : left;
        if (lw > side) side = lw;
        if (w > column_width) column_width = w;
        y += (h > lh ? h : lh) + c->vspread;
        end++;
      }
      /* Write pass over the same columns. */
      y = c->detail_top;
      for (size_t i = first; i < end; i++) {
        VmColumnDescriptor* d = cols[i];
        // The id counts over all columns, not within the strip, so it stays the column's position
        // in the SELECT list.
        int id = (int)i + 1;
        int32_t lw = 0, lh = 0, h = column_height(c, d);
        WCHAR* label = label_of(c, d);
        gfSyngenMeasureText(c, label, 0, &lw, &lh);
        bool on_right = d->catalog && d->catalog->label_alignment == 24;
        // With strip_x 10, left 100, column_width 200 and hspread 20, a left label starts at 10,
        // the column at 120 and a right label at 350. Each label gets the full width of its side,
        // so its alignment works against a common edge.
        if (label && *label)
          text_object(c, u"detail", label, on_right ? strip_x + left + column_width + 2 * c->hspread : strip_x, y, lh,
                      on_right ? right : left, d->catalog ? d->catalog->label_alignment : 0, d, 0, id, 1);
        gfSyngenAppend(c, u"\r\ncolumn(band=detail ");
        gfSyngenFormat(c, u"id=%d x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" ", id,
                       strip_x + left + c->hspread / 2, y, h, gfSyngenColumnWidth(c, d));
        bool identity = d->catalog && d->catalog->identity;
        column_body(c, d, c->updatable && !identity && d->db_type != 18 && gfSyngenComparable(d->db_type), &tab,
                    false, 0, id);
        // Must be the same step as in the measure pass, or the strip's real height would no longer
        // match the one that decided where it ends.
        y += (h > lh ? h : lh) + c->vspread;
      }
      if (y > bottom) bottom = y;
      strip_x += left + column_width + right + c->hspread;
      first = end;
    }
    strip_x += c->left_margin;
  }
  // Written after the columns, unlike in the tabular layout, because the tallest strip is known
  // only now. bottom already includes detail_top, as every strip's y starts from it.
  gfSyngenFormat(c, u"\r\ndetail(height=%ld)", bottom + c->detail_bottom);
  return 1;
}

// Stacks the columns one below the other at the left margin, with neither labels nor tab stops. It
// writes no detail statement itself: the right edge of the widest column and the total height go
// to gfSyngenListEnd. Returns 0 when gfSyngenTable fails, else 1.
int gfSyngenListFromSQL(GFSyngenContext* c) {
  if (!gfSyngenTable(c)) return 0;
  gfSyngenResolveFonts(c, 1);
  // y is counted from 0 and detail_top is added only where it is written, so the height handed on
  // at the end leaves the top margin out. tab is there only to fill the parameter.
  int32_t y = 0, tab = 0, right = 0;
  int id = 1;
  for (VmColumnDescriptor* d : gfSyngenColumns(c)) {
    int32_t width = gfSyngenColumnWidth(c, d);
    gfSyngenAppend(c, u"\r\ncolumn(band=detail ");
    gfSyngenFormat(c, u"id=%d x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" ", id, c->left_margin, c->detail_top + y,
                   column_height(c, d), width);
    column_body(c, d, false, &tab, true, -1, id);
    y += column_height(c, d) + c->vspread;
    if (c->left_margin + width > right) right = c->left_margin + width;
    id++;
  }
  gfSyngenListEnd(c, right, y);
  return 1;
}

// Positions are 1-based places in the SELECT list, so callers with a vector index must pass i + 1.
// With no group columns the answer is false.
bool gfSyngenInGroup(const GFSyngenContext* c, int position) {
  for (int16_t g = 0; g < c->group_count; g++)
    if (c->group_columns[g] == position) return true;
  return false;
}

// Counts the header lines above the column headings. One line is kept for the date even without a
// title; a title adds one line plus one for each line feed, so "Sales\n1992" gives 3.
int32_t gfSyngenTitleLines(GFSyngenContext* c) {
  int32_t lines = 1;
  if (c->title) {
    lines = 2;
    for (const WCHAR* p = c->title; *p; p++)
      if (*p == u'\n') lines++;
  }
  return lines;
}

// Writes the summary band when there are totals, then the footer band with its page number field.
// gfSyngenGroupTotals puts fields in the summary band, so totals must be true whenever that is
// called.
void gfSyngenGroupFooter(GFSyngenContext* c, bool totals) {
  // One and a half lines: a line of 80 units gives a band of 120.
  int32_t total_height = gfSyngenPixelsToUnitsY(c, c->heading.line_height) * 3 / 2;
  if (totals) gfSyngenFormat(c, u"\r\nsummary(height=%ld)", total_height);
  gfSyngenFormat(c, u"\r\nfooter(height=%ld)", total_height);
  WCHAR page[60], of[60], sample[160];
  gfLoadString(GF_MSG_PAGE, page, 51);
  gfLoadString(GF_MSG_OF, of, 51);
  // The sample is only measured, never written. Its two 99999s reserve room for five-digit page
  // numbers and counts, as the real values are known only when the expression runs.
  qx_snprintfW(sample, 160, u"%s 99999 %s 99999", page, of);
  int32_t sw = 0, sh = 0;
  gfSyngenMeasureText(c, sample, 0, &sw, &sh);
  gfSyngenFormat(c, u"\r\ncompute(band=footer x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" alignment=\"0\" ",
                 gfSyngenPixelsToUnitsX(c, 1), gfSyngenPixelsToUnitsY(c, 1), sh, sw);
  gfSyngenFormat(c, u"expression=\"'%s ' + page() + ' %s ' + pagecount()\" ", page, of);
  gfSyngenTotalAttrs(c);
  gfSyngenAppend(c, u")");
}

// Writes the single group level, its header and trailer heights and the list of columns to break
// on, as in by=( "dept" "job"). Without totals the trailer gets height 0.
void gfSyngenGroupStatement(GFSyngenContext* c, int32_t header_height, bool totals,
                            const std::vector<const WCHAR*>& by) {
  int32_t trailer = totals ? gfSyngenPixelsToUnitsY(c, c->heading.line_height) * 3 / 2 : gfSyngenPixelsToUnitsY(c, 0);
  gfSyngenFormat(c, u"\r\ngroup(level=1 header.height=%ld trailer.height=%ld newpage=%s resetpagecount=%s by=(",
                 header_height, trailer, c->group_newpage ? u"yes" : u"no", c->group_resetpagecount ? u"yes" : u"no");
  for (const WCHAR* name : by) {
    gfSyngenAppend(c, u" \"");
    // A null name still writes an empty pair of quotes, so the list keeps one entry for each group
    // column.
    if (name) gfSyngenAppend(c, name);
    gfSyngenAppend(c, u"\"");
  }
  gfSyngenAppend(c, u"))");
}

// Writes two sums for one numeric column, one in the group trailer and one in the summary band,
// both at the column's own x and width so that they line up under it. A null format leaves the
// attribute out.
void gfSyngenGroupTotals(GFSyngenContext* c, const WCHAR* name, int32_t x, int32_t width, const WCHAR* format) {
  // Each pair is a band name and the format string of its expression. For a name of salary they
  // give sum(salary for group 1) and sum(salary for all).
  static const WCHAR* const bands[2][2] = {{u"trailer.1", u"sum(%s for group 1)"}, {u"summary", u"sum(%s for all)"}};
  for (const auto& band : bands) {
    gfSyngenFormat(c, u"\r\ncompute(band=%s x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" alignment=\"1\" ",
                   band[0], x, c->detail_top, gfSyngenRowHeight(c), width);
    gfSyngenAppend(c, u"expression=\"");
    gfSyngenFormat(c, band[1], name ? name : u"");
    gfSyngenAppend(c, u"\" ");
    gfSyngenTotalAttrs(c);
    if (format) {
      gfSyngenAppend(c, u"format=\"");
      gfSyngenEscape(c, format);
      gfSyngenAppend(c, u"\" ");
    }
    gfSyngenAppend(c, u")");
  }
}

// Adds the parts of the header that don't belong to a column: two rules, the title if there is
// one, and today's date. H must be the height written for the header band, and right the x reached
// after the last column, as it becomes the width of the rules.
void gfSyngenGroupDecor(GFSyngenContext* c, int32_t H, int32_t title_lines, int32_t right) {
  int32_t line = c->heading.line_height;
  // Five hundredths of an inch: at 96 dots per inch 96 * 5 / 100 gives 4 pixels.
  int32_t rule = gfSyngenPixelsToUnitsY(c, c->dpi_y * 5 / 100);
  const WCHAR* rectangle =
      u"\r\nrectangle(band=header x='%ld' y='%ld' height='%ld' width='%ld' brush.hatch='6' brush.color='0' "
      u"pen.style='5' pen.width='10' pen.color='553648127' background.mode='1' background.color='553648127')";
  // The first rule stands one pixel below the title lines. The second is placed from the bottom of
  // the band: at 96 dots per inch it starts 4 + 1 = 5 pixels above it, so the column headings fall
  // between the two.
  gfSyngenFormat(c, rectangle, gfSyngenPixelsToUnitsX(c, 0),
                 gfSyngenPixelsToUnitsY(c, line * title_lines) + gfSyngenPixelsToUnitsY(c, 1), rule, right);
  gfSyngenFormat(c, rectangle, gfSyngenPixelsToUnitsX(c, 0), H - gfSyngenPixelsToUnitsY(c, c->dpi_y * 5 / 100 + 1), rule,
                 right);
  if (c->title) {
    int32_t tw = 0, th = 0;
    gfSyngenMeasureText(c, c->title, 0, &tw, &th);
    gfSyngenAppend(c, u"\r\ntext(band=header text=\"");
    gfSyngenEscape(c, c->title);
    gfSyngenFormat(c, u"\" x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" alignment=\"0\" ",
                   gfSyngenPixelsToUnitsX(c, 0), gfSyngenPixelsToUnitsY(c, 1), th, 2 * tw);
    gfSyngenTotalAttrs(c);
    gfSyngenAppend(c, u")");
  }
  int32_t dw = 0, dh = 0;
  // A long date with trailing blanks is measured to reserve the width; the field itself shows
  // today() in the short format.
  gfSyngenMeasureText(c, u"January 16, 1992         ", 0, &dw, &dh);
  // The date takes the last of the title lines. For a one-line title and a line of 16 pixels,
  // title_lines is 2 and the date starts at pixel 17, below the title and above the first rule.
  gfSyngenFormat(c, u"\r\ncompute(band=header x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" alignment=\"0\" format='[shortdate]'",
                 gfSyngenPixelsToUnitsX(c, 0), gfSyngenPixelsToUnitsY(c, line * (title_lines - 1) + 1), dh, dw);
  gfSyngenAppend(c, u"expression=\"today()\" ");
  gfSyngenTotalAttrs(c);
  gfSyngenAppend(c, u")");
}

// Measures all columns first, then writes the bands, then the objects, with grouped columns in the
// group header and the others in the detail band. The header decoration comes last because it
// needs the full width. Returns 0 when gfSyngenTable fails, else 1.
int gfSyngenGroupFromSQL(GFSyngenContext* c) {
  if (!gfSyngenTable(c)) return 0;
  gfSyngenResolveFonts(c, 0);
  std::vector<VmColumnDescriptor*> cols = gfSyngenColumns(c);
  int32_t title_lines = gfSyngenTitleLines(c);
  int32_t line = c->heading.line_height;
  int32_t group_row = gfSyngenPixelsToUnitsY(c, line), detail_row = gfSyngenRowHeight(c), lines = 1;
  bool totals = false;
  for (size_t i = 0; i < cols.size(); i++) {
    int32_t h = column_height(c, cols[i]), n = 1;
    // Only grouped columns stretch the group header, but every column, grouped or not, counts
    // towards the detail row.
    if (gfSyngenInGroup(c, (int)i + 1) && h > group_row) group_row = h;
    if (h > detail_row) detail_row = h;
    heading_of(c, cols[i], &n);
    if (n > lines) lines = n;
    // This must stay the same test as the one before gfSyngenGroupTotals below. If a total were
    // written while this stayed false, the trailer would have no height and there would be no
    // summary band.
    if (!gfSyngenInGroup(c, (int)i + 1) && gfSyngenNumericType(cols[i]->db_type)) totals = true;
  }
  gfSyngenGroupFooter(c, totals);
  // Room for the title lines and headings, the margins, and 8/100 inch for the rules and gaps: at
  // 96 dots per inch 96 * 8 / 100 gives 7 pixels.
  int32_t H = gfSyngenPixelsToUnitsY(c, line * (lines + title_lines)) + gfSyngenPixelsToUnitsY(c, c->dpi_y * 8 / 100) +
              c->header_top + c->header_bottom;
  gfSyngenFormat(c, u"\r\nheader(height=%ld)", H);
  std::vector<const WCHAR*> by;
  for (int16_t g = 0; g < c->group_count; g++) {
    // The position is checked before it is used as an index. One outside the column list goes in
    // as null and comes out as an empty name, instead of reading past the vector.
    int position = c->group_columns[g];
    by.push_back(position >= 1 && position <= (int)cols.size()
                     ? gfGenTableName(c->heap, c->group, 0, -1, 1, cols[position - 1], c->table_count, 0, position)
                     : nullptr);
  }
  gfSyngenGroupStatement(c, c->header_top + c->header_bottom + group_row, totals, by);
  gfSyngenFormat(c, u"\r\ndetail(height=%ld)", c->detail_top + c->detail_bottom + detail_row);
  int32_t x = c->left_margin, tab = 0;
  // Headings start below the title lines, with a sixteenth of an inch, 6 pixels at 96 dots per
  // inch, to clear the first rule.
  int32_t heading_y = gfSyngenPixelsToUnitsY(c, c->dpi_y / 16) + gfSyngenPixelsToUnitsY(c, line * title_lines) + c->header_top;
  for (size_t i = 0; i < cols.size(); i++) {
    VmColumnDescriptor* d = cols[i];
    int position = (int)i + 1;
    int32_t w = gfSyngenColumnWidth(c, d), h = column_height(c, d);
    // Only the band differs. Grouped and detail columns share the same running x, so each keeps
    // its own slot and its heading stands above it whichever band it is in.
    gfSyngenAppend(c, gfSyngenInGroup(c, position) ? u"\r\ncolumn(band=header.1 " : u"\r\ncolumn(band=detail ");
    gfSyngenFormat(c, u"id=%d x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" ", position, x, c->detail_top, h, w);
    column_body(c, d, false, &tab, false, 1, position);
    if (!gfSyngenInGroup(c, position) && gfSyngenNumericType(d->db_type))
      gfSyngenGroupTotals(c, gfGenTableName(c->heap, c->group, 0, 1, 1, d, c->table_count, 0, position), x, w,
                          d->catalog ? d->catalog->format : nullptr);
    int32_t n = 1, hw = 0, hh = 0;
    WCHAR* heading = heading_of(c, d, &n);
    int32_t W = w;
    if (heading && *heading) {
      gfSyngenMeasureText(c, heading, 0, &hw, &hh);
      if (hw > W) W = hw;
      text_object(c, u"header", heading, x, heading_y, hh, W, d->catalog ? d->catalog->heading_alignment : 0, d, 1,
                  position, 0);
    }
    x += W + c->hspread;
  }
  gfSyngenGroupDecor(c, H, title_lines, x);
  return 1;
}

// Writes a fixed graph statement into the background band; nothing here reads the columns. The
// detail band gets height 0, since the graph isn't part of any row.
void gfSyngenGraphObject(GFSyngenContext* c) {
  WCHAR title[60], none[60];
  gfLoadString(GF_MSG_TITLE, title, 51);
  gfLoadString(GF_MSG_NONE, none, 51);
  gfSyngenFormat(c, u"\r\ndetail(height=%ld)", gfSyngenPixelsToUnitsY(c, 0));
  /* One graph statement; the texts and colour numbers are the ones this style has always
   * written (a '[General]' among the '[general]' formats included). */
  static const WCHAR* const parts[] = {
      u"graph(band=background x='1' y='1' height='1' width='1' graphtype='7' perspective='2' rotation='-20' color='0' backcolor='16777215' shadecolor='8355711' range= 0 border='3' overlappercent='0' spacing='100' elevation='20' depth='100' name=gr_1  resizeable=0 moveable=0 sizetodisplay=1 ",
      u" category='' values='' title='%T'",
      u" title.dispattr.backcolor='553648127' title.dispattr.alignment='2' title.dispattr.autosize='1' title.dispattr.font.charset='%D' title.dispattr.font.escapement='0' title.dispattr.font.face='%F' title.dispattr.font.family='2' title.dispattr.font.height='1'",
      u" title.dispattr.font.italic='0' title.dispattr.font.orientation='0' title.dispattr.font.pitch='2' title.dispattr.font.strikethrough='0' title.dispattr.font.underline='0' title.dispattr.font.weight='700' title.dispattr.format='[general]' title.dispattr.textcolor='0'",
      u" legend='4' legend.dispattr.backcolor='536870912' legend.dispattr.alignment='0' legend.dispattr.autosize='1' legend.dispattr.font.charset='%D' legend.dispattr.font.escapement='0' legend.dispattr.font.face='%F' legend.dispattr.font.family='2' legend.dispattr.font.height='1' legend.dispattr.font.italic='0'",
      u" legend.dispattr.font.orientation='0' legend.dispattr.font.pitch='2' legend.dispattr.font.strikethrough='0' legend.dispattr.font.underline='0' legend.dispattr.font.weight='400' legend.dispattr.format='[general]' legend.dispattr.textcolor='0'",
      u" series.autoscale='1' series.droplines='0' series.frame='1'",
      u" series.label='%N' series.majordivisions='0' series.majorgridline='0'",
      u" series.majortic='3' series.maximumvalue='0' series.minimumvalue='0' series.minordivisions='0' series.minorgridline='0' series.minortic='1' series.originline='1' series.primaryline='1' series.roundto='0'",
      u" series.scaletype='1' series.scalevalue='1' series.secondaryline='0' series.shadebackedge='0' series.dispattr.backcolor='536870912' series.dispattr.alignment='0' series.dispattr.autosize='1'  series.dispattr.font.charset='%D' series.dispattr.font.escapement='0' series.dispattr.font.face='%F' series.dispattr.font.family='2' series.dispattr.font.height='1' series.dispattr.font.italic='0'",
      u" series.dispattr.font.orientation='0' series.dispattr.font.pitch='2' series.dispattr.font.strikethrough='0' series.dispattr.font.underline='0' series.dispattr.font.weight='400' series.dispattr.format='[general]' series.dispattr.textcolor='0' series.labeldispattr.backcolor='553648127'",
      u" series.labeldispattr.alignment='2' series.labeldispattr.autosize='1' series.labeldispattr.font.charset='%D' series.labeldispattr.font.escapement='0' series.labeldispattr.font.face='%F' series.labeldispattr.font.family='2'",
      u" series.labeldispattr.font.height='1' series.labeldispattr.font.italic='0' series.labeldispattr.font.orientation='0' series.labeldispattr.font.pitch='2' series.labeldispattr.font.strikethrough='0' series.labeldispattr.font.underline='0' series.labeldispattr.font.weight='400' series.labeldispattr.format='[general]' series.labeldispattr.textcolor='0'",
      u" category.autoscale='1' category.droplines='0' category.frame='1'",
      u" category.label='%N' category.majordivisions='0' category.majorgridline='0'",
      u" category.majortic='3' category.maximumvalue='5' category.minimumvalue='0' category.minordivisions='0' category.minorgridline='0' category.minortic='1' category.originline='0'",
      u" category.primaryline='1' category.roundto='0'  category.scaletype='1' category.scalevalue='1' category.secondaryline='0' category.shadebackedge='1' category.dispattr.backcolor='556870912' category.dispattr.alignment='2' category.dispattr.autosize='1' category.dispattr.font.charset='%D' category.dispattr.font.escapement='0' category.dispattr.font.face='%F' category.dispattr.font.family='2'",
      u" category.dispattr.font.height='1' category.dispattr.font.italic='0' category.dispattr.font.orientation='0' category.dispattr.font.pitch='2' category.dispattr.font.strikethrough='0' category.dispattr.font.underline='0' category.dispattr.font.weight='400' category.dispattr.format='[general]' category.dispattr.textcolor='0' category.labeldispattr.backcolor='556870912' category.labeldispattr.alignment='2' category.labeldispattr.autosize='1'",
      u" category.labeldispattr.font.charset='%D' category.labeldispattr.font.escapement='0' category.labeldispattr.font.face='%F' category.labeldispattr.font.family='2' category.labeldispattr.font.height='1' category.labeldispattr.font.italic='0' category.labeldispattr.font.orientation='0' category.labeldispattr.font.pitch='2'",
      u" category.labeldispattr.font.strikethrough='0' category.labeldispattr.font.underline='0' category.labeldispattr.font.weight='400' category.labeldispattr.format='[general]' category.labeldispattr.textcolor='0'",
      u" values.autoscale='1' values.droplines='0' values.frame='1'",
      u" values.label='%N' values.majordivisions='0' values.majorgridline='0'",
      u" values.majortic='3' values.minordivisions='0' values.minorgridline='0' values.minortic='1' values.originline='1' values.primaryline='1' values.roundto='0'",
      u" values.scaletype='1' values.scalevalue='1' values.secondaryline='0' values.shadebackedge='0' values.dispattr.backcolor='556870912' values.dispattr.alignment='1' values.dispattr.autosize='1' values.dispattr.font.charset='%D' values.dispattr.font.escapement='0'",
      u" values.dispattr.font.face='%F' values.dispattr.font.family='2' values.dispattr.font.height='1' values.dispattr.font.italic='0' values.dispattr.font.orientation='0' values.dispattr.font.pitch='2'",
      u" values.dispattr.font.strikethrough='0' values.dispattr.font.underline='0' values.dispattr.font.weight='400' values.dispattr.format='[General]' values.dispattr.textcolor='0' values.labeldispattr.backcolor='553648127' values.labeldispattr.alignment='2' values.labeldispattr.autosize='1'  values.labeldispattr.font.charset='%D' values.labeldispattr.font.escapement='900'",
      u" values.labeldispattr.font.face='%F' values.labeldispattr.font.family='2' values.labeldispattr.font.height='1' values.labeldispattr.font.italic='0' values.labeldispattr.font.orientation='0' values.labeldispattr.font.pitch='2' values.labeldispattr.font.strikethrough='0' values.labeldispattr.font.underline='0' values.labeldispattr.font.weight='400' values.labeldispattr.format='[general]' values.labeldispattr.textcolor='0' )"};
  /* %T the title text, %N the no-label text, %D the charset 0, %F the face "Arial". */
  for (const WCHAR* part : parts) {
    for (const WCHAR* p = part; *p; p++) {
      // A marker is a "%" followed by one of the four letters, and any other "%" is copied as it
      // stands. The test looks at the next character of the same part, so a marker must not be
      // split between two parts.
      if (*p == u'%' && qx_strchrW(u"TNDF", p[1])) {
        p++;
        gfSyngenAppend(c, *p == u'T' ? title : *p == u'N' ? none : *p == u'D' ? u"0" : u"Arial");
      } else {
        // Appends straight to the output text, which grows in c->out_group, apart from the scratch
        // strings in c->group.
        gfTextAppendChar(c->heap, c->out_group, &c->text, &c->capacity, &c->length, *p);
      }
    }
  }
}

// Like the graph, the object stands in the background band over a detail band of height 0, and it
// is written without reading any columns.
void gfSyngenOleObject(GFSyngenContext* c) {
  gfSyngenFormat(c, u"\r\ndetail(height=%ld)", gfSyngenPixelsToUnitsY(c, 0));
  gfSyngenAppend(c, u"ole(band=background x='1' y='1' height='1' width='1' sizetodisplay=1)");
}
