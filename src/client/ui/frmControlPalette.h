#pragma once
// The control palette "コントロール パレット": a small tool window with the
// monster commands of the selected own area. Its controls report to the
// main window through `toMainform` (SetMenuInfoToMainform's two numbers);
// while `SetMode` is set they report nothing.

#include <QImage>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QPlainTextEdit;

namespace lumi {

class frmControlPalette : public QWidget {
    Q_OBJECT
public:
    explicit frmControlPalette(QWidget* owner);

    // Every control disabled and emptied, as at load.
    void ResetControls();
    void setPicture(const QImage& picture);

    bool SetMode = false;
    int Target = 0;
    std::function<void(int lParam, int rParam)> toMainform;

    QLabel* picInfoShape;
    QLabel* lblName;
    QComboBox* cboHP;
    QComboBox* cboLevel;
    QPushButton* cmdWaza1;
    QPushButton* cmdWaza2;
    QPushButton* cmdAway;
    QCheckBox* chkCharge;
    QCheckBox* chkEnd;
    QPushButton* cmdEtc;

private:
    void report(int lParam, int rParam);
};

} // namespace lumi
