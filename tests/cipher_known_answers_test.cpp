// The configuration file's cipher against known answers: blocks and whole buffers as this
// program enciphered and deciphered them when the answers were recorded, so that a faster
// cipher still reads every file written before it, byte for byte. The keys follow one
// another, the file's key last, as a cipher that keeps a key's schedule must follow them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/cipher.h"
#include "tests/support/hex_text.h"

namespace {

uint8_t* writable(std::string& bytes) { return reinterpret_cast<uint8_t*>(&bytes[0]); }

const uint8_t* keyOf(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

}  // namespace

// Standard DES and the file's variant (each half's bytes reversed in the rounds), both ways,
// under the file's default key, the all-zero and all-one keys, FIPS 81's example key and a
// key of scattered bits.
TEST(CipherKnownAnswers, Blocks) {
  struct Case {
    const char* key;
    bool decipher;
    bool reversedHalves;
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"5a1e93c4276bf08d", false, false, "6c4e74921325222e", "b3555361330beab1"},
      {"5a1e93c4276bf08d", true, false, "31a1cd13be12ed42", "9ac67f458324ddad"},
      {"5a1e93c4276bf08d", false, true, "6966ce24fc23d7da", "649b0c748eb85fbd"},
      {"5a1e93c4276bf08d", true, true, "8d2097616a06956e", "5e479a4545891e27"},
      {"0000000000000000", false, false, "c28ad403136828d4", "cc6e7ffd016ac5de"},
      {"0000000000000000", true, false, "571e3c5dee6e5ec0", "d28cdf7132fe6025"},
      {"0000000000000000", false, true, "4a91115f5d3b513e", "f1349d18bc0f2972"},
      {"0000000000000000", true, true, "c253a416ad6ee538", "28bbc05262594336"},
      {"ffffffffffffffff", false, false, "9411d0289aa34cf5", "0e4a244a31754ef3"},
      {"ffffffffffffffff", true, false, "c0347c59caf08495", "cf287b926b28569b"},
      {"ffffffffffffffff", false, true, "f3611b0b5068d598", "46a125fe1878db6a"},
      {"ffffffffffffffff", true, true, "04f92eb729995557", "5a24b60ff4a24b75"},
      {"133457799bbcdff1", false, false, "7999be78c0106687", "3962c2dd10fc03ab"},
      {"133457799bbcdff1", true, false, "0299e57f6cd235bc", "3b5a003df0fbdb0f"},
      {"133457799bbcdff1", false, true, "fb8f449deee23be1", "4ff7fd3c7fd6a585"},
      {"133457799bbcdff1", true, true, "eccc8cbff5bfbec2", "173473887f3e8486"},
      {"8001400220041008", false, false, "0bdbf86b9ce54f85", "49df4ab39dd80204"},
      {"8001400220041008", true, false, "b607cf46e94a4b2a", "6d6bacaaf1018faf"},
      {"8001400220041008", false, true, "fbd4e58f4fe15c11", "3e8763fe97a8108b"},
      {"8001400220041008", true, true, "128218a32b18f772", "71b8705ba8dd3110"},
  };
  for (const Case& c : cases) {
    std::string key = bytesOfHex(c.key);
    std::string block = bytesOfHex(c.input);
    desBlock(keyOf(key), writable(block), c.decipher, c.reversedHalves);
    EXPECT_EQ(hexOf(block), c.output) << "key " << c.key << (c.decipher ? ", deciphered" : ", enciphered")
                                      << (c.reversedHalves ? ", the file's variant" : ", standard") << ": " << c.input;
  }
}

// Whole buffers in the file's variant: empty, shorter than a block (left as it is), one block
// exactly, three, and a settings text with a NUL and high bytes whose last incomplete block
// stays plain.
TEST(CipherKnownAnswers, Buffers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* enciphered;
    const char* deciphered;
  };
  const Case cases[] = {
      {"5a1e93c4276bf08d",
       "",
       "",
       ""},
      {"0000000000000000",
       "31323334353637",
       "31323334353637",
       "31323334353637"},
      {"ffffffffffffffff",
       "3132333435363738",
       "fe94729ef7874e8a",
       "fe94729ef7874e8a"},
      {"133457799bbcdff1",
       "4e6f77206973207468652074696d6520666f7220616c6c20",
       "277e012a7b7e2f836ed3b76e373080316210c895cbe46780",
       "5ea923281aac7d5f8cbdd23d7f241cc92d005611152384a4"},
      {"8001400220041008",
       "23422031203330300d0a50706f702e6578616d706c652e6f72672031313020616c6963650d0aff00807f207461696c",
       "b4a893f4347310aeaac58266a130d7d0d77c26bc1d21f521b785bd9040360ff0f041451a6340adde807f207461696c",
       "33021dd6e2e68114eb079797f7f49e79cfef0d263d731474d68dfd95b493bac3cf02dd3da6e00434807f207461696c"},
      {"5a1e93c4276bf08d",
       "23422031203330300d0a50706f702e6578616d706c652e6f72672031313020616c6963650d0aff00807f207461696c0d0a5a",
       "1da635b73e077d1c963ff0c8c3aaa7fd4cb5c97de2db971c9272a32fb788e96b538aaabd37ea8f4838b5c6cc4f607ab90a5a",
       "413cbd2f4ee3fa7dbd0817fb45d9edc361611fbf15f54683a9042b0a1dbd2c2ef3f15847be0cd21f6896c0abcd3a62ae0a5a"},
  };
  for (const Case& c : cases) {
    std::string key = bytesOfHex(c.key);
    std::string enciphered = bytesOfHex(c.plain);
    encryptBuffer(keyOf(key), writable(enciphered), enciphered.size());
    EXPECT_EQ(hexOf(enciphered), c.enciphered) << "key " << c.key << ", enciphering " << c.plain;
    std::string deciphered = bytesOfHex(c.plain);
    decryptBuffer(keyOf(key), writable(deciphered), deciphered.size());
    EXPECT_EQ(hexOf(deciphered), c.deciphered) << "key " << c.key << ", deciphering " << c.plain;
    decryptBuffer(keyOf(key), writable(enciphered), enciphered.size());
    EXPECT_EQ(hexOf(enciphered), c.plain) << "key " << c.key << ": deciphering gives back the text";
  }
}
