#include "platform/Crypto.h"

#include <QtCore/QCryptographicHash>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <memory>

namespace wexora::crypto {

namespace {

template <auto FreeFunction>
struct OpenSslDeleter {
    template <typename T>
    void operator()(T* object) const noexcept
    {
        FreeFunction(object);
    }
};

using MacPtr = std::unique_ptr<EVP_MAC, OpenSslDeleter<EVP_MAC_free>>;
using MacCtxPtr = std::unique_ptr<EVP_MAC_CTX, OpenSslDeleter<EVP_MAC_CTX_free>>;
using KdfPtr = std::unique_ptr<EVP_KDF, OpenSslDeleter<EVP_KDF_free>>;
using KdfCtxPtr = std::unique_ptr<EVP_KDF_CTX, OpenSslDeleter<EVP_KDF_CTX_free>>;
using CipherPtr = std::unique_ptr<EVP_CIPHER, OpenSslDeleter<EVP_CIPHER_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter<EVP_CIPHER_CTX_free>>;

constexpr int kSha256Length = 32;
// EVP update calls take an int length; larger inputs go through in slices of this size.
constexpr qsizetype kMaxUpdateSlice = qsizetype{1} << 30;

// Fetching an algorithm takes a lock inside OpenSSL; each one is fetched once and then only read, which
// OpenSSL allows from any thread. A missing default provider means the library is unusable.
EVP_MAC* hmacMac()
{
    static const MacPtr mac{EVP_MAC_fetch(nullptr, "HMAC", nullptr)};
    if (!mac) {
        qFatal("OpenSSL offers no HMAC");
    }
    return mac.get();
}

EVP_KDF* hkdfKdf()
{
    static const KdfPtr kdf{EVP_KDF_fetch(nullptr, "HKDF", nullptr)};
    if (!kdf) {
        qFatal("OpenSSL offers no HKDF");
    }
    return kdf.get();
}

const EVP_CIPHER* aes256GcmCipher()
{
    static const CipherPtr cipher{EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr)};
    if (!cipher) {
        qFatal("OpenSSL offers no AES-256-GCM");
    }
    return cipher.get();
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// OSSL_PARAM wants non-const pointers even for inputs it only reads.
OSSL_PARAM octetParam(const char* name, const QByteArray& data)
{
    return OSSL_PARAM_construct_octet_string(name, const_cast<char*>(data.constData()),
                                             static_cast<size_t>(data.size()));
}

OSSL_PARAM sha256DigestParam(const char* name)
{
    static char digestName[] = "SHA256";
    return OSSL_PARAM_construct_utf8_string(name, digestName, 0);
}

// Leaves the thread's OpenSSL error queue empty after a failure, so later, unrelated OpenSSL users on the
// same thread (TLS in Qt Network) do not pick up our errors.
template <typename T>
std::expected<T, CryptoError> failure(CryptoError error)
{
    ERR_clear_error();
    return std::unexpected(error);
}

// Runs the cipher over input in slices and writes the output at out; false on any OpenSSL failure.
bool cipherUpdate(EVP_CIPHER_CTX* context, bool encrypt, const unsigned char* in, qsizetype length, unsigned char* out,
                  qsizetype& written)
{
    written = 0;
    qsizetype offset = 0;
    while (offset < length) {
        const int slice = static_cast<int>(std::min(length - offset, kMaxUpdateSlice));
        int produced = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(context, out + written, &produced, in + offset, slice)
                               : EVP_DecryptUpdate(context, out + written, &produced, in + offset, slice);
        if (ok != 1 || produced < 0) {
            return false;
        }
        offset += slice;
        written += produced;
    }
    return true;
}

} // namespace

QByteArray sha256(const QByteArray& data)
{
    // Qt's own digest: the fingerprints and the device identifier are made at start, and OpenSSL's first use
    // reads its configuration and loads its providers, which a launch need not wait for.
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    const MacCtxPtr context{EVP_MAC_CTX_new(hmacMac())};
    QByteArray mac(kSha256Length, Qt::Uninitialized);
    size_t length = 0;
    const OSSL_PARAM params[] = {sha256DigestParam(OSSL_MAC_PARAM_DIGEST), OSSL_PARAM_construct_end()};
    // A non-null pointer with length 0 is a valid empty key; a null one would mean "keep the previous key".
    static const unsigned char emptyKey = 0;
    const unsigned char* keyBytes = key.isEmpty() ? &emptyKey : bytes(key);
    if (!context || EVP_MAC_init(context.get(), keyBytes, static_cast<size_t>(key.size()), params) != 1 ||
        EVP_MAC_update(context.get(), bytes(data), static_cast<size_t>(data.size())) != 1 ||
        EVP_MAC_final(context.get(), bytes(mac), &length, static_cast<size_t>(mac.size())) != 1 ||
        length != kSha256Length) {
        qFatal("HMAC-SHA-256 failed inside OpenSSL");
    }
    return mac;
}

std::expected<QByteArray, CryptoError> hkdfSha256(const QByteArray& inputKeyMaterial, const QByteArray& salt,
                                                  const QByteArray& info, int length)
{
    if (length <= 0 || length > kHkdfSha256MaxLength) {
        return std::unexpected(CryptoError::invalidLength);
    }
    const KdfCtxPtr context{EVP_KDF_CTX_new(hkdfKdf())};
    if (!context) {
        return failure<QByteArray>(CryptoError::internal);
    }
    const OSSL_PARAM params[] = {
        sha256DigestParam(OSSL_KDF_PARAM_DIGEST),
        octetParam(OSSL_KDF_PARAM_KEY, inputKeyMaterial),
        octetParam(OSSL_KDF_PARAM_SALT, salt),
        octetParam(OSSL_KDF_PARAM_INFO, info),
        OSSL_PARAM_construct_end(),
    };
    QByteArray output(length, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), bytes(output), static_cast<size_t>(length), params) != 1) {
        OPENSSL_cleanse(output.data(), static_cast<size_t>(output.size()));
        return failure<QByteArray>(CryptoError::internal);
    }
    return output;
}

std::expected<QByteArray, CryptoError> sealAesGcm(const QByteArray& key, const QByteArray& plaintext)
{
    if (key.size() != kAes256KeyLength) {
        return std::unexpected(CryptoError::invalidKey);
    }
    auto nonce = randomBytes(kGcmNonceLength);
    if (!nonce) {
        return std::unexpected(nonce.error());
    }
    return sealAesGcm(key, plaintext, *nonce);
}

std::expected<QByteArray, CryptoError> sealAesGcm(const QByteArray& key, const QByteArray& plaintext,
                                                  const QByteArray& nonce)
{
    if (key.size() != kAes256KeyLength) {
        return std::unexpected(CryptoError::invalidKey);
    }
    if (nonce.size() != kGcmNonceLength) {
        return std::unexpected(CryptoError::invalidLength);
    }
    const CipherCtxPtr context{EVP_CIPHER_CTX_new()};
    if (!context || EVP_EncryptInit_ex2(context.get(), aes256GcmCipher(), bytes(key), bytes(nonce), nullptr) != 1) {
        return failure<QByteArray>(CryptoError::internal);
    }

    QByteArray box(kGcmNonceLength + plaintext.size() + kGcmTagLength, Qt::Uninitialized);
    unsigned char* out = bytes(box);
    std::copy_n(bytes(nonce), kGcmNonceLength, out);
    unsigned char* cipherOut = out + kGcmNonceLength;

    qsizetype written = 0;
    if (!cipherUpdate(context.get(), true, bytes(plaintext), plaintext.size(), cipherOut, written)) {
        return failure<QByteArray>(CryptoError::internal);
    }
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(context.get(), cipherOut + written, &finalLength) != 1 ||
        written + finalLength != plaintext.size()) {
        return failure<QByteArray>(CryptoError::internal);
    }
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, kGcmTagLength, cipherOut + plaintext.size()) != 1) {
        return failure<QByteArray>(CryptoError::internal);
    }
    return box;
}

std::expected<QByteArray, CryptoError> openAesGcm(const QByteArray& key, const QByteArray& combined)
{
    if (key.size() != kAes256KeyLength) {
        return std::unexpected(CryptoError::invalidKey);
    }
    if (combined.size() < kGcmNonceLength + kGcmTagLength) {
        return std::unexpected(CryptoError::malformedBox);
    }
    const unsigned char* in = bytes(combined);
    const qsizetype cipherLength = combined.size() - kGcmNonceLength - kGcmTagLength;
    const unsigned char* cipherIn = in + kGcmNonceLength;
    std::array<unsigned char, kGcmTagLength> tag{};
    std::copy_n(cipherIn + cipherLength, kGcmTagLength, tag.begin());

    const CipherCtxPtr context{EVP_CIPHER_CTX_new()};
    if (!context || EVP_DecryptInit_ex2(context.get(), aes256GcmCipher(), bytes(key), in, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, kGcmTagLength, tag.data()) != 1) {
        return failure<QByteArray>(CryptoError::internal);
    }

    QByteArray plaintext(cipherLength, Qt::Uninitialized);
    // Unverified plaintext must not outlive a failed check.
    const auto discard = [&plaintext](CryptoError error) {
        OPENSSL_cleanse(plaintext.data(), static_cast<size_t>(plaintext.size()));
        return failure<QByteArray>(error);
    };
    qsizetype written = 0;
    if (!cipherUpdate(context.get(), false, cipherIn, cipherLength, bytes(plaintext), written)) {
        return discard(CryptoError::internal);
    }
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalLength) != 1) {
        return discard(CryptoError::authentication);
    }
    if (written + finalLength != cipherLength) {
        return discard(CryptoError::internal);
    }
    return plaintext;
}

std::expected<QByteArray, CryptoError> randomBytes(int count)
{
    if (count < 0) {
        return std::unexpected(CryptoError::invalidLength);
    }
    QByteArray result(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytes(result), count) != 1) {
        return failure<QByteArray>(CryptoError::randomFailure);
    }
    return result;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace wexora::crypto
