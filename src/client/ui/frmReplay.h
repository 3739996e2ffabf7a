#pragma once
// frmReplay: steps through past battles turn by turn. It lists the battles
// of the automatic numbered backups (newest first) and draws each saved
// state as the field view and `lumiplay --render` draw it.

#include "client/engine/BattleReplay.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace lumi {

class FieldPainter;
class FieldView;
struct ClientSettings;

class frmReplay : public QWidget {
    Q_OBJECT
public:
    // Reads the state files of `folder` a few at a time, so the window
    // answers while a long history loads. `painter` and `settings` are the
    // main window's and must outlive this window.
    frmReplay(const FieldPainter& painter, const ClientSettings& settings, QString folder,
              QWidget* owner = nullptr);

    // True once every file has been read and the battles are listed.
    bool Loaded() const { return loaded_; }
    const QList<ReplayBattle>& Battles() const { return battles_; }
    int CurrentBattle() const { return battle_; }
    int CurrentFrame() const { return frame_; }
    // The field of the state shown, unscaled.
    const QImage& FrameImage() const { return image_; }

    void ShowBattle(int index);
    void ShowFrame(int index);
    // Reads the folder again.
    void Reload();

    QListWidget* lstBattles;
    FieldView* picField;
    QLabel* lblTurn;
    QLabel* lblPlayers;
    QLabel* lblFile;
    QPlainTextEdit* txtMemo;
    QPushButton* cmdFirst;
    QPushButton* cmdPrevious;
    QPushButton* cmdNext;
    QPushButton* cmdLast;
    QSlider* sldTurn;
    QProgressBar* pgbLoading;
    QLabel* lblStatus;

private:
    void loadStep();
    void updateButtons();

    const FieldPainter& painter_;
    const ClientSettings& settings_;
    QString folder_;
    QStringList files_;
    int next_ = 0;
    QList<ReplayFrame> read_;
    QStringList unreadable_;
    QList<ReplayBattle> battles_;
    QTimer loader_;
    bool loaded_ = false;
    int battle_ = -1;
    int frame_ = -1;
    QImage image_;
};

} // namespace lumi
