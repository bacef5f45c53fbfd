#pragma once

// Windows-1252, the code page of files and rich text written by older workstations.

#include <QByteArray>
#include <QString>

QChar Cp1252ToUnicode(unsigned char byte);
QString DecodeWindows1252(const QByteArray &bytes);
