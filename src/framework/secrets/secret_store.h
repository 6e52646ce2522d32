#pragma once

#include <optional>
#include <string>

#include "framework/result.h"

namespace fw::secrets {

// Where the program keeps values that must not sit in the web view's storage, which any script of the page
// and anyone who can read the profile folder can see. Keys are checked by the caller (see secret_key.h);
// values are never logged or put in an error text.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The stored value, or nullopt when the key holds none.
  virtual Result<std::optional<std::string>> get(const std::string& key) = 0;
  // Stores the value under the key, replacing any value it held.
  virtual Status set(const std::string& key, const std::string& value) = 0;
  // Removes the key's value; a key that holds none is no failure.
  virtual Status remove(const std::string& key) = 0;
  // Does now what the first call would otherwise wait for (finding the backend, connecting to it). A store
  // that has nothing to prepare does nothing.
  virtual void prepare() {}
};

}  // namespace fw::secrets
