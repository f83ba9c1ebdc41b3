/*
 * Implements three EntryPage subclasses for the coupon's line tables: companion diagnoses,
 * prescriptions and oncology referrals. Each page has a TableGrid that runs a ScratchGrids query
 * against entry().scratch().set(), and showLines runs that query again after every add. load
 * ignores the draft and only refreshes the grid; the referrals page also clears its input fields.
 * Companion and prescription lines are entered through modal dialogs. Referrals are typed on the
 * page, and the service code is checked both when the service field is left and when it regains
 * focus.
 */
#include "entry/ui/VvStLinePages.h"

#include "entry/CouponEntry.h"
#include "entry/ScratchTables.h"
#include "entry/ui/VVReU.h"
#include "entry/ui/VVSoputU.h"
#include "platform/GridQuery.h"
#include "widgets/Fields.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace EntryUi;

namespace {

// Lays buttons out left to right, with a stretch after them that keeps them packed at the left
// edge.
QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *b : buttons) {
        // With auto-default turned off, pressing Enter in a field inside a dialog does not press
        // these buttons.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch(1);
    return row;
}

} // namespace

// ---- companion diagnoses ---------------------------------------------------

CompanionPage::CompanionPage(CouponEntry &entry, QWidget *parent)
    : EntryPage(entry, true, parent)
    , m_add(new QPushButton(QStringLiteral("Добавить сопутствующий диагноз"), this))
    , m_grid(new TableGrid(this))
{
    pageLayout()->addLayout(buttonRow({ m_add }));
    // A stretch factor of 1 gives the grid all the vertical space left over.
    pageLayout()->addWidget(m_grid, 1);
    connect(m_add, &QPushButton::clicked, this, &CompanionPage::addCompanion);
}

void CompanionPage::addCompanion()
{
    // draftWanted is emitted before the dialog opens, so its receivers run before the dialog works
    // with the entry.
    Q_EMIT draftWanted();
    TFVVSoput dialog(entry(), this);
    dialog.exec();
    // The grid is refreshed whatever the dialog returned, because exec's result is not checked
    // here.
    showLines();
}

void CompanionPage::showLines()
{
    runGuarded(window(), [this] { m_grid->showQuery(entry().scratch().set(), ScratchGrids::companions()); });
}

void CompanionPage::load(const CouponDraft &)
{
    showLines();
}

// ---- prescriptions ---------------------------------------------------------

PrescriptionsPage::PrescriptionsPage(CouponEntry &entry, QWidget *parent)
    : EntryPage(entry, true, parent)
    , m_add(new QPushButton(QStringLiteral("Добавить рецепт"), this))
    , m_save(new QPushButton(QStringLiteral("Сохранить &статталон"), this))
    , m_print(new QPushButton(QStringLiteral("Печать карты"), this))
    , m_message(EntryUi::messageLabel(this))
    , m_grid(new TableGrid(this))
{
    pageLayout()->addLayout(buttonRow({ m_add }));
    pageLayout()->addWidget(m_message);
    pageLayout()->addWidget(m_grid, 1);
    pageLayout()->addLayout(buttonRow({ m_save, m_print }));
    connect(m_add, &QPushButton::clicked, this, &PrescriptionsPage::addPrescription);
    connect(m_save, &QPushButton::clicked, this, &PrescriptionsPage::saveRequested);
    connect(m_print, &QPushButton::clicked, this, &PrescriptionsPage::printRequested);
}

void PrescriptionsPage::addPrescription()
{
    Q_EMIT draftWanted();
    // The check's message is shown in every case, so the label also reports why an addition was
    // refused.
    const FieldCheck allowed = entry().canAddPrescription();
    m_message->setText(allowed.message);
    if (!allowed.accepted()) {
        // When adding is refused, no dialog opens; benefitWanted is emitted so the benefit code
        // can be entered elsewhere.
        Q_EMIT benefitWanted();
        return;
    }
    TFVVRe dialog(entry(), this);
    // A prescription is added only when the dialog is accepted, but the grid below is refreshed on
    // cancel too.
    if (dialog.exec() == QDialog::Accepted)
        runGuarded(window(), [&] { entry().addPrescription(dialog.prescription()); });
    showLines();
}

void PrescriptionsPage::showLines()
{
    runGuarded(
        window(), [this] { m_grid->showQuery(entry().scratch().set(), ScratchGrids::prescriptions()); });
}

void PrescriptionsPage::load(const CouponDraft &)
{
    m_message->clear();
    showLines();
}

// ---- oncology referrals ----------------------------------------------------

ReferralsPage::ReferralsPage(CouponEntry &entry, QWidget *parent)
    : EntryPage(entry, true, parent)
    , m_date(new DateField(this))
    , m_clinic(new LookupCombo(this))
    , m_kind(new ChoiceGroup(QStringLiteral("Вид направления"),
          { QStringLiteral("к онкологу"), QStringLiteral("на биопсию"), QStringLiteral("на дообследование"),
              QStringLiteral("для определения тактики") },
          this, 2))
    , m_method(new ChoiceGroup(QStringLiteral("Метод диагностического исследования"),
          { QStringLiteral("Лабораторная диагностика"), QStringLiteral("Инструментальная диагностика"),
              QStringLiteral("Методы лучевой диагностики, за исключением дорогостоящих"),
              QStringLiteral("Дорогостоящие методы лучевой диагностики (КТ, МРТ, ангиография)") },
          this))
    , m_service(new LetterField(LetterField::Plain, this))
    , m_serviceName(new QLabel(this))
    , m_save(new QPushButton(QStringLiteral("Сохранить направление"), this))
    , m_grid(new TableGrid(this))
{
    QFormLayout *form = addForm();
    form->addRow(QStringLiteral("Дата направления"), m_date);
    form->addRow(QStringLiteral("МО, куда направили"), m_clinic);
    form->addRow(m_kind);
    form->addRow(m_method);
    auto *service = new QHBoxLayout;
    service->addWidget(m_service);
    service->addWidget(m_serviceName, 1);
    form->addRow(QStringLiteral("Услуга направления"), service);
    pageLayout()->addLayout(buttonRow({ m_save }));
    pageLayout()->addWidget(m_grid, 1);
    m_date->setYearRule({});
    // The service field is checked through checkService when it is left, and the check can change
    // the text.
    ruleOnLeave(m_service, [this](const QString &typed) { return checkService(typed); });
    // The filter re-runs the same check when the field gets focus again (see eventFilter).
    m_service->installEventFilter(this);
    connect(m_save, &QPushButton::clicked, this, &ReferralsPage::saveReferral);
    // The clinic list is filled once, here, and load does not fill it again.
    runGuarded(this,
        [this] { fillList(m_clinic, this->entry().directory().lookupList(EntryList::ReferralClinics)); });
}

FieldCheck ReferralsPage::checkService(const QString &typed)
{
    // Starts as acceptance of the typed text, so a failed guarded call returns the text unchanged.
    FieldCheck check = FieldCheck::accept(typed);
    // leaveReferralService writes the found code into m_serviceCode, which saveReferral later
    // stores.
    runGuarded(window(), [&] { check = entry().leaveReferralService(typed, &m_serviceCode); });
    const std::optional<ServiceTariff> row
        = m_serviceCode.isEmpty() ? std::nullopt : entry().directory().tariffByCurrentCode(m_serviceCode);
    m_serviceName->setText(row ? row->name : QString());
    return check;
}

bool ReferralsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only a non-empty field is re-checked, and its text is replaced by the checked value, so a
    // normalised code is shown on entry.
    if (watched == m_service && event->type() == QEvent::FocusIn && !m_service->text().isEmpty()) {
        const FieldCheck check = checkService(m_service->text());
        m_service->setText(check.value);
    }
    // The event is always passed on, so the filter never consumes focus events.
    return EntryPage::eventFilter(watched, event);
}

void ReferralsPage::saveReferral()
{
    OncologyReferral r;
    // Choice indexes are 0-based and the stored codes are 1-based: "на биопсию" at index 1 gives
    // kind 2, and no selection (-1) gives 0.
    r.kind = m_kind->currentIndex() + 1;
    r.date = m_date->date();
    r.clinic = m_clinic->currentCode();
    r.method = m_method->currentIndex() + 1;
    // The code found by the last check is saved, not the field's text.
    r.service = m_serviceCode;
    // Fields are cleared only when runGuarded returns true, so rejected input stays on the page
    // for correction.
    if (runGuarded(window(), [&] { entry().addReferral(r); }))
        clearFields();
    showLines();
}

void ReferralsPage::clearFields()
{
    m_date->clear();
    // Index -1 leaves both choice groups with no option selected.
    m_kind->setCurrentIndex(-1);
    m_method->setCurrentIndex(-1);
    m_service->clear();
    m_serviceName->clear();
    // The clinic is kept between saves, so several referrals to one clinic need it picked only
    // once; load resets it.
    m_serviceCode.clear();
}

void ReferralsPage::showLines()
{
    runGuarded(window(), [this] { m_grid->showQuery(entry().scratch().set(), ScratchGrids::referrals()); });
}

void ReferralsPage::load(const CouponDraft &)
{
    clearFields();
    // Unlike clearFields, loading a coupon also clears the clinic choice.
    m_clinic->setCurrentIndex(-1);
    showLines();
}
