// Sha256 over OpenSSL's EVP interface, which picks the CPU's SHA extensions
// when present.
#include <openssl/evp.h>

#include "platform/sha256.h"

namespace quill::platform {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

quill::Result<Sha256> Sha256::create() {
  auto state = std::make_unique<State>();
  state->ctx = EVP_MD_CTX_new();
  if (state->ctx == nullptr || EVP_DigestInit_ex(state->ctx, EVP_sha256(), nullptr) != 1) {
    return fail(Error("start SHA-256 digest", ErrorKind::Io));
  }
  return Sha256(std::move(state));
}

void Sha256::Update(std::string_view data) {
  // With a valid context and the built-in SHA-256 this cannot fail.
  EVP_DigestUpdate(state_->ctx, data.data(), data.size());
}

Sha256::Digest Sha256::Final() {
  Digest d{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, d.data(), &len);
  return d;
}

}  // namespace quill::platform
