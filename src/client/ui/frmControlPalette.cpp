/*
 * Builds a tool window of monster controls and turns each user action into a pair of numbers for
 * the main window. The first number names the control and the second carries its value: 0 with the
 * HP index, 1 with the level index, 2 with 0 or 1 for cmdWaza1 or cmdWaza2, 3 for cmdAway, 4 and 5
 * with 1 or 0 for the two check boxes, and 6 for cmdEtc. Every pair passes through report, which
 * drops it while SetMode is set or no toMainform handler is attached, so the owner can fill the
 * controls without hearing its own changes.
 */
#include "client/ui/frmControlPalette.h"

#include "client/startup/ClientStartup.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumi {

frmControlPalette::frmControlPalette(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setWindowTitle(QStringLiteral("コントロール パレット"));
    picInfoShape = new QLabel(this);
    picInfoShape->setFixedSize(32, 32);
    lblName = new QLabel(this);
    cboHP = new QComboBox(this);
    cboLevel = new QComboBox(this);
    cboLevel->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                        QStringLiteral("4")});
    cmdWaza1 = new QPushButton(QStringLiteral("！"), this);
    cmdWaza2 = new QPushButton(QStringLiteral("●"), this);
    cmdAway = new QPushButton(QStringLiteral("ついほう"), this);
    chkCharge = new QCheckBox(QStringLiteral("きあいだめ"), this);
    chkEnd = new QCheckBox(QStringLiteral("行動終了"), this);
    cmdEtc = new QPushButton(QStringLiteral("他..."), this);

    // Puts the given widgets in a row inside a titled group box; adding them to the box's layout
    // reparents them into the box.
    const auto frame = [this](const QString& title, std::initializer_list<QWidget*> widgets) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QHBoxLayout(box);
        for (QWidget* w : widgets)
            l->addWidget(w);
        return box;
    };
    auto* head = new QHBoxLayout;
    head->addWidget(picInfoShape);
    head->addWidget(lblName, 1);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(frame(QStringLiteral("HP"), {cboHP}));
    numbers->addWidget(frame(QStringLiteral("レベル"), {cboLevel}));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(numbers);
    layout->addWidget(frame(QStringLiteral("ワザ"), {cmdWaza1, cmdWaza2, cmdAway}));
    layout->addWidget(frame(QStringLiteral("ステータス"), {chkCharge, chkEnd, cmdEtc}));

    // A change, a click or a scroll of the HP list; "準備中" is no HP.
    const auto hpChosen = [this] {
        // The HP list reports its row index, not its text.
        if (cboHP->currentText() != QStringLiteral("準備中"))
            report(0, cboHP->currentIndex());
    };
    connect(cboHP, &QComboBox::activated, this, hpChosen);
    // The level list holds 1 to 4, so the reported index runs from 0 to 3; choosing "2" sends (1,
    // 1).
    connect(cboLevel, &QComboBox::activated, this, [this](int i) { report(1, i); });
    connect(cmdWaza1, &QPushButton::clicked, this, [this] { report(2, 0); });
    connect(cmdWaza2, &QPushButton::clicked, this, [this] { report(2, 1); });
    connect(cmdAway, &QPushButton::clicked, this, [this] { report(3, 0); });
    // clicked carries the new checked state, so ticking sends (4, 1) and unticking sends (4, 0).
    connect(chkCharge, &QCheckBox::clicked, this, [this](bool on) { report(4, on ? 1 : 0); });
    connect(chkEnd, &QCheckBox::clicked, this, [this](bool on) { report(5, on ? 1 : 0); });
    connect(cmdEtc, &QPushButton::clicked, this, [this] { report(6, 0); });
    // The palette starts empty and fully disabled until its owner fills it.
    ResetControls();
}

void frmControlPalette::ResetControls() {
    picInfoShape->clear();
    lblName->clear();
    cboHP->clear();
    // Index -1 shows no level but keeps the four fixed entries, while the HP list is emptied
    // completely.
    cboLevel->setCurrentIndex(-1);
    cmdWaza1->setText(QStringLiteral("！"));
    cmdWaza2->setText(QStringLiteral("●"));
    chkCharge->setChecked(false);
    chkEnd->setChecked(false);
    // cmdAway and cmdEtc keep their fixed texts but are disabled along with the rest.
    for (QWidget* w : std::initializer_list<QWidget*>{cboHP, cboLevel, cmdWaza1, cmdWaza2, cmdAway,
                                                      chkCharge, chkEnd, cmdEtc})
        w->setEnabled(false);
}

void frmControlPalette::setPicture(const QImage& picture) {
    picInfoShape->setPixmap(QPixmap::fromImage(picture));
}

void frmControlPalette::report(int lParam, int rParam) {
    // Both conditions are checked before every call, so a palette without a handler ignores clicks
    // instead of calling an empty std::function.
    if (SetMode || !toMainform)
        return;
    toMainform(lParam, rParam);
}

} // namespace lumi
