/* image_members.cpp - where the members of our records stand in the compiled object image:
 * for every record kind, object type, expression node shape and edit style, each member
 * that a compile leaves meaning in, placed on the field the image format gives it or on
 * bytes the format leaves unlisted. The writer and the loader walk these rows; what a load
 * can rebuild (symbol tables, code tables, dependency lists, layouts) is not stored. */
#include <cstddef>

#include "data/records.h"
#include "expr/expr.h"
#include "model/htmlattrs.h"
#include "model/objects.h"
#include "store/image_tables.h"

namespace {

// A row reads F(image offset, member, record kind, width). It relies on a local alias T for our
// struct and on the binder b, so each function declares T before its first row. The kind is given
// for members that lead to another record and is left out, or 0, for plain values; a width is
// given where it must not follow from the member.
#define F GF_MEMBER

/* Entries that are one pointer each. */
template <class P>
struct PointerEntry {
  // The rows need a struct and a member name, which a bare pointer in an array lacks; this gives
  // it one without changing its size.
  P item;
};

// The size is that of our struct, not of the image record. Nothing else in these functions sets
// present, so a kind or variant that reaches no begin() leaves the record unmarked.
void begin(MemberBinder& b, uint32_t size, const char* what) {
  b.owned->mem.present = true;
  b.owned->mem.size = size;
  b.what = what;
}

/* An expression node's record: its kind first. */
void begin_node(MemberBinder& b, uint32_t size, const char* what) {
  // The size is that of the full node, while the kind is placed through the base GFExprNode, so
  // every node shape has it at image offset 0. The rows of the shape follow with their own T.
  begin(b, size, what);
  using T = GFExprNode;
  F(0, kind);
}

/* Inline entries from `at` of our record, each `size` bytes. */
void entries_inline(MemberBinder& b, uint32_t at, uint32_t size) {
  // This replaces the size that begin() set: the fixed part of our record now ends where the
  // entries start, and n entries take at + n * size bytes. The pointer value -1 marks entries
  // without a block of their own.
  b.owned->mem.size = at;
  b.owned->mem.entries_pointer = -1;
  b.owned->mem.entry_size = size;
  // Rows added from here on describe one entry, with offsets counted from the start of that entry.
  // The rows of the fixed part must therefore all be added before this call.
  b.entry = true;
}

/* Entries in a block of their own that the member at `pointer` holds. */
void entries_apart(MemberBinder& b, uint16_t pointer, uint32_t size) {
  // The size from begin() stays, because the entries lie outside the record. The pointer member
  // gets no row of its own; it is known by this offset alone.
  b.owned->mem.entries_pointer = pointer;
  b.owned->mem.entry_size = size;
  b.entry = true;
}

/* ---- Control, table, bands, groups ----------------------------------------------------- */

void control(MemberBinder& b) {
  using T = GFControl;
  // References take four bytes in the image (table at 28, header_band at 32) whatever the size of
  // our pointers, which is why records are mapped member by member and not copied whole.
  begin(b, sizeof(T), "control");
  F(0, signature[0]);                              /* travels as it stands, never swapped */
  F(1, signature[1]);
  F(2, signature[2]);
  F(3, signature[3]);
  F(28, table, GF_IK_TABLE);
  F(32, header_band, GF_IK_BAND);
  F(36, footer_band, GF_IK_BAND);
  F(40, detail_band, GF_IK_BAND);
  F(44, summary_band, GF_IK_BAND);
  F(48, background_band, GF_IK_BAND);
  F(52, foreground_band, GF_IK_BAND);
  F(56, groups, GF_IK_GROUP);
  F(60, group_header_height);
  F(148, group_count);
  F(164, background_color);
  F(204, widest_extent);
  F(270, units);
  F(308, page_aggregates, GF_IK_EXPR_LIST);
  F(316, object_aggregates, GF_IK_EXPR_LIST);
  F(336, timer_interval);
  F(372, sparse_names, GF_IK_TEXT);
  F(384, processing);
  F(386, row_resize);
  F(392, named_objects);
  F(400, print_document_name, GF_IK_TEXT);
  F(416, print_margin_left);
  F(420, print_margin_right);
  F(424, print_margin_top);
  F(428, print_margin_bottom);
  F(432, print_column_width);
  F(436, print_orientation);
  F(438, print_paper_size);
  F(440, print_paper_source);
  F(442, print_copies);
  F(444, print_quality);
  F(446, print_color);
  F(448, print_duplex);
  F(450, print_scale);
  F(452, print_columns);
  F(454, print_page_range_include);
  F(460, print_file_name, GF_IK_TEXT);
  F(464, print_page_range, GF_IK_TEXT);
  F(492, label_name, GF_IK_TEXT);
  F(496, label_width);
  F(498, label_height);
  F(500, label_rows);
  F(502, label_rows_spacing);
  F(504, label_columns);
  F(506, label_columns_spacing);
  F(508, label_topdown);
  F(510, label_sheet);
  F(512, label_shape);
  F(514, label_ellipse_height);
  F(516, label_ellipse_width);
  F(520, rows_per_detail);
  F(524, pointer, GF_IK_EXPR);
  F(528, zoom);
  F(554, preview_zoom);
  F(566, compute_id);
  F(572, message_title, GF_IK_TEXT);
  F(632, grid_lines);
  F(684, font_bias);
  F(744, richtext, GF_IK_RICHTEXT);
  F(828, html_table, GF_IK_HTMLTABLE);
  F(840, html_gen, GF_IK_HTMLGEN);
  F(844, export_xml, GF_IK_TEMPLATES);
  F(852, state);
  F(860, flags_b);
  F(868, flags_a);
  /* Ours, on unlisted bytes. */
  F(100, pointer_text, GF_IK_TEXT);
  // The ten help texts take one word each, at 104 + 4 * i, so the last stands at 140 and ends
  // before group_count at 148. A further member of ours must avoid the offsets of all the other
  // rows, since two rows on one place would overwrite each other.
  F(104, help_texts[0], GF_IK_TEXT);
  F(108, help_texts[1], GF_IK_TEXT);
  F(112, help_texts[2], GF_IK_TEXT);
  F(116, help_texts[3], GF_IK_TEXT);
  F(120, help_texts[4], GF_IK_TEXT);
  F(124, help_texts[5], GF_IK_TEXT);
  F(128, help_texts[6], GF_IK_TEXT);
  F(132, help_texts[7], GF_IK_TEXT);
  F(136, help_texts[8], GF_IK_TEXT);
  F(140, help_texts[9], GF_IK_TEXT);
  F(168, printer, GF_IK_TEXT);
  F(172, flags_c);
  F(176, help_command);
  F(180, grid_color);
  // These six words fill 184 to 195 without a gap and stop short of widest_extent at 204.
  F(184, char_width);                               /* the screen as the compile measured it */
  F(186, char_height);
  F(188, active_xres);
  F(190, screen_xres);
  F(192, active_yres);
  F(194, screen_yres);
}

void table(MemberBinder& b) {
  {
    using T = GFTable;
    // The block around the fixed part ends its alias T, so that the column rows below can declare
    // T again for GFColumn.
    begin(b, sizeof(T), "table");
    F(4, sort_criteria, GF_IK_SORT_LIST);
    F(8, arg_decls, GF_IK_NAMED_LIST);
    F(12, arg_refs, GF_IK_ARG_REFS);
    F(16, key_columns, GF_IK_SHORT_LIST);          /* its count is the table's key_count */
    F(20, update_table, GF_IK_TEXT);
    F(24, update_methods, GF_IK_PROC_SET);
    F(88, filter, GF_IK_EXPR);
    // The mark holds for rows added while it is set. It must be cleared straight after this one,
    // or filter_text and the rows behind it would be taken out of the general walk as well.
    b.by_hand = true;
    F(108, retrieve, GF_IK_TEXT);                   /* read only with a data source 2 or 3 */
    b.by_hand = false;
    F(144, filter_text, GF_IK_TEXT);
    F(156, report_list, GF_IK_EXPR_LIST);
    F(168, language, GF_IK_TEXT);
    F(172, sort_sequence, GF_IK_TEXT);
    F(176, ole_client_class, GF_IK_TEXT);
    F(192, flags);
    F(200, syntax_row_count);                       /* the rows: the loader's own pass */
    F(220, crosstab_data, GF_IK_TEXT_LIST);
    F(226, storage_mode);
    F(234, column_count);
    F(236, computed_count);
    F(238, blob_count);
    F(240, update_where);
    F(262, data_source);
    /* Ours, on unlisted bytes: the connection texts, the sort text, the OLE client name. */
    F(28, connection.dbms, GF_IK_TEXT);
    F(32, connection.log_id, GF_IK_TEXT);
    F(36, connection.log_pass, GF_IK_TEXT);
    F(40, connection.server_name, GF_IK_TEXT);
    F(44, connection.database, GF_IK_TEXT);
    F(48, connection.user_id, GF_IK_TEXT);
    F(140, connection.db_pass, GF_IK_TEXT);
    F(164, connection.db_parm, GF_IK_TEXT);
    F(180, sort_text, GF_IK_TEXT);
    F(184, ole_client_name, GF_IK_TEXT);
    // In our struct the columns start at the columns member, so the fixed part of the table is cut
    // off there. How many follow is told by column_count, which has its own row above.
    entries_inline(b, offsetof(GFTable, columns), sizeof(GFColumn));
  }
  using T = GFColumn;                               /* one column entry */
  // Offsets start again at the beginning of a column entry, so 8 here has nothing to do with
  // arg_decls at 8 of the table. Bytes 0 to 7 of the entry get no row.
  F(8, object, GF_IK_OBJECT);
  F(12, name, GF_IK_TEXT);
  F(16, dbname, GF_IK_TEXT);
  F(20, compute_root, GF_IK_EXPR);
  F(24, initial, GF_IK_TEXT);
  F(28, values, GF_IK_TEXT);
  F(32, compute, GF_IK_TEXT);
  F(36, validation, GF_IK_EXPR);
  F(40, validation_msg, GF_IK_EXPR);
  F(44, validation_text, GF_IK_TEXT);
  F(48, id);
  F(52, length);
  F(56, flags);
  F(58, type);                                      /* the column type byte */
  F(62, decimals);
}

void band(MemberBinder& b) {
  using T = GFBand;
  begin(b, sizeof(T), "band");
  // Bands point at each other through next and prev, and objects point back to their band, so
  // following references runs in circles. gfSerialRecord ends them: a band met again under the
  // same address and kind answers the number it already has.
  F(0, next, GF_IK_BAND);
  F(4, prev, GF_IK_BAND);
  F(8, height);
  F(12, color, GF_IK_EXPR);
  F(16, first, GF_IK_OBJECT);
  F(20, last, GF_IK_OBJECT);
  F(24, pointer, GF_IK_EXPR);
  F(28, color_text, GF_IK_TEXT);
  F(32, pointer_text, GF_IK_TEXT);
  F(44, level);
  F(46, scrolls);
  F(48, shown);
  F(50, height_autosize);
}

void group(MemberBinder& b) {
  {
    using T = GFGroup;
    begin(b, sizeof(T), "group");
    F(0, next, GF_IK_GROUP);
    F(4, prev, GF_IK_GROUP);
    // The image stores a reference to a separate band record, while ours holds the band itself.
    // Writing therefore has to register the address of the embedded band, and loading has to fill
    // it in place instead of storing a pointer.
    F(8, header, GF_IK_BAND);                       /* embedded: the band record lives in ours */
    F(12, trailer, GF_IK_BAND);
    F(16, sort, GF_IK_SORT_LIST);
    F(20, aggregates, GF_IK_EXPR_LIST);
    // newpage has a single byte, since resetpagecount follows at 25.
    F(24, newpage);
    F(25, resetpagecount);
    F(28, index);
    F(30, by_count);
    entries_inline(b, offsetof(GFGroup, by), sizeof(GFAttrValue*));
  }
  using T = PointerEntry<GFAttrValue*>;
  // In the image an entry is one reference, whereas in ours it is one pointer; the stride on our
  // side is the sizeof passed above.
  F(0, item, GF_IK_EXPR);
}

/* ---- Objects --------------------------------------------------------------------------------- */

template <class T>
void object_common(MemberBinder& b) {
  // T is the complete object type and not a common base, so the size covers the type's own
  // members, and every object type must have the members named here.
  begin(b, sizeof(T), "object");
  F(0, next, GF_IK_OBJECT);
  F(4, prev, GF_IK_OBJECT);
  F(8, name, GF_IK_TEXT);
  F(12, visible, GF_IK_EXPR);
  F(16, band, GF_IK_BAND);
  F(20, tag, GF_IK_EXPR);
  F(24, pointer, GF_IK_EXPR);
  F(32, type);
  F(34, flags);
  // Offsets added after this count from byte 40 of the record: link at 48 in bitmap() means byte
  // 88. The common rows have to be added before it, while offsets still count from the start.
  b.base = 40;                                      /* the type part */
}

/* The position and size roots from `at`, one word each. */
template <class T>
void position(MemberBinder& b, uint16_t at) {
  // The four roots take 16 bytes. A caller's next row can start at at + 16 at the earliest, as
  // row_in_detail does at 48 in column_object() after a position at 32.
  F(at, x, GF_IK_EXPR);
  F(at + 4, y, GF_IK_EXPR);
  F(at + 8, width, GF_IK_EXPR);
  F(at + 12, height, GF_IK_EXPR);
}

/* The font record, background mode and colour, and text colour that the text-bearing types
 * begin their type parts with. */
template <class T>
void font_background_color(MemberBinder& b) {
  // These four words fill bytes 0 to 15 of the type part, so the callers place their own members
  // from 16 on.
  F(0, font, GF_IK_FONT);
  F(4, background.mode, GF_IK_EXPR);
  F(8, background.color, GF_IK_EXPR);
  F(12, color, GF_IK_EXPR);
}

void bitmap(MemberBinder& b) {
  using T = GFBitmapObject;
  object_common<T>(b);
  F(0, file_name, GF_IK_EXPR);
  F(4, stretch, GF_IK_EXPR);
  F(8, invert, GF_IK_EXPR);
  F(12, border, GF_IK_EXPR);
  F(16, transparent_color, GF_IK_EXPR);
  F(20, rotation, GF_IK_EXPR);
  F(24, page, GF_IK_EXPR);
  position<T>(b, 28);
  F(48, link, GF_IK_VALUE_LIST);
  F(52, appended_html, GF_IK_EXPR);
}

void column_object(MemberBinder& b) {
  using T = GFColumnObject;
  object_common<T>(b);
  font_background_color<T>(b);
  F(16, alignment, GF_IK_EXPR);
  F(20, border, GF_IK_EXPR);
  F(24, format, GF_IK_EXPR);
  F(28, protect, GF_IK_EXPR);
  position<T>(b, 32);
  F(48, row_in_detail);
  F(52, column_id);
  F(54, tab_sequence);
  F(56, edit_style);
  F(60, link, GF_IK_VALUE_LIST);
  F(64, value_is_html, GF_IK_EXPR);
  F(68, appended_html, GF_IK_EXPR);
  F(76, edit_name, GF_IK_TEXT);
  // The target has no form of its own: edit_style() needs the style as its variant, and that value
  // stands in another member of this same object. A general walk of the row could not supply it,
  // so the row is only marked here.
  b.by_hand = true;
  F(84, edit_settings, GF_IK_EDIT_STYLE);          /* its form chosen by the edit-style word */
  b.by_hand = false;
  F(88, limit);
  F(90, input_mode);
  F(92, column_flags);
  F(94, editor_slot);
  F(96, accelerator);
}

void compute_object(MemberBinder& b) {
  using T = GFComputeObject;
  object_common<T>(b);
  font_background_color<T>(b);
  // The order differs from column_object(), which has the alignment at 16 and the format at 24.
  // Rows cannot be carried over from one object type to another by offset.
  F(16, format, GF_IK_EXPR);
  F(20, expression, GF_IK_EXPR);
  F(24, alignment, GF_IK_EXPR);
  F(28, border, GF_IK_EXPR);
  position<T>(b, 32);
  F(48, link, GF_IK_VALUE_LIST);
  F(52, value_is_html, GF_IK_EXPR);
  F(56, appended_html, GF_IK_EXPR);
  F(60, crosstab_repeat);
  F(62, line_remove);
  F(64, compute_id);
  F(66, multiline);
}

void text_object(MemberBinder& b) {
  using T = GFTextObject;
  object_common<T>(b);
  font_background_color<T>(b);
  F(16, alignment, GF_IK_EXPR);
  F(20, border, GF_IK_EXPR);
  F(24, text, GF_IK_EXPR);
  position<T>(b, 28);
  F(44, link, GF_IK_VALUE_LIST);
  F(48, value_is_html, GF_IK_EXPR);
  F(52, appended_html, GF_IK_EXPR);
}

template <class T>
void shape_object(MemberBinder& b) {                /* rectangle, ellipse, round rectangle */
  // One template serves several structs because they use the same member names; begin() still gets
  // the size of the struct that T stands for.
  object_common<T>(b);
  F(0, pen.style, GF_IK_EXPR);
  F(4, pen.width, GF_IK_EXPR);
  F(8, pen.color, GF_IK_EXPR);
  F(16, pen.varies);
  F(20, brush.hatch, GF_IK_EXPR);
  F(24, brush.color, GF_IK_EXPR);
  F(32, brush.varies);
  F(36, background.mode, GF_IK_EXPR);
  F(40, background.color, GF_IK_EXPR);
  position<T>(b, 44);
}

void round_rectangle(MemberBinder& b) {
  using T = GFRoundRectangleObject;
  // The shared rows end with a position at 44, which reaches to 59, so the two corner roots start
  // at 60. The size is already that of the round rectangle, because T is passed on.
  shape_object<T>(b);
  F(60, ellipse_height, GF_IK_EXPR);
  F(64, ellipse_width, GF_IK_EXPR);
}

void line_object(MemberBinder& b) {
  using T = GFLineObject;
  object_common<T>(b);
  F(0, background.mode, GF_IK_EXPR);
  F(4, background.color, GF_IK_EXPR);
  F(8, pen.style, GF_IK_EXPR);
  F(12, pen.width, GF_IK_EXPR);
  F(16, pen.color, GF_IK_EXPR);
  F(24, pen.varies);
  // A line has two end points in place of a position, so position() is not used, although the four
  // words are laid out the same way.
  F(28, x1, GF_IK_EXPR);
  F(32, y1, GF_IK_EXPR);
  F(36, x2, GF_IK_EXPR);
  F(40, y2, GF_IK_EXPR);
}

void tableblob(MemberBinder& b) {
  using T = GFTableBlobObject;
  object_common<T>(b);
  F(0, template_name, GF_IK_EXPR);
  F(4, ole_class, GF_IK_EXPR);
  F(8, client_name, GF_IK_EXPR);
  F(12, border, GF_IK_EXPR);
  F(16, table, GF_IK_TEXT);
  F(20, key_clause, GF_IK_TEXT);
  position<T>(b, 24);
  F(40, column_id);
  // Going back to 0 lets the next row reach byte 28 of the common part, between pointer at 24 and
  // type at 32. It has to stay behind the type-part rows, since any row added later would count
  // from the start of the record too.
  b.base = 0;
  F(28, row_in_detail);                             /* unlisted word of the common part */
}

/* One text part of a graph (84 bytes) at `at` of the type part. */
void graph_text(MemberBinder& b, uint16_t at, uint16_t member) {
  using T = GFGraphTextAttrs;
  // Both bases are moved for the length of this call: base by the place of the text part in the
  // image, member_base by its place in our object, because T here is only the part and its member
  // offsets start at 0. The old values are kept so that the caller can go on with its own rows.
  uint16_t base = b.base, member_base = b.member_base;
  b.base = (uint16_t)(base + at);
  b.member_base = (uint16_t)(member_base + member);
  // The steps differ on the two sides: slot 3 stands at byte 12 in the image, but at 24 in ours
  // where pointers have eight bytes. The slots must end before back_color at 60.
  for (int i = 0; i < GF_FONT_SLOTS; i++)
    b.add(member_of<GFAttrValue*>((uint16_t)(4 * i), (uint16_t)(offsetof(GFGraphTextAttrs, font) + sizeof(void*) * (size_t)i), GF_IK_EXPR));
  F(60, back_color, GF_IK_EXPR);
  F(64, text_color, GF_IK_EXPR);
  F(68, alignment, GF_IK_EXPR);
  F(72, format, GF_IK_EXPR);
  F(76, autosize, GF_IK_EXPR);
  F(80, display_expression, GF_IK_EXPR);
  // Without this the caller's next rows would be shifted by the text part's offsets.
  b.base = base;
  b.member_base = member_base;
}

/* One axis (260 bytes) at `at` of the type part: 21 words, the two text parts at 92 and
 * 176. The date-time bounds go on unlisted words of the axis's first text part. */
void graph_axis(MemberBinder& b, uint16_t at, uint16_t member) {
  uint16_t base = b.base, member_base = b.member_base;
  b.base = (uint16_t)(base + at);
  b.member_base = (uint16_t)(member_base + member);
  // Slots are reached by index, not by name, so the row is built directly instead of with F. The
  // offset within the axis struct is enough, because member_base already holds the place of the
  // axis.
  auto slot = [&b](uint16_t image, int index) {
    b.add(member_of<GFAttrValue*>(image, (uint16_t)(offsetof(GFGraphAxis, slots) + sizeof(void*) * (size_t)index), GF_IK_EXPR));
  };
  // Slots 0 to 9 stand at 0 to 36, and slot 12 continues at 48, so the words at 40 and 44 get no
  // row and slots 10 and 11 are passed over. The last slot that fits is 22 at 88, just before the
  // first text part at 92.
  for (int i = 0; i < 10; i++) slot((uint16_t)(4 * i), i);
  for (int i = 12; i < GF_AXIS_SLOTS; i++) slot((uint16_t)(48 + 4 * (i - 12)), i);
  // These two are slots of the axis, so they are added while the bases still point at it. In the
  // text part they take bytes 48 and 52, which means its font slots must end at 48, that is,
  // number twelve at most.
  slot(92 + 48, GF_AXIS_MAXVALDATETIME);
  slot(92 + 52, GF_AXIS_MINVALDATETIME);
  // The bases go back before the text parts are added, because at and member are counted from the
  // type part. Otherwise the axis offset would be added twice. The label text of the category axis
  // lands at record byte 40 + 228 + 176 = 444.
  b.base = base;
  b.member_base = member_base;
  graph_text(b, (uint16_t)(at + 92), (uint16_t)(member + offsetof(GFGraphAxis, text)));
  graph_text(b, (uint16_t)(at + 176), (uint16_t)(member + offsetof(GFGraphAxis, label_text)));
}

void graph_object(MemberBinder& b) {
  using T = GFGraphObject;
  object_common<T>(b);
  F(0, graph_type, GF_IK_EXPR);
  F(4, color, GF_IK_EXPR);
  F(8, back_color, GF_IK_EXPR);
  F(12, shade_color, GF_IK_EXPR);
  F(16, series, GF_IK_EXPR);
  F(20, series_sort, GF_IK_EXPR);
  F(24, category, GF_IK_EXPR);
  F(28, category_sort, GF_IK_EXPR);
  F(32, values, GF_IK_EXPR);
  F(36, title, GF_IK_EXPR);
  position<T>(b, 40);
  // The parts join without gaps: a text part of 84 bytes takes 56 to 140 and the next one runs to
  // border at 224. Axes of 260 bytes start at 228, 488 and 748 and end at perspective, 1008. A
  // changed part size would shift all that follows.
  graph_text(b, 56, member_at<T>([](T& r) -> const void* { return &r.title_text; }));
  graph_text(b, 140, member_at<T>([](T& r) -> const void* { return &r.pie_text; }));
  F(224, border, GF_IK_EXPR);
  graph_axis(b, 228, member_at<T>([](T& r) -> const void* { return &r.category_axis; }));
  graph_axis(b, 488, member_at<T>([](T& r) -> const void* { return &r.series_axis; }));
  graph_axis(b, 748, member_at<T>([](T& r) -> const void* { return &r.values_axis; }));
  F(1008, perspective, GF_IK_EXPR);
  F(1012, rotation, GF_IK_EXPR);
  F(1016, elevation, GF_IK_EXPR);
  F(1020, depth, GF_IK_EXPR);
  F(1024, spacing, GF_IK_EXPR);
  F(1028, overlap_percent, GF_IK_EXPR);
  F(1032, legend, GF_IK_EXPR);
  // The legend text ends at 1036 + 84 = 1120, where depend_first begins.
  graph_text(b, 1036, member_at<T>([](T& r) -> const void* { return &r.legend_text; }));
  F(1120, depend_first);
  F(1124, depend_last);
  F(1140, range);
}

void crosstab_object(MemberBinder& b) {
  using T = GFCrosstabObject;
  object_common<T>(b);
  F(0, columns, GF_IK_EXPR);
  F(4, rows, GF_IK_EXPR);
  F(8, values, GF_IK_EXPR);
  F(12, source_names, GF_IK_TEXT);
  F(16, depend_first);
  F(20, depend_last);
  // The two flags are single bytes side by side, at 24 and 25.
  F(24, crosstab_only);
  F(25, dynamic);
}

void report_object(MemberBinder& b) {
  using T = GFReportObject;
  object_common<T>(b);
  F(0, border, GF_IK_EXPR);
  position<T>(b, 4);
  F(20, criteria, GF_IK_TEXT);
  F(24, data_object, GF_IK_TEXT);
  F(28, template_row);
  // The arguments are reached through a record of their own, bound by nest_arguments(), which
  // holds the count and a pointer to the block of roots.
  F(36, nest_arguments, GF_IK_NEST_ARGS);
  F(40, report_id);
  F(42, report_flags);
}

void ole_object(MemberBinder& b) {
  using T = GFOleObject;
  object_common<T>(b);
  F(0, border, GF_IK_EXPR);
  F(4, group_by, GF_IK_EXPR);
  F(8, target, GF_IK_EXPR);
  // The position ends at 27; bytes 28 to 39 of the type part get no row.
  position<T>(b, 12);
  F(40, activation);
  F(44, display_type);
  F(48, contents_allowed);
  F(52, link_update_options);
  F(56, binary_index);
  F(60, depend_first);
  F(64, depend_last);
  F(76, ole_flags);
  F(78, range);
  F(80, client_name, GF_IK_TEXT);
  F(88, ole_type);
}

void button_object(MemberBinder& b) {
  using T = GFButtonObject;
  object_common<T>(b);
  font_background_color<T>(b);
  F(16, action, GF_IK_EXPR);
  F(20, border, GF_IK_EXPR);
  F(24, vtext_align, GF_IK_EXPR);
  F(28, htext_align, GF_IK_EXPR);
  F(32, file_name, GF_IK_EXPR);
  F(36, text, GF_IK_EXPR);
  F(40, transparent_color, GF_IK_EXPR);
  F(44, rotation, GF_IK_EXPR);
  F(48, page, GF_IK_EXPR);
  position<T>(b, 52);                               /* 56 to 64 are unlisted */
  F(72, button_flags);
}

void groupbox_object(MemberBinder& b) {
  using T = GFGroupBoxObject;
  object_common<T>(b);
  font_background_color<T>(b);
  // The word at 16, which the text object uses for its alignment, gets no row here.
  F(20, border, GF_IK_EXPR);
  F(24, text, GF_IK_EXPR);
  position<T>(b, 28);
}

// There is no default case: an unknown type adds no row and never reaches begin(), so the record
// is left unmarked.
void object(MemberBinder& b, int type) {
  switch (type) {
    case GF_OBJ_BITMAP: bitmap(b); break;
    case GF_OBJ_COLUMN: column_object(b); break;
    case GF_OBJ_COMPUTE: compute_object(b); break;
    case GF_OBJ_ELLIPSE:
    // An ellipse is bound through GFRectangleObject, so its record must keep exactly the layout of
    // that struct.
    case GF_OBJ_RECTANGLE: shape_object<GFRectangleObject>(b); break;
    case GF_OBJ_LINE: line_object(b); break;
    case GF_OBJ_ROUNDRECTANGLE: round_rectangle(b); break;
    case GF_OBJ_TEXT: text_object(b); break;
    case GF_OBJ_TABLEBLOB: tableblob(b); break;
    case GF_OBJ_GRAPH: graph_object(b); break;
    case GF_OBJ_CROSSTAB: crosstab_object(b); break;
    case GF_OBJ_REPORT: report_object(b); break;
    case GF_OBJ_OLE: ole_object(b); break;
    case GF_OBJ_BUTTON: button_object(b); break;
    case GF_OBJ_GROUPBOX: groupbox_object(b); break;
  }
}

/* ---- Attribute groups and lists ------------------------------------------------------------ */

void font(MemberBinder& b) {
  using T = GFFontRecord;
  begin(b, sizeof(T), "font");
  // The image gives four bytes to a slot, our record one pointer. At most thirteen slots fit
  // before shared at 52; a fourteenth would fall on it.
  for (int i = 0; i < GF_FONT_SLOTS; i++)
    b.add(member_of<GFAttrValue*>((uint16_t)(4 * i), (uint16_t)(offsetof(GFFontRecord, slots) + sizeof(void*) * (size_t)i), GF_IK_EXPR));
  F(52, shared);
  F(54, varies);
  F(56, width_ratio);
}

void html_link(MemberBinder& b) {                   /* the value list */
  {
    using T = GFHtmlLink;
    begin(b, sizeof(T), "value list");
    F(0, link, GF_IK_EXPR);
    F(4, target, GF_IK_EXPR);
    F(8, args_text, GF_IK_TEXT);
    F(12, arg_count);
    // The arguments lie in a separate block held by args, and arg_count above tells how many there
    // are. The rows for GFLinkArg below count from the start of one argument.
    entries_apart(b, offsetof(GFHtmlLink, args), sizeof(GFLinkArg));
  }
  using T = GFLinkArg;
  F(0, name, GF_IK_TEXT);
  F(4, value, GF_IK_EXPR);
}

void edit_style(MemberBinder& b, int style) {
  // The same image offset means different things from style to style: byte 4 is a text for the
  // mask and a plain value for the edit. A wrong variant would thus read a number as a reference.
  // Styles without a case add no rows.
  switch (style) {
    case GF_EDIT_DDGF: {
      using T = GFDdgfSettings;
      begin(b, sizeof(T), "drop-down Gridform");
      F(0, name, GF_IK_TEXT);
      F(4, display_column, GF_IK_TEXT);
      F(8, data_column, GF_IK_TEXT);
      F(12, percent_width);
      F(14, lines);
      break;
    }
    case GF_EDIT_EDIT: {
      using T = GFEditSettings;
      begin(b, sizeof(T), "edit");
      F(0, format, GF_IK_EXPR);
      F(4, focus_rectangle);
      F(6, sip_on_focus);
      break;
    }
    case GF_EDIT_MASK: {
      using T = GFEditMaskSettings;
      begin(b, sizeof(T), "edit mask");
      F(0, mask, GF_IK_EXPR);
      F(4, spin_range, GF_IK_TEXT);
      F(8, focus_rectangle);
      F(10, sip_on_focus);
      F(12, spin_increment);
      break;
    }
    case GF_EDIT_CHECKBOX: {
      using T = GFCheckboxSettings;
      begin(b, sizeof(T), "checkbox");
      F(0, text, GF_IK_TEXT);
      F(4, on, GF_IK_TEXT);
      F(8, off, GF_IK_TEXT);
      F(12, other, GF_IK_TEXT);
      break;
    }
  }
}

void aggregate_list(MemberBinder& b) {              /* an expression list */
  {
    using T = GFAggregateList;
    begin(b, sizeof(T), "expression list");
    F(0, count);
    F(2, cumulative);
    // This list has no member for its entries: they start right behind the struct, so the sizeof
    // is the offset. The lists with an items member use its offsetof instead, which can differ
    // from the sizeof by padding.
    entries_inline(b, sizeof(GFAggregateList), sizeof(GFExprNode*));
  }
  using T = PointerEntry<GFExprNode*>;
  F(0, item, GF_IK_EXPR);
}

void nest_arguments(MemberBinder& b) {
  {
    using T = GFNestArguments;
    begin(b, sizeof(T), "nest arguments");
    F(0, count);
    // Here the roots are in a block of their own behind items, unlike the expression list above,
    // so our record keeps its full size.
    entries_apart(b, offsetof(GFNestArguments, items), sizeof(GFAttrValue*));
  }
  using T = PointerEntry<GFAttrValue*>;
  F(0, item, GF_IK_EXPR);
}

void sort_list(MemberBinder& b) {
  {
    using T = GFSortKeys;
    begin(b, sizeof(T), "sort list");
    F(0, count);
    entries_inline(b, sizeof(GFSortKeys), sizeof(GFSortKey));
  }
  using T = GFSortKey;
  F(0, root, GF_IK_EXPR);
  // The flag follows the root directly, because the reference takes four bytes in the image.
  F(4, descending);
}

void distinct_list(MemberBinder& b) {               /* the argument list */
  {
    using T = GFDistinctList;
    begin(b, sizeof(T), "argument list");
    F(0, count);
    entries_inline(b, sizeof(GFDistinctList), sizeof(GFDistinctItem));
  }
  using T = GFDistinctItem;
  F(0, expression, GF_IK_EXPR);
  F(4, cls, 0, 1);                                  /* a class code: one byte, not swapped */
}

void arg_decls(MemberBinder& b) {
  {
    using T = GFArgDeclList;
    begin(b, sizeof(T), "named-entry list");
    F(0, count);
    // The items offset marks the end of the fixed part, leaving the count as its one row.
    entries_inline(b, offsetof(GFArgDeclList, items), sizeof(GFArgDecl));
  }
  using T = GFArgDecl;
  F(0, name, GF_IK_TEXT);
  F(4, type);
  F(6, list);
}

void arg_refs(MemberBinder& b) {
  {
    using T = GFArgRefList;
    begin(b, sizeof(T), "argument references");
    F(0, count);
    entries_inline(b, offsetof(GFArgRefList, items), sizeof(GFArgRef));
  }
  using T = GFArgRef;
  F(0, name, GF_IK_TEXT);
  F(4, index);
}

void text_list(MemberBinder& b) {
  {
    using T = GFTextList;
    begin(b, sizeof(T), "text list");
    F(0, count);
    entries_inline(b, offsetof(GFTextList, items), sizeof(WCHAR*));
  }
  using T = PointerEntry<WCHAR*>;
  F(0, item, GF_IK_TEXT);
}

void update_methods(MemberBinder& b) {              /* the procedure set */
  using T = GFUpdateMethods;
  begin(b, sizeof(T), "procedure set");
  // The first procedure can share its address with the set. The registry in gfSerialRecord keys
  // blocks by address and kind, which is what keeps the two apart as separate records.
  F(0, methods[0], GF_IK_PROC);                     /* embedded */
  F(4, methods[1], GF_IK_PROC);
  F(8, methods[2], GF_IK_PROC);
}

void update_method(MemberBinder& b) {
  using T = GFUpdateMethod;
  begin(b, sizeof(T), "procedure");
  F(0, type);
  F(4, name, GF_IK_TEXT);
  F(8, arguments, GF_IK_PARAM_LIST);
}

void update_args(MemberBinder& b) {                 /* the parameter list */
  {
    using T = GFUpdateArgList;
    begin(b, sizeof(T), "parameter list");
    // The width is given outright, so the image field stays two bytes whatever type our count has.
    F(0, count, 0, 2);
    entries_inline(b, offsetof(GFUpdateArgList, items), sizeof(GFUpdateArg));
  }
  using T = GFUpdateArg;
  // source and direction are one byte each, followed by column at 2, so the entry's texts start at
  // 8.
  F(0, source);
  F(1, direction);
  F(2, column);
  F(4, version);
  F(8, column_name, GF_IK_TEXT);
  F(12, name, GF_IK_TEXT);
  F(16, expression, GF_IK_EXPR);                    /* its text comes back from the root */
}

void html_table(MemberBinder& b) {
  using T = GFHtmlTableAttrs;
  begin(b, sizeof(T), "htmltable");
  F(0, generate_css, GF_IK_EXPR);
  F(4, nowrap, GF_IK_EXPR);
  F(8, border, GF_IK_EXPR);
  F(12, cell_spacing, GF_IK_EXPR);
  F(16, cell_padding, GF_IK_EXPR);
  // The style sheet is a plain text among expression roots, so its kind differs from that of its
  // neighbours.
  F(20, style_sheet, GF_IK_TEXT);
  F(24, width, GF_IK_EXPR);
}

void html_gen(MemberBinder& b) {
  using T = GFHtmlGenAttrs;
  begin(b, sizeof(T), "htmlgen");
  F(0, generate_javascript, GF_IK_EXPR);
  F(4, client_events, GF_IK_EXPR);
  F(8, client_validation, GF_IK_EXPR);
  F(12, client_computed_fields, GF_IK_EXPR);
  F(16, client_formatting, GF_IK_EXPR);
  F(20, client_scriptable, GF_IK_EXPR);
  F(24, first_on_page, GF_IK_EXPR);
  F(28, page_size, GF_IK_EXPR);
  F(32, self_link, GF_IK_VALUE_LIST);
  F(36, object_name, GF_IK_EXPR);
  F(40, browser, GF_IK_EXPR);
  F(44, html_version, GF_IK_EXPR);
  F(48, resource_base, GF_IK_EXPR);
  F(52, common_js_file, GF_IK_EXPR);
  F(56, date_js_file, GF_IK_EXPR);
  F(60, number_js_file, GF_IK_EXPR);
  F(64, string_js_file, GF_IK_EXPR);
  F(68, user_js_file, GF_IK_EXPR);
  F(72, netscape_layers, GF_IK_EXPR);
  F(76, tab_index_base, GF_IK_EXPR);
}

void richtext(MemberBinder& b) {
  using T = GFRichTextSettings;
  begin(b, sizeof(T), "rich-text record");
  F(0, initial_file, GF_IK_TEXT);
  F(4, background_color);
  F(8, input_field_background_color);
  F(12, detail_text, GF_IK_TEXT);
  F(16, header_text, GF_IK_TEXT);
  F(20, footer_text, GF_IK_TEXT);
  F(24, units_per_inch);
  F(28, options);
  F(40, computes, GF_IK_OBJECT_LIST);               /* lists of objects: object-list chains */
  F(44, input_fields, GF_IK_OBJECT_LIST);
}

void templates(MemberBinder& b) {
  using T = GFXmlTemplateList;
  begin(b, sizeof(T), "template list");
  F(0, use_template, GF_IK_TEXT);
  // The list holds its first template only; the others are reached one after another through next
  // in xml_template().
  F(4, first, GF_IK_TEMPLATE);
}

void xml_template(MemberBinder& b) {
  using T = GFXmlTemplate;
  begin(b, sizeof(T), "template");
  F(0, name, GF_IK_TEXT);
  F(4, xml, GF_IK_TEXT);
  F(8, next, GF_IK_TEMPLATE);
}

/* ---- Expression nodes ------------------------------------------------------------------------ */

/* The attribute root: source text and expression where every root kind has them, the
 * kind's own fields where the format places them, the rest after the kind's size. */
void attr_root(MemberBinder& b, int kind) {
  using T = GFAttrValue;
  begin_node(b, sizeof(T), "attribute root");
  // The rows at the end of this function are placed behind the size the format gives the kind, and
  // this allows the record to become longer than that.
  b.grow = true;
  F(4, source, GF_IK_TEXT);
  // A statement list has entries and none of the value members, so it returns before flags,
  // expression and the caches are placed.
  if (kind == GF_EK_STATEMENT_LIST) {
    F(8, item_count);
    entries_apart(b, member_at<T>([](T& r) -> const void* { return &r.items; }), sizeof(GFAttrValue*));
    using E = PointerEntry<GFAttrValue*>;
    // The row is built without F because T still stands for GFAttrValue here, while the entry
    // needs the alias E. It must follow entries_apart(), which turns rows into entry rows.
    b.add(member_of<GFAttrValue*>(0, member_at<E>([](E& r) -> const void* { return &r.item; }), GF_IK_EXPR));
    return;
  }
  F(8, expression, GF_IK_EXPR);
  F(2, flags);
  // The place of a member depends on the kind: byte 16 is the constant of a boolean but the cache
  // of an integer, and byte 20 the cache of a number but the constant of a string. A kind without
  // a case has all these members placed by the OWN rows below.
  switch (kind) {
    case GF_ATTR_BOOL: F(12, needs_eval); F(14, shared); F(16, bool_constant); break;
    case GF_ATTR_NUMBER: F(20, number_cache); F(28, number_constant); break;
    case GF_ATTR_INT: F(14, shared); F(16, int_cache); F(20, int_constant); F(24, unit); break;
    case GF_ATTR_STRING:
    case GF_ATTR_FORMAT: F(14, shared); F(16, text_cache, GF_IK_TEXT); F(20, text_constant, GF_IK_TEXT); break;
    case GF_ATTR_DATE:
    case GF_ATTR_TIME:
    case GF_ATTR_DATETIME: F(16, datetime_cache); F(28, datetime_constant); break;
    case GF_ATTR_BITMAP: F(12, text_constant, GF_IK_TEXT); break;
    case GF_ATTR_POINTER: F(14, shared); F(16, text_cache, GF_IK_TEXT); F(20, text_constant, GF_IK_TEXT); break;
  }
  /* Every other member of the root, after the kind's size. */
  uint16_t at = (uint16_t)b.owned->layout.full_size;
  // Returns the next free place for a member of the given width and moves past it. Widths of four
  // and more are aligned to 4, smaller ones to themselves: from 33, a width of 4 gives 36 and
  // leaves 40, while a width of 1 gives 33 and leaves 34.
  auto own = [&at](int width) {
    int align = width >= 4 ? 4 : width;
    at = (uint16_t)((at + align - 1) & ~(align - 1));
    uint16_t here = at;
    at = (uint16_t)(at + width);
    return here;
  };
  // A member counts as placed when a fixed row already has its offset in our struct. That keeps
  // the members handled in the switch from getting a second row.
  const auto placed = [&b](uint16_t member) {
    for (const GFImageMember& m : b.owned->mem.fixed)
      if (m.member == member) return true;
    return false;
  };
// own() is reached only for a member without a row, so members placed above use up no room behind
// the kind's size.
#define OWN(path, width, ...)                                                            \
  if (!placed(member_at<T>([](T& r) -> const void* { return &(r.path); }))) F(own(width), path, ##__VA_ARGS__)
  // The order of these rows fixes the offsets, so changing it, or putting a new one in between,
  // moves members in images already written. For an integer root whose size S is a multiple of 4,
  // needs_eval goes to S, bool_constant to S + 2, data_kind to S + 4, number_cache to S + 8 and
  // number_constant to S + 16.
  OWN(needs_eval, 2);
  OWN(shared, 2);
  OWN(bool_constant, 2);
  OWN(unit, 2);
  OWN(data_kind, 1);
  OWN(int_cache, 4);
  OWN(int_constant, 4);
  OWN(number_cache, 8);
  OWN(number_constant, 8);
  OWN(text_cache, 4, GF_IK_TEXT);
  OWN(text_constant, 4, GF_IK_TEXT);
  OWN(datetime_cache, 12);
  OWN(datetime_constant, 12);
#undef OWN
}

void node(MemberBinder& b, int kind) {
  // Needed for the call node, whose count is placed behind the size the format gives it.
  b.grow = true;
  // Many kinds share one shape, so a new kind needs no rows here as long as gfExprKindShape gives
  // it a shape that is already handled.
  switch (gfExprKindShape(kind)) {
    case GF_SHAPE_BINARY: {
      using T = GFExprBinary;
      begin_node(b, sizeof(T), "binary node");
      F(4, left, GF_IK_EXPR);
      F(8, right, GF_IK_EXPR);
      break;
    }
    case GF_SHAPE_UNARY: {
      using T = GFExprUnary;
      begin_node(b, sizeof(T), "unary node");
      F(4, operand, GF_IK_EXPR);
      break;
    }
    case GF_SHAPE_TERNARY: {
      using T = GFExprTernary;
      begin_node(b, sizeof(T), "ternary node");
      F(4, first, GF_IK_EXPR);
      F(8, second, GF_IK_EXPR);
      F(12, third, GF_IK_EXPR);
      break;
    }
    case GF_SHAPE_COLUMN: {
      using T = GFExprColumn;
      begin_node(b, sizeof(T), "column node");
      F(4, column);
      F(6, original);
      F(8, offset);
      break;
    }
    case GF_SHAPE_NUMBER: {
      using T = GFExprNumber;
      begin_node(b, sizeof(T), "number node");
      F(4, value);
      break;
    }
    case GF_SHAPE_STRING: {
      using T = GFExprString;
      begin_node(b, sizeof(T), "string node");
      F(4, text, GF_IK_REF_TEXT);
      break;
    }
    case GF_SHAPE_DATE: {
      using T = GFExprDateLiteral;
      begin_node(b, sizeof(T), "date node");
      F(4, value);
      break;
    }
    case GF_SHAPE_ROOT: attr_root(b, kind); break;
    case GF_SHAPE_AGGREGATE: {
      using T = GFExprAggregate;
      begin_node(b, sizeof(T), "aggregate node");
      F(4, argument, GF_IK_EXPR);
      // The distinct part is no expression but a list record, bound by distinct_list(), whose
      // items lead back to expressions.
      F(8, distinct, GF_IK_ARG_LIST);
      F(12, range);
      F(14, crosstab);
      F(16, sort, GF_IK_EXPR);
      F(20, rank, GF_IK_EXPR);
      break;
    }
    case GF_SHAPE_RESULT_REF: {
      using T = GFExprResultRef;
      begin_node(b, sizeof(T), "result reference");
      F(4, range);
      F(6, slot);
      break;
    }
    case GF_SHAPE_CALL: {
      using T = GFExprCall;
      begin_node(b, sizeof(T), "call node");
      F(4, args[0], GF_IK_EXPR);
      F(8, args[1], GF_IK_EXPR);
      F(12, args[2], GF_IK_EXPR);
      F(16, args[3], GF_IK_EXPR);
      // The four argument slots fill bytes 4 to 19 and the format has no field for their number,
      // so the count goes on the first byte past the kind's size. A loader needs it to know how
      // many slots are in use.
      F(b.owned->layout.full_size, count);
      break;
    }
    case GF_SHAPE_GETROW: {
      using T = GFExprGetRow;
      begin_node(b, sizeof(T), "getrow node");
      F(4, offset);
      break;
    }
    case GF_SHAPE_CROSSTAB: {
      using T = GFExprCrosstab;
      begin_node(b, sizeof(T), "crosstab node");
      F(4, first);
      // Byte 6 has two meanings: the cell for kinds below this limit, the second number for the
      // others, whose cell moves to 12 behind the text. The order of the kind codes therefore
      // matters.
      if (kind < GF_EK_CROSSTAB_CELL_FIRST) {   /* {n, cell} */
        F(6, cell);
        break;
      }
      F(6, second);                        /* {n, m, text, cell} */
      F(8, text, GF_IK_TEXT);
      F(12, cell);
      break;
    }
    case GF_SHAPE_EXTERNAL: {
      {
        using T = GFExprExternal;
        begin_node(b, sizeof(T), "external call");
        F(4, name, GF_IK_TEXT);
        F(8, count);
        // The arguments start right behind the struct, as many as count says, so this node has no
        // fixed length.
        entries_inline(b, sizeof(GFExprExternal), sizeof(GFExprNode*));
      }
      using T = PointerEntry<GFExprNode*>;
      F(0, item, GF_IK_EXPR);
      break;
    }
    case GF_SHAPE_NAMED: {
      using T = GFExprNamed;
      begin_node(b, sizeof(T), "named field");
      F(4, name, GF_IK_TEXT);
      break;
    }
    case GF_SHAPE_ARGUMENT: {
      using T = GFExprArgument;
      begin_node(b, sizeof(T), "argument node");
      F(4, index);
      break;
    }
    case GF_SHAPE_VALUE_LIST: {
      {
        using T = GFExprValueList;
        begin_node(b, sizeof(T), "value list node");
        F(4, count);
        F(6, cls);
        // count and cls share the word at 4, two bytes each; the values follow as one reference
        // apiece.
        entries_inline(b, sizeof(GFExprValueList), sizeof(GFExprNode*));
      }
      using T = PointerEntry<GFExprNode*>;
      F(0, item, GF_IK_EXPR);
      break;
    }
    case GF_SHAPE_CASE: {
      {
        using T = GFExprCase;
        begin_node(b, sizeof(T), "case node");
        F(4, tested, GF_IK_EXPR);
        F(8, otherwise, GF_IK_EXPR);
        F(12, count);
        F(14, cls);
        // A branch is a pair of references, eight bytes in the image, with the values at 0 and the
        // result at 4. count gives the number of branches, and otherwise is kept outside them.
        entries_inline(b, sizeof(GFExprCase), sizeof(GFCaseBranch));
      }
      using T = GFCaseBranch;
      F(0, values, GF_IK_EXPR);
      F(4, result, GF_IK_EXPR);
      break;
    }
    default:
      // Without begin_node() the record stays unmarked and has no rows, not even one for the kind.
      break;
  }
}

}  // namespace

// This asks the same shape function as node(). A new shape therefore needs a case there too, or
// its kinds would be accepted here while node() binds nothing for them.
bool gfImageNodeOurs(int kind) { return gfExprKindShape(kind) != GF_SHAPE_NEVER; }

// The meaning of variant depends on the kind: the object type for an object, the edit style for
// edit settings, the node kind for an expression. The other kinds ignore it. The rows are
// collected in o through the binder, which lives only for this call.
void gfImageMembers(int kind, int variant, Owned* o) {
  MemberBinder b{o};
  switch (kind) {
    case GF_IK_CONTROL: control(b); break;
    case GF_IK_TABLE: table(b); break;
    case GF_IK_BAND: band(b); break;
    case GF_IK_GROUP: group(b); break;
    case GF_IK_OBJECT: object(b, variant); break;
    case GF_IK_FONT: font(b); break;
    case GF_IK_VALUE_LIST: html_link(b); break;
    case GF_IK_EDIT_STYLE: edit_style(b, variant); break;
    case GF_IK_EXPR: node(b, variant); break;
    case GF_IK_ARG_LIST: distinct_list(b); break;
    case GF_IK_EXPR_LIST: aggregate_list(b); break;
    case GF_IK_NEST_ARGS: nest_arguments(b); break;
    case GF_IK_SORT_LIST: sort_list(b); break;
    case GF_IK_NAMED_LIST: arg_decls(b); break;
    case GF_IK_ARG_REFS: arg_refs(b); break;
    case GF_IK_TEXT_LIST: text_list(b); break;
    case GF_IK_PROC_SET: update_methods(b); break;
    case GF_IK_PROC: update_method(b); break;
    case GF_IK_PARAM_LIST: update_args(b); break;
    case GF_IK_HTMLTABLE: html_table(b); break;
    case GF_IK_HTMLGEN: html_gen(b); break;
    case GF_IK_RICHTEXT: richtext(b); break;
    case GF_IK_TEMPLATES: templates(b); break;
    case GF_IK_TEMPLATE: xml_template(b); break;
    default: break;                                 /* texts, short and object lists, rows: by hand */
  }
}
