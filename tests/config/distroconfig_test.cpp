// The wsl.conf operations against a recording executor: which command lines
// run, as whom, with what input, and how their results and failures come back.
#include "config/distroconfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/fields.h"

namespace quill::config {
namespace {

struct Call {
  wsl::Distro d;
  wsl::ExecUser user;
  std::string input;
  std::vector<std::string> args;
};

class RecordingExecutor {
 public:
  Result<std::string> reply = std::string();
  std::optional<Result<wsl::Distro>> resolved;  // nothing: no Resolve offered
  std::vector<Call> calls;

  Executor executor() {
    Executor e;
    e.Exec = [this](const Context&, const wsl::Distro& d, wsl::ExecUser user,
                    std::string_view input, const std::vector<std::string>& args) {
      calls.push_back(Call{d, user, std::string(input), args});
      return reply;
    };
    if (resolved) {
      e.Resolve = [this](const Context&, const wsl::Distro&) { return *resolved; };
    }
    return e;
  }
};

wsl::Distro listed() {
  wsl::Distro d;
  d.Name = "Ubuntu";
  d.ID = "{11111111-2222-3333-4444-555555555555}";
  d.Path = "/wsl/Ubuntu";
  return d;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(ReadDistroText, RunsTheReadAsRootOnTheResolvedDistribution) {
  RecordingExecutor rec;
  wsl::Distro fresh = listed();
  fresh.State = wsl::State::Running;
  rec.resolved = fresh;
  rec.reply = std::string("[boot]\nsystemd=true\n");
  auto text = ReadDistroText(Context::background(), rec.executor(), listed());
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "[boot]\nsystemd=true\n");
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].d, fresh);
  EXPECT_EQ(rec.calls[0].user, wsl::ExecUser::Root);
  EXPECT_EQ(rec.calls[0].input, "");
  EXPECT_EQ(rec.calls[0].args,
            (std::vector<std::string>{"sh", "-c",
                                      "if [ -f /etc/wsl.conf ]; then cat /etc/wsl.conf; fi"}));
}

TEST(ReadDistroText, SizeLimitAndErrors) {
  RecordingExecutor rec;
  rec.reply = std::string(MaxConfigBytes, 'x');
  EXPECT_TRUE(ReadDistroText(Context::background(), rec.executor(), listed()));

  rec.reply = std::string(MaxConfigBytes + 1, 'x');
  auto big = ReadDistroText(Context::background(), rec.executor(), listed());
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "wsl.conf 超过 1 MiB，拒绝载入");

  rec.reply = fail(Error::wrap("已取消 (exit=-1): context canceled\n", Error::canceled()));
  auto canceled = ReadDistroText(Context::background(), rec.executor(), listed());
  ASSERT_FALSE(canceled);
  EXPECT_EQ(canceled.error().message(), "已取消 (exit=-1): context canceled\n");
  EXPECT_TRUE(canceled.error().is(ErrorKind::Canceled));
}

TEST(DistroConfig, ReplacedDistributionIsRefusedBeforeAnyCommand) {
  RecordingExecutor rec;
  rec.resolved = fail(Error("发行版 Ubuntu 已被替换（GUID 已变化）", ErrorKind::Conflict));
  const std::string want = "核对目标发行版: 发行版 Ubuntu 已被替换（GUID 已变化）";
  Context ctx = Context::background();

  auto read = ReadDistroText(ctx, rec.executor(), listed());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), want);
  EXPECT_TRUE(read.error().is(ErrorKind::Conflict));

  auto checked = WriteDistroChecked(ctx, rec.executor(), listed(), "a=1\n", "");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), want);

  auto plain = WriteDistroConfig(ctx, rec.executor(), listed(), Document::Parse("a=1\n").value());
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().message(), want);
  EXPECT_TRUE(rec.calls.empty());
}

TEST(WriteDistroChecked, SendsTextToTheCheckedScript) {
  RecordingExecutor rec;
  const std::string original = "[boot]\nsystemd=false\n";
  const std::string text = "[boot]\nsystemd=true\n";
  auto backup = WriteDistroChecked(Context::background(), rec.executor(), listed(), text, original);
  ASSERT_TRUE(backup) << backup.error().message();
  ASSERT_TRUE(backup->starts_with("/etc/wsl.conf.bak-"));
  std::string stamp = backup->substr(std::string("/etc/wsl.conf.bak-").size());
  EXPECT_TRUE(allDigits(stamp) && stamp.size() >= 19) << stamp;  // nanoseconds

  ASSERT_EQ(rec.calls.size(), 1u);
  const Call& call = rec.calls[0];
  EXPECT_EQ(call.user, wsl::ExecUser::Root);
  EXPECT_EQ(call.input, text);
  ASSERT_EQ(call.args.size(), 3u);
  EXPECT_EQ(call.args[0], "sh");
  EXPECT_EQ(call.args[1], "-c");
  distroWritePaths want;
  want.Conf = "/etc/wsl.conf";
  want.Backup = *backup;
  want.Lock = "/etc/.quill-wsl-conf.lock";
  want.Hash = sha256Hex(original);
  EXPECT_EQ(call.args[2], distroWriteScript(want));
}

TEST(WriteDistroChecked, RefusesNulAndOversizedTextWithoutRunning) {
  RecordingExecutor rec;
  auto nul = WriteDistroChecked(Context::background(), rec.executor(), listed(),
                                std::string("a=\0", 3), "");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message(), "配置包含 NUL 字节");

  auto big = WriteDistroChecked(Context::background(), rec.executor(), listed(),
                                std::string(MaxConfigBytes + 1, 'x'), "");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "配置超过 1 MiB");
  EXPECT_TRUE(rec.calls.empty());
}

TEST(WriteDistroChecked, ScriptFailureComesBackUnchanged) {
  RecordingExecutor rec;
  rec.reply = fail("命令失败 (exit=4): 配置已被外部修改，请重新读取后合并\n");
  auto r = WriteDistroChecked(Context::background(), rec.executor(), listed(), "a=1\n", "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "命令失败 (exit=4): 配置已被外部修改，请重新读取后合并\n");
}

TEST(WriteDistroConfig, PlainWriteCommandAndErrors) {
  RecordingExecutor rec;
  Document doc = Document::Parse("[user]\r\ndefault=ann\r\n").value();
  auto backup = WriteDistroConfig(Context::background(), rec.executor(), listed(), doc);
  ASSERT_TRUE(backup) << backup.error().message();
  ASSERT_TRUE(backup->starts_with("/etc/wsl.conf.bak-"));
  std::string stamp = backup->substr(std::string("/etc/wsl.conf.bak-").size());
  EXPECT_TRUE(allDigits(stamp) && stamp.size() < 19) << stamp;  // seconds
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].user, wsl::ExecUser::Root);
  EXPECT_EQ(rec.calls[0].input, "[user]\r\ndefault=ann\r\n");
  EXPECT_EQ(rec.calls[0].args,
            (std::vector<std::string>{
                "sh", "-c",
                "set -e; if [ -f '/etc/wsl.conf' ]; then cp -p '/etc/wsl.conf' '" + *backup +
                    "'; fi; cat > '/etc/wsl.conf.tmp'; chmod 644 '/etc/wsl.conf.tmp'; mv "
                    "'/etc/wsl.conf.tmp' '/etc/wsl.conf'"}));

  rec.reply = fail("命令失败 (exit=1): cp: can't stat\n");
  auto failed = WriteDistroConfig(Context::background(), rec.executor(), listed(), doc);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "写入 wsl.conf: 命令失败 (exit=1): cp: can't stat\n");

  Document big;
  ASSERT_TRUE(big.Set("a", "b", std::string(MaxConfigBytes, 'x')));
  auto tooBig = WriteDistroConfig(Context::background(), rec.executor(), listed(), big);
  ASSERT_FALSE(tooBig);
  EXPECT_EQ(tooBig.error().message(), "配置超过 1 MiB");
}

TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace quill::config
