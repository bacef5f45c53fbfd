/*
 * Makes, reads back and stores the tokens of calendar links. NewFeedToken gives the text for
 * FeedLink and the hash for FeedTokenSaveStatement; a token that comes back goes through
 * FeedTokenHash, whose result FeedTokenOwnerStatement looks up. The statements are only built
 * here, for the caller to run, and they carry the hash, never the token.
 */
#include "CalendarTokens.h"

#include "foundation/SiteSettings.h"

#include <sodium.h>

#include <stdexcept>

namespace {

constexpr size_t tokenBytes = 16; // 128 bits
constexpr size_t hashBytes = crypto_generichash_BYTES;
// sodium_base64_ENCODED_LEN counts the final NUL.
constexpr size_t tokenChars =
    sodium_base64_ENCODED_LEN(tokenBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING) - 1;

void ensureSodium()
{
    // Runs once, at the first call. sodium_init gives 1 when the library was already started, so
    // only a negative result is a failure, and that result is kept for the rest of the run.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not start");
}

QByteArray hashOf(const unsigned char *token)
{
    QByteArray hash(int(hashBytes), '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), hashBytes, token, tokenBytes,
                       nullptr, 0);
    return hash;
}

// bytea as a bound parameter in the server's hex form.
QString byteaText(const QByteArray &bytes)
{
    // A 32-byte hash becomes \x and 64 hex digits, which the ::bytea casts in the statements turn
    // back into bytes.
    return QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex());
}

} // namespace

FeedToken NewFeedToken()
{
    ensureSodium();
    unsigned char token[tokenBytes];
    randombytes_buf(token, sizeof token);
    // 16 bytes are 128 bits, at 6 bits a character 22 characters; the extra place is for the NUL,
    // which the QString leaves out.
    char text[tokenChars + 1];
    sodium_bin2base64(text, sizeof text, token, sizeof token,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    FeedToken t{QString::fromLatin1(text, int(tokenChars)), hashOf(token)};
    sodium_memzero(token, sizeof token);
    return t;
}

std::optional<QByteArray> FeedTokenHash(const QString &text)
{
    if (text.size() != qsizetype(tokenChars))
        return std::nullopt;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
              c == u'-' || c == u'_'))
            return std::nullopt;
    ensureSodium();
    const QByteArray latin = text.toLatin1();
    unsigned char token[tokenBytes];
    size_t length = 0;
    const char *end = nullptr;
    // 22 characters hold 132 bits, and the decoder refuses text whose 4 spare bits are not zero.
    // The last character can thus only be A, Q, g or w, and a token has just one accepted
    // spelling.
    if (sodium_base642bin(token, sizeof token, latin.constData(), size_t(latin.size()), nullptr,
                          &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        length != tokenBytes || end != latin.constData() + latin.size())
        return std::nullopt;
    const QByteArray hash = hashOf(token);
    sodium_memzero(token, sizeof token);
    return hash;
}

bool SameFeedTokenHash(const QByteArray &a, const QByteArray &b)
{
    // The sizes are tested first because sodium_memcmp reads hashBytes from both sides. Two empty
    // arrays therefore count as different.
    return a.size() == qsizetype(hashBytes) && b.size() == qsizetype(hashBytes) &&
           sodium_memcmp(a.constData(), b.constData(), hashBytes) == 0;
}

SqlStatement FeedTokenSaveStatement(int user, const QByteArray &hash)
{
    // ON CONFLICT needs a unique index on tok_habilidade, which also keeps one row a user.
    // Replacing a token renews tok_criado as well.
    return {QStringLiteral("INSERT INTO calendario_tokens (tok_habilidade, tok_hash) "
                           "VALUES ($1::integer, $2::bytea) ON CONFLICT (tok_habilidade) DO UPDATE "
                           "SET tok_hash = EXCLUDED.tok_hash, tok_criado = now()"),
            {QString::number(user), byteaText(hash)}};
}

SqlStatement FeedTokenRevokeStatement(int user)
{
    return {QStringLiteral("DELETE FROM calendario_tokens WHERE tok_habilidade = $1::integer"),
            {QString::number(user)}};
}

SqlStatement FeedTokenStateStatement(int user)
{
    return {QStringLiteral("SELECT to_char(tok_criado, 'DD/MM/YYYY HH24:MI') FROM "
                           "calendario_tokens WHERE tok_habilidade = $1::integer"),
            {QString::number(user)}};
}

SqlStatement FeedTokenOwnerStatement(const QByteArray &hash)
{
    return {QStringLiteral("SELECT tok_habilidade, tok_hash FROM calendario_tokens "
                           "WHERE tok_hash = $1::bytea"),
            {byteaText(hash)}};
}

QString FeedLink(const QString &token)
{
    QString base = SiteSettings::current().calendarFeedUrl;
    // Leaves exactly one slash before "agenda", however many the setting ends in.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/agenda/") + token + QStringLiteral(".ics");
}
