// The system's random bytes and SHA-256 as bcrypt and crypt32 give them, over OpenSSL.
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "platform/winapi.h"

NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, BYTE* buffer, ULONG length, ULONG flags) {
  // Without an algorithm handle Windows takes only the system's preferred generator.
  if (algorithm != nullptr || flags != BCRYPT_USE_SYSTEM_PREFERRED_RNG || (buffer == nullptr && length > 0))
    return STATUS_INVALID_PARAMETER;
  if (length == 0) return STATUS_SUCCESS;
  return RAND_bytes(buffer, static_cast<int>(length)) == 1 ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

BOOL CryptHashCertificate2(LPCWSTR algorithm, DWORD, void*, const BYTE* data, DWORD length, BYTE* digest,
                           DWORD* digestLength) {
  static const WCHAR kSha256[] = BCRYPT_SHA256_ALGORITHM;
  bool sha256 = algorithm != nullptr;
  for (int i = 0; sha256 && i < 7; ++i) sha256 = algorithm[i] == kSha256[i];
  if (!sha256 || digestLength == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (digest == nullptr || *digestLength < SHA256_DIGEST_LENGTH) {
    *digestLength = SHA256_DIGEST_LENGTH;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  SHA256(data, length, digest);
  *digestLength = SHA256_DIGEST_LENGTH;
  return TRUE;
}
