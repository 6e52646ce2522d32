/*
 * Reads minisign keys and signatures and checks package bytes against them with libsodium. Both
 * inputs are wrapped twice: the outer base64 gives a small text file, and some of its lines are
 * base64 again, holding fixed-size binary records. decode_base64 and lines_of undo these layers,
 * and the record sizes are checked before any byte is copied or compared at an offset.
 * verify_signature needs the key from parse_public_key and succeeds only after both signatures
 * have verified.
 */
#include "framework/plugins/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace fw::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Two bytes of algorithm, eight of key id, then the signature: 2 + 8 + 64 = 74 bytes.
constexpr std::size_t kSignatureRecordSize = 2 + 8 + crypto_sign_BYTES;
constexpr std::size_t kKeyRecordSize = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

const char* const kBadSignature = "The update's signature is not in the minisign format";

// The lines of a text, without their line ends; a last empty line (after the final line end) is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;  // idempotent and thread-safe; the outcome never changes
  return ready;
}

bool verify_detached(const std::uint8_t* signature, std::string_view message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Four characters make three bytes, and the extra 3 leave room for rounding: 56 characters get
  // 45 bytes for a 42-byte key record. The real length is set at the end.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so the comparison with the text's end is what refuses trailing characters. The null
  // argument means that no characters are skipped.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

Result<MinisignPublicKey> parse_public_key(std::string_view manifest_value) {
  const auto invalid = make_error("The updater's public key is not a minisign public key");
  auto text = decode_base64(manifest_value);
  if (!text) return invalid;
  auto lines = lines_of(*text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return invalid;
  auto record = decode_base64(lines[1]);
  if (!record || record->size() != kKeyRecordSize || record->compare(0, 2, "Ed") != 0) return invalid;
  MinisignPublicKey key;
  // The size check above guarantees that both copies stay inside the record: the id is bytes 2 to
  // 9, the key bytes 10 to 41.
  std::memcpy(key.key_id.data(), record->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), record->data() + 2 + key.key_id.size(), key.key.size());
  return key;
}

Status verify_signature(std::string_view data, std::string_view signature_base64,
                        const MinisignPublicKey& key) {
  if (signature_base64.empty()) return make_error("The update has no signature");
  if (!sodium_ready()) return make_error("The signature library could not be started");
  auto text = decode_base64(signature_base64);
  if (!text) return make_error(kBadSignature);
  auto lines = lines_of(*text);
  // The four lines are, in order: untrusted comment, signature record, trusted comment, global
  // signature.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return make_error(kBadSignature);
  }
  auto record = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!record || record->size() != kSignatureRecordSize || !global || global->size() != crypto_sign_BYTES) {
    return make_error(kBadSignature);
  }
  const std::string_view algorithm(record->data(), 2);
  if (algorithm != "Ed" && algorithm != "ED") return make_error(kBadSignature);
  // The id only tells keys apart and proves nothing; comparing it first gives a clearer message
  // than a failed verification would.
  if (std::memcmp(record->data() + 2, key.key_id.data(), key.key_id.size()) != 0) {
    return make_error("The update is signed with a key that this program does not trust");
  }
  // Points at byte 10 of the record, which must therefore stay alive until the last check.
  const auto* signature = reinterpret_cast<const std::uint8_t*>(record->data() + 2 + key.key_id.size());

  // The prehashed form ("ED", what current signers write) signs the package's BLAKE2b-512 hash.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  // The "Ed" form signs the data itself, so this view is replaced only for "ED".
  std::string_view signed_bytes = data;
  if (algorithm == "ED") {
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    signed_bytes = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  if (!verify_detached(signature, signed_bytes, key)) {
    return make_error("The update's signature does not match the downloaded package");
  }

  // The trusted comment is bound to the signature by a second one over both.
  std::string global_message(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  global_message += lines[2].substr(kTrustedPrefix.size());
  if (!verify_detached(reinterpret_cast<const std::uint8_t*>(global->data()), global_message, key)) {
    return make_error("The update's trusted comment does not match its signature");
  }
  return {};
}

}  // namespace fw::updater
