// Standard buttons must read Japanese beside texts that name [はい]/[いいえ].
#include "common/Translations.h"

#include "deckbuilder/DeckBuilderModel.h"
#include "deckbuilder/WidgetUserPort.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

// Installing the translations gives Qt's standard Yes, No and Cancel buttons Japanese texts, with
// the Y and N accelerators kept.
TEST(Translations, StandardButtonsReadJapanese) {
    ASSERT_TRUE(lumi::InstallQtTranslations(*qApp));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
    // Leave the application as the other window tests expect it.
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        // Every QTranslator that is a child of qApp is uninstalled before it is deleted, so the
        // next test starts untranslated.
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

// The boxes of both programs, through the window's own user port: a
// question naming [はい]/[いいえ] offers exactly those buttons.
TEST(Translations, QuestionsOfBothProgramsOfferJapaneseButtons) {
    ASSERT_TRUE(lumi::InstallQtTranslations(*qApp));
    const QStringList programs = {QStringLiteral("lumideck"), QStringLiteral("lumirule")};
    const QStringList titles = {lumi::DeckBuilderTitle, lumi::RuleEditorTitle};
    for (int i = 0; i < 2; ++i) {
        const QString& title = titles[i];
        lumi::WidgetUserPort user(title);
        QStringList texts;
        // messageBox blocks in the box's own event loop, so this zero-delay timer fires while the
        // box is open: it records the button texts and clicks No, which closes the box and becomes
        // what messageBox returns.
        QTimer::singleShot(0, [&texts, program = programs[i]] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                texts.append(b->text());
            const QString folder = qEnvironmentVariable("LUMI_SCREENSHOTS");
            if (!folder.isEmpty())
                box->grab().save(folder + QStringLiteral("/box_") + program +
                                 QStringLiteral(".png"));
            box->button(QMessageBox::No)->click();
        });
        EXPECT_EQ(user.messageBox({lumi::CloseQuestionText, title, lumi::BoxButtons::YesNo,
                                   lumi::BoxIcon::Question, 0}),
                  lumi::BoxResult::No);
        // Sorted because the platform decides the order of the buttons; only the set of texts is
        // compared.
        texts.sort();
        EXPECT_EQ(texts, (QStringList{QStringLiteral("いいえ(&N)"), QStringLiteral("はい(&Y)")}));
    }
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

TEST(Translations, ProgramFolderIsSearchedFirst) {
    // From /opt/x/bin, the program's own translations folder comes first, then
    // share/luminaria/translations beside bin; only the count of the third is checked.
    const QStringList folders = lumi::QtTranslationFolders(QStringLiteral("/opt/x/bin"));
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0], QStringLiteral("/opt/x/bin/translations"));
    EXPECT_EQ(folders[1], QStringLiteral("/opt/x/share/luminaria/translations"));
}
