#pragma once

// A program folder and a release folder in a scratch directory, with builds that are
// small shell scripts (so that "running the new build" can be seen), and a signer that
// writes signatures in the minisign format with a key pair made by libsodium.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <array>

class MinisignSigner {
public:
    MinisignSigner();
    // The base64 line of the public key, as a site puts it in its settings.
    QString publicKey() const;
    // A signature file for the content. hashed: the BLAKE2b-512 of the content is signed
    // (what minisign does by default); otherwise the content itself.
    QByteArray sign(const QByteArray &content, const QByteArray &trustedComment = newerComment(),
                    bool hashed = true) const;
    // The trusted comment of a release one version after this build's ("zimbeta 0.2" after
    // 0.1), which every check of this build installs.
    static QByteArray newerComment();
    // A signer whose key id is this one's but whose key is not.
    MinisignSigner withKeyIdOf(const MinisignSigner &other) const;

private:
    std::array<unsigned char, 8> m_keyId{};
    std::array<unsigned char, 32> m_public{};
    std::array<unsigned char, 64> m_secret{};
};

class UpdateFolders {
public:
    UpdateFolders();
    QString program() const { return m_program; }
    QString release() const { return m_release; }
    QString programFile(const QString &prefix = QString()) const;

    // A build that prints its name and ends.
    static QByteArray build(const QByteArray &name);
    static void writeFile(const QString &path, const QByteArray &content, const QDateTime &time,
                          int mode = 0755);
    static QByteArray read(const QString &path);
    static QDateTime modified(const QString &path);
    static int mode(const QString &path);
    static quint64 inode(const QString &path);

    // The program folder holds `name` from `time`; the release folder, `name` signed
    // by signer (no signature when signer is null) from `time`.
    void installProgram(const QByteArray &name, const QDateTime &time, int mode = 0750);
    void publish(const QByteArray &name, const QDateTime &time, const MinisignSigner *signer);
    // The program folder's entries, sorted.
    QStringList programEntries() const;

private:
    QTemporaryDir m_root;
    QString m_program, m_release;
};
