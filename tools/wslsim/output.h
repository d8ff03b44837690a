// How the simulated wsl.exe prints its own texts: lines end in CR LF and the
// bytes are UTF-16LE without byte-order mark, as the real tool prints them,
// or UTF-8 when WSL_UTF8=1 is in the environment. A fault switch can force
// any of the four encodings (with or without byte-order mark).
//
// Output of programs run inside a distribution never passes through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wslsim/host.h"

namespace quill::wslsim {

enum class Encoding { Utf8, Utf8Bom, Utf16, Utf16Bom };

// "utf8", "utf8-bom", "utf16", "utf16-bom".
std::optional<Encoding> parseEncoding(std::string_view s);
// UTF-8 when WSL_UTF8 is "1", else UTF-16LE.
Encoding environmentEncoding();

// UTF-8 to UTF-16LE bytes; invalid sequences become U+FFFD.
std::string utf16le(std::string_view utf8);
// Line feeds become CR LF (an existing CR LF stays as it is).
std::string crlf(std::string_view text);

// Writes texts to standard output and error in one encoding; the byte-order
// mark, when the encoding has one, starts each stream once.
class Console {
 public:
  explicit Console(Encoding e) : encoding_(e) {}
  void out(std::string_view text) { write(Stream::Out, text, outStarted_); }
  void err(std::string_view text) { write(Stream::Err, text, errStarted_); }
  Encoding encoding() const { return encoding_; }

 private:
  void write(Stream stream, std::string_view text, bool& started);

  Encoding encoding_;
  bool outStarted_ = false;
  bool errStarted_ = false;
};

}  // namespace quill::wslsim
