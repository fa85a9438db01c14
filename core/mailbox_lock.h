// zMailboxLock: the lock a program takes on one mailbox's files while it checks the mailbox
// and writes them, so that the program and the command-line check never check one mailbox
// at once and each reads what the other wrote.
#pragma once

#include <cstdio>

class zMailboxLock {
 public:
  zMailboxLock() = default;
  ~zMailboxLock() { release(); }
  zMailboxLock(const zMailboxLock&) = delete;
  zMailboxLock& operator=(const zMailboxLock&) = delete;

  // Locks the program file of that name (made when missing) without waiting: false while
  // another handle, in this process or another, holds it. True at once when this lock
  // already holds it, and true without a lock when the file cannot be made (a folder the
  // user cannot write): the mailbox is then checked as it was before there were locks.
  bool take(const char* name);
  // Lets the file go; it stays in place for the next taker. The system lets it go too when
  // the process ends, however it ends.
  void release();
  bool held() const { return mpFile != nullptr; }

 private:
  std::FILE* mpFile = nullptr;
};
