#include "misc/ProcessExit.h"

// exit() and dlclose() destroy the statics while every thread runs.
bool threadsRunWhileStaticsGo() { return true; }
