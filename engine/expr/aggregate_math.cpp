/* aggregate_math.cpp - arithmetic the aggregate members share: the variance of a run of
 * values by Welford's running mean (no cancellation when values are large and close) and
 * DISTINCT keys built so that different key lists never make the same text. */
#include <math.h>
#include <string.h>

#include "expr/eval_internal.h"

void gfVarianceAdd(GFVariance* v, double x) {
  v->count++;
  double delta = x - v->mean;
  v->mean += delta / (double)v->count;
  v->m2 += delta * (x - v->mean);
}

double gfVarianceResult(const GFVariance* v, int kind) {
  if (v->count == 0) return GF_NULL_NUMBER;
  if (v->count == 1) return 0;
  bool population = kind == GF_EK_STDEVP || kind == GF_EK_VARP;  /* STDEVP, VARP */
  double variance = v->m2 / (double)(population ? v->count : v->count - 1);
  if (kind == GF_EK_VAR || kind == GF_EK_VARP) return variance;
  return variance > 0 ? sqrt(variance) : 0;
}

WCHAR* gfDistinctKeyAppend(VM_HEAP heap, VM_GROUP group, WCHAR* key, const WCHAR* part) {
  WCHAR prefix[16];
  int32_t length = lstrlenW(part);
  int prefix_length = qx_snprintfW(prefix, 16, u"%ld:", (long)length);
  int32_t have = lstrlenW(key);
  size_t units = (size_t)have + (size_t)prefix_length + (size_t)length + 1;
  WCHAR* out = (WCHAR*)vm_mem_alloc(heap, units * sizeof(WCHAR), group);
  if (out) {
    memcpy(out, key ? key : u"", (size_t)have * sizeof(WCHAR));
    memcpy(out + have, prefix, (size_t)prefix_length * sizeof(WCHAR));
    memcpy(out + have + prefix_length, part, (size_t)length * sizeof(WCHAR));
    out[units - 1] = 0;
  }
  vm_mem_free(heap, key);
  return out;
}
