#pragma once

// Whether the process's other threads still run while this library's
// statics are destroyed at exit, so that a thread of the library can be
// stopped and joined then. Not so for a Windows DLL: the system ends every
// other thread before it unloads the DLL at exit, and a join there never
// returns.
bool threadsRunWhileStaticsGo();
