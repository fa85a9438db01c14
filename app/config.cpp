// The configuration file "Server.TW": the controller's preferences, the window's place and
// one line per mailbox, stored enciphered (or plain, when it begins with "#").
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/boc.h"
#include "app/cipher.h"
#include "app/protected_secret.h"
#include "app/main_window.h"
#include "core/decimal.h"
#include "core/file_replace.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "core/program_files.h"
#include "platform/wipe.h"
#include "platform/globals.h"
#include "platform/winapi.h"

namespace {

const char kConfigFile[] = "Server.TW";
const char kMarker = 'e';
// Where a damaged file is kept: the first name that takes it, the newest replacing an older
// one there; the others serve when an older one cannot be replaced (it is read-only or open).
const char* const kSetAsideNames[] = {"Server.TW.bad", "Server.TW.bad1", "Server.TW.bad2", "Server.TW.bad3"};

const char kTooLarge[] = "The settings could not be saved: they do not fit into Server.TW.";
const char kNotWritten[] = "The settings could not be saved: %s could not be written.";

// The stored texts of an S line have no quoting of their own: a comma, CR, LF (and the
// escape byte itself) in a text is written as ESC and a letter, which files written without
// escaping practically never hold, so they still read as before.
const char kEscape = '\x1b';

std::string escaped(const char* text) {
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    switch (*p) {
      case ',': out += "\x1b" "c"; break;
      case '\r': out += "\x1b" "r"; break;
      case '\n': out += "\x1b" "n"; break;
      case kEscape: out += "\x1b" "e"; break;
      default: out += *p; break;
    }
  }
  return out;
}

void unescape(char* text) {
  char* out = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == kEscape && p[1] != '\0') {
      char code = *++p;
      *out++ = code == 'c' ? ',' : code == 'r' ? '\r' : code == 'n' ? '\n' : code == 'e' ? kEscape : code;
    } else {
      *out++ = *p;
    }
  }
  *out = '\0';
}

// The settings of a mailbox beyond the S line's fixed fields go into its extension line,
// "X" and the mailbox's number, then "key=value" fields; readers before it skip the line.
const char kExtensionLine = 'X';
const char kPasswordKey[] = "password";
const char kOpenWithKey[] = "open-with";
// "P", then "key=value" fields of the preferences that have no line of their own.
const char kPreferencesLine = 'P';
const char kQuietHoursKey[] = "quiet-hours";

// "HH:MM-HH:MM" into two minutes of the day; false for anything else.
bool readQuietHours(const char* text, int16_t* from, int16_t* to) {
  unsigned fromHours = 0, fromMinutes = 0, toHours = 0, toMinutes = 0;
  char end = '\0';
  if (std::sscanf(text, "%2u:%2u-%2u:%2u%c", &fromHours, &fromMinutes, &toHours, &toMinutes, &end) != 4)
    return false;
  if (fromHours > 23 || toHours > 23 || fromMinutes > 59 || toMinutes > 59) return false;
  *from = static_cast<int16_t>(fromHours * 60 + fromMinutes);
  *to = static_cast<int16_t>(toHours * 60 + toMinutes);
  return true;
}
// The protocol, written only where the S line's port would give another (core/mail_protocol.h),
// so that the lines of POP3 and POP2 mailboxes stay as earlier versions read them.
const char kProtocolKey[] = "protocol";
// The folder an IMAP mailbox examines, written only when it is not INBOX's default.
const char kFolderKey[] = "folder";
// "announce only unread messages", written as 1 only when it is chosen.
const char kUnreadOnlyKey[] = "unread-only";

// The sign-in's keys, written only where they differ from a password mailbox's defaults.
const char kSignInKey[] = "sign-in";
const char kOAuth2Name[] = "OAuth2";
const char kProfileKey[] = "oauth-profile";
const char kTenantKey[] = "oauth-tenant";
// The sign-in's plain texts and its secrets, protected as the password is.
const struct {
  const char* key;
  char* zOAuthSettings::*text;
} kSignInTexts[] = {{"oauth-authorize", &zOAuthSettings::mpAuthorizeEndpoint},
                    {"oauth-token", &zOAuthSettings::mpTokenEndpoint},
                    {"oauth-scope", &zOAuthSettings::mpScope},
                    {"client-id", &zOAuthSettings::mpClientId}};
const struct {
  const char* key;
  char* zOAuthSettings::*secret;
  char* zOAuthSettings::*stored;
} kSignInSecrets[] = {{"client-secret", &zOAuthSettings::mpClientSecret, &zOAuthSettings::mpStoredClientSecret},
                      {"refresh-token", &zOAuthSettings::mpRefreshToken, &zOAuthSettings::mpStoredRefreshToken}};

// One sign-in setting read from the extension line; false for a key that is none of them.
bool readSignInSetting(zOAuthSettings* settings, const std::string& key, const char* value) {
  if (key == kSignInKey) {
    settings->mSignIn = std::strcmp(value, kOAuth2Name) == 0 ? SIGN_IN_OAUTH2 : SIGN_IN_PASSWORD;
    return true;
  }
  if (key == kProfileKey) {
    settings->mProfile = oauthProfileFromName(value);
    return true;
  }
  if (key == kTenantKey) {
    settings->mTenant = oauthTenantFromName(value);
    return true;
  }
  for (const auto& entry : kSignInTexts) {
    if (key != entry.key) continue;
    zMailServer::replaceText(&(settings->*entry.text), value[0] != '\0' ? value : nullptr);
    return true;
  }
  for (const auto& entry : kSignInSecrets) {
    if (key != entry.key) continue;
    // One this user cannot unprotect stays unread: the mailbox has no such secret here, and
    // an OAuth2 mailbox without its refresh token asks its user to sign in again.
    std::string secret;
    zMailServer::replaceText(&(settings->*entry.stored), value);
    zMailServer::replaceText(&(settings->*entry.secret),
                             unprotectSecret(value, &secret) && !secret.empty() ? secret.c_str() : nullptr);
    wipeBytes(&secret[0], secret.size());
    return true;
  }
  return false;
}

// The stored form of secret: the one last read or saved while it still holds secret, else a
// new one, remembered in *stored; "" when the system refused to protect it.
std::string protectedForm(const char* secret, char** stored) {
  std::string held, form;
  if (*stored != nullptr && unprotectSecret(*stored, &held) && held == secret)
    form = *stored;
  else if (protectSecret(secret, &form))
    zMailServer::replaceText(stored, form.c_str());
  wipeBytes(&held[0], held.size());
  return form;
}

// The sign-in's fields of the extension line, each after a comma. A secret the system would
// not protect is not saved: its mailbox signs in again.
std::string signInFields(zOAuthSettings* settings) {
  std::string fields;
  if (settings->mSignIn == SIGN_IN_OAUTH2) {
    fields += std::string(",") + kSignInKey + "=" + kOAuth2Name;
    fields += std::string(",") + kProfileKey + "=" + oauthProfileName(settings->mProfile);
    if (settings->mProfile == OAUTH_MICROSOFT)
      fields += std::string(",") + kTenantKey + "=" + oauthTenantName(settings->mTenant);
  }
  for (const auto& entry : kSignInTexts) {
    const char* text = settings->*entry.text;
    if (text != nullptr && text[0] != '\0') fields += std::string(",") + entry.key + "=" + escaped(text);
  }
  for (const auto& entry : kSignInSecrets) {
    const char* secret = settings->*entry.secret;
    char** stored = &(settings->*entry.stored);
    std::string form, held;
    if (secret != nullptr && secret[0] != '\0')
      form = protectedForm(secret, stored);
    else if (*stored != nullptr && !unprotectSecret(*stored, &held))
      form = *stored;  // unreadable here: saved as it was read
    else
      zMailServer::replaceText(stored, nullptr);
    wipeBytes(&held[0], held.size());
    if (!form.empty()) fields += std::string(",") + entry.key + "=" + escaped(form.c_str());
  }
  return fields;
}

// The number at a fixed column of a line, taken modulo 2^32, or 0 when the line is shorter.
int32_t numberAtColumn(const char* line, size_t column) {
  size_t length = std::strlen(line);
  return length > column ? decimalPrefixWrapped(line + column, length - column) : 0;
}

void copyRest(char* destination, size_t size, const char* line, size_t column) {
  const char* text = std::strlen(line) > column ? line + column : "";
  std::snprintf(destination, size, "%s", text);
}

// Whether the program file holds exactly these bytes.
bool programFileHolds(const char* name, const std::string& bytes) {
  std::string held;
  return readProgramFile(name, bytes.size() + 1, &held, nullptr) && held == bytes;
}

void appendFormat(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormat(std::string* text, const char* format, ...) {
  char line[WORK_AREA_SIZE * 4];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length > 0) text->append(line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1);
}

}  // namespace

const char* configReadingText(eConfigReading reading) {
  switch (reading) {
    case CONFIG_READ: return "Server.TW was read.";
    case CONFIG_MISSING: return "There is no Server.TW.";
    case CONFIG_NOT_A_FILE: return "Server.TW is not a regular file.";
    case CONFIG_UNOPENED: return "Server.TW could not be opened.";
    case CONFIG_UNREADABLE: return "Server.TW could not be read.";
    case CONFIG_EMPTY: return "Server.TW holds no settings: it is empty.";
    case CONFIG_TOO_LARGE: return "Server.TW is too large to be the settings (over 1 MiB).";
    case CONFIG_DAMAGED: return "Server.TW is damaged: it holds no settings that could be read whole.";
  }
  return "Server.TW could not be read.";
}

bool zBOC::readConfig(const char* fileName) {
  eFileOpening why = FILE_OPENED;
  std::string bytes;
  // A byte past the largest file tells one that is too large.
  bool read = readProgramFile(fileName, CONFIG_MAX_BYTES + 2, &bytes, &why);
  if (!read && why != FILE_OPENED) {
    mConfigReading = why == FILE_MISSING ? CONFIG_MISSING : why == FILE_NOT_REGULAR ? CONFIG_NOT_A_FILE : CONFIG_UNOPENED;
    return false;
  }
  if (read) return readSettings(bytes.data(), bytes.size());
  // A file that exists is the user's: one that cannot be read whole, is damaged or holds
  // nothing this reader knows is set aside before the first save replaces it, while what
  // could be read of it is used.
  mSetAsideBeforeSave = true;
  mConfigReading = CONFIG_UNREADABLE;
  return false;
}

bool zBOC::readSettings(const char* bytes, size_t length) {
  // Settings that exist are the user's: set aside before the first save unless they read
  // whole (see readConfig).
  mSetAsideBeforeSave = true;
  if (length < 2 || length > CONFIG_MAX_BYTES + 1) {
    mConfigReading = length < 2 ? CONFIG_EMPTY : CONFIG_TOO_LARGE;
    return false;
  }
  std::string asRead(bytes, length);
  // A copy to decipher in place, with room for the end of its text.
  std::vector<char> held(length + 1, '\0');
  std::memcpy(held.data(), bytes, length);
  char* data = held.data();
  char first = data[0];
  bool plain = first == '#';
  char* text = data + 1;
  size_t textLength = length - 1;
  // An enciphered file cut short is damaged: whole blocks, and a last line with its end. A
  // plain file is the user's own text: a last line without its end is a line all the same.
  bool damaged = false;
  if (!plain) {
    damaged = textLength % 8 != 0;
    textLength -= textLength % 8;  // a damaged last block is left out
    decryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(text), textLength);
  }
  text[textLength] = '\0';
  size_t used = std::strlen(text);
  if (!plain && (used == 0 || (text[used - 1] != '\n' && text[used - 1] != '\r'))) damaged = true;

  int known = 0;
  std::string line;
  // Extension lines are taken once every mailbox is read, whatever their order.
  std::vector<std::string> extensions;
  const char* p = text;
  const char* end = text + textLength;
  for (;;) {
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    // The rest of a plain file's header line, after its "#", begins the text.
    bool header = plain && p == text;
    const char* lineStart = p;
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    line.assign(lineStart, static_cast<size_t>(p - lineStart));
    if (line.empty()) break;
    const char* l = line.c_str();
    switch (header ? '#' : line[0]) {
      case 'B': {
        mFlags = static_cast<uint16_t>(numberAtColumn(l, 1));
        // A retry period of 0 is the shortest, as the Preferences dialog makes it; one that
        // does not fit is the default.
        uint32_t retry = static_cast<uint32_t>(numberAtColumn(l, 7));
        mRetryPeriod = retry == 0 ? RETRY_PERIOD_MIN : retry > RETRY_PERIOD_MAX ? RETRY_PERIOD_DEFAULT : retry;
        ++known;
        break;
      }
      case 'I':
        mNextServerId = static_cast<int16_t>(numberAtColumn(l, 1));
        ++known;
        break;
      case 's': {
        // A negative period is no reminder, and is kept as the Preferences dialog keeps one.
        int32_t period = numberAtColumn(l, 1);
        mReminderPeriod = period > 0 ? period : 0;
        copyRest(mReminderTune, sizeof mReminderTune, l, 12);
        ++known;
        break;
      }
      case 'H':
        copyRest(GLBHomePage, sizeof GLBHomePage, l, 1);
        ++known;
        break;
      case 'E':
        copyRest(GLBContactAddress, sizeof GLBContactAddress, l, 1);
        ++known;
        break;
      case 'W': {
        int32_t x = numberAtColumn(l, 1), y = numberAtColumn(l, 12);
        int32_t width = numberAtColumn(l, 23), height = numberAtColumn(l, 34);
        // The size is kept as it is at 96 DPI, so that it looks the same at any scale.
        if (mpMainWindow != nullptr)
          mpMainWindow->setBounds(x < 0 ? 0 : x, y < 0 ? 0 : y, mpMainWindow->scaled(width < 100 ? 100 : width),
                                  mpMainWindow->scaled(height < 20 ? 20 : height));
        ++known;
        break;
      }
      case 'S':
        readServerLine(l + 1);
        ++known;
        break;
      case kExtensionLine:
        extensions.push_back(line.substr(1));
        ++known;
        break;
      case kPreferencesLine:
        readPreferencesLine(l + 1);
        ++known;
        break;
      case '#':
      case '/':
        // Comment lines: a plain file of them alone is the user's, not damage.
        if (plain) ++known;
        break;
      default:
        break;
    }
  }
  for (const std::string& extension : extensions) readExtensionLine(extension.c_str());
  assignServerIds();
  if (known > 0 && !damaged) mSetAsideBeforeSave = false;
  mConfigReading = mSetAsideBeforeSave ? CONFIG_DAMAGED : CONFIG_READ;
  if (!mSetAsideBeforeSave) mSettingsAsKnown.swap(asRead);
  return true;
}

void zBOC::readServerLine(const char* fields) {
  zMailServer* mailbox = new (std::nothrow) zMailServer;
  if (mailbox == nullptr) return;
  // A field is never longer than its line: every text the writer wrote comes back whole.
  std::string area(std::strlen(fields) + 1, '\0');
  char* text = &area[0];
  int size = static_cast<int>(area.size());
  char** texts[] = {&mailbox->mpUserName, &mailbox->mpServerName, nullptr, &mailbox->mpPassword};
  for (int field = 0; field < 4; ++field) {
    if (texts[field] == nullptr) continue;
    copyField(fields, field, text, size);
    unescape(text);
    zMailServer::replaceText(texts[field], text);
  }
  mailbox->mPort = static_cast<int16_t>(fieldAsLong(fields, 2));
  // An interval outside the 16-bit seconds field, or below 0, is the default.
  long interval = fieldAsLong(fields, 5);
  mailbox->mCheckInterval = static_cast<int16_t>(
      interval < 0 || interval > CHECK_INTERVAL_MAX_MINUTES * 60 ? CHECK_INTERVAL_DEFAULT_SECONDS : interval);
  mailbox->mMessageCount = static_cast<int32_t>(fieldAsLong(fields, 6));
  mailbox->mFlags = static_cast<uint16_t>(fieldAsLong(fields, 7));
  mailbox->mId = static_cast<int16_t>(fieldAsLong(fields, 9));
  copyField(fields, 10, text, size);
  unescape(text);
  zMailServer::replaceText(&mailbox->mpSoundFile, text);
  mailbox->mSecurity = securityFromField(fields, 11, mailbox->mPort);
  // The extension line may name another.
  mailbox->mpProtocol = protocolOfPort(mailbox->mPort);
  // A pin that is not one is no pin: the certificate is then checked as without one.
  copyField(fields, 12, text, size);
  if (!parsePin(text, mailbox->mPin)) mailbox->mPin[0] = '\0';
  // A stored address is never used: the name is looked up again after every start.
  mailbox->mServerAddress = 0;
  if (mNumServers >= MAX_SERVERS) {
    delete mailbox;
    return;
  }
  // Its id is settled, and its cache loaded, once every line has been read.
  addServer(mailbox);
}

void zBOC::readPreferencesLine(const char* fields) {
  std::string area(std::strlen(fields) + 1, '\0');
  char* text = &area[0];
  for (int field = 0; fieldStart(fields, field) != nullptr && *fieldStart(fields, field) != '\0'; ++field) {
    copyField(fields, field, text, static_cast<int>(area.size()));
    char* value = std::strchr(text, '=');
    if (value != nullptr && std::string(text, static_cast<size_t>(value - text)) == kQuietHoursKey) {
      if (!readQuietHours(value + 1, &mQuietFrom, &mQuietTo)) mQuietFrom = mQuietTo = -1;
    } else if (text[0] != '\0') {
      // A preference of a later version, kept for it as it was written.
      mOtherPreferences += (mOtherPreferences.empty() ? "" : ",") + std::string(text);
    }
  }
}

void zBOC::readExtensionLine(const char* fields) {
  // It names its mailbox by the number the S line gives (field 9), as read.
  long number = fieldAsLong(fields, 0);
  zMailServer* mailbox = nullptr;
  for (int i = 0; i < mNumServers && mailbox == nullptr; ++i)
    if (number != 0 && mpServers[i]->mId == number) mailbox = mpServers[i];
  if (mailbox == nullptr) return;
  std::string area(std::strlen(fields) + 1, '\0');
  char* text = &area[0];
  std::string others = mailbox->mpOtherSettings != nullptr ? mailbox->mpOtherSettings : "";
  for (int field = 1; fieldStart(fields, field) != nullptr && *fieldStart(fields, field) != '\0'; ++field) {
    copyField(fields, field, text, static_cast<int>(area.size()));
    char* value = std::strchr(text, '=');
    std::string key = value != nullptr ? std::string(text, static_cast<size_t>(value - text)) : "";
    if (key == kProtocolKey) {
      std::string name = value + 1;
      unescape(&name[0]);
      const zMailProtocol* protocol = protocolNamed(name.c_str());
      // A protocol of a later version is kept for it as written.
      if (protocol != nullptr) {
        mailbox->mpProtocol = protocol;
        continue;
      }
    }
    if (key == kUnreadOnlyKey) {
      mailbox->mUnreadOnly = std::strcmp(value + 1, "1") == 0;
      continue;
    }
    if (key == kFolderKey) {
      unescape(++value);
      zMailServer::replaceText(&mailbox->mpFolder, value);
      continue;
    }
    if (key != kPasswordKey) {
      std::string setting = text;
      if (value != nullptr) unescape(++value);
      if (value != nullptr && readSignInSetting(&mailbox->mOAuth, key, value)) continue;
      if (value != nullptr && key == kOpenWithKey) {
        zMailServer::replaceText(&mailbox->mpOpenWith, value[0] != '\0' ? value : nullptr);
        continue;
      }
      // A setting of a later version, kept for it as it was written.
      if (!setting.empty()) others += (others.empty() ? "" : ",") + setting;
      continue;
    }
    unescape(++value);
    std::string password;
    if (unprotectSecret(value, &password)) {
      zMailServer::replaceText(&mailbox->mpPassword, password.c_str());
      zMailServer::replaceText(&mailbox->mpStoredPassword, value);
    } else
      mailbox->keepUnreadableSecret(value);
  }
  zMailServer::replaceText(&mailbox->mpOtherSettings, others.empty() ? nullptr : others.c_str());
}

bool zBOC::serverIdInUse(int16_t id, int before) const {
  for (int i = 0; i < before; ++i)
    if (mpServers[i]->mId == id) return true;
  return false;
}

// The ids name the cache files: the next id goes above every id read, so that a new mailbox
// never takes one in use, and a line with id 0, or with an id an earlier line has, takes a
// fresh one that it then keeps from one start to the next.
int16_t zBOC::aboveServerIds(int16_t next) const {
  for (int i = 0; i < mNumServers; ++i) {
    int16_t id = mpServers[i]->mId;
    if (id > 0 && id >= next && id < INT16_MAX) next = static_cast<int16_t>(id + 1);
  }
  return next;
}

void zBOC::assignServerIds() {
  mNextServerId = aboveServerIds(mNextServerId);
  for (int i = 0; i < mNumServers; ++i) {
    zMailServer* mailbox = mpServers[i];
    if (mailbox->mId != 0 && !serverIdInUse(mailbox->mId, i)) continue;
    int16_t id = mNextServerId;
    while (id == 0 || serverIdInUse(id, mNumServers)) id = static_cast<int16_t>(id + 1);
    mailbox->mId = id;
    mNextServerId = static_cast<int16_t>(id + 1);
  }
  // Past the largest id (or below 1 as read) the next id goes back above every id read
  // below the largest, onto a free one: never 0 or below, and the same when read again.
  if (mNextServerId <= 0) {
    int16_t next = aboveServerIds(1);
    while (next < INT16_MAX && serverIdInUse(next, mNumServers)) next = static_cast<int16_t>(next + 1);
    mNextServerId = next;
  }
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->loadSeenIds();
  // The program's window shows again the mail its user has not acknowledged; the
  // command-line check, which has no window, reports only what its own check finds.
  if (mpMainWindow != nullptr)
    for (int i = 0; i < mNumServers; ++i) mpServers[i]->loadUnacknowledged();
}

int zBOC::reportFailedSave(const char* format, const char* fileName) {
  char text[512];
  std::snprintf(text, sizeof text, format, fileName);
  MessageBoxA(ownerWindow(), text, GLBProductName,
              MB_OK | MB_ICONERROR);
  return 0;
}

bool zBOC::settingsFile(std::string* bytes) {
  std::string& text = *bytes;
  text.clear();
  appendFormat(&text, "# POP3 Servers V%d.%02d\n", static_cast<int>((GLBVersion >> 16) & 0xFF),
               static_cast<int>((GLBVersion >> 8) & 0xFF));
  appendFormat(&text, "H%s\n", GLBHomePage);
  appendFormat(&text, "E%s\n", GLBContactAddress);
  appendFormat(&text, "B%05lu %010lu\n", static_cast<unsigned long>(mFlags),
               static_cast<unsigned long>(mRetryPeriod));
  appendFormat(&text, "I%u\n", static_cast<unsigned>(static_cast<int>(mNextServerId)));
  appendFormat(&text, "s%010lu %s\n", static_cast<unsigned long>(static_cast<uint32_t>(mReminderPeriod)),
               mReminderTune);
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (mpMainWindow != nullptr) {
    mpMainWindow->getPlacement(&x, &y, &width, &height);
    width = mpMainWindow->unscaled(width);
    height = mpMainWindow->unscaled(height);
  }
  appendFormat(&text, "W%010lu %010lu %010lu %010lu\n", static_cast<unsigned long>(static_cast<uint32_t>(x)),
               static_cast<unsigned long>(static_cast<uint32_t>(y)),
               static_cast<unsigned long>(static_cast<uint32_t>(width)),
               static_cast<unsigned long>(static_cast<uint32_t>(height)));
  std::string preferences;
  if (mQuietFrom >= 0 && mQuietTo >= 0)
    appendFormat(&preferences, ",%s=%02d:%02d-%02d:%02d", kQuietHoursKey, mQuietFrom / 60, mQuietFrom % 60,
                 mQuietTo / 60, mQuietTo % 60);
  if (!mOtherPreferences.empty()) preferences += "," + mOtherPreferences;
  if (!preferences.empty()) text += kPreferencesLine + preferences.substr(1) + "\n";
  for (int i = 0; i < mNumServers; ++i) {
    zMailServer* m = mpServers[i];
    // The password is kept protected in the extension line, its field left empty; one that
    // could not be read is kept as it was, and one the system would not protect stays in
    // its field as older versions keep it.
    std::string storedPassword;
    const char* passwordField = m->mpPassword;
    uint16_t flags = m->mFlags;
    if (m->mpUnreadableSecret != nullptr) {
      storedPassword = m->mpUnreadableSecret;
      passwordField = "";
      if (m->mSuspendedForSecret) flags = static_cast<uint16_t>(flags & ~MAILBOX_SUSPENDED);
    } else if (m->mpPassword != nullptr && m->mpPassword[0] != '\0') {
      storedPassword = protectedForm(m->mpPassword, &m->mpStoredPassword);
      if (!storedPassword.empty()) passwordField = "";
    }
    text += "S" + escaped(m->mpUserName) + "," + escaped(m->mpServerName) + ",";
    appendFormat(&text, "%u,", static_cast<unsigned>(static_cast<int>(m->mPort)));
    text += escaped(passwordField) + ",";
    appendFormat(&text, "%lu,%05u,%05u,%05u,x,%u,", static_cast<unsigned long>(m->mServerAddress),
                 static_cast<unsigned>(static_cast<int>(m->mCheckInterval)),
                 static_cast<unsigned>(m->mMessageCount), static_cast<unsigned>(flags),
                 static_cast<unsigned>(static_cast<int>(m->mId)));
    text += escaped(m->mpSoundFile) + "," + securityName(m->mSecurity);
    // The pin's field only when there is one, so that a file without pins reads as before.
    if (m->mPin[0] != '\0') text += std::string(",") + m->mPin;
    text += "\n";
    std::string extension;
    if (m->mpProtocol != protocolOfPort(m->mPort))
      extension += std::string(",") + kProtocolKey + "=" + escaped(m->mpProtocol->mpName);
    if (m->mpFolder != nullptr && m->mpFolder[0] != '\0')
      extension += std::string(",") + kFolderKey + "=" + escaped(m->mpFolder);
    if (m->mUnreadOnly) extension += std::string(",") + kUnreadOnlyKey + "=1";
    if (!storedPassword.empty()) extension += std::string(",") + kPasswordKey + "=" + escaped(storedPassword.c_str());
    if (m->mpOpenWith != nullptr && m->mpOpenWith[0] != '\0')
      extension += std::string(",") + kOpenWithKey + "=" + escaped(m->mpOpenWith);
    extension += signInFields(&m->mOAuth);
    if (m->mpOtherSettings != nullptr) extension += std::string(",") + m->mpOtherSettings;
    if (!extension.empty()) {
      text += kExtensionLine;
      appendFormat(&text, "%u", static_cast<unsigned>(static_cast<int>(m->mId)));
      text += extension + "\n";
    }
  }
  // More than a reader takes back is not written.
  if (text.size() > CONFIG_MAX_BYTES) {
    text.clear();
    return false;
  }
  if (GLBEncryptConfig) {
    text.append((8 - text.size() % 8) % 8, '\0');
    encryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&text[0]), text.size());
    text.insert(text.begin(), kMarker);
  }
  return true;
}

int zBOC::writeConfig() {
  std::string text;
  bool fits = settingsFile(&text);
  const char* unwritten = nullptr;
  char cacheName[32] = "";
  for (int i = 0; i < mNumServers; ++i) {
    if (!mpServers[i]->saveSeenIds() && unwritten == nullptr) {
      mpServers[i]->seenIdsFileName(cacheName, sizeof cacheName);
      unwritten = cacheName;
    }
  }
  // The user is told rather than the file being cut.
  if (!fits) return reportFailedSave(kTooLarge, kConfigFile);

  if (mSetAsideBeforeSave) {
    // The file found at start could not be read back; it is kept under another name rather
    // than replaced by what this run knows.
    bool keptAside = false;
    for (const char* name : kSetAsideNames)
      if (!keptAside) keptAside = renameProgramFile(kConfigFile, name) != 0;
    if (!keptAside && programFileExists(kConfigFile)) return reportFailedSave(kNotWritten, kConfigFile);
    mSetAsideBeforeSave = false;
  }

  // Settings saved as they were read or last saved (as at most exits) replace nothing while
  // the file still holds them: no new file, no flush.
  if (text != mSettingsAsKnown || !programFileHolds(kConfigFile, text)) {
    zFileReplacement replacement(kConfigFile);
    FILE* file = replacement.file();
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || !replacement.commit())
      return reportFailedSave(kNotWritten, kConfigFile);
    mSettingsAsKnown = text;
  }
  if (unwritten != nullptr) return reportFailedSave(kNotWritten, unwritten);
  return 1;
}
