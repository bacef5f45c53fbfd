#pragma once

// The workstation's Config.ini: where it lives, and the routines that move values between
// it and the session records. Every access takes one process-wide lock; a write that
// fails throws IniWriteError to the caller. A file that is there but cannot be read throws
// IniReadError, from the reads and from the writes alike: it is never saved over.

#include "IniDocument.h"

#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <optional>

// The program's folder when it is writable by this user and by nobody else, else
// $XDG_CONFIG_HOME/zimbeta/; a path set with SetConfigFilePath (the --config option)
// overrides both.
QString ConfigFilePath();
void SetConfigFilePath(const QString &path); // empty: back to the location rule
// The location rule for a given program folder, without the override.
QString ConfigFilePathFor(const QString &programDir);
// The value of "--config FILE" or "--config=FILE" among the arguments, or empty.
QString ConfigPathFromArguments(const QStringList &arguments);

QRecursiveMutex &ConfigFileLock();

// The key of a per-user entry: the login, escaped where the file could not hold it as it
// is, followed by the suffix ("JOAO_Agenda").
QString PerUserKey(const QString &login, const QString &suffix);

void LerDadosINI();
void GravDadosINI();
// Reads only the entries kept per login (Recentes and Filtro) of vgUserLogado.UserLogin,
// absent ones as their defaults. A login calls it before its first save: that save writes
// the per-user entries unconditionally, and without this it would write the previous
// user's values, still in memory, over the new user's own.
void ReadPerUserSettings();
// A save killed between writing QSaveFile's temporary ("Config.ini.XXXXXX") and renaming
// it leaves the temporary behind, auto-login token included. Called once at start, this
// removes such leftovers: regular files of the current user, of that name pattern beside
// the Config.ini in use, untouched for StaleTemporaryAgeSeconds, so that the save of another
// instance running now is left alone.
void RemoveStaleConfigTemporaries();
inline constexpr int StaleTemporaryAgeSeconds = 30;
// One entry of the file as it stands (nothing when it has none), and a few entries of one
// section written at once, every other line kept.
std::optional<QString> ReadConfigValue(const QString &section, const QString &key);
void WriteConfigValues(const QString &section, const QList<QPair<QString, QString>> &values);
// Marks the dashboard as online; written by the pulse worker on every pass.
void GravaDashBoardOnline();

// The hint written once under DataLink for people who edit the file by hand.
extern const char *const PostgresExemplosHint;
