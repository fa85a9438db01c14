// A scripted TCP server on 127.0.0.1 for what real servers will not do: each connection it
// accepts runs the script on the server's own thread with blocking calls, while the test's
// thread runs the program's message loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/test_host.h"

class zServerSide {
 public:
  zServerSide(testhost::Handle connection, std::string* log, std::mutex* logMutex,
              const std::atomic<bool>* stopping);

  void send(const std::string& bytes);
  // false once the connection can take no more (the client closed it).
  bool sendAll(const std::string& bytes);
  // Sends in pieces of the given size, pausing between them so that they arrive apart.
  void sendInPieces(const std::string& bytes, size_t piece, int pauseMs = 2);
  // The next line through its LF; what there is at the end of the stream or on timeout.
  std::string readLine(int timeoutMs = 5000);
  // Reads and logs lines until the client closes or the server stops.
  void drain();
  void close();
  void reset();
  bool stopping() const { return mpStopping->load(); }

 private:
  testhost::Handle mConnection;
  std::string mPending;
  std::string* mpLog;
  std::mutex* mpLogMutex;
  const std::atomic<bool>* mpStopping;
};

class zScriptedServer {
 public:
  typedef std::function<void(zServerSide&)> Script;
  // Listens on 127.0.0.1, or with ipv6 on ::1, at a free port.
  explicit zScriptedServer(Script script, bool ipv6 = false);
  ~zScriptedServer();
  zScriptedServer(const zScriptedServer&) = delete;
  zScriptedServer& operator=(const zScriptedServer&) = delete;

  // Everything the clients sent, in order.
  std::string received();
  int connections() const { return mConnections.load(); }

  uint16_t mPort;

 private:
  void serve();

  Script mScript;
  testhost::Handle mListener;
  std::atomic<bool> mStopping;
  std::atomic<int> mConnections;
  std::mutex mLogMutex;
  std::string mLog;
  std::thread mThread;
};
