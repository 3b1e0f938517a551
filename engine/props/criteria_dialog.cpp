/* criteria_dialog.cpp - the query criteria dialog (template 16): a criteria Gridform built at
 * run time from the data Gridform's columns and edit styles, in query mode, whose rows are
 * OR-ed criteria; OK checks the required criteria and hands back the SELECT with the
 * criteria merged in (or the criteria text), and keeps the criteria for the next time. */
#include <string>
#include <vector>

#include "data/query.h"
#include "edit/dialogs.h"
#include "model/info.h"
#include "model/objects.h"
#include "props/modify.h"
#include "props/props.h"
#include "props/syngen.h"
#include "view/layout.h"
#include "view/view.h"

// The limit is compared with the width the generated form already has: a column of 640 becomes
// 1000, one of 1400 keeps its width.
#define GF_CRITERIA_MIN_WIDTH 1000        /* a narrower criteria column is widened to this */
#define GF_CRITERIA_CHECKBOX_VALUES 3     /* a checkbox offers at most on, off and other */

typedef std::u16string Text;

// The empty static is only a placeholder. gfBuildCriteriaForm takes its rectangle for the criteria
// form and then hides it, so moving or resizing this entry moves or resizes the form.
static const GFDialogItem criteria_items[] = {
    {u"button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 258, 5, 40, 14, IDOK},
    {u"button", u"Cancel", WS_TABSTOP, 258, 22, 40, 14, IDCANCEL},
    {u"button", u"&Help", WS_TABSTOP, 258, 39, 40, 14, GF_CRITERIA_HELP},
    {u"static", u"", 0, 4, 5, 248, 110, GF_CRITERIA_PLACE},
};
static const GFDialogTemplate criteria_template = {
    GF_DIALOG_CRITERIA, u"Specify Retrieval Criteria", 302, 120, criteria_items,
    sizeof criteria_items / sizeof criteria_items[0]};

// gfQryDlgProc sets the property in WM_INITDIALOG and removes it in WM_DESTROY, so for that dialog
// the answer is null before and after, and callers must test it.
GFCriteriaRecord* gfCriteriaRecordOf(HWND dialog) {
  return (GFCriteriaRecord*)vm_get_prop(dialog, GF_CRITERIA_PROPERTY);
}

// Each call formats into a buffer of 512 characters, so it suits short pieces with numbers. Texts
// of unknown length, such as database names and value lists, are appended through gfCriteriaEscape
// instead, which has no such limit.
static void append_format(Text& out, const WCHAR* format, ...) {
  WCHAR buffer[512];
  va_list args;
  va_start(args, format);
  qx_vsnprintfW(buffer, 512, format, args);
  va_end(args);
  out += buffer;
}

// Appends to out and leaves what is already there. A null text adds nothing, which lets callers
// pass unset names and still get a pair of empty quotes around them.
void gfCriteriaEscape(Text& out, const WCHAR* text) {
  for (const WCHAR* p = text; p && *p; p++) {
    const WCHAR* escaped = gfSyntaxEscapeOf(*p);  /* as every quoted text of the syntax */
    if (escaped) out += escaped;
    else out += *p;
  }
}

/* ---- Building the criteria form -------------------------------------------------------- */

/* The column object of a data column, NULL none. */
static GFColumnObject* column_object(const GFColumn* column) {
  // A data column may have no object on the form, or one of another type. Both give null, and
  // gfCriteriaModifyText then treats the column as a plain edit.
  GFObject* object = column->object;
  return object && object->type == GF_OBJ_COLUMN ? (GFColumnObject*)object : nullptr;
}

/* A Describe item of the data control as a text ("" when it fails). */
static Text describe(GFControl* control, const WCHAR* request) {
  WCHAR* answer = gfDescribeRun(control, request);
  // An answer starting with "!" or "?" counts as a failure and becomes empty, so callers can
  // compare or convert the result without testing for errors first.
  Text out = answer && answer[0] != u'!' && answer[0] != u'?' ? answer : u"";
  if (answer) vm_mem_free(control->heap, answer);
  // One surrounding pair of quotes is removed. The size test keeps a text that is a single quote
  // character from being taken for both ends of a pair.
  if (out.size() >= 2 && out.front() == u'"' && out.back() == u'"') out = out.substr(1, out.size() - 2);
  return out;
}

static Text describe_item(GFControl* control, const WCHAR* format, int n) {
  WCHAR request[96];
  qx_snprintfW(request, 96, format, n);
  return describe(control, request);
}

/* "yes " or "no " by a Describe yes/no answer of the data control. */
static const WCHAR* yes_no(GFControl* control, const WCHAR* format, int n) {
  // Anything but exactly "yes", a failed Describe included, gives "no ". The trailing blank
  // separates this setting from the next one in the Modify text.
  return describe_item(control, format, n) == u"yes" ? u"yes " : u"no ";
}

/* The description of the data columns for the syntax generator: "column_n", with the
 * column's type, length and decimals, labelled with its name (else its database name). */
static GFResultSetDesc* describe_columns(VM_HEAP heap, GFTable* table) {
  // Entry 0 of the table's columns is not described: with a column_count of 4, columns 1 to 3 fill
  // entries 0 to 2. The same n later addresses the form's column as "#n" and "column_n", so the
  // order must not change.
  int count = table->column_count - 1;
  size_t bytes = sizeof(GFResultSetDesc) + sizeof(GFResultSetColumn) * (size_t)(count > 0 ? count : 0);
  auto* desc = (GFResultSetDesc*)vm_mem_alloc(heap, bytes, 0);
  if (!desc) return nullptr;
  memset(desc, 0, bytes);
  desc->count = (int16_t)count;
  for (int n = 1; n <= count; n++) {
    const GFColumn* column = &table->columns[n];
    GFResultSetColumn* entry = &desc->entries[n - 1];
    qx_snprintfW(entry->name, GF_DESC_NAME, u"column_%d", n);
    entry->type = column->type;
    // The described length is one less than the stored one: 11 becomes 10, and 1 or 0 becomes 0,
    // so the unsigned result cannot wrap around.
    entry->length = column->length > 1 ? (uint32_t)(column->length - 1) : 0;
    entry->decimals = column->decimals;
    // The label is a borrowed pointer into the table and not a copy. The description is therefore
    // freed as one block, and must not outlive the table's names.
    entry->label = column->name && *column->name ? column->name : column->dbname;
  }
  return desc;
}

/* The style string: the dialog font (the OK button's: a page's is its sheet's) for texts and
 * columns, grid style. */
static Text style_string(HWND dialog) {
  HWND ok = GetDlgItem(dialog, IDOK);
  // When the window has no OK button of its own, its parent is asked for one. If that fails too,
  // ok stays null and GetDC gives the screen's device context, so there is still something to
  // measure with.
  if (!ok && GetParent(dialog)) ok = GetDlgItem(GetParent(dialog), IDOK);
  HFONT font = ok ? (HFONT)SendMessageW(ok, WM_GETFONT, 0, 0) : nullptr;
  HDC dc = GetDC(ok);
  HGDIOBJ old = dc && font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm{};
  WCHAR face[LF_FACESIZE] = u"";
  if (dc) {
    GetTextMetricsW(dc, &tm);
    GetTextFaceW(dc, LF_FACESIZE, face);
  }
  int dpi = dc ? vm_get_device_caps(dc, LOGPIXELSY) : 96;
  // The earlier font goes back before the device context is released, because the button's font
  // still belongs to the button and must not stay selected.
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(ok, dc);
  // The resolution divides in the next step, so a value below 1 is replaced by 96.
  if (dpi < 1) dpi = 96;
  // Pixels become points, without the internal leading, and the sign is turned to negative. With a
  // tmHeight of 16, a leading of 3 and 96 dots per inch, 13 * 72 / 96 gives 9, so the height is
  // -9.
  int height = -((tm.tmHeight - tm.tmInternalLeading) * 72 / dpi);
  int pitch = (tm.tmPitchAndFamily & 0x1) ? 1 : (tm.tmPitchAndFamily & 0x2);
  int family = (tm.tmPitchAndFamily & 0x10) ? 1 : (tm.tmPitchAndFamily & 0x20) ? 2 : (tm.tmPitchAndFamily & 0x40) ? 4 : 0;
  Text escaped;
  // The face name is placed between quotes in the syntax, so it has to be escaped like any other
  // quoted text.
  gfCriteriaEscape(escaped, face);
  long face_color = (long)GF_CV_BUTTONFACE, text_color = (long)GF_CV_WINDOWTEXT, window = (long)GF_CV_WINDOW;
  Text font_text;
  append_format(font_text, u"font.height=%d font.weight=%d font.italic=%d font.underline=%d font.charset=%d "
                           u"font.pitch=%d font.family=%d font.face=\"%s\" ",
                height, 400, tm.tmItalic ? 1 : 0, tm.tmUnderlined ? 1 : 0, (int)tm.tmCharSet, pitch, family,
                escaped.c_str());
  Text style;
  append_format(style, u"gridform(color= %ld units=%d) ", face_color, 2);
  style += u"text(" + font_text;
  append_format(style, u"color=%ld ) ", text_color);
  style += u"column(" + font_text;
  append_format(style, u"color=%ld Background.Color=%ld Background.Mode=2)  style(type=grid)", text_color, window);
  return style;
}

/* The Modify text of the criteria form's drop-down list for column n (the data column's
 * values, or a checkbox's on, off and other values). */
static void add_ddlb(Text& out, GFControl* data, int n, const GFColumnObject* object, const GFColumn* column) {
  append_format(out, u"#%d.ddlb.limit=0 #%d.ddlb.allowedit=yes #%d.ddlb.case=any ", n, n, n);
  append_format(out, u"#%d.ddlb.autohscroll=yes #%d.ddlb.useasborder=no ", n, n);
  bool ddlb = gfEditCode(object->edit_style) == GF_EDIT_DDLB;
  // The data control is asked about its drop-down settings only when the column really is a
  // drop-down list. For a checkbox or another style with values, the list is left without the
  // sorted setting and gets no scroll bar.
  if (ddlb && describe_item(data, u"#%d.ddlb.sorted", n) == u"yes") append_format(out, u"#%d.ddlb.sorted=yes ", n);
  append_format(out, u"#%d.ddlb.vscrollbar=%s", n, ddlb ? yes_no(data, u"#%d.ddlb.vscrollbar", n) : u"no ");
  append_format(out, u"#%d.values=\"", n);
  if (gfEditCode(object->edit_style) == GF_EDIT_CHECKBOX) {
    auto* box = (const GFCheckboxSettings*)object->edit_settings;
    // A checkbox without settings gives three null values, all skipped below, and so an empty
    // list.
    const WCHAR* values[GF_CRITERIA_CHECKBOX_VALUES] = {box ? box->on : nullptr, box ? box->off : nullptr,
                                                        box ? box->other : nullptr};
    for (const WCHAR* value : values) {
      if (!value) continue;
      // Each entry is display text, tab, data value, slash, and here both texts are the same
      // value. With on "Y" and off "N" the list is Y, tab, Y, slash, N, tab, N, slash, before
      // escaping.
      Text entry = value;
      entry += u"\t";
      entry += value;
      entry += u"/";
      gfCriteriaEscape(out, entry.c_str());
    }
  } else {
    gfCriteriaEscape(out, column->values);
  }
  out += u"\" ";
}

/* The Modify text of the criteria form's drop-down Gridform for column n. */
static void add_ddgf(Text& out, GFControl* data, int n, const GFColumnObject* object) {
  auto* settings = (const GFDdgfSettings*)object->edit_settings;
  append_format(out, u"#%d.ddgf.limit=0 #%d.ddgf.allowedit=yes #%d.ddgf.case=any ", n, n, n);
  append_format(out, u"#%d.ddgf.autohscroll=yes #%d.ddgf.useasborder=no #%d.ddgf.autoretrieve=yes ", n, n, n);
  const WCHAR* names[3] = {settings ? settings->data_column : nullptr, settings ? settings->display_column : nullptr,
                           nullptr};
  append_format(out, u"#%d.ddgf.datacolumn=\"", n);
  gfCriteriaEscape(out, names[0]);
  append_format(out, u"\" #%d.ddgf.displaycolumn=\"", n);
  gfCriteriaEscape(out, names[1]);
  out += u"\" ";
  // The scroll bar settings are copied from the data control's own drop-down, while the limit,
  // editing and retrieve settings above are fixed for the criteria form.
  append_format(out, u"#%d.ddgf.hscrollbar=%s", n, yes_no(data, u"#%d.ddgf.hscrollbar", n));
  append_format(out, u"#%d.ddgf.hsplitscroll=%s", n, yes_no(data, u"#%d.ddgf.hsplitscroll", n));
  append_format(out, u"#%d.ddgf.name=\"", n);
  gfCriteriaEscape(out, settings ? settings->name : nullptr);
  out += u"\" ";
  // Without settings the width falls back to 100 percent, and the names above stay empty.
  append_format(out, u"#%d.ddgf.percentwidth=%d ", n, settings ? (int)settings->percent_width : 100);
  append_format(out, u"#%d.ddgf.vscrollbar=%s", n, yes_no(data, u"#%d.ddgf.vscrollbar", n));
}

// Builds one text of settings for columns 1 to column_count - 1 and changes nothing itself. With
// every_column set, columns not marked for the dialog are offered as well. The form may be null,
// in which case no width can be read.
Text gfCriteriaModifyText(GFControl* data, GFControl* form, int every_column) {
  GFTable* table = data->table;
  Text out;
  for (int n = 1; table && n < table->column_count; n++) {
    const GFColumn* column = &table->columns[n];
    // The database name is written before the test below, so hidden columns carry theirs too. The
    // generated form knows its columns only as "column_n", and this ties them back to the data
    // columns.
    append_format(out, u"#%d.dbname=\"", n);
    gfCriteriaEscape(out, column->dbname);
    out += u"\" ";
    bool offered = every_column || ((column->flags & GF_COL_CRITERIA_DIALOG) && column->dbname && *column->dbname);
    if (!offered) {
      // A column that is not offered stays in the form, so the numbering still matches the data
      // table. It is hidden, and its tab sequence of 0 makes first_cell pass over it.
      append_format(out, u"#%d.visible=0 #%d.tabsequence=0 ", n, n);
      continue;
    }
    const GFColumnObject* object = column_object(column);
    if (object) {
      append_format(out, u"#%d.alignment=0 column_%d_t.alignment=0 ", n, n);
      Text width = form ? describe_item(form, u"#%d.width", n) : Text();
      // An empty width, as when there is no form to ask, converts to 0 and therefore also leads to
      // the minimum.
      if (qx_wtol(width.c_str()) < GF_CRITERIA_MIN_WIDTH)
        append_format(out, u"#%d.width=%d ", n, GF_CRITERIA_MIN_WIDTH);
    }
    uint32_t style = object ? gfEditCode(object->edit_style) : 0;
    bool override_edit = object && (object->column_flags & GF_CF_CRITERIA_OVERRIDE);
    // Plain columns are those typed into without a list: no object, no style, an edit mask, or an
    // edit without a code table. An edit with a code table is not plain and gets a drop-down list
    // of its values.
    bool plain = !object || style == GF_EDIT_MASK || (style == GF_EDIT_EDIT && !column->code_table) || style == 0;
    // The override flag wins over the style: a drop-down column that carries it gets neither kind
    // of list here and takes the override_edit setting below instead.
    if (!override_edit && style == GF_EDIT_DDGF) add_ddgf(out, data, n, object);
    else if (!override_edit && !plain) add_ddlb(out, data, n, object, column);
    if (object && (object->column_flags & GF_CF_CRITERIA_REQUIRED))
      append_format(out, u"#%d.criteria.required=yes column_%d_t.font.underline=1 ", n, n);
    if (override_edit || plain) append_format(out, u"#%d.criteria.override_edit=yes ", n);
  }
  return out;
}

/* Applies a Modify text to the form; false (the error noted) when it fails. */
static bool modify(GFControl* form, const Text& text) {
  WCHAR* error = gfModifyRun(form, text.c_str());
  if (!error) return true;
  gfNote(form, error);
  vm_mem_free(form->heap, error);
  return false;
}

/* A header marker (a down arrow) at the x of each column that drops a list down. */
static bool add_markers(GFControl* form) {
  int columns = form->table ? form->table->column_count : 0;
  long window = (long)GF_CV_WINDOW;
  for (int n = 1; n < columns; n++) {
    WCHAR request[96];
    // The form itself is asked, so this must run after the Modify text has given its columns their
    // lists. The two answers come back on separate lines, and "?" on both means that the column
    // has neither kind.
    qx_snprintfW(request, 96, u"#%d.ddlb.autohscroll #%d.ddgf.autohscroll", n, n);
    WCHAR* answer = gfDescribeRun(form, request);
    bool dropdown = answer && lstrcmpW(answer, u"?\n?") != 0;
    if (answer) vm_mem_free(form->heap, answer);
    if (!dropdown) continue;
    long x = qx_wtol(describe_item(form, u"#%d.x", n).c_str());
    Text text;
    append_format(text, u"create text(band=header color='0' alignment='1' border='0' y='20' height='125' width='500' "
                        u"font.face='Wingdings' font.height='-8' font.weight='400' font.family='0' font.pitch='2' "
                        u"font.charset='2' background.mode='1'x='%ld' text='~242' background.color='%ld') ",
                  x, window);
    if (!modify(form, text)) return false;
  }
  return true;
}

/* Gives the form a copy of the data control's library list (its drop-down Gridforms load
 * from the same libraries). */
static bool copy_libraries(GFControl* data, GFControl* form) {
  if (!data->libraries) return true;
  int count = data->library_count;
  // One extra entry holds the null that ends the list. The strings are copied into the form's
  // heap, so the form never depends on the data control's list.
  auto** list = (WCHAR**)vm_mem_alloc(form->heap, sizeof(WCHAR*) * (size_t)(count + 1), form->group);
  if (!list) return false;
  for (int i = 0; i < count; i++) {
    list[i] = vm_mem_strdup(form->heap, data->libraries[i], form->group);
    // On a failed copy the entries made so far are freed backwards: if entry 2 fails, entries 1
    // and 0 go, then the list. The form's fields are not yet set, so it holds no pointer to freed
    // memory.
    if (!list[i]) {
      while (i-- > 0) vm_mem_free(form->heap, list[i]);
      vm_mem_free(form->heap, list);
      return false;
    }
  }
  list[count] = nullptr;
  form->libraries = list;
  form->library_count = (int16_t)count;
  // When the data control has a search list, the form's starts at the beginning of its own copy
  // and not at the data control's pointer.
  form->library_search = data->library_search ? list : nullptr;
  return true;
}

/* Makes the first offered column of row 1 current. */
static void first_cell(GFControl* form) {
  for (int i = 0; GFObject* object = gfTabItemAt(form, i); i++) {
    auto* item = (GFColumnObject*)object;
    // Tab items with no sequence or 0 cannot be entered, among them the columns
    // gfCriteriaModifyText hid. If none remains, the current cell is left as it is.
    if (item->tab_sequence == GF_TAB_NONE || item->tab_sequence == 0) continue;
    gfMoveCurrentCell(form, 0, (int16_t)i);
    return;
  }
}

/* Builds the criteria form over the placeholder of dialog: true when it stands. */
bool gfBuildCriteriaForm(HWND dialog, GFCriteriaRecord* record) {
  GFControl* data = record->control;
  const WCHAR* help = data->help_texts[GF_HELP_FILE];
  if (!help || !*help) ShowWindow(GetDlgItem(dialog, GF_CRITERIA_HELP), SW_HIDE);
  // The function can run again for the same record. The earlier form window is destroyed first,
  // and the field is cleared so that a failure further down leaves no stale handle.
  if (record->form && IsWindow(record->form)) DestroyWindow(record->form);
  record->form = nullptr;
  GFResultSetDesc* desc = data->table ? describe_columns(data->heap, data->table) : nullptr;
  if (!desc) return false;
  WCHAR error[GF_SYNGEN_ERROR_MAX] = u"";
  Text style = style_string(dialog);
  WCHAR* syntax = gfSyntaxFromDesc(data->heap, 0, desc, record->text, record->option, style.c_str(), error);
  vm_mem_free(data->heap, desc);
  if (!syntax) return false;
  WCHAR compile_error[GF_ERROR_TEXT_SIZE] = u"";
  GFControl* form = gfCompile(syntax, compile_error, data->app);
  gfSyntaxFree(data->heap, syntax);
  if (!form) return false;
  HWND place = GetDlgItem(dialog, GF_CRITERIA_PLACE);
  RECT rect{};
  GetWindowRect(place, &rect);
  POINT corner{rect.left, rect.top};
  // GetWindowRect answers in screen coordinates, but a child window is placed in its parent's
  // client coordinates. With the client area starting at 300, a placeholder at 310 puts the form
  // at x 10.
  ScreenToClient(dialog, &corner);
  DWORD style_bits = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL |
                     WS_HSCROLL | GF_WS_SPLIT | GF_WS_LIVE_THUMB;
  HWND window = copy_libraries(data, form)
                    ? gfCreateWindow(GF_CLASS_GRIDFORM, u"", style_bits, corner.x, corner.y, rect.right - rect.left,
                                     rect.bottom - rect.top, dialog, (HMENU)(intptr_t)GF_CRITERIA_FORM, nullptr, form)
                    : nullptr;
  // Until the window exists the compiled control has no other owner and must be freed here. After
  // this point failures only return false, and the window, a child of the dialog, goes when the
  // dialog does.
  if (!window) {
    gfFreeControl(form);
    return false;
  }
  record->form = window;
  // The markers come second because they look for the lists the Modify text creates, and are
  // placed at the column positions that result from its widths.
  if (!modify(form, gfCriteriaModifyText(data, form, record->return_criteria)) || !add_markers(form)) return false;
  // The form is put directly after the placeholder in the window order, which is also the dialog's
  // tab order. Only then is the placeholder hidden.
  SetWindowPos(window, place, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ShowWindow(place, SW_HIDE);
  if (form->table && data->table) form->table->connection.transaction = data->table->connection.transaction;
  // Query mode is turned on before the kept criteria are imported, so that they arrive as criteria
  // rows.
  if (!modify(form, u"gridform.querymode=yes")) return false;
  if (data->criteria_text) {
    GFImportRequest request{data->criteria_text, GF_IMPORT_STRING, 1, 0, 1, 0, 1};
    SendMessageW(window, GFM_IMPORT, 0, (LPARAM)&request);
  }
  SetFocus(window);
  first_cell(form);
  return true;
}

/* ---- Collecting ------------------------------------------------------------------------ */

/* The label of a form column for a message: its header text, else its name made a label. */
static Text column_label(GFControl* form, const WCHAR* name) {
  WCHAR request[96];
  qx_snprintfW(request, 96, u"%s_t.text", name);
  WCHAR* answer = gfDescribeRun(form, request);
  Text label = answer ? answer : u"!";
  if (answer) vm_mem_free(form->heap, answer);
  // A form without such a header text answers with "!" or "?", and a null answer was turned into
  // "!" above. In each case the label is made from the column's name, in the string's own buffer.
  if (label.empty() || label[0] == u'!' || label[0] == u'?') {
    label = name;
    gfNameToLabel(label.data());
  } else if (label.size() >= 2 && label.front() == u'"' && label.back() == u'"') {
    label = label.substr(1, label.size() - 2);
  }
  return label;
}

/* Shows the required-criteria message for a column and makes its cell current. */
static void refuse_required(GFCriteriaRecord* record, GFControl* form, int32_t row, int column, const WCHAR* name) {
  Text label = column_label(form, name);
  if (WCHAR* message = gfLoadMessage(record->control->heap, 0, GF_MSG_EQUALITY_REQUIRED, label.c_str())) {
    gfShowControlError(record->control, message, GF_MSG_GRIDFORM_ERROR);
    vm_mem_free(record->control->heap, message);
  }
  // The message may have let other code run, so the form is checked again before its cells are
  // touched.
  if (!gfControlAlive(form)) return;
  // A position in the tab order is not a column number, so the items are searched for the column's
  // id. The row arrives counted from 1 and the cell move counts from 0.
  for (int i = 0; GFObject* object = gfTabItemAt(form, i); i++)
    if (((GFColumnObject*)object)->column_id == column) {
      gfMoveCurrentCell(form, row - 1, (int16_t)i);
      break;
    }
  SetFocus(record->form);
}

/* The criteria rows of the form as a data text (tab between cells, CR LF between rows);
 * empty when they hold nothing. */
static Text criteria_text(GFControl* form) {
  GFRowBuffer* primary = &form->table->buffers[GF_PRIMARY];
  int32_t all = primary->count;
  int32_t used = gfQueryCriteriaRowCount(form);
  // Describe writes as many rows as the buffer says it has, so the count is lowered to leave out
  // unused rows. With 10 rows and 2 in use it is 2 during the call and 10 again right after,
  // before anything else can see it.
  if (used < all) primary->count = used;  /* for this moment only */
  WCHAR* answer = gfDescribeRun(form, u"gridform.data");
  primary->count = all;
  Text text = answer ? answer : u"";
  if (answer) vm_mem_free(form->heap, answer);
  size_t start = text.find_first_not_of(u"\t\r\n");
  // Separators alone count as nothing. Otherwise the whole text is returned untrimmed, since
  // leading tabs tell the column: two tabs before ">5" place it in the third one.
  return start == Text::npos ? Text() : text;
}

// Works in a fixed order: accept the text being typed, check the required criteria, fetch the
// SELECT, then keep the criteria. False means the dialog should stay open, and every failure
// before the last step leaves the control's kept criteria as they were.
bool gfCollectCriteria(GFCriteriaRecord* record) {
  HWND window = record->form;
  GFControl* form = window ? gfWindowControl(window) : nullptr;
  if (!form || !form->table) return false;
  // Text still in the edit field is not yet in the rows, so it has to be accepted before they are
  // checked and read.
  if (SendMessageW(window, GFM_ACCEPTTEXT, 0, 0) < 0) return false;
  int32_t row = 0;
  int16_t column = 0;
  WCHAR name[GF_FIND_REQUIRED_NAME_MAX + 1];
  if (gfQueryFindRequired(form, &row, &column, name, 1, 1)) {
    refuse_required(record, form, row, column, name);
    return false;
  }
  WCHAR* select = nullptr;
  if (SendMessageW(window, GFM_GETSQLSELECT, 0, (LPARAM)&select) < 0) return false;
  VM_HEAP heap = record->control->heap;
  vm_mem_free(heap, record->result);
  // The SELECT belongs to the form's heap, and the form goes with the dialog. The copy in the data
  // control's heap is what outlives it.
  record->result = select ? vm_mem_strdup(heap, select, 0) : nullptr;
  if (select) vm_mem_free(form->heap, select);
  if (select && !record->result) return false;
  Text saved = criteria_text(form);
  // The new copy is made before the old criteria are freed, so running out of memory does not lose
  // them. An empty form stores null, which clears the earlier criteria.
  WCHAR* kept = saved.empty() ? nullptr : vm_mem_strdup(heap, saved.c_str(), 0);
  if (!saved.empty() && !kept) return false;
  vm_mem_free(heap, record->control->criteria_text);
  record->control->criteria_text = kept;
  return true;
}

/* ---- The modal dialog ------------------------------------------------------------------ */

extern "C" INT_PTR gfQryDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    auto* record = (GFCriteriaRecord*)lp;
    vm_set_prop(dialog, GF_CRITERIA_PROPERTY, record);
    if (!gfBuildCriteriaForm(dialog, record)) {
      record->failed = 1;                 /* the dialog cannot stand without its form */
      EndDialog(dialog, -1);
      return FALSE;
    }
    vm_init_dialog(dialog);
    return FALSE;                         /* the focus is on the criteria form */
  }
  GFCriteriaRecord* record = gfCriteriaRecordOf(dialog);
  // Messages can arrive before WM_INITDIALOG has stored the record, and after WM_DESTROY has
  // removed it. They get the default handling.
  if (!record) return FALSE;
  switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor((HDC)wp, 0xC0C0C0);
      return (INT_PTR)GetStockObject(LTGRAY_BRUSH);
    case WM_COMMAND: {
      int id = LOWORD(wp), code = HIWORD(wp);
      if (id == GF_CRITERIA_FORM) {
        // Tabbing forward out of the form leads to OK, and tabbing backward to Cancel.
        if (code == GFN_TABOUT) SetFocus(GetDlgItem(dialog, IDOK));
        else if (code == GFN_BACKTABOUT) SetFocus(GetDlgItem(dialog, IDCANCEL));
        else if (code == GFN_ENTERKEY) {
          if (GFControl* form = gfWindowControl(record->form)) gfControlState(form)->rc = 1;
          // Enter inside the form ends the dialog just as OK does, and only if the criteria could
          // be collected. Otherwise the dialog stays open for correction.
          if (gfCollectCriteria(record)) EndDialog(dialog, TRUE);
        }
      } else if (id == IDOK) {
        if (gfCollectCriteria(record)) EndDialog(dialog, TRUE);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, FALSE);
      } else if (id == GF_CRITERIA_HELP) {
        gfShowHelp(record->control, record->control->help_texts[GF_HELP_RETRIEVE_CRITERIA]);
      }
      return TRUE;
    }
    case WM_DESTROY:
      vm_remove_prop(dialog, GF_CRITERIA_PROPERTY);
      return FALSE;
  }
  return FALSE;
}

// Returns 1 with a text in out, 0 when the user cancels or the control is quiet, and GF_FAILED
// otherwise. The text is allocated in the control's heap and passes to the caller. It may be null
// when the form gave no SELECT.
int gfQryDialog(GFControl* control, const WCHAR* text, int return_criteria, const WCHAR* initial,
                const GFArgDescriptorList* option, WCHAR** out) {
  if (!out) return GF_FAILED;
  *out = nullptr;
  if (!control || !control->table) return GF_FAILED;
  if (gfControlQuiet(control)) return 0;
  if (!gfQueryCanChange(control)) {
    WCHAR message[GF_MESSAGE_MAX + 1];
    if (gfLoadString(GF_MSG_NO_CRITERIA, message, GF_MESSAGE_MAX + 1))
      gfShowControlError(control, message, GF_MSG_GRIDFORM_ERROR);
    return GF_FAILED;
  }
  if (return_criteria && initial) {
    // An empty initial text clears the kept criteria, while a null one leaves those of the last
    // time in place.
    WCHAR* copy = *initial ? vm_mem_strdup(control->heap, initial, 0) : nullptr;
    if (*initial && !copy) return GF_FAILED;
    vm_mem_free(control->heap, control->criteria_text);
    control->criteria_text = copy;
  }
  // The record lives on this stack frame, which is enough because the dialog is modal and is over
  // before the function returns.
  GFCriteriaRecord record{};
  record.control = control;
  record.text = text;
  record.return_criteria = return_criteria;
  record.option = option;
  INT_PTR ended = gfRunControlDialog(control, GF_DIALOG_CRITERIA, gfQryDlgProc, (LPARAM)&record);
  // The control may have gone while the dialog ran. Its heap must then not be touched, so nothing
  // is freed on this path.
  if (!gfControlAlive(control)) return GF_FAILED;
  if (ended != TRUE || record.failed) {
    vm_mem_free(control->heap, record.result);
    // Cancel ends the dialog with 0 and gives 0. A form that could not be built ends it with -1
    // and sets failed, which gives GF_FAILED.
    return ended < 0 || record.failed ? GF_FAILED : 0;
  }
  if (return_criteria) {
    vm_mem_free(control->heap, record.result);
    // The criteria text that gfCollectCriteria has just kept replaces the SELECT. Without criteria
    // the caller gets an empty string and not null.
    record.result = vm_mem_strdup(control->heap, control->criteria_text ? control->criteria_text : u"", 0);
    if (!record.result) return GF_FAILED;
  }
  *out = record.result;
  return 1;
}

/* The dialog a retrieve runs when a column asks for criteria. */
static int criteria_for_retrieve(GFControl* control, const WCHAR* select, WCHAR** out) {
  // With return_criteria at 0 only the columns marked for the dialog are offered and the answer is
  // a SELECT. The null initial text brings back the criteria of the last retrieve.
  return gfQryDialog(control, select, 0, nullptr, nullptr, out);
}

// gfQryDialog runs the dialog by its template number, so the template has to be registered before
// the first retrieve or call that opens it.
void gfInstallCriteriaDialog(void) {
  gfRegisterDialog(&criteria_template);
  gfRegisterCriteriaPage();
  gfCriteriaDialogHook = criteria_for_retrieve;
}
