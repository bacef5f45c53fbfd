/*
 * Makes signed releases and a throwaway folder tree for update tests. A signer draws a fresh key
 * pair and key id when constructed, then turns content into a four-line signature file that its
 * public key string verifies. The folder class keeps a program folder and a release folder below
 * one temporary root. Installing and publishing both write a script built from a name, and the
 * signer signs those same bytes; static helpers read content, time, mode and inode back.
 */
#include "UpdateFixture.h"
#include "shell/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QVersionNumber>

#include <sodium.h>

#include <cstring>
#include <sys/stat.h>

MinisignSigner::MinisignSigner()
{
    // The result is 1 when the library is already set up, as for a second signer, so only a
    // negative value is a failure.
    if (sodium_init() < 0)
        qFatal("libsodium did not start");
    crypto_sign_keypair(m_public.data(), m_secret.data());
    randombytes_buf(m_keyId.data(), m_keyId.size());
}

QString MinisignSigner::publicKey() const
{
    // Two bytes of algorithm, 8 of key id and 32 of key make 42 bytes, so 56 base64 characters.
    QByteArray raw("Ed");
    raw.append(reinterpret_cast<const char *>(m_keyId.data()), m_keyId.size());
    raw.append(reinterpret_cast<const char *>(m_public.data()), m_public.size());
    return QString::fromLatin1(raw.toBase64());
}

QByteArray MinisignSigner::sign(const QByteArray &content, const QByteArray &trustedComment,
                                bool hashed) const
{
    QByteArray message = content;
    if (hashed) {
        // Resizing detaches the copy, so writing the 64-byte digest into it leaves content intact
        // as the hash's input.
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char *>(message.data()), message.size(),
                           reinterpret_cast<const unsigned char *>(content.constData()),
                           content.size(), nullptr, 0);
    }
    unsigned char signature[64];
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char *>(message.data()), message.size(),
                         m_secret.data());
    QByteArray sigLine(hashed ? "ED" : "Ed");
    sigLine.append(reinterpret_cast<const char *>(m_keyId.data()), m_keyId.size());
    sigLine.append(reinterpret_cast<const char *>(signature), 64);

    // The second signature covers the first one and the trusted comment together, so a comment
    // changed later no longer verifies.
    QByteArray global(reinterpret_cast<const char *>(signature), 64);
    global += trustedComment;
    unsigned char globalSignature[64];
    crypto_sign_detached(globalSignature, nullptr,
                         reinterpret_cast<const unsigned char *>(global.constData()), global.size(),
                         m_secret.data());
    return "untrusted comment: signature from minisign secret key\n" + sigLine.toBase64() +
           "\ntrusted comment: " + trustedComment + '\n' +
           QByteArray(reinterpret_cast<const char *>(globalSignature), 64).toBase64() + '\n';
}

QByteArray MinisignSigner::newerComment()
{
    const QVersionNumber running = QVersionNumber::fromString(ProgramVersion());
    QList<int> parts = running.segments();
    // Nothing carries: 1.9 gives 1.10, which is newer when compared by number. The version must
    // start with a number, or there is no last segment.
    parts.last() += 1;
    return "zimbeta " + QVersionNumber(parts).toString().toLatin1();
}

MinisignSigner MinisignSigner::withKeyIdOf(const MinisignSigner &other) const
{
    // Keeps this signer's key pair and takes only the other's id, so its signatures name the
    // other's key but fail against it.
    MinisignSigner copy = *this;
    copy.m_keyId = other.m_keyId;
    return copy;
}

UpdateFolders::UpdateFolders()
{
    // Others may enter: a test looks at the folders as another user.
    QFile::setPermissions(m_root.path(), QFile::permissions(m_root.path()) | QFile::ReadOther |
                                             QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    m_program = m_root.path() + "/program folder";
    m_release = m_root.path() + "/releases/zimbeta/";
    QDir().mkpath(m_program);
    QDir().mkpath(m_release);
}

QString UpdateFolders::programFile(const QString &prefix) const
{
    return m_program + '/' + prefix + "zimbeta";
}

QByteArray UpdateFolders::build(const QByteArray &name)
{
    return "#!/bin/sh\necho " + name + "\n";
}

void UpdateFolders::writeFile(const QString &path, const QByteArray &content, const QDateTime &time,
                              int mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        qFatal("cannot write %s", qPrintable(path));
    // Closing flushes the content before the time is set; a later write would move the time again.
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    if (time.isValid()) {
        QFile touched(path);
        touched.open(QIODevice::ReadWrite);
        touched.setFileTime(time, QFileDevice::FileModificationTime);
    }
}

QByteArray UpdateFolders::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDateTime UpdateFolders::modified(const QString &path)
{
    return QFileInfo(path).lastModified();
}

int UpdateFolders::mode(const QString &path)
{
    struct stat st;
    // The mask drops the file type bits, so a regular file's 0100750 reads as 0750; -1 means stat
    // failed.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

quint64 UpdateFolders::inode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

void UpdateFolders::installProgram(const QByteArray &name, const QDateTime &time, int mode)
{
    writeFile(programFile(), build(name), time, mode);
}

void UpdateFolders::publish(const QByteArray &name, const QDateTime &time,
                            const MinisignSigner *signer)
{
    writeFile(m_release + "zimbeta", build(name), time, 0644);
    // Without a signer, a signature left by an earlier publish is removed.
    if (signer)
        writeFile(m_release + "zimbeta.minisig", signer->sign(build(name)), QDateTime(), 0644);
    else
        QFile::remove(m_release + "zimbeta.minisig");
}

QStringList UpdateFolders::programEntries() const
{
    // Hidden entries are listed too, so a leftover whose name starts with a dot shows up.
    return QDir(m_program).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
