// zSocketExec: the executor through which a connection reports to its owner, the session.
#pragma once

#include <cstdint>

// Contract:
// - The connection calls these on the program's one thread, from the socket window's
//   messages, never from inside a call of the owner's: resolveHost, connectToHost, send,
//   startTls and close report nothing before they return (a numeric host's lookup, a connect
//   that fails at once and a failed TLS handshake all report later, through the message
//   loop). So no report re-enters another, and one event may bring several in turn: connected
//   then dataAvailable, or dataAvailable then socketClosed.
// - From a report the owner may call connectToHost (from hostResolved), send and startTls.
//   It may destroy the connection only from socketClosed, after which the connection touches
//   nothing. After connected and dataAvailable the connection goes on with the same event (it
//   reads on, or looks at the rest of the event), and hostResolved is held to the same rule;
//   an owner that ends the check there leaves the connection to be deleted later (the
//   sessions delete it on the record's next tick).
// - After close() only reports already under way may arrive (a lookup's, a connect failure's);
//   after the connection is deleted nothing arrives at all, even for messages already posted.
class zSocketExec {
 public:
  virtual ~zSocketExec() {}
  // The lookup's outcome: 1 with the address in the connection, 0 when the name was not
  // found. Once per resolveHost that returned 1 or was given a numeric host.
  virtual void hostResolved(int16_t ok) = 0;
  // 1 when the connection is open (with TLS: when the handshake is done, and again when an
  // upgrade's handshake is done); 0 when the connect failed. Follows each connectToHost after
  // a lookup that succeeded, unless a TLS handshake fails first (then socketClosed comes).
  virtual void connected(int16_t ok) = 0;
  // Bytes received (plaintext under TLS), in blocks of any size from 1 byte on; the data
  // is the connection's and valid only during the call.
  virtual void dataAvailable(const char* data, int32_t length) = 0;
  // The peer closed, the connection broke, or a TLS handshake failed (mTlsFailure says which
  // failure); the connection is already closed. The last report.
  virtual void socketClosed() = 0;
};
