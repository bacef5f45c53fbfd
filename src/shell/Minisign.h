#pragma once

// Verification of a file against a detached signature in the minisign format, the one
// the stock `minisign` tool writes (Ed25519; the file itself or its BLAKE2b-512 hash is
// signed). A release is signed with
//
//   minisign -S -s zimbeta.key -m zimbeta -t "zimbeta 0.2.0"
//
// and the site's public key (the base64 line of zimbeta.pub) is the setting PublicKey.

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};
};

// The key from its base64 line, or from the whole text of a public key file (its
// "untrusted comment:" line is skipped). Empty when it is no Ed25519 minisign key.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(const QString &text);

struct MinisignResult {
    bool ok = false;
    QString reason;         // why it failed, in a few Portuguese words for the status line
    QString trustedComment; // when the signature carries one (it was checked)
};

// Verifies the file at path against the text of its .minisig file. The trusted comment,
// when present, is checked as well: a signature whose comment was edited fails.
MinisignResult VerifyMinisign(const QString &path, const QByteArray &signatureText,
                              const MinisignPublicKey &key);

// Checks only the trusted comment, against the signature of the comment the file carries,
// without the signed file: what the comment says (a release's version) can then be
// trusted before the file is fetched. A signature without a trusted comment passes with
// an empty one. VerifyMinisign checks the comment again with the file.
MinisignResult VerifyMinisignComment(const QByteArray &signatureText, const MinisignPublicKey &key);

// Key id as minisign prints it (16 upper-case hex digits, most significant byte first).
QString MinisignKeyIdText(const std::array<unsigned char, 8> &keyId);
