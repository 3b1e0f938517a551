/* fuzz_datastream.cpp - a libFuzzer target for the readers of saved rows: the first byte
 * picks the reader (0 to 5: a data stream into the primary, delete or filter buffer, with or
 * without row headers; 6 to 8: an originals stream of a buffer; 9: a change blob; 10 to 15:
 * the data streams of 0 to 5 read by a crosstab Gridform, whose source table the first
 * control's rows gave it; 128 to 143: the stream readers of 0 to 15 given a stream of
 * another kind, which hands out a few bytes a read; any other byte from 16: a change blob),
 * the rest is its input. A control of
 * every column type holding three rows reads it; each reader must refuse or take the bytes
 * without reading past them, every decimal it keeps must format, and the rows it keeps must
 * write again. Nothing may be left behind. */
#include <cstdio>
#include <cstdlib>

#include "data/data.h"
#include "store/store.h"
#include "support/trickle.h"
#include "syntax/syntax.h"

namespace {

/* One column of every type a stream carries. */
const char16_t kDefinition[] =
    u"release 9;\n"
    u"table(column=(type=char(20) name=t dbname=\"t\") column=(type=number name=n dbname=\"n\")\n"
    u" column=(type=date name=d dbname=\"d\") column=(type=datetime name=dt dbname=\"dt\")\n"
    u" column=(type=time name=tm dbname=\"tm\") column=(type=decimal(2) name=m dbname=\"m\")\n"
    u" column=(type=real name=r dbname=\"r\") column=(type=long name=l dbname=\"l\")\n"
    u" column=(type=ulong name=u dbname=\"u\") column=(type=blob name=b dbname=\"b\")\n"
    u" column=(type=timestamp name=ts dbname=\"ts\")\n"
    u" retrieve=\"select t, n, d, dt, tm, m, r, l, u, b, ts from x\" arguments=((\"a\", string)))\n";

/* A crosstab Gridform whose own table has one column: its source table comes from a
 * stream, of any columns. */
const char16_t kCrosstab[] =
    u"release 9;\ngridform(processing=4)\n"
    u"table(column=(type=char(20) name=t dbname=\"t\") retrieve=\"select t from x\")\n"
    u"crosstab(band=foreground columns=\"t\" rows=\"t\" values=\"count(t for crosstab)\")\n";

/* Formats every decimal the control holds, in each buffer and among the originals: a value
 * a reader took always fits the 64 units its text needs (a scale past 28 once wrote past a
 * formatter's buffer). */
void format_decimals(GFControl* control) {
  GFTable* table = control->table;
  auto format = [&](int column, GFItemSlot* slot) {
    void* value = gfItemGet(control->heap, table, column, slot);
    WCHAR text[64];
    if (value && vm_decimal_to_string(text, 64, (const VmDecimal*)value) < 0) {
      std::fprintf(stderr, "a decimal read does not format\n");
      std::abort();
    }
    gfItemRelease(control->heap, table, column, slot, value);
  };
  for (int kind : {GF_PRIMARY, GF_DELETE, GF_FILTER}) {
    GFRowBuffer* buffer = &table->buffers[kind];
    for (int32_t r = 0; r < buffer->count; r++) {
      GFRow* row = buffer->rows[r];
      for (int j = 1; j < table->column_count; j++) {
        if (table->columns[j].type != GF_TYPE_DECIMAL) continue;
        format(j, &row->slots[j]);
        if (row->header.old_values && row->header.old_values[j].kind() != GF_SLOT_UNCHANGED)
          format(j, &row->header.old_values[j]);
      }
    }
  }
}

/* The bytes as a stream of a memory storage. */
IStream* stream_of(IStorage* root, const uint8_t* data, size_t size) {
  IStream* stream = nullptr;
  if (!gfStgCreateStream(root, u"in", &stream)) std::abort();
  ULONG written = 0;
  if (size && (stream->lpVtbl->Write(stream, data, (ULONG)size, &written) < 0 || written != size)) std::abort();
  stream->lpVtbl->Release(stream);
  if (!gfOpenStream(root, u"in", &stream)) std::abort();
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  size_t heaps = vm_live_heaps();
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(kDefinition, error, nullptr);
  if (!control) std::abort();
  for (int32_t r = 0; r < 3; r++) {
    double n = r;
    if (gfRowStoreCopy(control, r, 2, &n)) std::abort();
  }
  int mode = data[0];
  const uint8_t* input = data + 1;
  size_t length = size - 1;
  bool trickle = mode >= 128 && mode < 144;
  if (trickle) mode -= 128;
  TrickleStream other(input, length);
  IStorage* root = nullptr;
  if (SXStgCreateMemory(nullptr, 0, 0, &root) != S_OK) std::abort();
  if (mode >= 10 && mode <= 15) {
    /* the crosstab takes the control's rows as its source rows, then reads the input */
    GFControl* crosstab = gfCompile(kCrosstab, error, nullptr);
    IStream* rows = nullptr;
    if (!crosstab || !gfStgCreateStream(root, u"rows", &rows)) std::abort();
    GFRowBuffer* b = &control->table->buffers[GF_PRIMARY];
    if (gfWriteDataStream(rows, nullptr, control, b->rows, b->count, nullptr, GF_PRIMARY)) std::abort();
    rows->lpVtbl->Release(rows);
    if (!gfOpenStream(root, u"rows", &rows) || gfReadDataStream(rows, crosstab, nullptr, nullptr, GF_PRIMARY))
      std::abort();
    rows->lpVtbl->Release(rows);
    gfFreeControl(control);
    control = crosstab;
    mode -= 10;
  }
  if (mode == 9 || mode >= 16) {
    (void)gfApplyChangesOf(control, input, (uint32_t)length);   /* any answer will do: faults are looked for */
  } else {
    IStream* stream = trickle ? other.stream() : stream_of(root, input, length);
    if (mode >= 6) {
      (void)gfReadOriginalValues(stream, control, mode - 6);
    } else {
      GFStoreState* state = gfStoreStateOf(control);
      if (mode >= 3) state->flags |= GF_SS_FULL_STATE;
      (void)gfReadDataStream(stream, control, nullptr, nullptr, mode % 3);
    }
    stream->lpVtbl->Release(stream);
  }
  root->lpVtbl->Release(root);
  format_decimals(control);
  /* what was kept writes again, every buffer with its originals */
  IStorage* out = nullptr;
  if (SXStgCreateMemory(nullptr, 0, 0, &out) != S_OK) std::abort();
  (void)gfWriteDataStreamsOf(out, control, 1);   /* what was kept is written as far as it goes */
  out->lpVtbl->Release(out);
  gfFreeControl(control);
  if (vm_live_heaps() != heaps) {
    std::fprintf(stderr, "a read left a heap behind\n");
    std::abort();
  }
  return 0;
}
