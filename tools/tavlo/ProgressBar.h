#pragma once

// update-config's progress bar on a terminal: as wide as the terminal lets
// it be, redrawn in place.

#include <string>

// The columns of the terminal on standard output; 0 when it is no terminal
// or does not say.
int terminalColumns();

// "\r[#####.....]  50 %" that fits in `columns` (one column spare, so that
// the cursor never wraps), the bar at most 40 wide; only "\r 50 %" where
// there is no room for a bar. `columns` 0 (unknown) takes 80.
std::string progressBar(double percent, int columns);
