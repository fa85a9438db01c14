// How a session gets its connection. The program's own sockets come from here; tests
// install a scripted connection in their place.
#pragma once

class zExecSocket;
class zSocketExec;

// Creates the connection that reports to exec, or null when none can be made.
// - Called once per check, by the session as it starts its connection (inside the session's
//   constructor, on the program's one thread), before any lookup; never from inside a report.
// - The session owns what it returns and deletes it when the check ends: from socketClosed
//   or from the record's tick after the check ended, never before the connection's last
//   report. exec outlives the connection.
// - Null, or a connection with mError set (no WinSock, no free slot, no memory), ends the
//   check as a failed lookup, reported by the session itself; nothing more is asked of it.
// - The factory must not report to exec from inside the call: the first report (hostResolved)
//   comes through the message loop after resolveHost.
typedef zExecSocket* (*zSocketFactory)(zSocketExec* exec);
extern zSocketFactory GLBSocketFactory;

// The program's own: a zExecSocket with the program's instance and no parent window.
zExecSocket* createExecSocket(zSocketExec* exec);

// 1 when host is an address written as one (dotted IPv4 or IPv6), which needs no lookup.
int isNumericHost(const char* host);
