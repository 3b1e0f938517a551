/* text_export.cpp - the text export: what a Gridform shows, band by band and row by row in the
 * order of the export walk, written as lines of quoted cells. The objects are measured on a
 * grid of 8 by 6 units per inch; the text column rule turns their horizontal positions into
 * columns, and each band's cell matrix into lines. */
#include <sys/stat.h>

#include <new>
#include <string>

#include "data/records.h"
#include "edit/edit.h"
#include "html/html.h"
#include "html/tabletarget.h"
#include "model/codes.h"
#include "model/events.h"
#include "model/public.h"
#include "model/objects.h"
#include "model/output.h"
#include "qxce.h"
#include "view/layout.h"
#include "view/painters.h"
#include "view/view.h"

namespace {

const int16_t kTextXres = 8;              /* grid units per inch across */
const int16_t kTextYres = 6;              /* and down */

class CGF_AsciiTarget;

/* One band laid out as lines of cells. */
class CGF_TextTableLayout : public CGF_BandRenderer {
 public:
  CGF_TextTableLayout(CGF_AsciiTarget* target, GFBand* band);
  ~CGF_TextTableLayout() override { gfHtmlCellGridFree(&grid_); }
  void RenderRows(int32_t row, int frame, int32_t end_row) override;

 private:
  CGF_AsciiTarget* target_;
  GFBand* band_;
  std::vector<GFHtmlLayoutEntry*> entries_;   /* the band's objects that have a text column */
  GFHtmlCellGrid grid_{};
  int32_t highest_ = -1;                  /* highest column that received an object */
};

class CGF_AsciiTarget : public CGF_HtmlRenderTarget {
 public:
  CGF_AsciiTarget(const WCHAR* separator, const WCHAR* quote, const WCHAR* line_end, QxOutput* file)
      : separator_(separator), quote_(quote), line_end_(line_end), file_(file) {
    layout_.control = nullptr;
    gfGrowArrayInit(&layout_.entries, sizeof(GFHtmlLayoutEntry), nullptr, 0);
    layout_.first_filter = layout_.last_filter = -1;
    layout_.xres = kTextXres;
    layout_.yres = kTextYres;
    gfWideBufInit(&line_, nullptr);
  }
  ~CGF_AsciiTarget() override {
    gfWideBufFree(&line_);
    gfHtmlTableLayoutFree(&layout_);
  }

  /* a label Gridform's labels go across and down as its window shows them */
  void Attach(GFControl* control, void*) override {
    control_ = control;
    gfLabelEnsureReplicas(control);
  }
  void GetRowRange(int32_t* first, int32_t* end, int32_t* step) override {
    *first = 0;
    *end = control_->table ? control_->table->buffers[GF_PRIMARY].count : 0;
    *step = control_->rows_per_detail > 1 ? control_->rows_per_detail : 1;
  }
  void Begin() override {
    if (!gfHtmlCollectEntries(&layout_, control_, 0)) {
      failed_ = 1;
      return;
    }
    ComputeColumns();
  }
  void BeginRow(int32_t, int) override {}
  void EndRow(int32_t, int) override {}
  void WriteRegionEvents(void*) override {}
  void WriteBand(GFBand* band, int32_t row, int frame) override {
    CGF_TextTableLayout renderer(this, band);
    renderer.RenderRows(row, frame, GF_EXPORT_NO_ROW_LIMIT);
  }
  CGF_BandRenderer* NewBandRenderer(GFBand* band) override { return new (std::nothrow) CGF_TextTableLayout(this, band); }
  void Finish(void*) override {
    if (!failed_) Flush();
  }

  /* The text column rule over the objects visible on the first row with a width; the
     others keep first column -1 and get no cell. */
  void ComputeColumns() {
    std::vector<GFHtmlLayoutEntry*> detail, others;
    for (int32_t i = 0; i < layout_.entries.count; i++) {
      GFHtmlLayoutEntry* e = gfGrowArrayGet<GFHtmlLayoutEntry>(&layout_.entries, i);
      e->first_column = e->end_column = -1;
      if (e->right - e->left <= 0 || !gfObjectVisible(control_, e->object, 0)) continue;
      if (!gfHtmlExported(&layout_, e->object)) continue;
      (e->object->band == control_->detail_band ? detail : others).push_back(e);
    }
    /* a width of 0 was measured as 1: take it from the attribute itself */
    auto has_width = [&](const GFHtmlLayoutEntry* e) { return gfObjectWidth(control_, e->object) != 0; };
    std::erase_if(detail, [&](auto* e) { return !has_width(e); });
    std::erase_if(others, [&](auto* e) { return !has_width(e); });
    columns_ = gfTextColumnRule(detail.data(), (int32_t)detail.size(), others.data(), (int32_t)others.size());
  }

  /* Appends a value with every CR, LF, CR LF and LF CR as one blank. */
  void WriteValue(const WCHAR* text, size_t n) {
    size_t from = 0;                     /* the runs between line breaks go whole */
    for (size_t i = 0; i < n; i++) {
      WCHAR c = text[i];
      if (c != u'\r' && c != u'\n') continue;
      gfWideBufPut(&line_, text + from, (int32_t)(i - from));
      if (i + 1 < n && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c) i++;
      gfWideBufAppendChar(&line_, u' ');
      from = i + 1;
    }
    gfWideBufPut(&line_, text + from, (int32_t)(n - from));
  }
  void WriteCell(const std::u16string& text) {
    gfWideBufAppendText(&line_, quote_);
    WriteValue(text.data(), text.size());
    gfWideBufAppendText(&line_, quote_);
    gfWideBufAppendText(&line_, separator_);
  }
  /* Ends the line; the lines go to the file as UTF-16 code units in blocks of about 32,768
     characters (a write per line would cost a system call each). A failed write (or a line
     that found no memory) fails the export and nothing more is written. */
  bool EndLine() {
    gfWideBufAppendText(&line_, line_end_);
    return line_.length < kBlock ? !(failed_ |= line_.failed) : Flush();
  }
  bool Flush() {
    if (line_.failed || (line_.length > 0 && !qx_output_write(file_, line_.text, (size_t)line_.length * sizeof(WCHAR))))
      failed_ = 1;
    line_.length = 0;
    if (line_.text) line_.text[0] = 0;
    return !failed_;
  }
  static const int32_t kBlock = 32768;

  GFControl* control_ = nullptr;
  GFHtmlTableLayout layout_;
  int32_t columns_ = 0;
  int failed_ = 0;
  std::u16string item_buffer_;           /* room for the column texts, reused */

 private:
  const WCHAR* separator_;
  const WCHAR* quote_;
  const WCHAR* line_end_;
  QxOutput* file_;
  GFWideText line_;
};

CGF_TextTableLayout::CGF_TextTableLayout(CGF_AsciiTarget* target, GFBand* band) : target_(target), band_(band) {
  if (target->failed_ || !band->first || band->height <= 1) return;
  for (GFHtmlLayoutEntry* e : gfHtmlBandEntries(&target->layout_, band))
    if (e->first_column >= 0) entries_.push_back(e);
  int32_t rows = gfHtmlComputeRows(entries_.data(), (int32_t)entries_.size());
  bool made;
  if (target->control_->processing == GF_STYLE_LABEL) {
    made = gfHtmlFillCells(&grid_, rows, target->columns_, entries_.data(), (int32_t)entries_.size());
    highest_ = target->columns_ - 1;
  } else {
    made = gfTextFillCells(&grid_, rows, target->columns_, entries_.data(), (int32_t)entries_.size(), &highest_);
  }
  if (!made) {
    target->failed_ = 1;
    grid_.rows = 0;
  }
}

/* The text the cell of object shows on row; false when memory ran out. buffer is the
   column texts' room, kept from cell to cell and grown until a text fits. */
bool cell_text(GFControl* control, GFObject* object, int32_t row, std::u16string* out, std::u16string* buffer) {
  out->clear();
  try {
    if (object->type == GF_OBJ_COLUMN) {
      int id = ((GFColumnObject*)object)->column_id;
      GFColumnObject* column = (GFColumnObject*)object;
      if (buffer->size() < 4096) buffer->resize(4096);
      for (;;) {
        const int32_t size = (int32_t)buffer->size();
        /* an edit mask shows its value under the mask, as the window shows it */
        if ((column->edit_style & 0xFFu) == GF_EDIT_MASK) gfHtmlColumnText(control, column, row, buffer->data(), size);
        else gfItemDisplayText(control, buffer->data(), size, row, id);
        size_t n = std::char_traits<char16_t>::length(buffer->data());
        if ((int32_t)n < size - 1 || size >= (1 << 26)) {
          out->assign(buffer->data(), n);
          return true;
        }
        buffer->resize((size_t)size * 4);
      }
    }
    if (object->type == GF_OBJ_BUTTON) {
      GFEvalContext ctx = gfEvalRow(control, row);
      const WCHAR* text = gfEvalStringAttr(&ctx, ((GFButtonObject*)object)->text);
      if (text) out->assign(text);
      return true;
    }
    if (WCHAR* text = gfObjectText(control, object, row)) {
      out->assign(text);
      vm_mem_free(control->heap, text);
    }
    return true;
  } catch (const GFUnwind&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void CGF_TextTableLayout::RenderRows(int32_t row, int frame, int32_t end_row) {
  if (grid_.rows <= 0 || target_->failed_) return;
  GFControl* control = target_->control_;
  std::u16string text;
  for (int32_t r = 0; r < grid_.rows; r++) {
    for (int32_t c = 0; c <= highest_; c++) {
      int32_t cell = gfHtmlCell(&grid_, r, c);
      if (cell > 0 && cell <= (int32_t)entries_.size() && cell != GF_CELL_SPAN_LEFT && cell != GF_CELL_SPAN_ABOVE) {
        GFObject* object = entries_[(size_t)cell - 1]->object;
        int32_t at = row + gfReplicaOffset(object);
        if (at >= end_row) continue;     /* a copy past the last row of the range */
        if (!cell_text(control, object, at, &text, &target_->item_buffer_)) {
          target_->failed_ = 1;
          return;
        }
        target_->WriteCell(text);
      } else if (frame) {
        target_->WriteCell(u"");
      }
    }
    if (!target_->EndLine()) return;
  }
}

/* Whether name may be written: absent, or a plain file (not a folder, device, pipe or link). */
bool writable_name(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return true;
  return S_ISREG(st.st_mode);
}

}  // namespace

int gfSaveAsAsciiOf(GFControl* control, const WCHAR* name, const WCHAR* separator, const WCHAR* quote,
                    const WCHAR* line_end) {
  if (!control || !name || !*name || !separator || !quote || !line_end) return GF_BAD_ARGUMENT;
  int n = qx_utf16_to_utf8(name, nullptr, 0);
  if (n < 0) return GF_FAILED;
  std::string path((size_t)n + 1, '\0');
  qx_utf16_to_utf8(name, path.data(), n + 1);
  path.resize((size_t)n);
  if (!writable_name(path.c_str())) return GF_FAILED;
  QxOutput* file = qx_output_open(path.c_str(), nullptr);
  if (!file) return GF_FAILED;
  GFOutput text = gfOutputAs(control, GF_TARGET_TEXT);   /* the rows are one page */
  GFOutputScope saving(control, &text);
  int failed;
  /* all or nothing: a text or format that found no memory would read as null and leave the
     file without it, so any allocation that failed fails the export */
  size_t failures = vm_failed_allocations();
  try {                                   /* a failure deep in the walk unwinds to here */
    CGF_AsciiTarget target(separator, quote, line_end, file);
    GFExportWalk walk;
    gfExportWalkInit(&walk, &target, control);
    gfExportWalk(&walk, nullptr, control);
    gfExportWalkDone(&walk);
    failed = target.failed_ || vm_failed_allocations() != failures;
  } catch (const GFUnwind& failure) {
    if (failure.code == GF_UNWIND_DESTROYED) {   /* the control is gone: nothing of it is touched */
      qx_output_discard(file);
      throw;
    }
    failed = 1;
  } catch (const std::bad_alloc&) {
    failed = 1;
  }
  int answer;
  if (failed) {
    qx_output_discard(file);
    answer = -1;
  } else {
    answer = qx_output_commit(file) ? 1 : -1;
  }
  return answer;
}

int gfSaveAsAscii(HWND window, const WCHAR* name, const WCHAR* separator, const WCHAR* quote, const WCHAR* line_end) {
  GFControl* control = window && IsWindow(window) ? gfWindowControl(window) : nullptr;
  if (!control) return GF_BAD_ARGUMENT;
  return gfSaveAsAsciiOf(control, name, separator, quote, line_end);
}
