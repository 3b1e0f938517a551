/* fail_new.h - standard allocations made to fail on demand: a test program linked with
 * support/fail_new.cpp has the global operator new (and its array and no-throw forms)
 * replaced, counting every allocation; after fail_new_at(n) the n-th of them from now
 * throws std::bad_alloc (the no-throw forms answer NULL), once. 0 disarms. Blocks given and
 * not yet freed are counted too. A program has
 * one operator new: link the file only into programs that replace it nowhere else. */
#ifndef QX_TEST_SUPPORT_FAIL_NEW_H
#define QX_TEST_SUPPORT_FAIL_NEW_H

#include <cstddef>

void fail_new_at(size_t n);
size_t new_count();           /* standard allocations counted so far */
size_t failed_news();         /* allocations refused so far */
size_t live_news();           /* blocks allocated and not yet freed (a leak shows as growth) */

#endif
