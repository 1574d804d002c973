#pragma once

#include <QByteArray>
#include <expected>

namespace wexora {

// The few primitives the product needs, over OpenSSL 3 (EVP).
namespace crypto {

enum class CryptoError {
    invalidKey,      // wrong key length
    malformedBox,    // too short to hold nonce and tag
    authentication,  // tag did not verify: altered box or wrong key
    randomFailure,   // the system could not give random bytes
    internal,        // OpenSSL reported an unexpected failure
};

QByteArray sha256(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
// RFC 5869. Fails only for a length above 255 * 32.
std::expected<QByteArray, CryptoError> hkdfSha256(const QByteArray& inputKeyMaterial, const QByteArray& salt,
                                                  const QByteArray& info, int length);

constexpr int kGcmNonceLength = 12;
constexpr int kGcmTagLength = 16;
constexpr int kAes256KeyLength = 32;

// AES-256-GCM in the combined form: nonce (12) || ciphertext || tag (16), no additional data.
std::expected<QByteArray, CryptoError> sealAesGcm(const QByteArray& key, const QByteArray& plaintext);
// Same, with a caller-chosen nonce (tests and known-answer checks).
std::expected<QByteArray, CryptoError> sealAesGcm(const QByteArray& key, const QByteArray& plaintext,
                                                  const QByteArray& nonce);
std::expected<QByteArray, CryptoError> openAesGcm(const QByteArray& key, const QByteArray& combined);

std::expected<QByteArray, CryptoError> randomBytes(int count);

// Lowercase hexadecimal text of bytes.
QString hex(const QByteArray& bytes);

}  // namespace crypto
}  // namespace wexora
