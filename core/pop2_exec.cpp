// The POP2 conversation: greeting, HELO, the message count, QUIT.
#include "core/pop2_exec.h"

#include <new>

#include "core/mail_protocol.h"
#include "core/mail_server.h"
#include "core/pop_seen_ids.h"

namespace {
const char kQuit[] = "QUIT\r\n";
}

// POP2 finds nothing new; its mailboxes keep the cache of POP3 as it was.
const zMailProtocol POP2_PROTOCOL = {"POP2", POP2_PORT, 0, false, &POP_SEEN_IDS,
                                     [](zMailServer* mailbox) -> zMailSession* {
                                       return new (std::nothrow) zPOP2Exec(mailbox);
                                     }};

zPOP2Exec::zPOP2Exec(zMailServer* mailbox) : zPOPExec(mailbox), mState(POP2_IDLE) {}

void zPOP2Exec::connected(int16_t ok) {
  if (awaitGreeting(ok)) mState = POP2_GREETING;
}

void zPOP2Exec::endSession() {
  zPOPExec::endSession();
  mState = POP2_IDLE;
}

bool zPOP2Exec::awaitsReply() const { return mState != POP2_IDLE && mState != POP2_DONE; }

void zPOP2Exec::dataAvailable(const char* data, int32_t length) {
  if (GLBTraceEnabled) traceProtocol(1, data, length);
  noteReceived();
  switch (mState) {
    case POP2_GREETING: {
      int32_t lineLength = collectStatusLine(data, length);
      if (lineLength == 0) return;
      if (lineLength < 0) {
        endOverlongLine();
        return;
      }
      bool greeted = statusStartsWith(lineLength, "+");
      mReply.clear();
      if (!greeted) {
        sendCommand(kQuit, -1);
        mState = POP2_QUIT_SENT;
        return;
      }
      // An argument with a line end would go out as a second command: it is never sent.
      if (!isCommandArgument(mAccount.mpUserName) || !isCommandArgument(mAccount.mpPassword)) {
        failAndQuit(STATUS_LOGIN_FAILED);
        return;
      }
      // POP2 has no command that upgrades to TLS: a mailbox that requires STLS ends here,
      // before its password could go out in the clear.
      if (mAccount.mSecurity == SECURITY_STLS) {
        failAndQuit(STATUS_NO_STLS);
        return;
      }
      // The password never reaches the trace: it shows HELO with the user name alone.
      const char* parts[] = {"HELO ", mAccount.mpUserName, " ", mAccount.mpPassword, "\r\n"};
      const char* traceParts[] = {"HELO ", mAccount.mpUserName, "\r\n"};
      char* command = joinCommand(parts, 5);
      char* traced = joinCommand(traceParts, 3);
      if (command != nullptr && traced != nullptr) sendSecretCommand(command, traced);
      freeSecretText(command);
      delete[] traced;
      mState = POP2_HELO_SENT;
      return;
    }
    case POP2_HELO_SENT: {
      int32_t lineLength = collectStatusLine(data, length);
      if (lineLength == 0) return;
      if (lineLength < 0) {
        endOverlongLine();
        return;
      }
      char first = mReply.text()[0];
      int32_t count = first == '#' ? statusNumber(lineLength, 1) : 0;
      mReply.clear();
      sendCommand(kQuit, -1);
      if (first == '#') {
        if (record() != nullptr) record()->setMessageCount(count);
        mState = POP2_QUIT_SENT;
        showStatus(STATUS_LOGGED_IN);
      } else if (first == '-') {
        setFailure(STATUS_LOGIN_FAILED);
        mState = POP2_IDLE;
      }
      return;
    }
    case POP2_QUIT_SENT:
      // QUIT answered: the check is done, also after a refused greeting, which has no
      // status of its own.
      showProgress(STATUS_LOGGED_OUT);
      mTimeLimit = REPLY_TICKS;
      mTicks = 0;
      succeed();
      mState = POP2_DONE;
      return;
    default:
      return;
  }
}

void zPOP2Exec::endOverlongLine() {
  // A line that does not end is a reply that never comes.
  mReply.release();
  failAndQuit(STATUS_TIMED_OUT);
}

void zPOP2Exec::failAndQuit(int16_t status) {
  sendCommand(kQuit, -1);
  setFailure(status);
  mState = POP2_IDLE;
}
