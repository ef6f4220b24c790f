#pragma once

// Turns the program's logging off. Console lines that the program prints on purpose (box
// recovery, playlist parse errors, start-up failures) are written directly and stay visible.
// Setting QEV_LOG=1 in the environment turns on the program's own categories (qev.*) and
// keeps Qt's messages on, for development. QEV_MPV_LOG=<level> shows libmpv's log (qev.player).
void initRootLogger();
