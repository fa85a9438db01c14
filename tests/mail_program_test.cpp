// "Open Mail Program" and a click on the new-mail balloon open what the mailbox names: its
// "Open with" (a URL through the shell, a program as typed), else the mail program the system
// registered, else the shell's "mailto:". The mailbox menu opens its own mailbox's; the tray
// menu and the balloon that of the mailbox whose new mail was told last.
#include <gtest/gtest.h>

#include <string>

#include "resources/resource_ids.h"
#include "tests/support/app_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include "standin/recorder.h"
#else
#include <windows.h>
#endif

namespace {

class MailProgram : public zTrayAppFixture {
 protected:
  // New mail of the mailbox is told, as a check that found some tells it.
  void newMailIn(zMailServer* mailbox) {
    mailbox->mNewCount = 1;
    controller()->notifyNewMessages(mailbox);
  }
  void balloonClicked() { mWindow->sendMessage(TRAY_CB_MESSAGE, TRAY_ICON_ID, NIN_BALLOONUSERCLICK); }
};

}  // namespace

#ifndef _WIN32
namespace {
std::string launched() {
  std::string text;
  for (const standin::LaunchRecord& record : standin::launches())
    text += record.how + "|" + record.verb + "|" + record.file + "|" + record.arguments + "\n";
  standin::launches().clear();
  return text;
}
}  // namespace

TEST_F(MailProgram, WhatEachOpenWithStarts) {
  struct Case {
    const char* openWith;
    const char* registeredClient;
    const char* registeredCommand;
    std::string started;
  };
  const Case cases[] = {
      {"https://mail.example.org/inbox?folder=a&b=%20", nullptr, nullptr,
       "shell|open|https://mail.example.org/inbox?folder=a&b=%20|\n"},
      {"mailto:", nullptr, nullptr, "shell|open|mailto:|\n"},
      {"/bin/echo --inbox", nullptr, nullptr, "process||/bin/echo|/bin/echo --inbox\n"},
      {"\"/bin/echo\" --inbox", "Other", "/bin/true", "process||/bin/echo|\"/bin/echo\" --inbox\n"},
      // A program that is not there starts nothing.
      {"/nonexistent/mail --inbox", nullptr, nullptr, ""},
      // No choice of the mailbox's own: the registered client's command, else "mailto:".
      {nullptr, "Thunder", "\"/bin/echo\" -mail", "process||/bin/echo|\"/bin/echo\" -mail\n"},
      {nullptr, "Thunder", nullptr, "shell|open|mailto:|\n"},
      {nullptr, nullptr, nullptr, "shell|open|mailto:|\n"},
  };
  zMailServer* mailbox = addMailbox("anna", "mail.example");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openWith != nullptr ? c.openWith : "(none)");
    standin::clearMachineKeys();
    if (c.registeredClient != nullptr) {
      standin::setMachineKeyDefault("Software\\Clients\\Mail", c.registeredClient);
      if (c.registeredCommand != nullptr)
        standin::setMachineKeyDefault(std::string("SOFTWARE\\Clients\\Mail\\") + c.registeredClient +
                                          "\\shell\\open\\command",
                                      c.registeredCommand);
    }
    zMailServer::replaceText(&mailbox->mpOpenWith, c.openWith);
    launched();
    balloonClicked();
    EXPECT_EQ(launched(), c.started);
  }
}

TEST_F(MailProgram, TheMailboxMenuOpensItsOwnTheTrayAndBalloonTheLastTold) {
  zMailServer* first = addMailbox("anna", "one.example");
  zMailServer* second = addMailbox("bob", "two.example");
  zMailServer::replaceText(&first->mpOpenWith, "https://one.example/");
  zMailServer::replaceText(&second->mpOpenWith, "https://two.example/");
  launched();
  balloonClicked();
  EXPECT_EQ(launched(), "shell|open|https://one.example/|\n") << "before any new mail, the first mailbox's";
  newMailIn(second);
  // The balloon that new mail shows, whose click follows.
  EXPECT_EQ(standin::tray().balloons, 1);
  EXPECT_EQ(standin::tray().balloonTitle, "Tarnwell");
  EXPECT_EQ(standin::tray().balloonText, "1 new message in bob@two.example");
  balloonClicked();
  EXPECT_EQ(launched(), "shell|open|https://two.example/|\n");

  // The commands as the menus give them: the mailbox menu of the first row, then the tray's.
  standin::setPopupHandler([](const standin::PopupRecord& popup) -> UINT {
    for (const standin::MenuItemState& item : popup.items)
      if (item.id == CMD_OPEN_MAIL_PROGRAM && item.text == "&Open Mail Program") return CMD_OPEN_MAIL_PROGRAM;
    return 0;
  });
  mWindow->sendMessage(WM_RBUTTONDOWN, 0, MAKELONG(5, 1));
  pumpFor(50);
  EXPECT_EQ(launched(), "shell|open|https://one.example/|\n");
  mWindow->sendMessage(TRAY_CB_MESSAGE, TRAY_ICON_ID, WM_RBUTTONDOWN);
  pumpFor(50);
  EXPECT_EQ(launched(), "shell|open|https://two.example/|\n");
  standin::setPopupHandler(nullptr);
}
#else
// Under Windows the balloon's click starts the configured command: here a command that
// writes its arguments to a file.
TEST_F(MailProgram, TheBalloonClickRunsTheConfiguredCommand) {
  char directory[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof directory, directory);
  std::string file = std::string(directory) + "\\opened.txt";
  zMailServer* mailbox = addMailbox("anna", "mail.example");
  std::string command = "cmd.exe /c echo opened for anna>\"" + file + "\"";
  zMailServer::replaceText(&mailbox->mpOpenWith, command.c_str());
  newMailIn(mailbox);
  balloonClicked();
  std::string written;
  for (int waited = 0; waited < 10000 && written.find("opened for anna") == std::string::npos; waited += 100) {
    Sleep(100);
    written = readFile(file);
  }
  EXPECT_EQ(written.substr(0, written.find_first_of("\r\n")), "opened for anna");
  DeleteFileA(file.c_str());
}
#endif
