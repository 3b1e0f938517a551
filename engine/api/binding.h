/* binding.h - what every script binding GF_<method> shares: reading `this` and resolving
 * its window, the column argument given by name or number, the null bit of the result and
 * the guard at the binding's C boundary. Only the bindings' own files include it. */
#ifndef GF_API_BINDING_H
#define GF_API_BINDING_H

#include "model/events.h"
#include "qxgfe25.h"

/*
** One run of a binding. Making it names the method in the call record (for runtime errors
** and fault reports), reads `this` and resolves its window: window is NULL when `this` is
** null or no Gridform. The arguments are then read in declaration order through the call
** (vm_arg_*), the column argument with column(). null() is the OR of the null flags read so
** far; skip() says the work is not done (a null read, or no window) and the binding answers
** its failure value.
*/
struct GFBinding {
  GFBinding(VmCall* call, int32_t count, const char* method);

  /* Whether the optional argument n (1-based, `this` not counted) was given. */
  bool has(int n) const { return count >= n; }
  bool null() const { return (call->nulls & 1) != 0; }
  bool skip() const { return null() || !window; }
  /* Reads the column argument: a text is a column or computed-field name (one that names
   * nothing raises 20506), any other value a number taken as it is. False with the null flag
   * set when it cannot be resolved (null, no window, unknown name): the binding then reads no
   * further argument. */
  bool column(int16_t* out);

  /* The result "integer 1 or -1": -1 when r is negative. */
  void one_or_minus(intptr_t r) { vm_return_int(call, r < 0 ? -1 : 1, null()); }
  /* A private message to the window through gfSendMessage. */
  LRESULT send(UINT message, WPARAM wp = 0, LPARAM lp = 0) const;

  VmCall* call;
  int32_t count;                          /* arguments given, `this` not counted */
  VmObject* self;
  HWND window;                            /* the Gridform window of `this`, or NULL */
  GFControl* control;                     /* its control, or NULL */
};

/* Runs a binding's work and answers 1 (0 when the work refused the call). An engine error
 * that unwinds out of the work leaves the result it had set; it never crosses the C
 * boundary. */
template <class Work>
int gfBindingRun(Work work) {
  try {
    return work();
  } catch (const GFUnwind&) {
    return 1;
  }
}

/* Answers a text the entry read into a buffer of length + 1 characters (read(buffer, max)
 * answers < 0 on failure) as a string copied into the call heap under the return group:
 * empty when length is not positive or the read fails. max stays within limit. */
template <class Read>
void gfBindingReturnText(GFBinding& b, int length, int limit, Read read) {
  VmCall* call = b.call;
  WCHAR* text = length > 0 && length < 32767
                    ? (WCHAR*)vm_mem_alloc(call->heap, sizeof(WCHAR) * (size_t)(length + 1), 0) : nullptr;
  if (text) {
    if (read(text, (int16_t)(length + 1 < limit ? length + 1 : limit)) < 0) text[0] = 0;
    text[length] = 0;
  }
  vm_return_string(call, text, b.null(), 1);
  vm_mem_free(call->heap, text);
}

/* A column type readable by the number getters: number, decimal, real, long, ulong. */
bool gfBindingNumberType(int type);

#endif
