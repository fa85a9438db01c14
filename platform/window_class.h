// The class name every toolkit window is registered under, the main window's included. It
// lies below the toolkit, in a header of its own, so that what finds the program's window by
// its class from outside (the stand-in's process entry, the tests) takes the one name and
// nothing else of the toolkit.
#pragma once

#define TOOLKIT_WINDOW_CLASS "KvexWOcWndPr@c0!"
