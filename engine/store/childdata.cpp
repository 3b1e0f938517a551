/* childdata.cpp - the rows of child controls saved with their parent's: the drop-down
 * Gridform behind a column's edit style and the nested-report instances bound to the
 * parent's rows. Each child's rows are a whole data stream in the storage the parent's
 * writer is given for children ("neststg" ...), named by the child's place in the parent;
 * every descendant of one parent shares that storage. Here are the names, the writers and
 * readers the parent's data stream calls, and the two loaders of one child on demand. */
#include <string>

#include "data/data.h"
#include "data/reports.h"
#include "edit/editor.h"
#include "model/model.h"
#include "store/store.h"
#include "view/view.h"

namespace {

template <typename T>
void release(T*& element) {
  if (element) element->lpVtbl->Release(element);
  element = nullptr;
}

bool is_nested(const GFControl* control) {
  return (control->flags_b & GF_FB_NESTED_CHILD) && control->nested;
}

/* The outermost control above a nested child (the control itself otherwise). */
GFControl* top_of(GFControl* control) {
  return is_nested(control) && control->nested->top ? control->nested->top : control;
}

std::u16string number(long value) {
  WCHAR text[24];
  qx_snprintfW(text, 24, u"%ld", value);
  return text;
}

/* The stream name of a drop-down child of control's column object: "dataddgf_" depth,
 * column, row in the detail band, and the row path of a nested parent. */
std::u16string dropdown_name(GFControl* control, const GFColumnObject* object) {
  bool nested = is_nested(control);
  std::u16string name = u"dataddgf_" + number(nested ? gfNestedDepth(control, 0) : 0) + u"_" +
                        number(object->column_id) + u"_" + number(object->row_in_detail);
  std::u16string rows = nested ? gfNestedRowPath(control) : std::u16string();
  return rows.empty() ? name : name + u"_" + rows;
}

/* The drop-down Gridform child behind a column object of a control with a window; NULL
 * when the object has no such child. */
GFControl* dropdown_child(GFControl* control, const GFColumnObject* object) {
  if (gfEditCode(object->edit_style) != GF_EDIT_DDGF) return nullptr;
  GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
  return slot && slot->list && IsWindow(slot->list) ? gfWindowControl(slot->list) : nullptr;
}

/* Reads a child's saved stream into its primary buffer in place of the rows it held. The
 * reader's answer, or GF_FAILED with nothing read when an operation running holds the
 * child's rows (the saved rows would join them, not replace them). */
int read_child(IStream* stream, GFControl* child, IStorage* children) {
  if (gfResetRows(child) < 0) return GF_FAILED;
  return gfReadDataStream(stream, child, children, children, GF_PRIMARY);
}

/* ---- The walks over column objects ------------------------------------------------------- */

/* Writes the stream of one drop-down child into the children storage: 1 stops the walk
 * (the stream could not be made or written). */
int write_dropdown(GFControl* control, GFObject* object, void* data) {
  auto* children = static_cast<IStorage*>(data);
  auto* column = static_cast<GFColumnObject*>(object);
  GFControl* child = dropdown_child(control, column);
  if (!child || !child->table) return 0;
  IStream* stream = nullptr;
  if (!gfStgCreateStream(children, dropdown_name(control, column).c_str(), &stream)) return 1;
  GFRowBuffer* b = &child->table->buffers[GF_PRIMARY];
  int answer = gfWriteDataStream(stream, children, child, b->rows, b->count, nullptr, GF_PRIMARY);
  release(stream);
  return answer ? 1 : 0;
}

/* Reads the stream of one drop-down child: 1 stops the walk (a stream that does not read).
 * A child saved without its stream keeps its rows. */
int read_dropdown(GFControl* control, GFObject* object, void* data) {
  auto* children = static_cast<IStorage*>(data);
  auto* column = static_cast<GFColumnObject*>(object);
  GFControl* child = dropdown_child(control, column);
  IStream* stream = nullptr;
  if (!child || !child->table || !gfOpenSavedStream(children, dropdown_name(control, column), &stream)) return 0;
  int answer = read_child(stream, child, children);
  release(stream);
  return answer ? 1 : 0;
}

/* ---- Nested instances -------------------------------------------------------------------- */

/* The stream name of a nested instance: "datanest_" (1 + the parent row's position), the
 * band code, the child's object path and the row path of a nested parent. */
std::u16string nested_name(const WCHAR* prefix, GFControl* parent, GFControl* child, int32_t row, int band) {
  std::u16string name = prefix + number(row + 1) + u"_" + number(band);
  std::u16string objects = gfNestedObjectPath(child);
  std::u16string rows = is_nested(parent) ? gfNestedRowPath(parent) : std::u16string();
  if (!objects.empty()) name += u"_" + objects;
  if (!rows.empty()) name += u"_" + rows;
  return name;
}

/* Gives every row of the control the instances of its detail-band reports, retrieving
 * (or loading) their rows: a child that no layout has shown yet is saved all the same. */
int make_detail_instances(GFControl* control, GFObject* object, void* data) {
  auto* report = static_cast<GFReportObject*>(object);
  if (report->data_object && gfNestedBandCode(control, object) == GF_NB_DETAIL)
    gfCreateNestedInstance(control, report, *static_cast<int32_t*>(data), 1);
  return 0;
}

/* Loads the saved rows of a nested instance's bound child for the parent row, when the
 * top control holds saved nested data: 1 done (no retrieve), 0 none held. */
int load_saved_nested(GFControl* parent, GFControl* child, int32_t row, int band) {
  GFStoreState* state = top_of(parent)->store;
  if (!state || !state->nest_storage) return 0;
  /* the saved rows stand in for the retrieve whatever the read answers: a row saved without
     a stream shows no rows, a stream that does not read the rows read before the fault, and
     rows an operation holds stay as it has them; the layout has no caller to answer */
  (void)gfLoadNestedData(state->nest_storage, parent, child, row, band);
  return 1;
}

/* Loads the saved rows of a drop-down child when its parent (or the top above a nested
 * parent) was loaded from a storage. */
void load_saved_dropdown(GFControl* control, GFControl* child, GFColumnObject* object) {
  GFStoreState* state = top_of(control)->store;
  /* read as the child's editor is made, for no caller: a child without saved rows, or whose
     stream does not read, shows what it holds */
  if (state && state->data_root) (void)gfLoadDropDownData(state->data_root, control, child, object);
}

/* A top control that retrieved afresh keeps no saved child rows. */
void forget_saved(GFControl* control) {
  if (GFStoreState* state = control->store) {
    release(state->nest_storage);
    release(state->data_root);
  }
}

}  // namespace

void gfInstallSavedChildSeam(void) {
  GFSavedChildSeam seam{load_saved_nested, load_saved_dropdown, forget_saved};
  gfSetSavedChildSeam(&seam);
}

std::u16string gfStripUnderscores(const std::u16string& name) {
  std::u16string out;
  for (char16_t c : name)
    if (c != u'_') out += c;
  return out;
}

int gfOpenSavedStream(IStorage* storage, const std::u16string& name, IStream** stream) {
  return gfOpenStream(storage, name.c_str(), stream) ||
         gfOpenStream(storage, (name.substr(0, 8) + gfStripUnderscores(name.substr(8))).c_str(), stream);
}

std::u16string gfNestedObjectPath(GFControl* control) {
  std::u16string path;
  for (GFControl* c = control; c && is_nested(c); c = c->nested->parent) {
    long id = c->nested->report ? c->nested->report->report_id : 0;
    path += (path.empty() ? u"" : u"_") + number(id);
  }
  return path;
}

std::u16string gfNestedRowPath(GFControl* control) {
  std::u16string path;
  for (GFControl* c = control; c && is_nested(c); c = c->nested->parent)
    path += (path.empty() ? u"" : u"_") + number((long)c->nested->bound_row + 1);
  return path;
}

int gfWriteDropdownData(GFControl* control, IStorage* children) {
  if (!children) return 0;
  return gfForEachObject(control, children, write_dropdown, GF_OBJ_COLUMN) ? GF_STORAGE_FAILED : 0;
}

int gfReadDropdownData(GFControl* control, IStorage* children) {
  if (!children) return 0;
  return gfForEachObject(control, children, read_dropdown, GF_OBJ_COLUMN) ? GF_STORAGE_FAILED : 0;
}

void gfMakeNestedInstances(GFControl* control, int32_t row) {
  gfForEachObject(control, &row, make_detail_instances, GF_OBJ_REPORT);
}

int gfWriteNestedData(IStorage* children, GFControl* parent, int32_t row) {
  if (!children) return 0;
  for (int band = GF_NB_DETAIL; band <= GF_NB_FOREGROUND; band++) {
    GFNestedList* list = nullptr;
    if (!gfNestedRowSlots(parent, band, row, &list, 0) || !list) continue;
    for (int32_t k = 0; k < list->count; k++) {
      GFNestedInstance* inst = list->items[k];
      GFControl* child = inst && inst->child ? gfBindNested(parent, k, row, band) : nullptr;
      if (!child) continue;
      IStream* stream = nullptr;
      int answer = GF_STORAGE_FAILED;
      if (gfStgCreateStream(children, nested_name(u"datanest_", parent, child, row, band).c_str(), &stream)) {
        std::u16string crosstab = nested_name(u"crossnest_", parent, child, row, band);
        GFRowBuffer* b = &child->table->buffers[GF_PRIMARY];
        answer = gfWriteDataStream(stream, children, child, b->rows, b->count, crosstab.c_str(), GF_PRIMARY);
      }
      release(stream);
      gfUnbindNested(child);
      if (answer) return answer;
    }
  }
  return 0;
}

int gfLoadNestedData(IStorage* storage, GFControl* parent, GFControl* child, int32_t row, int band) {
  IStream* stream = nullptr;
  int answer = GF_STORAGE_FAILED;
  if (gfOpenSavedStream(storage, nested_name(u"datanest_", parent, child, row, band), &stream)) {
    answer = read_child(stream, child, storage);
    release(stream);
  }
  if (answer == GF_FAILED) return answer;   /* the rows held are left as the operation has them */
  gfRebuildAfterRows(child);
  return answer;
}

int gfLoadDropDownData(IStorage* storage, GFControl* control, GFControl* child, GFColumnObject* object) {
  IStorage* nest = nullptr;
  IStream* stream = nullptr;
  if (!child || !child->table || !gfOpenSubStorage(storage, u"neststg", &nest)) return 0;
  int answer = 0;
  if (gfOpenSavedStream(nest, dropdown_name(control, object), &stream)) answer = read_child(stream, child, nest) ? GF_STORAGE_FAILED : 1;
  if (answer == 1) gfRebuildAfterRows(child);
  release(stream);
  release(nest);
  return answer;
}
