// Standard buttons must read Japanese beside texts that name [はい]/[いいえ].
#include "common/Translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

TEST(Translations, StandardButtonsReadJapanese) {
    ASSERT_TRUE(lumi::InstallQtTranslations(*qApp));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
    // Leave the application as the other window tests expect it.
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

TEST(Translations, ProgramFolderIsSearchedFirst) {
    const QStringList folders = lumi::QtTranslationFolders(QStringLiteral("/opt/x/bin"));
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0], QStringLiteral("/opt/x/bin/translations"));
    EXPECT_EQ(folders[1], QStringLiteral("/opt/x/share/luminaria/translations"));
}
