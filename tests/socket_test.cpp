// The socket layer on the platform's real sockets and message queue, against scripted
// servers on loopback: the events, their order, and what a later socket never sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/host_addresses.h"
#include "net/net_limits.h"
#include "net/socket.h"
#include "net/socket_window.h"
#include "platform/globals.h"
#ifndef _WIN32
#include "standin/recorder.h"
#endif
#include "tests/support/message_pump.h"
#include "tests/support/recording_exec.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_host.h"

namespace {

const uint32_t kLoopback = 0x0100007Fu;

std::unique_ptr<zExecSocket> makeSocket(zRecordingExec* exec) {
  return std::unique_ptr<zExecSocket>(new zExecSocket(GLBInstance, nullptr, exec));
}

// Resolves and connects a socket to a port on 127.0.0.1 (or another address).
void connectTo(zExecSocket* socket, zRecordingExec* exec, uint16_t port, const char* host = "127.0.0.1") {
  socket->resolveHost(host, port);
  ASSERT_TRUE(pumpUntil([&] { return exec->saw("resolved"); }));
  socket->connectToHost();
  ASSERT_TRUE(pumpUntil([&] { return exec->saw("connected") || exec->saw("connect failed"); }));
}

}  // namespace

TEST(Socket, NumericAddressReportsLaterWithoutALookup) {
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  EXPECT_EQ(socket->mError, 0);
  EXPECT_EQ(socket->resolveHost("127.0.0.1", 110), 0);
  EXPECT_TRUE(exec.mEvents.empty()) << "the result arrives through the message loop";
  ASSERT_TRUE(pumpUntil([&] { return !exec.mEvents.empty(); }));
  EXPECT_EQ(exec.mEvents, (std::vector<std::string>{"resolved"}));
  EXPECT_EQ(socket->mAddress, kLoopback);
  EXPECT_EQ(socket->mPort, static_cast<uint32_t>(htons(110)));
  EXPECT_EQ(socket->mState, SOCK_STATE_RESOLVED);
  EXPECT_EQ(socket->resolveHost("127.0.0.1", 110), 0) << "may be called again once resolved";
}

TEST(Socket, LocalhostIsLookedUp) {
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  EXPECT_EQ(socket->resolveHost("localhost", 110), 1);
  ASSERT_TRUE(pumpUntil([&] { return !exec.mEvents.empty(); }));
  EXPECT_EQ(exec.mEvents, (std::vector<std::string>{"resolved"}));
  EXPECT_EQ(socket->mAddress, kLoopback);
}

TEST(Socket, RefusedConnectionAndRefusedCalls) {
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  EXPECT_EQ(socket->connectToHost(), 0) << "no address yet";
  uint16_t closedPort = testhost::freePort();
  connectTo(socket.get(), &exec, closedPort);
  EXPECT_EQ(exec.mEvents, (std::vector<std::string>{"resolved", "connect failed"}));
  EXPECT_EQ(socket->resolveHost("127.0.0.1", 1), 0);
  EXPECT_EQ(socket->mState, SOCK_STATE_OPEN);
}

TEST(Socket, DataArrivesInOrderInPiecesOfAtMostAReadBlock) {
  std::string burst;
  for (int i = 0; burst.size() < 5 * READ_BLOCK - 480; ++i) burst += "line " + std::to_string(i) + "\r\n";
  zScriptedServer server([&](zServerSide& side) {
    side.send(burst);
    side.drain();
  });
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  // Sending from inside dataAvailable ends the drain; the rest comes with the next event.
  exec.mOnData = [&] { socket->send("ack\r\n", 5); };
  connectTo(socket.get(), &exec, server.mPort);
  ASSERT_TRUE(pumpUntil([&] { return exec.received().size() >= burst.size(); }));
  EXPECT_EQ(exec.received(), burst);
  EXPECT_GE(exec.mPieces.size(), 5u);
  for (const std::string& piece : exec.mPieces) EXPECT_LE(piece.size(), static_cast<size_t>(READ_BLOCK));
  ASSERT_TRUE(pumpUntil([&] { return server.received().size() >= 5 * exec.mPieces.size(); }));
  EXPECT_EQ(server.received().substr(0, 10), "ack\r\nack\r\n");
}

TEST(Socket, LargeSendReachesThePeerWhole) {
  std::string payload;
  for (int i = 0; payload.size() < 300000; ++i) payload += std::to_string(i) + ",";
  zScriptedServer server([&](zServerSide& side) { side.drain(); });
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  connectTo(socket.get(), &exec, server.mPort);
  EXPECT_EQ(socket->send(payload.data(), static_cast<int32_t>(payload.size())), 0);
  EXPECT_EQ(socket->mState, SOCK_STATE_SENDING);
  ASSERT_TRUE(pumpUntil([&] { return server.received().size() >= payload.size(); }, 10000));
  EXPECT_EQ(server.received(), payload);
  EXPECT_EQ(socket->mpSendQueue->mLength, 0u);
}

// What is queued goes to the socket in as few sends as it takes: a block of pipelined
// commands in one call, and past what the socket holds, the rest after each short send and
// FD_WRITE; every byte once and in order, a later send's bytes after the earlier one's.
TEST(Socket, QueuedBytesGoOutWholeAndAShortSendLosesAndReordersNothing) {
  struct Case {
    const char* name;
    size_t size;
    bool serverWaits;  // the server reads only once both sends were made
  };
  const Case cases[] = {{"a block of 20 KB to a server that reads", 20000, false},
                        {"8 MB to a server that reads only later", 8u << 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string block;
    for (int i = 1; block.size() < c.size; ++i) block += "TOP " + std::to_string(i) + " 100\r\n";
    const std::string quit = "QUIT\r\n";
    std::atomic<bool> bothSent(false);
    zScriptedServer server([&](zServerSide& side) {
      while (c.serverWaits && !bothSent.load() && !side.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      side.drain();
    });
    zRecordingExec exec;
    auto socket = makeSocket(&exec);
    connectTo(socket.get(), &exec, server.mPort);
#ifndef _WIN32
    int callsBefore = standin::socketSendCalls();
#endif
    socket->send(block.data(), static_cast<int32_t>(block.size()));
    bool leftQueued = socket->mpSendQueue->mLength > 0;
    socket->send(quit.data(), static_cast<int32_t>(quit.size()));
#ifndef _WIN32
    if (c.serverWaits)
      EXPECT_TRUE(leftQueued) << "the socket took less than the block: a short send";
    else
      EXPECT_EQ(standin::socketSendCalls() - callsBefore, 2) << "one send for each block";
#endif
    (void)leftQueued;
    bothSent = true;
    const std::string expected = block + quit;
    ASSERT_TRUE(pumpUntil([&] { return server.received().size() >= expected.size(); }, 20000));
    std::string received = server.received();
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "every byte once, in order";
    EXPECT_EQ(socket->mpSendQueue->mLength, 0u);
  }
}

TEST(Socket, PeerCloseComesAfterTheDataAndMayDestroyTheSocket) {
  // The server reads what it was sent before it closes: a close with bytes unread would be
  // a reset, which on Windows throws away what the client had not read.
  zScriptedServer server([&](zServerSide& side) {
    side.send("+OK bye\r\n");
    side.readLine();
    side.close();
  });
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  exec.mOnClosed = [&] { socket.reset(); };
  connectTo(socket.get(), &exec, server.mPort);
  socket->send("QUIT\r\n", 6);  // the close is asked for from the first send on
  ASSERT_TRUE(pumpUntil([&] { return exec.saw("closed"); }));
  EXPECT_EQ(exec.received(), "+OK bye\r\n");
  EXPECT_EQ(exec.mEvents.back(), "closed");
  EXPECT_EQ(socket, nullptr);
}

TEST(Socket, ResetAfterTheDataWasReadEndsTheConnection) {
  zScriptedServer server([&](zServerSide& side) {
    side.send("-ERR going away\r\n");
    side.readLine();
    side.reset();
  });
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  // The answer shows the server that the line was read before it resets.
  exec.mOnData = [&] { socket->send("QUIT\r\n", 6); };
  connectTo(socket.get(), &exec, server.mPort);
  ASSERT_TRUE(pumpUntil([&] { return exec.saw("closed"); }));
  EXPECT_EQ(exec.received(), "-ERR going away\r\n");
  EXPECT_EQ(server.received(), "QUIT\r\n");
}

// Windows throws away what a reset connection held unread, and the stand-in does too; Wine
// keeps it (so this runs on the stand-in only). No test may rely on bytes outliving a reset.
TEST(Socket, ResetDiscardsWhatWasNotRead) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine keeps unread bytes after a reset, unlike Windows";
#endif
  std::atomic<bool> reset(false);
  zScriptedServer server([&](zServerSide& side) {
    side.readLine();
    side.send("+OK never read\r\n");
    side.reset();
    reset = true;
  });
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  connectTo(socket.get(), &exec, server.mPort);
  socket->send("go\r\n", 4);
  // Nothing is read while the server sends and resets.
  while (!reset.load()) std::this_thread::yield();
  ASSERT_TRUE(pumpUntil([&] { return exec.saw("closed"); }));
  EXPECT_EQ(exec.received(), "");
}

TEST(Socket, SlotsAreTakenLowestFirstAndTheHundredAndFirstIsRefused) {
  std::vector<std::unique_ptr<zExecSocket>> sockets;
  std::vector<zRecordingExec> execs(SOCKET_SLOTS + 1);
  for (int i = 0; i < SOCKET_SLOTS; ++i) {
    sockets.push_back(makeSocket(&execs[i]));
    EXPECT_EQ(sockets.back()->mSlot, i);
    EXPECT_EQ(sockets.back()->mError, 0);
  }
  auto refused = makeSocket(&execs[SOCKET_SLOTS]);
  EXPECT_EQ(refused->mSlot, -1);
  EXPECT_EQ(refused->mError, SOCK_ERR_NO_SLOT);
  EXPECT_EQ(refused->resolveHost("127.0.0.1", 110), 0);
  sockets[7].reset();
  EXPECT_EQ(GLBSocketTable[7], nullptr);
  sockets[7] = makeSocket(&execs[7]);
  EXPECT_EQ(sockets[7]->mSlot, 7);
}

// A socket destroyed with its lookup result still on the way: the later socket that takes
// its slot never receives that result, and nothing writes into freed memory.
TEST(Socket, PendingResultsNeverReachALaterSocketInTheSameSlot) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    zRecordingExec first;
    auto socket = makeSocket(&first);
    int32_t slot = socket->mSlot;
    socket->resolveHost(host, 110);
    socket.reset();
    // A lookup that could not be cancelled keeps the slot until it has reported, so the
    // later socket takes the slot, or the next one once the report is in.
    zRecordingExec second;
    auto later = makeSocket(&second);
    pumpFor(300);
    zRecordingExec third;
    auto next = makeSocket(&third);
    EXPECT_TRUE(later->mSlot == slot || next->mSlot == slot);
    EXPECT_TRUE(first.mEvents.empty());
    EXPECT_TRUE(second.mEvents.empty());
    // The later socket's own lookup still reports.
    later->resolveHost(host, 110);
    ASSERT_TRUE(pumpUntil([&] { return !second.mEvents.empty(); }));
    EXPECT_EQ(second.mEvents, (std::vector<std::string>{"resolved"}));
  }
}

// WinSock may refuse to cancel a lookup it is already resolving; then its result still comes.
// (Wine goes further: it accepts the cancel and reports all the same, which is why a socket
// keeps a cancelled lookup's entry block until a report comes.)
TEST(Socket, ALookupWhoseCancelIsRefusedStillReports) {
  zRecordingExec exec;
  auto socket = makeSocket(&exec);  // makes the socket window and starts WinSock
  const UINT kMessage = SOCK_MSG_RESOLVED + SOCKET_SLOTS - 1;
  char entry[MAXGETHOSTSTRUCT];
  HANDLE task = WSAAsyncGetHostByName(GLBSocketWindow, kMessage, "localhost", entry, sizeof entry);
  ASSERT_NE(task, nullptr);
  // Its thread gets a moment to start; nothing is dispatched, so a report stays queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool refused = WSACancelAsyncRequest(task) != 0;
  MSG report;
  bool reported = pumpUntil([&] {
    return PeekMessageA(&report, GLBSocketWindow, kMessage, kMessage, PM_REMOVE) != 0;
  }, 1000);
  if (refused) {
    EXPECT_TRUE(reported) << "a refused cancel still reports";
  }
  if (reported) {
    EXPECT_EQ(reinterpret_cast<HANDLE>(report.wParam), task);
  }
}

// Windows refuses a connect to the any-address or to port 0 inside the call and posts no
// FD_CONNECT, and so does the stand-in; the socket still reports the failure, later, through
// the message loop. (Wine hands both to Linux, which refuses them later, as FD_CONNECT.)
TEST(Socket, ConnectThatFailsInTheCallReportsLater) {
  for (const char* host : {"0.0.0.0", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    zRecordingExec exec;
    auto socket = makeSocket(&exec);
    socket->resolveHost(host, std::string(host) == "0.0.0.0" ? 110 : 0);
    ASSERT_TRUE(pumpUntil([&] { return exec.saw("resolved"); }));
    int32_t started = socket->connectToHost();
#ifndef _WIN32
    EXPECT_EQ(started, 0);
    EXPECT_EQ(socket->mError, SOCK_ERR_CONNECT);
#endif
    (void)started;
    EXPECT_EQ(exec.mEvents, (std::vector<std::string>{"resolved"})) << "not inside the call";
    ASSERT_TRUE(pumpUntil([&] { return exec.mEvents.size() > 1; }));
    pumpFor(50);
    EXPECT_EQ(exec.mEvents, (std::vector<std::string>{"resolved", "connect failed"}));
  }
}

// WinSock itself, as the program meets it: selecting again after the peer closed posts
// FD_CLOSE again (so the socket must take a second one calmly), and a closed socket's
// handle is handed to the next socket at once (so a stale event can name a new socket).
TEST(Socket, WinSockPostsCloseAgainWhenSelectedAgain) {
  zScriptedServer server([](zServerSide& side) {
    side.readLine();
    side.close();
  });
  zRecordingExec exec;
  auto owner = makeSocket(&exec);  // makes the socket window and starts WinSock
  const UINT kMessage = SOCK_MSG_SELECT + SOCKET_SLOTS - 1;
  // Only this message is taken from the queue, so none is dispatched (and dropped) unseen.
  auto nextEvent = [&](SOCKET s, int wanted) {
    MSG msg;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 3000; Sleep(1)) {
      while (PeekMessageA(&msg, GLBSocketWindow, kMessage, kMessage, PM_REMOVE))
        if (static_cast<SOCKET>(msg.wParam) == s && (WSAGETSELECTEVENT(msg.lParam) & wanted)) return true;
    }
    return false;
  };
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  WSAAsyncSelect(s, GLBSocketWindow, kMessage, FD_CONNECT | FD_CLOSE);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.mPort);
  address.sin_addr.s_addr = kLoopback;
  connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ASSERT_TRUE(nextEvent(s, FD_CONNECT));
  ::send(s, "bye\r\n", 5, 0);
  ASSERT_TRUE(nextEvent(s, FD_CLOSE));
  WSAAsyncSelect(s, GLBSocketWindow, kMessage, FD_READ | FD_CLOSE);
  EXPECT_TRUE(nextEvent(s, FD_CLOSE)) << "FD_CLOSE again after selecting again";
  closesocket(s);
#ifndef _WIN32
  // Windows reuses handles freely; the stand-in hands out the lowest free one at once.
  SOCKET next = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(next, s);
  closesocket(next);
#endif
}

// The connection asks for TCP keep-alive, so that a peer that vanished without a word is
// found by the system even where no time limit runs.
TEST(Socket, TheConnectionKeepsItselfAlive) {
  zScriptedServer server([](zServerSide& side) { side.drain(); });
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  connectTo(socket.get(), &exec, server.mPort);
  ASSERT_TRUE(exec.saw("connected"));
  DWORD on = 0;
  int length = sizeof on;
  ASSERT_EQ(getsockopt(socket->mSocket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&on), &length), 0)
      << WSAGetLastError();
  EXPECT_NE(on, 0u);
}

#ifndef _WIN32
// The stand-in takes the options as Windows documents them and refuses the rest alike.
TEST(StandinSocketOptions, KeepAliveIsTakenAsWinSockTakesIt) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  DWORD on = 1;
  const char* value = reinterpret_cast<const char*>(&on);
  struct Case {
    int level, name, length, error;
  };
  const Case cases[] = {{SOL_SOCKET, SO_KEEPALIVE, sizeof on, 0},
                        {SOL_SOCKET, SO_KEEPALIVE, 2, WSAEFAULT},
                        {SOL_SOCKET, 0x1001, sizeof on, WSAENOPROTOOPT},
                        {6, SO_KEEPALIVE, sizeof on, WSAEINVAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    int result = setsockopt(s, c.level, c.name, value, c.length);
    EXPECT_EQ(result, c.error == 0 ? 0 : SOCKET_ERROR);
    if (c.error != 0) {
      EXPECT_EQ(WSAGetLastError(), c.error);
    }
  }
  EXPECT_EQ(setsockopt(s + 1, SOL_SOCKET, SO_KEEPALIVE, value, sizeof on), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  tcp_keepalive times = {1, 60000, 10000};
  DWORD returned = 99;
  EXPECT_EQ(WSAIoctl(s, SIO_KEEPALIVE_VALS, &times, sizeof times, nullptr, 0, &returned, nullptr, nullptr), 0);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(WSAIoctl(s, SIO_KEEPALIVE_VALS, &times, sizeof times - 1, nullptr, 0, &returned, nullptr, nullptr),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(WSAIoctl(s, SIO_KEEPALIVE_VALS, &times, sizeof times, nullptr, 0, nullptr, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  closesocket(s);
}
#endif

// An IPv6 address written as one needs no lookup and is connected to as IPv4 ones are; it is
// never kept as the address of the next check, which the settings keep as IPv4 only.
TEST(Socket, ConnectsToAnIPv6Address) {
  zScriptedServer server([](zServerSide& side) {
    side.send("+OK over IPv6\r\n");
    side.drain();
  }, true);
  ASSERT_NE(server.mPort, 0) << "no IPv6 on loopback";
  zRecordingExec exec;
  auto socket = makeSocket(&exec);
  connectTo(socket.get(), &exec, server.mPort, "::1");
  ASSERT_TRUE(exec.saw("connected"));
  ASSERT_TRUE(pumpUntil([&] { return exec.received() == "+OK over IPv6\r\n"; }));
  EXPECT_EQ(socket->mAddress, 0u);
}

// A name's addresses are tried as RFC 8305 asks: IPv6 first, and when it neither connects nor
// fails within its head start, IPv4 beside it; a refusal lets the next address go at once.
// The silent IPv6 server is a listener on the same port whose queue is full, so that a
// further connect waits unanswered, as one to a server that is gone does.
TEST(Socket, IPv4ConnectsBesideASilentOrRefusingIPv6Address) {
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent IPv6" : "refused IPv6");
    zScriptedServer server([](zServerSide& side) {
      side.send("+OK over IPv4\r\n");
      side.drain();
    });
    uint16_t port = server.mPort;
    testhost::Handle listener = silent ? testhost::listenLoopback6(&port, 0) : testhost::kNoHandle;
    if (silent && listener == testhost::kNoHandle) GTEST_SKIP() << "the port is taken on ::1";
    zRecordingExec fillerExec;
    auto filler = makeSocket(&fillerExec);
    if (silent) {
      connectTo(filler.get(), &fillerExec, port, "::1");
      ASSERT_TRUE(fillerExec.saw("connected")) << "the queue's one place is taken";
    }
    zRecordingExec exec;
    auto socket = makeSocket(&exec);
    socket->resolveHost("::1", port);
    ASSERT_TRUE(pumpUntil([&] { return exec.saw("resolved"); }));
    // The name's addresses as a lookup gives them for a server of both families.
    ASSERT_TRUE(parseNumericHost("::1", &socket->mAddresses));
    zHostAddresses ipv4;
    ASSERT_TRUE(parseNumericHost("127.0.0.1", &ipv4));
    socket->mAddresses.address[socket->mAddresses.count++] = ipv4.address[0];
    socket->connectToHost();
    ASSERT_TRUE(pumpUntil([&] { return exec.received() == "+OK over IPv4\r\n"; }, 5000));
    EXPECT_EQ(exec.mEvents.front(), "resolved");
    EXPECT_EQ(std::count(exec.mEvents.begin(), exec.mEvents.end(), "connected"), 1);
    EXPECT_FALSE(exec.saw("connect failed"));
    if (listener != testhost::kNoHandle) testhost::closeConnection(listener);
  }
}
