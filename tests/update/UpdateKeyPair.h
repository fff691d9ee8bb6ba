/*
 * Generates signing keys in memory with libsodium, so tests can sign data without a stored key.
 */
#pragma once

#include <QByteArray>
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

namespace sorv::test {

// A fresh Ed25519 key pair that signs like the release tooling does: base64 of the detached signature.
struct UpdateKeyPair {
    // Both buffers need their full size before the constructor body, because libsodium writes into
    // them through raw pointers.
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};

    UpdateKeyPair() {
        // sodium_init returns 1 when it has already run, so a second pair in the same process
        // passes too.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    std::string publicKeyBase64() const { return publicKey.toBase64().toStdString(); }
    std::string sign(const QByteArray& data) const {
        // A detached signature has a fixed size, so its length is not requested.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()), data.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature.toBase64().toStdString();
    }
};

} // namespace sorv::test
