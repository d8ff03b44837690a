// Sha256 over Windows CNG (BCrypt), which uses the CPU's SHA extensions when
// present. The algorithm provider is opened once and shared: opening one is
// the expensive part, and hashes made from it are independent.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "platform/sha256.h"

namespace quill::platform {

namespace {

BCRYPT_ALG_HANDLE provider() {
  static const BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      return BCRYPT_ALG_HANDLE{nullptr};
    }
    return h;
  }();
  return alg;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
  }
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

quill::Result<Sha256> Sha256::create() {
  auto state = std::make_unique<State>();
  BCRYPT_ALG_HANDLE alg = provider();
  // Without a buffer of ours, CNG allocates the hash object itself.
  if (alg == nullptr ||
      !BCRYPT_SUCCESS(::BCryptCreateHash(alg, &state->hash, nullptr, 0, nullptr, 0, 0))) {
    return fail(Error("start SHA-256 digest", ErrorKind::Io));
  }
  return Sha256(std::move(state));
}

void Sha256::Update(std::string_view data) {
  // With a valid hash object this cannot fail; ULONG bounds one call.
  while (!data.empty()) {
    ULONG n = static_cast<ULONG>(std::min<size_t>(data.size(), ULONG_MAX));
    ::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), n, 0);
    data.remove_prefix(n);
  }
}

Sha256::Digest Sha256::Final() {
  Digest d{};
  ::BCryptFinishHash(state_->hash, d.data(), static_cast<ULONG>(d.size()), 0);
  return d;
}

}  // namespace quill::platform
