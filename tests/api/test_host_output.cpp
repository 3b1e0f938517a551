/* test_host_output.cpp - the host's own writing of numbers: the general form written without
 * the display formatter must be the formatter's text for every kind of double (whole, few
 * decimals, exponent form, boundaries of the fast path, signs, zero, NaN and infinities). */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "api/host_support.h"
#include "support/text.h"

namespace {

/* The "[general]" text of the display formatter. */
std::string formatter_text(double value) {
  WCHAR format[64], out[256];
  EXPECT_EQ(vm_format_compile_number(format, u"[general]", 64), VM_FORMAT_OK);
  vm_format_number(out, 256, format, value, 0);
  return narrow(out);
}

std::string host_text(double value) {
  char text[40];
  return std::string(text, gfHostWriteGeneralNumber(text, value));
}

TEST(HostGeneralNumber, WritesWhatTheFormatterWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -0.0, 1, -1, 7, 10, 100, 1000, 10000, 100000, 120000, 1e6, 1234567,
                           1e14, 999999999999999, 1e15, 1e16, 123456789012345678.0, 0.25, -0.25,
                           0.5, 0.1, 0.2, 0.3, 1.5, 12.75, 1234.5678, 0.001, 0.0001, 0.00012,
                           0.00001, 1e-7, 1.0 / 3, 2.0 / 3, 1e300, -1e-300, 3.14159, 99999.9999,
                           4503599627370497.0, 9007199254740993.0, 1e21, 1.5e22, 123000, 1.2e5,
                           inf, -inf, std::nan("")};
  for (double v : values) EXPECT_EQ(host_text(v), formatter_text(v)) << v;
}

TEST(HostGeneralNumber, AgreesOverManyValues) {
  std::mt19937_64 random(57);
  std::uniform_int_distribution<int64_t> whole(-2000000000000000, 2000000000000000);
  std::uniform_int_distribution<int> decimals(0, 6), digits(1, 16);
  for (int i = 0; i < 20000; i++) {
    int64_t m = whole(random) % (int64_t)std::pow(10, digits(random));
    double v = (double)m / std::pow(10, decimals(random));   /* few decimals, often */
    ASSERT_EQ(host_text(v), formatter_text(v)) << v;
    uint64_t bits = random();                                 /* and any double at all */
    double any;
    memcpy(&any, &bits, sizeof any);
    ASSERT_EQ(host_text(any), formatter_text(any)) << any;
  }
}

}  // namespace
