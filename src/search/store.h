// The word index as bytes, to be kept in a file and read back as it is.
//
// Layout (native byte order; every array 4-byte aligned, in this order):
//   counts   magic "vwr2", then the number of terms, of term text bytes,
//            of tip postings, of page postings, of tips, of pages, of
//            language bytes and of page name bytes (nine 32-bit numbers)
//   arrays   termText, termOff, tipStart, tipPost, pageStart, pagePost,
//            tipLen, pageLen, firstTip, languages, names, nameOff, pageRuns
//            (see Arrays in engine.h), each padded to 4 bytes
#pragma once

#include <memory>
#include <span>
#include <string>

#include "search/engine.h"

namespace search {

// The bytes of index.
std::string Serialize(const Index& index);

// The index of bytes made by Serialize for `tips` tips, when every size,
// offset and count in them holds (terms sorted, ranges ascending and
// inside their arrays, postings naming existing tips and pages); null
// otherwise. The index refers to the bytes, which storage keeps alive.
std::shared_ptr<const Index> Open(std::span<const char> bytes, std::size_t tips,
                                  std::shared_ptr<const void> storage);

}  // namespace search
