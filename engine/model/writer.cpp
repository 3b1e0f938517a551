/* writer.cpp - the syntax writer: turns a control record back into object syntax text
 * that gfCompile reads again. Sections go in a fixed order, one statement per line with
 * CR LF line ends; quoted texts are escaped so that they read back unchanged. */
#include "props/props.h"

// A macro of a string literal, so it joins the literal before it at compile time: u")" CRLF is one
// text and one append.
#define CRLF u"\r\n"

/* ---- Appending ---------------------------------------------------------------------- */

static void put(GFDescribeContext* d, const WCHAR* text) {
  // The addresses of text, capacity and length are passed because a growth may move the buffer and
  // changes all three. Once a growth fails, the capacity stays GF_TEXT_FAILED and later appends do
  // nothing, so the writers below check nothing; whoever takes the text looks at the capacity.
  gfTextAppend(d->out_heap, d->out_group, &d->text, &d->capacity, &d->length, text);
}

/* Appends a formatted piece (short pieces only: numbers and words). */
static void putf(GFDescribeContext* d, const WCHAR* format, ...) {
  // The formatted piece must fit these 512 characters, which is why texts of unknown length go
  // through put or put_escaped.
  WCHAR piece[512];
  va_list args;
  va_start(args, format);
  qx_vsnprintfW(piece, 512, format, args);
  va_end(args);
  put(d, piece);
}

/* Appends text escaped for a quoted string. */
static void put_escaped(GFDescribeContext* d, const WCHAR* text) {
  WCHAR* escaped = gfSyntaxEscape(d, text);
  // Without an escaped copy nothing is appended, but the callers still write both quotes, so the
  // statement keeps its shape with an empty text.
  if (!escaped) return;
  put(d, escaped);
  vm_mem_free(d->scratch_heap, escaped);
}

/* name="text" and one blank, when the text is set. */
void gfSyntaxWriteText(GFDescribeContext* d, const WCHAR* name, const WCHAR* text) {
  // Only NULL leaves the setting out; an empty text is still written as name="".
  if (!text) return;
  put(d, name);
  put(d, u"=\"");
  put_escaped(d, text);
  put(d, u"\" ");
}

static const WCHAR* yes_no(bool on) { return on ? u"yes" : u"no"; }

/* ---- The gridform statement ---------------------------------------------------------------- */

static const WCHAR* shape_word(int16_t shape) {
  // Any shape other than 3 and 5, 0 included, is written as roundrectangle.
  return shape == 3 ? u"oval" : shape == 5 ? u"rectangle" : u"roundrectangle";
}

/* Settings that the writer adds when they differ from the statement's defaults, so that
 * nothing a definition set is lost on the way back. */
static void write_gridform_extras(GFDescribeContext* d, const GFControl* c) {
  // gfSyntaxWriteText puts its blank after the text, not before it, so a separate blank comes
  // first; the piece written before may end without one.
  if (c->message_title) {
    put(d, u" ");
    gfSyntaxWriteText(d, u"message.title", c->message_title);
  }
  if (c->print_file_name) {
    put(d, u" ");
    gfSyntaxWriteText(d, u"print.filename", c->print_file_name);
  }
  if (c->print_page_range) {
    put(d, u" ");
    gfSyntaxWriteText(d, u"print.page.range", c->print_page_range);
  }
  // From here to print.scale, 0 counts as not set and is left out.
  if (c->print_page_range_include) putf(d, u" print.page.rangeinclude=%d", c->print_page_range_include);
  if (c->print_color) putf(d, u" print.color=%d", c->print_color);
  if (c->print_copies) putf(d, u" print.copies=%d", c->print_copies);
  if (c->print_duplex) putf(d, u" print.duplex=%d", c->print_duplex);
  if (c->print_quality) putf(d, u" print.quality=%d", c->print_quality);
  if (c->print_scale) putf(d, u" print.scale=%d", c->print_scale);
  // Collating is on by default, so only the cleared bit is written; the preview below is off by
  // default, so only the set bit is.
  if (!(c->flags_b & GF_FB_PRINT_COLLATE)) put(d, u" print.collate=no");
  if (c->flags_a & GF_FA_PRINT_PREVIEW) put(d, u" print.preview=yes");
  // Here -1 means not set, so a colour of 0 is written.
  if (c->grid_color != -1) putf(d, u" grid.color=%d", c->grid_color);
  if (c->font_bias) putf(d, u" font.bias=%d", c->font_bias);
  if (c->flags_c & GF_FC_HTMLGF) put(d, u" htmlgf=yes");
  // The application's setting is the default to compare with, and no application counts as
  // prompting. With no_prompt set there and GF_FB_QUIET clear here, nouserprompt=no is written;
  // when both agree, nothing is.
  bool app_quiet = c->app && c->app->no_prompt;
  bool quiet = c->flags_b & GF_FB_QUIET;
  if (quiet != app_quiet) putf(d, u" nouserprompt=%s", yes_no(quiet));
}

static void write_label(GFDescribeContext* d, const GFControl* c) {
  // The name is written even when NULL, as empty quotes, so the label settings keep one fixed
  // form.
  put(d, u" label.name=\"");
  if (c->label_name) put_escaped(d, c->label_name);
  putf(d,
       u"\" label.width=%d label.height=%d label.rows=%d label.rows.spacing=%d "
       u"label.columns=%d label.columns.spacing=%d label.topdown=%s label.sheet=%s "
       u"label.shape=%s label.ellipse_height=%d label.ellipse_width=%d",
       c->label_width, c->label_height, c->label_rows, c->label_rows_spacing, c->label_columns,
       c->label_columns_spacing, yes_no(c->label_topdown), yes_no(c->label_sheet),
       shape_word(c->label_shape), c->label_ellipse_height, c->label_ellipse_width);
}

/* The rich-text settings, from the settings record. */
static void write_richtext(GFDescribeContext* d, const GFRichTextSettings* rt) {
  if (!rt) return;
  putf(d, u" richtext.inputfieldbackcolor=%ld richtext.backcolor=%ld ",
       rt->input_field_background_color, rt->background_color);
  // Each row holds a bit and the state of it that differs from the default: the first three are on
  // by default, the others off. Options of 0x80000000 alone write popmenu=no and wordwrap=no, but
  // no headerfooter.
  static const struct {
    uint32_t bit;
    bool written_when_set;
    const WCHAR* piece;
  } pieces[] = {
      {0x80000000u, false, u" richtext.headerfooter=no"},
      {0x20000000u, false, u" richtext.popmenu=no"},
      {0x40000000u, false, u" richtext.wordwrap=no"},
      {0x8000000u, true, u" richtext.inputfieldnamesvisible=yes"},
      {0x4000000u, true, u" richtext.inputfieldsvisible=yes"},
      {0x10000000u, true, u" richtext.pictureframe=yes"},
      {0x2000000u, true, u" richtext.tabsvisible=yes"},
      {0x800000u, true, u" richtext.returnsvisible=yes"},
      {0x1000000u, true, u" richtext.spacesvisible=yes"},
      {0x400000u, true, u" richtext.tabbar=yes"},
      {0x200000u, true, u" richtext.rulerbar=yes"},
      {0x100000u, true, u" richtext.toolbar=yes"},
      {0x80000u, true, u" richtext.displayonly=yes"},
  };
  // The masked value is turned into a bool before the comparison; a bare bit such as 0x80000000
  // would never equal true.
  for (const auto& p : pieces)
    if (((rt->options & p.bit) != 0) == p.written_when_set) put(d, p.piece);
  if (rt->initial_file) {
    put(d, u" ");
    gfSyntaxWriteText(d, u"richtext.initialfile", rt->initial_file);
  }
}

static void write_gridform(GFDescribeContext* d, const GFControl* c) {
  // The parenthesis opened here stays open through the label, rich-text and extra settings until
  // the end of this function. No blank follows the last number, so each later piece brings its
  // own.
  putf(d, u"gridform ( units=%d timer_interval=%ld color=%ld processing=%d", c->units,
       c->timer_interval, c->background_color, c->processing);
  if (c->pointer_text) {
    put(d, u" ");
    gfSyntaxWriteText(d, u"pointer", c->pointer_text);
  }
  if (c->print_document_name) {
    put(d, u" print.documentname=\"");
    put_escaped(d, c->print_document_name);
    put(d, u"\" ");
  }
  putf(d,
       u" print.orientation=%d print.margin.left=%ld print.margin.right=%ld "
       u"print.margin.top=%ld print.margin.bottom=%ld",
       c->print_orientation, c->print_margin_left, c->print_margin_right, c->print_margin_top,
       c->print_margin_bottom);
  putf(d, u" print.paper.size=%d print.paper.source=%d", c->print_paper_size,
       c->print_paper_source);
  if (c->flags_b & GF_FB_PRINT_PROMPT) put(d, u" print.prompt=yes");
  if (c->flags_c & GF_FC_PRINT_BUTTONS) put(d, u" print.buttons=yes");
  if (c->flags_c & GF_FC_PREVIEW_BUTTONS) put(d, u" print.preview.buttons=yes");
  if (c->print_columns > 1) {
    /* A column count without a width keeps the width unset when read back. */
    putf(d, u" print.columns=%d", c->print_columns);
    // The width is written only beside a column count above 1, and only from 1 up.
    if (c->print_column_width >= 1) putf(d, u" print.columns.width=%ld", c->print_column_width);
  }
  // Grid settings belong to processing 1 and 4 alone; grid.lines is written for them even when 0.
  bool grid = c->processing == 1 || c->processing == 4;
  if (grid) putf(d, u" grid.lines=%d", c->grid_lines);
  if (grid && !(c->flags_b & GF_FB_GRID_COLUMNMOVE)) put(d, u" grid.columnmove=no");
  putf(d, u" selected.mouse=%s", yes_no(c->flags_a & GF_FA_SELECTED_MOUSE));
  if (c->row_resize) putf(d, u" row.resize=%d", c->row_resize);
  if (c->processing == 2) write_label(d, c);
  // Labels (processing 2) never get this setting, and 1 is left out as the default.
  if (c->processing != 2 && c->rows_per_detail != 1)
    putf(d, u" rows_per_detail=%ld", c->rows_per_detail);
  if (c->processing == 7) write_richtext(d, c->richtext);
  write_gridform_extras(d, c);
  put(d, u")" CRLF);
}

/* ---- Bands -------------------------------------------------------------------------- */

/* name(height=... color="..." pointer="..." height.autosize=yes) */
void gfSyntaxWriteBand(GFDescribeContext* d, const WCHAR* name, const GFBand* band) {
  // A missing band writes nothing, so write_bands passes its bands on unchecked.
  if (!band) return;
  put(d, name);
  putf(d, u"(height=%ld ", band->height);
  gfSyntaxWriteText(d, u"color", band->color_text);
  gfSyntaxWriteText(d, u"pointer", band->pointer_text);
  if (band->height_autosize) put(d, u" height.autosize=yes");
  put(d, u")" CRLF);
}

static void write_rich_band(GFDescribeContext* d, const WCHAR* name, const WCHAR* text) {
  put(d, u" ");
  put(d, name);
  put(d, u"(text=\"");
  if (text) put_escaped(d, text);
  put(d, u"\")" CRLF);
}

static void write_bands(GFDescribeContext* d, const GFControl* c) {
  // A rich-text Gridform has texts in place of bands with heights. Without a settings record the
  // three are still written, each with an empty text.
  if (c->processing == 7) {
    const GFRichTextSettings* rt = c->richtext;
    write_rich_band(d, u"detail", rt ? rt->detail_text : nullptr);
    write_rich_band(d, u"header", rt ? rt->header_text : nullptr);
    write_rich_band(d, u"footer", rt ? rt->footer_text : nullptr);
    return;
  }
  const GFBand* first = c->header_band;
  // A lone header is written without an index. Several are numbered from 1, so level 0 becomes
  // header[1]; with none, the loop below does not run.
  if (first && !first->next) {
    gfSyntaxWriteBand(d, u"header", first);
  } else {
    for (const GFBand* b = first; b; b = b->next) {
      WCHAR name[32];
      qx_snprintfW(name, 32, u"header[%d]", b->level + 1);
      gfSyntaxWriteBand(d, name, b);
    }
  }
  gfSyntaxWriteBand(d, u"summary", c->summary_band);
  gfSyntaxWriteBand(d, u"footer", c->footer_band);
  gfSyntaxWriteBand(d, u"detail", c->detail_band);
}

/* ---- The whole text ---------------------------------------------------------------------- */

/*
** Appends the syntax of the context's control to the output text (after a line feed when
** the output already holds an answer): release, gridform, bands and the control-level
** statements this build reads.
*/
void gfGenerateSyntax(GFDescribeContext* d) {
  const GFControl* c = d->control;
  // A capacity of 0 means the buffer was never allocated, so the first text starts without a line
  // feed.
  if (d->capacity != 0) put(d, u"\n");
  put(d, u"release 9;" CRLF);
  write_gridform(d, c);
  write_bands(d, c);
  if (c->sparse_names && c->processing != 7) {
    put(d, u"sparse(names=\"");
    put_escaped(d, c->sparse_names);
    put(d, u"\")" CRLF);
  }
}
