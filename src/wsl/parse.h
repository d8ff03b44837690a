// Parsers for the three list formats of wsl.exe (quiet, verbose, online).
// They take decoded text (decode.h) and never fail: lines they do not
// understand are skipped. They do not run anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wsl/distro.h"

namespace quill::wsl {

// One name per non-empty line of `--list --quiet` (or `--running`), trimmed,
// with a stray UTF-8 byte-order mark removed from the start of each line.
std::vector<std::string> Names(std::string_view s);

// Rows of `--list --verbose`: optional "*", name, state word, version 1 or 2.
// Fields split on white space, so runs of spaces inside a name become one.
// Only Name, State, Version and Default are filled.
std::vector<Distro> ParseVerbose(std::string_view s);

// Entries of `--list --online`: lines after the first header whose first
// column is NAME (any case), split at the first run of two or more spaces.
// A translated header yields no entries at all.
std::vector<Online> ParseOnline(std::string_view s);

}  // namespace quill::wsl
