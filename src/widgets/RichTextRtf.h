#pragma once

// Rich text as the note columns keep it (RTF, the form older workstations wrote) in and
// out of a text editor: bold, italic, underline, strike-out, font, size, colour and
// paragraph alignment.

#include <QString>

class QTextDocument;
class QTextEdit;

// Shows a stored note: RTF with its formatting, anything else as plain text.
void LoadRichText(QTextEdit *editor, const QString &stored);
// The document as RTF; an empty document gives the empty text.
QString RichTextToRtf(const QTextDocument *document);
