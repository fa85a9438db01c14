// Inside the stand-in: how the message queue and the sockets meet. The queue's wait polls
// the sockets' descriptors; after each wait the sockets post the network events that are due.
#pragma once

#include <vector>

#include "standin/posix_net.h"

namespace standin {

void socketsPollEntries(std::vector<posixnet::PollEntry>* entries);
void socketsAfterPoll(const std::vector<posixnet::PollEntry>& entries);

}  // namespace standin
