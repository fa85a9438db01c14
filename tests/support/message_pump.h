// Runs the program's message loop in a test until a condition holds or time runs out.
#pragma once

#include <functional>

// Dispatches messages, as the program's loop does, until done() is true; false on timeout.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Dispatches messages until the loop is told to quit (WM_QUIT, taken from the queue); true
// when it was, false on timeout.
bool pumpUntilQuit(int timeoutMs = 5000);
// Dispatches whatever arrives during the given time.
void pumpFor(int milliseconds);
