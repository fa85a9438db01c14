// CryptProtectData and CryptUnprotectData over AES-256-GCM with a per-user key in a 0600
// file; LocalAlloc and LocalFree, which hand their output to the caller.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "standin/winapi.h"

namespace {

const unsigned char kMagic[4] = {'T', 'W', 'P', '1'};
enum { KEY_BYTES = 32, NONCE_BYTES = 12, TAG_BYTES = 16, HEADER_BYTES = 4 + NONCE_BYTES + TAG_BYTES };

std::string profileDirectory() {
  const char* profile = std::getenv("TARNWELL_STANDIN_PROFILE");
  if (profile != nullptr && profile[0] != '\0') return profile;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.config/tarnwell-standin";
}

bool readKey(const std::string& path, unsigned char* key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == KEY_BYTES &&
            ::read(fd, key, KEY_BYTES) == KEY_BYTES;
  ::close(fd);
  return ok;
}

// The user's key, made on first use. It is written whole under a name of its own and then
// linked into place, so that two processes making it at once end with the same key.
bool keyFromFile(const std::string& directory, unsigned char* key) {
  // ~/.config first, for the home directory's profile.
  ::mkdir(directory.substr(0, directory.rfind('/')).c_str(), 0700);
  ::mkdir(directory.c_str(), 0700);
  std::string path = directory + "/dpapi.key";
  if (readKey(path, key)) return true;
  unsigned char fresh[KEY_BYTES];
  if (RAND_bytes(fresh, KEY_BYTES) != 1) return false;
  std::string partial = path + "." + std::to_string(::getpid()) + ".new";
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = ::write(fd, fresh, KEY_BYTES) == KEY_BYTES && ::fsync(fd) == 0;
  ::close(fd);
  if (written) ::link(partial.c_str(), path.c_str());
  ::unlink(partial.c_str());
  return readKey(path, key);
}

// Each profile's key, kept once read, as Windows keeps the user's master key: a protection
// costs no file reads of its own.
bool userKey(unsigned char* key) {
  static std::mutex lock;
  static std::map<std::string, std::array<unsigned char, KEY_BYTES>> keys;
  std::string directory = profileDirectory();
  std::lock_guard<std::mutex> hold(lock);
  auto found = keys.find(directory);
  if (found == keys.end()) {
    std::array<unsigned char, KEY_BYTES> read;
    if (!keyFromFile(directory, read.data())) return false;
    found = keys.emplace(directory, read).first;
    OPENSSL_cleanse(read.data(), read.size());
  }
  std::memcpy(key, found->second.data(), KEY_BYTES);
  return true;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// One AES-256-GCM pass; the entropy is the additional data, so that a blob opens only with
// the entropy it was made with.
bool seal(bool encrypt, const unsigned char* key, const unsigned char* nonce, const DATA_BLOB* entropy,
          const BYTE* in, int length, BYTE* out, unsigned char* tag) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (context == nullptr) return false;
  int written = 0;
  bool ok = EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce, encrypt ? 1 : 0) == 1;
  if (ok && entropy != nullptr && entropy->cbData > 0)
    ok = EVP_CipherUpdate(context, nullptr, &written, entropy->pbData, static_cast<int>(entropy->cbData)) == 1;
  if (ok && length > 0) ok = EVP_CipherUpdate(context, out, &written, in, length) == 1;
  if (ok && !encrypt) ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag) == 1;
  if (ok) ok = EVP_CipherFinal_ex(context, out + (length > 0 ? written : 0), &written) == 1;
  if (ok && encrypt) ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, TAG_BYTES, tag) == 1;
  EVP_CIPHER_CTX_free(context);
  return ok;
}

}  // namespace

HLOCAL LocalAlloc(UINT, size_t bytes) { return std::calloc(bytes > 0 ? bytes : 1, 1); }

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR, DATA_BLOB* entropy, void*, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                      DATA_BLOB* dataOut) {
  if (dataIn == nullptr || dataOut == nullptr || dataIn->cbData > 0x7FFFFFFF - HEADER_BYTES)
    return fail(ERROR_INVALID_PARAMETER);
  unsigned char key[KEY_BYTES];
  if (!userKey(key)) return fail(ERROR_ACCESS_DENIED);
  BYTE* blob = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, HEADER_BYTES + dataIn->cbData));
  if (blob == nullptr) return fail(ERROR_INVALID_PARAMETER);
  std::memcpy(blob, kMagic, sizeof kMagic);
  unsigned char* nonce = blob + sizeof kMagic;
  unsigned char* tag = nonce + NONCE_BYTES;
  bool ok = RAND_bytes(nonce, NONCE_BYTES) == 1 &&
            seal(true, key, nonce, entropy, dataIn->pbData, static_cast<int>(dataIn->cbData), blob + HEADER_BYTES, tag);
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) {
    LocalFree(blob);
    return fail(ERROR_INVALID_DATA);
  }
  dataOut->pbData = blob;
  dataOut->cbData = HEADER_BYTES + dataIn->cbData;
  return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* dataIn, WCHAR** description, DATA_BLOB* entropy, void*,
                        CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB* dataOut) {
  if (dataIn == nullptr || dataOut == nullptr || dataIn->pbData == nullptr) return fail(ERROR_INVALID_PARAMETER);
  // The stand-in keeps no description with a blob.
  if (description != nullptr) *description = nullptr;
  if (dataIn->cbData < HEADER_BYTES || std::memcmp(dataIn->pbData, kMagic, sizeof kMagic) != 0)
    return fail(ERROR_INVALID_DATA);
  unsigned char key[KEY_BYTES];
  if (!userKey(key)) return fail(ERROR_ACCESS_DENIED);
  DWORD length = dataIn->cbData - HEADER_BYTES;
  BYTE* plain = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, length));
  unsigned char tag[TAG_BYTES];
  std::memcpy(tag, dataIn->pbData + sizeof kMagic + NONCE_BYTES, TAG_BYTES);
  bool ok = plain != nullptr && seal(false, key, dataIn->pbData + sizeof kMagic, entropy,
                                     dataIn->pbData + HEADER_BYTES, static_cast<int>(length), plain, tag);
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) {
    if (plain != nullptr) OPENSSL_cleanse(plain, length);
    LocalFree(plain);
    return fail(ERROR_INVALID_DATA);
  }
  dataOut->pbData = plain;
  dataOut->cbData = length;
  return TRUE;
}
