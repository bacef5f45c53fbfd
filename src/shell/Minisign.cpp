/*
 * Checks minisign signatures with libsodium. Both verifying functions first parse the signature
 * text against the key, which needs the library initialised, and stop with a reason if that fails.
 * One then checks the trusted comment alone; the other reads the file, checks its signature and
 * only then the comment. Apart from the library's one-time start, no state is kept between calls.
 */
#include "Minisign.h"

#include <QFile>
#include <QList>

#include <sodium.h>

#include <cstring>
#include <optional>

namespace {

constexpr int signatureBytes = 2 + 8 + 64; // algorithm, key id, Ed25519 signature
// 42 bytes: algorithm at offset 0, key id at 2, key at 10.
constexpr int publicKeyBytes = 2 + 8 + 32;
// A release is a program file: the unhashed form holds the whole file in memory.
constexpr qint64 unhashedLimit = qint64(1) << 30;

bool SodiumReady()
{
    // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure. The static
    // keeps the first answer, so a failure lasts as long as the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The lines of a text file, without their ends.
QList<QByteArray> Lines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    // Trailing blank lines go, so that the line count and the last line mean something to the
    // parsers: "a\r\nb\n\n" gives "a" and "b". Blank lines in the middle stay and count. Spaces at
    // a line's end stay too, since a trusted comment is signed byte for byte.
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// Decodes strictly and insists on the exact size; the callers rely on that to copy from fixed
// offsets without checking lengths again.
std::optional<QByteArray> Base64(const QByteArray &line, int size)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(line.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

MinisignResult Failure(const QString &reason)
{
    MinisignResult r;
    r.reason = reason;
    return r;
}

// BLAKE2b-512 of the file, read in blocks.
std::optional<QByteArray> FileHash(QFile &file)
{
    crypto_generichash_state state;
    // No key, and the longest digest, 64 bytes.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        // A read error gives no hash at all, rather than the hash of the part read so far.
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(block.data()),
                                  static_cast<unsigned long long>(n));
    }
    QByteArray hash(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(hash.data()),
                             static_cast<size_t>(hash.size()));
    return hash;
}

// The signature must be 64 bytes long: libsodium takes no length for it. The sizes demanded of
// Base64 ensure this for both kinds of signature.
bool Verifies(const QByteArray &signature, const QByteArray &message, const MinisignPublicKey &key)
{
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<unsigned long long>(message.size()), key.key.data()) == 0;
}

} // namespace

std::optional<MinisignPublicKey> ParseMinisignPublicKey(const QString &text)
{
    const QList<QByteArray> lines = Lines(text.toUtf8());
    if (lines.isEmpty())
        return std::nullopt;
    // The last line is taken, which serves a bare base64 line and a whole key file alike.
    const auto raw = Base64(lines.constLast(), publicKeyBytes);
    if (!raw || !raw->startsWith("Ed"))
        return std::nullopt;
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), raw->constData() + 2, key.keyId.size());
    std::memcpy(key.key.data(), raw->constData() + 10, key.key.size());
    return key;
}

QString MinisignKeyIdText(const std::array<unsigned char, 8> &keyId)
{
    QString text;
    // The id is stored least significant byte first, so it is walked backwards: bytes 01 02 03 04
    // 05 06 07 08 give "0807060504030201". Padding to two digits keeps the length at 16.
    for (auto it = keyId.rbegin(); it != keyId.rend(); ++it)
        text += QStringLiteral("%1").arg(*it, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

namespace {

// A signature file read: the file's signature and, when present, the trusted comment with
// its own signature.
struct ParsedSignature {
    // True for "ED", where the BLAKE2b-512 hash is signed; false for "Ed", where the file's own
    // bytes are.
    bool hashed = false;
    QByteArray signature; // Ed25519, 64 bytes
    // Both set or both empty; CommentHolds reads the second after testing only the first.
    std::optional<QByteArray> trustedComment, globalSignature;
};

std::optional<ParsedSignature> ParseSignature(const QByteArray &signatureText,
                                              const MinisignPublicKey &key, QString &why)
{
    const QList<QByteArray> lines = Lines(signatureText);
    // The default reason for the plain returns below; the more specific failures replace it, and
    // success clears it.
    why = QStringLiteral("assinatura ilegível");
    if (lines.size() < 2 || !lines.at(0).startsWith("untrusted comment:"))
        return std::nullopt;
    const auto signature = Base64(lines.at(1), signatureBytes);
    if (!signature)
        return std::nullopt;
    ParsedSignature parsed;
    parsed.hashed = signature->startsWith("ED");
    if (!parsed.hashed && !signature->startsWith("Ed")) {
        why = QStringLiteral("algoritmo desconhecido");
        return std::nullopt;
    }
    // The key id only tells a different key apart, for a clearer reason; the proof is the
    // signature check that follows parsing.
    if (std::memcmp(signature->constData() + 2, key.keyId.data(), key.keyId.size()) != 0) {
        why = QStringLiteral("assinada por outra chave");
        return std::nullopt;
    }
    // Skips algorithm and key id: 74 - 10 leaves the 64 signature bytes.
    parsed.signature = signature->mid(10);

    // The trusted comment and its own signature, over the file's signature and the
    // comment: when the signature file carries them, both must hold.
    const QByteArray trustedPrefix("trusted comment: ");
    if (lines.size() > 2) {
        // Beyond two lines there must be exactly four, so a comment that lost its signature line
        // is refused.
        if (lines.size() != 4 || !lines.at(2).startsWith(trustedPrefix))
            return std::nullopt;
        // This one is a bare signature, with no algorithm or key id before it.
        parsed.globalSignature = Base64(lines.at(3), 64);
        if (!parsed.globalSignature)
            return std::nullopt;
        parsed.trustedComment = lines.at(2).mid(trustedPrefix.size());
    }
    why.clear();
    return parsed;
}

// Checks the trusted comment of a parsed signature; its text into `result`.
bool CommentHolds(const ParsedSignature &parsed, const MinisignPublicKey &key,
                  MinisignResult &result)
{
    if (!parsed.trustedComment)
        return true;
    // The signed message is the 64 signature bytes followed by the comment without its prefix.
    // That ties the comment to this one signature: a comment taken from another release's file
    // does not verify.
    if (!Verifies(*parsed.globalSignature, parsed.signature + *parsed.trustedComment, key)) {
        result.reason = QStringLiteral("comentário adulterado");
        return false;
    }
    result.trustedComment = QString::fromUtf8(*parsed.trustedComment);
    return true;
}

// The signature parsed, once the library that checks it is ready.
std::optional<ParsedSignature> ReadySignature(const QByteArray &signatureText,
                                              const MinisignPublicKey &key, QString &why)
{
    if (!SodiumReady()) {
        why = QStringLiteral("verificação indisponível");
        return std::nullopt;
    }
    return ParseSignature(signatureText, key, why);
}

} // namespace

MinisignResult VerifyMinisignComment(const QByteArray &signatureText, const MinisignPublicKey &key)
{
    QString why;
    const std::optional<ParsedSignature> parsed = ReadySignature(signatureText, key, why);
    if (!parsed)
        return Failure(why);
    MinisignResult result;
    // CommentHolds also fills in the reason or the comment text, so result is complete either way.
    result.ok = CommentHolds(*parsed, key, result);
    return result;
}

MinisignResult VerifyMinisign(const QString &path, const QByteArray &signatureText,
                              const MinisignPublicKey &key)
{
    QString why;
    // Parsed before the file is opened, so an unusable signature costs no file reading.
    const std::optional<ParsedSignature> parsed = ReadySignature(signatureText, key, why);
    if (!parsed)
        return Failure(why);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("cópia ilegível"));
    QByteArray message;
    if (parsed->hashed) {
        const auto hash = FileHash(file);
        if (!hash)
            return Failure(QStringLiteral("cópia ilegível"));
        message = *hash;
    } else {
        // Tested before readAll brings the whole file into memory; the hashed form reads in blocks
        // and needs no limit.
        if (file.size() > unhashedLimit)
            return Failure(QStringLiteral("arquivo grande demais"));
        message = file.readAll();
        // readAll returns whatever it got, so only error() shows that the reading was cut short.
        if (file.error() != QFileDevice::NoError)
            return Failure(QStringLiteral("cópia ilegível"));
    }
    if (!Verifies(parsed->signature, message, key))
        return Failure(QStringLiteral("assinatura inválida"));
    MinisignResult ok;
    // The file's signature holds by now, yet an altered comment still makes the whole result fail.
    ok.ok = CommentHolds(*parsed, key, ok);
    return ok;
}
