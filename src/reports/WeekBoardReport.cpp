/*
 * Turns a week's board content into a report document. WeekBoardDocument makes one data row per
 * person, each day's cells filled by WeekBoardCardLine, and adds the texts that do not vary by row
 * as constants. weekTemplate supplies the layout, whose bracketed names must match those fields
 * and constants. The two meet only in the ReportDocument, so renaming a field on one side means
 * renaming it on the other.
 */
#include "WeekBoardReport.h"

#include <array>

namespace {

// Saturday and Sunday columns are this fraction of a weekday column's width.
constexpr double NameWidthMm = 37;
constexpr double WeekendShare = 0.55;

// The value is template text, so square brackets in it are read as expressions. The element does
// not wrap unless the caller sets that afterwards.
ReportElement text(const QRectF &rect, const QString &value, double size, bool bold = false,
                   quint32 colour = 0x000000, ElementAlign align = ElementAlign::Left)
{
    ReportElement e;
    e.rect = rect;
    e.text = value;
    e.size = size;
    e.bold = bold;
    e.color = colour;
    e.align = align;
    return e;
}

ReportTemplate weekTemplate()
{
    ReportTemplate t;
    t.title = QStringLiteral("Quadro da Semana");
    t.landscape = true;
    t.margin = 10;
    const double body = t.bodyWidth();
    // The width left after the names is shared among five weekdays and two narrower weekend days.
    // With a body of 277 mm, 240 / 6.1 gives about 39.3 mm a weekday and 21.6 mm a weekend day.
    const double unit = (body - NameWidthMm) / (5 + 2 * WeekendShare);
    // Left edges of the seven days plus the right edge of the last, so that column d always runs
    // from left[d] to left[d + 1].
    std::array<double, 8> left{};
    left[0] = NameWidthMm;
    for (int d = 0; d < 7; ++d)
        left[d + 1] = left[d] + (d < 5 ? unit : unit * WeekendShare);

    ReportBand header;
    header.kind = BandKind::GroupHeader;
    // The group field holds the page number worked out in WeekBoardDocument; with newPage set,
    // each change of it starts a sheet and repeats this header.
    header.groupField = QStringLiteral("pagina");
    header.newPage = true;
    header.height = 18;
    header.elements << text(QRectF(0, 0, 190, 7), QStringLiteral("Quadro da Semana   [semana]"), 13,
                            true, 0x0027AE)
                    << text(QRectF(150, 1, body - 150, 5), QStringLiteral("[filtro]"), 8, false,
                            0x404040, ElementAlign::Right);
    ReportElement caption =
        text(QRectF(0, 10, NameWidthMm, 6), QStringLiteral(" Equipe"), 8, true, 0xFFFFFF);
    caption.fill = 0x0E75C9;
    header.elements << caption;
    for (int d = 0; d < 7; ++d) {
        ReportElement c =
            text(QRectF(left[d], 10, left[d + 1] - left[d], 6), QStringLiteral("[c%1]").arg(d), 8,
                 true, 0xFFFFFF, ElementAlign::Center);
        c.fill = d % 2 ? 0x1565B0 : 0x0E75C9;
        header.elements << c;
    }
    t.bands << header;

    ReportBand detail;
    detail.kind = BandKind::Detail;
    detail.height = 6;
    ReportElement rule;
    rule.kind = ReportElement::Kind::Line;
    rule.rect = QRectF(0, 0, body, 0.2);
    rule.color = 0xB0BCC8;
    detail.elements << rule;
    ReportElement name =
        text(QRectF(0.5, 0.8, NameWidthMm - 1, 5), QStringLiteral("[nome]"), 8, true, 0x0027AE);
    // Both flags are needed: wrap lets the row grow, and keepLineBreaks puts the login on its own
    // line under the name instead of running them together.
    name.wrap = true;
    name.keepLineBreaks = true;
    detail.elements << name;
    for (int d = 0; d < 7; ++d) {
        // The text is inset 0.6 mm on each side, hence the 1.2 mm off the width, to keep
        // neighbouring days apart.
        ReportElement e = text(QRectF(left[d] + 0.6, 0.8, left[d + 1] - left[d] - 1.2, 5),
                               QStringLiteral("[d%1]").arg(d), 6);
        e.wrap = true;
        e.keepLineBreaks = true;
        detail.elements << e;
    }
    t.bands << detail;

    ReportBand footer;
    footer.kind = BandKind::PageFooter;
    footer.height = 6;
    footer.elements << text(QRectF(0, 1, 150, 4), QStringLiteral("Impresso em [Now]"), 7, false,
                            0x404040)
                    << text(QRectF(body - 60, 1, 60, 4), QStringLiteral("Página [Page] de [Pages]"),
                            7, false, 0x404040, ElementAlign::Right);
    t.bands << footer;
    return t;
}

} // namespace

// Builds for example "09:00-10:30 Client - description (concluído)"; the end time and the
// description drop out when absent. At most one state is appended.
QString WeekBoardCardLine(const WeekCard &card, const QDateTime &now)
{
    QString line = card.start.toString(QStringLiteral("HH:mm"));
    if (card.end.isValid())
        line += u'-' + card.end.toString(QStringLiteral("HH:mm"));
    line += u' ' + card.client;
    if (!card.description.isEmpty())
        line += QStringLiteral(" - ") + card.description;
    // The order decides which state shows: the codes 5 and 2 come before the visit and lateness
    // tests, so a cancelled card is not also called late.
    if (card.st == u'5')
        line += QStringLiteral(" (cancelado)");
    else if (card.st == u'2')
        line += QStringLiteral(" (concluído)");
    else if (card.inVisit())
        line += QStringLiteral(" (em visita)");
    else if (card.late(now))
        line += QStringLiteral(" (atrasado)");
    return line;
}

ReportDocument WeekBoardDocument(const WeekBoardContent &content, const QString &filterText,
                                 const QDateTime &now, const TextHeightMeasure &measure)
{
    // The same clock reading relabelled as UTC, without conversion: 14:30 stays 14:30. Only the
    // lateness test uses it; the document gets the original time.
    const QDateTime plainNow(now.date(), now.time(), Qt::UTC);
    ReportRows rows;
    // The order here is the order of the values in each row: page, name, then d0 to d6 at
    // positions 2 to 8.
    QList<FieldDef> fields{{QStringLiteral("pagina"), FieldType::Integer},
                           {QStringLiteral("nome"), FieldType::Text}};
    for (int d = 0; d < 7; ++d)
        fields << FieldDef{QStringLiteral("d%1").arg(d), FieldType::Text};
    rows.setFields(fields);
    for (int r = 0; r < content.rows.size(); ++r) {
        const WeekRow &row = content.rows.at(r);
        std::array<QByteArray, 9> values;
        // Integer division puts rows 0 to 11 on page 0 and row 12 on page 1.
        values[0] = QByteArray::number(r / WeekBoardPeoplePerPage);
        values[1] = (row.name + u'\n' + row.login).toUtf8();
        for (int d = 0; d < 7; ++d) {
            QStringList lines;
            for (const WeekCard &c : row.days.at(d))
                lines << WeekBoardCardLine(c, plainNow);
            values[d + 2] = lines.join(u'\n').toUtf8();
        }
        std::array<const char *, 9> pointers{};
        std::array<int, 9> lengths{};
        // The pointers borrow the buffers in values, which must stay unchanged until appendRow
        // returns. Lengths count UTF-8 bytes, not characters.
        for (size_t i = 0; i < values.size(); ++i) {
            pointers[i] = values[i].constData();
            lengths[i] = int(values[i].size());
        }
        rows.appendRow(pointers.data(), lengths.data(), int(values.size()));
    }
    ReportData data(std::move(rows));
    data.addConstant(QStringLiteral("semana"),
                     QStringLiteral("%1 a %2").arg(
                         content.monday.toString(QStringLiteral("dd/MM/yyyy")),
                         content.monday.addDays(6).toString(QStringLiteral("dd/MM/yyyy"))));
    // The filter goes in as a value rather than as template text, where its own square brackets
    // would be taken for expressions.
    data.addConstant(QStringLiteral("filtro"), filterText);
    for (int d = 0; d < 7; ++d)
        data.addConstant(QStringLiteral("c%1").arg(d), WeekDayCaption(content.monday.addDays(d)));
    return ReportDocument(weekTemplate(), std::move(data), now, measure);
}
