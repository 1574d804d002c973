#include <gtest/gtest.h>

#include "platform/Crypto.h"

#include <thread>
#include <vector>

namespace wexora::crypto {
namespace {

QByteArray fromHex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

QByteArray filled(char byte, int count)
{
    return QByteArray(count, byte);
}

QByteArray counting(int first, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes.append(static_cast<char>(first + i));
    }
    return bytes;
}

// --- SHA-256: FIPS 180-2 examples and the empty message ------------------------------------------------

struct DigestCase {
    const char* name;
    QByteArray message;
    const char* digest;
};

class Sha256KnownAnswer : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256KnownAnswer, MatchesPublishedDigest)
{
    const DigestCase& c = GetParam();
    EXPECT_EQ(hex(sha256(c.message)), QLatin1String(c.digest));
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256KnownAnswer,
    ::testing::Values(DigestCase{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                      DigestCase{"twoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                 "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                      DigestCase{"millionA", filled('a', 1'000'000),
                                 "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
                      DigestCase{"empty", QByteArray(),
                                 "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- HMAC-SHA-256: RFC 4231 (case 5 is a truncated output and does not apply) ------------------------------

struct HmacCase {
    const char* name;
    QByteArray key;
    QByteArray data;
    const char* mac;
};

class HmacSha256KnownAnswer : public ::testing::TestWithParam<HmacCase> {};

TEST_P(HmacSha256KnownAnswer, MatchesPublishedMac)
{
    const HmacCase& c = GetParam();
    EXPECT_EQ(hex(hmacSha256(c.key, c.data)), QLatin1String(c.mac));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc4231, HmacSha256KnownAnswer,
    ::testing::Values(
        HmacCase{"case1", filled('\x0b', 20), "Hi There",
                 "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        HmacCase{"case2", "Jefe", "what do ya want for nothing?",
                 "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        HmacCase{"case3", filled('\xaa', 20), filled('\xdd', 50),
                 "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        HmacCase{"case4", counting(0x01, 25), filled('\xcd', 50),
                 "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        HmacCase{"case6", filled('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
                 "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        HmacCase{"case7", filled('\xaa', 131),
                 "This is a test using a larger than block-size key and a larger than block-size data. The key "
                 "needs to be hashed before being used by the HMAC algorithm.",
                 "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        // An empty key is a valid HMAC key (it must not fall back to some earlier key).
        HmacCase{"emptyKeyAndData", QByteArray(), QByteArray(),
                 "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- HKDF-SHA-256: RFC 5869 ---------------------------------------------------------------------------------

struct HkdfCase {
    const char* name;
    QByteArray inputKeyMaterial;
    QByteArray salt;
    QByteArray info;
    int length;
    const char* output;
};

class HkdfSha256KnownAnswer : public ::testing::TestWithParam<HkdfCase> {};

TEST_P(HkdfSha256KnownAnswer, MatchesPublishedOutput)
{
    const HkdfCase& c = GetParam();
    const auto output = hkdfSha256(c.inputKeyMaterial, c.salt, c.info, c.length);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->size(), c.length);
    EXPECT_EQ(hex(*output), QLatin1String(c.output));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc5869, HkdfSha256KnownAnswer,
    ::testing::Values(
        HkdfCase{"case1", filled('\x0b', 22), counting(0x00, 13), counting(0xf0, 10), 42,
                 "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        HkdfCase{"case2", counting(0x00, 80), counting(0x60, 80), counting(0xb0, 80), 82,
                 "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e"
                 "09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        HkdfCase{"case3EmptySaltAndInfo", filled('\x0b', 22), QByteArray(), QByteArray(), 42,
                 "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
        // Empty key material is allowed by the construction and must derive, not fail.
        HkdfCase{"emptyKeyMaterial", QByteArray(), "salt", QByteArray(), 32,
                 "3575f53d43a910da7c16d7ec27dce663b83bb193d183b5eb3c3bdab69e35efed"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(HkdfSha256, RejectsLengthsOutsideOneTo8160)
{
    for (const int length : {-1, 0, 8161, 100'000}) {
        const auto output = hkdfSha256("key", "salt", "info", length);
        ASSERT_FALSE(output.has_value()) << length;
        EXPECT_EQ(output.error(), CryptoError::invalidLength) << length;
    }
}

TEST(HkdfSha256, ShorterOutputIsPrefixOfLongerOne)
{
    const auto longest = hkdfSha256("key", "salt", "info", kHkdfSha256MaxLength);
    ASSERT_TRUE(longest.has_value());
    ASSERT_EQ(longest->size(), kHkdfSha256MaxLength);
    for (const int length : {1, 31, 32, 33}) {
        const auto shorter = hkdfSha256("key", "salt", "info", length);
        ASSERT_TRUE(shorter.has_value()) << length;
        EXPECT_EQ(*shorter, longest->left(length)) << length;
    }
}

// --- AES-256-GCM: McGrew & Viega test cases 13 to 15 (no additional data) -----------------------------------

struct GcmCase {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
};

class AesGcmKnownAnswer : public ::testing::TestWithParam<GcmCase> {};

TEST_P(AesGcmKnownAnswer, SealsToNonceCiphertextTagAndOpensBack)
{
    const GcmCase& c = GetParam();
    const QByteArray key = fromHex(c.key);
    const QByteArray nonce = fromHex(c.nonce);
    const QByteArray plaintext = fromHex(c.plaintext);
    const QByteArray expectedBox = nonce + fromHex(c.ciphertext) + fromHex(c.tag);

    const auto box = sealAesGcm(key, plaintext, nonce);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(hex(*box), hex(expectedBox));

    const auto opened = openAesGcm(key, expectedBox);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, plaintext);
}

INSTANTIATE_TEST_SUITE_P(
    McGrewViega, AesGcmKnownAnswer,
    ::testing::Values(GcmCase{"case13", "0000000000000000000000000000000000000000000000000000000000000000",
                              "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
                      GcmCase{"case14", "0000000000000000000000000000000000000000000000000000000000000000",
                              "000000000000000000000000", "00000000000000000000000000000000",
                              "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
                      GcmCase{"case15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
                              "cafebabefacedbaddecaf888",
                              "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                              "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
                              "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                              "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
                              "b094dac5d93471bdec1a502270e3cc6c"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

class AesGcm : public ::testing::Test {
protected:
    const QByteArray m_key = sha256("a test key");
    const QByteArray m_plaintext = "{\"judgments\":\"some cached text\"}";
};

TEST_F(AesGcm, RoundTripsPlaintextsOfManySizes)
{
    for (const int size : {0, 1, 15, 16, 17, 1000, 65'539}) {
        const QByteArray plaintext = counting(0, size);
        const auto box = sealAesGcm(m_key, plaintext);
        ASSERT_TRUE(box.has_value()) << size;
        EXPECT_EQ(box->size(), kGcmNonceLength + size + kGcmTagLength) << size;
        const auto opened = openAesGcm(m_key, *box);
        ASSERT_TRUE(opened.has_value()) << size;
        EXPECT_EQ(*opened, plaintext) << size;
    }
}

TEST_F(AesGcm, EverySealUsesAFreshNonce)
{
    const auto first = sealAesGcm(m_key, m_plaintext);
    const auto second = sealAesGcm(m_key, m_plaintext);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(first->left(kGcmNonceLength), second->left(kGcmNonceLength));
    EXPECT_NE(*first, *second);
}

TEST_F(AesGcm, AnyFlippedBitFailsAuthentication)
{
    const auto box = sealAesGcm(m_key, m_plaintext);
    ASSERT_TRUE(box.has_value());
    // Nonce, ciphertext and tag: every bit is covered by the tag.
    for (qsizetype index = 0; index < box->size(); ++index) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray altered = *box;
            altered[index] = static_cast<char>(altered[index] ^ (1 << bit));
            const auto opened = openAesGcm(m_key, altered);
            ASSERT_FALSE(opened.has_value()) << "byte " << index << " bit " << bit;
            EXPECT_EQ(opened.error(), CryptoError::authentication) << "byte " << index << " bit " << bit;
        }
    }
}

TEST_F(AesGcm, TruncatedOrExtendedBoxFails)
{
    const auto box = sealAesGcm(m_key, m_plaintext);
    ASSERT_TRUE(box.has_value());
    const struct {
        QByteArray box;
        CryptoError error;
    } cases[] = {
        {QByteArray(), CryptoError::malformedBox},
        {box->left(kGcmNonceLength + kGcmTagLength - 1), CryptoError::malformedBox},
        {box->left(kGcmNonceLength + kGcmTagLength), CryptoError::authentication},
        {box->chopped(1), CryptoError::authentication},
        {*box + '\0', CryptoError::authentication},
    };
    for (const auto& c : cases) {
        const auto opened = openAesGcm(m_key, c.box);
        ASSERT_FALSE(opened.has_value()) << c.box.size();
        EXPECT_EQ(opened.error(), c.error) << c.box.size();
    }
}

TEST_F(AesGcm, MinimalBoxOfEmptyPlaintextOpens)
{
    const auto box = sealAesGcm(m_key, QByteArray());
    ASSERT_TRUE(box.has_value());
    ASSERT_EQ(box->size(), kGcmNonceLength + kGcmTagLength);
    const auto opened = openAesGcm(m_key, *box);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->isEmpty());
}

TEST_F(AesGcm, WrongKeyFailsAuthentication)
{
    const auto box = sealAesGcm(m_key, m_plaintext);
    ASSERT_TRUE(box.has_value());
    const auto opened = openAesGcm(sha256("another key"), *box);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), CryptoError::authentication);
}

TEST_F(AesGcm, KeyOfWrongLengthIsRejected)
{
    const auto box = sealAesGcm(m_key, m_plaintext);
    ASSERT_TRUE(box.has_value());
    for (const int length : {0, 16, 31, 33, 64}) {
        const QByteArray key = filled('k', length);
        const auto sealed = sealAesGcm(key, m_plaintext);
        ASSERT_FALSE(sealed.has_value()) << length;
        EXPECT_EQ(sealed.error(), CryptoError::invalidKey) << length;
        const auto opened = openAesGcm(key, *box);
        ASSERT_FALSE(opened.has_value()) << length;
        EXPECT_EQ(opened.error(), CryptoError::invalidKey) << length;
    }
}

TEST_F(AesGcm, NonceOfWrongLengthIsRejected)
{
    for (const int length : {0, 8, 11, 13, 16}) {
        const auto sealed = sealAesGcm(m_key, m_plaintext, filled('n', length));
        ASSERT_FALSE(sealed.has_value()) << length;
        EXPECT_EQ(sealed.error(), CryptoError::invalidLength) << length;
    }
}

TEST(CryptoThreads, ConcurrentCallsGiveCorrectResults)
{
    const QByteArray key = fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray expectedMac = hmacSha256("Jefe", "what do ya want for nothing?");
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const QByteArray message = QByteArray::number(t) + ':' + QByteArray::number(i);
                const auto box = sealAesGcm(key, message);
                const auto opened = box ? openAesGcm(key, *box) : box;
                const auto derived = hkdfSha256(message, "salt", {}, 32);
                if (!opened || *opened != message ||
                    hmacSha256("Jefe", "what do ya want for nothing?") != expectedMac || !derived ||
                    derived->size() != 32) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

TEST(RandomBytes, GivesRequestedCountAndFreshBytes)
{
    const auto empty = randomBytes(0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());

    const auto first = randomBytes(32);
    const auto second = randomBytes(32);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->size(), 32);
    EXPECT_NE(*first, *second);

    const auto negative = randomBytes(-1);
    ASSERT_FALSE(negative.has_value());
    EXPECT_EQ(negative.error(), CryptoError::invalidLength);
}

TEST(Hex, IsLowercaseTwoDigitsPerByte)
{
    EXPECT_EQ(hex(QByteArray("\x00\x0a\xab\xff", 4)), QStringLiteral("000aabff"));
    EXPECT_EQ(hex(QByteArray()), QString());
}

} // namespace
} // namespace wexora::crypto
