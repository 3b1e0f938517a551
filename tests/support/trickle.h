/* trickle.h - a stream of another kind than the storages' own, over bytes the caller keeps,
 * handing out at most seven bytes a read: a reader given it goes through its block, refilled
 * inside nearly every item. Shared by the tests and the fuzz targets. */
#ifndef QX_TESTS_SUPPORT_TRICKLE_H
#define QX_TESTS_SUPPORT_TRICKLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qxcom.h"

struct TrickleStream {
  IStream base{&kMethods};
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;

  TrickleStream(const uint8_t* data, size_t length) : bytes(data), size(length) {}
  TrickleStream(const TrickleStream&) = delete;
  TrickleStream& operator=(const TrickleStream&) = delete;
  IStream* stream() { return &base; }

  static HRESULT read(IStream* self, void* out, ULONG count, ULONG* got) {
    auto* t = reinterpret_cast<TrickleStream*>(self);
    size_t n = t->size - t->at;
    if (n > count) n = count;
    if (n > 7) n = 7;
    if (n) std::memcpy(out, t->bytes + t->at, n);
    t->at += n;
    *got = (ULONG)n;
    return S_OK;
  }
  static HRESULT stat(IStream* self, STATSTG* description, DWORD) {
    *description = STATSTG{};
    description->cbSize.LowPart = (DWORD)reinterpret_cast<TrickleStream*>(self)->size;
    return S_OK;
  }
  static ULONG keep(IStream*) { return 1; }  /* the caller owns it */
  static constexpr IStreamVtbl kMethods = [] {
    IStreamVtbl m{};
    m.AddRef = keep;
    m.Release = keep;
    m.Read = read;
    m.Stat = stat;
    return m;
  }();
};

#endif
