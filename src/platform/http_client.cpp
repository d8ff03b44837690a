/*
 * Splits an absolute URL into the UrlParts fields after detail::checkUrlSyntax has accepted it and
 * returned its lower-case scheme; the constructor only stores its options.
 */
#include "platform/http_client.h"

#include "core/strings.h"
#include "platform/http_url_syntax.h"

namespace quill::platform {

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

Result<UrlParts> ParseUrl(std::string_view url) {
  QUILL_ASSIGN_OR_RETURN(std::string scheme, detail::checkUrlSyntax(url));

  // The transfer library repairs "https:/host" and "https:///path" into a
  // host name; we insist on the authority being written out.
  size_t colon = url.find(':');
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) {
    return fail(Error("missing \"//\" after the scheme", ErrorKind::InvalidArgument));
  }
  rest.remove_prefix(2);
  // The authority ends at the first "/", "?" or "#"; if there is none, it runs to the end of the
  // URL.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));

  UrlParts parts;
  parts.Scheme = std::move(scheme);
  parts.HasFragment = url.find('#') != std::string_view::npos;
  // The last "@" ends the user info, so "a@b@host:80" leaves "host:80".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parts.HasUserInfo = true;
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  // A bracketed literal keeps its brackets: "[::1]:8080" gives Host "[::1]" and Port "8080".
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
  } else if (size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
  }
  // "host:" leaves an empty Port.
  std::string_view port = authority.substr(host.size());
  if (port.starts_with(':')) port.remove_prefix(1);
  parts.Host = std::string(host);
  parts.Port = std::string(port);
  return parts;
}

}  // namespace quill::platform
