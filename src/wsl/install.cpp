// Installing from the WSL online catalogue: Client::Online and
// Client::Install. Only an exact catalogue name is installed, so a typed name
// never reaches wsl.exe --install unchecked.
#include "wsl/client.h"
#include "wsl/parse.h"

namespace quill::wsl {

Result<std::vector<wsl::Online>> Client::Online(const Context& ctx) {
  QUILL_ASSIGN_OR_RETURN(std::string out, call(ctx, CallLimit::Timed, "", {"--list", "--online"}));
  std::vector<wsl::Online> entries = ParseOnline(out);
  if (entries.empty()) return fail("在线列表为空或格式无法识别");
  return entries;
}

Status Client::Install(const Context& ctx, std::string_view name) {
  QUILL_TRY(ValidateName(name));
  QUILL_ASSIGN_OR_RETURN(std::vector<wsl::Online> entries, Online(ctx));
  for (const auto& e : entries) {
    if (e.Name != name) continue;
    // --no-launch: install only; the user starts it when they choose.
    QUILL_TRY(
        call(ctx, CallLimit::Unlimited, "", {"--install", "-d", std::string(name), "--no-launch"}));
    return ok();
  }
  return fail("请选择在线列表中的名称", ErrorKind::NotFound);
}

}  // namespace quill::wsl
