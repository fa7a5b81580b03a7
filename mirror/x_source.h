#pragma once
// The X display as a source: its root window copied through MIT-SHM (plain
// GetImage where shared memory cannot be had, as over a network), the damage
// extension telling which parts changed, so an unchanging desktop costs nothing.
#include <memory>
#include <string>

#include "mirror/source.h"

// Whether this build has the X source (it needs libX11, libXext, libXdamage and
// libXfixes at build time).
bool Mirror_x_built();

// Opens the display `name` (empty: $DISPLAY); null, with the reason, when it cannot.
std::unique_ptr<Mirror_source> Mirror_open_x(const std::string &name, std::string &why);

// Called when the connection to the server is lost (the server ended), from the
// thread that used it, with the message to give; it must end the process (the
// X library does not let that thread go on). Until one is set the loss ends the
// process at once with the message and status 1.
void Mirror_x_on_lost(void (*lost)(const std::string &why));
