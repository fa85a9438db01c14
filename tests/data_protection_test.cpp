// The data protection the settings' secrets rely on, as the system gives it: a blob opens
// only for the same user with the same entropy, and what is refused fails as Windows fails.
// Run on both builds, so that the stand-in refuses what Windows refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/protected_secret.h"
#include "core/transfer_encodings.h"
#include "platform/winapi.h"
#include "tests/support/temp_dir.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

DATA_BLOB blobOf(std::string& bytes) {
  DATA_BLOB blob;
  blob.cbData = static_cast<DWORD>(bytes.size());
  blob.pbData = reinterpret_cast<BYTE*>(&bytes[0]);
  return blob;
}

std::string taken(DATA_BLOB* blob) {
  std::string bytes(reinterpret_cast<const char*>(blob->pbData), blob->cbData);
  LocalFree(blob->pbData);
  return bytes;
}

std::string protect(std::string secret, std::string entropy) {
  DATA_BLOB in = blobOf(secret), salt = blobOf(entropy), out = {0, nullptr};
  EXPECT_TRUE(CryptProtectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  return taken(&out);
}

// The secret, or the error of a refusal as "error N".
std::string unprotect(std::string blob, std::string entropy) {
  DATA_BLOB in = blobOf(blob), salt = blobOf(entropy), out = {0, nullptr};
  SetLastError(0);
  if (!CryptUnprotectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return "error " + std::to_string(GetLastError());
  return taken(&out);
}

}  // namespace

TEST(DataProtection, BlobOpensOnlyWithItsEntropyAndWhole) {
  const std::string secret = std::string("p\0w,\x1b\xff", 6) + std::string(3000, 's');
  std::string blob = protect(secret, "entropy one");
  EXPECT_EQ(blob.find("sss"), std::string::npos) << "the secret is not in the blob";
  EXPECT_NE(protect(secret, "entropy one"), blob) << "each protection makes a new blob";
  EXPECT_EQ(unprotect(blob, "entropy one"), secret);

  std::string cut = blob.substr(0, blob.size() - 1);
  std::string flipped = blob;
  flipped[flipped.size() - 5] ^= 0x40;
  struct Case {
    const char* name;
    std::string blob;
    std::string entropy;
  };
  const Case refused[] = {
      {"other entropy", blob, "entropy two"},
      {"no entropy", blob, ""},
      {"a byte changed", flipped, "entropy one"},
      {"cut short", cut, "entropy one"},
  };
  for (const Case& c : refused) EXPECT_EQ(unprotect(c.blob, c.entropy), "error 13") << c.name;
}

// The base64 of a stored secret: RFC 4648's own examples, and every byte value.
TEST(DataProtection, Base64OfTheStoredForm) {
  const char* const cases[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                  {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                  {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    std::string out(8, '?');
    int32_t length = encodeBase64(c[0], static_cast<int32_t>(std::string(c[0]).size()), &out[0]);
    EXPECT_EQ(out.substr(0, static_cast<size_t>(length)), c[1]) << c[0];
  }
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  ASSERT_EQ(encodeBase64(bytes.data(), static_cast<int32_t>(bytes.size()), &text[0]), static_cast<int32_t>(text.size()));
  std::string back(bytes.size() + 3, '\0');
  int32_t length = 0;
  ASSERT_TRUE(decodeBase64(text.data(), static_cast<int32_t>(text.size()), &back[0], &length, zEncodedForm::Word));
  EXPECT_EQ(back.substr(0, static_cast<size_t>(length)), bytes);
}

// The program's stored form: "dpapi:" and base64; anything else is refused, never guessed.
TEST(DataProtection, StoredFormOfASecret) {
  std::string stored;
  ASSERT_TRUE(protectSecret("s3cret", &stored));
  EXPECT_EQ(stored.compare(0, 6, "dpapi:"), 0) << stored;
  EXPECT_EQ(stored.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", 6),
            std::string::npos);
  std::string secret = "x";
  EXPECT_TRUE(unprotectSecret(stored, &secret));
  EXPECT_EQ(secret, "s3cret");
  const std::string refused[] = {"", "s3cret", "dpapi:", "dpapi:!!!!", stored.substr(6), "plain:" + stored.substr(6),
                                 stored.substr(0, stored.size() - 4)};
  for (const std::string& text : refused) {
    EXPECT_FALSE(unprotectSecret(text, &secret)) << text;
    EXPECT_EQ(secret, "") << text;
  }
}

#ifndef _WIN32
// The stand-in's user is its profile: its key file is the user's alone, and another
// profile (another user, or the same one on another computer) cannot open the blob.
TEST(DataProtection, StandinKeyIsTheUsersAlone) {
  const char* mine = std::getenv("TARNWELL_STANDIN_PROFILE");
  ASSERT_NE(mine, nullptr) << "the tests never use the home directory's key";
  const std::string myProfile = mine;
  std::string blob = protect("secret", "e");
  struct stat key;
  ASSERT_EQ(::stat((myProfile + "/dpapi.key").c_str(), &key), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600u);

  // Each profile keeps its own key however often the process goes from one to the other,
  // though each key is read from its file only once.
  zTempDirectory other;
  setenv("TARNWELL_STANDIN_PROFILE", other.mPath.c_str(), 1);
  EXPECT_EQ(unprotect(blob, "e"), "error 13");
  std::string othersBlob = protect("other's", "e");
  EXPECT_EQ(::stat((other.mPath + "/dpapi.key").c_str(), &key), 0) << "the other profile has a key of its own";
  setenv("TARNWELL_STANDIN_PROFILE", myProfile.c_str(), 1);
  EXPECT_EQ(unprotect(blob, "e"), "secret");
  EXPECT_EQ(unprotect(othersBlob, "e"), "error 13");
  setenv("TARNWELL_STANDIN_PROFILE", other.mPath.c_str(), 1);
  EXPECT_EQ(unprotect(othersBlob, "e"), "other's");
  EXPECT_EQ(unprotect(blob, "e"), "error 13");
  setenv("TARNWELL_STANDIN_PROFILE", myProfile.c_str(), 1);
}
#endif
