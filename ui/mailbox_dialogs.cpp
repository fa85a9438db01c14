// The Mailbox Settings dialog (account, sign-in kind, suspension and the certificate a check
// refused) and the Advanced Mailbox Settings dialog (protocol, port, security, interval, sound) over one
// mailbox record, edited in place.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/decimal.h"
#include "core/imap_exec.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "platform/globals.h"
#include "toolkit/dialog.h"
#include "ui/dialogs.h"

zMailServer* GLBEditedMailbox = nullptr;
int GLBWasSuspended = 0;
zMailServer* GLBAdvancedMailbox = nullptr;
bool (*GLBSignInDialog)(HWND owner, zMailServer* mailbox) = nullptr;

namespace {

// The unusual port the open Advanced dialog does not ask about again: the mailbox's own,
// confirmed when it was typed; 0 when the mailbox has its mode's usual port.
int64_t gConfirmedPort = 0;

// The protocols' radios.
struct zProtocolButton {
  int id;
  const zMailProtocol* protocol;
};
const zProtocolButton kProtocolButtons[] = {
    {IDC_POP2, &POP2_PROTOCOL}, {IDC_POP3, &POP3_PROTOCOL}, {IDC_IMAP, &IMAP_PROTOCOL}};

int protocolButton(const zMailProtocol* protocol) {
  for (const zProtocolButton& button : kProtocolButtons)
    if (button.protocol == protocol) return button.id;
  return IDC_POP3;
}

// The port a mailbox of this protocol and security is normally served on: its port for TLS
// from the first byte where it has one.
int usualPort(const zMailProtocol* protocol, int16_t security) {
  return security == SECURITY_TLS && protocol->mTlsPort != 0 ? protocol->mTlsPort : protocol->mPort;
}

bool isUsualPort(int64_t port) {
  for (const zProtocolButton& button : kProtocolButtons)
    if (port == button.protocol->mPort || (button.protocol->mTlsPort != 0 && port == button.protocol->mTlsPort))
      return true;
  return false;
}

// The protocol and the security mode the radios of the Advanced dialog choose.
void chosenMode(HWND dialog, const zMailProtocol** protocol, int16_t* security) {
  *protocol = &POP3_PROTOCOL;
  for (const zProtocolButton& button : kProtocolButtons)
    if (isButtonChecked(dialog, button.id) == BST_CHECKED) *protocol = button.protocol;
  *security = SECURITY_NONE;
  for (int16_t mode = SECURITY_STLS; mode <= SECURITY_TLS; ++mode)
    if (isButtonChecked(dialog, IDC_SECURITY_NONE + mode) == BST_CHECKED) *security = mode;
}

int64_t typedPort(HWND dialog) {
  char text[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, IDC_PORT, text);
  return decimalPrefix(text, std::strlen(text));
}

// The folder and the unread-only choice are IMAP's alone.
void followProtocol(HWND dialog, const zMailProtocol* protocol) {
  uint16_t imap = protocol == &IMAP_PROTOCOL ? 1 : 0;
  for (int id : {IDC_FOLDER_LABEL, IDC_FOLDER, IDC_UNREAD_ONLY}) enableItem(dialog, id, imap);
}

// Another protocol or security mode takes a usual port along to its own usual one; a port
// the user chose stays.
void followMode(HWND dialog) {
  const zMailProtocol* protocol = &POP3_PROTOCOL;
  int16_t security = SECURITY_NONE;
  chosenMode(dialog, &protocol, &security);
  if (isUsualPort(typedPort(dialog))) setItemNumber(dialog, IDC_PORT, usualPort(protocol, security));
  followProtocol(dialog, protocol);
}

bool ask(HWND dialog, const char* text) {
  return MessageBoxA(dialog, text, GLBProductName, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

bool holdsLineEnd(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The first failing test of the account fields, or null when they are fine.
const char* accountFault(const char* user, const char* server, const char* password,
                         char* work, size_t size) {
  // A user name may be a whole address; the last "@" of "user@server" begins the server.
  if (std::strchr(server, '@') != nullptr) {
    std::snprintf(work, size,
                  "The Server is not allowed to contain the @ character.  %s puts it between the "
                  "Username and the Server itself. Please reenter the Server.",
                  GLBProductName);
    return work;
  }
  if (std::strchr(user, ' ') != nullptr || std::strchr(server, ' ') != nullptr)
    return "Neither the Username nor the Server is allowed to contain a space.  Please ensure "
           "there are no spaces in these fields.";
  // A line end would reach the server as the end of the command and the start of another.
  if (holdsLineEnd(user) || holdsLineEnd(password))
    return "Neither the Username nor the Password is allowed to contain a line break.  Please "
           "ensure there are no line breaks in these fields.";
  if (user[0] == '\0' || server[0] == '\0') return "The Username and the Server must be entered";
  return nullptr;
}

// The refused certificate as the dialog shows it; its SHA-256 in groups of four digits on
// two lines, to be compared with a copy from the server's side.
void describeCertificate(const zCertificateDetails& certificate, char* text, size_t size) {
  char digits[2][48];
  for (int line = 0; line < 2; ++line) {
    char* at = digits[line];
    for (int group = 0; group < 8; ++group) {
      if (group > 0) *at++ = ' ';
      std::memcpy(at, certificate.sha256 + 32 * line + 4 * group, 4);
      at += 4;
    }
    *at = '\0';
  }
  std::snprintf(text, size, "Subject: %s\r\nIssuer: %s\r\nValid from %s to %s\r\nSHA-256: %s\r\n%s",
                certificate.subject, certificate.issuer, certificate.validFrom, certificate.validUntil, digits[0],
                digits[1]);
}

// "Sign in..." serves an OAuth2 mailbox, the password the others; a POP2 mailbox signs in
// with its password only.
void followSignIn(HWND dialog, const zMailServer* mailbox) {
  bool sasl = mailbox->mpProtocol->mOAuth2;
  enableItem(dialog, IDC_SIGN_IN_OAUTH2, sasl ? 1 : 0);
  bool oauth2 = sasl && isButtonChecked(dialog, IDC_SIGN_IN_OAUTH2) == BST_CHECKED;
  enableItem(dialog, IDC_SIGN_IN, oauth2 && GLBSignInDialog != nullptr ? 1 : 0);
  // An OAuth2 mailbox sends no password.
  enableItem(dialog, IDC_PASSWORD, oauth2 ? 0 : 1);
}

// The kind the radios choose becomes the record's; a change forgets the access token.
void keepSignInKind(HWND dialog, zMailServer* mailbox) {
  int16_t signIn = isButtonChecked(dialog, IDC_SIGN_IN_OAUTH2) == BST_CHECKED && mailbox->mpProtocol->mOAuth2
                       ? SIGN_IN_OAUTH2
                       : SIGN_IN_PASSWORD;
  if (signIn == mailbox->mOAuth.mSignIn) return;
  mailbox->mOAuth.mSignIn = signIn;
  mailbox->forgetAccessToken();
}

void showRefusedCertificate(HWND dialog, const zMailServer* mailbox) {
  const zCertificateDetails& certificate = mailbox->mRefusedCertificate;
  bool refused = certificate.sha256[0] != '\0';
  char text[WORK_AREA_SIZE];
  if (refused)
    describeCertificate(certificate, text, sizeof text);
  else
    std::snprintf(text, sizeof text, "%s", "No certificate has been refused.");
  setItemText(dialog, IDC_REFUSED_CERT, text);
  enableItem(dialog, IDC_TRUST_CERT, refused ? 1 : 0);
}

INT_PTR mailboxInit(HWND dialog, zMailServer* mailbox) {
  applyDialogFont(dialog);
  GLBEditedMailbox = mailbox;
  setItemText(dialog, IDC_USER_NAME, mailbox->mpUserName != nullptr ? mailbox->mpUserName : "");
  setItemText(dialog, IDC_SERVER, mailbox->mpServerName != nullptr ? mailbox->mpServerName : "");
  setItemText(dialog, IDC_PASSWORD, mailbox->mpPassword != nullptr ? mailbox->mpPassword : "");
  GLBWasSuspended = (mailbox->mFlags & MAILBOX_SUSPENDED) != 0;
  if (GLBWasSuspended) checkButton(dialog, IDC_SUSPEND, BST_CHECKED);
  showRefusedCertificate(dialog, mailbox);
  bool oauth2 = mailbox->usesOAuth2();
  checkButton(dialog, oauth2 ? IDC_SIGN_IN_OAUTH2 : IDC_SIGN_IN_PASSWORD, BST_CHECKED);
  followSignIn(dialog, mailbox);
  return TRUE;
}

void mailboxOk(HWND dialog) {
  zMailServer* mailbox = GLBEditedMailbox;
  char user[ITEM_TEXT_SIZE] = "";
  char server[ITEM_TEXT_SIZE] = "";
  char password[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, IDC_USER_NAME, user);
  getItemText(dialog, IDC_SERVER, server);
  getItemText(dialog, IDC_PASSWORD, password);
  char work[WORK_AREA_SIZE];
  const char* fault = accountFault(user, server, password, work, sizeof work);
  if (fault != nullptr) {
    refuse(dialog, fault);
    return;
  }
  zMailServer::replaceText(&mailbox->mpUserName, user);
  zMailServer::replaceText(&mailbox->mpServerName, server);
  mailbox->mServerAddress = 0;
  mailbox->enterPassword(password);
  keepSignInKind(dialog, mailbox);
  // Trusting the certificate pins it: that one certificate alone is accepted from now on.
  if (isButtonChecked(dialog, IDC_TRUST_CERT) == BST_CHECKED) {
    std::memcpy(mailbox->mPin, mailbox->mRefusedCertificate.sha256, sizeof mailbox->mPin);
    mailbox->rememberRefusedCertificate(nullptr);
  }
  mailbox->setSuspended(isButtonChecked(dialog, IDC_SUSPEND) == BST_CHECKED);
  if ((mailbox->mFlags & MAILBOX_SUSPENDED) && GLBWasSuspended &&
      ask(dialog,
          "This mailbox will not be checked because it is still suspended. Do you want to "
          "unsuspend it ?"))
    mailbox->setSuspended(0);
  EndDialog(dialog, 1);
}

INT_PTR advancedInit(HWND dialog, zMailServer* mailbox) {
  applyDialogFont(dialog);
  GLBAdvancedMailbox = mailbox;
  setItemText(dialog, IDC_USER_NAME, mailbox->mpUserName != nullptr ? mailbox->mpUserName : "");
  setItemText(dialog, IDC_SERVER, mailbox->mpServerName != nullptr ? mailbox->mpServerName : "");
  setItemNumber(dialog, IDC_PORT, static_cast<uint16_t>(mailbox->mPort));
  setItemNumber(dialog, IDC_INTERVAL, mailbox->mCheckInterval / 60);
  uint16_t port = static_cast<uint16_t>(mailbox->mPort);
  gConfirmedPort = port != usualPort(mailbox->mpProtocol, mailbox->mSecurity) ? port : 0;
  int protocol = protocolButton(mailbox->mpProtocol);
  checkButton(dialog, protocol, BST_CHECKED);
  checkButton(dialog, IDC_SECURITY_NONE + mailbox->mSecurity, BST_CHECKED);
  setItemText(dialog, IDC_CERT_PIN, mailbox->mPin);
  setItemText(dialog, IDC_WAVE_FILE, mailbox->mpSoundFile != nullptr ? mailbox->mpSoundFile : "");
  setItemText(dialog, IDC_OPEN_WITH, mailbox->mpOpenWith != nullptr ? mailbox->mpOpenWith : "");
  setItemText(dialog, IDC_FOLDER, mailbox->mpFolder != nullptr ? mailbox->mpFolder : "");
  if (mailbox->mUnreadOnly) checkButton(dialog, IDC_UNREAD_ONLY, BST_CHECKED);
  followProtocol(dialog, mailbox->mpProtocol);
  // The dialog manager would focus the first radio of the group, checked or not.
  SetFocus(GetDlgItem(dialog, protocol));
  return FALSE;
}

void advancedOk(HWND dialog) {
  zMailServer* mailbox = GLBAdvancedMailbox;
  int64_t port = typedPort(dialog);
  const zMailProtocol* protocol = &POP3_PROTOCOL;
  int16_t security = SECURITY_NONE;
  chosenMode(dialog, &protocol, &security);
  int usual = usualPort(protocol, security);
  char text[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, IDC_INTERVAL, text);
  int64_t minutes = decimalPrefix(text, std::strlen(text));
  // The port is a TCP port and the interval is kept in 16-bit signed seconds: what does not
  // fit is refused rather than wrapped into another value.
  char message[WORK_AREA_SIZE];
  if (port < PORT_MIN || port > PORT_MAX) {
    std::snprintf(message, sizeof message, "The port must be a number from %ld to %ld.",
                  static_cast<long>(PORT_MIN), static_cast<long>(PORT_MAX));
    refuse(dialog, message);
    return;
  }
  if (minutes < 0 || minutes > CHECK_INTERVAL_MAX_MINUTES) {
    std::snprintf(message, sizeof message,
                  "The checking interval must be a number of minutes from 0 to %ld.",
                  static_cast<long>(CHECK_INTERVAL_MAX_MINUTES));
    refuse(dialog, message);
    return;
  }
  char pin[PIN_TEXT_SIZE];
  getItemText(dialog, IDC_CERT_PIN, text);
  if (!parsePin(text, pin)) {
    refuse(dialog,
           "The certificate fingerprint must be 64 hexadecimal digits (the SHA-256 of the "
           "server's certificate), or empty.");
    return;
  }
  char folder[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, IDC_FOLDER, folder);
  if (protocol == &IMAP_PROTOCOL && !imapFolderSendable(folder)) {
    refuse(dialog,
           "The folder name can hold only ASCII characters and no line break (a name with other "
           "characters is written as the server lists it, in modified UTF-7).  Please reenter the "
           "folder.");
    return;
  }
  if (port != usual && port != gConfirmedPort) {
    std::snprintf(message, sizeof message,
                  "It is normal for a %s mailbox%s to use port %u.  You have chosen %u.  Is "
                  "this correct ?",
                  protocol->mpName, usual == protocol->mTlsPort ? " over TLS" : "", static_cast<unsigned>(usual),
                  static_cast<unsigned>(port));
    if (!ask(dialog, message)) return;
  }
  mailbox->setCheckInterval(static_cast<int16_t>(minutes * 60));
  mailbox->mPort = static_cast<int16_t>(static_cast<uint16_t>(port));
  mailbox->mSecurity = security;
  std::memcpy(mailbox->mPin, pin, sizeof pin);
  mailbox->setProtocol(protocol);
  if (protocol == &POP3_PROTOCOL)
    mailbox->mFlags |= MAILBOX_POP3;
  else
    mailbox->mFlags &= static_cast<uint16_t>(~MAILBOX_POP3);
  getItemText(dialog, IDC_WAVE_FILE, text);
  zMailServer::replaceText(&mailbox->mpSoundFile, text);
  getItemText(dialog, IDC_OPEN_WITH, text);
  zMailServer::replaceText(&mailbox->mpOpenWith, text[0] != '\0' ? text : nullptr);
  // Another protocol's mailbox keeps them for a return to IMAP.
  if (protocol == &IMAP_PROTOCOL) {
    zMailServer::replaceText(&mailbox->mpFolder, folder[0] != '\0' ? folder : nullptr);
    mailbox->mUnreadOnly = isButtonChecked(dialog, IDC_UNREAD_ONLY) == BST_CHECKED;
  }
  EndDialog(dialog, 1);
}

}  // namespace

INT_PTR CALLBACK DlgServerSetup(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR brush = 0;
  if (answerDialogColour(message, wParam, &brush)) return brush;
  switch (message) {
    case WM_INITDIALOG:
      return mailboxInit(dialog, reinterpret_cast<zMailServer*>(lParam));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          mailboxOk(dialog);
          break;
        case IDCANCEL:
          EndDialog(dialog, 0);
          break;
        case IDC_ADVANCED:
          showDialog(DlgAdvanced, DIALOG_ADVANCED, dialog, reinterpret_cast<LPARAM>(GLBEditedMailbox));
          // Advanced may have chosen another protocol, and POP2 has no OAuth2.
          followSignIn(dialog, GLBEditedMailbox);
          break;
        case IDC_SIGN_IN_PASSWORD:
        case IDC_SIGN_IN_OAUTH2:
          if (HIWORD(wParam) == BN_CLICKED) followSignIn(dialog, GLBEditedMailbox);
          break;
        case IDC_SIGN_IN:
          // The sign-in is the OAuth2 mailbox's from its start, as Advanced's changes are.
          keepSignInKind(dialog, GLBEditedMailbox);
          if (GLBSignInDialog != nullptr) GLBSignInDialog(dialog, GLBEditedMailbox);
          break;
        case IDC_TRUST_CERT:
          // The user has looked at the certificate: checking resumes with it pinned.
          if (isButtonChecked(dialog, IDC_TRUST_CERT) == BST_CHECKED)
            checkButton(dialog, IDC_SUSPEND, BST_UNCHECKED);
          break;
        default:
          break;
      }
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK DlgAdvanced(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR brush = 0;
  if (answerDialogColour(message, wParam, &brush)) return brush;
  switch (message) {
    case WM_INITDIALOG:
      return advancedInit(dialog, reinterpret_cast<zMailServer*>(lParam));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          advancedOk(dialog);
          break;
        case IDCANCEL:
          EndDialog(dialog, 0);
          break;
        case IDC_BROWSE:
          browseWaveFile(dialog, IDC_WAVE_FILE, WAVE_PATH_SIZE - 1);
          break;
        case IDC_POP2:
        case IDC_POP3:
        case IDC_IMAP:
        case IDC_SECURITY_NONE:
        case IDC_SECURITY_STLS:
        case IDC_SECURITY_TLS:
          if (HIWORD(wParam) == BN_CLICKED) followMode(dialog);
          break;
        default:
          break;
      }
      return TRUE;
    default:
      return FALSE;
  }
}
