#include <benchmark/benchmark.h>

#include "platform/Crypto.h"

namespace {

using namespace wexora::crypto;

const QByteArray kKey = sha256("benchmark key");

QByteArray payload(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 31 + 7);
    }
    return bytes;
}

void BM_Sha256_1KiB(benchmark::State& state)
{
    const QByteArray data = payload(1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sha256(data));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Sha256_1KiB);

void BM_HmacSha256_256B(benchmark::State& state)
{
    const QByteArray data = payload(256);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hmacSha256(kKey, data));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_HmacSha256_256B);

void BM_HkdfSha256_32B(benchmark::State& state)
{
    const QByteArray material = QByteArray("c2VjcmV0IGtleSBtYXRlcmlhbCBmb3IgYmVuY2htYXJr");
    const QByteArray salt = QByteArray("a fixed salt of 26 chars..");
    for (auto _ : state) {
        benchmark::DoNotOptimize(hkdfSha256(material, salt, QByteArray(), 32));
    }
}
BENCHMARK(BM_HkdfSha256_32B);

// About the size of a full judgment cache file.
constexpr qsizetype kCacheSize = 256 * 1024;

void BM_AesGcmSeal_256KiB(benchmark::State& state)
{
    const QByteArray plaintext = payload(kCacheSize);
    for (auto _ : state) {
        auto box = sealAesGcm(kKey, plaintext);
        if (!box) {
            state.SkipWithError("seal failed");
            break;
        }
        benchmark::DoNotOptimize(box);
    }
    state.SetBytesProcessed(state.iterations() * kCacheSize);
}
BENCHMARK(BM_AesGcmSeal_256KiB);

void BM_AesGcmOpen_256KiB(benchmark::State& state)
{
    const auto box = sealAesGcm(kKey, payload(kCacheSize));
    if (!box) {
        state.SkipWithError("seal failed");
        return;
    }
    for (auto _ : state) {
        auto opened = openAesGcm(kKey, *box);
        if (!opened) {
            state.SkipWithError("open failed");
            break;
        }
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(state.iterations() * kCacheSize);
}
BENCHMARK(BM_AesGcmOpen_256KiB);

} // namespace
