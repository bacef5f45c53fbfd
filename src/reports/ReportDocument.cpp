/*
 * Turns a template and its data into pages of placed bands, and supplies the text each element
 * shows. The constructor runs three steps that build on one another: compile resolves field names
 * to indexes, groupRows cuts the rows into runs, and layOut places the bands. A placed item holds
 * a band kind, an index and a position but no text; textOf produces that on request from the
 * compiled parts and the rows the item covers. forEachBand walks the same groups without the page
 * layout, and the csv methods work from field names.
 */
#include "ReportDocument.h"

namespace {
// An absent band counts as height 0, so sums need no special case. Presence is still asked
// separately in layOut, because a band that exists may be 0 high too.
double HeightOf(const ReportTemplate &tpl, BandKind kind)
{
    const ReportBand *b = tpl.band(kind);
    return b ? b->height : 0.0;
}
} // namespace

ReportDocument::ReportDocument(ReportTemplate tpl, ReportData data, const QDateTime &now,
                               const TextHeightMeasure &measure)
    : m_tpl(std::move(tpl))
    , m_data(std::move(data))
    , m_now(now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")))
{
    // The order matters: layOut measures wrapped text, which needs the compiled parts, and walks
    // the groups made by groupRows.
    compile();
    groupRows();
    layOut(measure);
}

double ReportDocument::rowHeight(qsizetype row, const TextHeightMeasure &measure,
                                 double limit) const
{
    const ReportBand *band = m_tpl.band(BandKind::Detail);
    if (!band)
        return 0.0;
    double height = band->height;
    // Without a measure no text can be sized, so each row gets the height drawn in the template.
    if (!measure)
        return height;
    // The row has no place yet, but elementText needs only the kind and the row index from an
    // item. Page 0 leaves any page number out of the measured text.
    const Item item{BandKind::Detail, quint32(row), 0, 0};
    for (int i = 0; i < band->elements.size(); ++i) {
        const ReportElement &e = band->elements.at(i);
        if (!e.wrap)
            continue;
        const double text = measure(e, ElementValueText(e, elementText(*band, i, item, 0)));
        // Keeps the gap the template has below the element. In a band 20 high with an element from
        // 2 to 16, a text 30 high gives 2 + 30 + 4 = 36, while a short text gives 2 + 14 + 4 = 20,
        // the band's own height. The element that needs most decides.
        height = qMax(height, e.rect.top() + qMax(text, e.rect.height()) +
                                  (band->height - e.rect.bottom()));
    }
    // A row never outgrows a page: what would not fit is cut there.
    return qMin(height, qMax(band->height, limit));
}

void ReportDocument::compile()
{
    for (const ReportBand &band : m_tpl.bands) {
        std::vector<CompiledText> &texts = m_texts[int(band.kind)];
        for (const ReportElement &e : band.elements) {
            CompiledText compiled;
            for (const TextPart &p : SplitTemplateText(e.text)) {
                // Names are resolved once here, so that textOf does no lookup by name for each
                // row. A part that reads no field carries -1.
                compiled.push_back(
                    {p.kind, p.text, p.readsField() ? m_data.fieldIndex(p.text) : -1});
            }
            // Added even when the element has no parts, because textOf finds a text by the
            // element's position in its band.
            texts.push_back(std::move(compiled));
        }
    }
}

void ReportDocument::groupRows()
{
    const qsizetype rows = m_data.rowCount();
    const ReportBand *header = m_tpl.band(BandKind::GroupHeader);
    const ReportBand *footer = m_tpl.band(BandKind::GroupFooter);
    // When both bands exist the header's field decides, even if it is empty and the footer's is
    // not.
    const QString field = header ? header->groupField : footer ? footer->groupField : QString();
    // Without rows there are no groups, so the layout holds at most the title and the summary.
    if (rows == 0)
        return;
    // A column is preferred because its raw values can be compared without converting them; a
    // calculated field has to be computed for both rows of each comparison.
    const int column = field.isEmpty() ? -1 : m_data.rows().fieldIndex(field);
    const int calculated = field.isEmpty() || column >= 0 ? -1 : m_data.fieldIndex(field);
    if (column < 0 && calculated < 0) {
        // With no usable group field the whole report is one group, so the layout needs no
        // separate path for it.
        m_groups.push_back({0, rows});
        return;
    }
    qsizetype first = 0;
    // Runs one past the last row so that the same branch closes the last group; `row == rows` is
    // tested first and keeps that row from being read. Values A, A, B give the groups {0, 2} and
    // {2, 1}. Equal values that are not adjacent form separate groups.
    for (qsizetype row = 1; row <= rows; ++row) {
        const bool change =
            row == rows ||
            (column >= 0 ? m_data.rows().raw(row, column) != m_data.rows().raw(row - 1, column)
                         : m_data.value(row, calculated) != m_data.value(row - 1, calculated));
        if (change) {
            m_groups.push_back({first, row - first});
            first = row;
        }
    }
}

void ReportDocument::layOut(const TextHeightMeasure &measure)
{
    // The page footer is never placed as an item; its height is only held back here from what the
    // other bands may fill.
    const double available = m_tpl.bodyHeight() - HeightOf(m_tpl, BandKind::PageFooter);
    const double title = HeightOf(m_tpl, BandKind::Title);
    const double header = HeightOf(m_tpl, BandKind::GroupHeader);
    const double footer = HeightOf(m_tpl, BandKind::GroupFooter);
    const double summary = HeightOf(m_tpl, BandKind::Summary);
    const bool hasHeader = m_tpl.band(BandKind::GroupHeader);
    const bool hasFooter = m_tpl.band(BandKind::GroupFooter);

    double y = 0;
    const auto newPage = [&] {
        // Stores the index of the page's first item; the page ends where the next one starts,
        // which is how pageItems reads it.
        m_pageStarts.push_back(quint32(m_items.size()));
        y = 0;
    };
    const auto place = [&](BandKind kind, qsizetype index, double height) {
        m_items.push_back({kind, quint32(index), float(y), float(height)});
        y += height;
    };
    // The small margin absorbs rounding in the running sum, so that bands which exactly fill a
    // page are not pushed to the next.
    const auto fits = [&](double height) { return y + height <= available + 1e-6; };

    // One item per row, two per group, and the title and summary. Headers repeated on later pages
    // are not counted, so the vector may still grow.
    m_items.reserve(size_t(m_data.rowCount() + 2 * qsizetype(m_groups.size()) + 2));
    // Opened even for a report with no rows, so m_pageStarts.back() is valid in the code below.
    newPage();
    if (m_tpl.band(BandKind::Title))
        place(BandKind::Title, 0, title);
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const Group &group = m_groups[g];
        const qsizetype last = group.first + group.count - 1;
        // What must stand on the same page as a row: a group's last row keeps its footer
        // with it, and the report's last row the summary as well, so that neither a total
        // nor the summary ever opens a page alone.
        double tail = hasFooter ? footer : 0.0;
        if (g + 1 == m_groups.size() && m_tpl.band(BandKind::Summary))
            tail += summary;
        // The most a row may take: a page that also carries the group's header.
        const double tallest = available - header;
        double height = rowHeight(group.first, measure, tallest);
        // Reads `height` by reference, so that must hold the asked row's height at the time of the
        // call. With a row of 10, a footer of 5 and a summary of 20, the report's last row needs
        // 35 and the row before it in the same group 10.
        const auto needs = [&](qsizetype row) { return height + (row == last ? tail : 0.0); };
        // A group header is never left alone at the foot of a page.
        const bool ownPage = hasHeader && m_tpl.band(BandKind::GroupHeader)->newPage &&
                             m_items.size() != m_pageStarts.back();
        // ownPage is false while the page is empty, so a header that asks for a new page does not
        // skip one it could open itself.
        if (ownPage || !fits(header + needs(group.first)))
            newPage();
        if (hasHeader)
            place(BandKind::GroupHeader, qsizetype(g), header);
        for (qsizetype row = group.first; row <= last; ++row) {
            // The first row was already measured for the header's test above.
            if (row > group.first)
                height = rowHeight(row, measure, tallest);
            // A row that opens a page goes there whatever follows it: the band is as
            // tall as a page gets.
            const bool pageTop = m_items.size() == m_pageStarts.back() ||
                                 (m_items.back().kind == BandKind::GroupHeader &&
                                  m_items.size() == m_pageStarts.back() + 1);
            // Without the pageTop test, a row whose footer or summary does not fit below it would
            // move on and leave a page with nothing but a header.
            if (!pageTop && !fits(needs(row))) {
                newPage();
                // The group's header again, so that a page never starts with rows of an
                // unnamed client.
                if (hasHeader)
                    place(BandKind::GroupHeader, qsizetype(g), header);
            }
            place(BandKind::Detail, row, height);
        }
        if (hasFooter) {
            // Tested again because a row placed at the top of a page may have left no room for the
            // footer.
            if (!fits(footer))
                newPage();
            place(BandKind::GroupFooter, qsizetype(g), footer);
        }
    }
    if (m_tpl.band(BandKind::Summary)) {
        // With no rows, no last row has reserved room for the summary, so it needs its own test.
        if (!fits(summary))
            newPage();
        place(BandKind::Summary, 0, summary);
    }
}

std::span<const ReportDocument::Item> ReportDocument::pageItems(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const size_t begin = m_pageStarts[size_t(page)];
    // The last page has no following start and runs to the end of the items. The span returned
    // points into m_items and owns nothing.
    const size_t end = page + 1 < pageCount() ? m_pageStarts[size_t(page) + 1] : m_items.size();
    return std::span<const Item>(m_items.data() + begin, end - begin);
}

void ReportDocument::scopeOf(const Item &item, qsizetype &row, qsizetype &first,
                             qsizetype &count) const
{
    // The defaults are the first row and the whole report, which is what a title uses. A detail
    // item changes only the row, so a sum or count inside a detail band still covers the whole
    // report.
    first = 0;
    count = m_data.rowCount();
    row = 0;
    switch (item.kind) {
    case BandKind::GroupHeader:
    case BandKind::GroupFooter:
        if (item.index < m_groups.size()) {
            const Group &g = m_groups[item.index];
            first = g.first;
            count = g.count;
            // A header shows the fields of its group's first row and a footer those of the last:
            // for a group {2, 3}, rows 2 and 4.
            row = item.kind == BandKind::GroupHeader ? g.first : g.first + g.count - 1;
        }
        break;
    case BandKind::Detail:
        row = item.index;
        break;
    case BandKind::Summary:
        row = count - 1;
        break;
    default:
        break;
    }
}

QString ReportDocument::elementText(const ReportBand &band, int element, const Item &item,
                                    int page) const
{
    return textOf(band, element, item, page, nullptr);
}

QString ReportDocument::elementText(const ReportBand &band, int element, const Item &item,
                                    QStringView pageMark, QStringView pagesMark) const
{
    // The order must match textOf, which reads entry 0 as the page and entry 1 as the number of
    // pages. The page passed on is 0, as the marks take its place.
    const QStringView marks[] = {pageMark, pagesMark};
    return textOf(band, element, item, 0, marks);
}

QString ReportDocument::textOf(const ReportBand &band, int element, const Item &item, int page,
                               const QStringView *marks) const
{
    const std::vector<CompiledText> &texts = m_texts[int(band.kind)];
    if (element < 0 || size_t(element) >= texts.size())
        return {};
    qsizetype row, first, count;
    scopeOf(item, row, first, count);
    QString out;
    for (const Part &part : texts[size_t(element)]) {
        switch (part.kind) {
        case TextPart::Kind::Literal:
            out += part.literal;
            break;
        case TextPart::Kind::Field:
            out += m_data.value(row, part.field);
            break;
        case TextPart::Kind::Now:
            out += m_now;
            break;
        case TextPart::Kind::Page:
            // Marks go out as given, in place of a number. Without them, page 0 means that no page
            // is known: the number is left out and the text around it stays.
            if (marks)
                out += marks[0];
            else if (page > 0)
                out += QString::number(page);
            break;
        case TextPart::Kind::Pages:
            if (marks)
                out += marks[1];
            else if (page > 0)
                out += QString::number(pageCount());
            break;
        case TextPart::Kind::Count:
            out += QString::number(count);
            break;
        case TextPart::Kind::Sum:
            // A sum over the whole report may stand on every page (a title or page
            // footer): it is worked out once.
            if (first == 0 && count == m_data.rowCount()) {
                // Keyed by field index. A single group that covers all rows has the same scope and
                // shares the entry. The cache is filled inside a const method without a lock, so
                // calls on one document should not overlap between threads.
                auto cached = m_reportSums.find(part.field);
                if (cached == m_reportSums.end())
                    cached = m_reportSums.insert(part.field, m_data.sumText(part.field, 0, count));
                out += *cached;
            } else {
                out += m_data.sumText(part.field, first, count);
            }
            break;
        }
    }
    return out;
}

void ReportDocument::forEachBand(
    const std::function<void(const ReportBand &, const Item &)> &visit) const
{
    // Each group's header is visited once, since there are no page breaks to repeat it after, and
    // the page footer is not visited at all. The items carry position 0 and the template's height,
    // not the height of wrapped text.
    const ReportBand *title = m_tpl.band(BandKind::Title);
    const ReportBand *header = m_tpl.band(BandKind::GroupHeader);
    const ReportBand *detail = m_tpl.band(BandKind::Detail);
    const ReportBand *footer = m_tpl.band(BandKind::GroupFooter);
    const ReportBand *summary = m_tpl.band(BandKind::Summary);
    if (title)
        visit(*title, {BandKind::Title, 0, 0, float(title->height)});
    for (size_t g = 0; g < m_groups.size(); ++g) {
        if (header)
            visit(*header, {BandKind::GroupHeader, quint32(g), 0, float(header->height)});
        const Group &group = m_groups[g];
        if (detail)
            for (qsizetype row = group.first; row < group.first + group.count; ++row)
                visit(*detail, {BandKind::Detail, quint32(row), 0, float(detail->height)});
        if (footer)
            visit(*footer, {BandKind::GroupFooter, quint32(g), 0, float(footer->height)});
    }
    if (summary)
        visit(*summary, {BandKind::Summary, 0, 0, float(summary->height)});
}

QStringList ReportDocument::csvFields() const
{
    // The template's own list is returned as it stands, without checking its names against the
    // data.
    if (!m_tpl.csvFields.isEmpty())
        return m_tpl.csvFields;
    QStringList fields;
    // The group field leads, followed by the known fields of the detail band in template order.
    // Other fields shown in the group header are not taken, and names that differ only in case
    // count as one.
    for (BandKind kind : {BandKind::GroupHeader, BandKind::Detail}) {
        const ReportBand *b = m_tpl.band(kind);
        if (!b)
            continue;
        if (!b->groupField.isEmpty() && !fields.contains(b->groupField, Qt::CaseInsensitive))
            fields << b->groupField;
        if (kind != BandKind::Detail)
            continue;
        for (const ReportElement &e : b->elements)
            for (const TextPart &p : SplitTemplateText(e.text))
                if (p.kind == TextPart::Kind::Field && m_data.fieldIndex(p.text) >= 0 &&
                    !fields.contains(p.text, Qt::CaseInsensitive))
                    fields << p.text;
    }
    return fields;
}

QStringList ReportDocument::csvHeader() const
{
    QStringList header = csvFields();
    // Captions pair by position with the template's own list, so they are not applied to a derived
    // one.
    if (m_tpl.csvFields.isEmpty())
        return header;
    // A missing or empty caption keeps the field's name: fields a, b, c with captions "X" and ""
    // give X, b, c.
    for (qsizetype i = 0; i < header.size() && i < m_tpl.csvCaptions.size(); ++i)
        if (!m_tpl.csvCaptions.at(i).isEmpty())
            header[i] = m_tpl.csvCaptions.at(i);
    return header;
}

QString ReportDocument::fieldValue(qsizetype row, const QString &name) const
{
    return m_data.value(row, m_data.fieldIndex(name));
}

qsizetype ReportDocument::layoutBytes() const
{
    // Uses capacity rather than size, as that is what is allocated. The compiled texts, the cached
    // sums and the data are not included.
    return qsizetype(m_items.capacity() * sizeof(Item) + m_pageStarts.capacity() * sizeof(quint32) +
                     m_groups.capacity() * sizeof(Group));
}
