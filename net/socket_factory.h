// How a session gets its connection. The program's own sockets come from here; tests
// install a scripted connection in their place.
#pragma once

class zExecSocket;
class zSocketExec;

// Creates the connection reporting to exec, or null when none can be made.
typedef zExecSocket* (*zSocketFactory)(zSocketExec* exec);
extern zSocketFactory GLBSocketFactory;

// The program's own: a zExecSocket with the program's instance and no parent window.
zExecSocket* createExecSocket(zSocketExec* exec);

// 1 when host is a dotted IPv4 address, which needs no lookup.
int isNumericHost(const char* host);
