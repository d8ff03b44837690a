// Quill WSL: the program entry. Everything it does lives in src/entry.
#include <string>
#include <vector>

#include "entry/first_stage.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return quill::entry::run(args, quill::entry::Places::fromSystem());
}
