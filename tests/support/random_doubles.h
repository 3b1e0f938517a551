/* random_doubles.h - two writers of a double's text held to the same text over many values:
 * 20,000 with few decimals, as data often has them, each beside a double of any bits at all
 * (NaNs, infinities, subnormals and every exponent). The values are the same in every run. */
#ifndef QX_TEST_SUPPORT_RANDOM_DOUBLES_H
#define QX_TEST_SUPPORT_RANDOM_DOUBLES_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

/* Fails at the first value whose text(value) is not reference(value); each takes a double
 * and answers something that compares with == (a std::string, say). */
template <class Text, class Reference>
void expect_same_text_for_random_doubles(Text text, Reference reference) {
  std::mt19937_64 random(57);
  std::uniform_int_distribution<int64_t> whole(-2000000000000000, 2000000000000000);
  std::uniform_int_distribution<int> decimals(0, 6), digits(1, 16);
  for (int i = 0; i < 20000; i++) {
    int64_t m = whole(random) % (int64_t)std::pow(10, digits(random));
    double v = (double)m / std::pow(10, decimals(random));   /* few decimals, often */
    ASSERT_EQ(text(v), reference(v)) << v;
    uint64_t bits = random();                                 /* and any double at all */
    double any;
    std::memcpy(&any, &bits, sizeof any);
    ASSERT_EQ(text(any), reference(any)) << any;
  }
}

#endif
