#pragma once
// Keyed digests and secret keys (backed by OpenSSL's libcrypto): what lets
// a cache tell the entries this user wrote from entries copied in from
// elsewhere, whose plain checksums anyone can recompute.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/sha256.hpp"

namespace kilnar {

// HMAC-SHA-256 of `bytes` under `key`.
Sha256Digest hmac_sha256(std::string_view key, std::string_view bytes);

// `count` bytes from the system's cryptographic random source; nothing
// when it cannot give them.
std::optional<std::string> random_bytes(std::size_t count);

}  // namespace kilnar
