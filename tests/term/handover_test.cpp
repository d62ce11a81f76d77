/*
 * Bytes handed over append in call order and one take empties them, so the test first drains
 * leftovers.
 */
#include "term/handover.h"

#include <gtest/gtest.h>

namespace {

TEST(HandOver, NextReaderTakesBytesInTypedOrderOnce) {
  (void)term::TakeHandedOver();
  term::HandOver("ab");
  term::HandOver("\r\n");
  EXPECT_EQ(term::TakeHandedOver(), "ab\r\n");
  EXPECT_EQ(term::TakeHandedOver(), "");
}

}  // namespace
