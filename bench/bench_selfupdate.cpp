// The self-update's install of a published build of the program's size (copy beside the
// program through a temporary name, signature check, swap) against the plainest way of
// doing the same: one read/write copy, one BLAKE2b pass and an Ed25519 check with
// libsodium, two renames. No database.
//   build/bench/bench_selfupdate

#include "shell/SelfUpdate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 buildSize = 40 << 20; // about the size of a release build

// Fixture both benchmarks share: a freshly generated key pair, a signed random build in the
// release folder and a program folder to install into. Both folders lie under one temporary root,
// so the renames stay within one file system, and the root is deleted with the object.
struct Release {
    QTemporaryDir root;
    QString program, release;
    QByteArray content;
    unsigned char publicKey[32], secretKey[64], keyId[8];
    QByteArray signatureFile;
    QString publicKeyLine;

    // The order matters: the signature covers the hash of the content, the second signature covers
    // the first one plus the comment, and the files are written once both exist.
    Release()
    {
        // A negative result means failure; 1 only says the library was already initialised.
        if (sodium_init() < 0)
            std::abort();
        program = root.path() + "/program";
        release = root.path() + "/release/";
        QDir().mkpath(program);
        QDir().mkpath(release);
        content.resize(buildSize);
        randombytes_buf(content.data(), size_t(content.size()));
        crypto_sign_keypair(publicKey, secretKey);
        randombytes_buf(keyId, sizeof keyId);
        unsigned char hash[64], signature[64], global[64];
        // What gets signed is this 64-byte unkeyed hash, not the 40 MiB themselves, so a verifier
        // must hash with the same length and no key.
        crypto_generichash(hash, 64, reinterpret_cast<const unsigned char *>(content.constData()),
                           content.size(), nullptr, 0);
        crypto_sign_detached(signature, nullptr, hash, 64, secretKey);
        // A version above any real one: every run installs it.
        const QByteArray comment = "zimbeta 999999";
        // The signed message is the 64 raw signature bytes followed by the 14 of the comment, 78
        // in all, without the "trusted comment: " label. This ties the version to this one build.
        QByteArray signed_(reinterpret_cast<const char *>(signature), 64);
        signed_ += comment;
        crypto_sign_detached(global, nullptr,
                             reinterpret_cast<const unsigned char *>(signed_.constData()),
                             signed_.size(), secretKey);
        // Two bytes of algorithm, 8 of key id and 64 of signature: 74 bytes, or 100 Base64
        // characters. Plain relies on this layout.
        const QByteArray line = QByteArray("ED") +
                                QByteArray(reinterpret_cast<const char *>(keyId), 8) +
                                QByteArray(reinterpret_cast<const char *>(signature), 64);
        signatureFile = "untrusted comment: bench\n" + line.toBase64() +
                        "\ntrusted comment: " + comment + '\n' +
                        QByteArray(reinterpret_cast<const char *>(global), 64).toBase64() + '\n';
        // Carries the same key id as the signature line: 2 + 8 + 32 = 42 bytes, 56 Base64
        // characters.
        const QByteArray key = QByteArray("Ed") +
                               QByteArray(reinterpret_cast<const char *>(keyId), 8) +
                               QByteArray(reinterpret_cast<const char *>(publicKey), 32);
        publicKeyLine = QString::fromLatin1(key.toBase64());
        write(release + "zimbeta", content, QDateTime::currentDateTime());
        // The empty time is invalid, so write() leaves this file's modification time alone.
        write(release + "zimbeta.minisig", signatureFile, {});
    }

    static void write(const QString &path, const QByteArray &data, const QDateTime &time)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (time.isValid()) {
            // The time is set through a second handle, after the data has been flushed and closed;
            // a later write would move it to now again.
            QFile t(path);
            t.open(QIODevice::ReadWrite);
            t.setFileTime(time, QFileDevice::FileModificationTime);
        }
    }

    // The program folder as before an update: an old build, nothing else.
    void reset()
    {
        // On the first pass neither file exists; the failed removal is harmless and its result
        // ignored.
        QFile::remove(program + "/OLD-zimbeta");
        QFile::remove(program + "/NEW-zimbeta");
        // Truncates whatever the last pass installed to these 9 bytes, dated a year before the
        // release.
        write(program + "/zimbeta", "old build", QDateTime::currentDateTime().addYears(-1));
    }
};

Release *release = nullptr;

void Program(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        release->reset();
        state.ResumeTiming();
        // The object is built inside the timed part, so its construction counts towards the
        // install.
        UpdateCheck check({release->program, release->release, release->publicKeyLine, false});
        if (check.run().outcome != UpdateOutcome::Installed)
            state.SkipWithError("not installed");
    }
    state.SetBytesProcessed(state.iterations() * buildSize);
}

void Plain(benchmark::State &state)
{
    const QByteArray from = QFile::encodeName(release->release + "zimbeta");
    const QByteArray to = QFile::encodeName(release->program + "/NEW-zimbeta");
    const QByteArray local = QFile::encodeName(release->program + "/zimbeta");
    const QByteArray old = QFile::encodeName(release->program + "/OLD-zimbeta");
    // One block serves both the copy and the hashing, allocated outside the loop; 40 MiB takes 40
    // full reads of 1 MiB.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        state.PauseTiming();
        release->reset();
        state.ResumeTiming();
        const int in = ::open(from.constData(), O_RDONLY);
        const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0700);
        for (ssize_t n; (n = ::read(in, block.data(), size_t(block.size()))) > 0;)
            if (::write(out, block.constData(), size_t(n)) != n)
                state.SkipWithError("write");
        ::fsync(out);
        ::close(in);
        ::close(out);
        crypto_generichash_state hs;
        crypto_generichash_init(&hs, nullptr, 0, 64);
        // The hash is taken from the copy just written, not from the source, so the signature is
        // checked against the bytes that get installed.
        const int again = ::open(to.constData(), O_RDONLY);
        for (ssize_t n; (n = ::read(again, block.data(), size_t(block.size()))) > 0;)
            crypto_generichash_update(&hs, reinterpret_cast<unsigned char *>(block.data()),
                                      size_t(n));
        ::close(again);
        unsigned char hash[64];
        crypto_generichash_final(&hs, hash, 64);
        const QByteArray line = QByteArray::fromBase64(release->signatureFile.split('\n').at(1));
        // Skips the 2 algorithm bytes and the 8 of the key id: the signature is bytes 10 to 73.
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(line.constData()) +
                                            10,
                                        hash, 64, release->publicKey) != 0)
            state.SkipWithError("bad signature");
        ::unlink(old.constData());
        ::rename(local.constData(), old.constData());
        ::rename(to.constData(), local.constData());
    }
    // Counts the build once per pass, although it is read twice here, so the rate compares
    // directly with Program's.
    state.SetBytesProcessed(state.iterations() * buildSize);
}

} // namespace

int main(int argc, char **argv)
{
    Release r;
    // The benchmark functions receive only their state, so they reach the fixture through this
    // pointer; it must be set before the benchmarks run.
    release = &r;
    benchmark::RegisterBenchmark("install_40MB/plain", Plain)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("install_40MB/program", Program)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
