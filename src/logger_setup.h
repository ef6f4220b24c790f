#pragma once

// Turns the program's logging off. Console lines that the program prints on purpose (box
// recovery, playlist parse errors, start-up failures) are written directly and stay visible.
// Setting QEV_LOG=1 in the environment keeps Qt's messages on for development.
void initRootLogger();
