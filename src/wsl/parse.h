// Parsers for the three list formats of wsl.exe (quiet, verbose, online).
// They take decoded text (decode.h) and never fail: lines they do not
// understand are skipped. They do not run anything.
//
// wsl.exe prints its headers and state words in the display language, so
// the verbose rows are split by the names the quiet listing gave (a state
// word may have spaces) and the online table is found by its shape.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wsl/distro.h"

namespace quill::wsl {

// One name per non-empty line of `--list --quiet` (or `--running`), trimmed,
// with a stray UTF-8 byte-order mark removed from the start of each line.
std::vector<std::string> Names(std::string_view s);

// Rows of `--list --verbose`: optional "*", name, state text, version 1 or 2.
// A row that starts with one of `names` (the longest that fits, followed by
// white space) keeps that name whole and takes everything up to the version
// as its state text, however many words it has. Other rows split on white
// space: the state is the second-to-last field and the name the fields
// before it joined by single spaces.
// State: Running and Stopped for their English and Chinese words, Transition
// for the known installing, converting and uninstalling words, Unknown for
// any other text (a word of another language; the running query decides).
// Only Name, State, Version and Default are filled.
std::vector<Distro> ParseVerbose(std::string_view s, std::span<const std::string> names = {});

// Entries of `--list --online`: lines of two columns split at the first run
// of two or more spaces, after the header. The header is the first line
// whose first column is NAME (any case); without one (a translated header)
// it is the first two-column line after the explanatory block (the text up
// to the first blank line that more text follows; none without such a line).
std::vector<Online> ParseOnline(std::string_view s);

}  // namespace quill::wsl
