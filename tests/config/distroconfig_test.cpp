// The wsl.conf operations against a recording executor: which command lines
// run, as whom, with what input, and how their results and failures come back.
#include "config/distroconfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "config/fields.h"
#include "wsl/decode.h"

namespace quill::config {
namespace {

using std::string_literals::operator""s;

// One recorded Exec invocation: the target distribution, the user, the bytes sent as standard
// input and the argument vector. They are copied so tests can inspect them after the call has
// returned.
struct Call {
  wsl::Distro d;
  wsl::ExecUser user;
  std::string input;
  std::vector<std::string> args;
};

// Fake executor that records every Exec call and answers from scripted results. Tests set replies,
// reply and resolved before calling executor(), then read calls afterwards.
class RecordingExecutor {
 public:
  std::deque<Result<std::string>> replies;      // one per call, oldest first...
  Result<std::string> reply = std::string();    // ...then this one for every call
  std::optional<Result<wsl::Distro>> resolved;  // nothing: no Resolve offered
  std::vector<Call> calls;

  // The lambdas capture this, so the recorder must outlive every use of the returned Executor.
  // Resolve is installed only when resolved holds a value, so tests that leave it empty run
  // without a Resolve step.
  Executor executor() {
    Executor e;
    e.Exec = [this](const Context&, const wsl::Distro& d, wsl::ExecUser user,
                    std::string_view input, const std::vector<std::string>& args) {
      calls.push_back(Call{d, user, std::string(input), args});
      // Once the queue is empty, every later call gets a copy of reply. For example, one queued od
      // dump plus a failing reply makes the first call the read and the second the failing write.
      if (replies.empty()) return reply;
      // The front reply is moved out before popping, so each queued reply is handed out once, in
      // push order.
      Result<std::string> next = std::move(replies.front());
      replies.pop_front();
      return next;
    };
    if (resolved) {
      // Returns the same Result on every call. A failure here lets tests check that nothing
      // reaches Exec.
      e.Resolve = [this](const Context&, const wsl::Distro&) { return *resolved; };
    }
    return e;
  }
};

// The distribution as the caller lists it. Tests that set resolved give it a different state, so
// they can tell which of the two reached Exec.
wsl::Distro listed() {
  wsl::Distro d;
  d.Name = "Ubuntu";
  d.ID = "{11111111-2222-3333-4444-555555555555}";
  d.Path = "/wsl/Ubuntu";
  return d;
}

// `bytes` as the read script's od prints them: sixteen pairs a line.
std::string odHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Each byte becomes a space plus two lowercase hex digits, and a newline follows every sixteenth
  // byte and the last one. For example, "[\n" gives " 5b 0a\n". Empty input gives an empty string,
  // which the read turns into empty text.
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    if (i % 16 == 15 || i + 1 == bytes.size()) out += '\n';
  }
  return out;
}

// True only for a non-empty run of ASCII digits; used on the timestamp suffix of backup paths.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The read must go through Resolve: the recorded target equals fresh (state Running), not the
// listed value passed in. It runs as root with empty standard input.
TEST(ReadDistroText, RunsTheReadAsRootOnTheResolvedDistribution) {
  RecordingExecutor rec;
  wsl::Distro fresh = listed();
  fresh.State = wsl::State::Running;
  rec.resolved = fresh;
  rec.reply = odHex("[boot]\nsystemd=true\n");
  auto text = ReadDistroText(Context::background(), rec.executor(), listed());
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "[boot]\nsystemd=true\n");
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].d, fresh);
  EXPECT_EQ(rec.calls[0].user, wsl::ExecUser::Root);
  EXPECT_EQ(rec.calls[0].input, "");
  // -N lets od print one byte more than 1 MiB, so an oversized file yields a dump longer than the
  // limit and is refused rather than quietly cut off.
  EXPECT_EQ(rec.calls[0].args,
            (std::vector<std::string>{"sh", "-c",
                                      "if [ -f /etc/wsl.conf ]; then od -An -v -tx1 -N 1048577 "
                                      "/etc/wsl.conf; fi"}));
}

// The text keeps a UTF-8 file's bytes (its byte-order mark too); other bytes
// become characters, never UTF-16 read into Latin-1.
TEST(ReadDistroText, BytesBecomeTheEditorsText) {
  // Expected decodings: empty stays empty, and UTF-8 with a byte-order mark and CR LF is kept byte
  // for byte. Lone high bytes become the matching UTF-8 characters. A UTF-16 file with its FF FE
  // mark is decoded and the mark dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\xEF\xBB\xBF[boot]\r\nsystemd=true\r\n", "\xEF\xBB\xBF[boot]\r\nsystemd=true\r\n"},
      {"# caf\xE9s\xE9\n[boot]\n", "# caf\u00E9s\u00E9\n[boot]\n"},
      {"\xFF\xFE[\0a\0]\0\n\0"s, "[a]\n"},
  };
  for (const auto& [bytes, want] : cases) {
    // A fresh recorder per case, so replies and calls never carry over between cases.
    RecordingExecutor rec;
    rec.reply = odHex(bytes);
    auto text = ReadDistroText(Context::background(), rec.executor(), listed());
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, want);
  }
}

// Pairs may be split by spaces, LF or CR, and hex letters may be either case. Empty input yields
// an empty string, not a failure. An odd leftover digit, a non-hex character, shell error text or
// a separator other than white space makes the parse fail.
TEST(ParseHexBytes, PairsSeparatedByWhiteSpaceOnly) {
  EXPECT_EQ(parseHexBytes(" ef bb bf 5b\n 0a\r\n"), std::string("\xEF\xBB\xBF[\n"));
  EXPECT_EQ(parseHexBytes("FF 00"), std::string("\xFF\0", 2));
  EXPECT_EQ(parseHexBytes(""), std::string());
  for (std::string_view bad : {"abc", "a", "0g", "5b 0", "sh: od: not found", "5b-0a"}) {
    EXPECT_FALSE(parseHexBytes(bad)) << bad;
  }
}

// The bound is inclusive: exactly MaxConfigBytes passes and one byte more is refused. The recorder
// is reused with nothing queued, so each call gets whatever reply currently holds.
TEST(ReadDistroText, SizeLimitAndErrors) {
  RecordingExecutor rec;
  rec.reply = odHex(std::string(MaxConfigBytes, 'x'));
  EXPECT_TRUE(ReadDistroText(Context::background(), rec.executor(), listed()));

  rec.reply = odHex(std::string(MaxConfigBytes + 1, 'x'));
  auto big = ReadDistroText(Context::background(), rec.executor(), listed());
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "wsl.conf 超过 1 MiB，拒绝载入");

  // An executor failure comes back with its message unchanged and its Canceled kind kept. The
  // garbled case below instead gets a read prefix.
  rec.reply = fail(Error::wrap("已取消 (exit=-1): context canceled\n", Error::canceled()));
  auto canceled = ReadDistroText(Context::background(), rec.executor(), listed());
  ASSERT_FALSE(canceled);
  EXPECT_EQ(canceled.error().message(), "已取消 (exit=-1): context canceled\n");
  EXPECT_TRUE(canceled.error().is(ErrorKind::Canceled));

  rec.reply = std::string("[boot]\n");  // not what od prints
  auto garbled = ReadDistroText(Context::background(), rec.executor(), listed());
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error().message(), "读取 wsl.conf: 无法识别 od 的输出");
}

// A failing Resolve stops all three entry points before any Exec. Each error carries the same
// check prefix, and the Conflict kind survives at least on the read. calls stays empty across all
// three.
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

// The checked write makes two calls: the read script again, to fetch the current bytes, and then
// the write script as root with the new text on standard input.
TEST(WriteDistroChecked, SendsTextToTheCheckedScript) {
  RecordingExecutor rec;
  const std::string original = "[boot]\nsystemd=false\n";
  const std::string text = "[boot]\nsystemd=true\n";
  // The queued dump answers the re-read. The write then gets the default empty reply, which counts
  // as success.
  rec.replies.push_back(odHex(original));
  auto backup = WriteDistroChecked(Context::background(), rec.executor(), listed(), text, original);
  ASSERT_TRUE(backup) << backup.error().message();
  ASSERT_TRUE(backup->starts_with("/etc/wsl.conf.bak-"));
  std::string stamp = backup->substr(std::string("/etc/wsl.conf.bak-").size());
  EXPECT_TRUE(allDigits(stamp) && stamp.size() >= 19) << stamp;  // nanoseconds

  // The bytes are read again, then the script gets their digest.
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].args, (std::vector<std::string>{"sh", "-c", distroReadScript()}));
  const Call& call = rec.calls[1];
  EXPECT_EQ(call.user, wsl::ExecUser::Root);
  EXPECT_EQ(call.input, text);
  ASSERT_EQ(call.args.size(), 3u);
  EXPECT_EQ(call.args[0], "sh");
  EXPECT_EQ(call.args[1], "-c");
  // The expected script is built by the same helper, so this compares what was passed in (paths,
  // lock and digest) rather than the script text itself.
  distroWritePaths want;
  want.Conf = "/etc/wsl.conf";
  want.Backup = *backup;
  want.Lock = "/etc/.quill-wsl-conf.lock";
  // Hashing original works here only because this plain ASCII file's bytes equal its text.
  want.Hash = sha256Hex(original);
  EXPECT_EQ(call.args[2], distroWriteScript(want));
}

// The digest is that of the bytes on disk, which differ from the text the
// user loaded when the file has Latin-1 bytes or is UTF-16.
TEST(WriteDistroChecked, DigestIsOfTheBytesThatReadAsTheLoadedText) {
  const std::string cases[] = {
      "\xEF\xBB\xBF[boot]\nsystemd=false\n",
      "# caf\xE9\n[boot]\nsystemd=false\n",
      "\xFF\xFE[\0a\0]\0\n\0"s,
  };
  // Each onDisk form is decoded the way the editor would have received it; the script must still
  // be given the hash of onDisk itself.
  for (const std::string& onDisk : cases) {
    RecordingExecutor rec;
    rec.replies.push_back(odHex(onDisk));
    const std::string original = wsl::DecodeFileText(onDisk);
    auto backup = WriteDistroChecked(Context::background(), rec.executor(), listed(),
                                     original + "a=1\n", original);
    ASSERT_TRUE(backup) << backup.error().message();
    ASSERT_EQ(rec.calls.size(), 2u);
    // Standard input carries the edited text as given, not re-encoded into the file's original
    // form.
    EXPECT_EQ(rec.calls[1].input, original + "a=1\n");
    distroWritePaths want;
    want.Conf = "/etc/wsl.conf";
    want.Backup = *backup;
    want.Lock = "/etc/.quill-wsl-conf.lock";
    want.Hash = sha256Hex(onDisk);
    EXPECT_EQ(rec.calls[1].args[2], distroWriteScript(want)) << testing::PrintToString(onDisk);
  }
}

// The re-read byte decodes to a different character than the loaded é, so the comparison fails
// with a Conflict. Only the read is recorded and the script never runs.
TEST(WriteDistroChecked, FileThatNoLongerReadsAsTheLoadedTextIsRefused) {
  RecordingExecutor rec;
  rec.replies.push_back(odHex("# caf\xE8\n"));  // the user loaded "# café"
  auto r =
      WriteDistroChecked(Context::background(), rec.executor(), listed(), "a=1\n", "# caf\u00E9\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "配置已被外部修改，请重新读取后合并");
  EXPECT_TRUE(r.error().is(ErrorKind::Conflict));
  EXPECT_EQ(rec.calls.size(), 1u) << "the script must not run";
}

// NUL and size checks on the new text come first, so neither the read nor the script is executed.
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

// The empty re-read matches the empty loaded text, so the script runs. Its failure message is
// returned without a prefix, unlike a failure from WriteDistroConfig.
TEST(WriteDistroChecked, ScriptFailureComesBackUnchanged) {
  RecordingExecutor rec;
  rec.replies.push_back(odHex(""));
  rec.reply = fail("命令失败 (exit=4): 配置已被外部修改，请重新读取后合并\n");
  auto r = WriteDistroChecked(Context::background(), rec.executor(), listed(), "a=1\n", "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "命令失败 (exit=4): 配置已被外部修改，请重新读取后合并\n");
}

// The plain write is a single call with no re-read, lock or digest. It backs the file up if
// present, writes a temporary file, sets mode 644 and renames it over the original. Standard input
// is the document's bytes, with CR LF kept.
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

  // From here every call fails, and this path adds a write prefix to the message.
  rec.reply = fail("命令失败 (exit=1): cp: can't stat\n");
  auto failed = WriteDistroConfig(Context::background(), rec.executor(), listed(), doc);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "写入 wsl.conf: 命令失败 (exit=1): cp: can't stat\n");

  Document big;
  // A single value of MaxConfigBytes bytes plus its header and key line makes the serialized
  // document exceed the limit.
  ASSERT_TRUE(big.Set("a", "b", std::string(MaxConfigBytes, 'x')));
  auto tooBig = WriteDistroConfig(Context::background(), rec.executor(), listed(), big);
  ASSERT_FALSE(tooBig);
  EXPECT_EQ(tooBig.error().message(), "配置超过 1 MiB");
}

TEST(Sha256Hex, KnownDigests) {
  // Standard SHA-256 digests of "" and "abc", pinning lowercase hex output.
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace quill::config
