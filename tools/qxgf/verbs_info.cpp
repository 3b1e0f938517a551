/* verbs_info.cpp - what a design tool reads of a definition, through the gfInfo exports:
 *   qxgf info FILE      every region, object and column record, then the Gridform and table
 *                       records, one "field: value" line each in the records' field order
 *   qxgf info --functions RANGE
 *                       the expression-function prototypes with the aggregate range filled in
 *   qxgf info --resources LIBRARY OBJECT
 *                       the resources the library definition needs, one name a line
 *   qxgf info --verify compute|filter|statement TEXT [FILE]
 *                       checks an expression (against the columns of FILE when given): the
 *                       statement's parts, or "valid"; the engine's reason and exit 1 when not
 * A text field without a text prints as "(none)"; a record's words print as numbers. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"

namespace {

/* One "field: value" line at the depth of the record being printed. */
struct Printer {
  // Nesting level: a head is indented two spaces a level and its fields two more. At depth 0 a
  // head starts in column 0 and its fields after 2 spaces; the objects inside a region, at depth
  // 1, get 2 and 4.
  int depth = 0;
  // A negative n, the default, leaves the number off, so head("table") prints the bare word while
  // head("region", 1) prints "region 1". The indent comes from padding an empty string to the
  // width asked for, and width 0 pads nothing.
  void head(const char* what, int n = -1) {
    std::printf("%*s%s", depth * 2, "", what);
    if (n >= 0) std::printf(" %d", n);
    std::printf("\n");
  }
  // Only a null pointer becomes "(none)"; an empty text prints nothing after the colon, so the two
  // stay apart in the output. The converted string is a temporary that lives until printf returns,
  // so its c_str() must not be kept past this statement.
  void text(const char* field, const WCHAR* value) {
    std::printf("%*s%s: %s\n", depth * 2 + 2, "", field, value ? to_utf8(value).c_str() : "(none)");
  }
  void number(const char* field, long long value) {
    std::printf("%*s%s: %lld\n", depth * 2 + 2, "", field, value);
  }
};

// Both macros need a Printer named p and a record named r in scope, which is why parameters and
// locals below use those names. The label is the member's own spelling: T(name) becomes
// p.text("name", r.name). Renaming a member therefore changes the printed output.
#define T(f) p.text(#f, r.f)
// The cast lets one format serve number fields of different widths.
#define N(f) p.number(#f, (long long)r.f)

// The prefix goes in front of "font." and must bring its own dot: "" gives "font.height", and
// "title.dispattr." gives "title.dispattr.font.height".
void font(Printer& p, const char* prefix, const GFInfoFont& f) {
  std::string at = prefix;
  // Paired by position with the names below. A text added, dropped or moved here needs the same
  // change there, and the loop's 12 must stay the length of both.
  const WCHAR* texts[] = {f.font.height, f.font.width, f.font.weight, f.font.italic, f.font.underline,
                          f.font.strikethrough, f.font.charset, f.font.pitch, f.font.family, f.font.face,
                          f.orientation, f.escapement};
  const char* names[] = {"height", "width", "weight", "italic", "underline", "strikethrough",
                         "charset", "pitch", "family", "face", "orientation", "escapement"};
  for (int i = 0; i < 12; i++) p.text((at + "font." + names[i]).c_str(), texts[i]);
}
void background(Printer& p, const GFInfoBackground& r) {
  p.text("background.mode", r.mode);
  p.text("background.color", r.color);
}
void pen(Printer& p, const GFInfoPen& r) {
  p.text("pen.style", r.style);
  p.text("pen.width", r.width);
  p.text("pen.color", r.color);
}
void brush(Printer& p, const GFInfoBrush& r) {
  p.text("brush.color", r.color);
  p.text("brush.hatch", r.hatch);
}
void link(Printer& p, const GFInfoLink& r) {
  p.text("html.link", r.link);
  p.text("html.linkTarget", r.target);
  p.text("html.linkArgs", r.args);
}
// Used for records whose flags member is a GFInfoFlags. It prints one line more than shape_flags,
// height_autosize, which GFInfoShapeFlags records are not asked for.
void flags(Printer& p, const GFInfoFlags& r) {
  N(resizeable); N(moveable); N(height_autosize); N(slideleft); N(slideup_allabove);
  N(slideup_directlyabove); N(hidesnaked);
}
void shape_flags(Printer& p, const GFInfoShapeFlags& r) {
  N(resizeable); N(moveable); N(slideleft); N(slideup_allabove); N(slideup_directlyabove); N(hidesnaked);
}
// The prefix must end in a dot, because both the font labels and the six names are joined straight
// onto it. One call prints 18 lines: 12 for the font, then 6 of its own.
void dispattr(Printer& p, const std::string& prefix, const GFInfoDispAttr& r) {
  font(p, prefix.c_str(), r.font);
  const WCHAR* texts[] = {r.backcolor, r.textcolor, r.alignment, r.format, r.autosize, r.displayexpression};
  const char* names[] = {"backcolor", "textcolor", "alignment", "format", "autosize", "displayexpression"};
  for (int i = 0; i < 6; i++) p.text((prefix + names[i]).c_str(), texts[i]);
}
// The name comes without a dot, unlike the prefix of dispattr, and the dots are added here:
// "series" gives "series.autoscale" and "series.dispattr.font.height". One axis makes 59 lines: 23
// texts and two display attribute groups of 18.
void axis(Printer& p, const std::string& name, const GFInfoAxis& r) {
  const char* words[] = {"autoscale", "displayeverynlabels", "droplines", "frame", "label",
                         "majordivisions", "majorgridline", "majortic", "maximumvalue", "minimumvalue",
                         "maxvaldatetime", "minvaldatetime", "minordivisions", "minorgridline", "minortic",
                         "originline", "primaryline", "roundto", "roundtounit", "scaletype", "scalevalue",
                         "secondaryline", "shadebackedge"};
  // The texts are read by position, starting at autoscale, so the words above must name the
  // record's 23 text pointers in their declared order. Inserting or reordering a member among them
  // would put values under the wrong labels without any compile error.
  const WCHAR* const* texts = &r.autoscale;
  for (int i = 0; i < 23; i++) p.text((name + "." + words[i]).c_str(), texts[i]);
  dispattr(p, name + ".dispattr.", r.dispattr);
  dispattr(p, name + ".labeldispattr.", r.labeldispattr);
}

// The type number decides which record is declared and which export fills it, so the two must be
// changed together. A type outside 0 to 14 matches no case and leaves just its "type" line.
void object(Printer& p, GFInfoContext* c, GFObject* o) {
  int type = gfInfoGetObjectType(c, o);
  p.number("type", type);
  switch (type) {
    case 0: {
      GFInfoBitmap r;
      gfInfoBitmap(c, o, &r);
      T(visible); T(name); T(filename); T(x); T(y); T(width); T(height); T(invert); T(tag); T(pointer);
      T(border); link(p, r.link); T(appended_html); shape_flags(p, r.flags);
      break;
    }
    // The empty prefix makes the labels plain "font.height" and so on, since a column has just one
    // font. The order of the calls here is the order of the printed lines, with the helpers placed
    // between the single fields.
    case 1: {
      GFInfoColumn r;
      gfInfoColumn(c, o, &r);
      T(visible); T(name); T(format); font(p, "", r.font); background(p, r.background); T(color);
      T(width); T(height); T(x); T(y); T(alignment); T(border); T(tag); T(pointer); link(p, r.link);
      T(value_is_html); T(appended_html); N(edit_flags); T(edit_name); T(ddgf_name); T(display_column);
      T(data_column); T(edit_format); T(protect); N(row_in_detail); N(percent_width); N(limit);
      N(column_number); N(tab_value); N(lines); N(bitmap_name); N(focus_rectangle); N(accelerator);
      flags(p, r.flags); N(sip_on_focus); N(flag_byte); N(input_mode);
      break;
    }
    case 2: {
      GFInfoCompute r;
      gfInfoCompute(c, o, &r);
      T(visible); T(name); font(p, "", r.font); background(p, r.background); T(color); T(x); T(y);
      T(width); T(height); T(format); T(expression); T(alignment); T(border); T(tag); T(pointer);
      link(p, r.link); T(value_is_html); T(appended_html); N(result_type); flags(p, r.flags);
      N(crosstab_repeat);
      break;
    }
    // Ovals and rectangles share one record, so only the export differs: type 3 calls gfInfoOval
    // and type 5 gfInfoRect, with the same arguments. The "type" line printed earlier is what
    // tells the two apart in the output.
    case 3: case 5: {
      GFInfoRect r;
      (type == 3 ? gfInfoOval : gfInfoRect)(c, o, &r);
      T(visible); T(name); pen(p, r.pen); brush(p, r.brush); background(p, r.background); T(x); T(y);
      T(width); T(height); T(tag); T(pointer); shape_flags(p, r.flags);
      break;
    }
    case 4: {
      GFInfoLine r;
      gfInfoLine(c, o, &r);
      T(visible); T(name); pen(p, r.pen); background(p, r.background); T(x1); T(y1); T(x2); T(y2);
      T(tag); T(pointer); shape_flags(p, r.flags);
      break;
    }
    // This record holds its flags as direct members, so they are listed one by one. The labels and
    // their order match those of shape_flags, and a change to one should be carried to the other.
    case 6: {
      GFInfoRoundRect r;
      gfInfoRoundRect(c, o, &r);
      T(visible); T(name); pen(p, r.pen); brush(p, r.brush); background(p, r.background); T(x); T(y);
      T(width); T(height); T(ellipsewidth); T(ellipseheight); T(tag); T(pointer); N(resizeable);
      N(moveable); N(slideleft); N(slideup_allabove); N(slideup_directlyabove); N(hidesnaked);
      break;
    }
    case 7: {
      GFInfoText r;
      gfInfoText(c, o, &r);
      T(visible); T(name); font(p, "", r.font); background(p, r.background); T(color); T(alignment);
      T(x); T(y); T(width); T(height); T(text); T(border); T(tag); T(pointer); link(p, r.link);
      T(value_is_html); T(appended_html); flags(p, r.flags);
      break;
    }
    case 8: {
      GFInfoBlob r;
      gfInfoBlob(c, o, &r);
      T(visible); T(name); T(x); T(y); T(width); T(height); T(table); T(key_clause); T(dbname);
      T(template_name); T(oleclass); T(clientname); T(tag); T(pointer); T(border);
      shape_flags(p, r.flags);
      break;
    }
    // The three axes alone make 177 lines. Each axis and attribute group gets its own prefix
    // because they repeat the same field names, which would otherwise be impossible to tell apart.
    case 9: {
      GFInfoGraph r;
      gfInfoGraph(c, o, &r);
      T(visible); T(name); T(x); T(y); T(width); T(height); T(tag); T(pointer); T(graphtype); T(color);
      T(backcolor); T(shadecolor); T(perspective); T(rotation); T(title);
      dispattr(p, "title.dispattr.", r.title_dispattr);
      dispattr(p, "pie.dispattr.", r.pie_dispattr);
      axis(p, "series", r.series_axis);
      axis(p, "category", r.category_axis);
      axis(p, "values", r.values_axis);
      // T(depth) reads the graph record's own text; it has nothing to do with the indentation
      // depth kept in p.
      T(series); T(series_sort); T(category); T(category_sort); T(values); T(spacing); T(depth);
      T(elevation); T(overlappercent); T(border); T(legend);
      dispattr(p, "legend.dispattr.", r.legend_dispattr);
      N(range); N(resizeable); N(moveable); N(sizetodisplay); N(slideleft); N(slideup_allabove);
      N(slideup_directlyabove); N(hidesnaked); N(series_type); N(category_type); N(values_type);
      break;
    }
    case 10: {
      GFInfoCrosstab r;
      std::memset(&r, 0, sizeof r);       /* the record is the caller's to clear */
      gfInfoCrosstab(c, o, &r);
      T(columns); T(rows); T(values);
      // The count is printed even when the list is null, as 0, so a reader of the output knows how
      // many "source" lines follow.
      p.number("sources", r.sources ? vm_list_count(r.sources) : 0);
      // The nodes carry untyped pointers; each item is read as a wide text. A null list gives a
      // null start and the loop body never runs.
      for (VmListNode* n = r.sources ? r.sources->head : nullptr; n; n = n->next)
        p.text("source", (const WCHAR*)n->item);
      // Here flags is a plain number, not one of the flag structures that other cases hand to
      // flags or shape_flags, so it prints as a single line.
      N(flags);
      break;
    }
    case 11: {
      GFInfoReport r;
      gfInfoReport(c, o, &r);
      T(visible); T(name); T(x); T(y); T(width); T(height); T(criteria); T(dataobject); T(tag);
      T(pointer); T(border);
      p.number("nest_arguments", r.nest_arguments ? r.nest_arguments->count : 0);
      // The null test sits in the loop condition, so a report without nest arguments prints
      // "nest_arguments: 0" and no item lines.
      for (int i = 0; r.nest_arguments && i < r.nest_arguments->count; i++)
        p.text("nest_argument", r.nest_arguments->items[i]);
      N(resizeable); N(moveable); N(slideleft); N(slideup_allabove); N(slideup_directlyabove);
      N(height_autosize); N(hidesnaked); N(newpage); N(trail_footer);
      break;
    }
    case 12: {
      GFInfoOle r;
      gfInfoOle(c, o, &r);
      T(visible); T(name); T(x); T(y); T(width); T(height); T(tag); T(pointer); T(border); T(target);
      T(groupby); T(client_name); N(ole_type); N(activation); N(displaytype); N(contentsallowed);
      N(linkupdateoptions); N(range); N(binary_index); N(resizeable); N(moveable); N(slideleft);
      N(slideup_allabove); N(slideup_directlyabove); N(hidesnaked); N(sizetodisplay);
      break;
    }
    case 13: {
      GFInfoButton r;
      gfInfoButton(c, o, &r);
      T(visible); T(name); font(p, "", r.font); background(p, r.background); T(color); T(x); T(y);
      T(width); T(height); T(text); T(tag); T(pointer); T(filename); T(action); T(vtextalign);
      T(htextalign); flags(p, r.flags); N(defaultpicture); N(suppresseventprocessing);
      break;
    }
    case 14: {
      GFInfoGroupBox r;
      gfInfoGroupBox(c, o, &r);
      T(visible); T(name); font(p, "", r.font); background(p, r.background); T(color); T(x); T(y);
      T(width); T(height); T(text); T(border); T(tag); T(pointer); flags(p, r.flags); N(righttoleft);
      break;
    }
  }
}

// The record is named r for the macros' sake. The objects are walked through the context alone,
// without naming the region, so this has to run before the caller moves the context on to the next
// region.
void region(Printer& p, GFInfoContext* c, const GFInfoRegion& r) {
  N(height); N(kind); N(number); N(by_count);
  for (int i = 0; i < r.by_count; i++) p.text("by", r.by[i]);
  T(pointer); T(color);
  p.number("sort", r.sort ? r.sort->count : 0);
  for (int i = 0; r.sort && i < r.sort->count; i++) {
    p.text("sort.expression", r.sort->entries[i].expression);
    // The order is a single character, so it is given a terminator to make a text of it: an order
    // of 'A' prints as "sort.order: A".
    const WCHAR order[2] = {(WCHAR)r.sort->entries[i].order, 0};
    p.text("sort.order", order);
  }
  N(newpage); N(resetpagecount); N(autosize);
  // Raised only around the object walk, so objects stand indented under their region; the matching
  // decrement puts the next region's head back at the margin.
  p.depth++;
  // Object numbers start again at 1 in each region, so an object is identified by the region head
  // above it together with its own number.
  int n = 0;
  for (GFObject* o = gfInfoGetFirstObject(c); o; o = gfInfoGetNextObject(c)) {
    p.head("object", ++n);
    object(p, c, o);
  }
  p.depth--;
}

void gridform(Printer& p, GFInfoContext* c) {
  GFInfoGridform r;
  gfInfoGridform(c, &r);
  N(timer_interval); N(color); N(rows_per_detail); T(pointer); N(units); N(processing);
  T(document_name); N(print_orientation); N(print_margin_left); N(print_margin_right);
  N(print_margin_top); N(print_margin_bottom); N(print_columns_width); N(print_columns);
  N(print_paper_size); N(print_paper_source); N(print_prompt); N(print_buttons);
  N(print_preview_buttons); T(label_name); N(label_width); N(label_height); N(label_rows);
  N(label_rows_spacing); N(label_columns); N(label_columns_spacing); N(label_topdown); N(label_sheet);
  N(label_shape); N(label_ellipse_height); N(label_ellipse_width); N(grid_lines); N(row_resize);
  N(grid_columnmove); N(selected_mouse); N(htmlgf); T(generate_css); T(nowrap); T(table_border);
  T(cell_spacing); T(cell_padding); T(style_sheet); T(table_width); T(generate_javascript);
  T(client_events); T(client_validation); T(client_computed_fields); T(client_formatting);
  T(client_scriptable); T(first_on_page); T(page_size); T(self_link); T(self_link_args);
  T(object_name); T(browser); T(html_version); T(resource_base); T(common_js_file); T(date_js_file);
  T(number_js_file); T(string_js_file); T(user_js_file); T(netscape_layers); T(tab_index_base);
  // The rich computes and columns are chained through next and get no count line, so the end of
  // the group shows only by the next label. They are printed here, between the single fields, to
  // keep the record's order.
  for (GFInfoRichCompute* f = r.rich_computes; f; f = f->next) {
    p.text("rich_compute", f->name);
    p.text("rich_compute.expression", f->expression);
    p.text("rich_compute.format", f->format);
    p.number("rich_compute.flags", f->flags);
    p.number("rich_compute.width", f->width);
    p.number("rich_compute.result_type", f->result_type);
  }
  for (GFInfoRichColumn* f = r.rich_columns; f; f = f->next) {
    p.text("rich_column", f->name);
    p.text("rich_column.format", f->format);
    p.number("rich_column.flags", f->flags);
    p.number("rich_column.width", f->width);
  }
  N(headerfooter); N(wordwrap); N(returnsvisible); N(spacesvisible); N(tabsvisible);
  N(inputfieldsvisible); N(pictureframe); N(inputfieldnamesvisible); N(popmenu); N(toolbar); N(tabbar);
  N(rulerbar); N(readonly); N(unit_scale); N(inputfieldbackcolor); N(backcolor); T(initialfile);
}

// A null method prints as "insert_method: (none)" with no argument lines. Otherwise each argument
// adds five lines whose labels start with the method's own, such as "insert_method.argument", so
// the three methods of a table stay distinct.
void method(Printer& p, const char* which, const GFInfoMethod* m) {
  std::string at = which;
  p.text(at.c_str(), m ? m->name : nullptr);
  for (int i = 0; m && i < m->count; i++) {
    const GFInfoMethodArgument& a = m->arguments[i];
    p.text((at + ".argument").c_str(), a.name);
    p.text((at + ".column").c_str(), a.column);
    p.text((at + ".expression").c_str(), a.expression);
    p.number((at + ".direction").c_str(), a.direction);
    p.number((at + ".original").c_str(), a.original);
  }
}

void table(Printer& p, GFInfoContext* c) {
  GFInfoTable r;
  gfInfoTable(c, &r);
  // Every list in this record may be null; it then counts as 0 and its loop is skipped by the same
  // null test.
  p.number("sort", r.sort ? r.sort->count : 0);
  for (int i = 0; r.sort && i < r.sort->count; i++) {
    p.text("sort.expression", r.sort->entries[i].expression);
    const WCHAR order[2] = {(WCHAR)r.sort->entries[i].order, 0};
    p.text("sort.order", order);
  }
  p.number("arguments", r.arguments ? r.arguments->count : 0);
  for (int i = 0; r.arguments && i < r.arguments->count; i++) {
    p.text("argument", r.arguments->items[i].name);
    p.number("argument.type", r.arguments->items[i].type);
  }
  T(update_table); T(filter); T(retrieve); T(language); T(data); N(column_count); N(data_source);
  N(update_where); N(update_key_in_place); N(updatable); N(retrieve_as_needed); N(in_memory);
  p.number("crosstab_data", r.crosstab_data ? r.crosstab_data->count : 0);
  for (int i = 0; r.crosstab_data && i < r.crosstab_data->count; i++) p.text("crosstab_data.item", r.crosstab_data->items[i]);
  method(p, "insert_method", r.insert_method);
  method(p, "delete_method", r.delete_method);
  method(p, "update_method", r.update_method);
}

// When the file does not compile, the status set by compile_file is returned and nothing of the
// description is printed. Otherwise the order is regions with their objects, columns, gridform,
// table, all read through one context.
int print_definition(const char* path) {
  int status = 0;
  GFControl* control = compile_file(path, &status);
  if (!control) return status;
  arm_allocation_failure();
  // Taken after the compile, so only allocations that fail from here on count against the
  // description. With 3 failures before the walks and 4 after them, the result is reported as
  // incomplete.
  size_t failures = vm_failed_allocations();
  GFInfoContext c;
  gfInfoBegin(control, &c);
  Printer p;
  GFInfoRegion area;
  int n = 0;
  // One record is refilled at each step, so the region is printed completely before the next is
  // asked for.
  for (int more = gfInfoRegionFirst(&c, &area); more; more = gfInfoRegionNext(&c, &area)) {
    p.head("region", ++n);
    region(p, &c, area);
  }
  GFInfoTableColumn column;
  for (int more = gfInfoGetFirstColumn(&c, &column); more; more = gfInfoGetNextColumn(&c, &column)) {
    // The alias gives the macros the name r they expect.
    const GFInfoTableColumn& r = column;
    // The head shows the column's own number, not a running count, so a gap is visible: if the
    // walk passes over number 2, "column 1" is followed by "column 3".
    p.head("column", r.number);
    T(name); T(dbname); T(validation); T(validation_message); T(values); T(compute); T(initial);
    N(length); N(number); N(type); N(key); N(updatable); N(criteria_dialog); N(identity);
    N(update_where); N(decimals);
  }
  p.head("gridform");
  gridform(p, &c);
  p.head("table");
  table(p, &c);
  /* the walks hand out records without what found no memory: the description is not whole */
  bool failed = vm_failed_allocations() != failures;
  // The context was begun on the control, so it is ended before the control is freed.
  gfInfoEnd(&c);
  gfFreeControl(control);
  // By now the lines are already on standard output; the message and exit 1 are what tell a caller
  // not to rely on them.
  if (failed) {
    std::fprintf(stderr, "qxgf: out of memory\n");
    return 1;
  }
  return 0;
}

// The prototypes are delivered into a list box, so one is created just to collect them, read back
// item by item and destroyed.
int print_functions(const char* range_text) {
  char* end = nullptr;
  long range = std::strtol(range_text, &end, 10);
  // An empty word needs its own test, because strtol would leave end at the terminator and it
  // would pass for 0. For "12x" end stops at the x, so the word is refused rather than read as 12.
  if (!*range_text || *end) return usage_error(std::string("RANGE is no number: ") + range_text), QXGF_USAGE;
  // Style 0 leaves out LBS_SORT, so the items keep the order in which they were added, and
  // WS_VISIBLE, so the box is not shown.
  HWND box = CreateWindowW(u"listbox", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  if (!box) {
    std::fprintf(stderr, "qxgf: no list box\n");
    return 1;
  }
  int count = 0;
  gfInfoFunctions(nullptr, box, (int)range, &count, nullptr);
  int items = (int)SendMessageW(box, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < items; i++) {
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra unit: a
    // prototype of 20 characters needs room for 21.
    std::u16string item((size_t)SendMessageW(box, LB_GETTEXTLEN, (WPARAM)i, 0) + 1, u'\0');
    SendMessageW(box, LB_GETTEXT, (WPARAM)i, (LPARAM)item.data());
    std::printf("%s\n", to_utf8(item.c_str()).c_str());
  }
  DestroyWindow(box);
  // The number reported by the export must match what the box holds; if they differ, the lines
  // found are still printed but the exit code is 1.
  return count == items ? 0 : 1;
}

int print_resources(const char* library, const char* object) {
  // Opened only to see that it can be read, then closed at once. This gives an unreadable library
  // its own message, since a null list further down is reported as lack of memory.
  if (FILE* f = std::fopen(library, "rb")) std::fclose(f);
  else {
    std::fprintf(stderr, "qxgf: cannot open library %s\n", library);
    return 1;
  }
  VM_HEAP heap = vm_heap_create(0);
  // Without a heap the export is not called, and both failures take the same path below, which
  // destroys the heap only if there is one.
  VmList* names = heap ? gfInfoResourceNames(heap, 0, widen(library).c_str(), widen(object).c_str()) : nullptr;
  if (!names) {
    std::fprintf(stderr, "qxgf: out of memory\n");
    if (heap) vm_heap_destroy(heap);
    return 1;
  }
  // The names are printed before the heap they were requested with is destroyed; an empty list
  // prints nothing and still exits 0.
  for (VmListNode* n = names->head; n; n = n->next) std::printf("%s\n", to_utf8((const WCHAR*)n->item).c_str());
  vm_heap_destroy(heap);
  return 0;
}

int verify(const std::string& kind, const char* text, const char* path) {
  // Checked before anything is compiled or allocated. The choice near the end relies on it: there,
  // whatever is neither "statement" nor "compute" is taken to be "filter".
  if (kind != "compute" && kind != "filter" && kind != "statement")
    return usage_error("--verify takes compute, filter or statement"), QXGF_USAGE;
  GFControl* control = nullptr;
  int status = 0;
  if (path && !(control = compile_file(path, &status))) return status;
  VM_HEAP heap = vm_heap_create(0);
  std::vector<GFInfoSymbol> symbols;
  GFInfoContext c{};
  if (control) {
    gfInfoBegin(control, &c);
    GFInfoTableColumn column;
    // Each symbol must land at index number - 1, so gaps in the numbering are filled first. With
    // columns 1 and 3, the list holds one entry when 3 arrives; 1 + 1 < 3 adds one filler, and
    // column 3 goes to index 2.
    for (int more = gfInfoGetFirstColumn(&c, &column); more; more = gfInfoGetNextColumn(&c, &column)) {
      while ((int)symbols.size() + 1 < column.number) symbols.push_back({7, nullptr, 0, 0});   /* a blob the walk skips */
      // The name is passed on as the pointer the walk gave, which is why the context and the
      // control stay open until the check is done.
      symbols.push_back({column.type, column.name, column.number, 10});
    }
  }
  std::u16string wide = widen(text);
  GFInfoSymbols s{};
  s.heap = heap;
  // Points into wide, which must stay unchanged while s is in use.
  s.text = wide.c_str();
  // One more than the entries in the list: 1 when no file is given, 4 for three columns.
  s.column_count = (int16_t)(symbols.size() + 1);
  s.symbols = symbols.data();
  // Failure is assumed; only a branch whose check succeeds sets 0.
  int answer = 1;
  if (kind == "statement") {
    if (VmList* parts = gfInfoVerifyStmt(&s)) {
      for (VmListNode* n = parts->head; n; n = n->next) std::printf("%s\n", to_utf8((const WCHAR*)n->item).c_str());
      answer = 0;
    }
  } else if ((kind == "compute" ? gfInfoVerifyCompute : gfInfoVerifyFilter)(&s)) {
    std::printf("valid\n");
    answer = 0;
  }
  // The reason is printed before the context, the control and the heap are released, so it is read
  // while everything the check worked with still exists.
  if (answer) std::fprintf(stderr, "qxgf: %s\n", to_utf8(s.error).c_str());
  // The context was begun only when a file was given, so it is ended only then.
  if (control) {
    gfInfoEnd(&c);
    gfFreeControl(control);
  }
  vm_heap_destroy(heap);
  return answer;
}

}  // namespace

// Each form requires an exact number of words, so a missing or surplus one returns QXGF_USAGE
// before any work starts. For --verify, 5 means no FILE, passed on as a null path, and 6 means one
// was given.
int qxgf_info(int argc, char** argv) {
  if (argc < 3) return QXGF_USAGE;
  std::string first = argv[2];
  if (first == "--functions") return argc == 4 ? print_functions(argv[3]) : QXGF_USAGE;
  if (first == "--resources") return argc == 5 ? print_resources(argv[3], argv[4]) : QXGF_USAGE;
  if (first == "--verify") return argc == 5 || argc == 6 ? verify(argv[3], argv[4], argc == 6 ? argv[5] : nullptr) : QXGF_USAGE;
  // Stands after the known options, so any other word starting with "--" is reported as unknown
  // instead of being opened as a definition. A file with such a name can still be given as
  // "./--name".
  if (first.compare(0, 2, "--") == 0) return unknown_word(argv[2]), QXGF_USAGE;
  return argc == 3 ? print_definition(argv[2]) : QXGF_USAGE;
}
