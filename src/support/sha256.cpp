#include "support/sha256.hpp"

#include <openssl/evp.h>

#include "support/error.hpp"

namespace kilnar {

namespace {

// Fetched once: EVP_sha256() looks the algorithm up in the providers on
// every digest, under a lock that the targets' threads would share.
const EVP_MD* sha256_algorithm() {
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
}

}  // namespace

Sha256Digest sha256_digest(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256_algorithm(), nullptr) != 1 ||
        length != digest.size()) {
        throw InternalError("SHA-256 is not available from libcrypto");
    }
    return digest;
}

void append_sha256_hex(std::string& out, const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char hex[2 * std::tuple_size_v<Sha256Digest>];
    char* next = hex;
    for (const std::uint8_t byte : digest) {
        *next++ = kDigits[byte >> 4];
        *next++ = kDigits[byte & 0x0f];
    }
    out.append(hex, sizeof hex);
}

std::string sha256_hex(const Sha256Digest& digest) {
    std::string hex;
    append_sha256_hex(hex, digest);
    return hex;
}

std::string sha256_hex(std::string_view bytes) { return sha256_hex(sha256_digest(bytes)); }

}  // namespace kilnar
