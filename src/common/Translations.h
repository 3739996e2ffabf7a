#pragma once
// Qt's own Japanese catalogues for the standard buttons and dialogs, so that
// a box whose text speaks of [はい]/[いいえ] also shows those words on its
// buttons. Shared by every program that opens windows.

#include <QStringList>

class QCoreApplication;

namespace lumi {

// The folders searched for Qt's catalogues, in order: "translations" beside
// the program, the shared data folder of an installed program
// ("../share/luminaria/translations"), then Qt's own translations folder.
QStringList QtTranslationFolders(const QString& programFolder);

// Installs Qt's Japanese catalogue ("qt_ja", which pulls in the catalogues of
// every Qt module) on the application. Returns false when none was found; the
// program then runs with Qt's English button texts.
bool InstallQtTranslations(QCoreApplication& app);

} // namespace lumi
