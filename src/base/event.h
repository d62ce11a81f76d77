// Wake-ups over an eventfd: a descriptor that a thread or a signal handler
// makes readable and that a poll loop waits on, with the counter taken back
// by the reader.
#pragma once

#include "base/uniquefd.h"

namespace base {

// A new eventfd, non-blocking and closed on exec; not valid when the
// system refuses one (errno says why).
UniqueFd NewEvent();

// Makes the event's descriptor readable. Async-signal-safe.
void RaiseEvent(int fd);

// Takes the event back: whether it was raised since the last take.
bool TakeEvent(int fd);

}  // namespace base
