/* test_messages.cpp - the engine's numbered messages: the constant message table (its order,
 * its number range and the exact texts that users see). */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/message_table.h"
#include "support/text.h"

namespace {

/* The table's text for number id by binary search, nullptr when the table has no such entry. */
const char16_t* findMessage(UINT id) {
  int lo = 0, hi = gfMessageTableCount - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (gfMessageTable[mid].id == id) return gfMessageTable[mid].text;
    if (gfMessageTable[mid].id < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

}  // namespace

TEST(MessageTable, SortedUniqueAndWithinRange) {
  ASSERT_GT(gfMessageTableCount, 0);
  for (int i = 0; i < gfMessageTableCount; ++i) {
    SCOPED_TRACE(gfMessageTable[i].id);
    uint32_t id = gfMessageTable[i].id;   /* the print dialog's texts, then the engine's */
    EXPECT_TRUE((id >= 5430u && id <= 5438u) || (id >= 14001u && id <= 14276u));
    if (i > 0) {
      EXPECT_LT(gfMessageTable[i - 1].id, gfMessageTable[i].id);  // sorted, no repeat
    }
  }
}

/* Every text is present; the loader copies at most 100 characters, so all texts that go through
 * it must fit. The export filter 14271 is read by the file dialog with a larger buffer. */
TEST(MessageTable, TextsPresentAndFitTheLoader) {
  for (int i = 0; i < gfMessageTableCount; ++i) {
    SCOPED_TRACE(gfMessageTable[i].id);
    ASSERT_NE(gfMessageTable[i].text, nullptr);
    std::u16string_view text(gfMessageTable[i].text);
    EXPECT_FALSE(text.empty());
    if (gfMessageTable[i].id != 14271) {
      EXPECT_LE(text.size(), 100u) << narrow(text.data());
    }
  }
}

/* Texts users see, character for character: double blanks, punctuation, placeholders and
 * control characters included. A null text means the number must have no entry. */
TEST(MessageTable, TextsWordForWord) {
  struct Case {
    UINT id;
    const char16_t* text;
  };
  static const Case cases[] = {
      {14001, u"Out of Memory!"},
      {14008, u"Expression is not valid."},
      {14033, u"One or more values for '%s' must be provided.  Only equality (=) is allowed."},
      {14050, u"Cannot connect!\r\n\r\n%s"},
      {14058, u"%s\n\n%s"},
      {14085, u"Expecting %d retrieval arguments but got %d."},
      {14092, u"Cannot generate Gridform with more than %s columns."},
      {14093, u"Line %d  Column %d: incorrect syntax."},
      {14095, u"Item validation error on IMPORT.  Continue IMPORT?"},
      {14104, u"Gridform syntax has incorrect release number."},
      {14130, u"Gridform Error"},
      {14132, u"Database Error"},
      {14145, u"Gridform Error"},
      {14149, u"Preparing page %ld of %ld.  Copy %ld."},
      {14151, u"Tab separated file(.txt)\t*.txt\tComma separated file(.csv)\t*.csv\t"},
      {14269, u"(not sorted)"},
      {14270, u"error"},
      {14271,
       u"CSV|*.csv|CSV with headers|*.csv|DIF|*.dif|Excel|*.xls|Excel with headers|*.xls|"
       u"Excel5|*.xls|Excel5 with headers|*.xls|HTML Table|*.html|SQL|*.sql|Text|*.txt|"
       u"Text with headers|*.txt|"},
      {14275, u"Transaction not connected"},
      {14002, nullptr},  // numbers without a text stay missing
      {14274, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const char16_t* found = findMessage(c.id);
    if (!c.text) {
      EXPECT_EQ(found, nullptr) << narrow(found);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::u16string_view(found), std::u16string_view(c.text))
        << narrow(found) << " != " << narrow(c.text);
  }
}
