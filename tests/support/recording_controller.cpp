// The recording controller of the core's tests.
#include "tests/support/recording_controller.h"

#include <algorithm>

#include "core/mail_server.h"

// Stands in for the mail controller and writes the calls it gets into one function-static log,
// which outlives the controller. Constructing a controller installs it in GLBBoc and empties the
// log. Token requests form a queue there: requestAccessToken() appends, cancelAccessToken()
// removes, and answerTokenRequest() serves the front.
zControllerLog& controllerLog() {
  static zControllerLog log;
  return log;
}

zRecordingController::zRecordingController() {
  GLBBoc = this;
  controllerLog() = zControllerLog();
}

zRecordingController::~zRecordingController() {
  // A later controller may have taken GLBBoc over by now, and its pointer has to stay.
  if (GLBBoc == this) GLBBoc = nullptr;
}

void zRecordingController::tick(uint32_t timerId) {
  for (zMailServer* mailbox : mpServers) mailbox->tick(timerId);
}

void zRecordingController::addServer(zMailServer* mailbox) { mpServers.push_back(mailbox); }

void zRecordingController::serverChanged(zMailServer*) { ++controllerLog().serverChanged; }

void zRecordingController::notifyNewMessages(zMailServer* mailbox) {
  controllerLog().notified.push_back(mailbox);
  if (controllerLog().onNotify) controllerLog().onNotify(mailbox);
}

void zRecordingController::checkEndedWhileIdling(zMailServer* mailbox) {
  controllerLog().finishSoon.push_back(mailbox);
}

bool zRecordingController::requestAccessToken(zMailServer* mailbox) {
  if (!controllerLog().startsTokenRequests) return false;
  controllerLog().tokenRequests.push_back(mailbox);
  return true;
}

void zRecordingController::cancelAccessToken(zMailServer* mailbox) {
  controllerLog().tokenCancels.push_back(mailbox);
  std::vector<zMailServer*>& requests = controllerLog().tokenRequests;
  // Drops every entry of this mailbox, so that a later answer goes to the next one waiting.
  requests.erase(std::remove(requests.begin(), requests.end(), mailbox), requests.end());
}

bool zRecordingController::answerTokenRequest(const zTokenAnswer& answer) {
  std::vector<zMailServer*>& requests = controllerLog().tokenRequests;
  if (requests.empty()) return false;
  zMailServer* mailbox = requests.front();
  // Removed before the answer is delivered, so that a request or cancel made inside
  // takeAccessToken() finds the queue without it.
  requests.erase(requests.begin());
  mailbox->takeAccessToken(answer);
  return true;
}
