// The updater's release description and the signature of a package, as a server sends them: the feed's
// text, a NUL, the signature file's text, a NUL, the package's bytes. The signatures are checked against a
// fixed key, so that the committed seeds hold a valid one.
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <string>

#include "framework/plugins/updater/minisign.h"
#include "framework/plugins/updater/release_feed.h"
#include "framework/semver.h"
#include "fuzz_input.h"

namespace {

fw::updater::MinisignPublicKey fixed_key() {
  if (sodium_init() < 0) std::abort();
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(i);
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
  fw::updater::MinisignPublicKey key;
  crypto_sign_seed_keypair(key.key.data(), secret.data(), seed.data());
  key.key_id = {1, 2, 3, 4, 5, 6, 7, 8};
  return key;
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto key = fixed_key();
  const auto input = quellary::fuzz::parts(quellary::fuzz::as_text(data, size), 3);

  if (auto release = fw::updater::parse_release(input[0], "linux-x86_64")) {
    // What the plugin does with a description it took: copies it into its answer, which is then printed.
    const fw::Json answer{{"version", release->version_text}, {"rawJson", release->raw}};
    quellary::fuzz::require(!answer.dump().empty());
    quellary::fuzz::require(release->version_text.size() <= 256 && release->url.size() <= 4096);
  }
  (void)fw::parse_semver(input[0]);

  (void)fw::updater::verify_signature(input[2], base64(input[1]), key);
  (void)fw::updater::verify_signature(input[2], input[1], key);
  (void)fw::updater::parse_public_key(input[1]);
  return 0;
}
