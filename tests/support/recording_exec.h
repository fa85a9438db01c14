// An executor that writes down every event its socket reports, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/socket_exec.h"

// Keeps socket callbacks as event names in mEvents and the bytes of each delivery as a separate
// entry in mPieces, so a test can check order and block boundaries; received() joins the pieces.
// The optional hooks run after their event is recorded and so already see it.
class zRecordingExec : public zSocketExec {
 public:
  void hostResolved(int16_t ok) override { mEvents.push_back(ok ? "resolved" : "resolve failed"); }
  void connected(int16_t ok) override { mEvents.push_back(ok ? "connected" : "connect failed"); }
  void dataAvailable(const char* data, int32_t length) override {
    mEvents.push_back("data");
    // Copied by length, so zero bytes survive and the caller may reuse its buffer.
    mPieces.emplace_back(data, static_cast<size_t>(length));
    if (mOnData) mOnData();
  }
  void socketClosed() override {
    mEvents.push_back("closed");
    if (mOnClosed) mOnClosed();
  }

  std::string received() const {
    std::string all;
    for (const std::string& piece : mPieces) all += piece;
    return all;
  }
  bool saw(const std::string& event) const {
    for (const std::string& e : mEvents)
      if (e == event) return true;
    return false;
  }

  std::vector<std::string> mEvents;
  std::vector<std::string> mPieces;
  std::function<void()> mOnData;
  std::function<void()> mOnClosed;
};
