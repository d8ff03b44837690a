/*
 * Runs wsl.exe for the client and builds the listing and in-distribution commands on that. call
 * picks the time limit, runs the request through Runner and decodes both outputs. On failure it
 * makes one message whose kind comes from classify, and marks the no-distribution code underneath
 * for IsNoDistributions. List merges three listing calls with the registry registrations; Exec
 * checks the name and arguments, puts the selector from target first and passes everything to
 * call.
 */
#include "wsl/client.h"

#include <initializer_list>
#include <set>

#include "core/format.h"
#include "core/strings.h"
#include "wsl/decode.h"
#include "wsl/parse.h"

namespace quill::wsl {
namespace {

constexpr std::string_view kProgram = "wsl.exe";
constexpr std::string_view kNoDistributionsCode = "WSL_E_DEFAULT_DISTRO_NOT_FOUND";

// The kind of a failed call; the first matching row wins, so a time-out that
// also printed an access-denied code is still reported as a time-out.
std::string_view classify(const Status& run, const std::optional<Error>& tokenErr,
                          std::string_view output) {
  // Both helpers are false when the run succeeded or there is no token error.
  auto runIs = [&](ErrorKind k) { return !run && run.error().is(k); };
  auto tokenIs = [&](ErrorKind k) { return tokenErr && tokenErr->is(k); };
  // Rows are tried in order: start failure, time-out, cancellation, then codes in the output.
  if (runIs(ErrorKind::NotFound)) return "未安装 WSL";
  if (runIs(ErrorKind::DeadlineExceeded) || tokenIs(ErrorKind::DeadlineExceeded)) return "查询超时";
  if (runIs(ErrorKind::Canceled) || tokenIs(ErrorKind::Canceled)) return "已取消";
  // Older wsl.exe builds print the hex code, newer ones a symbolic name
  // instead or beside it; both are matched, lower-cased.
  struct Code {
    std::string_view kind;
    std::initializer_list<std::string_view> codes;
  };
  static const Code kCodes[] = {
      {"权限不足", {"0x80070005", "e_accessdenied"}},
      {"WSL 功能未启用",
       {"0x8007019e", "error_linux_subsystem_not_present",
        "wsl_e_wsl_optional_component_required"}},
      {"虚拟化不可用",
       {"0x80370102", "hcs_e_hyperv_not_installed", "wsl_e_virtual_machine_platform_required"}},
  };
  // Example: output containing Wsl/Service/E_ACCESSDENIED lowers to a text containing
  // e_accessdenied and gives 权限不足; output matching no code gives 命令失败.
  const std::string t = core::toLowerAscii(output);
  for (const Code& c : kCodes) {
    for (std::string_view code : c.codes) {
      if (t.find(code) != std::string::npos) return c.kind;
    }
  }
  return "命令失败";
}

}  // namespace

Status ValidateName(std::string_view s) {
  bool usable = !core::trimSpace(s).empty() && !s.starts_with('-') &&
                s.find_first_of(std::string_view("\0\r\n/\\", 5)) == std::string_view::npos;
  if (!usable) return fail("发行版名称无效", ErrorKind::InvalidArgument);
  return ok();
}

Client::Client(std::shared_ptr<platform::Runner> runner, RegistryReader registry)
    : Runner(std::move(runner)), Registry(std::move(registry)) {}

std::shared_ptr<Client> New(std::shared_ptr<platform::Runner> runner) {
  return std::make_shared<Client>(std::move(runner), [] { return platform::Registrations(); });
}

// Any state but Running, including an unknown one, gets the boot limit.
CallLimit ExecLimit(State s) { return s == State::Running ? CallLimit::Timed : CallLimit::Boot; }

Result<std::string> Client::call(const Context& ctx, CallLimit limit, std::string_view input,
                                 std::vector<std::string> args) {
  // Unlimited keeps the caller's context, so only its cancellation or deadline ends the call.
  const Context runCtx = limit == CallLimit::Timed  ? ctx.withTimeout(Timeout)
                         : limit == CallLimit::Boot ? ctx.withTimeout(BootTimeout)
                                                    : ctx;
  platform::Request req;
  req.Program = std::string(kProgram);
  req.Args = std::move(args);
  req.Input = std::string(input);
  auto [res, run] = Runner->Run(runCtx, req);

  std::string out = Decode(res.Stdout);
  std::string errText = Decode(res.Stderr);
  // An exit 0 after a run error still fails.
  if (run && res.ExitCode == 0) return out;

  std::string_view kind = classify(run, runCtx.err(), out + errText);
  // With a run error, errorf wraps it, so err.is on the result still sees Canceled,
  // DeadlineExceeded or NotFound; otherwise only the text is kept.
  Error failed =
      !run ? errorf("%s (exit=%d): %w\n%s%s", kind, res.ExitCode, run.error(), out, errText)
           : Error(format("%s (exit=%d): %s%s", kind, res.ExitCode, out, errText));
  // A call that was cancelled or timed out is not marked, so output cut short is never read as
  // having no distributions.
  const bool finished = !failed.is(ErrorKind::Canceled) && !failed.is(ErrorKind::DeadlineExceeded);
  if (finished &&
      core::toLowerAscii(out + errText).find(core::toLowerAscii(kNoDistributionsCode)) !=
          std::string::npos) {
    // Marked underneath, so IsNoDistributions answers without reading texts.
    failed = Error::wrap(failed.message(),
                         Error(std::string(kNoDistributionsCode), ErrorKind::NotFound));
  }
  return fail(std::move(failed));
}

bool IsNoDistributions(const Error& err) {
  // Relies on call placing the code as the root error of kind NotFound.
  return err.is(ErrorKind::NotFound) && err.root().message() == kNoDistributionsCode;
}

Result<std::vector<Distro>> Client::List(const Context& ctx) {
  auto quiet = call(ctx, CallLimit::Timed, "", {"--list", "--quiet"});
  if (!quiet) {
    // WSL present with no distributions is an empty list, not an error.
    if (IsNoDistributions(quiet.error())) return std::vector<Distro>{};
    return fail(quiet.error());
  }
  std::vector<std::string> names = Names(*quiet);
  // No names means nothing to look up, so the verbose and running queries are skipped.
  if (names.empty()) return std::vector<Distro>{};

  QUILL_ASSIGN_OR_RETURN(std::string verbose,
                         call(ctx, CallLimit::Timed, "", {"--list", "--verbose"}));
  // A failing running query only costs precision: states fall back to the
  // verbose table, or to "unknown".
  auto runningOut = call(ctx, CallLimit::Timed, "", {"--list", "--running", "--quiet"});
  std::set<std::string> running;
  if (runningOut) {
    for (auto& n : Names(*runningOut)) running.insert(std::move(n));
  }
  // The quiet names split the verbose rows, whose state words may be
  // translated and have spaces.
  std::vector<Distro> rows = ParseVerbose(verbose, names);

  std::vector<platform::Registration> regs;
  if (Registry) {
    auto r = Registry();
    if (!r) return fail(errorf("读取注册表: %w", r.error()));
    regs = std::move(*r);
  }

  std::vector<Distro> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    Distro d;
    d.Name = name;
    // A name without a parsed row keeps only its name and default fields.
    for (const auto& row : rows) {
      if (row.Name == name) {
        d = row;
        break;
      }
    }
    // Only a successful running query overrides the verbose states; otherwise they stay as parsed.
    if (runningOut) {
      if (running.contains(name)) {
        d.State = State::Running;
      } else if (d.State != State::Transition) {
        // Also a state word we cannot read: not running is stopped.
        d.State = State::Stopped;
      }
    }
    // No break: when several registrations share the name, the last one sets ID and Path.
    for (const auto& reg : regs) {
      if (reg.Name == name) {
        d.ID = reg.ID;
        d.Path = reg.Path;
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

Result<std::string> Client::Exec(const Context& ctx, const Distro& d, ExecUser user,
                                 std::string_view input, const std::vector<std::string>& args) {
  return exec(ctx, ExecLimit(d.State), d, user, input, args);
}

Result<std::string> Client::exec(const Context& ctx, CallLimit limit, const Distro& d,
                                 ExecUser user, std::string_view input,
                                 const std::vector<std::string>& args) {
  QUILL_TRY(ValidateName(d.Name));
  // Only the first argument must be non-blank; later ones may be empty.
  if (args.empty() || core::trimSpace(args.front()).empty()) {
    return fail("缺少要执行的命令", ErrorKind::InvalidArgument);
  }
  for (const auto& a : args) {
    if (core::containsNul(a)) return fail("命令参数不能包含 NUL", ErrorKind::InvalidArgument);
  }
  // Resulting order: selector, optional -u root, --exec, then args, e.g. -d Ubuntu -u root --exec
  // ls /.
  std::vector<std::string> full = target(ctx, d);
  if (user == ExecUser::Root) {
    full.emplace_back("-u");
    full.emplace_back("root");
  }
  full.emplace_back("--exec");
  full.insert(full.end(), args.begin(), args.end());
  return call(ctx, limit, input, std::move(full));
}

}  // namespace quill::wsl
