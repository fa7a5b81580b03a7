// The X source of a build without the X libraries (mirror/x_source.h).
#include "mirror/x_source.h"

bool Mirror_x_built() { return false; }

std::unique_ptr<Mirror_source> Mirror_open_x(const std::string &, std::string &why) {
    why = "this build has no X source (it needs libx11-dev, libxext-dev, libxdamage-dev and libxfixes-dev "
          "when it is built); use --fb";
    return nullptr;
}

void Mirror_x_on_lost(void (*)(const std::string &)) {}
