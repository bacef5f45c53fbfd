/*
 * Sets the default locale to Brazilian Portuguese, then stacks two translators on the application:
 * the toolkit's catalog when it loads, and over it a small built-in table. The locale comes first
 * because the catalog is searched for by QLocale(), which reads that default. Both translators are
 * children of the application object, so it must exist by then, and it frees them at its end.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Texts of the toolkit that its Portuguese catalog leaves out (the type column of the
// file dialogs reads them): answered here, everything else falls through to the catalog.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Without a loaded file the base class calls itself empty; here the table is the content.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const QHash<QByteArray, QString> texts{
            {"QAbstractFileIconProvider|Folder", QStringLiteral("Pasta")},
            {"QAbstractFileIconProvider|File", QStringLiteral("Arquivo")},
            {"QAbstractFileIconProvider|%1 File", QStringLiteral("Arquivo %1")},
            {"QAbstractFileIconProvider|Drive", QStringLiteral("Unidade")},
            {"QAbstractFileIconProvider|Shortcut", QStringLiteral("Atalho")},
            {"QAbstractFileIconProvider|Alias", QStringLiteral("Atalho")},
        };
        // A key missing from the table gives a null QString, on which Qt asks the next translator.
        // "QAbstractFileIconProvider" with "Folder" gives "Pasta".
        return texts.value(QByteArray(context) + '|' + sourceText);
    }
};

} // namespace

bool SetUpLanguage()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto *catalog = new QTranslator(QCoreApplication::instance());
    const bool found = catalog->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found)
        QCoreApplication::installTranslator(catalog);
    else
        delete catalog;
    // Installed last, asked first.
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    return found;
}
