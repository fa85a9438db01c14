// The unacknowledged-mail store: its file's text, and the mailbox record's saving, loading
// and forgetting of it.
#include "core/unacknowledged_mail.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/file_replace.h"
#include "core/mail_messages.h"
#include "core/mail_server.h"
#include "core/program_files.h"

namespace unacknowledged_detail {

const char kFirstLine[] = "Tarnwell unacknowledged mail 1\n";

bool readNumberLine(const char* data, size_t size, size_t* at, int32_t* value) {
  size_t p = *at;
  int32_t number = 0;
  int digits = 0;
  while (p < size && data[p] >= '0' && data[p] <= '9' && digits < 10) {
    number = number * 10 + (data[p] - '0');
    ++p;
    ++digits;
  }
  if (digits == 0 || digits > 9 || p >= size || data[p] != '\n') return false;
  *value = number;
  *at = p + 1;
  return true;
}

}  // namespace unacknowledged_detail

std::string unacknowledgedText(int32_t count, const zMailMessages& messages, int32_t first) {
  std::string text = unacknowledged_detail::kFirstLine;
  text += std::to_string(count < 0 ? 0 : count) + "\n";
  for (int32_t i = first < 0 ? 0 : first; i < messages.mCount; ++i) {
    zMailMessage* message = messages.at(i);
    if (message == nullptr || message->mText.mpChars == nullptr || message->mText.mpChars[0] == '\0') continue;
    size_t length = std::strlen(message->mText.mpChars);
    text += std::to_string(length) + "\n";
    text.append(message->mText.mpChars, length);
    text += "\n";
  }
  return text;
}

int zMailServer::saveUnacknowledged() {
  char name[MAILBOX_FILE_NAME_SIZE];
  mailboxFileName("newm", name, sizeof name);
  if (mNewCount <= 0) {
    deleteProgramFile(name);
    return 1;
  }
  std::string text = unacknowledgedText(mNewCount, mMessages, mFirstUnacknowledged);
  zFileReplacement replacement(name);
  FILE* file = replacement.file();
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) return 0;
  return replacement.commit();
}

void zMailServer::loadUnacknowledged() {
  char name[MAILBOX_FILE_NAME_SIZE];
  mailboxFileName("newm", name, sizeof name);
  // Only a regular file is read: a pipe or a device would hold the start of the program.
  FILE* file = openProgramFileForReading(name, nullptr);
  if (file == nullptr) return;
  char* data = new (std::nothrow) char[UNACKNOWLEDGED_FILE_MAX_BYTES];
  size_t size = data != nullptr ? std::fread(data, 1, UNACKNOWLEDGED_FILE_MAX_BYTES, file) : 0;
  std::fclose(file);
  int32_t firstEntry = mMessages.mCount;
  int32_t count = readUnacknowledgedText(data, size, [&](const char* text) { addMessageHeader(text); });
  delete[] data;
  if (count <= 0) return;
  mFirstUnacknowledged = firstEntry;
  addNewMessages(count);
}
