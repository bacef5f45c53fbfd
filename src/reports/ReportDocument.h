#pragma once

// A report ready to be shown: its template, its data and the bands laid out over pages.
// The layout keeps only which band comes where (a few bytes per row); every text is
// worked out when a page is painted or an export written, so a long report costs little
// more than its rows.

#include "ReportData.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <span>
#include <vector>

// How tall a wrapping text of the detail band stands over its element's width, in
// millimetres. Whatever paints the report knows the fonts and says; without it every
// text takes its one line.
using TextHeightMeasure = std::function<double(const ReportElement &, const QString &text)>;

class ReportDocument {
public:
    struct Item {
        BandKind kind;
        quint32 index; // detail: the row; group header and footer: the group
        float y;       // millimetres below the top of the page's body
        float height;  // millimetres: the band's, or more for a detail row whose text wraps
    };
    struct Group {
        qsizetype first;
        qsizetype count;
    };

    // The template must have passed CheckReportTemplate against the data's fields.
    ReportDocument(ReportTemplate tpl, ReportData data, const QDateTime &now,
                   const TextHeightMeasure &measure = {});

    const ReportTemplate &reportTemplate() const { return m_tpl; }
    const ReportData &data() const { return m_data; }
    const std::vector<Group> &groups() const { return m_groups; }

    int pageCount() const { return int(m_pageStarts.size()); }
    std::span<const Item> pageItems(int page) const;

    // The text of element `element` of the band an item stands for, on page `page` (0 for
    // exports without pages, where Page and Pages read as empty).
    QString elementText(const ReportBand &band, int element, const Item &item, int page) const;
    // The same for an export that leaves the numbering to its reader (a word processor's
    // page fields): Page and Pages read as the marks given, for the writer to replace.
    QString elementText(const ReportBand &band, int element, const Item &item, QStringView pageMark,
                        QStringView pagesMark) const;

    // The bands in reading order without page breaks or page footers, for the text exports.
    void forEachBand(const std::function<void(const ReportBand &, const Item &)> &visit) const;

    // The CSV columns: the template's list, or the group's field and the detail's fields.
    QStringList csvFields() const;
    // The CSV header: each column's caption from the template, or else its field's name.
    QStringList csvHeader() const;
    QString fieldValue(qsizetype row, const QString &name) const;

    // Room the layout takes, for the benchmark's figures.
    qsizetype layoutBytes() const;

private:
    struct Part {
        TextPart::Kind kind;
        QString literal;
        int field = -1;
    };
    using CompiledText = std::vector<Part>;

    void compile();
    void layOut(const TextHeightMeasure &measure);
    // The height of a detail row: the band's, or what its wrapping texts need.
    double rowHeight(qsizetype row, const TextHeightMeasure &measure, double limit) const;
    void groupRows();
    // The rows an item's Count and Sum cover, and the row its fields are read from.
    void scopeOf(const Item &item, qsizetype &row, qsizetype &first, qsizetype &count) const;
    // marks: Page's and Pages' texts, when given; else the numbers of `page` (0: empty).
    QString textOf(const ReportBand &band, int element, const Item &item, int page,
                   const QStringView *marks) const;

    ReportTemplate m_tpl;
    ReportData m_data;
    QString m_now;
    // Compiled texts per band kind, per element.
    std::vector<CompiledText> m_texts[6];
    std::vector<Group> m_groups;
    std::vector<Item> m_items;
    std::vector<quint32> m_pageStarts;
    mutable QHash<int, QString> m_reportSums; // field → its sum over every row
};
