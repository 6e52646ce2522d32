#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quellary::testing {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// A throw-away Ed25519 key pair in minisign's form, made fresh for each test: the public key as the
// manifest carries it and signatures as the release description carries them.
class MinisignKey {
 public:
  MinisignKey() {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // Another key that claims this one's key id, as a forger would.
  MinisignKey with_key_id_of(const MinisignKey& other) const {
    MinisignKey copy = *this;
    copy.key_id_ = other.key_id_;
    return copy;
  }

  // The public-key text: an untrusted comment naming the key id, then the base64 of "Ed", id and key.
  std::string public_key_text() const {
    std::string hex;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (auto it = key_id_.rbegin(); it != key_id_.rend(); ++it) {
      hex += kDigits[*it >> 4];
      hex += kDigits[*it & 0xF];
    }
    return "untrusted comment: minisign public key " + hex + "\n" + base64("Ed" + id() + bytes(public_key_)) +
           "\n";
  }
  // What the manifest's "pubkey" holds.
  std::string manifest_pubkey() const { return base64(public_key_text()); }

  // The signature file's text for `data`: prehashed ("ED") as current signers write it, or the legacy "Ed".
  std::string signature_text(
      std::string_view data, bool prehashed = true,
      const std::string& trusted_comment = "timestamp:1714564800\tfile:quellary") const {
    std::string signed_bytes(data);
    if (prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      signed_bytes = bytes(hash);
    }
    const std::string signature = sign(signed_bytes);
    const std::string global = sign(signature + trusted_comment);
    return "untrusted comment: signature from minisign secret key\n" +
           base64(std::string(prehashed ? "ED" : "Ed") + id() + signature) +
           "\ntrusted comment: " + trusted_comment + "\n" + base64(global) + "\n";
  }
  // What the release description's "signature" holds.
  std::string signature(std::string_view data, bool prehashed = true) const {
    return base64(signature_text(data, prehashed));
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), a.size());
  }
  std::string id() const { return bytes(key_id_); }
  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> out{};
    crypto_sign_detached(out.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key_.data());
    return bytes(out);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace quellary::testing
