/*
 * Edits one service line through the dialog's own copy of ServiceEntry. Fields are filled from the
 * rules before any signal is connected. From then on, leaving a field hands its text to the
 * matching rule method, and the labels are redrawn from what the rules derive. The save button
 * checks the date first, then lets the rules build the line inside guarded() and closes the dialog
 * with that line held in m_line.
 */
#include "entry/ui/VvodU.h"

#include "widgets/Fields.h"
#include "entry/ui/EntryPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace EntryUi;

// The general dialog: the default caption and every field shown.
TFVvod::TFVvod(const ServiceEntry &rules, QWidget *parent)
    : TFVvod(rules, QStringLiteral("Ввод оказанных услуг"), false, parent)
{
}

// m_rules is a value member, so the dialog changes its own copy and never the caller's
// ServiceEntry.
TFVvod::TFVvod(const ServiceEntry &rules, const QString &caption, bool veteran, QWidget *parent)
    : OperationWindow(caption, parent)
    , m_rules(rules)
    , m_date(new DateField(this))
    , m_doctor(new QLineEdit(this))
    , m_nurse(new QLineEdit(this))
    , m_level(new ChoiceGroup(QStringLiteral("Уровень"),
          { QStringLiteral("Районный"), QStringLiteral("Городской"), QStringLiteral("Клинический") }, this,
          3))
    , m_currentCode(new LetterField(LetterField::Plain, this))
    , m_olderCode(new QLineEdit(this))
    , m_quantity(new QLineEdit(this))
    , m_save(new QPushButton(QStringLiteral("Сохранить"), this))
    , m_roundTheClock(new QCheckBox(QStringLiteral("Круглосуточный первичный прием "), this))
    , m_telemedicine(new QCheckBox(QStringLiteral("телемедицинская конслуьтация"), this))
    , m_dental(new QCheckBox(QStringLiteral("услуга стоматолога"), this))
    , m_diagnosis(new QLabel(this))
    , m_doctorLabel(new QLabel(this))
    , m_nurseLabel(new QLabel(this))
    , m_serviceName(messageLabel(this))
    , m_warning(messageLabel(this))
{
    // This order matters: the presets for level, dental box and quantity are set before
    // connectRules and buildCheckBoxes attach their signals, so presetting writes nothing back
    // into the rules.
    buildFields(veteran);
    connectRules();
    resize(560, 430);
}

void TFVvod::buildFields(bool veteran)
{
    auto *layout = new QVBoxLayout(this);
    m_diagnosis->setText(m_rules.diagnosisLabel());
    layout->addWidget(m_diagnosis);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    form->addRow(QStringLiteral("Дата оказания"), m_date);
    form->addRow(QStringLiteral("Врач"), m_doctor);
    form->addRow(QString(), m_doctorLabel);
    form->addRow(QStringLiteral("М\\сестра"), m_nurse);
    form->addRow(QString(), m_nurseLabel);
    form->addRow(m_level);
    form->addRow(QStringLiteral("Услуга 2015"), m_currentCode);
    form->addRow(QStringLiteral("Услуга"), m_olderCode);
    form->addRow(QString(), m_serviceName);
    form->addRow(QStringLiteral("Кол-во"), m_quantity);
    form->addRow(QString(), m_warning);
    form->addRow(m_save);
    buildCheckBoxes(form);
    if (veteran) {
        m_currentCode->hide();
        // The row's label is hidden as well, so no caption is left beside an empty row.
        form->labelForField(m_currentCode)->hide();
        m_roundTheClock->hide();
        m_dental->hide();
    }
    m_olderCode->setMaxLength(8);
    m_save->setAutoDefault(false);
    m_date->setYearRule([this](int month) { return m_rules.typingYear(month); });
    m_level->setCurrentIndex(m_rules.level().toInt() - 3);
    m_quantity->setText(m_rules.quantityText());
}

void TFVvod::buildCheckBoxes(QFormLayout *form)
{
    form->addRow(m_roundTheClock);
    form->addRow(m_telemedicine);
    form->addRow(m_dental);
    m_telemedicine->hide(); // telemedicine lines are not entered here
    // Checked before the toggled connection, so the preset does not call setDental.
    m_dental->setChecked(m_rules.dental());
    connect(m_roundTheClock, &QCheckBox::toggled, this, [this](bool on) { m_rules.setRoundTheClock(on); });
    connect(m_dental, &QCheckBox::toggled, this, [this](bool on) { m_rules.setDental(on); });
}

void TFVvod::connectRules()
{
    ruleOnLeave(
        m_date, [this](const QString &t) { return m_rules.leaveDate(t); }, m_warning);
    // The doctor label is redrawn after every leave, whether or not the rules accepted the text.
    ruleOnLeave(m_doctor, [this](const QString &t) {
        const FieldCheck check = m_rules.leaveDoctor(t);
        m_doctorLabel->setText(m_rules.doctorLabel());
        return check;
    });
    ruleOnLeave(m_nurse, [this](const QString &t) {
        const FieldCheck check = m_rules.leaveNurse(t);
        m_nurseLabel->setText(m_rules.nurseLabel());
        return check;
    });
    // While typing, the nurse label follows each edit; the check's result is ignored until the
    // field is left.
    connect(m_nurse, &QLineEdit::textEdited, this, [this] {
        m_rules.leaveNurse(m_nurse->text());
        m_nurseLabel->setText(m_rules.nurseLabel());
    });
    ruleOnLeave(m_currentCode, [this](const QString &t) {
        const FieldCheck check = m_rules.leaveCurrentCode(t);
        // An empty but accepted current code leaves the older code field as the operator typed it.
        if (check.accepted() && !check.value.isEmpty()) {
            m_olderCode->setText(m_rules.olderCode());
            showService();
        }
        return check;
    });
    ruleOnLeave(m_olderCode, [this](const QString &t) {
        const FieldCheck check = m_rules.leaveOlderCode(t);
        // When the rules skip the older code, the service name, warning and quantity stay as they
        // were.
        if (check.accepted() && !m_rules.skipsOlderCode())
            showService();
        return check;
    });
    connect(m_level, &ChoiceGroup::chosen, this,
        [this](int index) { m_rules.setLevel(QString::number(index + 3)); });
    connect(m_quantity, &QLineEdit::textChanged, this, [this](const QString &t) { m_rules.setQuantity(t); });
    connect(m_save, &QPushButton::clicked, this, &TFVvod::save);
}

// The quantity text is reset from the rules, which can overwrite what the operator typed.
void TFVvod::showService()
{
    m_serviceName->setText(m_rules.serviceName());
    m_warning->setText(m_rules.warning());
    m_quantity->setText(m_rules.quantityText());
}

// The date is checked last here because the other fields may have changed since it was left; on
// failure the message replaces the warning and the focus returns to the date.
void TFVvod::save()
{
    const FieldCheck date = m_rules.checkBeforeAccept();
    if (!date.accepted()) {
        m_warning->setText(date.message);
        focusLater(m_date);
        return;
    }
    // accept() runs only when guarded() reports success, and m_line is set inside it.
    if (guarded([this] { m_line = m_rules.accept(); }))
        accept();
}
