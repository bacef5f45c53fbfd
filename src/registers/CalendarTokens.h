#pragma once

// The token of a user's subscribed calendar link: 128 random bits from libsodium, shown to
// the user once as 22 URL-safe characters and stored only as its BLAKE2b hash.

#include "data/SharedQuery.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct FeedToken {
    QString text;    // what goes in the link
    QByteArray hash; // what the database keeps
};

// A new token.
FeedToken NewFeedToken();

// The hash of a token as a link carries it; nothing when the text is no token (wrong
// length or characters), so that a malformed link is refused without a statement.
std::optional<QByteArray> FeedTokenHash(const QString &text);

// Equal hashes, compared in constant time.
bool SameFeedTokenHash(const QByteArray &a, const QByteArray &b);

// The user's token becomes `hash` (a previous one stops working).
SqlStatement FeedTokenSaveStatement(int user, const QByteArray &hash);
// The user's link stops working.
SqlStatement FeedTokenRevokeStatement(int user);
// When the user's link was made (a row with the moment, or none).
SqlStatement FeedTokenStateStatement(int user);
// The user a token hash belongs to, and the stored hash.
SqlStatement FeedTokenOwnerStatement(const QByteArray &hash);

// The link of a token: the feed's address (a site setting) with /agenda/<token>.ics.
QString FeedLink(const QString &token);
