// Reading the publisher's SHA256SUMS: finding the image's line, and fetching
// the list over verified HTTPS.
#include "mirror/digest_list.h"

#include <algorithm>
#include <optional>

#include "core/format.h"
#include "core/strings.h"
#include "mirror/downloader.h"

namespace quill::mirror {

namespace {

constexpr std::string_view kBlanks = " \t";

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view trimBlanks(std::string_view s) {
  size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

struct Line {
  std::string_view Digest;
  std::string_view Name;
};

// "<digest> <mode><name>": the digest is the first word; then blanks and an
// optional "*" (binary mode) before the name. nullopt for a line of another
// shape.
std::optional<Line> splitLine(std::string_view line) {
  size_t end = line.find_first_of(kBlanks);
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(end);
  rest.remove_prefix(std::min(rest.find_first_not_of(kBlanks), rest.size()));
  if (rest.starts_with('*')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  return Line{line.substr(0, end), rest};
}

}  // namespace

Result<std::string> FindDigest(std::string_view text, std::string_view fileName) {
  if (text.size() > MaxDigestListBytes) return fail("校验文件超过 1 MiB");
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  std::optional<std::string_view> found;
  while (!text.empty()) {
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimBlanks(line);
    if (line.empty() || line.starts_with('#')) continue;
    auto parsed = splitLine(line);
    if (!parsed || parsed->Name != fileName) continue;
    if (found && !core::equalFoldAscii(*found, parsed->Digest)) {
      return fail(format("%s 有多个不同的校验值", fileName));
    }
    found = parsed->Digest;
  }
  if (!found) return fail(format("没有 %s 的校验行", fileName));
  if (found->size() != 64 || !std::ranges::all_of(*found, isHexDigit)) {
    return fail(format("%s 的校验值不是 64 位十六进制数", fileName));
  }
  return core::toLowerAscii(*found);
}

Result<std::string> Downloader::publishedDigest(const Context& ctx) const {
  auto failure = [&](Error cause) {
    return fail(errorf("获取官方 SHA-256 校验值 %s: %w", Published.Url, cause));
  };
  // Every mirror is checked against this digest, so it comes only from the
  // publisher, over a connection whose certificate and host were verified.
  auto parts = platform::ParseUrl(Published.Url);
  if (!parts || parts->Scheme != "https" || parts->Host.empty()) {
    return failure(Error("只接受 HTTPS 地址"));
  }
  if (!Client) return failure(Error("no HTTP client"));

  platform::HttpRequest req;
  req.Url = Published.Url;
  req.Headers = {{"User-Agent", std::string(UserAgent)}, {"Accept-Encoding", "identity"}};
  auto resp = Client->Get(ctx, req);
  if (auto err = ctx.err()) return fail(*err);
  if (!resp) return failure(resp.error());
  // The client follows redirects of either scheme; a list that arrived over
  // plain HTTP proves nothing.
  auto final = platform::ParseUrl(resp->Url());
  if (!final || final->Scheme != "https") {
    return failure(Error(format("被重定向到非 HTTPS 地址 %s", resp->Url())));
  }
  if (resp->StatusCode() != 200) return failure(Error(format("HTTP %d", resp->StatusCode())));
  if (resp->ContentLength() > static_cast<int64_t>(MaxDigestListBytes)) {
    return failure(Error("校验文件超过 1 MiB"));
  }

  std::string text;
  auto read = resp->ReadBody(MaxDigestListBytes + 1, [&](std::string_view chunk) {
    text.append(chunk);
    return ok();
  });
  resp->Close();
  if (auto err = ctx.err()) return fail(*err);
  if (!read) return failure(read.error());
  auto digest = FindDigest(text, Published.FileName);
  if (!digest) return failure(digest.error());
  return digest;
}

}  // namespace quill::mirror
