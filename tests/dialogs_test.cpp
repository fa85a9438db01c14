// The program's dialogs driven as a user drives them, through the controller that runs
// them: Mailbox Settings and Advanced, Preferences, Messages and About, with their
// validation messages, questions, nested dialogs and checks going on meanwhile.
#include <gtest/gtest.h>

#ifndef _WIN32
#include "standin/dialog_driver.h"
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/mail_messages.h"
#include "platform/globals.h"
#include "resources/resource_ids.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/dovecot.h"
#include "toolkit/dialog.h"
#include "toolkit/dpi.h"
#include "ui/about_dialog.h"
#include "ui/dialogs.h"

using dialogdriver::act;
using dialogdriver::Box;
using dialogdriver::Step;

namespace {

const char kAtSign[] =
    "The Server is not allowed to contain the @ character.  Tarnwell puts it between the "
    "Username and the Server itself. Please reenter the Server.";
const char kSpace[] =
    "Neither the Username nor the Server is allowed to contain a space.  Please ensure there "
    "are no spaces in these fields.";
const char kLineBreak[] =
    "Neither the Username nor the Password is allowed to contain a line break.  Please ensure "
    "there are no line breaks in these fields.";
const char kEmpty[] = "The Username and the Server must be entered";
const char kUnsuspend[] =
    "This mailbox will not be checked because it is still suspended. Do you want to unsuspend "
    "it ?";

class Dialogs : public zDialogFixture {
 protected:
  void editMailbox(zMailServer* mailbox, std::vector<Step> steps) {
    for (int i = 0; i < controller()->mNumServers; ++i)
      if (controller()->mpServers[i] == mailbox) controller()->mCurrServer = static_cast<int16_t>(i);
    drive(std::move(steps), [&] { controller()->editCurrentServer(); });
  }

  void editPreferences(std::vector<Step> steps) {
    drive(std::move(steps), [&] { controller()->editPreferences(); });
  }

  static std::vector<Box>& boxes() { return dialogdriver::boxes(); }
};

Step expectCaption(const std::string& caption) {
  return act([caption](HWND dialog) { EXPECT_EQ(dialogdriver::caption(dialog), caption); });
}
Step type(int id, const std::string& text) {
  return act([id, text](HWND dialog) { EXPECT_TRUE(dialogdriver::type(dialog, id, text)) << id; });
}
Step expectText(int id, const std::string& text) {
  return act([id, text](HWND dialog) { EXPECT_EQ(dialogdriver::text(dialog, id), text) << id; });
}
Step expectChecked(int id, bool checked) {
  return act([id, checked](HWND dialog) { EXPECT_EQ(dialogdriver::isChecked(dialog, id), checked) << id; });
}

}  // namespace

TEST_F(Dialogs, MailboxSettingsShowTheRecord) {
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  editMailbox(mailbox, {expectCaption("Mailbox Settings"), expectText(IDC_USER_NAME, "ann"),
                        expectText(IDC_SERVER, "mail.example"),
                        act([](HWND dialog) {
                          // Hidden on screen, the password is the field's text all the same.
                          char password[ITEM_TEXT_SIZE] = "";
                          getItemText(dialog, IDC_PASSWORD, password);
                          EXPECT_STREQ(password, "secret");
                        }),
                        expectChecked(IDC_SUSPEND, false), click(IDCANCEL)});
  EXPECT_TRUE(boxes().empty());
}

// Each refused entry shows the message of the first failing test, with the error icon and
// the product as caption, over the dialog, which stays open; the record keeps its values.
TEST_F(Dialogs, MailboxSettingsRefuseInTheirOrder) {
  struct Case {
    const char* user;
    const char* server;
    const char* message;
  };
  const Case cases[] = {
      {"ann", "mail@example", kAtSign},
      {"ann@home", "mail@example", kAtSign},
      {"", "mail@example", kAtSign},  // the at sign comes before the empty user name
      {"ann", "mail.example ", kSpace},
      {"a nn", "", kSpace},
      {"", "mail.example", kEmpty},
      {"ann", "", kEmpty},
      {"ann@home", "", kEmpty},
  };
  zMailServer* mailbox = addMailbox("bob", "old.example");
  std::vector<Step> steps;
  std::vector<HWND> owners;
  for (const Case& c : cases) {
    steps.push_back(type(IDC_USER_NAME, c.user));
    steps.push_back(type(IDC_SERVER, c.server));
    steps.push_back(act([&owners](HWND dialog) {
      owners.push_back(dialog);
      dialogdriver::click(dialog, IDOK);
    }));
    steps.push_back(expectCaption("Mailbox Settings"));
  }
  steps.push_back(click(IDCANCEL));
  editMailbox(mailbox, steps);
  ASSERT_EQ(boxes().size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < boxes().size(); ++i) {
    EXPECT_EQ(boxes()[i].text, cases[i].message) << cases[i].user << "@" << cases[i].server;
    EXPECT_EQ(boxes()[i].caption, "Tarnwell");
    EXPECT_EQ(boxes()[i].icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(boxes()[i].buttons, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes()[i].owner, owners[i]);
  }
  EXPECT_STREQ(mailbox->mpUserName, "bob");
  EXPECT_STREQ(mailbox->mpServerName, "old.example");
}

// Most providers log in with the whole address: a user name with "@" (even two) is taken,
// typed in the dialog or read from a hand-written file and confirmed untouched.
TEST_F(Dialogs, MailboxSettingsTakeAWholeAddressAsUserName) {
  const char* const users[] = {"anna@example.org", "anna@example.org@relay", "@anna"};
  for (const char* user : users) {
    zMailServer* mailbox = addMailbox("bob", "old.example");
    boxes().clear();
    editMailbox(mailbox, {type(IDC_USER_NAME, user), type(IDC_SERVER, "mail.example.org"), click(IDOK)});
    EXPECT_TRUE(boxes().empty()) << user;
    EXPECT_STREQ(mailbox->mpUserName, user);
    EXPECT_STREQ(mailbox->mpServerName, "mail.example.org");
  }

  writeFile("Server.TW", "#\nSanna@example.org,mail.example.org,110,pw,0,00900,00000,16384,x,1,w\n");
  ASSERT_TRUE(controller()->readConfig("Server.TW"));
  zMailServer* read = controller()->mpServers[controller()->mNumServers - 1];
  ASSERT_STREQ(read->mpUserName, "anna@example.org");
  boxes().clear();
  editMailbox(read, {expectText(IDC_USER_NAME, "anna@example.org"), click(IDOK)});
  EXPECT_TRUE(boxes().empty());
  EXPECT_STREQ(read->mpUserName, "anna@example.org");
}

// A user name or password with a line end (the settings file's escapes allow one) would
// reach the server as a second command: refused like a space.
TEST_F(Dialogs, MailboxSettingsRefuseLineEndsInTheAccount) {
  struct Case {
    const char* user;
    const char* password;
  };
  const Case cases[] = {{"ann\r\nNOOP", "secret"}, {"ann", "pw\nDELE 1"}, {"ann", "pw\r"}};
  for (const Case& c : cases) {
    zMailServer* mailbox = addMailbox(c.user, "mail.example");
    zMailServer::replaceText(&mailbox->mpPassword, c.password);
    boxes().clear();
    editMailbox(mailbox, {click(IDOK), expectCaption("Mailbox Settings"), click(IDCANCEL)});
    ASSERT_EQ(boxes().size(), 1u) << c.user;
    EXPECT_EQ(boxes()[0].text, kLineBreak);
    EXPECT_EQ(boxes()[0].icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_STREQ(mailbox->mpPassword, c.password);
  }
}

TEST_F(Dialogs, MailboxSettingsStoreTheAccountAndAnEmptyPassword) {
  zMailServer* mailbox = addMailbox("bob", "old.example");
  mailbox->mServerAddress = 0x0100007F;
  editMailbox(mailbox, {type(IDC_USER_NAME, "ann"), type(IDC_SERVER, "mail.example"),
                        type(IDC_PASSWORD, ""), click(IDOK)});
  EXPECT_TRUE(boxes().empty());
  EXPECT_STREQ(mailbox->mpUserName, "ann");
  EXPECT_STREQ(mailbox->mpServerName, "mail.example");
  ASSERT_NE(mailbox->mpPassword, nullptr);
  EXPECT_STREQ(mailbox->mpPassword, "");
  EXPECT_EQ(mailbox->mServerAddress, 0u) << "the name is looked up afresh";
  EXPECT_TRUE(fileExists("Server.TW")) << "saved after OK";
}

// A suspended mailbox confirmed with its box still checked is asked about; one the user
// suspends in this very dialog is not.
TEST_F(Dialogs, MailboxSettingsAskToUnsuspend) {
  struct Case {
    bool wasSuspended;
    int answer;
    bool questionAsked;
    bool suspendedAfter;
  };
  const Case cases[] = {{true, IDYES, true, false}, {true, IDNO, true, true}, {false, IDYES, false, true}};
  for (const Case& c : cases) {
    zMailServer* mailbox = addMailbox("ann", "mail.example");
    if (c.wasSuspended) mailbox->setSuspended(1);
    boxes().clear();
    dialogdriver::answerBoxes({c.answer});
    std::vector<Step> steps = {expectChecked(IDC_SUSPEND, c.wasSuspended)};
    if (!c.wasSuspended) steps.push_back(click(IDC_SUSPEND));
    steps.push_back(click(IDOK));
    editMailbox(mailbox, steps);
    ASSERT_EQ(boxes().size(), c.questionAsked ? 1u : 0u);
    if (c.questionAsked) {
      EXPECT_EQ(boxes()[0].text, kUnsuspend);
      EXPECT_EQ(boxes()[0].icon, static_cast<UINT>(MB_ICONQUESTION));
      EXPECT_EQ(boxes()[0].buttons, static_cast<UINT>(MB_YESNO));
    }
    EXPECT_EQ((mailbox->mFlags & MAILBOX_SUSPENDED) != 0, c.suspendedAfter);
    dialogdriver::stop();
  }
}

// A password the settings could not unprotect waits for the user: Mailbox Settings show it
// empty, and only a password typed there lets the mailbox be checked again.
TEST_F(Dialogs, MailboxSettingsTakeAPasswordThatMustBeEnteredAgain) {
  struct Case {
    const char* typed;
    bool stillWaits;
  };
  const Case cases[] = {{"", true}, {"typed again", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    zMailServer* mailbox = addMailbox("ann", "mail.example");
    mailbox->keepUnreadableSecret("dpapi:AAAA");
    // The one with its password is never due here: no check leaves the machine.
    mailbox->mNextCheckTime = c.stillWaits ? 0 : UINT32_MAX;
    ASSERT_STREQ(mailbox->getStatusText(), "Password must be entered again");
    ASSERT_TRUE(mailbox->mFlags & MAILBOX_SUSPENDED);
    boxes().clear();
    dialogdriver::answerBoxes({IDYES});
    editMailbox(mailbox, {expectText(IDC_PASSWORD, ""), expectChecked(IDC_SUSPEND, true), type(IDC_PASSWORD, c.typed),
                          click(IDOK)});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, kUnsuspend);
    EXPECT_STREQ(mailbox->mpPassword, c.typed);
    EXPECT_EQ(mailbox->mpUnreadableSecret != nullptr, c.stillWaits);
    EXPECT_EQ(std::string(mailbox->getStatusText()) == "Password must be entered again", c.stillWaits);
    EXPECT_FALSE(mailbox->mFlags & MAILBOX_SUSPENDED);
    // Unsuspended without a password, it is suspended again when it falls due, unchecked.
    timerTicks(2);
    EXPECT_EQ((mailbox->mFlags & MAILBOX_SUSPENDED) != 0, c.stillWaits);
    EXPECT_EQ(mailbox->mpSession, nullptr);
    dialogdriver::stop();
    mailbox->setSuspended(1);
  }
}

// The certificate the last check refused, as a user sees it in Mailbox Settings: trusting it
// pins exactly it and lets checking resume; Cancel changes nothing; without a refusal there
// is nothing to trust.
TEST_F(Dialogs, MailboxSettingsOfferTheRefusedCertificate) {
  const std::string sha256 = "0492ab3f5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012345678abcdef";
  const std::string shown =
      "Subject: CN=mail.example\r\nIssuer: CN=Example CA, O=Example\r\n"
      "Valid from 2026-12-01 00:00 UTC to 2027-03-01 00:00 UTC\r\n"
      "SHA-256: 0492 ab3f 5c6d 7e8f 90a1 b2c3 d4e5 f607\r\n1829 3a4b 5c6d 7e8f 9012 3456 78ab cdef";
  struct Case {
    const char* name;
    bool refused;
    int closeWith;
    const char* pinAfter;
  } cases[] = {
      {"trusted", true, IDOK, sha256.c_str()},
      {"cancelled", true, IDCANCEL, ""},
      {"nothing refused", false, IDOK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zMailServer* mailbox = addMailbox("ann", "mail.example");
    mailbox->setSuspended(1);
    zCertificateDetails certificate = {};
    if (c.refused) {
      std::snprintf(certificate.sha256, sizeof certificate.sha256, "%s", sha256.c_str());
      std::snprintf(certificate.subject, sizeof certificate.subject, "CN=mail.example");
      std::snprintf(certificate.issuer, sizeof certificate.issuer, "CN=Example CA, O=Example");
      std::snprintf(certificate.validFrom, sizeof certificate.validFrom, "2026-12-01 00:00 UTC");
      std::snprintf(certificate.validUntil, sizeof certificate.validUntil, "2027-03-01 00:00 UTC");
      mailbox->rememberRefusedCertificate(&certificate);
    }
    boxes().clear();
    dialogdriver::answerBoxes({IDNO});
    std::vector<Step> steps = {expectText(IDC_REFUSED_CERT, c.refused ? shown : "No certificate has been refused."),
                               act([&](HWND dialog) {
                                 EXPECT_EQ(dialogdriver::isEnabled(dialog, IDC_TRUST_CERT), c.refused);
                               })};
    if (c.refused) {
      steps.push_back(click(IDC_TRUST_CERT));
      steps.push_back(expectChecked(IDC_SUSPEND, false));
    }
    steps.push_back(click(c.closeWith));
    editMailbox(mailbox, steps);
    EXPECT_STREQ(mailbox->mPin, c.pinAfter);
    bool trusted = c.closeWith == IDOK && c.refused;
    EXPECT_EQ((mailbox->mFlags & MAILBOX_SUSPENDED) != 0, !trusted);
    EXPECT_EQ(mailbox->mRefusedCertificate.sha256[0] != '\0', c.refused && !trusted)
        << "a pinned certificate is no longer offered";
    dialogdriver::stop();
  }
}

// Advanced opens over Mailbox Settings on the same record: two dialogs are counted open.
TEST_F(Dialogs, AdvancedShowsTheRecordOverMailboxSettings) {
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  mailbox->mPort = 110;
  mailbox->mFlags |= MAILBOX_POP3;
  mailbox->setCheckInterval(90);
  zMailServer::replaceText(&mailbox->mpSoundFile, "ding.wav");
  std::vector<int> depths;
  editMailbox(mailbox, {act([&](HWND) { depths.push_back(GLBDialogDepth); }), click(IDC_ADVANCED),
                        expectCaption("Advanced Mailbox Settings"),
                        act([&](HWND) { depths.push_back(GLBDialogDepth); }),
                        expectText(IDC_USER_NAME, "ann"), expectText(IDC_SERVER, "mail.example"),
                        expectText(IDC_PORT, "110"), expectText(IDC_INTERVAL, "1"),
                        expectChecked(IDC_POP3, true), expectChecked(IDC_POP2, false),
                        expectText(IDC_WAVE_FILE, "ding.wav"), click(IDCANCEL),
                        expectCaption("Mailbox Settings"),
                        act([&](HWND) { depths.push_back(GLBDialogDepth); }), click(IDCANCEL)});
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(GLBDialogDepth, 0);
}

// An unusual port is asked about with the chosen mode's usual port; No keeps the dialog open
// with nothing stored, Yes stores it, and once stored it is not asked about again, whatever
// mode it is used with. A usual port of one mode typed for another is as unusual as any.
TEST_F(Dialogs, AdvancedAsksAboutAnUnusualPortOnce) {
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  mailbox->mPort = 110;
  mailbox->mFlags |= MAILBOX_POP3;
  dialogdriver::answerBoxes({IDNO});
  editMailbox(mailbox, {click(IDC_ADVANCED), click(IDC_SECURITY_TLS), type(IDC_PORT, "110"), click(IDOK),
                        expectCaption("Advanced Mailbox Settings"), click(IDCANCEL), click(IDCANCEL)});
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text,
            "It is normal for a POP3 mailbox over TLS to use port 995.  You have chosen 110.  Is this correct ?");
  EXPECT_EQ(mailbox->mSecurity, SECURITY_NONE);

  boxes().clear();
  dialogdriver::answerBoxes({IDNO, IDYES});
  editMailbox(mailbox, {click(IDC_ADVANCED), type(IDC_PORT, "2110"), click(IDOK),
                        expectCaption("Advanced Mailbox Settings"), click(IDC_POP2), expectText(IDC_PORT, "2110"),
                        click(IDOK), expectCaption("Mailbox Settings"), click(IDOK)});
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[0].text,
            "It is normal for a POP3 mailbox to use port 110.  You have chosen 2110.  Is this correct ?");
  EXPECT_EQ(boxes()[0].icon, static_cast<UINT>(MB_ICONQUESTION));
  EXPECT_EQ(boxes()[0].buttons, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(boxes()[1].text,
            "It is normal for a POP2 mailbox to use port 109.  You have chosen 2110.  Is this correct ?");
  EXPECT_EQ(mailbox->mPort, 2110);
  EXPECT_FALSE(mailbox->mFlags & MAILBOX_POP3);
  EXPECT_EQ(mailbox->mpProtocol, &POP2_PROTOCOL) << "the chosen protocol, whatever the port";

  boxes().clear();
  editMailbox(mailbox, {click(IDC_ADVANCED), click(IDOK), click(IDOK)});
  editMailbox(mailbox, {click(IDC_ADVANCED), click(IDC_POP3), click(IDC_SECURITY_TLS),
                        expectText(IDC_PORT, "2110"), click(IDOK), click(IDOK)});
  EXPECT_TRUE(boxes().empty()) << "the confirmed port is not asked about again";
  EXPECT_EQ(mailbox->mPort, 2110);
  EXPECT_EQ(mailbox->mSecurity, SECURITY_TLS);

  dialogdriver::answerBoxes({IDYES});
  editMailbox(mailbox, {click(IDC_ADVANCED), type(IDC_PORT, "110"), click(IDOK), click(IDOK)});
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text,
            "It is normal for a POP3 mailbox over TLS to use port 995.  You have chosen 110.  Is this correct ?");
  EXPECT_EQ(mailbox->mPort, 110);
}

// The focus starts on the protocol the mailbox has, not on the first radio of the group.
TEST_F(Dialogs, AdvancedFocusesTheCheckedProtocol) {
  for (bool pop3 : {true, false}) {
    zMailServer* mailbox = addMailbox("ann", "mail.example");
    mailbox->mPort = static_cast<int16_t>(pop3 ? 110 : 109);
    mailbox->setProtocol(pop3 ? &POP3_PROTOCOL : &POP2_PROTOCOL);
    if (pop3)
      mailbox->mFlags |= MAILBOX_POP3;
    else
      mailbox->mFlags &= static_cast<uint16_t>(~MAILBOX_POP3);
    int focused = 0;
    editMailbox(mailbox, {click(IDC_ADVANCED), act([&](HWND) { focused = GetDlgCtrlID(GetFocus()); }),
                          click(IDCANCEL), click(IDCANCEL)});
    EXPECT_EQ(focused, pop3 ? IDC_POP3 : IDC_POP2);
  }
}

TEST_F(Dialogs, AdvancedIntervalInMinutes) {
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  mailbox->mPort = 110;
  mailbox->mFlags |= MAILBOX_POP3;
  editMailbox(mailbox, {click(IDC_ADVANCED), type(IDC_INTERVAL, "15"), click(IDOK), click(IDOK)});
  EXPECT_EQ(mailbox->mCheckInterval, 900);
  editMailbox(mailbox, {click(IDC_ADVANCED), expectText(IDC_INTERVAL, "15"), click(IDCANCEL),
                        click(IDCANCEL)});
}

// Numbers that their fields cannot hold are refused with the allowed range; nothing is
// stored and the dialog stays open.
TEST_F(Dialogs, AdvancedRefusesNumbersThatDoNotFit) {
  struct Case {
    const char* port;
    const char* minutes;
    const char* message;
  };
  const char kPort[] = "The port must be a number from 1 to 65535.";
  const char kInterval[] = "The checking interval must be a number of minutes from 0 to 546.";
  const Case cases[] = {{"0", "15", kPort},          {"65536", "15", kPort},
                        {"-110", "15", kPort},       {"pop", "15", kPort},
                        {"110", "547", kInterval},   {"110", "-1", kInterval},
                        {"110", "99999999999999999999", kInterval}};
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  mailbox->mPort = 110;
  mailbox->mFlags |= MAILBOX_POP3;
  uint32_t due = mailbox->mNextCheckTime;
  std::vector<Step> steps = {click(IDC_ADVANCED)};
  for (const Case& c : cases) {
    steps.push_back(type(IDC_PORT, c.port));
    steps.push_back(type(IDC_INTERVAL, c.minutes));
    steps.push_back(click(IDOK));
    steps.push_back(expectCaption("Advanced Mailbox Settings"));
  }
  steps.push_back(click(IDCANCEL));
  steps.push_back(click(IDCANCEL));
  editMailbox(mailbox, steps);
  ASSERT_EQ(boxes().size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < boxes().size(); ++i) {
    EXPECT_EQ(boxes()[i].text, cases[i].message) << cases[i].port << " " << cases[i].minutes;
    EXPECT_EQ(boxes()[i].icon, static_cast<UINT>(MB_ICONERROR));
  }
  EXPECT_EQ(mailbox->mPort, 110);
  EXPECT_EQ(mailbox->mCheckInterval, 900);
  EXPECT_EQ(mailbox->mNextCheckTime, due);
}

// What Advanced stored stays in an existing mailbox when Mailbox Settings is cancelled; a
// new mailbox is discarded whole.
TEST_F(Dialogs, AdvancedChangesAndTheCancelOfMailboxSettings) {
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  mailbox->mPort = 110;
  mailbox->mFlags |= MAILBOX_POP3;
  editMailbox(mailbox, {click(IDC_ADVANCED), type(IDC_INTERVAL, "30"), click(IDOK), click(IDCANCEL)});
  EXPECT_EQ(mailbox->mCheckInterval, 1800);

  int before = controller()->mNumServers;
  drive({type(IDC_USER_NAME, "new"), type(IDC_SERVER, "new.example"), click(IDC_ADVANCED),
         type(IDC_INTERVAL, "5"), click(IDOK), click(IDCANCEL)},
        [&] { controller()->newServer(); });
  EXPECT_EQ(controller()->mNumServers, before);
  EXPECT_FALSE(fileExists("Server.TW"));
}

// The folder and "Announce only unread messages" are IMAP's: taken only while IMAP is chosen,
// kept across a save and a reload, an empty folder meaning INBOX; a folder name EXAMINE
// cannot send is refused with its message and nothing stored.
TEST_F(Dialogs, AdvancedImapFolderAndUnreadOnly) {
  const char kFolderRefusal[] =
      "The folder name can hold only ASCII characters and no line break (a name with other characters is "
      "written as the server lists it, in modified UTF-7).  Please reenter the folder.";
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  mailbox->mPort = 110;
  mailbox->mFlags |= MAILBOX_POP3;
  // A line end comes only from the settings file's escapes: typing and pasting cut it off.
  zMailServer::replaceText(&mailbox->mpFolder, "Lists\r\nNOOP");
  editMailbox(mailbox, {click(IDC_ADVANCED), expectEnabled(IDC_FOLDER, false), expectEnabled(IDC_UNREAD_ONLY, false),
                        expectText(IDC_FOLDER, "Lists\r\nNOOP"), expectChecked(IDC_UNREAD_ONLY, false),
                        click(IDC_IMAP), expectText(IDC_PORT, "143"), expectEnabled(IDC_FOLDER, true),
                        expectEnabled(IDC_UNREAD_ONLY, true), click(IDOK), expectCaption("Advanced Mailbox Settings"),
                        type(IDC_FOLDER, "Entw\xc3\xbcrfe"), click(IDOK),
                        expectCaption("Advanced Mailbox Settings"), type(IDC_FOLDER, "Lists/tarn \"well\""),
                        click(IDC_UNREAD_ONLY), click(IDOK), expectCaption("Mailbox Settings"), click(IDOK)});
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[0].text, kFolderRefusal);
  EXPECT_EQ(boxes()[1].text, kFolderRefusal);
  EXPECT_EQ(mailbox->mpProtocol, &IMAP_PROTOCOL);
  EXPECT_STREQ(mailbox->mpFolder, "Lists/tarn \"well\"");
  EXPECT_TRUE(mailbox->mUnreadOnly);

  // Read back from the file the OK saved, into a record of its own.
  std::string saved = readFile("Server.TW");
  controller()->deleteServer(0);
  writeFile("Server.TW", saved);
  ASSERT_TRUE(controller()->readConfig("Server.TW"));
  ASSERT_EQ(controller()->mNumServers, 1);
  mailbox = controller()->mpServers[0];
  editMailbox(mailbox, {click(IDC_ADVANCED), expectChecked(IDC_IMAP, true), expectEnabled(IDC_FOLDER, true),
                        expectText(IDC_FOLDER, "Lists/tarn \"well\""), expectChecked(IDC_UNREAD_ONLY, true),
                        type(IDC_FOLDER, ""), click(IDC_UNREAD_ONLY), click(IDOK), click(IDOK)});
  EXPECT_EQ(mailbox->mpFolder, nullptr) << "an empty folder is INBOX";
  EXPECT_FALSE(mailbox->mUnreadOnly);
  EXPECT_EQ(readFile("Server.TW").find("folder="), std::string::npos) << readFile("Server.TW");
}

// A new mailbox confirmed is added with the next id and saved.
TEST_F(Dialogs, NewMailboxAddedAndSaved) {
  drive({type(IDC_USER_NAME, "ann"), type(IDC_SERVER, "mail.example"), type(IDC_PASSWORD, "pw"),
         click(IDC_ADVANCED), type(IDC_INTERVAL, "20"), click(IDOK), click(IDOK)},
        [&] { controller()->newServer(); });
  ASSERT_EQ(controller()->mNumServers, 1);
  zMailServer* mailbox = controller()->mpServers[0];
  EXPECT_STREQ(mailbox->mpUserName, "ann");
  EXPECT_STREQ(mailbox->mpPassword, "pw");
  EXPECT_EQ(mailbox->mCheckInterval, 1200);
  EXPECT_EQ(mailbox->mId, 1);
  EXPECT_EQ(controller()->mNextServerId, 2);
  EXPECT_TRUE(fileExists("Server.TW"));
}

TEST_F(Dialogs, PreferencesShowTheDefaults) {
  editPreferences({expectCaption("Tarnwell Settings"), expectChecked(IDC_SHOW_MESSAGE_BOX, true),
                   expectChecked(IDC_SET_TITLE, true), expectChecked(IDC_TO_FOREGROUND, true),
                   expectChecked(IDC_SOUND, true), expectChecked(IDC_UPDATE_TRAY_TIP, true),
                   expectChecked(IDC_ONLY_IF_CONNECTED, false), expectText(IDC_RETRY_PERIOD, "60"),
                   expectText(IDC_REMINDER_PERIOD, "600"), expectChecked(IDC_PLAY_REMINDER, true),
                   expectText(IDC_WAVE_FILE, "chimes.wav"), click(IDCANCEL)});
  EXPECT_FALSE(fileExists("Server.TW")) << "nothing saved after Cancel";
}

// Each box sets or clears its own bit; the suspend-all bit is left as it was.
TEST_F(Dialogs, PreferencesStoreTheActionsAndKeepSuspendAll) {
  controller()->mFlags |= BOC_SUSPEND_ALL;
  editPreferences({click(IDC_SHOW_MESSAGE_BOX), click(IDC_SOUND), click(IDC_ONLY_IF_CONNECTED),
                   click(IDOK)});
  EXPECT_EQ(controller()->mFlags, BOC_SUSPEND_ALL | BOC_SET_TITLE | BOC_UPDATE_TRAY_TIP |
                                      BOC_TO_FOREGROUND | BOC_ONLY_IF_CONNECTED);
  EXPECT_TRUE(fileExists("Server.TW"));
}

TEST_F(Dialogs, PreferencesRetryAndReminderPeriods) {
  struct Case {
    const char* retry;
    bool remind;
    const char* reminder;
    uint32_t retryAfter;
    int32_t reminderAfter;
  };
  const Case cases[] = {{"0", true, "600", 10, 600},  {"5", true, "600", 5, 600},
                        {"", true, "0", 10, 0},        {"x", true, "-0", 10, 0},
                        {"60", false, "300", 60, 0}};
  for (const Case& c : cases) {
    controller()->mReminderPeriod = 600;
    std::vector<Step> steps = {type(IDC_RETRY_PERIOD, c.retry), type(IDC_REMINDER_PERIOD, c.reminder)};
    if (!c.remind) steps.push_back(click(IDC_PLAY_REMINDER));
    steps.push_back(click(IDOK));
    editPreferences(steps);
    EXPECT_EQ(controller()->mRetryPeriod, c.retryAfter) << c.retry;
    EXPECT_EQ(controller()->mReminderPeriod, c.reminderAfter) << c.reminder;
  }
  // The reminder turned off shows as off next time.
  editPreferences({expectText(IDC_REMINDER_PERIOD, "0"), expectChecked(IDC_PLAY_REMINDER, false),
                   click(IDCANCEL)});
  EXPECT_TRUE(boxes().empty());
}

// A negative reminder period written in the file is no reminder: Preferences show it off,
// as they would have stored it, and take an untouched OK.
TEST_F(Dialogs, PreferencesShowANegativeReminderFromTheFileAsOff) {
  for (const char* period : {"4294967291", "-5", "2147483648"}) {
    SCOPED_TRACE(period);
    writeFile("Server.TW", std::string("#\nB31744 0000000060\ns") + period + " chimes.wav\n");
    ASSERT_TRUE(controller()->readConfig("Server.TW"));
    boxes().clear();
    editPreferences({expectChecked(IDC_PLAY_REMINDER, false), expectText(IDC_REMINDER_PERIOD, "0"),
                     click(IDOK)});
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(controller()->mReminderPeriod, 0);
  }
}

TEST_F(Dialogs, PreferencesReminderBoxEnablesItsFields) {
  editPreferences({act([](HWND dialog) {
                     EXPECT_TRUE(dialogdriver::isEnabled(dialog, IDC_REMINDER_PERIOD));
                     EXPECT_TRUE(dialogdriver::isEnabled(dialog, IDC_BROWSE));
                     dialogdriver::click(dialog, IDC_PLAY_REMINDER);
                     EXPECT_FALSE(dialogdriver::isEnabled(dialog, IDC_REMINDER_PERIOD));
                     EXPECT_FALSE(dialogdriver::isEnabled(dialog, IDC_BROWSE));
                     dialogdriver::click(dialog, IDC_PLAY_REMINDER);
                     EXPECT_TRUE(dialogdriver::isEnabled(dialog, IDC_REMINDER_PERIOD));
                   }),
                   click(IDCANCEL)});
}

TEST_F(Dialogs, PreferencesRefusePeriodsThatDoNotFit) {
  struct Case {
    const char* retry;
    const char* reminder;
    const char* message;
  };
  const char kRetry[] = "The retry period must be a number of seconds from 0 to 2147483647.";
  const char kReminder[] = "The reminder period must be a number of seconds from 0 to 2147483647.";
  const Case cases[] = {{"-5", "600", kRetry},
                        {"2147483648", "600", kRetry},
                        {"60", "-1", kReminder},
                        {"60", "4294967296", kReminder}};
  std::vector<Step> steps;
  for (const Case& c : cases) {
    steps.push_back(type(IDC_RETRY_PERIOD, c.retry));
    steps.push_back(type(IDC_REMINDER_PERIOD, c.reminder));
    steps.push_back(click(IDOK));
    steps.push_back(expectCaption("Tarnwell Settings"));
  }
  steps.push_back(click(IDCANCEL));
  editPreferences(steps);
  ASSERT_EQ(boxes().size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < boxes().size(); ++i) {
    EXPECT_EQ(boxes()[i].text, cases[i].message);
    EXPECT_EQ(boxes()[i].icon, static_cast<UINT>(MB_ICONERROR));
  }
  EXPECT_EQ(controller()->mRetryPeriod, 60u);
  EXPECT_EQ(controller()->mReminderPeriod, 600);
}

// Browse shows the chosen tune in its label; only OK stores it, and a path longer than the
// tune's field is refused rather than cut.
// The quiet hours: off at first with the night offered; typed times kept, shown again and
// saved; a time that is not one refused with its message, the settings left as they were.
TEST_F(Dialogs, PreferencesQuietHours) {
  editPreferences({expectChecked(IDC_QUIET_HOURS, false), expectText(IDC_QUIET_FROM, "22:00"),
                   expectText(IDC_QUIET_TO, "07:00"), act([](HWND dialog) {
                     EXPECT_FALSE(dialogdriver::isEnabled(dialog, IDC_QUIET_FROM));
                     dialogdriver::click(dialog, IDC_QUIET_HOURS);
                     EXPECT_TRUE(dialogdriver::isEnabled(dialog, IDC_QUIET_FROM));
                     EXPECT_TRUE(dialogdriver::isEnabled(dialog, IDC_QUIET_TO));
                   }),
                   type(IDC_QUIET_FROM, "8:30"), type(IDC_QUIET_TO, "17:05"), click(IDOK)});
  EXPECT_EQ(controller()->mQuietFrom, 8 * 60 + 30);
  EXPECT_EQ(controller()->mQuietTo, 17 * 60 + 5);
  EXPECT_NE(readFile("Server.TW").size(), 0u);
  const char kRefusal[] = "The quiet hours must be times of the day from 00:00 to 23:59, as HH:MM.";
  std::vector<Step> steps = {expectChecked(IDC_QUIET_HOURS, true), expectText(IDC_QUIET_FROM, "08:30"),
                             expectText(IDC_QUIET_TO, "17:05")};
  for (const char* typed : {"24:00", "12:60", "7", "07:5", "ab:cd", ""}) {
    steps.push_back(type(IDC_QUIET_TO, typed));
    steps.push_back(click(IDOK));
    steps.push_back(expectCaption("Tarnwell Settings"));
  }
  steps.push_back(click(IDCANCEL));
  boxes().clear();
  editPreferences(steps);
  ASSERT_EQ(boxes().size(), 6u);
  for (const auto& box : boxes()) EXPECT_EQ(box.text, kRefusal);
  EXPECT_EQ(controller()->mQuietTo, 17 * 60 + 5);
  // Turned off, there are none.
  editPreferences({click(IDC_QUIET_HOURS), click(IDOK)});
  EXPECT_EQ(controller()->mQuietFrom, -1);
  EXPECT_EQ(controller()->mQuietTo, -1);
}

// "Start when I sign in" reads and writes Tarnwell's shortcut in the Startup folder, made
// through the shell's link object to this program.
TEST_F(Dialogs, PreferencesStartWhenISignIn) {
  WCHAR folder[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
  std::string shortcut;
  for (const WCHAR* c = folder; *c != 0; ++c) shortcut += static_cast<char>(*c);
  shortcut += "\\Tarnwell.lnk";
  DeleteFileA(shortcut.c_str());
  editPreferences({expectChecked(IDC_START_AT_SIGN_IN, false), click(IDC_START_AT_SIGN_IN), click(IDOK)});
  auto shortcutThere = [&] { return GetFileAttributesA(shortcut.c_str()) != INVALID_FILE_ATTRIBUTES; };
  ASSERT_TRUE(shortcutThere());

  // Read back as the shell reads it: it starts this program.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)), S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  std::u16string widePath(shortcut.begin(), shortcut.end());
  EXPECT_EQ(file->Load(reinterpret_cast<LPCOLESTR>(widePath.c_str()), STGM_READ), S_OK);
  WCHAR target[MAX_PATH] = {};
  EXPECT_EQ(link->GetPath(target, MAX_PATH, nullptr, 0), S_OK);
  char program[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, program, sizeof program);
  std::string targetText;
  for (const WCHAR* c = target; *c != 0; ++c) targetText += static_cast<char>(*c);
  EXPECT_EQ(targetText, program);
  file->Release();
  link->Release();
  CoUninitialize();

  editPreferences({expectChecked(IDC_START_AT_SIGN_IN, true), click(IDC_START_AT_SIGN_IN), click(IDOK)});
  EXPECT_FALSE(shortcutThere());
  editPreferences({expectChecked(IDC_START_AT_SIGN_IN, false), click(IDCANCEL)});
}

TEST_F(Dialogs, PreferencesBrowseForTheTune) {
  namespace fs = std::filesystem;
  std::string bell = (fs::path(mDirectory->mPath) / "bell.wav").string();
  writeFile(bell, "RIFF");
  // A file whose whole path is 257 characters: the chooser gives it, the field cannot hold it.
  std::string longDir =
      (fs::path(mDirectory->mPath) / std::string(248 - mDirectory->mPath.size() - 1, 'd')).string();
  fs::create_directory(longDir);
  std::string longPath = (fs::path(longDir) / "long.wav").string();
  ASSERT_EQ(longPath.size(), 257u);
  writeFile(longPath, "RIFF");

  dialogdriver::answerOpenFiles({bell});
  editPreferences({click(IDC_BROWSE), expectText(IDC_WAVE_FILE, bell), click(IDCANCEL)});
  EXPECT_STREQ(controller()->mReminderTune, "chimes.wav");
  ASSERT_EQ(dialogdriver::startedFrom().size(), 1u);
  EXPECT_EQ(dialogdriver::startedFrom()[0], "chimes.wav");

  dialogdriver::answerOpenFiles({longPath, bell});
  editPreferences({click(IDC_BROWSE), expectText(IDC_WAVE_FILE, "chimes.wav"), click(IDC_BROWSE),
                   click(IDOK)});
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text,
            "The path of this file is longer than the 255 characters Tarnwell can keep.  Please "
            "choose a file with a shorter path.");
  EXPECT_EQ(boxes()[0].icon, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(std::string(controller()->mReminderTune), bell);
}

// The tune's name is kept in the settings' ANSI bytes: one the code page spells (Latin-1
// under a Western code page) is taken in those bytes, one it cannot (Cyrillic) is refused with
// a message, never kept with question marks.
TEST_F(Dialogs, PreferencesBrowseKeepsTheTuneInTheCodePage) {
  namespace fs = std::filesystem;
  const fs::path home = fs::u8path(mDirectory->mPath);
  const fs::path cyrillic = home / fs::u8path("\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0");  // Почта
  fs::create_directory(cyrillic);
  const fs::path refused = cyrillic / "bell.wav";
  const fs::path taken = home / fs::u8path("gl\xC3\xB6" "ckchen.wav");  // glöckchen.wav
  for (const fs::path& file : {refused, taken}) {
    std::ofstream(file) << "RIFF";
    ASSERT_TRUE(fs::exists(file)) << file.u8string();
  }

  dialogdriver::answerOpenFiles({refused.u8string(), taken.u8string()});
  editPreferences({click(IDC_BROWSE), expectText(IDC_WAVE_FILE, "chimes.wav"), click(IDC_BROWSE), click(IDOK)});
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text,
            "The name of this file has characters that Tarnwell cannot keep in its settings.  Please "
            "choose a file whose name and folders use only the characters of the system's language "
            "for non-Unicode programs.");
  EXPECT_EQ(boxes()[0].icon, static_cast<UINT>(MB_ICONERROR));
  std::string expected = taken.u8string();
  expected.replace(expected.find("\xC3\xB6"), 2, "\xF6");
  EXPECT_EQ(std::string(controller()->mReminderTune), expected);
}

// The chooser leaves the current directory where it was, whatever folder the user browsed
// to, and the program's files stay in its own directory: written, read and deleted there.
TEST_F(Dialogs, BrowsingToAnotherFolderMovesNoFileOfTheProgram) {
  namespace fs = std::filesystem;
  const fs::path home(mDirectory->mPath);
  const fs::path elsewhere = home / "elsewhere";
  fs::create_directory(elsewhere);
  writeFile((elsewhere / "bell.wav").string(), "RIFF");
  zMailServer* mailbox = addMailbox("ann", "one.example");
  ASSERT_TRUE(mailbox->takeServerIds("1 one\r\n.\r\n", nullptr));
  char cacheName[32];
  mailbox->seenIdsFileName(cacheName, sizeof cacheName);
  char before[MAX_PATH] = "";
  ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
  const std::string browsed[] = {(elsewhere / "").string(), (elsewhere / "bell.wav").string()};
  for (const std::string& answer : browsed) {
    SCOPED_TRACE(answer);
    dialogdriver::answerOpenFiles({answer});
    editPreferences({click(IDC_BROWSE), click(IDCANCEL)});
    char after[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof after, after);
    EXPECT_STREQ(after, before);
    ASSERT_TRUE(controller()->writeConfig());
    EXPECT_TRUE(fs::exists(home / "Server.TW"));
    EXPECT_TRUE(fs::exists(home / cacheName));
    EXPECT_FALSE(fs::exists(elsewhere / "Server.TW"));
    EXPECT_FALSE(fs::exists(elsewhere / cacheName));
    mailbox->loadSeenIds();
    EXPECT_EQ(mailbox->isSeenId("one"), 1) << "the cache is read from the program's directory";
    writeFile((elsewhere / cacheName).string(), "1 one\r\n.\r\n");
    mailbox->deleteSeenIds();
    EXPECT_FALSE(fs::exists(home / cacheName));
    EXPECT_TRUE(fs::exists(elsewhere / cacheName)) << "another folder's file is not the program's";
    fs::remove(elsewhere / cacheName);
    ASSERT_TRUE(mailbox->saveSeenIds());
  }
}

namespace {

const char* const kStoredTexts[] = {
    "FROM: Ann <ann@a.example>\r\nTo: me@example.org\r\nSubject: First\r\n"
    "Date: Mon, 1 Jan 2024\r\n\r\nBody one.\r\n",
    "To: me@example.org\r\nfrom: bob@b.example\r\nSubject:\r\n\r\nBody two.\r\n",
    "From: cy@c.example\r\nSubject: Folded\r\n\tcontinued\r\n\r\nBody three.\r\n",
    "X-Nothing: here\r\n\r\nBody four.\r\n",
};

class Viewer : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    GLBShowHeaders = 0;
    mMailbox = addMailbox("ann", "mail.example");
    for (const char* text : kStoredTexts) mMailbox->mMessages.add(new zMailMessage(text));
    controller()->mCurrServer = 0;
  }
  void TearDown() override {
    GLBShowHeaders = 0;
    Dialogs::TearDown();
  }
  void view(std::vector<Step> steps) {
    drive(std::move(steps), [&] { controller()->viewCurrentMessages(); });
  }
  zMailServer* mMailbox = nullptr;
};

Step selectRow(int row) {
  return act([row](HWND dialog) { EXPECT_TRUE(dialogdriver::selectRow(dialog, IDC_MESSAGE_LIST, row)); });
}

}  // namespace

// No row is selected on opening; a selected row shows its body, or with "Show Headers" the
// whole stored text; the choice is kept for the next opening.
TEST_F(Viewer, PreviewWithAndWithoutHeaders) {
  view({expectCaption("Messages"), expectText(IDC_PREVIEW, ""), expectChecked(IDC_SHOW_HEADERS, false),
        selectRow(1), expectText(IDC_PREVIEW, "Body two.\r\n"), click(IDC_SHOW_HEADERS),
        expectText(IDC_PREVIEW, kStoredTexts[1]), click(IDCANCEL)});
  EXPECT_EQ(GLBShowHeaders, 1);
  view({expectChecked(IDC_SHOW_HEADERS, true), selectRow(3), expectText(IDC_PREVIEW, kStoredTexts[3]),
        click(IDC_SHOW_HEADERS), expectText(IDC_PREVIEW, "Body four.\r\n"), click(IDCANCEL)});
  EXPECT_EQ(GLBShowHeaders, 0);
}

// The header control holds the four columns at their first widths; a dragged divider
// changes the width the rows are drawn with.
TEST_F(Viewer, ColumnsAndADraggedDivider) {
  view({act([](HWND dialog) {
          // Widths at 96 DPI, scaled to the dialog's.
          const int widths[] = {100, 160, 180, 100};
          for (int i = 0; i < 4; ++i)
            EXPECT_EQ(getHeaderColumnWidth(dialog, IDC_HEADER, i), MulDiv(widths[i], static_cast<int>(windowDpi(dialog)), 96));
          EXPECT_EQ(getHeaderColumnWidth(dialog, IDC_HEADER, 4), 0) << "no fifth column";
          EXPECT_TRUE(dialogdriver::dragHeaderDivider(dialog, IDC_HEADER, 1, 220));
          EXPECT_EQ(getHeaderColumnWidth(dialog, IDC_HEADER, 1), 220);
        }),
        click(IDCANCEL)});
}

// The toolkit's control helpers on a real dialog and its controls.
TEST_F(Viewer, ControlHelpers) {
  view({act([](HWND dialog) {
          EXPECT_EQ(lbGetCurSel(dialog, IDC_MESSAGE_LIST), LB_ERR) << "nothing selected on opening";
          lbSetCurSel(dialog, IDC_MESSAGE_LIST, 2);
          EXPECT_EQ(lbGetCurSel(dialog, IDC_MESSAGE_LIST), 2);
          setItemNumber(dialog, IDC_PREVIEW, -5);
          EXPECT_EQ(dialogdriver::text(dialog, IDC_PREVIEW), "-5");
          setItemNumber(dialog, IDC_PREVIEW, 0);
          EXPECT_EQ(dialogdriver::text(dialog, IDC_PREVIEW), "0");
          std::string long3000(3000, 'x');
          EXPECT_TRUE(setItemText(dialog, IDC_PREVIEW, long3000.c_str()));
          char buffer[ITEM_TEXT_SIZE + 16];
          std::memset(buffer, '#', sizeof buffer);
          EXPECT_EQ(getItemText(dialog, IDC_PREVIEW, buffer), 2047);
          EXPECT_EQ(std::strlen(buffer), 2047u);
          EXPECT_EQ(buffer[ITEM_TEXT_SIZE], '#') << "nothing written beyond 2048 bytes";
          EXPECT_EQ(getItemText(dialog, 999, buffer), 0) << "no such control";
          EXPECT_EQ(enableItem(dialog, IDC_SHOW_HEADERS, 0), FALSE) << "was enabled";
          EXPECT_FALSE(dialogdriver::isEnabled(dialog, IDC_SHOW_HEADERS));
          EXPECT_NE(enableItem(dialog, IDC_SHOW_HEADERS, 1), FALSE) << "was disabled";
          EXPECT_NE(showItem(dialog, IDC_SHOW_HEADERS, SW_HIDE), FALSE) << "was visible";
          EXPECT_EQ(showItem(dialog, IDC_SHOW_HEADERS, SW_SHOWNA), FALSE) << "was hidden";
          EXPECT_TRUE(checkButton(dialog, IDC_SHOW_HEADERS, BST_CHECKED));
          EXPECT_EQ(isButtonChecked(dialog, IDC_SHOW_HEADERS), static_cast<UINT>(BST_CHECKED));
          checkButton(dialog, IDC_SHOW_HEADERS, BST_UNCHECKED);
          EXPECT_EQ(insertHeaderColumn(dialog, IDC_HEADER, 4, 50, "Extra"), 4);
          EXPECT_EQ(getHeaderColumnWidth(dialog, IDC_HEADER, 4), 50);
        }),
        click(IDCANCEL)});
}

// The wave-file chooser starts from at most the first 259 characters of the path it is
// given and leaves the path alone when cancelled.
TEST_F(Viewer, WaveFileChooser) {
#ifndef _WIN32
  standin::openFileDialogs().clear();
#endif
  dialogdriver::answerOpenFiles({"", "", ""});
  std::vector<HWND> owners;
  view({act([&](HWND dialog) {
          owners.push_back(dialog);
          WCHAR path[ITEM_TEXT_SIZE] = {'k', 'e', 'e', 'p', '.', 'w', 'a', 'v', 0};
          EXPECT_EQ(chooseWaveFile(dialog, path), 0);
          EXPECT_EQ(std::basic_string<WCHAR>(path), std::basic_string<WCHAR>(path, 8));
          EXPECT_EQ(path[0], 'k');
          path[0] = 0;
          EXPECT_EQ(chooseWaveFile(dialog, path), 0);
          std::basic_string<WCHAR> long300(300, 'a');
          long300.copy(path, long300.size());
          path[long300.size()] = 0;
          EXPECT_EQ(chooseWaveFile(dialog, path), 0);
          EXPECT_EQ(std::basic_string<WCHAR>(path), long300);
        }),
        click(IDCANCEL)});
  ASSERT_EQ(dialogdriver::startedFrom().size(), 3u);
  EXPECT_EQ(dialogdriver::startedFrom()[0], "keep.wav");
  EXPECT_EQ(dialogdriver::startedFrom()[1], "");
  EXPECT_EQ(dialogdriver::startedFrom()[2], std::string(259, 'a'));
#ifdef _WIN32
  EXPECT_EQ(OPENFILENAME_SIZE_VERSION_400W, 76u) << "the Windows 95 layout";
#else
  ASSERT_EQ(standin::openFileDialogs().size(), 3u);
  const standin::OpenFileRecord& record = standin::openFileDialogs()[0];
  EXPECT_EQ(record.owner, owners[0]);
  EXPECT_EQ(record.structSize, static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400W));
  EXPECT_EQ(record.filter, std::string("Wave Files (*.wav)\0*.wav\0All (*.*)\0*.*\0", 39)) << "the pairs, each ending in a NUL; one more NUL ends them";
  EXPECT_EQ(record.fileBufferSize, 260u);
  EXPECT_EQ(record.flags, 0x11808u) << "OFN_NOCHANGEDIR among them";
  EXPECT_EQ(record.filterIndex, 0u);
  EXPECT_FALSE(record.hasTitle);
  EXPECT_FALSE(record.hasInitialDirectory);
#endif
}

#ifndef _WIN32
// The painted cells: only the stand-in records what the rows were drawn with.
TEST_F(Viewer, RowCellsFromTheHeaderLines) {
  std::vector<std::vector<standin::PaintedCell>> before, after;
  view({act([&](HWND dialog) { before = standin::listRowCells(dialog, IDC_MESSAGE_LIST); }),
        act([&](HWND dialog) { dialogdriver::dragHeaderDivider(dialog, IDC_HEADER, 1, 10); }),
        act([&](HWND dialog) { dialogdriver::dragHeaderDivider(dialog, IDC_HEADER, 2, 10); }),
        act([&](HWND dialog) { after = standin::listRowCells(dialog, IDC_MESSAGE_LIST); }),
        click(IDCANCEL)});
  const char* const expected[4][4] = {
      {" me@example.org", " Ann <ann@a.example>", " First", " Mon, 1 Jan 2024"},
      {" me@example.org", " bob@b.example", " ", " unknown"},
      {" unknown", " cy@c.example", " Folded continued", " unknown"},
      {" unknown", " unknown", " unknown", " unknown"},
  };
  ASSERT_EQ(before.size(), 4u);
  for (size_t row = 0; row < 4; ++row) {
    ASSERT_GE(before[row].size(), 4u) << row;
    int left = before[row][0].rect.left;
    const int widths[] = {100, 160, 180, 100};
    for (size_t column = 0; column < 4; ++column) {
      const standin::PaintedCell& cell = before[row][column];
      EXPECT_EQ(cell.text, expected[row][column]) << row << "," << column;
      EXPECT_EQ(cell.rect.left, left);
      EXPECT_EQ(cell.rect.right - cell.rect.left, widths[column]);
      EXPECT_EQ(cell.x, left + 3);
      EXPECT_EQ(cell.backColour, RGB(192, 192, 192));
      EXPECT_EQ(cell.textColour, RGB(0, 0, 0));
      EXPECT_EQ(cell.options, static_cast<UINT>(ETO_CLIPPED | ETO_OPAQUE));
      left = cell.rect.right;
    }
  }
  // Narrowed, the columns leave the rest of each row to the light-grey fill.
  ASSERT_EQ(after.size(), 4u);
  for (const std::vector<standin::PaintedCell>& row : after) {
    ASSERT_GE(row.size(), 5u);
    EXPECT_EQ(row[1].rect.right - row[1].rect.left, 10);
    EXPECT_EQ(row[2].rect.left, row[1].rect.right);
    EXPECT_EQ(row[2].rect.right - row[2].rect.left, 10);
    EXPECT_EQ(row[4].kind, standin::CellKind::Fill);
    EXPECT_EQ(row[4].rect.left, row[3].rect.right);
    EXPECT_GT(row[4].rect.right, row[4].rect.left);
  }
}

// At 144 DPI the Messages dialog is about half as large again as at 96, its columns exactly,
// and its controls get the main window's font, made at 144; a font made at another DPI than
// the dialog's is not given, and the controls keep their template's, made at the dialog's.
TEST_F(Viewer, DialogColumnsAndFontAtTheScreensDpi) {
  RECT at96 = {};
  view({act([&](HWND dialog) { GetClientRect(dialog, &at96); }), click(IDCANCEL)});
  standin::setScreenDpi(144);
  ASSERT_EQ(mWindow->mDpi, 144u) << "the main window followed";
  view({act([&](HWND dialog) {
          const int widths[] = {150, 240, 270, 150};
          for (int i = 0; i < 4; ++i) EXPECT_EQ(getHeaderColumnWidth(dialog, IDC_HEADER, i), widths[i]);
          // Dialog units follow the template font's cell, whose height grows by a little less.
          RECT r;
          GetClientRect(dialog, &r);
          EXPECT_NEAR(r.right, 1.5 * at96.right, 0.03 * at96.right);
          EXPECT_NEAR(r.bottom, 1.45 * at96.bottom, 0.1 * at96.bottom);
          for (const standin::ControlState& control : standin::dialogControls(dialog))
            if (control.id != -1 && control.id != 0xFFFF) EXPECT_EQ(control.font, dialogFont()) << control.id;
        }),
        click(IDCANCEL)});
  setDialogFont(mWindow->mFont, 96);
  view({act([&](HWND dialog) {
          for (const standin::ControlState& control : standin::dialogControls(dialog)) {
            if (control.id == -1 || control.id == 0xFFFF) continue;
            EXPECT_NE(control.font, static_cast<HFONT>(mWindow->mFont)) << control.id;
            EXPECT_NE(control.font, nullptr) << control.id;
          }
        }),
        click(IDCANCEL)});
  setDialogFont(mWindow->mFont, mWindow->mDpi);
  standin::setScreenDpi(96);
}

// Every dialog gives its controls the main window's font and answers the colour messages
// of the dialog and its controls with the grey and the stock light-grey brush.
TEST_F(Viewer, EveryDialogHasTheMainWindowsFontAndTheGrey) {
  HBRUSH grey = reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  ASSERT_NE(dialogFont(), nullptr);
  EXPECT_EQ(dialogFont(), mWindow->mFont);
  int seen = 0;
  Step look = act([&](HWND dialog) {
    ++seen;
    EXPECT_EQ(standin::dialogBrush(dialog), grey) << dialogdriver::caption(dialog);
    for (const standin::ControlState& control : standin::dialogControls(dialog)) {
      if (control.id == -1 || control.id == 0xFFFF) continue;  // the icons keep theirs
      EXPECT_EQ(control.font, dialogFont()) << dialogdriver::caption(dialog) << " " << control.id;
      if (control.className == "SysHeader32") continue;  // it asks for no colours
      EXPECT_EQ(control.brush, grey) << dialogdriver::caption(dialog) << " " << control.id;
      EXPECT_EQ(control.backColour, RGB(192, 192, 192)) << dialogdriver::caption(dialog) << " " << control.id;
    }
  });
  view({look, click(IDCANCEL)});
  editMailbox(mMailbox, {look, click(IDC_ADVANCED), look, click(IDCANCEL), click(IDCANCEL)});
  editPreferences({look, click(IDCANCEL)});
  drive({look, click(IDC_ABOUT_OK)}, [&] { controller()->showAbout(); });
  EXPECT_EQ(seen, 5);
}
#endif

// Checks go on while a dialog is open: the dialog's own loop dispatches the main window's
// timer and the socket's messages, and the edited record is checked with its old values.
TEST_F(Dialogs, ACheckCompletesWhileADialogIsOpen) {
  zDovecot server(2);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zMailServer* mailbox = addMailbox(server.mUser, "127.0.0.1");
  zMailServer::replaceText(&mailbox->mpPassword, server.mPassword);
  mailbox->mPort = static_cast<int16_t>(server.mPort);
  mailbox->mFlags |= MAILBOX_POP3;
  mailbox->mNextCheckTime = sNow - 1;
  mWindow->setTimer(MAIN_TIMER_PERIOD, MAIN_TIMER_ID);
  DWORD start = GetTickCount();
  editMailbox(mailbox, {type(IDC_USER_NAME, "someone.else"),
                        [&](HWND) {
                          bool timedOut = GetTickCount() - start > 20000;
                          EXPECT_FALSE(timedOut) << "the check did not end while the dialog was open";
                          return timedOut || mailbox->mCheckState == CHECK_ENDED;
                        },
                        expectCaption("Mailbox Settings"), click(IDCANCEL)});
  mWindow->setTimer(0, MAIN_TIMER_ID);
  EXPECT_EQ(mailbox->mMessageCount, 2);
  EXPECT_EQ(mailbox->mNewCount, 2);
  EXPECT_STREQ(mailbox->mpUserName, server.mUser);
}

// The addresses are the ones the settings' H and E records set.
TEST_F(Dialogs, AboutShowsTheVersionHomePageAndContactAddress) {
  char contact[sizeof GLBContactAddress];
  std::snprintf(contact, sizeof contact, "%s", GLBContactAddress);
  std::snprintf(GLBContactAddress, sizeof GLBContactAddress, "%s", "write-to@maker.example");
  drive({expectCaption("About Tarnwell"), expectText(IDC_VERSION, "V1.10 "),
         expectText(IDC_HOME_PAGE, GLBHomePage), expectText(IDC_CONTACT_ADDRESS, "write-to@maker.example"),
         click(IDC_ABOUT_OK)},
        [&] { controller()->showAbout(); });
  std::snprintf(GLBContactAddress, sizeof GLBContactAddress, "%s", contact);
}

TEST(AboutVersion, TextOfTheVersionValue) {
  struct Case {
    uint32_t version;
    const char* text;
  };
  const Case cases[] = {{0x00010A00, "V1.10 "}, {0x00010502, "V1.05b"}, {0x00020001, "V2.00a"},
                        {0x0003141A, "V3.20z"}};
  for (const Case& c : cases) {
    char text[32];
    formatVersion(c.version, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

// Choosing another protocol or security mode moves a usual port to the new mode's usual one
// (995 for POP3 over TLS, 110 for POP3 otherwise, 109 for POP2, 993 and 143 for IMAP) and
// leaves any other port as it is; nothing is asked when the port is the mode's usual one.
TEST_F(Dialogs, AdvancedModeTakesAUsualPortAlong) {
  struct Case {
    int click;
    const char* port;  // in the field after the click
  };
  const Case cases[] = {{IDC_SECURITY_TLS, "995"},  {IDC_SECURITY_STLS, "110"}, {IDC_SECURITY_TLS, "995"},
                        {IDC_POP2, "109"},          {IDC_POP3, "995"},          {IDC_SECURITY_NONE, "110"},
                        {IDC_POP2, "109"},          {IDC_SECURITY_STLS, "109"}, {IDC_POP3, "110"},
                        {IDC_IMAP, "143"},          {IDC_SECURITY_TLS, "993"},  {IDC_POP2, "109"},
                        {IDC_IMAP, "993"},          {IDC_SECURITY_NONE, "143"}, {IDC_POP3, "110"},
                        {IDC_SECURITY_TLS, "995"}};
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  mailbox->mPort = 110;
  mailbox->mFlags |= MAILBOX_POP3;
  std::vector<Step> steps = {click(IDC_ADVANCED), expectChecked(IDC_SECURITY_NONE, true),
                             expectChecked(IDC_SECURITY_STLS, false), expectChecked(IDC_SECURITY_TLS, false)};
  for (const Case& c : cases) {
    steps.push_back(click(c.click));
    steps.push_back(expectText(IDC_PORT, c.port));
  }
  steps.push_back(click(IDOK));
  steps.push_back(expectCaption("Mailbox Settings"));
  steps.push_back(click(IDOK));
  editMailbox(mailbox, steps);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(mailbox->mPort, 995);
  EXPECT_EQ(mailbox->mSecurity, SECURITY_TLS);
  EXPECT_TRUE(mailbox->mFlags & MAILBOX_POP3);
  EXPECT_EQ(mailbox->mpProtocol, &POP3_PROTOCOL);

  // IMAP chosen is the mailbox's protocol, shown again when the dialog opens.
  editMailbox(mailbox, {click(IDC_ADVANCED), click(IDC_IMAP), expectText(IDC_PORT, "993"), click(IDOK), click(IDOK)});
  EXPECT_EQ(mailbox->mpProtocol, &IMAP_PROTOCOL);
  EXPECT_EQ(mailbox->mPort, 993);
  EXPECT_FALSE(mailbox->mFlags & MAILBOX_POP3);
  editMailbox(mailbox, {click(IDC_ADVANCED), expectChecked(IDC_IMAP, true), expectChecked(IDC_POP3, false),
                        click(IDC_POP3), expectText(IDC_PORT, "995"), click(IDOK), click(IDOK)});
  EXPECT_EQ(mailbox->mpProtocol, &POP3_PROTOCOL);

  // A port of the user's own stays through every change of mode.
  mailbox->mPort = 2995;
  editMailbox(mailbox, {click(IDC_ADVANCED), click(IDC_SECURITY_NONE), expectText(IDC_PORT, "2995"),
                        click(IDC_POP2), expectText(IDC_PORT, "2995"), click(IDCANCEL), click(IDCANCEL)});
}

// The certificate fingerprint is taken with or without colons and blanks and kept as 64
// lowercase digits; anything else is refused with a message and nothing is stored; an
// empty field removes the pin.
TEST_F(Dialogs, AdvancedCertificatePin) {
  const char kPin[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  const char kRefusal[] =
      "The certificate fingerprint must be 64 hexadecimal digits (the SHA-256 of the server's "
      "certificate), or empty.";
  zMailServer* mailbox = addMailbox("ann", "mail.example");
  mailbox->mPort = 995;
  mailbox->mSecurity = SECURITY_TLS;
  mailbox->mFlags |= MAILBOX_POP3;
  const char* refused[] = {"0011", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00",
                           "g0112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", "SHA256"};
  std::vector<Step> steps = {click(IDC_ADVANCED), expectText(IDC_CERT_PIN, "")};
  for (const char* pin : refused) {
    steps.push_back(type(IDC_CERT_PIN, pin));
    steps.push_back(click(IDOK));
    steps.push_back(expectCaption("Advanced Mailbox Settings"));
  }
  steps.push_back(type(IDC_CERT_PIN,
                       "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF 00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff"));
  steps.push_back(click(IDOK));
  steps.push_back(expectCaption("Mailbox Settings"));
  steps.push_back(click(IDOK));
  editMailbox(mailbox, steps);
  ASSERT_EQ(boxes().size(), sizeof refused / sizeof refused[0]);
  for (const auto& box : boxes()) {
    EXPECT_EQ(box.text, kRefusal);
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONERROR));
  }
  EXPECT_STREQ(mailbox->mPin, kPin);

  // The line openssl x509 -fingerprint -sha256 prints, as docs/tls.md has the user run it.
  editMailbox(mailbox, {click(IDC_ADVANCED), expectText(IDC_CERT_PIN, kPin),
                        type(IDC_CERT_PIN,
                             "sha256 Fingerprint=FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00:"
                             "FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00"),
                        click(IDOK), click(IDOK)});
  EXPECT_EQ(boxes().size(), sizeof refused / sizeof refused[0]) << "taken without a refusal";
  EXPECT_STREQ(mailbox->mPin, "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

  editMailbox(mailbox, {click(IDC_ADVANCED), type(IDC_CERT_PIN, ""), click(IDOK), click(IDOK)});
  EXPECT_STREQ(mailbox->mPin, "");
}
