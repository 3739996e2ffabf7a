/*
 * Finds Qt's Japanese catalogue and installs it, trying each search folder in turn.
 */
#include "common/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumi {

QStringList QtTranslationFolders(const QString& programFolder) {
    const QDir dir(programFolder);
    return {dir.filePath(QStringLiteral("translations")),
            QDir::cleanPath(dir.filePath(QStringLiteral("../share/luminaria/translations"))),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool InstallQtTranslations(QCoreApplication& app) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    for (const QString& folder : QtTranslationFolders(QCoreApplication::applicationDirPath())) {
        // Parented to the application, so it lives exactly as long as it is installed.
        auto* translator = new QTranslator(&app);
        // The first folder holding a matching "qt" catalogue wins. A translator that loaded
        // nothing is deleted at once, so it does not stay parented to the application.
        if (translator->load(japanese, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

} // namespace lumi
