// A terminal output that takes every byte and only counts them, for
// benchmarks of what is drawn rather than of a device.
#pragma once

#include <cstddef>
#include <string_view>

#include <benchmark/benchmark.h>

#include "term/io.h"

namespace benchtree {

class CountingWriter : public term::Writer {
 public:
  int Fd() const override { return -1; }
  base::Result<std::size_t> WriteSome(std::string_view bytes) override {
    bytes_ += bytes.size();
    benchmark::DoNotOptimize(bytes.data());
    return bytes.size();
  }
  std::size_t bytes_ = 0;
};

}  // namespace benchtree
