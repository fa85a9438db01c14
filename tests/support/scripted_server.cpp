// The scripted server's accept loop and the server side of one connection.
#include "tests/support/scripted_server.h"

#include <chrono>

// Accepts loopback connections on a thread of its own and hands each to the script as a
// zServerSide, one at a time, so a second client is not served until the first script returns.
// What a zServerSide reads is appended to the server's log under mLogMutex, and received() copies
// it under the same lock. Reads wait in slices of 50 ms so that they notice mStopping, which the
// destructor sets before it joins the thread.
zServerSide::zServerSide(testhost::Handle connection, std::string* log, std::mutex* logMutex,
                         const std::atomic<bool>* stopping)
    : mConnection(connection), mpLog(log), mpLogMutex(logMutex), mpStopping(stopping) {}

void zServerSide::send(const std::string& bytes) {
  if (mConnection != testhost::kNoHandle) testhost::sendAll(mConnection, bytes.data(), bytes.size());
}

bool zServerSide::sendAll(const std::string& bytes) {
  return mConnection != testhost::kNoHandle &&
         testhost::sendAll(mConnection, bytes.data(), bytes.size());
}

void zServerSide::sendInPieces(const std::string& bytes, size_t piece, int pauseMs) {
  // Five bytes with piece 2 go out as 2, 2 and 1; piece must be above 0, or the loop would not
  // advance.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    send(bytes.substr(at, piece));
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

std::string zServerSide::readLine(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (mConnection != testhost::kNoHandle) {
    // Buffered lines come before the stop and deadline checks: after one read of "A\nB\n" the
    // first call returns "A\n" and the next returns "B\n" without touching the socket.
    size_t end = mPending.find('\n');
    if (end != std::string::npos) {
      std::string line = mPending.substr(0, end + 1);
      mPending.erase(0, end + 1);
      return line;
    }
    if (mpStopping->load() || std::chrono::steady_clock::now() > deadline) break;
    char block[4096];
    int n = testhost::receiveSome(mConnection, block, sizeof block, 50);
    // Only 0 ends the stream; -1 may just be a slice without data, so the loop tries again until
    // the deadline.
    if (n == 0) break;
    if (n > 0) {
      mPending.append(block, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(*mpLogMutex);
      mpLog->append(block, static_cast<size_t>(n));
    }
  }
  std::string rest;
  rest.swap(mPending);
  return rest;
}

void zServerSide::drain() {
  while (mConnection != testhost::kNoHandle && !mpStopping->load()) {
    char block[4096];
    int n = testhost::receiveSome(mConnection, block, sizeof block, 50);
    if (n == 0) return;
    if (n > 0) {
      std::lock_guard<std::mutex> lock(*mpLogMutex);
      mpLog->append(block, static_cast<size_t>(n));
    }
  }
}

void zServerSide::close() {
  if (mConnection == testhost::kNoHandle) return;
  testhost::closeConnection(mConnection);
  // Forgetting the handle makes the close() that serve() issues after the script harmless when the
  // script has already closed or reset the connection.
  mConnection = testhost::kNoHandle;
}

void zServerSide::reset() {
  if (mConnection == testhost::kNoHandle) return;
  testhost::resetConnection(mConnection);
  mConnection = testhost::kNoHandle;
}

zScriptedServer::zScriptedServer(Script script, bool ipv6)
    : mPort(0), mScript(std::move(script)), mStopping(false), mConnections(0) {
  mListener = ipv6 ? testhost::listenLoopback6(&mPort, 16) : testhost::listenLoopback(&mPort);
  // Started last, since serve() uses the listener and the script at once.
  mThread = std::thread([this] { serve(); });
}

zScriptedServer::~zScriptedServer() {
  mStopping = true;
  // The thread may still be waiting in acceptConnection(), so the listener is closed only after
  // the join.
  mThread.join();
  testhost::closeConnection(mListener);
}

std::string zScriptedServer::received() {
  std::lock_guard<std::mutex> lock(mLogMutex);
  return mLog;
}

void zScriptedServer::serve() {
  while (!mStopping.load()) {
    testhost::Handle connection = testhost::acceptConnection(mListener, 50);
    if (connection == testhost::kNoHandle) continue;
    ++mConnections;
    zServerSide side(connection, &mLog, &mLogMutex, &mStopping);
    mScript(side);
    side.close();
  }
}
