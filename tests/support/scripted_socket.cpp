// The scripted connection and its factory.
#include "tests/support/scripted_socket.h"

#include <algorithm>

#include "net/host_addresses.h"
#include "net/socket_factory.h"
#include "platform/globals.h"
#include "platform/winapi.h"

// Puts a fake connection behind GLBSocketFactory. Each new socket takes its start error from the
// shared zScriptedNetwork and registers there as last, which is how a test gets hold of it.
// Outgoing calls are only recorded; events reach the executor when the test calls resolve(),
// connect(), deliver() and the like, and run inside that call.
zScriptedNetwork& scriptedNetwork() {
  static zScriptedNetwork network;
  return network;
}

namespace {
zExecSocket* makeScriptedSocket(zSocketExec* exec) { return new zScriptedSocket(exec); }
}  // namespace

void useScriptedNetwork() {
  // This also zeroes alive, so sockets made earlier must be gone already, or their destructors
  // would take it below zero.
  scriptedNetwork() = zScriptedNetwork();
  GLBSocketFactory = makeScriptedSocket;
}

zScriptedSocket::zScriptedSocket(zSocketExec* exec) : zExecSocket(GLBInstance, nullptr, exec) {
  if (scriptedNetwork().startError != 0) mError = scriptedNetwork().startError;
  scriptedNetwork().last = this;
  ++scriptedNetwork().created;
  ++scriptedNetwork().alive;
}

zScriptedSocket::~zScriptedSocket() {
  if (scriptedNetwork().last == this) scriptedNetwork().last = nullptr;
  --scriptedNetwork().alive;
}

int32_t zScriptedSocket::send(const char* data, int32_t length) {
  mSent.append(data, static_cast<size_t>(length));
  ++mSends;
  if (mOnSend) mOnSend();
  return 0;
}

void zScriptedSocket::close() { ++mCloseCalls; }

int32_t zScriptedSocket::resolveHost(const char* host, uint16_t port) {
  mHost = host;
  mRequestedPort = port;
  zHostAddresses numeric;
  // A numeric host has its address at once and returns 0; a name returns resolveResult and waits
  // for the test to call resolve() or failLookup().
  if (parseNumericHost(host, &numeric)) {
    mAddress = onlyIPv4Address(numeric);
    return 0;
  }
  return scriptedNetwork().resolveResult;
}

int32_t zScriptedSocket::connectToHost() {
  ++mConnectCalls;
  return 1;
}

void zScriptedSocket::resolve(uint32_t address) {
  mAddress = address;
  mpExec->hostResolved(1);
}

void zScriptedSocket::failLookup() {
  // Set before the event, so the executor can read the reason inside hostResolved().
  mError = SOCK_ERR_LOOKUP;
  mpExec->hostResolved(0);
}

void zScriptedSocket::connect(bool ok) { mpExec->connected(ok ? 1 : 0); }

void zScriptedSocket::deliver(const std::string& bytes, size_t blockSize) {
  // Held in a local because the session may destroy this socket inside dataAvailable(); the loop
  // then touches no member.
  zSocketExec* exec = mpExec;
  for (size_t at = 0; at < bytes.size(); at += blockSize) {
    size_t n = std::min(blockSize, bytes.size() - at);
    exec->dataAvailable(bytes.data() + at, static_cast<int32_t>(n));
  }
}

void zScriptedSocket::peerClose() { mpExec->socketClosed(); }

std::string zScriptedSocket::takeSent() {
  std::string sent;
  sent.swap(mSent);
  mSends = 0;
  return sent;
}
