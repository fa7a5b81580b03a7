// The stand-in as a whole: the library double (sim/lgpio/) with the observers the
// settings ask for (sim/watch/) on its list of listeners. This is the one file
// that knows both parts; the double knows its observers only as listeners.
#include <initializer_list>

#include "sim/lgpio/double.h"
#include "sim/lgpio/listener.h"
#include "sim/scenario.h"
#include "sim/watch/png_file.h"
#include "sim/watch/usage_report.h"
#include "sim/watch/vcd_file.h"
#include "sim/watch/watch.h"

namespace sim {

void start_observers(const Settings &settings) {
    Listener *png = png_frames_start(settings);
    Listener *usage = usage_start(settings);
    Listener *vcd = vcd_start(settings);
    // Each event reaches the wires' record first, then the files of the panel's
    // picture, and the views last (they may wait in wall time or end the run).
    for (Listener *l : {vcd, png, usage}) {
        if (l != nullptr) {
            add_listener(*l);
        }
    }
    watch_set_button_action(press_button);  // KVSIM_KEYS in the window
    watch_start(settings);  // joins the list itself when a view or recording opened
    scenario_start(settings);  // after the views: a step may end the run
}

}  // namespace sim
