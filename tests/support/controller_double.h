// A controller for tests of the core: the real one needs the main window. It keeps the
// defaults the records read, ticks the mailboxes it holds, and records what the records
// asked of it.
#pragma once

#include <functional>
#include <vector>

#include "app/boc.h"

struct zControllerLog {
  int serverChanged = 0;
  std::vector<zMailServer*> notified;
  std::function<void(zMailServer*)> onNotify;  // runs inside notifyNewMessages
};

zControllerLog& controllerLog();
