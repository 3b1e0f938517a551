/* test_filetime.cpp - file times to and from SYSTEMTIME: known instants both ways, the day of
 * the week, and the times that are refused. */
#include <gtest/gtest.h>

#include "qxcom.h"

namespace {

// The cast to DWORD keeps the low 32 bits, and the shift brings down the high 32.
FILETIME file_time(uint64_t ticks) { return FILETIME{(DWORD)ticks, (DWORD)(ticks >> 32)}; }

TEST(FileTime, KnownInstantsBothWays) {
  // Ticks are 100 ns units counted from 1601. The third case adds 951782400 seconds to the 1970
  // instant, which is midnight on 29 February 2000, and then 45296789 ms, which is 12:34:56.789.
  struct Case {
    uint64_t ticks;
    SYSTEMTIME time;   /* year, month, day of week, day, hour, minute, second, ms */
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {116444736000000000ull + 951782400ull * 10000000 + 45296789 * 10000ull, {2000, 2, 2, 29, 12, 34, 56, 789}},
      {126227807990000000ull, {2000, 12, 0, 31, 23, 59, 59, 0}},
  };
  for (const Case& c : cases) {
    SYSTEMTIME got{};
    FILETIME in = file_time(c.ticks);
    ASSERT_TRUE(FileTimeToSystemTime(&in, &got)) << c.ticks;
    // SYSTEMTIME is eight 16-bit fields without padding, so comparing bytes compares each field,
    // the day of the week included.
    EXPECT_EQ(memcmp(&got, &c.time, sizeof got), 0)
        << c.ticks << ": " << got.wYear << "-" << got.wMonth << "-" << got.wDay << " dow " << got.wDayOfWeek << " "
        << got.wHour << ":" << got.wMinute << ":" << got.wSecond << "." << got.wMilliseconds;
    FILETIME back{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &back));
    EXPECT_EQ((uint64_t)back.dwHighDateTime << 32 | back.dwLowDateTime, c.ticks);
  }
}

TEST(FileTime, RefusesWhatIsNoTime) {
  // Bit 63 makes the count negative when read as signed.
  FILETIME high = file_time(1ull << 63), out{};
  SYSTEMTIME t{};
  EXPECT_FALSE(FileTimeToSystemTime(&high, &t));
  EXPECT_FALSE(FileTimeToSystemTime(nullptr, &t));
  // Each entry breaks one limit: a year before 1601, 29 February in a common year, month 13, hour
  // 24, minute 60 and 1000 ms.
  SYSTEMTIME bad[] = {{1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},
                      {2000, 1, 0, 1, 24, 0, 0, 0}, {2000, 1, 0, 1, 0, 60, 0, 0}, {2000, 1, 0, 1, 0, 0, 0, 1000}};
  for (const SYSTEMTIME& b : bad) EXPECT_FALSE(SystemTimeToFileTime(&b, &out)) << b.wYear << "-" << b.wMonth;
}

}  // namespace
