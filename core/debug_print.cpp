// Debug messages are formatted by their callers' conventions but deliberately go nowhere.
#include "core/debug_print.h"

void debugPrint(const char* format, ...) { (void)format; }
