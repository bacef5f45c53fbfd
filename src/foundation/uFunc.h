#pragma once

// Small text, number and date routines that the whole program shares. Each is a free
// function without state of its own; none of the validators throws.

#include "uGlobalVars.h"

#include <QString>

// Removes every character at or below the blank (U+0020) from both ends.
QString Trim(const QString &text);
// The number written by count decimal digits of the text from position at (the text holds
// them); false when one of them is not a digit.
bool ReadDigits(const QString &text, qsizetype at, qsizetype count, int &out);

// The length of the text in characters as the server counts them (code points).
int CharacterCount(const QString &text);
// At most `characters` characters of the text (as the server counts them), cut where a
// character ends: never half an emoji nor a letter without its accent.
QString CutText(const QString &text, int characters);

// Reads a signed 32-bit integer: optional sign, decimal digits, or hexadecimal digits
// after "$", "x" or "0x". Blanks around are allowed.
bool TryStrToInt(const QString &text, int &value);

bool IsInteger(const QString &Texto);
bool IsData(const QString &vpDataTexto);
bool IsDataTime(const QString &vpDataTexto);

QString MaskTEL(const QString &vpTel);
QString MaskCNPJCPF(const QString &vpStr);
QString StrToVrSQL(const QString &vpString);
QString PegaID(const QString &vpTexto);
int ContaPalavra(const QString &ASeparador, const QString &ALinha);
QString Buscar_Trocar(const QString &Texto, const QString &Buscar, const QString &Trocar);
int ContaCaracter(const QString &Texto, const QString &caracter);
QString StrToNumeros(const QString &vpString);
QString LimpaSql(const QString &vpSql);
QString LimpaPonto(const QString &Texto);
QString LimpaAspas(const QString &vpTexto);
QString StrToNoAcento(const QString &Texto);
int HoraToMinutos(TDateTime Hora);
QString AbreviaMinutos(int Min);
QString MD5(const QString &S);
QString fcMaq_Nome();
QString RichtToStr(const QString &Texto);

// Gives the memory freed so far back to the system, where the allocator keeps it for the
// process otherwise (after a window that read many rows has gone).
void ReleaseFreeMemory();
