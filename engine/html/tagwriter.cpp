/* tagwriter.cpp - the plain tag writer: every tag of a generated page with its exact text,
 * data escaped by where it goes, and the template sink that expands script sections. */
#include <cstdio>
#include <utility>

#include "html/html.h"

/* ---- Template sink ---------------------------------------------------------------------- */

static int append_to_wide(void* output, const WCHAR* text, int32_t n) {
  // The cast is unchecked, so the output half of the sink must be a GFWideText. The append's
  // result goes back to the template engine unchanged.
  return gfWideBufAppend((GFWideText*)output, text, n);
}

CGF_TemplateSink::CGF_TemplateSink() : engine(vm_template_create()) {}

CGF_TemplateSink::~CGF_TemplateSink() { vm_template_free(engine); }

int CGF_TemplateSink::ExpandTemplate(const WCHAR* template_text, GFWideText* output,
                                     const VmTemplateContext* context) {
  // When the engine could not be created, the call answers 0 and leaves output as it was;
  // ExpandSection does the same.
  if (!engine) return 0;
  // The sink pairs the callback with its buffer and lives on this stack frame, so it is good for
  // the length of this one call. The engine hands its text piece by piece to append_to_wide, which
  // adds it to output.
  VmTemplateSink out{append_to_wide, output};
  return engine->ops->expand_template(engine, template_text, &out, context);
}

int CGF_TemplateSink::ExpandSection(const WCHAR* template_text, const WCHAR* section, GFWideText* output,
                                    const VmTemplateContext* context) {
  if (!engine) return 0;
  VmTemplateSink out{append_to_wide, output};
  return engine->ops->expand_section(engine, template_text, section, &out, context);
}

/* ---- Tag writer ------------------------------------------------------------------------- */

CGF_HtmlTagWriter::CGF_HtmlTagWriter(int is_explorer, int is_netscape, int is_grid_style)
    : isExplorer(is_explorer), isNetscape(is_netscape), isGridStyle(is_grid_style) {
  // The buffer starts with a null heap. Flush compares this heap with the output's before it hands
  // the buffer over, so changing it here also changes when Flush has to copy.
  gfWideBufInit(&text, nullptr);
}

CGF_HtmlTagWriter::~CGF_HtmlTagWriter() { gfWideBufFree(&text); }

// The format must hold exactly one %ld, since value is passed as a long. The longest format used
// here, the box-sizing one with its width, needs 42 bytes with an 11-character number and the
// terminator, so 64 is enough; a longer result would be cut off by snprintf.
void CGF_HtmlTagWriter::PutNumber(const char* format, long value) {
  char number[64];
  std::snprintf(number, sizeof number, format, value);
  Put(number);
}

// The name, href and target are escaped as attribute values, while extra1 and extra2 go in exactly
// as given. After a target the closing quote is followed directly by extra1, so an extra has to
// bring its own leading space and its own escaping.
void CGF_HtmlTagWriter::WriteAnchor(const WCHAR* name, const WCHAR* href, const WCHAR* target,
                                    const WCHAR* extra1, const WCHAR* extra2) {
  Put("<A HREF=\"");
  PutAttr(href);
  Put("\" NAME=\"");
  PutAttr(name);
  Put("\" ");
  if (target) {
    Put("TARGET= \"");
    PutAttr(target);
    Put("\"");
  }
  Put(extra1);
  Put(extra2);
  Put(">");
}

void CGF_HtmlTagWriter::EndAnchor() { Put("</A>"); }

void CGF_HtmlTagWriter::WriteBreak() { Put("<BR>"); }

void CGF_HtmlTagWriter::BeginDiv(const WCHAR* attributes, GFHtmlCellStyle* style) {
  Put("<DIV");
  if (style) WriteStyleAttributes(style, 0);
  // The attributes follow the tag name or the style with nothing between them, so they must begin
  // with a space. BeginSpan, BeginTableRow and CellStart expect the same.
  Put(attributes);
  Put(">\r\n");
}

void CGF_HtmlTagWriter::EndDiv() { Put("</DIV>\r\n"); }

void CGF_HtmlTagWriter::BeginForm(const WCHAR* name, const WCHAR* method, const WCHAR* action,
                                  const WCHAR* extra) {
  Put("<FORM  NAME=\"");
  PutAttr(name);
  Put("\" METHOD=\"");
  PutAttr(method);
  Put("\" ACTION=\"");
  PutAttr(action);
  Put("\"");
  Put(extra);
  Put(">\r\n");
}

void CGF_HtmlTagWriter::EndForm() { Put("</FORM>\r\n"); }

void CGF_HtmlTagWriter::BeginLayer(const WCHAR* background) {
  Put("<ILAYER");
  // A null and an empty colour are treated alike, and both give a bare ILAYER, so no empty BGCOLOR
  // reaches the page.
  if (background && background[0]) {
    Put(" BGCOLOR=\"");
    PutAttr(background);
    Put("\"");
  }
  Put(">\r\n");
}

void CGF_HtmlTagWriter::WriteImage(const WCHAR* source, const WCHAR* alt, int32_t height, int32_t width,
                                   const WCHAR* extra, GFHtmlCellStyle* style) {
  Put("<IMG SRC=\"");
  PutAttr(source);
  Put("\"");
  // Null leaves ALT out, while an empty text still writes ALT="", which tells a browser that the
  // image is decorative.
  if (alt) {
    Put(" ALT=\"");
    PutAttr(alt);
    Put("\"");
  }
  // The value -1 means that the size is not given, and the browser then takes the image's own. A 0
  // is written as a real size.
  if (height != -1) PutNumber(" HEIGHT=%ld", height);
  if (width != -1) PutNumber(" WIDTH=%ld", width);
  if (style) WriteStyleAttributes(style, 1);
  Put(extra);
  Put(">");
}

void CGF_HtmlTagWriter::WriteButton(const WCHAR* name, const WCHAR* value, const WCHAR* extra,
                                    GFHtmlCellStyle* style) {
  Put("<INPUT TYPE=\"button\" NAME=\"");
  PutAttr(name);
  Put("\" VALUE=\"");
  PutAttr(value);
  Put("\"");
  // Netscape pages get the button without style attributes. The reset, submit, password, text and
  // select writers make the same test.
  if (style && !isNetscape) WriteStyleAttributes(style, 1);
  Put(extra);
  Put(">");
}

/* The handler of a check box or radio that may not change: it refuses the click where the
 * client runtime says so, and also where there is no client runtime at all, so that a page
 * without script neither changes the box nor raises an error. */
static const char read_only_click[] =
    " onClick=\"{if (typeof HTGF_GridformClass == 'undefined' || HTGF_GridformClass.isNav4 == false) "
    "return false;}\"";

// Shared body of WriteCheckbox and WriteRadio, which differ in the type text alone. A box that may
// not change is not written as DISABLED: a browser leaves disabled inputs out of a submitted form,
// while this one still sends its value when checked.
void CGF_HtmlTagWriter::ChoiceInput(const char* type, const WCHAR* name, const WCHAR* value, int checked,
                                    const WCHAR* events, int16_t tab_index, int read_only, const WCHAR* extra) {
  Put("<INPUT TYPE=\"");
  Put(type);
  Put("\" NAME=\"");
  PutAttr(name);
  Put("\"");
  if (checked) Put(" CHECKED");
  Put(" VALUE=\"");
  PutAttr(value);
  Put("\"");
  if (tab_index != -1) PutNumber(" TABINDEX=%ld", tab_index);
  // A tab index of -1 counts as read-only here, even when read_only is 0. The refusing handler
  // takes the place of the caller's events instead of joining them, so the tag does not end up
  // with two onClick attributes, of which a parser would keep the first.
  if (read_only || tab_index == -1) Put(read_only_click);
  else Put(events);
  Put(extra);
  Put(">");
}

void CGF_HtmlTagWriter::WriteCheckbox(const WCHAR* name, const WCHAR* value, int checked, const WCHAR* events,
                                      int16_t tab_index, int read_only, const WCHAR* extra) {
  ChoiceInput("checkbox", name, value, checked, events, tab_index, read_only, extra);
}

void CGF_HtmlTagWriter::WriteRadio(const WCHAR* name, const WCHAR* value, int checked, const WCHAR* events,
                                   int16_t tab_index, int read_only, const WCHAR* extra) {
  ChoiceInput("radio", name, value, checked, events, tab_index, read_only, extra);
}

void CGF_HtmlTagWriter::WriteHidden(const WCHAR* name, const WCHAR* value, const WCHAR* extra,
                                    GFHtmlCellStyle* style) {
  Put("<INPUT TYPE=\"hidden\" NAME=\"");
  PutAttr(name);
  Put("\" VALUE=\"");
  PutAttr(value);
  Put("\"");
  if (style) WriteStyleAttributes(style, 0);
  Put(extra);
  Put(">");
}

void CGF_HtmlTagWriter::WriteImageButton(const WCHAR* name, const WCHAR* source, const WCHAR* alt,
                                         const WCHAR* events, GFHtmlCellStyle* style) {
  // For Netscape the button is imitated by a linked image inside a DIV with an outset border. The
  // events then sit on the link, not on the image, and the style contributes its width and height
  // directly. Other browsers get a real image input.
  if (isNetscape) {
    Put("<DIV STYLE=\"DISPLAY:block;VISIBILITY:visible;BORDER-WIDTH:3px;BORDER-STYLE:outset;\">");
    Put("<A HREF=\"#\" ");
    Put(events);
    Put("><IMG NAME=\"");
    PutAttr(name);
    Put("\" SRC=\"");
    PutAttr(source);
    Put("\"");
    if (alt) {
      Put(" ALT=\"");
      PutAttr(alt);
      Put("\"");
    }
    if (style) {
      PutNumber(" WIDTH=%ld", style->width);
      PutNumber(" HEIGHT=%ld", style->height);
    }
    Put("> </A></DIV>");
    return;
  }
  Put("<INPUT TYPE=\"image\" NAME=\"");
  PutAttr(name);
  Put("\" SRC=\"");
  PutAttr(source);
  Put("\"");
  if (alt) {
    Put(" ALT=\"");
    PutAttr(alt);
    Put("\"");
  }
  if (style) {
    // A border of -1 is replaced by 7 before the style is written, so that the attributes see the
    // new value. The change is made in the caller's struct and is still there when the same style
    // is used for a later tag.
    if (style->border == -1) style->border = 7;
    WriteStyleAttributes(style, 1);
  }
  Put(events);
  Put(">");
}

void CGF_HtmlTagWriter::WritePassword(const WCHAR* name, int32_t size, int32_t max_length, const WCHAR* value,
                                      const WCHAR* events, GFHtmlCellStyle* style, const WCHAR* extra) {
  Put("<INPUT TYPE=\"password\" NAME=\"");
  PutAttr(name);
  Put("\"");
  // Zero and negative sizes are left out, so the browser's default width applies; the same goes
  // for the maximum length, where leaving it out means no limit.
  if (size > 0) PutNumber(" SIZE=%ld", size);
  if (max_length > 0) PutNumber(" MAXLENGTH=%ld", max_length);
  // Null writes no VALUE at all, while an empty text writes VALUE="". The text input keeps the
  // same distinction.
  if (value) {
    Put(" VALUE=\"");
    PutAttr(value);
    Put("\"");
  }
  if (style && !isNetscape) {
    WriteStyleAttributes(style, 1);
    WriteInputLayout(style);
  }
  Put(events);
  Put(extra);
  Put(">");
}

void CGF_HtmlTagWriter::WriteReset(const WCHAR* name, const WCHAR* value, const WCHAR*, GFHtmlCellStyle* style) {
  Put("<INPUT TYPE=\"reset\" NAME=\"");
  PutAttr(name);
  Put("\" VALUE=\"");
  PutAttr(value);
  Put("\"");
  if (style && !isNetscape) WriteStyleAttributes(style, 1);
  Put(">");
}

void CGF_HtmlTagWriter::WriteSubmit(const WCHAR* name, const WCHAR* value, const WCHAR*, GFHtmlCellStyle* style) {
  Put("<INPUT TYPE=\"submit\" NAME=\"");
  PutAttr(name);
  Put("\" VALUE=\"");
  PutAttr(value);
  Put("\"");
  if (style && !isNetscape) WriteStyleAttributes(style, 1);
  Put(">");
}

void CGF_HtmlTagWriter::WriteTextInput(int, const WCHAR*, const WCHAR* name, int32_t size, int32_t max_length,
                                       const WCHAR* value, const WCHAR* events, GFHtmlCellStyle* style,
                                       const WCHAR* extra) {
  Put("<INPUT TYPE=\"text\" NAME=\"");
  PutAttr(name);
  Put("\"");
  if (size > 0) PutNumber(" SIZE=%ld", size);
  if (max_length > 0) PutNumber(" MAXLENGTH=%ld", max_length);
  if (value) {
    Put(" VALUE=\"");
    PutAttr(value);
    Put("\"");
  }
  // The mere presence of DISABLED turns the input off, whatever value follows it, and a browser
  // does not submit a disabled input. It stands outside the Netscape test below, so read-only
  // holds for every browser.
  if (style && style->read_only) Put(" DISABLED=true");
  if (style && !isNetscape) {
    WriteStyleAttributes(style, 1);
    WriteInputLayout(style);
  }
  Put(events);
  Put(extra);
  Put(">");
}

// This opens the option and ends there. The caller writes the label next, and HTML lets the next
// OPTION or the end of the SELECT close it.
void CGF_HtmlTagWriter::WriteOption(const WCHAR* value, int selected) {
  Put("<OPTION VALUE=\"");
  PutAttr(value);
  Put("\"");
  if (selected) Put(" SELECTED");
  Put(">");
}

void CGF_HtmlTagWriter::BeginScript(const WCHAR* language, const WCHAR* source) {
  Put("<SCRIPT LANGUAGE=\"");
  PutAttr(language);
  // Both branches close the quote that LANGUAGE opened. With a source the tag ends without a line
  // break, as no code is expected inside; without one, a line break puts the script text on a line
  // of its own.
  if (source && source[0]) {
    Put("\" SRC=\"");
    PutAttr(source);
    Put("\">");
  } else {
    Put("\">\r\n");
  }
}

void CGF_HtmlTagWriter::EndScript() { Put("</SCRIPT>\r\n"); }

void CGF_HtmlTagWriter::BeginSelect(const WCHAR* name, const WCHAR* events, GFHtmlCellStyle* style,
                                    const WCHAR* extra) {
  Put("<SELECT NAME=\"");
  PutAttr(name);
  Put("\"");
  if (style && !isNetscape) {
    WriteStyleAttributes(style, 1);
    WriteInputLayout(style);
  }
  Put(events);
  Put(extra);
  Put(">");
}

void CGF_HtmlTagWriter::EndSelect() { Put("</SELECT>"); }

void CGF_HtmlTagWriter::BeginSpan(const WCHAR* attributes, GFHtmlCellStyle* style, const WCHAR* extra) {
  Put("<SPAN");
  if (style) WriteStyleAttributes(style, 0);
  Put(attributes);
  Put(extra);
  Put(">");
}

void CGF_HtmlTagWriter::EndSpan() { Put("</SPAN>"); }

void CGF_HtmlTagWriter::BeginTable(int bordered, GFHtmlCellStyle* style, int32_t border, int no_wrap,
                                   int32_t cell_spacing, int32_t cell_padding, int32_t width) {
  Put("<TABLE");
  if (style) WriteStyleAttributes(style, 0);
  if (no_wrap) Put(" NOWRAP");
  if (cell_spacing != -1) PutNumber(" CELLSPACING=%ld", cell_spacing);
  if (cell_padding != -1) PutNumber(" CELLPADDING=%ld", cell_padding);
  // An explicit border outranks the bordered flag, except for 0. For example, border 2 gives
  // BORDER=2 with or without the flag, 0 gives BORDER=0 without it but a plain BORDER with it, and
  // -1 gives a plain BORDER with the flag and nothing without it.
  if (border != -1) {
    if (border == 0 && bordered) Put(" BORDER");
    else PutNumber(" BORDER=%ld", border);
  } else if (bordered) {
    Put(" BORDER");
  }
  if (width != -1) PutNumber(" WIDTH=%ld", width);
  Put(">\r\n");
}

void CGF_HtmlTagWriter::EndTable() { Put("</TABLE>\r\n"); }

/* TD and TH: widths are pixels (no percent sign). */
void CGF_HtmlTagWriter::CellStart(const char* tag, const WCHAR* attributes, GFHtmlCellStyle* style,
                                  int column_span, int row_span, int32_t width, bool header) {
  // The tag arrives as "<TD" or "<TH" without its closing bracket, which is written last, after
  // the attributes have been added.
  Put(tag);
  if (style) {
    WriteStyleAttributes(style, 0);
    // Just what differs from the browser's default is written. A TH is centred by default, so
    // centre is left out for it and anything other than right or centre needs an explicit left; a
    // TD is left-aligned by default, so for it left is the case that writes nothing.
    if (style->alignment == 1) Put(" ALIGN=right");
    else if (style->alignment == 2) { if (!header) Put(" ALIGN=center"); }
    else if (header) Put(" ALIGN=left");
  }
  // A span of 1 is the HTML default and is left out, as is a width of 0 or less. A column span of
  // 3, a row span of 1 and a width of 33 give COLSPAN=3 WIDTH=33.
  if (column_span > 1) PutNumber(" COLSPAN=%ld", column_span);
  if (row_span > 1) PutNumber(" ROWSPAN=%ld", row_span);
  if (width > 0) PutNumber(" WIDTH=%ld", width);
  Put(attributes);
  Put(">");
}

void CGF_HtmlTagWriter::BeginCell(const WCHAR* attributes, GFHtmlCellStyle* style, int column_span, int row_span,
                                  int32_t width) {
  CellStart("<TD", attributes, style, column_span, row_span, width, false);
}

void CGF_HtmlTagWriter::EndCell() { Put("</TD>"); }

/* A line break follows the tag: the parser drops one line break right after it, so a value
 * that begins with one keeps it. */
void CGF_HtmlTagWriter::WriteTextArea(const WCHAR* name, int32_t rows, int32_t columns, int wrap,
                                      const WCHAR* events, GFHtmlCellStyle* style, const WCHAR* extra) {
  Put("    <TEXTAREA NAME=\"");
  PutAttr(name);
  Put("\"");
  if (rows > 0) PutNumber(" ROWS=%ld", rows);
  if (columns > 0) PutNumber(" COLS=%ld", columns);
  Put(wrap ? " WRAP" : " WRAP=\"off\"");
  if (style) {
    // Unlike the single-line inputs, a text area gets its style attributes on Netscape pages too;
    // there only the layout part is held back.
    WriteStyleAttributes(style, 1);
    if (!isNetscape) WriteInputLayout(style);
  }
  Put(events);
  Put(extra);
  Put(">\r\n");
}

void CGF_HtmlTagWriter::EndTextArea() { Put("</TEXTAREA>"); }

void CGF_HtmlTagWriter::BeginHeaderCell(const WCHAR* attributes, GFHtmlCellStyle* style, int column_span,
                                        int row_span, int32_t width) {
  CellStart("<TH", attributes, style, column_span, row_span, width, true);
}

void CGF_HtmlTagWriter::EndHeaderCell() { Put("</TH>"); }

void CGF_HtmlTagWriter::BeginTableRow(const WCHAR* attributes, GFHtmlCellStyle* style) {
  Put("<TR");
  if (style) WriteStyleAttributes(style, 0);
  Put(attributes);
  Put(">");
}

void CGF_HtmlTagWriter::EndTableRow() { Put("</TR>"); }

void CGF_HtmlTagWriter::BeginPositioning() {}

void CGF_HtmlTagWriter::EndPositioning() {}

void CGF_HtmlTagWriter::WriteComment(const WCHAR* comment) {
  Put("<!-- ");
  // Character references are not decoded inside an HTML comment, so the escape used for page text
  // would not fit here. Comments have a function of their own.
  gfHtmlCommentEscape(&text, comment, -1);
  Put(" -->");
}

void CGF_HtmlTagWriter::WriteText(const WCHAR* data, int keep_line_feeds) {
  gfHtmlEscape(&text, data, -1, keep_line_feeds);
}

// The text goes into the page unescaped, so the caller must have escaped any data in it. Use
// WriteText for plain data.
void CGF_HtmlTagWriter::WriteRaw(const WCHAR* raw) { Put(raw); }

// Script goes in unescaped because a browser does not decode character references inside SCRIPT;
// escaping a < or & would change the code.
void CGF_HtmlTagWriter::WriteScript(const WCHAR* script) { Put(script); }

int CGF_HtmlTagWriter::ExpandSection(const WCHAR* template_text, const WCHAR* section,
                                     const VmTemplateContext* context, GFWideText* output) {
  // Without an output the expansion lands in the page itself, right after what has been written so
  // far, so the order of calls decides its place. ExpandTemplate works the same way.
  return sink.ExpandSection(template_text, section, output ? output : &text, context);
}

int CGF_HtmlTagWriter::ExpandTemplate(const WCHAR* template_text, const VmTemplateContext* context,
                                      GFWideText* output) {
  return sink.ExpandTemplate(template_text, output ? output : &text, context);
}

void CGF_HtmlTagWriter::NewLine() { Put("\r\n"); }

// The result goes into the caller's buffer, not into the page. JsEscape does likewise, and the
// caller then writes the result where it is needed.
void CGF_HtmlTagWriter::UrlEncode(GFWideText* output, const WCHAR* data) { gfHtmlUrlEncode(output, data, -1); }

void CGF_HtmlTagWriter::JsEscape(GFWideText* output, const WCHAR* data) { gfHtmlJSEscape(output, data, -1); }

void CGF_HtmlTagWriter::Flush(GFWideText* output) {
  // The failure is passed on first, so that a page cut short by lack of memory is not taken for a
  // whole one. It also rules out the swap below.
  if (text.failed) output->failed = 1;
  // The buffers may change places only when nothing in output would be lost and both use the same
  // heap, so output keeps memory from the heap it was set up with. Afterwards the writer holds the
  // former empty buffer.
  if (output->length == 0 && !output->failed && output->heap == text.heap) {
    std::swap(*output, text);             /* the whole text is the output: no copy */
    return;
  }
  // On this path the text is copied and the writer keeps its own, so a second Flush would append
  // the same text again.
  gfWideBufAppend(output, text.text, text.length);
}

// The plain writer has no style attributes to give, so the calls in the tag methods add nothing to
// the page when they reach this version.
void CGF_HtmlTagWriter::WriteStyleAttributes(GFHtmlCellStyle*, int) {}

/* An input drawn by the browser's own rules ignores the cell around it: a SIZE gives about
 * its characters' width plus the font's widest glyph, and the value's alignment is the
 * input's own, not its cell's. The layout width (pixels, border included) and alignment go
 * into the input's style; a page of check boxes with tab indexes and text inputs without
 * would send Tab through every box first, so the input carries its tab index too. */
void CGF_HtmlTagWriter::WriteInputLayout(GFHtmlCellStyle* style) {
  // A read-only input gets no tab index, and -1 stands for none; 0 is written.
  if (!style->read_only && style->tab_index != -1) PutNumber(" TABINDEX=%ld", style->tab_index);
  PutInputWidth(style, true);
}

// Width and alignment share one STYLE attribute, because a parser ignores a second one in the same
// tag. A width of 120 with alignment 1 gives box-sizing:border-box;width:120px;text-align:right,
// where border-box makes the 120 pixels include border and padding.
void CGF_HtmlTagWriter::PutInputWidth(const GFHtmlCellStyle* style, bool with_alignment) {
  bool width = style->width > 0;
  bool align = with_alignment && (style->alignment == 1 || style->alignment == 2);
  // With neither part to write, no empty STYLE is left behind. Alignments other than 1 and 2 count
  // as nothing to write, which leaves the browser's default.
  if (!width && !align) return;
  Put(" STYLE=\"");
  if (width) PutNumber("box-sizing:border-box;width:%ldpx", style->width);
  if (width && align) Put(";");
  if (align) Put(style->alignment == 1 ? "text-align:right" : "text-align:center");
  Put("\"");
}
