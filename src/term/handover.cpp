/*
 * Keeps one process-wide buffer that HandOver appends to and TakeHandedOver empties whole, without
 * locking.
 */
#include "term/handover.h"

#include <utility>

namespace term {

namespace {
std::string& kept() {
  static std::string bytes;
  return bytes;
}
}  // namespace

void HandOver(std::string_view bytes) { kept().append(bytes); }

std::string TakeHandedOver() { return std::exchange(kept(), std::string()); }

}  // namespace term
