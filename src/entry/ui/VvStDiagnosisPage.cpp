/*
 * Page for a coupon's main diagnosis: the ICD code and its name, the character, dispensary and
 * trauma, the previously registered diagnosis, the MES, and grids of the services entered into the
 * scratch tables. load and store move values between the widgets and the CouponDraft, with choice
 * groups kept as "1".."n" codes. Leaving the diagnosis field runs the session's rule, then
 * refreshes the name and the MES list. The service buttons first emit draftWanted so the session
 * reads current fields, then open a dialog and add its line through the session. showLines queries
 * both grids again.
 */
#include "entry/ui/VvStDiagnosisPage.h"

#include "entry/CouponEntry.h"
#include "entry/ScratchTables.h"
#include "entry/ui/VvodU.h"
#include "entry/ui/VvodVU.h"
#include "platform/GridQuery.h"
#include "widgets/Fields.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace EntryUi;

DiagnosisPage::DiagnosisPage(CouponEntry &entry, QWidget *parent)
    : EntryPage(entry, true, parent)
    , m_diagnosis(new LetterField(LetterField::LatinCapitals, this))
    , m_diagnosisName(new QLabel(this))
    , m_externalCause(messageLabel(this))
    , m_character(new ChoiceGroup(QStringLiteral("Характер заболевания"),
          { QStringLiteral("острое"), QStringLiteral("диагноз установлен впервые в жизни"),
              QStringLiteral("диагноз,установлен в пред.году или ранее") },
          this))
    , m_dispensary(new ChoiceGroup(QStringLiteral("Диспансерный учет"),
          { QStringLiteral("состоит"), QStringLiteral("взят"), QStringLiteral("снят"),
              QStringLiteral("в т.ч. по выздоровл.") },
          this, 2))
    , m_trauma(new LookupCombo(this))
    , m_previous(new LetterField(LetterField::LatinCapitals, this))
    , m_previousName(new QLabel(this))
    , m_previousDate(new DateField(this))
    , m_firstThisYear(new ChoiceGroup(QStringLiteral("Впервые в тек. году с данным диагнозом"),
          { QStringLiteral("да"), QStringLiteral("нет") }, this, 2))
    , m_mes(new LookupCombo(this))
    , m_mesWarning(messageLabel(this))
    , m_services(new TableGrid(this))
    , m_enterService(new QPushButton(QStringLiteral("Ввести услугу"), this))
    , m_veteranButton(new QPushButton(QStringLiteral("Доп.услуги для участников ВОВ"), this))
    , m_veteranGrid(new TableGrid(this))
{
    QVBoxLayout *layout = pageLayout();
    layout->addWidget(buildDiagnosis());
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_enterService);
    buttons->addWidget(m_veteranButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(m_services, 2);
    layout->addWidget(m_veteranGrid, 1);
    m_previousDate->setYearRule({});
    // The trauma is optional, so the list accepts no selection.
    m_trauma->setMayBeEmpty(true);
    for (QPushButton *b : { m_enterService, m_veteranButton })
        b->setAutoDefault(false);
    showVeteranServices(false);
    connectRules();
    // The trauma list is filled once at construction; a failing read inside runGuarded leaves it
    // unfilled.
    runGuarded(
        this, [this] { fillList(m_trauma, this->entry().directory().lookupList(EntryList::Traumas)); });
}

QWidget *DiagnosisPage::buildDiagnosis()
{
    auto *box = new QWidget(this);
    auto *columns = new QHBoxLayout(box);
    columns->setContentsMargins(0, 0, 0, 0);
    auto *left = new QFormLayout;
    left->addRow(QStringLiteral("Основной диагноз по МКБ-10"), m_diagnosis);
    left->addRow(QString(), m_diagnosisName);
    left->addRow(QString(), m_externalCause);
    left->addRow(QStringLiteral("Травма"), m_trauma);
    left->addRow(QStringLiteral("Ранее зарегистрированный диагноз по МКБ-10"), m_previous);
    left->addRow(QString(), m_previousName);
    left->addRow(QStringLiteral("Дата регистрации"), m_previousDate);
    left->addRow(QStringLiteral("Код МЭСа"), m_mes);
    left->addRow(QString(), m_mesWarning);
    auto *right = new QVBoxLayout;
    right->addWidget(m_character);
    right->addWidget(m_dispensary);
    right->addWidget(m_firstThisYear);
    right->addStretch(1);
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    // Tab moves through the inputs in entry order and skips the name and message labels.
    const QList<QWidget *> order = { m_diagnosis, m_character, m_dispensary, m_trauma, m_previous,
        m_previousDate, m_firstThisYear, m_mes, m_enterService };
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // ICD codes are limited to 7 characters here and in the previous-diagnosis field.
    m_diagnosis->setMaxLength(7);
    m_previous->setMaxLength(7);
    return box;
}

void DiagnosisPage::connectRules()
{
    checkOnLeave(m_diagnosis, [this] { return checkDiagnosis(); });
    // If the diagnosis is refused now, the focus goes back to it after the move out of the trauma
    // list.
    onLeave(m_trauma, [this] {
        if (!checkDiagnosis())
            focusLater(m_diagnosis);
    });
    onLeave(m_previous, [this] {
        const QString code = FieldRules::diagnosisTyped(m_previous->text()).trimmed();
        m_previousName->setText(entry().directory().diagnosisName(code).value_or(QString()));
    });
    // The MES warning is replaced each time the list is left; an empty text clears it.
    onLeave(m_mes, [this] { m_mesWarning->setText(entry().leaveMes(m_mes->currentCode())); });
    connect(m_enterService, &QPushButton::clicked, this, &DiagnosisPage::enterService);
    connect(m_veteranButton, &QPushButton::clicked, this, &DiagnosisPage::enterVeteranService);
}

QString DiagnosisPage::diagnosisCode() const
{
    return FieldRules::diagnosisTyped(m_diagnosis->text()).trimmed();
}

bool DiagnosisPage::checkDiagnosis()
{
    FieldCheck check;
    // If the rule itself fails inside runGuarded, the field is let go and the labels stay as they
    // were.
    if (!runGuarded(window(), [&] { check = entry().leaveMainDiagnosis(m_diagnosis->text()); }))
        return true;
    // The message is shown even for an accepted code, and an empty one clears the label.
    m_externalCause->setText(check.message);
    if (!check.accepted())
        return false;
    const QString code = diagnosisCode();
    runGuarded(window(), [&] {
        m_diagnosisName->setText(entry().directory().diagnosisName(code).value_or(QString()));
        // The chosen MES is remembered so it can be selected again after the list is refilled for
        // the code.
        const QString mes = m_mes->currentCode();
        fillList(m_mes, entry().directory().mesOf(code));
        m_mes->selectCode(mes);
    });
    return true;
}

void DiagnosisPage::enterService()
{
    // Every page stores its fields into the draft before the session builds the service rules from
    // it.
    Q_EMIT draftWanted();
    KeyboardLayout::selectEnglishUs();
    TFVvod dialog(entry().serviceEntry(diagnosisCode()), this);
    if (dialog.exec() == QDialog::Accepted)
        runGuarded(window(), [&] { entry().addService(dialog.line()); });
    // The grids are queried again even when the dialog was cancelled.
    showLines();
}

void DiagnosisPage::enterVeteranService()
{
    Q_EMIT draftWanted();
    TFVvodV dialog(entry().veteranServiceEntry(), this);
    if (dialog.exec() == QDialog::Accepted)
        runGuarded(window(), [&] { entry().addVeteranService(dialog.line()); });
    showLines();
}

void DiagnosisPage::showVeteranServices(bool shown)
{
    m_veteranButton->setVisible(shown);
    m_veteranGrid->setVisible(shown);
}

void DiagnosisPage::showLines()
{
    runGuarded(window(), [this] {
        const TableSet &scratch = entry().scratch().set();
        m_services->showQuery(scratch, ScratchGrids::services());
        m_veteranGrid->showQuery(scratch, ScratchGrids::veterans());
    });
}

void DiagnosisPage::load(const CouponDraft &d)
{
    // Blocks the trauma list's signals while the draft's code is selected.
    const QSignalBlocker traumaBlocker(m_trauma);
    m_diagnosis->setText(d.mainDiagnosis);
    m_character->setCurrentIndex(choiceIndex(d.character));
    m_dispensary->setCurrentIndex(choiceIndex(d.dispensary));
    m_trauma->selectCode(d.trauma);
    m_previous->setText(d.previousDiagnosis);
    m_previousDate->setDate(d.previousDiagnosisDate);
    m_firstThisYear->setCurrentIndex(d.firstThisYear == QStringLiteral("-") ? 1 : 0);
    // With no diagnosis, the name, cause, previous-diagnosis name, MES list and warning are
    // cleared; otherwise they keep what the last check set.
    if (d.mainDiagnosis.isEmpty()) {
        m_diagnosisName->clear();
        m_externalCause->clear();
        m_previousName->clear();
        m_mes->clear();
        m_mesWarning->clear();
    }
    m_mes->selectCode(d.mes);
    // The veteran button and grid are shown only for a draft marked veteran.
    showVeteranServices(d.veteran);
    showLines();
}

void DiagnosisPage::store(CouponDraft &d) const
{
    d.mainDiagnosis = diagnosisCode();
    // The inverse of load: with no choice these give "1" and "0", and choiceIndex turns "0" back
    // into no choice.
    d.character = choiceCode(m_character->currentIndex(), QStringLiteral("1"));
    d.dispensary = choiceCode(m_dispensary->currentIndex(), QStringLiteral("0"));
    d.trauma = m_trauma->currentCode();
    d.previousDiagnosis = FieldRules::diagnosisTyped(m_previous->text()).trimmed();
    d.previousDiagnosisDate = m_previousDate->date();
    // Only index 1 ("нет") stores "-".
    d.firstThisYear = m_firstThisYear->currentIndex() == 1 ? QStringLiteral("-") : QStringLiteral("+");
    d.mes = m_mes->currentCode();
}
