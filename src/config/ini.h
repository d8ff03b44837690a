// The INI document shared by `.wslconfig` and each distribution's wsl.conf.
//
// Users edit these files by hand, so a Document keeps the file as its list of
// lines and changes only the line a Set touches: parsing and writing back
// without edits gives the same bytes (byte-order mark, CR LF / LF endings, a
// missing final line ending, comments, blank lines and malformed lines all
// survive), and a changed value keeps the key's spelling and its trailing
// comment. Section names and keys match ignoring letter case (Unicode simple
// case folding). Values are not unquoted. Size limits are the callers' job.
//
// THREAD-SAFETY: a plain value; one thread at a time per Document.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill::config {

class Document {
 public:
  // An empty document: no lines, new lines end with "\n".
  Document() = default;

  // Splits `data` into lines. Fails only when it contains a NUL byte.
  [[nodiscard]] static Result<Document> Parse(std::string_view data);

  // The value of `key` in `section` with any inline comment cut off and
  // trimmed; nothing when the key is absent. With duplicates the last wins.
  [[nodiscard]] std::optional<std::string> Get(std::string_view section,
                                               std::string_view key) const;

  // Sets `key` in `section` to `value` (passed trimmed), rewriting the key's
  // line or adding it (and the section) where a person would. Refuses names
  // and values that would break the file's structure, changing nothing.
  [[nodiscard]] Status Set(std::string_view section, std::string_view key, std::string_view value);

  // The document's bytes: the parsed input exactly, plus any Set changes.
  [[nodiscard]] std::string Bytes() const;

  // The 1-based numbers of the lines a reader of the file skips: lines that
  // are not blank and are neither a section header, a comment nor a key line
  // (a malformed header, text without "="), and key lines with no key or
  // before the first section, which belong to no section.
  [[nodiscard]] std::vector<std::size_t> NotUnderstoodLines() const;
  // The text of line `number` (1-based) without its ending; empty past the end.
  [[nodiscard]] std::string_view LineText(std::size_t number) const;

  // The line ending given to lines the document adds: that of the first line
  // which has one, else "\n".
  [[nodiscard]] const std::string& Newline() const { return newline_; }

 private:
  struct Line {
    std::string body;    // without its line ending
    std::string ending;  // "\n", "\r\n", or empty for a last line without one
  };

  // Where `find` located a key and its section; -1 for "none".
  struct Location {
    std::ptrdiff_t keyLine = -1;
    std::ptrdiff_t header = -1;
    std::size_t sectionEnd = 0;  // first header after the last matching one, or lines_.size()
  };

  Location find(std::string_view section, std::string_view key) const;
  void append(std::string body, std::string ending);

  std::vector<Line> lines_;
  std::string newline_ = "\n";
  std::string bom_;
};

}  // namespace quill::config
