// SHA-256 digests, computed incrementally so a download can be hashed while
// it streams to disk, plus the hexadecimal forms we compare digests in.
//
// It does not read files itself and offers no other hash functions.
//
// THREAD-SAFETY: a Sha256 is used by one thread at a time; separate objects
// are independent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill::platform {

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  // Fails only when the crypto library cannot allocate its state.
  [[nodiscard]] static quill::Result<Sha256> create();

  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void Update(std::string_view data);
  // The digest of everything passed to Update; the object is spent after.
  Digest Final();
  // Final() as 64 lower-case hexadecimal characters.
  std::string FinalHex();

  // One-shot digest of `data` in lower-case hexadecimal.
  [[nodiscard]] static quill::Result<std::string> HexOf(std::string_view data);

 private:
  struct State;
  explicit Sha256(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Lower-case hexadecimal of `bytes`.
std::string toHex(std::span<const uint8_t> bytes);
// Decodes hexadecimal of either letter case; nullopt for an odd length or a
// character that is not a hexadecimal digit.
std::optional<std::vector<uint8_t>> decodeHex(std::string_view hex);

}  // namespace quill::platform
