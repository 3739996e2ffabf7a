// The windows of the deck builder and the rule editor on the sample
// installation: they start at their 96-dpi sizes or larger, grow with their
// font, can be resized, and their lists show whole names at any size.
// With LUMI_SCREENSHOTS set to a folder, each window is saved there at its
// default size, at twice that size and on a large font.

#include "Support.h"
#include "carddata/DeckList.h"
#include "deckbuilder/DeckBuilderSetup.h"
#include "deckbuilder/frmDeckDialog.h"
#include "deckbuilder/frmLMNDeckBulid.h"
#include "deckbuilder/frmPutBBS.h"
#include "ruleeditor/frmREdit.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace lumi::test {
namespace {

// The widest text of a list and what its viewport shows of it.
void expectWholeEntries(const QListWidget& list, int wantRows = 0) {
    const QFontMetrics fm(list.font());
    for (int i = 0; i < list.count(); ++i) {
        const QRect r = list.visualItemRect(list.item(i));
        EXPECT_GE(list.viewport()->width(), fm.horizontalAdvance(list.item(i)->text()))
            << list.item(i)->text().toStdString();
        EXPECT_GE(r.width(), fm.horizontalAdvance(list.item(i)->text()));
    }
    if (wantRows > 0 && list.count() > 0) {
        EXPECT_GE(list.viewport()->height(),
                  qMin(wantRows, list.count()) * list.visualItemRect(list.item(0)).height())
            << list.objectName().toStdString();
    }
}

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        copyTree(QStringLiteral(LUMI_SAMPLE_DIR), dir.path());
        PrepareDeckBuilder(setup, dir.path());
        ASSERT_TRUE(LoadDeckBuilderCards(setup, user));
    }
    void TearDown() override { QApplication::setFont(savedFont); }

    // Shows `w` at its start size, then squeezed, then at twice its start
    // size, running `check` at each, and saves the pictures when asked.
    void exercise(QWidget& w, const QSize& startAtLeast, const QString& name,
                  const std::function<void()>& check) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QSize start = w.size();
        EXPECT_GE(start.width(), startAtLeast.width()) << name.toStdString();
        EXPECT_GE(start.height(), startAtLeast.height()) << name.toStdString();
        check();
        shoot(w, name + QStringLiteral("_default"));
        w.resize(start / 3); // as small as the user can make it
        QApplication::processEvents();
        EXPECT_GE(w.width(), w.minimumSizeHint().width());
        check();
        w.resize(start * 2);
        QApplication::processEvents();
        EXPECT_EQ(w.size(), start * 2) << name.toStdString() << " cannot be resized";
        check();
        shoot(w, name + QStringLiteral("_double"));
        w.hide();
    }
    void shoot(QWidget& w, const QString& name) {
        const QString folder = qEnvironmentVariable("LUMI_SCREENSHOTS");
        if (!folder.isEmpty())
            w.grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    QTemporaryDir dir;
    DeckBuilderSetup setup;
    ScriptedUser user;
    QFont savedFont = QApplication::font();
};

TEST_F(WindowFitTest, EveryWindowShowsItsContentsWholeAtAnySize) {
    for (const int pointSize : {0, 16}) {
        SCOPED_TRACE(pointSize);
        const QString suffix = pointSize ? QStringLiteral("_largefont") : QString();
        if (pointSize) {
            QFont large = savedFont;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        frmLMNDeckBulid main(setup.Paths, setup.Cards, setup.DefaultAuthorName, user);
        // Every series in turn, so every name of the card list is checked.
        exercise(main, QSize(625, 373), QStringLiteral("deckbuilder") + suffix, [&] {
            for (int s = 0; s < main.cboCardSeries->count(); ++s) {
                main.cboCardSeries->setCurrentIndex(s);
                expectWholeEntries(*main.lstCardList);
            }
            const QFontMetrics fm(main.cboMaster->font());
            for (int i = 0; i < main.cboMaster->count(); ++i)
                EXPECT_GT(main.cboMaster->width(),
                          fm.horizontalAdvance(main.cboMaster->itemText(i)));
        });
        DeckList decks(setup.Cards);
        decks.LoadDeck(setup.Paths.DeckPath + QStringLiteral("gekka_pro.ini"));
        main.model.TakeDeck(decks.LoadingDeck, {});
        main.RefreshDeckList();
        main.show();
        expectWholeEntries(*main.lstDeck);
        shoot(main, QStringLiteral("deckbuilder_deck") + suffix);

        frmPutBBS post(decks.LoadingDeck, QStringLiteral("月下の竜"), QStringLiteral("ヨミの従者"),
                       setup.Cards, user);
        exercise(post, QSize(516, 241), QStringLiteral("putbbs") + suffix, [&] {
            for (QListWidget* list : {post.lstFront, post.lstBack, post.lstMagic, post.lstSuper})
                expectWholeEntries(*list, 12);
        });

        frmDeckDialog dialog(setup.Paths.DeckPath, user);
        dialog.OpSvMode(true);
        exercise(dialog, QSize(496, 232), QStringLiteral("deckdialog") + suffix, [&] {
            QTreeView* v = dialog.detailsView;
            const QFontMetrics fm(v->font());
            for (int r = 0; r < v->model()->rowCount(); ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_GE(v->columnWidth(c),
                              fm.horizontalAdvance(v->model()->index(r, c).data().toString()));
        });

        RuleEditorModel rules(setup.Paths.RulesPath);
        frmREdit editor(rules, user);
        editor.lstRules->setCurrentRow(0);
        exercise(editor, QSize(368, 329), QStringLiteral("ruleeditor") + suffix, [&] {
            expectWholeEntries(*editor.lstRules);
            for (QToolButton* b : editor.chkAppendRule)
                EXPECT_GE(b->width(), b->iconSize().width());
        });
    }
}

// A larger font gives larger windows from the start.
TEST_F(WindowFitTest, WindowsGrowWithTheirFont) {
    auto sizes = [this] {
        frmLMNDeckBulid main(setup.Paths, setup.Cards, setup.DefaultAuthorName, user);
        frmDeckDialog dialog(setup.Paths.DeckPath, user);
        RuleEditorModel rules(setup.Paths.RulesPath);
        frmREdit editor(rules, user);
        return QList<QSize>{main.size(), dialog.size(), editor.size()};
    };
    const QList<QSize> normal = sizes();
    QFont large = savedFont;
    large.setPointSize(20);
    QApplication::setFont(large);
    const QList<QSize> big = sizes();
    for (int i = 0; i < normal.size(); ++i) {
        EXPECT_GT(big[i].width(), normal[i].width()) << i;
        EXPECT_GT(big[i].height(), normal[i].height()) << i;
    }
}

} // namespace
} // namespace lumi::test
