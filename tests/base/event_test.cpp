#include "base/event.h"

#include <poll.h>

#include <gtest/gtest.h>

namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// Raised any number of times, an event is taken once; taking it makes the
// descriptor quiet again, and a take of a quiet event says no at once.
TEST(Event, RaisesAreTakenOnceAndTheDescriptorGoesQuiet) {
  const base::UniqueFd event = base::NewEvent();
  ASSERT_TRUE(event.valid());
  EXPECT_FALSE(readable(event.get()));
  EXPECT_FALSE(base::TakeEvent(event.get()));  // never blocks
  base::RaiseEvent(event.get());
  base::RaiseEvent(event.get());
  EXPECT_TRUE(readable(event.get()));
  EXPECT_TRUE(base::TakeEvent(event.get()));
  EXPECT_FALSE(readable(event.get()));
  EXPECT_FALSE(base::TakeEvent(event.get()));
  base::RaiseEvent(event.get());
  EXPECT_TRUE(base::TakeEvent(event.get()));
}

}  // namespace
