// What the targets that play a server to a check share: the process's clock, address and
// trace, the way they fail, and the reading of the server's stream with its events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clock.h"
#include "core/mail_session.h"
#include "net/socket_startup.h"
#include "tests/support/recording_controller.h"

// The clock the checks read, set by the target; the traced sessions and the test controller.
struct zServerStreamProcess {
  explicit zServerStreamProcess(uint32_t (*now)()) {
    setTimeSource(now);
    GLBLocalAddressLookup = [](char* buffer, int) {
      buffer[0] = '\0';
      return 0x0501A8C0u;
    };
    GLBTraceEnabled = 1;
  }
  zRecordingController controller;
};

// Ends the run as a finding of the target named who, unless holds.
inline void requireOf(const char* who, bool holds, const char* what, const std::string& detail) {
  if (holds) return;
  std::fprintf(stderr, "%s: %s\n%s\n", who, what, detail.c_str());
  std::abort();
}

// Plays the server's stream to a check's run: "~" and a letter is an event, "~~" a "~" the
// server sends, and the bytes between events one block. The run's check starts; each block
// (empty ones too) goes to run.deliver before the event after it and once at the end, each
// letter to event, and run.afterStep follows every step; run.finish ends it.
template <class Run, class Event>
void playServerStream(const uint8_t* data, size_t size, Run& run, Event event) {
  run.startCheck();
  run.afterStep();
  std::string block;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '~' || i + 1 == size) {
      block += static_cast<char>(data[i]);
      continue;
    }
    char letter = static_cast<char>(data[++i]);
    if (letter == '~') {
      block += '~';
      continue;
    }
    run.deliver(block);
    block.clear();
    run.afterStep();
    event(letter);
    run.afterStep();
  }
  run.deliver(block);
  run.afterStep();
  run.finish();
}
