/*
 * Companion diagnosis dialog: it builds a CompanionDiagnosis from its fields and, on each press of
 * the add button, runs the service dialog and passes the resulting CompanionLine to Target::store.
 * Entry mode takes the directory and presets from the session and adds lines to it. Browse mode
 * opens its own EntryDirectory over the given database, reads the saved coupon's visit date and
 * writes each line to that coupon. Both modes first run the private constructor, which creates the
 * widgets, and then build.
 */
#include "entry/ui/VVSoputU.h"

#include "widgets/Fields.h"
#include "entry/CouponEntry.h"
#include "entry/CouponWriter.h"
#include "entry/EntryDirectory.h"
#include "entry/ui/EntryPage.h"
#include "entry/ui/VvodU.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace EntryUi;

TFVVSoput::TFVVSoput(QWidget *parent)
    : OperationWindow(QStringLiteral("Сопутствующие диагнозы"), parent)
    , m_diagnosis(new LetterField(LetterField::LatinCapitals, this))
    , m_diagnosisName(new QLabel(this))
    , m_character(new ChoiceGroup(QStringLiteral("Характер заболевания"),
          { QStringLiteral("острое"), QStringLiteral("диагноз установлен впервые в жизни"),
              QStringLiteral("диагноз,установлен в пред.году или ранее") },
          this))
    , m_dispensary(new ChoiceGroup(QStringLiteral("Диспансерный учет"),
          { QStringLiteral("состоит"), QStringLiteral("взят"), QStringLiteral("снят"),
              QStringLiteral("в т.ч. по выздоровл.") },
          this, 2))
    , m_firstThisYear(new ChoiceGroup(QStringLiteral("Впервые в тек. году с данным диагнозом"),
          { QStringLiteral("да"), QStringLiteral("нет") }, this, 2))
    , m_mes(new LookupCombo(this))
    , m_addServices(new QPushButton(QStringLiteral("Добавить услуги по сопутстующему заболеванию"), this))
    , m_close(new QPushButton(QStringLiteral("Закрыть"), this))
{
}

TFVVSoput::TFVVSoput(CouponEntry &entry, QWidget *parent)
    : TFVVSoput(parent)
{
    // The session is captured by reference, so it must outlive the dialog.
    m_target = { &entry.directory(), entry.draft().visitDate, entry.levelPreset(), entry.dentalMode(),
        [&entry](const CompanionLine &line) { entry.addCompanionService(line.companion, line.service); } };
    build();
}

TFVVSoput::TFVVSoput(TableSet &db, const QString &dbDir, qint64 iden, QWidget *parent)
    : TFVVSoput(parent)
{
    // The dialog owns the directory, so the raw pointer in m_target stays valid as long as the
    // dialog lives.
    m_ownDirectory = std::make_unique<EntryDirectory>(db, dbDir);
    m_target.directory = m_ownDirectory.get();
    m_target.levelPreset = m_ownDirectory->levelPreset();
    // db is captured by reference and must outlive the dialog; dental stays false in this mode.
    m_target.store
        = [&db, iden](const CompanionLine &line) { CouponWriter(db).addCompanionLine(iden, line); };
    // If reading the coupon fails inside guarded, visitDate keeps its null default and the dialog
    // is still built.
    guarded([&] { m_target.visitDate = CouponWriter(db).savedCoupon(iden).visitDate; });
    build();
}

TFVVSoput::~TFVVSoput() = default;

void TFVVSoput::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    form->addRow(QStringLiteral("Сопутствующий диагноз по МКБ-10"), m_diagnosis);
    form->addRow(QString(), m_diagnosisName);
    layout->addWidget(m_character);
    layout->addWidget(m_dispensary);
    layout->addWidget(m_firstThisYear);
    auto *mes = new QFormLayout;
    mes->addRow(QStringLiteral("Код МЭСа"), m_mes);
    layout->addLayout(mes);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addServices);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // Presets: the character starts at "острое" and first-this-year at "да".
    m_character->setCurrentIndex(0);
    m_firstThisYear->setCurrentIndex(0);
    m_addServices->setAutoDefault(false);
    m_close->setAutoDefault(false);
    // The name and the MES list are refreshed on every keystroke, not only when the field is left.
    connect(m_diagnosis, &QLineEdit::textChanged, this, &TFVVSoput::diagnosisTyped);
    connect(m_addServices, &QPushButton::clicked, this, &TFVVSoput::addServices);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 420);
}

void TFVVSoput::diagnosisTyped()
{
    if (!m_target.directory)
        return;
    guarded([this] {
        const QString code = m_diagnosis->text().trimmed();
        // An unknown code clears the name; the MES list is always refilled for the code typed.
        m_diagnosisName->setText(m_target.directory->diagnosisName(code).value_or(QString()));
        fillList(m_mes, m_target.directory->mesOf(code));
    });
}

CompanionDiagnosis TFVVSoput::companion() const
{
    CompanionDiagnosis c;
    c.diagnosis = FieldRules::diagnosisTyped(m_diagnosis->text()).trimmed();
    // With no choice the defaults are "1" and "0"; index 1 gives "2".
    c.character = choiceCode(m_character->currentIndex(), QStringLiteral("1"));
    c.dispensary = choiceCode(m_dispensary->currentIndex(), QStringLiteral("0"));
    // Only index 1 ("нет") gives "-"; any other index gives "+".
    c.firstThisYear = m_firstThisYear->currentIndex() == 1 ? QStringLiteral("-") : QStringLiteral("+");
    c.mes = m_mes->currentCode();
    return c;
}

void TFVVSoput::addServices()
{
    if (!m_target.directory)
        return;
    KeyboardLayout::selectEnglishUs();
    const CompanionDiagnosis c = companion();
    // The rules take the fields as they are at the press, so changing the companion later does not
    // alter lines already stored.
    const ServiceEntry rules(*m_target.directory, ServiceEntry::Regular, c.diagnosis, m_target.visitDate,
        m_target.levelPreset, m_target.dental);
    TFVvod dialog(rules, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The count grows only when store succeeds inside guarded; a cancelled dialog stores nothing.
    if (guarded([&] { m_target.store(CompanionLine { c, dialog.line() }); }))
        ++m_linesAdded;
}
