/* objects_fixture.h - helpers of the drawing-object tests: compiling a definition with a
 * small table, finding objects, writing a control back and dumping its objects field by
 * field so that two compiled models can be compared. */
#ifndef GF_TESTS_OBJECTS_FIXTURE_H
#define GF_TESTS_OBJECTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "props/props.h"
#include "syntax/syntax.h"
#include "model/model.h"
#include "support/text.h"

namespace objtest {

/* A table of four columns: id (long), nm (char 20), dt (date), amt (number). */
inline const std::u16string kTable =
    u"release 9;\r\n"
    u"table(column=(type=long name=id dbname=\"t.id\") column=(type=char(20) name=nm "
    u"dbname=\"t.nm\") column=(type=date name=dt dbname=\"t.dt\") column=(type=number "
    u"name=amt dbname=\"t.amt\"))\r\n";

/* A definition compiled as written (with the application context when given), or the
 * error text. */
struct Control {
  // Null after a compile that failed, in which case error holds the reason; a test checks c before
  // it reads the model.
  GFControl* c = nullptr;
  // Zeroed so that it reads as an empty string when the compile writes no message.
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  explicit Control(const std::u16string& text, const VmAppContext* app = nullptr) {
    c = gfCompile(text.c_str(), error, app);
  }
  // Also runs after a failed compile, with c still null.
  ~Control() { gfFreeControl(c); }
  // The destructor frees c, so a copy would free the same control a second time.
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
};

/* A compiled definition (the table above, then body), or the error text. */
struct Compiled {
  GFControl* c = nullptr;
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  explicit Compiled(const std::u16string& body, bool with_table = true) {
    std::u16string text = with_table ? kTable + body : body;
    c = gfCompile(text.c_str(), error, nullptr);
  }
  ~Compiled() { gfFreeControl(c); }
  // Empty after a compile that left no message, since the buffer starts zeroed.
  std::string err() const { return narrow(std::u16string(error)); }
  /* The n-th object (0-based) in the walk order, of any type. */
  GFObject* nth(int n) const {
    // The callback is a lambda without captures, passed as a plain function, so its countdown
    // travels through the void* argument.
    struct Finder {
      int left;
    } f{n};
    // The walk hands back the object for which the callback answers non-zero. The test reads left
    // before lowering it: with n = 2 it sees 2, then 1, then 0, and so picks the third object.
    return gfForEachObject(
        c, &f,
        [](GFControl*, GFObject*, void* data) -> int { return ((Finder*)data)->left-- == 0; }, 0);
  }
  // Finds the first object in walk order whose name matches, ignoring case. Objects without a name
  // are passed over before the comparison. The cast drops const only to fit the void* parameter;
  // the callback just reads the name.
  GFObject* named(const char16_t* name) const {
    return gfForEachObject(
        c, (void*)name,
        [](GFControl*, GFObject* o, void* data) -> int {
          return o->name && lstrcmpiW(o->name, (const WCHAR*)data) == 0;
        },
        0);
  }
};

/* The syntax the writer produces for a control. */
inline std::u16string write(GFControl* c) {
  // One heap serves as both scratch and output, so destroying it releases all that the writer
  // allocated there.
  VM_HEAP out = vm_heap_create(0);
  GFDescribeContext d{};
  d.scratch_heap = d.out_heap = out;
  d.control = c;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
  // do, and the heap below still has to be destroyed.
  EXPECT_EQ(gfGenerateSyntax(&d), 0);
  // Copied before the heap goes, because d.text lives in it. A missing text becomes an empty
  // string.
  std::u16string s(d.text ? d.text : u"");
  vm_heap_destroy(out);
  return s;
}

// Keeps a missing attribute ("<null>") apart from one that is there without source text (""), so a
// comparison notices when an attribute is lost or gained. The source is compared, not an evaluated
// value.
inline std::u16string src(const GFAttrValue* a) {
  return a ? std::u16string(a->source ? a->source : u"") : std::u16string(u"<null>");
}

inline std::u16string num(long v) {
  return widen(std::to_string(v));
}

/* Which band of the control a band is. */
inline std::u16string band_label(const GFControl* c, const GFBand* b) {
  // Bands are told apart by address within their own control. The label stands in for the pointer,
  // which would differ between two compiled models.
  if (b == c->detail_band) return u"detail";
  if (b == c->footer_band) return u"footer";
  if (b == c->summary_band) return u"summary";
  if (b == c->foreground_band) return u"foreground";
  if (b == c->background_band) return u"background";
  // Headers are numbered from 1 in list order, so the second one gives "header2".
  int n = 1;
  for (const GFBand* h = c->header_band; h; h = h->next, n++)
    if (h == b) return u"header" + num(n);
  // Counting starts again for the groups. A group's header and trailer are members of the group
  // record, hence the comparison with their addresses; both carry the group's number.
  n = 1;
  for (const GFGroup* g = c->groups; g; g = g->next, n++) {
    if (b == &g->header) return u"gheader" + num(n);
    if (b == &g->trailer) return u"gtrailer" + num(n);
  }
  // Reached when the band belongs to none of the control's lists; the dump then shows it instead
  // of failing.
  return u"?";
}

/* Every field of every object that the statements set, as one text per object. */
inline std::u16string dump(GFControl* c) {
  std::u16string out;
  // Lines follow the walk order, so two dumps are equal only if the objects also come in the same
  // order.
  gfForEachObject(
      c, &out,
      [](GFControl* control, GFObject* o, void* data) -> int {
        std::u16string& s = *(std::u16string*)data;
        // The part common to all object types. A null name is written as empty, since a null
        // pointer cannot be appended to a string.
        s += u"band=" + band_label(control, o->band) + u" type=" + num(o->type) + u" name=" + (o->name ? o->name : u"") +
             u" flags=" + num(o->flags) + u" vis=" + src(o->visible) + u" tag=" + src(o->tag) +
             u" ptr=" + src(o->pointer) + u" pos=" + src(o->x) + u"," + src(o->y) + u"," +
             src(o->width) + u"," + src(o->height);
        // A missing font adds nothing, while a font record with empty slots adds one " f:<null>"
        // for each slot, so the two cases dump differently.
        auto font = [&](const GFFontRecord* f) {
          if (!f) return;
          for (auto* a : f->slots) s += u" f:" + src(a);
        };
        // Like the font, a missing link leaves no trace, which differs from a link whose fields
        // are null.
        auto link = [&](const GFHtmlLink* l) {
          if (!l) return;
          s += u" link=" + src(l->link) + u"|" + src(l->target) + u"|" +
               (l->args_text ? l->args_text : u"") + u"|" + num(l->arg_count);
        };
        // The type decides which record the object is cast to, so a case must match the record its
        // type is stored in.
        switch (o->type) {
          case GF_OBJ_COLUMN: {
            auto* k = (GFColumnObject*)o;
            font(k->font);
            // A column without a format gives "<null>/0"; the check keeps data_kind from being
            // read through a null pointer.
            s += u" bg=" + src(k->background.mode) + src(k->background.color) + u" c=" +
                 src(k->color) + u" al=" + src(k->alignment) + u" b=" + src(k->border) +
                 u" fmt=" + src(k->format) + u"/" + num(k->format ? k->format->data_kind : 0) +
                 u" p=" + src(k->protect) + u" row=" + num(k->row_in_detail) + u" id=" +
                 num(k->column_id) + u" tab=" + num(k->tab_sequence) + u" es=" +
                 num(k->edit_style) + u" lim=" + num(k->limit) + u" im=" + num(k->input_mode) +
                 u" acc=" + num(k->accelerator) + u" cf=" + num(k->column_flags) + u" en=" +
                 (k->edit_name ? k->edit_name : u"") + u" vh=" + src(k->value_is_html) +
                 u" ah=" + src(k->appended_html);
            link(k->link);
            // Only the low byte of edit_style picks the kind of settings; the full value is
            // already in "es=". An edit column may lack settings and then adds nothing, whereas
            // the branches below read theirs unchecked and need them set.
            if ((k->edit_style & 0xFF) == GF_EDIT_EDIT && k->edit_settings) {
              auto* e = (GFEditSettings*)k->edit_settings;
              s += u" ef=" + src(e->format) + num(e->focus_rectangle) + num(e->sip_on_focus);
            } else if ((k->edit_style & 0xFF) == GF_EDIT_CHECKBOX) {
              auto* e = (GFCheckboxSettings*)k->edit_settings;
              // The explicit string starts the chain because two character pointers cannot be
              // added. Text, on and off must be non-null here; only other may be missing.
              s += std::u16string(u" cb=") + e->text + u"," + e->on + u"," + e->off + u"," +
                   (e->other ? e->other : u"");
            } else if ((k->edit_style & 0xFF) == GF_EDIT_DDGF) {
              auto* e = (GFDdgfSettings*)k->edit_settings;
              s += std::u16string(u" dd=") + e->name + u"," + e->display_column + u"," +
                   e->data_column + u"," + num(e->percent_width) + u"," + num(e->lines);
            } else if ((k->edit_style & 0xFF) == GF_EDIT_MASK) {
              auto* e = (GFEditMaskSettings*)k->edit_settings;
              // The last three numbers are run together: 1, 0 and 5 come out as "105". The dump is
              // meant for comparing, not for parsing back.
              s += u" em=" + src(e->mask) + u"," + (e->spin_range ? e->spin_range : u"") + u"," +
                   num(e->focus_rectangle) + num(e->sip_on_focus) + num(e->spin_increment);
            }
            break;
          }
          case GF_OBJ_COMPUTE: {
            auto* k = (GFComputeObject*)o;
            font(k->font);
            // The id is reduced to whether it exceeds 1000: 1003 and 1007 both give "id=1", 1000
            // gives "id=0".
            s += u" bg=" + src(k->background.mode) + src(k->background.color) + u" c=" +
                 src(k->color) + u" fmt=" + src(k->format) + u"/" +
                 num(k->format ? k->format->data_kind : 0) + u" e=" + src(k->expression) +
                 u" al=" + src(k->alignment) + u" b=" + src(k->border) +
                 /* ids follow the order of the statements, which the writer sets by band */
                 u" id=" + num(k->compute_id > 1000) + u" x=" + num(k->crosstab_repeat) + num(k->line_remove) +
                 num(k->multiline) + u" vh=" + src(k->value_is_html) + u" ah=" +
                 src(k->appended_html);
            link(k->link);
            break;
          }
          case GF_OBJ_TEXT: {
            auto* k = (GFTextObject*)o;
            font(k->font);
            s += u" bg=" + src(k->background.mode) + src(k->background.color) + u" c=" +
                 src(k->color) + u" al=" + src(k->alignment) + u" b=" + src(k->border) +
                 u" t=" + src(k->text) + u" vh=" + src(k->value_is_html) + u" ah=" +
                 src(k->appended_html);
            link(k->link);
            break;
          }
          case GF_OBJ_BITMAP: {
            auto* k = (GFBitmapObject*)o;
            // Values follow each other without separators; a missing one still shows as "<null>"
            // in its place.
            s += u" fn=" + src(k->file_name) + src(k->stretch) + src(k->invert) +
                 src(k->border) + src(k->transparent_color) + src(k->rotation) + src(k->page) +
                 src(k->appended_html);
            link(k->link);
            break;
          }
          case GF_OBJ_LINE: {
            auto* k = (GFLineObject*)o;
            // The end points are attributes of the line itself, dumped in addition to the common
            // position.
            s += u" bg=" + src(k->background.mode) + src(k->background.color) + u" pen=" +
                 src(k->pen.style) + src(k->pen.width) + src(k->pen.color) + u" pts=" +
                 src(k->x1) + src(k->y1) + src(k->x2) + src(k->y2);
            break;
          }
          case GF_OBJ_RECTANGLE: case GF_OBJ_ELLIPSE: case GF_OBJ_ROUNDRECTANGLE: {
            // The three shapes are read through the rectangle record, which relies on the round
            // rectangle sharing its leading fields.
            auto* k = (GFRectangleObject*)o;
            s += u" pen=" + src(k->pen.style) + src(k->pen.width) + src(k->pen.color) +
                 u" br=" + src(k->brush.hatch) + src(k->brush.color) + u" bg=" +
                 src(k->background.mode) + src(k->background.color);
            // Only the round rectangle has the ellipse fields, so the second cast must stay behind
            // this check.
            if (o->type == GF_OBJ_ROUNDRECTANGLE)
              s += u" el=" + src(((GFRoundRectangleObject*)o)->ellipse_height) +
                   src(((GFRoundRectangleObject*)o)->ellipse_width);
            break;
          }
          case GF_OBJ_GROUPBOX: {
            auto* k = (GFGroupBoxObject*)o;
            font(k->font);
            s += u" bg=" + src(k->background.mode) + src(k->background.color) + u" c=" +
                 src(k->color) + u" b=" + src(k->border) + u" t=" + src(k->text);
            break;
          }
          case GF_OBJ_REPORT: {
            auto* k = (GFReportObject*)o;
            s += u" b=" + src(k->border) + u" cr=" + (k->criteria ? k->criteria : u"") +
                 u" do=" + (k->data_object ? k->data_object : u"") + u" rid=" +
                 num(k->report_id) + u" rf=" + num(k->report_flags);
            // A missing argument list and an empty one dump alike: neither adds an "na=" entry.
            if (k->nest_arguments)
              for (int16_t i = 0; i < k->nest_arguments->count; i++)
                s += u" na=" + src(k->nest_arguments->items[i]);
            break;
          }
          case GF_OBJ_OLE: {
            auto* k = (GFOleObject*)o;
            // The client name is a plain string here, so null becomes empty and not "<null>" as it
            // does for attributes.
            s += u" b=" + src(k->border) + u" gb=" + src(k->group_by) + u" tg=" + src(k->target) +
                 u" n=" + num(k->activation) + num(k->display_type) + num(k->contents_allowed) +
                 num(k->link_update_options) + num(k->binary_index) + num(k->range) +
                 num(k->ole_flags) + num(k->ole_type) + u" cn=" +
                 (k->client_name ? k->client_name : u"");
            break;
          }
          case GF_OBJ_BUTTON: {
            auto* k = (GFButtonObject*)o;
            font(k->font);
            // Ten attributes follow "a=" in a fixed order; the flags get their own label.
            s += u" bg=" + src(k->background.mode) + src(k->background.color) + u" a=" +
                 src(k->color) + src(k->action) + src(k->border) + src(k->vtext_align) +
                 src(k->htext_align) + src(k->file_name) + src(k->text) +
                 src(k->transparent_color) + src(k->rotation) + src(k->page) + u" bf=" +
                 num(k->button_flags);
            break;
          }
          case GF_OBJ_TABLEBLOB: {
            auto* k = (GFTableBlobObject*)o;
            // Table and key clause are plain strings and may be null; the client name, unlike the
            // OLE object's, is an attribute and goes through src.
            s += std::u16string(u" tb=") + (k->table ? k->table : u"") + u"|" +
                 (k->key_clause ? k->key_clause : u"") + u"|" + src(k->template_name) + u"|" +
                 src(k->ole_class) + u"|" + src(k->client_name) + u"|" + src(k->border) +
                 u"|" + num(k->column_id);
            break;
          }
          case GF_OBJ_GRAPH: {
            auto* k = (GFGraphObject*)o;
            // The closing semicolon keeps one text block apart from the next.
            auto text = [&](const GFGraphTextAttrs& t) {
              for (auto* a : t.font) s += u"," + src(a);
              s += src(t.back_color) + src(t.text_color) + src(t.alignment) + src(t.format) +
                   src(t.autosize) + src(t.display_expression) + u";";
            };
            // An axis contributes its slots and then two text blocks, so the graph ends up with
            // nine: title, pie and legend, plus two for each of three axes.
            auto axis = [&](const GFGraphAxis& a) {
              for (auto* v : a.slots) s += u"," + src(v);
              text(a.text);
              text(a.label_text);
            };
            s += u" g=" + src(k->graph_type) + src(k->color) + src(k->back_color) +
                 src(k->shade_color) + src(k->series) + src(k->series_sort) + src(k->category) +
                 src(k->category_sort) + src(k->values) + src(k->title) + src(k->border) +
                 src(k->perspective) + src(k->rotation) + src(k->elevation) + src(k->depth) +
                 src(k->spacing) + src(k->overlap_percent) + src(k->legend) + num(k->range);
            text(k->title_text);
            text(k->pie_text);
            text(k->legend_text);
            axis(k->category_axis);
            axis(k->series_axis);
            axis(k->values_axis);
            break;
          }
          case GF_OBJ_CROSSTAB: {
            auto* k = (GFCrosstabObject*)o;
            s += u" ct=" + src(k->columns) + u"|" + src(k->rows) + u"|" + src(k->values) + u"|" +
                 (k->source_names ? k->source_names : u"") + u"|" + num(k->crosstab_only) +
                 num(k->dynamic);
            break;
          }
          // Other types are represented by the common fields alone.
          default:
            break;
        }
        s += u"\n";
        // Zero keeps the walk going; a non-zero answer would end the dump after this object.
        return 0;
      },
      0);
  return out;
}

}  // namespace objtest

#endif
