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

// A digest context of the calling thread's, reused from digest to digest:
// EVP_Digest makes one per call and takes references on the shared
// algorithm object, which threads hashing at once contend for (on eight
// cores each digest took eight times as long).
EVP_MD_CTX* thread_context() {
    struct Context {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        Context() = default;
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;
        ~Context() { EVP_MD_CTX_free(context); }
    };
    thread_local const Context owned;
    return owned.context;
}

}  // namespace

Sha256Digest sha256_digest(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_MD_CTX* const context = thread_context();
    if (context == nullptr || EVP_DigestInit_ex2(context, sha256_algorithm(), nullptr) != 1 ||
        EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size()) {
        throw InternalError("SHA-256 is not available from libcrypto");
    }
    return digest;
}

char* write_sha256_hex(char* out, const std::uint8_t* bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < std::tuple_size_v<Sha256Digest>; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0f];
    }
    return out;
}

void append_sha256_hex(std::string& out, const Sha256Digest& digest) {
    char hex[2 * std::tuple_size_v<Sha256Digest>];
    write_sha256_hex(hex, digest.data());
    out.append(hex, sizeof hex);
}

std::string sha256_hex(const Sha256Digest& digest) {
    std::string hex;
    append_sha256_hex(hex, digest);
    return hex;
}

std::string sha256_hex(std::string_view bytes) { return sha256_hex(sha256_digest(bytes)); }

}  // namespace kilnar
