#pragma once
// SHA-256 digests (backed by OpenSSL's libcrypto).
#include <string>
#include <string_view>

namespace kilnar {

// The SHA-256 digest of `bytes` as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace kilnar
