// Sealing and opening a 5 MB picture file, against AES-128-CBC from OpenSSL
// (what `openssl enc -aes-128-cbc` runs) over the same number of plaintext
// bytes: the hex text in UTF-16 is 4 x (S + 1) bytes for S picture bytes.
// Both sides read their input file and write their output file.
//
//   bench_note_cipher --benchmark_format=console
//
// The ratios to quote are Seal/OpensslEncrypt and Open/OpensslDecrypt.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "platform/atomic_file.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"

namespace {

constexpr qsizetype kPictureSize = 5 * 1024 * 1024;
const QString kPassword = QStringLiteral("bench password");

struct Files {
    QTemporaryDir dir;
    QString picture, prt, opened, plain, cbc, cbcOpened;
    Files() {
        picture = dir.filePath("pic1.jpg");
        prt = picture + ".prt";
        opened = dir.filePath("opened.jpg");
        plain = dir.filePath("plain.bin");
        cbc = dir.filePath("plain.bin.enc");
        cbcOpened = dir.filePath("plain.bin.dec");
        QByteArray bytes(kPictureSize, Qt::Uninitialized);
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        korvel::WriteFileAtomically(picture, bytes);
        QByteArray same(4 * (kPictureSize + 1), Qt::Uninitialized);
        RAND_bytes(reinterpret_cast<unsigned char*>(same.data()), static_cast<int>(same.size()));
        korvel::WriteFileAtomically(plain, same);
    }
};

Files& files() {
    static Files f;
    return f;
}

// One pass of openssl enc: the whole file through EVP AES-128-CBC, PKCS#7
// padding as enc adds it.
void cbcFile(const QString& in, const QString& out, bool encrypt) {
    static const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static const unsigned char iv[16] = {};
    const QByteArray input = korvel::ReadWholeFile(in);
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EVP_CipherInit_ex2(ctx, EVP_aes_128_cbc(), key, iv, encrypt ? 1 : 0, nullptr);
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(output.data()), &n,
                     reinterpret_cast<const unsigned char*>(input.constData()), static_cast<int>(input.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(output.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    output.truncate(n + tail);
    korvel::WriteFileAtomically(out, output);
}

void Seal(benchmark::State& state) {
    files();  // made before the clock starts
    korvel::NoteCipher cipher;
    for (auto _ : state) cipher.EncryptPictureFile(files().picture, kPassword);
    state.SetBytesProcessed(state.iterations() * kPictureSize);
}

void Open(benchmark::State& state) {
    korvel::NoteCipher cipher;
    cipher.EncryptPictureFile(files().picture, kPassword);
    for (auto _ : state) cipher.DecryptPictureFile(files().prt, kPassword, files().opened);
    state.SetBytesProcessed(state.iterations() * kPictureSize);
}

void OpensslEncrypt(benchmark::State& state) {
    files();
    for (auto _ : state) cbcFile(files().plain, files().cbc, true);
    state.SetBytesProcessed(state.iterations() * kPictureSize);
}

void OpensslDecrypt(benchmark::State& state) {
    cbcFile(files().plain, files().cbc, true);
    for (auto _ : state) cbcFile(files().cbc, files().cbcOpened, false);
    state.SetBytesProcessed(state.iterations() * kPictureSize);
}

}  // namespace

BENCHMARK(Seal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpensslEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpensslDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
