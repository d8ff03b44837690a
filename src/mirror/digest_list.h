// The publisher's digest list: a "SHA256SUMS" file in the image's folder,
// one "<64 hex>  <file name>" or "<64 hex> *<file name>" line per file. The
// built-in image is republished under the same name, so a digest built into
// the program would go stale; a configuration without a digest of its own
// takes the image's line from this list instead (Downloader::Install).
//
// Finding the line is a pure function of the file's text; fetching the file
// is Downloader::publishedDigest (downloader.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::mirror {

struct DigestList {
  std::string Url;       // the list's https address
  std::string FileName;  // the image's name in it

  friend bool operator==(const DigestList&, const DigestList&) = default;
};

// A longer list is refused rather than cut: a list that large is not the
// publisher's.
inline constexpr size_t MaxDigestListBytes = 1 << 20;

// The list beside the built-in configuration's official image.
DigestList PublishedDigestList();

// The digest listed for `fileName` in `text`, in lower case. Lines may end in
// CR LF; blank lines and "#" comments are skipped, as are lines of other
// files whatever their form. Fails (with the text users see) when the text
// is too long, lists no line for the file, its digest is not 64 hexadecimal
// characters, or two lines for the file disagree.
[[nodiscard]] Result<std::string> FindDigest(std::string_view text, std::string_view fileName);

}  // namespace quill::mirror
