// SHA-256 (FIPS 180-4), fed in pieces, for checking downloaded archives
// against their published sums.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace archives {

class Sha256 {
 public:
  Sha256();

  void Update(const void* data, std::size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }

  // The digest as 64 lower-case hex digits. Ends the hash: call once.
  std::string HexDigest();

 private:
  void block(const std::uint8_t* p);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;  // bytes hashed so far
};

}  // namespace archives
