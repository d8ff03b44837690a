// Runs inside a distribution in the Windows stand-in. Nothing can run there,
// so a scripted answer (state.h, `Answer`) stands in for the program: its
// texts are the program's output, bytes as they are, and its status the exit
// status. Every run is recorded with what arrived on standard input; a run
// without an answer fails with a message that names its command line.
#include "core/strings.h"
#include "wslsim/answers.h"
#include "wslsim/exec.h"
#include "wslsim/host.h"

namespace quill::wslsim {

namespace {

// Runs kept in the state, and the input kept of each, so a long test does
// not grow it without end.
constexpr size_t kKeptRuns = 200;
constexpr size_t kKeptInput = 64 << 10;

}  // namespace

int runInside(Call& c, const Distro& d, const PasswdEntry& pw, const ExecRequest& r) {
  std::string command = core::join(r.command, " ");
  std::string input;
  if (standardInputIsData()) {
    auto in = readStandardInput();
    if (!in) return failWith(c, in.error().message(), "Wsl/Service/CreateProcess/E_FAIL");
    input = std::move(*in);
  }

  std::optional<Answer> answer;
  Status recorded = c.home.update([&](State& s) -> Status {
    answer.reset();
    auto& answers = s.switches.answers;
    if (auto picked = pickAnswer(s.switches, d.name, pw.name, command)) {
      answer = answers[*picked];
      if (answers[*picked].times > 0 && --answers[*picked].times == 0) {
        answers.erase(answers.begin() + static_cast<std::ptrdiff_t>(*picked));
      }
    }
    s.runs.push_back({.distro = d.name,
                      .user = pw.name,
                      .command = command,
                      .input = input.substr(0, kKeptInput),
                      .answered = answer.has_value()});
    if (s.runs.size() > kKeptRuns) {
      s.runs.erase(s.runs.begin(),
                   s.runs.begin() + static_cast<std::ptrdiff_t>(s.runs.size() - kKeptRuns));
    }
    return ok();
  });
  if (!recorded) return failWith(c, recorded.error().message(), "Wsl/Service/E_FAIL");
  if (!answer) {
    return failWith(c,
                    "The Windows stand-in has no scripted answer for this command in " + d.name +
                        " as " + pw.name + ": " + (command.empty() ? "(login shell)" : command),
                    "Wsl/Service/CreateProcess/E_NOTIMPL");
  }
  writeStream(Stream::Out, answer->echoInput ? answer->out + input : answer->out);
  writeStream(Stream::Err, answer->err);
  return answer->exit;
}

std::string whyProgramsCannotRun() { return {}; }

}  // namespace quill::wslsim
