/*
 * Checks detached Ed25519 signatures with libsodium. Key and signature text go through one strict
 * base64 decoder, and whichever step fails, verify answers false.
 */
#include "update/UpdateVerifier.h"

#include <sodium.h>

namespace sorv::update_verifier {

namespace {

bool sodiumReady() {
    // sodium_init gives 0 at first, 1 when already initialised and -1 on failure; the static keeps
    // the one answer.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> decodeExactly(std::string_view base64, std::size_t size) {
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray(base64.data(), qsizetype(base64.size())).trimmed(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    // The exact size matters because libsodium takes bare pointers and reads 64 signature bytes
    // and 32 key bytes whatever the buffers hold.
    if (!decoded || decoded.decoded.size() != qsizetype(size)) {
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace

std::optional<QByteArray> decodePublicKey(std::string_view base64) {
    return decodeExactly(base64, crypto_sign_PUBLICKEYBYTES);
}

bool verify(const QByteArray& data, std::string_view signatureBase64, const QByteArray& publicKey) {
    if (!sodiumReady() || publicKey.size() != qsizetype(crypto_sign_PUBLICKEYBYTES)) {
        return false;
    }
    const std::optional<QByteArray> signature = decodeExactly(signatureBase64, crypto_sign_BYTES);
    if (!signature) {
        return false;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace sorv::update_verifier
