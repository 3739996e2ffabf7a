/*
 * Builds the replay window and fills it in steps driven by a timer. Reload lists the state files
 * of the folder and starts a zero-interval timer. On each tick, loadStep reads a few files into
 * read_; after the last one it groups them into battles and fills the list. Picking a list row
 * runs ShowBattle, which resets the slider and shows the first frame. The four buttons and the
 * slider all go through ShowFrame, which redraws the field with the main window's painter. battle_
 * and frame_ are the state every path shares, and updateButtons reads them after each change.
 */
#include "client/ui/frmReplay.h"

#include "carddata/ClientSettings.h"
#include "client/paint/FieldPainter.h"
#include "client/ui/FieldView.h"
#include "common/Ports.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

namespace lumi {

namespace {

// Files read per turn of the event loop while loading.
constexpr int FilesPerStep = 4;

} // namespace

frmReplay::frmReplay(const FieldPainter& painter, const ClientSettings& settings, QString folder,
                     QWidget* owner)
    : QWidget(owner, Qt::Window), painter_(painter), settings_(settings),
      folder_(std::move(folder)) {
    setWindowTitle(QStringLiteral("バトルの再生"));

    lstBattles = new QListWidget(this);
    // Wide enough for 44 '0' characters in the list's own font.
    lstBattles->setMinimumWidth(lstBattles->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 44);
    picField = new FieldView(this);
    picField->setBackground(palette().color(QPalette::Window));
    lblTurn = new QLabel(this);
    QFont bold = lblTurn->font();
    bold.setBold(true);
    lblTurn->setFont(bold);
    lblPlayers = new QLabel(this);
    lblFile = new QLabel(this);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    txtMemo = new QPlainTextEdit(this);
    txtMemo->setReadOnly(true);
    // Room for four lines of text plus 12 pixels for the frame and margins.
    txtMemo->setMaximumHeight(txtMemo->fontMetrics().lineSpacing() * 4 + 12);
    cmdFirst = new QPushButton(QStringLiteral("|<"), this);
    cmdFirst->setToolTip(QStringLiteral("最初"));
    cmdPrevious = new QPushButton(QStringLiteral("< 前(&P)"), this);
    cmdNext = new QPushButton(QStringLiteral("次(&N) >"), this);
    cmdLast = new QPushButton(QStringLiteral(">|"), this);
    cmdLast->setToolTip(QStringLiteral("最後"));
    sldTurn = new QSlider(Qt::Horizontal, this);
    // With a page step of 1, a click in the groove moves one frame at a time.
    sldTurn->setPageStep(1);
    pgbLoading = new QProgressBar(this);
    lblStatus = new QLabel(this);

    auto* right = new QWidget(this);
    auto* view = new QVBoxLayout(right);
    view->setContentsMargins(0, 0, 0, 0);
    view->addWidget(lblTurn);
    view->addWidget(lblPlayers);
    view->addWidget(picField, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdFirst);
    buttons->addWidget(cmdPrevious);
    buttons->addWidget(sldTurn, 1);
    buttons->addWidget(cmdNext);
    buttons->addWidget(cmdLast);
    view->addLayout(buttons);
    view->addWidget(new QLabel(QStringLiteral("メモ："), right));
    view->addWidget(txtMemo);
    view->addWidget(lblFile);
    view->addStretch();

    auto* split = new QSplitter(this);
    split->addWidget(lstBattles);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    auto* status = new QHBoxLayout;
    status->addWidget(lblStatus, 1);
    status->addWidget(pgbLoading);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(status);

    // When the list is cleared this signal carries -1, and ShowBattle ignores it.
    connect(lstBattles, &QListWidget::currentRowChanged, this, &frmReplay::ShowBattle);
    connect(cmdFirst, &QPushButton::clicked, this, [this] { ShowFrame(0); });
    // frame_ - 1 and frame_ + 1 can fall outside the battle; ShowFrame's range check turns such a
    // click into nothing.
    connect(cmdPrevious, &QPushButton::clicked, this, [this] { ShowFrame(frame_ - 1); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { ShowFrame(frame_ + 1); });
    connect(cmdLast, &QPushButton::clicked, this, [this] {
        // battle_ is -1 while loading and after Reload, and indexing battles_ with it is not
        // allowed.
        if (battle_ >= 0)
            ShowFrame(int(battles_[battle_].frames.size()) - 1);
    });
    // ShowFrame sets the slider with its signals blocked, so this only runs when the user moves
    // the slider.
    connect(sldTurn, &QSlider::valueChanged, this, [this](int v) {
        if (v != frame_)
            ShowFrame(v);
    });
    // With a zero interval the timeout fires whenever the event loop is idle, so each loadStep
    // runs between user events.
    loader_.setInterval(0);
    connect(&loader_, &QTimer::timeout, this, &frmReplay::loadStep);
    Reload();
}

void frmReplay::Reload() {
    // Stopped first so no step runs against the old file list while it is being replaced.
    loader_.stop();
    loaded_ = false;
    lstBattles->clear();
    battles_.clear();
    read_.clear();
    unreadable_.clear();
    // -1 means nothing is shown; updateButtons then disables every button.
    battle_ = frame_ = -1;
    image_ = QImage();
    files_ = StateFilesIn(folder_);
    next_ = 0;
    // With no files the range is 0..0, and the first step finishes at once.
    pgbLoading->setRange(0, int(files_.size()));
    pgbLoading->setValue(0);
    pgbLoading->show();
    lblStatus->setText(QStringLiteral("読み込み中... ") + QDir::toNativeSeparators(folder_));
    updateButtons();
    loader_.start();
}

// Reads up to FilesPerStep files per tick. With 10 files the ticks read files 0-3, 4-7 and 8-9.
// After the third tick next_ is 10, so loading finishes in that same tick.
void frmReplay::loadStep() {
    const int end = std::min<int>(next_ + FilesPerStep, int(files_.size()));
    if (next_ < end) {
        read_ += ReadReplayFrames(files_.mid(next_, end - next_), &unreadable_);
        next_ = end;
        pgbLoading->setValue(next_);
        // Files remain, so the timer stays running and calls again.
        if (next_ < files_.size())
            return;
    }
    loader_.stop();
    // read_ is moved into the grouping; clearing it afterwards leaves it in a known empty state.
    battles_ = GroupReplayBattles(std::move(read_));
    read_.clear();
    loaded_ = true;
    pgbLoading->hide();
    if (battles_.isEmpty()) {
        lblStatus->setText(QDir::toNativeSeparators(folder_) +
                           QStringLiteral(" に再生できるバトルはありません。"));
    } else {
        QString text = QStringLiteral("%1 件のバトル").arg(battles_.size());
        if (!unreadable_.isEmpty())
            text += QStringLiteral("（読めないファイル %1 件）").arg(unreadable_.size());
        lblStatus->setText(text);
    }
    // The tooltip shows the full title when the list is narrower than the title.
    for (const ReplayBattle& b : battles_) {
        lstBattles->addItem(b.title());
        lstBattles->item(lstBattles->count() - 1)->setToolTip(b.title());
    }
    // Setting the row emits currentRowChanged, which runs ShowBattle(0) and draws its first frame.
    if (!battles_.isEmpty())
        lstBattles->setCurrentRow(0);
    updateButtons();
}

void frmReplay::ShowBattle(int index) {
    if (index < 0 || index >= battles_.size())
        return;
    battle_ = index;
    // Forgets the previous battle's frame, so ShowFrame(0) always takes effect.
    frame_ = -1;
    const int frames = int(battles_[index].frames.size());
    // setRange can clamp the old value and emit valueChanged. For example, a slider at 7 given a
    // 3-frame battle clamps to 2, and the lambda would then show a frame before ShowFrame(0).
    sldTurn->blockSignals(true);
    sldTurn->setRange(0, frames - 1);
    sldTurn->setValue(0);
    sldTurn->blockSignals(false);
    ShowFrame(0);
}

void frmReplay::ShowFrame(int index) {
    // Both indexes are checked here, so callers may pass any number.
    if (battle_ < 0 || battle_ >= battles_.size())
        return;
    const QList<ReplayFrame>& frames = battles_[battle_].frames;
    if (index < 0 || index >= frames.size())
        return;
    frame_ = index;
    const ReplayFrame& f = frames[index];
    // Uses the field sign and colour current at the time of drawing, so a settings change shows on
    // the next frame drawn.
    image_ =
        painter_.RedrawField(f.data, settings_.FieldSign, FieldPainter::FieldColour(settings_));
    picField->setImage(image_);
    // For turn 5, shown as the third of 12 states: "5 ターン目  (3 / 12)".
    lblTurn->setText(QStringLiteral("%1 ターン目  (%2 / %3)")
                         .arg(f.data.TurnNumber)
                         .arg(index + 1)
                         .arg(frames.size()));
    lblPlayers->setText(QStringLiteral("上：") + f.data.Enemy.PlayerName +
                        QStringLiteral("    下：") + f.data.Own.PlayerName);
    // Copied first, because replace() changes the string in place.
    txtMemo->setPlainText(QString(f.data.Memo).replace(CrLf, QStringLiteral("\n")));
    lblFile->setText(QDir::toNativeSeparators(f.path));
    // Blocked so that moving the slider here does not call ShowFrame again.
    sldTurn->blockSignals(true);
    sldTurn->setValue(index);
    sldTurn->blockSignals(false);
    updateButtons();
}

void frmReplay::updateButtons() {
    // count is 0 when no battle is selected. With 5 frames at frame 0, only Next and Last are
    // enabled; at frame 4, only First and Previous.
    const int count =
        battle_ >= 0 && battle_ < battles_.size() ? int(battles_[battle_].frames.size()) : 0;
    cmdFirst->setEnabled(count > 0 && frame_ > 0);
    cmdPrevious->setEnabled(count > 0 && frame_ > 0);
    cmdNext->setEnabled(count > 0 && frame_ < count - 1);
    cmdLast->setEnabled(count > 0 && frame_ < count - 1);
    // The slider is enabled only when there are at least two frames to move between.
    sldTurn->setEnabled(count > 1);
}

} // namespace lumi
