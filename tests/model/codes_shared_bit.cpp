/* codes_shared_bit.cpp - compiled, not run: a flag list with two names on one bit must be
 * refused by codes.h's check, and the same list with the second name marked as an alias must
 * compile. CMake compiles it once with QX_SHARED_BIT (expecting the refusal) and once
 * without. */
#include "model/codes.h"

#ifdef QX_SHARED_BIT
#define TEST_FLAGS(F, A) \
  F(TEST_ONE, 0x1u) \
  F(TEST_TWO, 0x2u) \
  F(TEST_ALSO_ONE, 0x1u)
#else
#define TEST_FLAGS(F, A) \
  F(TEST_ONE, 0x1u) \
  F(TEST_TWO, 0x2u) \
  A(TEST_ALSO_ONE, TEST_ONE)
#endif
GF_CODE_FLAGS(TEST_FLAGS)

static_assert(TEST_ALSO_ONE == TEST_ONE);
