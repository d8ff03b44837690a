/*
 * Converts the simulator's saved state to and from JSON and provides helpers over it: state names,
 * lookups by name or GUID, idle stopping and GUID creation. toJson writes distributions,
 * half-installed keys, switches and run records in a fixed order through ordered_json, leaving out
 * many fields at their defaults. stateFromJson reads the same shape back and gives absent keys
 * those same defaults. Answer output that is not UTF-8 travels as hexadecimal under a "Hex" key.
 * settleIdle and forgetSessions change sessions and idle marks in place, for the caller to save
 * afterwards with toJson.
 */
#include "wslsim/state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "core/strings.h"
#include "core/utf8.h"

namespace quill::wslsim {

namespace {

using Json = nlohmann::ordered_json;

// Pairs each state with its lowercase JSON key and its capitalised display word.
struct StateNames {
  DistroState state;
  std::string_view key;
  std::string_view word;
};

// Scanned linearly by stateKey, stateWord and parseState; the order matters only for lookup.
constexpr std::array<StateNames, 5> kStates{{
    {DistroState::Running, "running", "Running"},
    {DistroState::Stopped, "stopped", "Stopped"},
    {DistroState::Installing, "installing", "Installing"},
    {DistroState::Converting, "converting", "Converting"},
    {DistroState::Uninstalling, "uninstalling", "Uninstalling"},
}};

// Only command is always written; every other field appears only when set, and faultFromJson reads
// a missing field back as the same empty or zero value.
Json faultJson(const Fault& f) {
  Json j;
  j["command"] = f.command;
  if (!f.distro.empty()) j["distro"] = f.distro;
  if (f.exit) j["exit"] = *f.exit;
  if (!f.out.empty()) j["stdout"] = f.out;
  if (!f.err.empty()) j["stderr"] = f.err;
  if (f.delayMs > 0) j["delayMs"] = f.delayMs;
  if (!f.encoding.empty()) j["encoding"] = f.encoding;
  if (f.run) j["run"] = true;
  if (f.times > 0) j["times"] = f.times;
  if (!f.error.empty()) j["error"] = f.error;
  return j;
}

// exit stays unset when the key is absent, which differs from an explicit exit of 0; a field of
// the wrong type throws, caught by stateFromJson.
Fault faultFromJson(const Json& j) {
  Fault f;
  f.command = j.value("command", "");
  f.distro = j.value("distro", "");
  if (j.contains("exit")) f.exit = j["exit"].get<int>();
  f.out = j.value("stdout", "");
  f.err = j.value("stderr", "");
  f.delayMs = j.value("delayMs", 0);
  f.encoding = j.value("encoding", "");
  f.run = j.value("run", false);
  f.times = j.value("times", 0);
  f.error = j.value("error", "");
  return f;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects isHex to have passed. For letters, OR with 0x20 lowercases 'A' to 'F', so both cases map
// to 10 to 15; 'C' (0x43) becomes 'c' and gives 12.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// An answer's text under `key`; bytes that are not UTF-8 (which JSON cannot
// hold) as hexadecimal under `key` + "Hex", so tests can script them.
void putBytes(Json& j, const std::string& key, const std::string& text) {
  // Empty text writes no key at all, and getBytes reads that back as empty.
  if (text.empty()) return;
  if (core::isValidUtf8(text)) {
    j[key] = text;
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each byte becomes two lowercase digits, high nibble first, so byte 0xA3 gives "a3".
  for (unsigned char c : text) {
    hex += kHex[c >> 4];
    hex += kHex[c & 0x0f];
  }
  j[key + "Hex"] = hex;
}

// The Hex key wins when present. Decoding stops at the first pair holding a non-hex character and
// ignores a trailing odd digit, so "4142z" yields "AB".
std::string getBytes(const Json& j, const std::string& key) {
  std::string hex = j.value(key + "Hex", "");
  if (hex.empty()) return j.value(key, "");
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (!isHex(hex[i]) || !isHex(hex[i + 1])) break;
    out += static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1]));
  }
  return out;
}

// The outputs go through putBytes so non-UTF-8 bytes survive the save; exit 0, echoInput false and
// times 0 are omitted.
Json answerJson(const Answer& a) {
  Json j;
  j["command"] = a.command;
  if (!a.distro.empty()) j["distro"] = a.distro;
  if (!a.user.empty()) j["user"] = a.user;
  putBytes(j, "stdout", a.out);
  putBytes(j, "stderr", a.err);
  if (a.exit != 0) j["exit"] = a.exit;
  if (a.echoInput) j["echoInput"] = true;
  if (a.times > 0) j["times"] = a.times;
  return j;
}

Answer answerFromJson(const Json& j) {
  Answer a;
  a.command = j.value("command", "");
  a.distro = j.value("distro", "");
  a.user = j.value("user", "");
  a.out = getBytes(j, "stdout");
  a.err = getBytes(j, "stderr");
  a.exit = j.value("exit", 0);
  a.echoInput = j.value("echoInput", false);
  a.times = j.value("times", 0);
  return a;
}

// Starts from an empty object, so default switches still save as "switches": {} rather than null.
Json switchesJson(const Switches& w) {
  Json sw = Json::object();
  if (!w.stateWords.empty()) sw["stateWords"] = w.stateWords;
  if (!w.locale.empty()) sw["locale"] = w.locale;
  if (!w.onlineHeader.empty()) sw["onlineHeader"] = w.onlineHeader;
  if (!w.helpDropped.empty()) sw["helpDropped"] = w.helpDropped;
  if (w.helpShort) sw["helpShort"] = true;
  if (w.bootDelayMs > 0) sw["bootDelayMs"] = w.bootDelayMs;
  if (w.idleStopMs > 0) sw["idleStopMs"] = w.idleStopMs;
  if (w.clockOffsetMs != 0) sw["clockOffsetMs"] = w.clockOffsetMs;
  if (!w.errorCodes.empty()) sw["errorCodes"] = w.errorCodes;
  if (!w.faults.empty()) {
    Json faults = Json::array();
    for (const auto& f : w.faults) faults.push_back(faultJson(f));
    sw["faults"] = std::move(faults);
  }
  if (!w.answers.empty()) {
    Json answers = Json::array();
    for (const auto& a : w.answers) answers.push_back(answerJson(a));
    sw["answers"] = std::move(answers);
  }
  return sw;
}

// Every field of each record is written, even when empty.
Json runsJson(const std::vector<RunRecord>& runs) {
  Json list = Json::array();
  for (const auto& r : runs) {
    list.push_back({{"distro", r.distro},
                    {"user", r.user},
                    {"command", r.command},
                    {"input", r.input},
                    {"answered", r.answered}});
  }
  return list;
}

// Texts from the command line may hold invalid UTF-8; keep them readable
// instead of failing the whole save.
std::string dump(const Json& j) {
  // Two-space indent with non-ASCII kept as is; the replace handler substitutes U+FFFD for invalid
  // UTF-8 instead of throwing, and the trailing newline ends the file.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Serves both the const and non-const finders, with D giving the constness of the returned
// pointer; names match case-insensitively for ASCII letters only, and the first match wins.
template <class D, class S>
D* findName(S& s, std::string_view name) {
  for (auto& d : s.distros) {
    if (core::equalFoldAscii(d.name, name)) return &d;
  }
  return nullptr;
}

// The argument may be bare, braced, padded or uppercase, but a stored id matches only if it
// already has the normalized form; an argument that does not parse finds nothing.
template <class D, class S>
D* findId(S& s, std::string_view id) {
  std::string want = normalizeGuid(id);
  if (want.empty()) return nullptr;
  for (auto& d : s.distros) {
    if (d.id == want) return &d;
  }
  return nullptr;
}

}  // namespace

// An enum value missing from kStates falls back to the stopped key, as stateWord does below.
std::string_view stateKey(DistroState s) {
  for (const auto& n : kStates) {
    if (n.state == s) return n.key;
  }
  return "stopped";
}

std::string_view stateWord(DistroState s) {
  for (const auto& n : kStates) {
    if (n.state == s) return n.word;
  }
  return "Stopped";
}

// Matches keys case-insensitively, so "RUNNING" parses; display words and unknown text give
// nullopt.
std::optional<DistroState> parseState(std::string_view s) {
  for (const auto& n : kStates) {
    if (core::equalFoldAscii(n.key, s)) return n.state;
  }
  return std::nullopt;
}

Distro* State::findByName(std::string_view name) { return findName<Distro>(*this, name); }
const Distro* State::findByName(std::string_view name) const {
  return findName<const Distro>(*this, name);
}
Distro* State::findById(std::string_view id) { return findId<Distro>(*this, id); }
const Distro* State::findById(std::string_view id) const { return findId<const Distro>(*this, id); }

// When the default id no longer names a distribution, including an empty default, the first
// distribution becomes default, or none when the list is empty.
void State::repairDefault() {
  if (findById(defaultId) != nullptr) return;
  defaultId = distros.empty() ? std::string() : distros.front().id;
}

// Host wall-clock milliseconds shifted by the clockOffsetMs switch, so tests can move simulated
// time.
int64_t simNowMs(const Switches& w) {
  auto host = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return host.count() + w.clockOffsetMs;
}

// Does nothing when idleStopMs is 0 or negative. A distribution that is not running under version
// 2 loses its sessions and idle mark. For a running version 2 one, dead sessions are dropped, and
// with none left the first call stamps idleSinceMs. A later call at least idleStopMs after the
// stamp stops it: with 8000 stamped at 1000, a call at 9000 stops it and one at 8999 does not.
// Returns whether anything changed, so the caller knows whether to save.
bool settleIdle(State& s, int64_t nowMs, const std::function<bool(const Session&)>& alive) {
  const int64_t idle = s.switches.idleStopMs;
  if (idle <= 0) return false;
  bool changed = false;
  for (auto& d : s.distros) {
    if (d.state != DistroState::Running || d.version != 2) {
      changed = changed || !d.sessions.empty() || d.idleSinceMs != 0;
      d.sessions.clear();
      d.idleSinceMs = 0;
      continue;
    }
    if (std::erase_if(d.sessions, [&](const Session& x) { return !alive(x); }) > 0) changed = true;
    if (!d.sessions.empty()) {
      changed = changed || d.idleSinceMs != 0;
      d.idleSinceMs = 0;
      continue;
    }
    if (d.idleSinceMs == 0) {
      d.idleSinceMs = nowMs;
      changed = true;
    }
    if (nowMs - d.idleSinceMs >= idle) {
      d.state = DistroState::Stopped;
      d.idleSinceMs = 0;
      changed = true;
    }
  }
  return changed;
}

// Clears every session and idle mark without asking whether the sessions are still alive.
void forgetSessions(State& s) {
  for (auto& d : s.distros) {
    d.sessions.clear();
    d.idleSinceMs = 0;
  }
}

// format 1 marks this layout; states are saved by key, and sessions and idleSinceMs only when
// present.
std::string toJson(const State& s) {
  Json j;
  j["format"] = 1;
  j["defaultVersion"] = s.defaultVersion;
  j["defaultId"] = s.defaultId;
  Json list = Json::array();
  for (const auto& d : s.distros) {
    Json e;
    e["name"] = d.name;
    e["id"] = d.id;
    e["basePath"] = d.basePath;
    if (!d.registeredBase.empty()) e["registeredBase"] = d.registeredBase;
    if (d.registeredExpandable) e["registeredExpandable"] = true;
    e["root"] = d.root;
    e["version"] = d.version;
    e["state"] = stateKey(d.state);
    e["user"] = d.user;
    e["os"] = d.os;
    e["diskBytes"] = d.diskBytes;
    if (d.noSha256sum) e["noSha256sum"] = true;
    if (!d.sessions.empty()) {
      Json sessions = Json::array();
      for (const auto& x : d.sessions) sessions.push_back({{"pid", x.pid}, {"token", x.token}});
      e["sessions"] = std::move(sessions);
    }
    if (d.idleSinceMs != 0) e["idleSinceMs"] = d.idleSinceMs;
    list.push_back(std::move(e));
  }
  j["distributions"] = std::move(list);
  if (!s.halfInstalled.empty()) {
    Json keys = Json::array();
    for (const auto& k : s.halfInstalled) {
      Json e;
      e["id"] = k.id;
      if (k.name) e["name"] = *k.name;
      if (k.basePath) e["basePath"] = *k.basePath;
      if (k.state) e["state"] = *k.state;
      keys.push_back(std::move(e));
    }
    j["halfInstalled"] = std::move(keys);
  }

  j["switches"] = switchesJson(s.switches);
  if (!s.runs.empty()) j["runs"] = runsJson(s.runs);
  return dump(j);
}

std::string switchesToJson(const Switches& w) { return dump(switchesJson(w)); }

std::string runsToJson(const std::vector<RunRecord>& runs) { return dump(runsJson(runs)); }

Result<State> stateFromJson(std::string_view text) {
  // Parsing without exceptions turns malformed text into an error result; type mismatches further
  // in, such as a missing name or id or a string where a number belongs, throw and are caught at
  // the end.
  Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    return fail("state.json is not a JSON object", ErrorKind::InvalidArgument);
  }
  try {
    State s;
    // Absent keys take defaults: version 2, state stopped, user root and an empty default id.
    s.defaultVersion = j.value("defaultVersion", 2);
    s.defaultId = j.value("defaultId", "");
    if (j.contains("distributions")) {
      for (const auto& e : j["distributions"]) {
        Distro d;
        d.name = e.at("name").get<std::string>();
        d.id = e.at("id").get<std::string>();
        d.basePath = e.value("basePath", "");
        d.registeredBase = e.value("registeredBase", "");
        d.registeredExpandable = e.value("registeredExpandable", false);
        d.root = e.value("root", "");
        d.version = e.value("version", 2);
        // An unrecognised state word loads as stopped instead of failing the load.
        d.state = parseState(e.value("state", "stopped")).value_or(DistroState::Stopped);
        d.user = e.value("user", "root");
        d.os = e.value("os", "");
        // A uint64_t default makes value() return uint64_t, so large disk sizes are not narrowed.
        d.diskBytes = e.value("diskBytes", uint64_t{0});
        d.noSha256sum = e.value("noSha256sum", false);
        if (e.contains("sessions")) {
          for (const auto& x : e["sessions"]) {
            d.sessions.push_back(
                {.pid = x.value("pid", int64_t{0}), .token = x.value("token", uint64_t{0})});
          }
        }
        d.idleSinceMs = e.value("idleSinceMs", int64_t{0});
        s.distros.push_back(std::move(d));
      }
    }
    if (j.contains("halfInstalled")) {
      for (const auto& e : j["halfInstalled"]) {
        HalfInstalled k;
        k.id = e.at("id").get<std::string>();
        if (e.contains("name")) k.name = e["name"].get<std::string>();
        if (e.contains("basePath")) k.basePath = e["basePath"].get<std::string>();
        if (e.contains("state")) k.state = e["state"].get<uint32_t>();
        s.halfInstalled.push_back(std::move(k));
      }
    }
    if (j.contains("switches")) {
      const Json& sw = j["switches"];
      Switches& w = s.switches;
      if (sw.contains("stateWords")) {
        w.stateWords = sw["stateWords"].get<std::map<std::string, std::string>>();
      }
      w.locale = sw.value("locale", "");
      w.onlineHeader = sw.value("onlineHeader", "");
      if (sw.contains("helpDropped")) {
        w.helpDropped = sw["helpDropped"].get<std::vector<std::string>>();
      }
      w.helpShort = sw.value("helpShort", false);
      w.bootDelayMs = sw.value("bootDelayMs", 0);
      w.idleStopMs = sw.value("idleStopMs", 0);
      w.clockOffsetMs = sw.value("clockOffsetMs", int64_t{0});
      w.errorCodes = sw.value("errorCodes", "");
      if (sw.contains("faults")) {
        for (const auto& f : sw["faults"]) w.faults.push_back(faultFromJson(f));
      }
      if (sw.contains("answers")) {
        for (const auto& a : sw["answers"]) w.answers.push_back(answerFromJson(a));
      }
    }
    if (j.contains("runs")) {
      for (const auto& r : j["runs"]) {
        s.runs.push_back({.distro = r.value("distro", ""),
                          .user = r.value("user", ""),
                          .command = r.value("command", ""),
                          .input = r.value("input", ""),
                          .answered = r.value("answered", false)});
      }
    }
    return s;
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("state.json: ") + e.what(), ErrorKind::InvalidArgument);
  }
}

// Sixteen bytes come from random_device. The version nibble is then forced to 4 and the top
// variant bits to 10. The result is lowercase 8-4-4-4-12 hex in braces, the form normalizeGuid
// produces.
std::string newGuid() {
  std::array<unsigned char, 16> b{};
  std::random_device random;
  for (auto& byte : b) byte = static_cast<unsigned char>(random());
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s = "{";
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kHex[b[i] >> 4];
    s += kHex[b[i] & 0x0f];
  }
  s += '}';
  return s;
}

// Accepts 36 characters with dashes at 8, 13, 18 and 23 and hex elsewhere, optionally braced and
// padded with whitespace, and returns the lowercase braced form, or empty for anything else. "
// ABCDEF01-2345-6789-ABCD-EF0123456789 " gives "{abcdef01-2345-6789-abcd-ef0123456789}".
std::string normalizeGuid(std::string_view s) {
  s = core::trimSpace(s);
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return {};
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !isHex(s[i])) return {};
  }
  return std::string("{").append(core::toLowerAscii(s)).append("}");
}

}  // namespace quill::wslsim
