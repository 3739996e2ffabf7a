/*
 * Builds the rule editor window: rule files listed on the left; the name, New and Save buttons,
 * class buttons and extra-rule toggle buttons on the right. The widgets hold the rule being
 * edited: form() reads them into a RuleForm and showForm writes one back, while RuleEditorModel
 * loads, saves and tracks CurrentFile, which selectCurrentFile mirrors as the list selection.
 * Choosing a list row loads that file, New starts an empty rule, Save writes and refills the list,
 * and clicking an extra-rule box applies the overlap rule at once.
 */
#include "ruleeditor/frmREdit.h"

#include "carddata/ReportError.h"
#include "deckbuilder/FitToText.h"
#include "ruleeditor/RuleIcons.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace lumi {

// Indexed by box number, like the model's exRule; entry 5 belongs to the hidden box.
static const char* const ExtraRuleTips[RuleBoxCount] = {
    "先攻ペナルティ：初回ドローなし", "先攻ペナルティ：初回ターンエンド時余ったストーンを除去",
    "制限：☆５のカード使用禁止",      "制限：☆２以下のカードのみ使用可能",
    "制限：ワンダーマスター使用禁止", "制限：公式カードのみ使用可能",
    "拡張：同カード４枚以上使用可能", "拡張：捨札閲覧禁止",
};

// Row and column of each extra-rule box in its frame: three rows, the
// restrictions in the middle one.
static const QPoint ExtraRuleCells[RuleBoxCount] = {
    {0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1},
};

// Every widget is given a parent, so Qt deletes them with the window.
frmREdit::frmREdit(RuleEditorModel& model, UserPort& user, QWidget* parent)
    : QWidget(parent), model_(model), user_(user) {
    setObjectName(QStringLiteral("frmREdit"));
    setWindowTitle(RuleEditorTitle);

    fraRuleList = new QGroupBox(QStringLiteral("ルール一覧"), this);
    lstRules = new QListWidget(fraRuleList);
    auto* listLayout = new QVBoxLayout(fraRuleList);
    listLayout->addWidget(lstRules);

    fraRuleName = new QGroupBox(QStringLiteral("ルール基本情報"), this);
    Label1 = new QLabel(QStringLiteral("名前(&N)："), fraRuleName);
    txtName = new QLineEdit(fraRuleName);
    Label1->setBuddy(txtName);
    cmdNew = new QPushButton(QStringLiteral("新規(&W)"), fraRuleName);
    cmdNew->setToolTip(QStringLiteral("新しいルールを作ります"));
    cmdSave = new QPushButton(QStringLiteral("保存する(&S)"), fraRuleName);
    auto* nameLayout = new QGridLayout(fraRuleName);
    nameLayout->addWidget(Label1, 0, 0);
    nameLayout->addWidget(txtName, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdNew);
    buttons->addWidget(cmdSave);
    nameLayout->addLayout(buttons, 1, 0, 1, 2);

    auto makeButton = [](QWidget* parent, const QIcon& icon, const QString& tip) {
        auto* b = new QToolButton(parent);
        b->setCheckable(true);
        b->setIcon(icon);
        b->setIconSize(QSize(32, 32));
        b->setToolTip(tip);
        // 615 twips at 96 dpi; the button grows with its font when that needs more.
        b->setMinimumSize(41, 41);
        return b;
    };

    fraClass = new QGroupBox(QStringLiteral("クラス"), this);
    auto* classLayout = new QHBoxLayout(fraClass);
    // Ids 0 to 2 equal the rule class, so checkedId() maps straight onto RuleForm::ruleClass.
    classGroup_ = new QButtonGroup(this);
    classGroup_->setExclusive(true);
    static const char* const classTips[3] = {"クラス：Jr", "クラス：Sr", "クラス：Pro"};
    for (int i = 0; i < 3; ++i) {
        optClass[i] = makeButton(fraClass, RuleClassIcon(i), QString::fromUtf8(classTips[i]));
        classGroup_->addButton(optClass[i], i);
        classLayout->addWidget(optClass[i]);
    }
    classLayout->addStretch();
    // Starts on Jr, the class of a default RuleForm.
    optClass[0]->setChecked(true);

    fraAppendedRule = new QGroupBox(QStringLiteral("特殊ルール"), this);
    auto* ruleLayout = new QGridLayout(fraAppendedRule);
    for (int i = 0; i < RuleBoxCount; ++i) {
        chkAppendRule[i] =
            makeButton(fraAppendedRule, ExtraRuleIcon(i), QString::fromUtf8(ExtraRuleTips[i]));
        // A cell's x() is its row and y() its column.
        ruleLayout->addWidget(chkAppendRule[i], ExtraRuleCells[i].x(), ExtraRuleCells[i].y());
        // clicked comes only from the user, not from setChecked, so showForm and the overlap
        // handler's own updates do not call the handler again.
        connect(chkAppendRule[i], &QToolButton::clicked, this,
                [this, i] { chkAppendRule_Click(i); });
    }
    // Columns 0 to 3 hold the boxes; column 4 takes the spare width so that they stay packed to
    // the left.
    ruleLayout->setColumnStretch(4, 1);
    chkAppendRule[HiddenRuleBox]->setText(QStringLiteral("公式のみ"));
    // Hidden but still read by form(), so a box-5 value loaded from a file is written back on
    // save.
    chkAppendRule[HiddenRuleBox]->setVisible(false);
    // The hidden box keeps its place, so the row looks the same either way.
    QSizePolicy keep = chkAppendRule[HiddenRuleBox]->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    chkAppendRule[HiddenRuleBox]->setSizePolicy(keep);

    auto* right = new QVBoxLayout;
    right->addWidget(fraRuleName);
    right->addWidget(fraClass);
    right->addWidget(fraAppendedRule, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(fraRuleList, 2);
    layout->addLayout(right, 3);

    connect(lstRules, &QListWidget::itemClicked, this, [this] { lstRules_Click(); });
    // itemClicked covers a click on the row that is already current, where currentRowChanged does
    // not fire; either way the file is reloaded and unsaved edits are dropped.
    connect(lstRules, &QListWidget::currentRowChanged, this, [this] { lstRules_Click(); });
    connect(cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });

    FillRuleList();
    // 5520 x 4935 twips at 96 dpi to start with, more when the font needs it.
    ResizeToStart(*this, QSize(368, 329));
}

RuleForm frmREdit::form() const {
    RuleForm f;
    f.name = txtName->text();
    // checkedId() is -1 when no button is checked, which becomes 0.
    f.ruleClass = qMax(0, classGroup_->checkedId());
    for (int i = 0; i < RuleBoxCount; ++i)
        f.exRule[i] = chkAppendRule[i]->isChecked();
    return f;
}

void frmREdit::showForm(const RuleForm& f) {
    txtName->setText(f.name);
    // Out-of-range classes are clamped: 5 shows Pro, -1 shows Jr.
    optClass[qBound(0, f.ruleClass, 2)]->setChecked(true);
    for (int i = 0; i < RuleBoxCount; ++i)
        chkAppendRule[i]->setChecked(f.exRule[i]);
}

void frmREdit::FillRuleList() {
    // Blocks currentRowChanged while the list is rebuilt, so filling it loads no rule.
    const QSignalBlocker block(lstRules);
    lstRules->clear();
    const QStringList files = model_.ListRules();
    lstRules->addItems(files);
    FitWidthToTexts(*lstRules, files);
    selectCurrentFile();
}

void frmREdit::selectCurrentFile() {
    const QSignalBlocker block(lstRules);
    // Starts from no selection, so nothing stays selected when CurrentFile is empty or missing
    // from the list.
    lstRules->setCurrentRow(-1);
    lstRules->clearSelection();
    // Exact, case-sensitive comparison with the file name the model keeps.
    for (int i = 0; i < lstRules->count(); ++i)
        if (lstRules->item(i)->text() == model_.CurrentFile)
            lstRules->setCurrentRow(i);
}

void frmREdit::lstRules_Click() {
    QListWidgetItem* item = lstRules->currentItem();
    // A current row that is not selected, as after clearSelection, loads nothing.
    if (!item || !item->isSelected())
        return;
    showForm(model_.LoadRule(item->text()));
}

void frmREdit::cmdNew_Click() {
    showForm(model_.NewRule());
    // NewRule has emptied CurrentFile, so this clears the list selection.
    selectCurrentFile();
    txtName->setFocus();
}

// The clicked index is not needed; the whole form is reread. With box 3 on, a click on box 2 is
// undone at once, and with box 2 on, a click on box 3 clears box 2.
void frmREdit::chkAppendRule_Click(int) {
    RuleForm f = form();
    ApplyRuleOverlap(f);
    for (int i = 0; i < RuleBoxCount; ++i)
        chkAppendRule[i]->setChecked(f.exRule[i]);
}

void frmREdit::cmdSave_Click() {
    // The list is refilled only after Saved, so a new file appears and is selected through
    // CurrentFile.
    if (model_.SaveRule(form(), user_) == RuleEditorModel::SaveOutcome::Saved)
        FillRuleList();
}

} // namespace lumi
