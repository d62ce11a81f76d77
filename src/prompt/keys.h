// The list's keys: the bytes a terminal sends, in, the keys of a batch out.
//
// Pure: the key task reads the bytes and says whether the input has gone
// quiet; this decides what they are, with the terminal's key decoder
// (term/keys.h). Every sequence a terminal sends that names no key (an Alt
// combination, function and modified keys, mouse reports, control strings)
// is skipped whole and gives no key, as do bytes that are not UTF-8 and C1
// controls. The paste markers (CSI 200~, CSI 201~) give no key either;
// between them only text comes through (term::PasteTracker: a line end or a
// tab is a blank, other keys give nothing), marked as pasted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "term/keys.h"

namespace prompt {

// One key of a batch.
struct ListKey {
  term::Key key;
  bool pasted = false;   // between paste markers
  std::size_t end = 0;   // where its bytes end in the batch's bytes

  friend bool operator==(const ListKey&, const ListKey&) = default;
};

// The keys that arrived together, with the bytes they came from.
struct KeyBatch {
  std::string bytes;
  std::vector<ListKey> keys;
  std::optional<base::Error> err;  // the input failed after these keys
  bool endsInPaste = false;        // the bytes end inside a paste

  // The bytes after the first `taken` keys: those a loop that stopped there
  // did not use.
  std::string_view After(std::size_t taken) const {
    return std::string_view(bytes).substr(taken == 0 ? 0 : keys[taken - 1].end);
  }

  // The bytes a loop that stopped after `taken` keys hands on to the next
  // reader: those After(taken), less each Ctrl-C and Ctrl-D among them.
  // Those arrived with the key that ended the list and belong to it: a
  // second quit, dropped.
  std::string HandOver(std::size_t taken) const;
};

// Decodes keys for the list, keeping whether a paste is open between calls.
class KeyDecoder {
 public:
  // Moves every complete key at the front of `pending` into batch (its
  // bytes appended to batch.bytes, skipped sequences included). With
  // `quiet` (nothing more arrived for a moment) an unfinished start is
  // decided too; otherwise it stays in pending, waiting for more. A lone
  // ESC is the Escape key only once quiet.
  void Decode(std::string& pending, bool quiet, KeyBatch& batch);

  // Whether the bytes decoded so far end inside a paste.
  bool InPaste() const { return paste_.InPaste(); }

 private:
  term::PasteTracker paste_;
};

}  // namespace prompt
