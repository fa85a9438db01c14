// The five dialogs under the real dialog manager, built from the compiled resources: their
// captions and controls where the tables put them, the main window's font on the controls,
// every label's text fitting inside it, the grey colouring, a picture of each; and the
// procedures exported by name from the exe.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h, as platform/winapi.h has it
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/globals.h"
#include "resources/resource_ids.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/windows_program.h"
#include "toolkit/dialog.h"

using dialogdriver::act;
using dialogdriver::Step;

namespace {

// Compares live dialogs, control by control, with rows of expected values. A test first sets up
// the mailbox and controller state, then gives drive a list of steps and a callable that opens the
// dialog; the steps depend on their order, since a click can open another dialog or change what
// later steps see, and each list ends with the clicks that close what was opened. The rows go
// through expectTable into expectControls, which finds each control, checks it and measures its
// label, and expectGrey then checks the colours. The label sweep instead creates its dialogs
// straight from their templates, and the export test needs no window.
struct Control {
  int id;  // -1: the icon
  const char* className;
  const char* text;
  // The right and bottom members hold a width and a height here, so they have to be turned into
  // edges before the rectangle can be compared with one from GetWindowRect.
  RECT units;  // left, top, width, height in dialog units
};

// Finds a child by id; for the icon (-1) the child that shows an icon.
HWND child(HWND dialog, int id) {
  if (id != -1) return GetDlgItem(dialog, id);
  // Walks the direct children in z-order and takes the first that answers with an icon handle. A
  // text label answers 0 and is passed over, so this works whatever id the template gave the icon.
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    if (SendMessageA(c, STM_GETICON, 0, 0) != 0) return c;
  return nullptr;
}

// A label's text, laid out in the label's font as the static control lays it out, fits
// inside the label: no line cut off at the bottom and none past its right edge.
void expectTextFits(HWND label) {
  WCHAR text[1024] = L"";
  int length = GetWindowTextW(label, text, 1024);
  // An empty label has nothing to measure and counts as fitting. Labels that the program fills in
  // later therefore pass while they are still blank.
  if (length == 0) return;
  RECT client;
  GetClientRect(label, &client);
  LONG style = GetWindowLongA(label, GWL_STYLE);
  // DT_CALCRECT draws nothing and writes the needed size back into the rectangle. With
  // DT_WORDBREAK the text wraps at the given width and grows downwards, and the rectangle only
  // gets wider when a single word is wider than it. The height check thus catches too many lines,
  // and the width check a word that cannot be broken.
  UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
  // Without SS_NOPREFIX the control treats an ampersand as a mnemonic mark that takes no room of
  // its own, so the measurement must follow the same style bit to come out equally wide.
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  RECT needed = {0, 0, client.right, 0};
  HDC dc = GetDC(label);
  // A DC from GetDC starts with the system font, not the control's, so the label's own font has to
  // be selected before measuring. The old one goes back before the DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
  DrawTextW(dc, text, length, &needed, format);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  EXPECT_LE(needed.bottom, client.bottom) << "the text needs " << needed.bottom << " pixels of height, the label has "
                                          << client.bottom;
  EXPECT_LE(needed.right, client.right) << "the text needs " << needed.right << " pixels of width, the label has "
                                        << client.right;
}

// A control that is not found ends this function at the ASSERT, so the rows after it go unchecked.
// The assertion returns from this helper only, and the step that called it carries on with the
// colour check.
void expectControls(HWND dialog, const std::vector<Control>& table) {
  for (const Control& c : table) {
    HWND item = child(dialog, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    char className[64] = "";
    GetClassNameA(item, className, sizeof className);
    // Window class names are case-insensitive in Windows, so the comparison is too.
    EXPECT_EQ(lstrcmpiA(className, c.className), 0) << c.id << " is " << className;
    if (c.id != -1) {
      EXPECT_EQ(dialogdriver::text(dialog, c.id), c.text) << c.id;
    }
    // Position and size are mapped to pixels each on its own, as the dialog manager does.
    RECT expected = {c.units.left, c.units.top, c.units.right, c.units.bottom};
    MapDialogRect(dialog, &expected);
    // Turns the mapped width and height into right and bottom edges. With base units of 6 by 13
    // pixels, for example, {8, 5, 228, 77} maps to {12, 8, 342, 125} and becomes the edges 12, 8,
    // 354, 133.
    expected.right += expected.left;
    expected.bottom += expected.top;
    RECT shown;
    GetWindowRect(item, &shown);
    // GetWindowRect answers in screen coordinates, while template positions count from the
    // dialog's client area. The rectangle is converted as two points, its top left and bottom
    // right corners.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&shown), 2);
    EXPECT_EQ(shown.left, expected.left) << c.id;
    EXPECT_EQ(shown.top, expected.top) << c.id;
    if (c.id != -1) {
      // An icon control takes the size of its icon.
      EXPECT_EQ(shown.right, expected.right) << c.id;
      EXPECT_EQ(shown.bottom, expected.bottom) << c.id;
      // Compares font handles, not looks: a control with an equal but separately created font
      // fails.
      EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(item, WM_GETFONT, 0, 0)), dialogFont())
          << c.id << " has the main window's font";
      if (lstrcmpiA(className, "Static") == 0) {
        SCOPED_TRACE(c.text);
        expectTextFits(item);
      }
    } else {
      EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(item, STM_GETICON, 0, 0)) != nullptr, true);
    }
  }
}

// The dialog and its controls answer the colour messages with the grey and the stock brush.
void expectGrey(HWND dialog) {
  // A memory DC is enough to receive the colours, so nothing is painted on the screen.
  HDC dc = CreateCompatibleDC(nullptr);
  const UINT messages[] = {WM_CTLCOLORDLG, WM_CTLCOLORSTATIC, WM_CTLCOLORBTN, WM_CTLCOLOREDIT};
  for (UINT message : messages) {
    // Sets white again before each message. Otherwise the grey left by the previous message would
    // let one that sets no background colour pass.
    SetBkColor(dc, RGB(255, 255, 255));
    LRESULT brush = SendMessageA(dialog, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dialog));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(LTGRAY_BRUSH)) << message;
    EXPECT_EQ(GetBkColor(dc), RGB(192, 192, 192)) << message;
  }
  DeleteDC(dc);
}

Step screenshot(const std::string& name) { return dialogScreenshot(name); }

Step expectTable(std::vector<Control> table) {
  // The table is captured by value because the step runs later, when drive has the dialog open and
  // this function has long returned.
  return act([table](HWND dialog) {
    expectControls(dialog, table);
    expectGrey(dialog);
  });
}

// A dialog that only takes the font the program puts on its dialogs.
INT_PTR CALLBACK withTheProgramsFont(HWND dialog, UINT message, WPARAM, LPARAM) {
  // WM_INITDIALOG arrives before CreateDialogParamA returns, so the controls already have the font
  // when the caller measures them. Returning TRUE for it leaves the initial focus to the system,
  // and FALSE for other messages leaves them to the dialog manager.
  if (message == WM_INITDIALOG) applyDialogFont(dialog);
  return message == WM_INITDIALOG;
}

class DialogTemplates : public zDialogFixture {};

}  // namespace

TEST_F(DialogTemplates, MailboxSettingsAndAdvanced) {
  zMailServer* mailbox = addMailbox("ann", "mail.example.org");
  mailbox->mPort = 110;
  mailbox->mFlags |= MAILBOX_POP3;
  // editCurrentServer works on the mailbox this index selects, so it is set before drive opens the
  // dialog.
  controller()->mCurrServer = 0;
  // Group frames, check boxes and push buttons all have the window class Button, so the class
  // column does not tell them apart. The texts "ann", "mail.example.org" and, in the Advanced
  // table, "110" come from the mailbox set up above and must change with it.
  const std::vector<Control> mailboxTable = {
      {118, "Button", "Mailbox Owner", {8, 5, 228, 77}},
      {3, "Static", "User name", {15, 21, 41, 12}},
      {IDC_USER_NAME, "Edit", "ann", {15, 35, 50, 12}},
      {6, "Static", "@", {69, 36, 10, 11}},
      {4, "Static", "Server", {81, 21, 41, 12}},
      {IDC_SERVER, "Edit", "mail.example.org", {81, 35, 114, 12}},
      {5, "Static", "Password", {18, 54, 41, 12}},
      {IDC_PASSWORD, "Edit", "secret", {15, 64, 64, 12}},
      {7, "Static", "Sign in with", {88, 54, 60, 10}},
      {IDC_SIGN_IN_PASSWORD, "Button", "Password", {88, 64, 46, 12}},
      {IDC_SIGN_IN_OAUTH2, "Button", "OAuth2", {136, 64, 40, 12}},
      {IDC_SIGN_IN, "Button", "Sign in...", {180, 63, 50, 14}},
      {IDC_SUSPEND, "Button", "Suspend Checking", {13, 88, 90, 12}},
      {131, "Button", "Refused Certificate", {8, 106, 228, 84}},
      {IDC_REFUSED_CERT, "Static", "No certificate has been refused.", {15, 118, 214, 52}},
      {IDC_TRUST_CERT, "Button", "Trust exactly this certificate", {15, 173, 200, 12}},
      {IDOK, "Button", "OK", {24, 196, 50, 14}},
      {IDCANCEL, "Button", "Cancel", {94, 196, 50, 14}},
      {IDC_ADVANCED, "Button", "Advanced", {164, 196, 50, 14}},
      {-1, "Static", "", {196, 86, 21, 18}},
  };
  // IDC_USER_NAME and IDC_SERVER occur in both dialogs, as Edit in Mailbox Settings and as Static
  // here. The class check therefore fails if the steps meant for the Advanced dialog run against
  // the wrong one.
  const std::vector<Control> advancedTable = {
      {3, "Static", "Name", {13, 6, 41, 12}},
      {IDC_USER_NAME, "Static", "ann", {59, 6, 110, 12}},
      {4, "Static", "Server", {13, 18, 41, 12}},
      {IDC_SERVER, "Static", "mail.example.org", {59, 18, 110, 12}},
      {109, "Button", "Protocol", {6, 32, 60, 52}},
      {IDC_POP2, "Button", "POP2", {14, 43, 40, 12}},
      {IDC_POP3, "Button", "POP3", {14, 56, 40, 12}},
      {IDC_IMAP, "Button", "IMAP", {14, 69, 40, 12}},
      {9, "Button", "Security", {72, 32, 60, 52}},
      {IDC_SECURITY_NONE, "Button", "None", {80, 43, 44, 12}},
      {IDC_SECURITY_STLS, "Button", "STLS", {80, 56, 44, 12}},
      {IDC_SECURITY_TLS, "Button", "TLS", {80, 69, 44, 12}},
      {5, "Static", "Port", {12, 92, 90, 12}},
      {IDC_PORT, "Edit", "110", {115, 90, 34, 12}},
      {6, "Static", "Checking Interval (minutes)", {12, 106, 98, 20}},
      {IDC_INTERVAL, "Edit", "15", {115, 107, 34, 12}},
      {8, "Static", "Certificate SHA-256", {12, 126, 70, 10}},
      {IDC_CERT_PIN, "Edit", "", {12, 136, 157, 12}},
      {7, "Button", "New Mail Sound File", {6, 151, 163, 26}},
      {IDC_WAVE_FILE, "Static", "chimes.wav", {12, 161, 114, 12}},
      {IDC_BROWSE, "Button", "Browse", {130, 159, 34, 14}},
      {IDC_OPEN_WITH_LABEL, "Static", "Open with (a URL or a program)", {12, 181, 157, 10}},
      {IDC_OPEN_WITH, "Edit", "", {12, 191, 157, 12}},
      {IDC_FOLDER_LABEL, "Static", "IMAP folder (INBOX if empty)", {12, 207, 157, 10}},
      {IDC_FOLDER, "Edit", "", {12, 217, 157, 12}},
      {IDC_UNREAD_ONLY, "Button", "Announce only unread messages", {12, 233, 157, 12}},
      {IDOK, "Button", "OK", {29, 253, 50, 14}},
      {IDCANCEL, "Button", "Cancel", {94, 253, 50, 14}},
      {-1, "Static", "", {142, 48, 21, 18}},
  };
  // The highest port, drawn in the field's font, fits inside the field's text area.
  Step fiveDigitPort = act([](HWND dialog) {
    HWND port = GetDlgItem(dialog, IDC_PORT);
    RECT area = {};
    // The formatting rectangle is the part of the edit control where text is drawn; the border and
    // inner margins are outside it, so it is narrower than the control's width in the table.
    SendMessageA(port, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    HDC dc = GetDC(port);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(port, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    GetTextExtentPoint32A(dc, "65535", 5, &extent);
    SelectObject(dc, old);
    ReleaseDC(port, dc);
    // If the measuring call failed, the extent would stay 0 and the width check below would pass
    // without having tested anything.
    EXPECT_GT(extent.cx, 0);
    EXPECT_LE(extent.cx, area.right - area.left) << "the field shows " << area.right - area.left << " of "
                                                   << extent.cx << " pixels";
  });
  // The click on Advanced opens the second dialog on top of the first, and the steps after it act
  // on that one. IMAP is chosen only after the table check, for the picture. The first Cancel
  // closes Advanced and the second closes Mailbox Settings.
  drive({expectTable(mailboxTable), screenshot("dialog-mailbox-settings"), click(IDC_ADVANCED),
         expectTable(advancedTable), fiveDigitPort, click(IDC_IMAP), screenshot("dialog-advanced-mailbox-settings"),
         click(IDCANCEL), click(IDCANCEL)},
        [&] { controller()->editCurrentServer(); });
}

// A mailbox whose check refused the server's certificate: Mailbox Settings offers to trust
// exactly that one.
TEST_F(DialogTemplates, MailboxSettingsOfferingARefusedCertificate) {
  zMailServer* mailbox = addMailbox("ann", "mail.example.org");
  mailbox->setSuspended(1);
  zCertificateDetails certificate = {};
  std::snprintf(certificate.sha256, sizeof certificate.sha256, "%s",
                "0492ab3f5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012345678abcdef");
  std::snprintf(certificate.subject, sizeof certificate.subject, "CN=mail.example.org");
  std::snprintf(certificate.issuer, sizeof certificate.issuer, "CN=Example Private CA, O=Example");
  std::snprintf(certificate.validFrom, sizeof certificate.validFrom, "2026-12-01 00:00 UTC");
  std::snprintf(certificate.validUntil, sizeof certificate.validUntil, "2027-03-01 00:00 UTC");
  // The details must be remembered before the dialog opens, because the first step already expects
  // the trust box to be enabled. The test above, which remembers none, expects the text "No
  // certificate has been refused." instead.
  mailbox->rememberRefusedCertificate(&certificate);
  controller()->mCurrServer = 0;
  // The box is ticked before the picture is taken, and Cancel then leaves the dialog without
  // confirming the choice.
  drive({act([](HWND dialog) { EXPECT_TRUE(dialogdriver::isEnabled(dialog, IDC_TRUST_CERT)); }),
         click(IDC_TRUST_CERT), screenshot("dialog-certificate-offer"), click(IDCANCEL)},
        [&] { controller()->editCurrentServer(); });
}

TEST_F(DialogTemplates, Preferences) {
  // The Cancel row has the plain number 2, which is the value of IDCANCEL, so the click that ends
  // the steps reaches this same button.
  const std::vector<Control> table = {
      {3, "Static", "What action should Tarnwell take when new mail arrives", {8, 3, 108, 20}},
      {125, "Button", "Action on New Mail", {4, 24, 144, 121}},
      {IDC_SHOW_MESSAGE_BOX, "Button", "Show Message Box", {11, 38, 119, 12}},
      {IDC_SET_TITLE, "Button", "Set Title", {11, 59, 119, 12}},
      {IDC_TO_FOREGROUND, "Button", "Bring Window To Foreground", {11, 78, 119, 12}},
      {IDC_SOUND, "Button", "Sound", {11, 98, 119, 12}},
      {IDC_UPDATE_TRAY_TIP, "Button", "Update Tray Tip", {11, 118, 119, 12}},
      {9, "Static", "Tune Tarnwell should play if new mail is not acknowledged", {173, 3, 120, 20}},
      {7, "Button", "Reminder Tune If Mail Not Acknowledged", {158, 24, 143, 95}},
      {IDC_PLAY_REMINDER, "Button", "Play Reminder Tune", {169, 38, 81, 12}},
      {IDC_WAVE_FILE, "Static", "chimes.wav", {169, 59, 128, 10}},
      {IDC_BROWSE, "Button", "Browse", {255, 73, 41, 14}},
      {8, "Static", "Repeat every", {168, 98, 46, 10}},
      {IDC_REMINDER_PERIOD, "Edit", "600", {219, 97, 31, 12}},
      {5, "Static", "(secs)", {258, 98, 21, 10}},
      {4, "Static", "Retry period on error", {163, 130, 71, 11}},
      {IDC_RETRY_PERIOD, "Edit", "60", {238, 130, 31, 12}},
      {6, "Static", "(secs)", {276, 130, 21, 11}},
      {IDC_ONLY_IF_CONNECTED, "Button", "Only check if connected", {169, 150, 100, 12}},
      {IDC_QUIET_HOURS, "Button", "Quiet hours from", {11, 150, 68, 12}},
      {IDC_QUIET_FROM, "Edit", "22:00", {80, 150, 26, 12}},
      {IDC_QUIET_TO_LABEL, "Static", "to", {110, 152, 10, 10}},
      {IDC_QUIET_TO, "Edit", "07:00", {122, 150, 26, 12}},
      {IDC_START_AT_SIGN_IN, "Button", "Start when I sign in", {169, 166, 100, 12}},
      {IDOK, "Button", "OK", {16, 166, 50, 14}},
      {2, "Button", "Cancel", {80, 166, 50, 14}},
      {-1, "Static", "", {277, 163, 21, 18}},
  };
  drive({expectTable(table), screenshot("dialog-preferences"), click(IDCANCEL)},
        [&] { controller()->editPreferences(); });
}

TEST_F(DialogTemplates, Messages) {
  zMailServer* mailbox = addMailbox("ann", "mail.example.org");
  mailbox->mMessages.add(new zMailMessage(
      "From: Sender 1 <sender1@example.org>\r\nTo: tester@example.org\r\nSubject: Message 1\r\n"
      "Date: Mon, 21 Dec 2026 10:00:00 +0000\r\n\r\nBody of message 1.\r\n"));
  mailbox->mMessages.add(new zMailMessage(
      "From: Sender 2 <sender2@example.org>\r\nTo: tester@example.org\r\nSubject: Message 2\r\n"
      "Date: Mon, 21 Dec 2026 10:05:00 +0000\r\n\r\nBody of message 2.\r\n"));
  controller()->mCurrServer = 0;
  // The column header ends where the list begins: top 2 plus height 12 gives the list's top of 14,
  // with the same left edge and width, so moving one means moving the other.
  const std::vector<Control> table = {
      {IDC_HEADER, "SysHeader32", "", {4, 2, 292, 12}},
      {IDC_MESSAGE_LIST, "ListBox", "", {4, 14, 292, 88}},
      {IDC_PREVIEW, "Edit", "Body of message 2.\r\n", {4, 110, 292, 102}},
      {IDC_SHOW_HEADERS, "Button", "Show &Headers", {152, 224, 60, 12}},
      {IDCANCEL, "Button", "Close", {6, 224, 40, 14}},
  };
  drive({act([](HWND dialog) {
           EXPECT_EQ(dialogdriver::caption(dialog), "Messages");
           EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_GETCOUNT, 0, 0), 2);
           EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMCOUNT, 0, 0), 4);
           char title[32] = "";
           HD_ITEMA column = {};
           column.mask = HDI_TEXT;
           column.pszText = title;
           column.cchTextMax = sizeof title;
           // Columns count from 0, so index 2 is the third of the four. The control copies the
           // title into the buffer given in pszText, within the limit of cchTextMax.
           SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMA, 2, reinterpret_cast<LPARAM>(&column));
           EXPECT_STREQ(title, "Subject");
           // Rows count from 0, so this selects the second one. It has to happen before
           // expectTable, whose preview row expects the body of message 2.
           dialogdriver::selectRow(dialog, IDC_MESSAGE_LIST, 1);
         }),
         expectTable(table), screenshot("dialog-messages"), click(IDCANCEL)},
        [&] { controller()->viewCurrentMessages(); });
}

TEST_F(DialogTemplates, About) {
  // Texts are compared exactly, so the space at the end of "V1.10 " is part of what is expected.
  const std::vector<Control> table = {
      {3, "Static", "Please visit our home page for more info about Tarnwell and our other products", {8, 8, 196, 20}},
      {IDC_HOME_PAGE, "Static", "https://tarnwell.example.org/", {8, 28, 196, 12}},
      {4, "Static", "or write to us at", {8, 44, 196, 10}},
      {IDC_CONTACT_ADDRESS, "Static", "tarnwell@example.org", {8, 56, 196, 12}},
      {6, "Static", "Freeware from the makers of Tarnwell", {8, 96, 144, 10}},
      {7, "Button", "Version", {168, 87, 56, 45}},
      {IDC_VERSION, "Static", "V1.10 ", {179, 98, 30, 10}},
      {-1, "Static", "", {184, 108, 21, 18}},
      {IDC_ABOUT_OK, "Button", "OK", {24, 116, 50, 14}},
  };
  drive({act([](HWND dialog) { EXPECT_EQ(dialogdriver::caption(dialog), "About Tarnwell"); }),
         expectTable(table), screenshot("dialog-about"), click(IDC_ABOUT_OK)},
        [&] { controller()->showAbout(); });
}

// Every label of every dialog, with the text its template gives it and the font the
// program puts on it, fits inside the label: the dialogs without a table above too.
TEST_F(DialogTemplates, EveryLabelOfEveryDialogFits) {
  const int dialogs[] = {DIALOG_ABOUT,    DIALOG_PREFERENCES, DIALOG_ADVANCED,   DIALOG_MAILBOX,
                         DIALOG_MESSAGES, DIALOG_SIGN_IN,     DIALOG_DEVICE_CODE};
  int labels = 0;
  for (int id : dialogs) {
    SCOPED_TRACE(id);
    // Created modeless and with a minimal procedure, so that the program's own dialog procedures
    // do not run and the labels keep the text of their templates.
    HWND dialog = CreateDialogParamA(GLBInstance, MAKEINTRESOURCEA(id), mWindow->mHwnd, withTheProgramsFont, 0);
    ASSERT_NE(dialog, nullptr) << GetLastError();
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      char className[64] = "";
      GetClassNameA(c, className, sizeof className);
      // Leaves out controls of other classes and the statics that show an icon, which have no text
      // to fit.
      if (lstrcmpiA(className, "Static") != 0 || SendMessageA(c, STM_GETICON, 0, 0) != 0) continue;
      char text[256] = "";
      GetWindowTextA(c, text, sizeof text);
      SCOPED_TRACE(text);
      expectTextFits(c);
      ++labels;
    }
    // A modeless dialog stays until it is destroyed, and no step list closes this one.
    DestroyWindow(dialog);
  }
  // Guards against a sweep that passes because it found hardly any labels. Blank ones are counted
  // as well, although expectTextFits does not measure them.
  EXPECT_GT(labels, 20);
}

// The window procedure and the five dialog procedures are exported under their own names.
TEST(Exports, ProceduresByName) {
  // Maps the exe without running its entry point or loading the DLLs it imports, which is enough
  // to read its export table. The addresses found are only compared with null; calling them would
  // not work, as the imports are unresolved.
  HMODULE program = LoadLibraryExA(TARNWELL_PROGRAM, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(program, nullptr) << GetLastError();
  const char* const names[] = {"AllWndProc", "DlgSetup", "DlgServerSetup", "DlgAdvanced",
                               "DlgViewMessages", "DlgAbout", "DlgSignIn", "DlgDeviceCode"};
  for (const char* name : names)
    EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(program, name)), nullptr) << name;
  // A 32-bit stdcall function is decorated with the bytes its arguments take: four parameters of 4
  // bytes make 16 for a dialog procedure. The export must carry the plain name, so looking up the
  // decorated one has to fail.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(program, "DlgSetup@16")), nullptr);
  FreeLibrary(program);
}
