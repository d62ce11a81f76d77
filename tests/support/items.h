// List items for the list prompt's tests: texts as items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "prompt/list.h"

namespace testing_items {

// An item whose object and display text is s.
inline prompt::Item Text(std::string s) {
  return prompt::Item::Of(std::make_shared<const std::string>(std::move(s)));
}

// n items "item 0", "item 1", ...
inline std::vector<prompt::Item> Numbered(int n) {
  std::vector<prompt::Item> out;
  for (int i = 0; i < n; ++i) out.push_back(Text("item " + std::to_string(i)));
  return out;
}

}  // namespace testing_items
