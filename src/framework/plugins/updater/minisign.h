#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

// Verification of minisign signatures (Ed25519), the form update packages are signed in.
namespace fw::updater {

// A minisign public key: the key id that names it and the Ed25519 key proper.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The decoded base64 of a text, or nothing when it is not base64 (padding required, no blanks).
std::optional<std::string> decode_base64(std::string_view text);

// Reads the key as the manifest carries it: base64 of the public-key text, an "untrusted comment:" line and
// then the base64 of the 42-byte key record ("Ed", the key id, the key).
Result<MinisignPublicKey> parse_public_key(std::string_view manifest_value);

// Checks that `signature_base64` (base64 of a signature file's text) signs `data` with `key`: the key ids
// match, the signature over the data (over its BLAKE2b-512 hash for the "ED" form) verifies, and so does the
// global signature over that signature and the trusted comment.
Status verify_signature(std::string_view data, std::string_view signature_base64,
                        const MinisignPublicKey& key);

}  // namespace fw::updater
