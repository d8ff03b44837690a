// Single instance on Linux: every start is the first for now. The claim keeps
// the shape a socket bound to the instance name would need (held until the
// destructor, answering on a thread of its own).
#include <system_error>

#include "core/paths.h"
#include "platform/single_instance.h"

namespace quill::platform {

struct SingleInstance::State {
  Outcome outcome = Outcome::First;
  std::optional<Error> problem;
};

std::string instanceFolderKey(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(folder, ec);
  if (ec) p = folder;
  p = p.lexically_normal();
  std::string key = core::utf8FromPath(p);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

SingleInstance SingleInstance::claim(std::string_view, ActivationHandler,
                                     std::chrono::milliseconds) {
  return SingleInstance(std::make_unique<State>());
}

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::outcome() const { return state_->outcome; }
const std::optional<Error>& SingleInstance::problem() const { return state_->problem; }

}  // namespace quill::platform
