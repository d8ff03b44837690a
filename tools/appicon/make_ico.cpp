// quill-make-ico FILE: writes the Windows program's icon file from the
// artwork in src/app/shell/app_icon.cpp, at the sizes Windows asks for in
// Explorer, the taskbar, the title bar and the alt-tab list at 100 % to
// 250 % scaling. The result is committed as src/entry/windows/quill-wsl.ico;
// a test regenerates it and fails when the two differ. After changing the
// artwork:
//   cmake --build --preset debug --target quill-make-ico
//   build/debug/tools/appicon/quill-make-ico src/entry/windows/quill-wsl.ico
#include <cstdio>
#include <exception>
#include <fstream>
#include <vector>

#include "app/shell/app_icon.h"
#include "appicon/ico.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quill-make-ico FILE.ico\n", stderr);
    return 2;
  }
  try {
    std::vector<quill::app::IconImage> images;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
      images.push_back(quill::app::drawAppIcon(size));
    }
    const std::string ico = quill::appicon::encodeIco(images);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(ico.data(), static_cast<std::streamsize>(ico.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "quill-make-ico: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quill-make-ico: %s\n", e.what());
    return 1;
  }
  return 0;
}
