// A scripted connection for session tests: it records what the session sends and asks, and
// lets the test deliver each executor event as the socket layer would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/socket.h"

// It is a real zExecSocket (it holds a slot like any socket) whose network operations are
// replaced by the script.
class zScriptedSocket : public zExecSocket {
 public:
  explicit zScriptedSocket(zSocketExec* exec);
  ~zScriptedSocket() override;

  int32_t send(const char* data, int32_t length) override;
  void close() override;
  int32_t resolveHost(const char* host, uint16_t port) override;
  int32_t connectToHost() override;

  // Events, delivered to the session as the socket layer delivers them.
  void resolve(uint32_t address);
  void failLookup();
  void connect(bool ok);
  // Hands bytes over in blocks of at most blockSize, as the 4096-byte read loop does.
  void deliver(const std::string& bytes, size_t blockSize = 4096);
  // The peer closed; the session may destroy this socket inside the call.
  void peerClose();

  std::string takeSent();  // what was sent since the last call

  std::string mSent;
  int mSends = 0;  // the send calls since the last takeSent
  std::function<void()> mOnSend;  // called after each send is recorded
  std::string mHost;
  uint16_t mRequestedPort = 0;
  int mConnectCalls = 0;
  int mCloseCalls = 0;
};

// How the next sockets are made, and the one made last (null once it is destroyed).
struct zScriptedNetwork {
  int32_t startError = 0;     // mError of each new socket
  int32_t resolveResult = 1;  // what resolveHost returns for a host name
  zScriptedSocket* last = nullptr;
  int created = 0;
  int alive = 0;
};

zScriptedNetwork& scriptedNetwork();
// Puts the scripted connection under the sessions, with fresh settings.
void useScriptedNetwork();
