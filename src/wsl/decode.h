// Decoding of wsl.exe output. The tool writes UTF-16LE by default and UTF-8
// when WSL_UTF8=1 is honoured, with or without a byte-order mark, and older
// builds ignore the variable for some commands; so every captured stream goes
// through Decode, which guesses the encoding from the bytes themselves.
//
// It does not interpret the text (parse.h does) and never fails: bytes that
// do not decode become U+FFFD, except after a UTF-8 byte-order mark, where the
// rest is taken as it stands.
#pragma once

#include <string>
#include <string_view>

namespace quill::wsl {

// Raw output bytes to UTF-8 text. NUL code units are kept as NUL characters.
std::string Decode(std::string_view b);

}  // namespace quill::wsl
