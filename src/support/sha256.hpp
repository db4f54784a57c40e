#pragma once
// SHA-256 digests (backed by OpenSSL's libcrypto).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kilnar {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256_digest(std::string_view bytes);

// The digest as 64 lowercase hexadecimal digits.
std::string sha256_hex(const Sha256Digest& digest);
void append_sha256_hex(std::string& out, const Sha256Digest& digest);
// Writes the 64 digits of the digest's 32 bytes at `bytes` to `out`; the
// end of what it wrote.
char* write_sha256_hex(char* out, const std::uint8_t* bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace kilnar
