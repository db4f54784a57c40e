/*
 * Thin wrappers over libcrypto: a one-shot HMAC into a fixed-size digest, and a string filled from
 * RAND_bytes.
 */
#include "support/hmac.hpp"

#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace kilnar {

Sha256Digest hmac_sha256(std::string_view key, std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    static_cast<void>(HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data(), &length));
    return digest;
}

std::optional<std::string> random_bytes(std::size_t count) {
    std::string out(count, '\0');
    // RAND_bytes returns 1 only on success; any other result gives nothing instead of a string of
    // zero bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) return std::nullopt;
    return out;
}

}  // namespace kilnar
