// The protection of the settings' secrets through CryptProtectData and CryptUnprotectData.
#include "app/protected_secret.h"

#include <cstdint>

#include "core/transfer_encodings.h"
#include "platform/winapi.h"
#include "platform/wipe.h"

namespace {

const char kForm[] = "dpapi:";
// The terminator is left out: 7 bytes of array give a prefix of 6.
const size_t kFormLength = sizeof kForm - 1;
// Another program of the same user cannot unprotect what this one protected by chance.
char kEntropy[] = "Tarnwell settings secret 1";

// Both directions must pass the same bytes, without the terminator; after a change to kEntropy,
// secrets already stored can no longer be read.
DATA_BLOB entropy() {
  DATA_BLOB blob;
  blob.cbData = sizeof kEntropy - 1;
  blob.pbData = reinterpret_cast<BYTE*>(kEntropy);
  return blob;
}

}  // namespace

bool protectSecret(const std::string& secret, std::string* stored) {
  stored->clear();
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(secret.size());
  in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()));
  DATA_BLOB salt = entropy();
  DATA_BLOB out = {0, nullptr};
  if (!CryptProtectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  stored->assign(kForm);
  size_t start = stored->size();
  // Base64 takes 4 characters for every 3 bytes begun: a blob of 100 bytes needs 4 * (102 / 3) =
  // 136, written straight after the prefix.
  stored->resize(start + 4 * ((out.cbData + 2) / 3));
  encodeBase64(reinterpret_cast<const char*>(out.pbData), static_cast<int32_t>(out.cbData), &(*stored)[start]);
  LocalFree(out.pbData);
  return true;
}

bool unprotectSecret(const std::string& stored, std::string* secret) {
  secret->clear();
  // A text shorter than the prefix compares unequal too, so the subtraction below cannot wrap
  // around.
  if (stored.compare(0, kFormLength, kForm) != 0) return false;
  std::string blob(stored.size() - kFormLength, '\0');
  int32_t length = 0;
  // Decoded bytes never outnumber their base64 characters, so a buffer as long as the text is
  // enough. The bare prefix decodes to nothing and is refused.
  if (!decodeBase64(stored.data() + kFormLength, static_cast<int32_t>(blob.size()), &blob[0], &length,
                    zEncodedForm::Word) ||
      length == 0)
    return false;
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(length);
  in.pbData = reinterpret_cast<BYTE*>(&blob[0]);
  DATA_BLOB salt = entropy();
  DATA_BLOB out = {0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  secret->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // The system's copy holds the plain secret, so it is wiped before the memory is given back.
  wipeBytes(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return true;
}
