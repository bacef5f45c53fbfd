#pragma once

// A report's layout: the page and its bands (title, group header, detail, group footer,
// summary, page footer), each a strip of a fixed height holding texts, lines and the
// logo at positions in millimetres. Templates are plain text files; the built-in ones
// are compiled in from the same format, and the README describes it.

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

enum class BandKind { Title, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

enum class ElementAlign { Left, Center, Right };

// A colour as 0xRRGGBB; none means no fill.
using ReportColor = std::optional<quint32>;

struct ReportElement {
    enum class Kind { Text, Line, Logo };
    Kind kind = Kind::Text;
    QRectF rect; // millimetres from the band's top-left corner
    // The text with its expressions in square brackets: a field name, Now, Page, Pages,
    // Count (rows of the group in a group footer, of the report elsewhere) or
    // Sum(field) (over the same rows).
    QString text;
    ElementAlign align = ElementAlign::Left;
    double size = 9; // points
    bool bold = false;
    bool italic = false;
    // A detail text that goes on over as many lines as its value needs, the row growing
    // to hold them, rather than being cut at the end of its one line.
    bool wrap = false;
    // A wrapping text whose own line breaks start new lines (set by reports built in
    // code; the template files have no word for it). Otherwise runs of blanks and line
    // breaks read as one blank.
    bool keepLineBreaks = false;
    quint32 color = 0x000000;
    ReportColor fill;
};

struct ReportBand {
    BandKind kind = BandKind::Detail;
    double height = 5;  // millimetres
    QString groupField; // group header and footer: the field whose changes start a group
    // Group header: each group starts on a page of its own (set by reports built in code;
    // the template files have no word for it).
    bool newPage = false;
    ReportColor fill;
    QList<ReportElement> elements;
};

struct ReportTemplate {
    QString title;
    bool landscape = false;
    double margin = 10; // millimetres, every side
    QList<ReportBand> bands;
    // The columns of a CSV export; when empty, the group's field and then the detail's.
    QStringList csvFields;
    // The header of each of those columns, as the report names it to its readers; an
    // empty one leaves the field's own name.
    QStringList csvCaptions;

    const ReportBand *band(BandKind kind) const;
    // The fields named anywhere in the template, in order of appearance.
    QStringList fieldsUsed() const;
    // The page's width and height in millimetres (A4).
    double pageWidth() const { return landscape ? 297 : 210; }
    double pageHeight() const { return landscape ? 210 : 297; }
    double bodyWidth() const { return pageWidth() - 2 * margin; }
    double bodyHeight() const { return pageHeight() - 2 * margin; }
};

// Bounds on the work a template may ask for. The detail band is drawn for every row (a
// year's data runs to hundreds of thousands) and each expression is worked out wherever
// its band stands, so a template may otherwise keep a report busy for hours. The
// built-in templates use at most 21 elements in a band, 22 expressions and texts of 60
// characters; a band filled with texts from edge to edge stays within the limits too.
inline constexpr int MaxElementsPerBand = 100;
// The bracketed expressions of every text, and the columns of the csv line.
inline constexpr int MaxExpressionsPerTemplate = 500;
inline constexpr int MaxTextLength = 1000; // characters of one text, brackets included

// Reads a template; on failure returns nothing and says why in `error` ("linha 12: ...").
std::optional<ReportTemplate> ParseReportTemplate(const QString &text, QString *error);

// Checks that every field the template names exists among `fields` (in any case), and
// that its bands make sense together; says why not in `error`.
bool CheckReportTemplate(const ReportTemplate &tpl, const QStringList &fields, QString *error);

// A value as an element shows it: blanks and line breaks run together into one blank, or,
// for an element that keeps its line breaks, each line so and the lines kept.
QString ElementValueText(const ReportElement &element, const QString &value);

// The parts of a text, in order: literal runs and the bracketed expressions, read.
struct TextPart {
    enum class Kind { Literal, Field, Now, Page, Pages, Count, Sum };
    Kind kind = Kind::Literal;
    QString text; // the literal, or the field a Field or Sum reads
    bool readsField() const { return kind == Kind::Field || kind == Kind::Sum; }
};
QList<TextPart> SplitTemplateText(const QString &text);

// The built-in templates, in the template format.
QString BuiltInComercialTemplate();
QString BuiltInTreinamentoTemplate();
