// Secrets kept with the user's Windows account: a password (and later a refresh token or a
// client secret) is saved as the text "dpapi:" and the base64 of its CryptProtectData blob,
// made per user, without UI and with the program's own entropy, so that only the same user
// on the same computer reads it back.
#pragma once

#include <string>

// The stored text of secret; false when the system refused to protect it.
bool protectSecret(const std::string& secret, std::string* stored);
// The secret a stored text holds; false for a text of another form, a damaged blob or one
// that this user on this computer cannot unprotect (secret is then empty).
bool unprotectSecret(const std::string& stored, std::string* secret);
