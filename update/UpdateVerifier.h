#pragma once

#include <QByteArray>

#include <optional>
#include <string_view>

namespace sorv::update_verifier {

// The 32-byte Ed25519 public key from its base64 text; nothing when the text is not one.
std::optional<QByteArray> decodePublicKey(std::string_view base64);

// True only when signatureBase64 is a valid Ed25519 signature of the whole of data under publicKey.
bool verify(const QByteArray& data, std::string_view signatureBase64, const QByteArray& publicKey);

} // namespace sorv::update_verifier
