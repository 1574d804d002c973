#pragma once

#include <QByteArray>
#include <QString>
#include <expected>

namespace wexora {

// The few primitives the product needs, over OpenSSL 3 (EVP). Every function is safe to call from any thread.
namespace crypto {

enum class CryptoError {
    invalidKey,     // wrong key length
    invalidLength,  // a requested output length or a nonce length out of range
    malformedBox,   // too short to hold nonce and tag
    authentication, // tag did not verify: altered box or wrong key
    randomFailure,  // the system could not give random bytes
    internal,       // OpenSSL reported an unexpected failure
};

QByteArray sha256(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
// RFC 5869 (extract, then expand). Fails with invalidLength unless 0 < length <= 255 * 32.
std::expected<QByteArray, CryptoError> hkdfSha256(const QByteArray& inputKeyMaterial, const QByteArray& salt,
                                                  const QByteArray& info, int length);

constexpr int kGcmNonceLength = 12;
constexpr int kGcmTagLength = 16;
constexpr int kAes256KeyLength = 32;
constexpr int kHkdfSha256MaxLength = 255 * 32;

// AES-256-GCM in the combined form: nonce (12) || ciphertext || tag (16), no additional data.
// Each call draws a fresh random nonce.
std::expected<QByteArray, CryptoError> sealAesGcm(const QByteArray& key, const QByteArray& plaintext);
// Same, with a caller-chosen nonce (tests and known-answer checks). Never reuse a nonce under one key.
std::expected<QByteArray, CryptoError> sealAesGcm(const QByteArray& key, const QByteArray& plaintext,
                                                  const QByteArray& nonce);
// Returns the whole plaintext or an error, never part of it.
std::expected<QByteArray, CryptoError> openAesGcm(const QByteArray& key, const QByteArray& combined);

// Cryptographically secure random bytes; count 0 gives an empty array, a negative count invalidLength.
std::expected<QByteArray, CryptoError> randomBytes(int count);

// Lowercase hexadecimal text of bytes.
QString hex(const QByteArray& bytes);

} // namespace crypto
} // namespace wexora
