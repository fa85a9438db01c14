// The recording controller of the core's tests.
#include "tests/support/recording_controller.h"

#include "core/mail_server.h"

zControllerLog& controllerLog() {
  static zControllerLog log;
  return log;
}

zRecordingController::zRecordingController() {
  GLBBoc = this;
  controllerLog() = zControllerLog();
}

zRecordingController::~zRecordingController() {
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
