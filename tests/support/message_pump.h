// Runs the program's message loop in a test until a condition holds or time runs out.
#pragma once

#include <functional>

// Dispatches messages, as the program's loop does, until done() is true; false on timeout.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Dispatches whatever arrives during the given time.
void pumpFor(int milliseconds);
