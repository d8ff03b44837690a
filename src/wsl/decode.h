// Decoding of wsl.exe output. The tool writes UTF-16LE by default and UTF-8
// when WSL_UTF8=1 is honoured, with or without a byte-order mark, and older
// builds ignore the variable for some commands; programs run inside a
// distribution print whatever bytes they like (UTF-8, often Latin-1). So every
// captured stream goes through one decision, DetectEncoding, which reads UTF-16
// only on evidence: a byte-order mark, or zero bytes where UTF-16LE text has
// them. Everything else is UTF-8, valid or not.
//
// It does not interpret the text (parse.h does) and never fails. Decode turns
// bytes that do not decode into U+FFFD, except after a UTF-8 byte-order mark,
// where the rest is taken as it stands; DecodeFileText keeps them as Latin-1
// characters instead, for files that are edited and saved again.
//
// THREAD-SAFETY: pure functions; call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quill::wsl {

enum class Encoding {
  Utf8,        // no byte-order mark; also bytes that are not valid UTF-8
  Utf8Bom,     // EF BB BF
  Utf16le,     // no byte-order mark, the zero bytes of UTF-16LE text
  Utf16leBom,  // FF FE
  Utf16beBom,  // FE FF
};

// UTF-16 without a byte-order mark needs an even length, at least one zero
// byte and nine in ten of the zero bytes at odd positions (the high bytes of
// Latin letters, digits and line ends in UTF-16LE).
Encoding DetectEncoding(std::string_view b);

// Raw output bytes to UTF-8 text for showing and parsing. NUL code units are
// kept as NUL characters; each run of invalid UTF-8 becomes one U+FFFD.
std::string Decode(std::string_view b);

// Raw file bytes to UTF-8 text for an editor. UTF-8 comes back byte for byte,
// a UTF-8 byte-order mark included, so saving the text writes the same bytes;
// each byte that is not part of valid UTF-8 becomes the Latin-1 character of
// its value, so no character is lost. UTF-16 is decoded without its mark.
std::string DecodeFileText(std::string_view b);

}  // namespace quill::wsl
