/*
 * Tests signature checking and key decoding with key pairs generated on each run. verify takes the
 * signature as base64 but the key as raw bytes, which is the form that decodePublicKey produces
 * from the base64 setting.
 */
#include "update/UpdateVerifier.h"

#include "UpdateKeyPair.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

using KeyPair = test::UpdateKeyPair;

TEST(UpdateVerifier, AcceptsOnlyTheKeysOwnSignatureOfTheWholeFile) {
    const KeyPair keys;
    const KeyPair otherKeys;
    const QByteArray data = "new build contents";
    const std::string good = keys.sign(data);
    std::string flipped = good;
    // The character is compared first because writing an A over an A would leave the signature
    // valid. The result is still proper base64 of the same length, so the signature check itself
    // has to refuse it.
    flipped[3] = flipped[3] == 'A' ? 'B' : 'A';
    // Malformed input must give false like a wrong signature does: 40 base64 characters decode to
    // 30 bytes, where a signature needs 64.
    const struct {
        const char* name;
        QByteArray data;
        std::string signature;
        QByteArray key;
        bool valid;
    } cases[] = {
        {"good", data, good, keys.publicKey, true},
        {"changed byte", "new build contentz", good, keys.publicKey, false},
        {"extra byte", data + "!", good, keys.publicKey, false},
        {"other key", data, good, otherKeys.publicKey, false},
        {"other signer", data, otherKeys.sign(data), keys.publicKey, false},
        {"altered signature", data, flipped, keys.publicKey, false},
        {"not base64", data, "!!!!", keys.publicKey, false},
        {"short signature", data, good.substr(0, 40), keys.publicKey, false},
        {"empty signature", data, "", keys.publicKey, false},
        {"short key", data, good, keys.publicKey.left(16), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update_verifier::verify(c.data, c.signature, c.key), c.valid) << c.name;
    }
}

TEST(UpdateVerifier, PublicKeyMustBe32BytesOfBase64) {
    const KeyPair keys;
    const std::string encoded = keys.publicKey.toBase64().toStdString();
    EXPECT_EQ(update_verifier::decodePublicKey(encoded), keys.publicKey);
    // Blanks and line ends around the key are ignored.
    EXPECT_EQ(update_verifier::decodePublicKey(" " + encoded + "\n"), keys.publicKey);
    EXPECT_FALSE(update_verifier::decodePublicKey(""));
    EXPECT_FALSE(update_verifier::decodePublicKey("not a key"));
    // This is proper base64, so the length of 31 bytes alone refuses it.
    EXPECT_FALSE(update_verifier::decodePublicKey(keys.publicKey.left(31).toBase64().toStdString()));
}

} // namespace
} // namespace sorv
