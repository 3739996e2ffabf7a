// Portable or installed, and the user folder of an installed program: made
// once from the shipped sample, kept across starts and upgrades.
#include "Fixture.h"
#include "carddata/DeckList.h"
#include "carddata/UserInstallation.h"
#include "common/InstallMode.h"

#include <QDirIterator>
#include <unistd.h>

using namespace lumi;
using namespace lumi::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
    }
}

// An installed layout in a temporary tree: PREFIX/bin for the programs,
// PREFIX/share/luminaria/sample for the shipped sample, and a home for the
// user's data.
struct InstalledTree {
    TempFolder tmp;
    QString bin = tmp.path(QStringLiteral("prefix/bin/"));
    QString sample = tmp.path(QStringLiteral("prefix/share/luminaria/sample/"));
    QString dataHome = tmp.path(QStringLiteral("home/.local/share"));
    QString user = dataHome + QStringLiteral("/luminaria/");
    InstalledTree() {
        QDir().mkpath(bin);
        QDir().mkpath(sample);
    }
};

// A sample small enough to see every rule of what is copied and linked.
void writeSmallSample(const QString& sample) {
    writeFile(sample + QStringLiteral("Lumiplay.ini"), "[Connection]\r\nDefaultName=sample\r\n");
    writeFile(sample + QStringLiteral("deck/a.ini"), "sample deck a");
    writeFile(sample + QStringLiteral("deck/b.ini"), "sample deck b");
    writeFile(sample + QStringLiteral("system/rules/r.lmr"), "sample rule");
    writeFile(sample + QStringLiteral("system/cards/X1.ini"), "card X1");
    writeFile(sample + QStringLiteral("system/cards/X2.ini"), "card X2");
    writeFile(sample + QStringLiteral("system/state/state.dat"), "states");
    writeFile(sample + QStringLiteral("system/startup.html"), "start page");
}

bool isLinkTo(const QString& path, const QString& target) {
    const QFileInfo info(path);
    return info.isSymLink() && info.symLinkTarget() == target;
}

TEST(InstallModeTest, TheProgramFolderAndTheShippedSampleDecide) {
    TempFolder tmp;
    const QString dataHome = tmp.path(QStringLiteral("data"));
    // Build folder or unpacked archive: the installation beside the programs.
    const QString build = tmp.path(QStringLiteral("build/bin/"));
    QDir().mkpath(build + QStringLiteral("system"));
    // An empty folder with only the programs in it: portable as before.
    const QString bare = tmp.path(QStringLiteral("bare/"));
    QDir().mkpath(bare);
    // The layout cmake --install gives, in a folder the user may write.
    const QString prefixBin = tmp.path(QStringLiteral("prefix/bin/"));
    const QString shipped = tmp.path(QStringLiteral("prefix/share/luminaria/sample/"));
    QDir().mkpath(prefixBin);
    QDir().mkpath(shipped);
    // A folder that holds an installation and sits beside a shipped sample:
    // its own installation wins.
    const QString both = tmp.path(QStringLiteral("both/bin/"));
    QDir().mkpath(both + QStringLiteral("system"));
    QDir().mkpath(tmp.path(QStringLiteral("both/share/luminaria/sample")));

    struct Case {
        const char* what;
        QString program, root;
        InstallMode mode;
        QString folder, sample;
    } cases[] = {
        {"build folder", build, {}, InstallMode::Portable, build, {}},
        {"bare folder", bare, {}, InstallMode::Portable, bare, {}},
        {"installed prefix", prefixBin, {}, InstallMode::Installed, dataHome + "/luminaria/",
         shipped},
        {"own installation beside a sample", both, {}, InstallMode::Portable, both, {}},
        {"--root over an installed prefix", prefixBin, tmp.path(QStringLiteral("r/../chosen")),
         InstallMode::Root, tmp.path(QStringLiteral("chosen/")), {}},
        {"--root over a build folder", build, tmp.path(QStringLiteral("chosen")),
         InstallMode::Root, tmp.path(QStringLiteral("chosen/")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InstallLocation l = DecideInstallLocation(c.program, c.root, dataHome);
        EXPECT_EQ(l.Mode, c.mode);
        EXPECT_EQ(l.Folder, c.folder);
        EXPECT_EQ(l.SampleFolder, c.sample);
        EXPECT_EQ(l.ProgramFolder, c.program);
    }
    // Deciding writes nothing.
    EXPECT_FALSE(QFileInfo::exists(dataHome));
}

// An archive unpacked where the user cannot write: the user folder starts
// from the installation beside the programs.
TEST(InstallModeTest, AReadOnlyProgramFolderGivesTheUserFolder) {
    InstalledTree t;
    const QString program = t.tmp.path(QStringLiteral("readonly/"));
    writeSmallSample(program);
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    const bool kernelRefusesWrites = ::access(QFile::encodeName(program).constData(), W_OK) != 0;
    if (kernelRefusesWrites) {
        const InstallLocation l = DecideInstallLocation(program, {}, t.dataHome);
        EXPECT_EQ(l.Mode, InstallMode::Installed);
        EXPECT_EQ(l.Folder, t.user);
        EXPECT_EQ(l.SampleFolder, program);
        EXPECT_EQ(PrepareUserFolder(l.Folder, l.SampleFolder), QString());
        EXPECT_EQ(readBytes(t.user + QStringLiteral("deck/a.ini")), "sample deck a");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!kernelRefusesWrites)
        GTEST_SKIP() << "this user (root) may write into a folder without write permission";
}

TEST(InstallModeTest, XdgFoldersFollowTheVariablesAndIgnoreRelativeOnes) {
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", "/srv/data/");
    qputenv("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(XdgDataHome(), QStringLiteral("/srv/data"));
    EXPECT_EQ(XdgConfigHome(), QStringLiteral("/srv/config"));
    qputenv("XDG_DATA_HOME", "relative/data");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgDataHome(), QDir::homePath() + QStringLiteral("/.local/share"));
    EXPECT_EQ(XdgConfigHome(), QDir::homePath() + QStringLiteral("/.config"));
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST(UserFolderTest, FirstStartCopiesTheUsersPartAndLinksTheShippedPart) {
    InstalledTree t;
    writeSmallSample(t.sample);
    ASSERT_EQ(PrepareUserFolder(t.user, t.sample), QString());

    // No settings file: the battle client's first start runs its wizard.
    EXPECT_FALSE(QFileInfo::exists(t.user + QStringLiteral("Lumiplay.ini")));
    for (const char* own : {"deck/a.ini", "deck/b.ini", "system/rules/r.lmr"}) {
        const QFileInfo info(t.user + QLatin1String(own));
        EXPECT_TRUE(info.isFile() && !info.isSymLink()) << own;
        EXPECT_TRUE(info.isWritable()) << own;
    }
    for (const char* shipped :
         {"system/cards/X1.ini", "system/state/state.dat", "system/startup.html"})
        EXPECT_TRUE(isLinkTo(t.user + QLatin1String(shipped), t.sample + QLatin1String(shipped)))
            << shipped;
    // The folders are real ones, so the user may add files beside the links.
    EXPECT_FALSE(QFileInfo(t.user + QStringLiteral("system/cards")).isSymLink());
    for (const char* folder : {"StatBkup", "system/documents", "deck"})
        EXPECT_TRUE(QFileInfo(t.user + QLatin1String(folder)).isDir()) << folder;
    // Nothing of the temporary folder the copy was built in is left.
    EXPECT_EQ(QDir(t.dataHome).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("luminaria")});
}

TEST(UserFolderTest, LaterStartsAndUpgradesKeepWhatTheUserWrote) {
    InstalledTree t;
    writeSmallSample(t.sample);
    ASSERT_EQ(PrepareUserFolder(t.user, t.sample), QString());

    // The user works: edits a sample deck, deletes another, writes settings,
    // replaces a shipped card by a file of their own.
    writeFile(t.user + QStringLiteral("deck/a.ini"), "my deck a");
    ASSERT_TRUE(QFile::remove(t.user + QStringLiteral("deck/b.ini")));
    writeFile(t.user + QStringLiteral("Lumiplay.ini"), "my settings");
    ASSERT_TRUE(QFile::remove(t.user + QStringLiteral("system/cards/X2.ini")));
    writeFile(t.user + QStringLiteral("system/cards/X2.ini"), "my X2");
    writeFile(t.user + QStringLiteral("system/cards/MINE.ini"), "my card");

    // An upgrade: new card data, a changed card, a card dropped, and new
    // sample decks, rules and settings.
    writeFile(t.sample + QStringLiteral("system/cards/X3.ini"), "card X3");
    writeFile(t.sample + QStringLiteral("system/cards/X1.ini"), "card X1, second edition");
    ASSERT_TRUE(QFile::remove(t.sample + QStringLiteral("system/state/state.dat")));
    writeFile(t.sample + QStringLiteral("deck/c.ini"), "sample deck c");
    writeFile(t.sample + QStringLiteral("deck/a.ini"), "sample deck a, new");
    writeFile(t.sample + QStringLiteral("system/rules/s.lmr"), "new sample rule");
    writeFile(t.sample + QStringLiteral("Lumiplay.ini"), "new sample settings");

    ASSERT_EQ(PrepareUserFolder(t.user, t.sample), QString());
    EXPECT_EQ(readBytes(t.user + QStringLiteral("deck/a.ini")), "my deck a");
    EXPECT_FALSE(QFileInfo::exists(t.user + QStringLiteral("deck/b.ini")));
    EXPECT_FALSE(QFileInfo::exists(t.user + QStringLiteral("deck/c.ini")));
    EXPECT_FALSE(QFileInfo::exists(t.user + QStringLiteral("system/rules/s.lmr")));
    EXPECT_EQ(readBytes(t.user + QStringLiteral("Lumiplay.ini")), "my settings");
    EXPECT_EQ(readBytes(t.user + QStringLiteral("system/cards/X2.ini")), "my X2");
    EXPECT_EQ(readBytes(t.user + QStringLiteral("system/cards/MINE.ini")), "my card");
    EXPECT_EQ(readBytes(t.user + QStringLiteral("system/cards/X1.ini")), "card X1, second edition");
    EXPECT_TRUE(isLinkTo(t.user + QStringLiteral("system/cards/X3.ini"),
                         t.sample + QStringLiteral("system/cards/X3.ini")));
    EXPECT_FALSE(QFileInfo(t.user + QStringLiteral("system/state/state.dat")).isSymLink());
}

// Installed with the data home's parent as the prefix (~/.local), the
// shipped files sit inside the user folder before the first start; a
// folder made by hand is the same case. The first start completes it.
TEST(UserFolderTest, AnExistingFolderWithoutAnInstallationIsCompleted) {
    InstalledTree t;
    const QString sample = t.user + QStringLiteral("sample/");
    writeSmallSample(sample);
    writeFile(t.user + QStringLiteral("deck/a.ini"), "my deck a");
    ASSERT_EQ(PrepareUserFolder(t.user, sample), QString());
    EXPECT_EQ(readBytes(t.user + QStringLiteral("deck/a.ini")), "my deck a");
    EXPECT_TRUE(isLinkTo(t.user + QStringLiteral("system/cards/X1.ini"),
                         sample + QStringLiteral("system/cards/X1.ini")));
    EXPECT_TRUE(QFileInfo(t.user + QStringLiteral("system/rules/r.lmr")).isFile());
    EXPECT_EQ(QDir(t.dataHome).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("luminaria")});
}

// The programs moved to another prefix (or the package was removed and
// installed elsewhere): the links follow; a link the user aimed at a file of
// their own stays.
TEST(UserFolderTest, LinksIntoAnotherCopyOfTheSampleFollowTheProgramsOnly) {
    InstalledTree t;
    writeSmallSample(t.sample);
    ASSERT_EQ(PrepareUserFolder(t.user, t.sample), QString());
    const QString moved = t.tmp.path(QStringLiteral("usr/share/luminaria/sample/"));
    writeSmallSample(moved);
    const QString mine = t.tmp.path(QStringLiteral("my-X2.ini"));
    writeFile(mine, "my X2");
    ASSERT_TRUE(QFile::remove(t.user + QStringLiteral("system/cards/X2.ini")));
    ASSERT_TRUE(QFile::link(mine, t.user + QStringLiteral("system/cards/X2.ini")));

    ASSERT_EQ(PrepareUserFolder(t.user, moved), QString());
    EXPECT_TRUE(isLinkTo(t.user + QStringLiteral("system/cards/X1.ini"),
                         moved + QStringLiteral("system/cards/X1.ini")));
    EXPECT_TRUE(isLinkTo(t.user + QStringLiteral("system/cards/X2.ini"), mine));
}

// The whole round as the programs do it, on the real sample: the first
// start makes the folder, the cards load through the links, a deck saved
// there is found by the second start.
TEST(UserFolderTest, ADeckSavedInTheFirstStartIsThereInTheSecond) {
    InstalledTree t;
    copyTree(QStringLiteral(LUMI_SAMPLE_DIR), t.sample);
    QFile::remove(t.sample + QStringLiteral("CMakeLists.txt"));
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", t.dataHome.toUtf8());

    const StartedInstallation first = StartInstallation(t.bin, {});
    EXPECT_EQ(first.Warning, QString());
    EXPECT_EQ(first.Location.Mode, InstallMode::Installed);
    EXPECT_EQ(CurrentInstallLocation().Folder, t.user);
    EXPECT_EQ(first.Paths.AppPath, t.user);
    EXPECT_EQ(first.Paths.ProgramPath, t.bin);
    RecordingUser user;
    CardDatabase cards;
    ASSERT_NE(cards.LoadCardlist(first.Paths.CardsPath, ReportTarget{user}), LoadVerdict::MustEnd);
    ASSERT_NE(cards.LoadMasterlist(first.Paths.CardsPath, ReportTarget{user}),
              LoadVerdict::MustEnd);
    EXPECT_TRUE(user.boxes.isEmpty());
    DeckData deck;
    deck.DeckName = QStringLiteral("わたしのデッキ");
    deck.AuthorName = QStringLiteral("プレイヤー");
    deck.Master = cards.FirstMasterID();
    DeckList decks(cards);
    ASSERT_TRUE(decks.SaveDeck(first.Paths.DeckPath + QStringLiteral("mine.ini"), deck));

    const StartedInstallation second = StartInstallation(t.bin, {});
    EXPECT_EQ(second.Warning, QString());
    DeckList again(cards);
    again.LoadDeck(second.Paths.DeckPath + QStringLiteral("mine.ini"));
    EXPECT_EQ(again.LoadingDeck.DeckName, deck.DeckName);
    EXPECT_EQ(again.LoadingDeck.Master, deck.Master);
    qputenv("XDG_DATA_HOME", savedHome);
}

TEST(UserFolderTest, AFolderThatCannotBeMadeIsToldNotHidden) {
    InstalledTree t;
    writeSmallSample(t.sample);
    // A file where the data folder should be.
    writeFile(t.dataHome, "not a folder");
    const QString problem = PrepareUserFolder(t.user, t.sample);
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_TRUE(problem.contains(t.dataHome)) << problem.toStdString();
}

} // namespace
