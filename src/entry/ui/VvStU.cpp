/*
 * Builds the coupon entry window: one CouponEntry shared by eight tab pages, a status line and the
 * F2 and F5 keys. The entry's draft is the one shared state. When any page emits draftWanted,
 * every page stores into the draft; on draftFilled, every page loads from it. This way a
 * CouponEntry rule sees and changes the whole coupon. Page signals are routed here to switch tabs
 * and set the focus, and save and print both store all pages first. If the entry cannot be
 * created, the window shows only a message and builds no pages.
 */
#include "entry/ui/VvStU.h"

#include "entry/OutpatientCard.h"
#include "widgets/OpenWorkbook.h"

#include "entry/CouponEntry.h"
#include "entry/ui/VvStDiagnosisPage.h"
#include "entry/ui/VvStLinePages.h"
#include "entry/ui/VvStPatientPage.h"
#include "entry/ui/VvStPersonPages.h"
#include "entry/ui/VvStUserPage.h"
#include "widgets/Fields.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace EntryUi;

namespace {

// The status line after a save: the card and the visit date of the coupon written.
QString savedCouponText(const CouponDraft &draft)
{
    // E.g. card "123" gives "Статталон сохранен: № мед.карты 123, дата обращения " followed by
    // FieldRules::dateText of the visit date.
    return QStringLiteral("Статталон сохранен: № мед.карты %1, дата обращения %2")
        .arg(draft.cardNumber, FieldRules::dateText(draft.visitDate));
}

} // namespace

TFVvSt::TFVvSt(QWidget *parent)
    : OperationWindow(QStringLiteral("Ввод статталона"), parent)
{
    auto *layout = new QVBoxLayout(this);
    // On failure, no pages, connections or keys are set up. m_pages stays null, which currentPage
    // allows for, and save and print return early.
    if (!guarded([this] { m_entry = std::make_unique<CouponEntry>(config()); })) {
        layout->addWidget(new QLabel(QStringLiteral("База данных недоступна"), this));
        return;
    }
    m_pages = new QTabWidget(this);
    m_pages->setUsesScrollButtons(false); // every page's caption in full
    m_pages->setElideMode(Qt::ElideNone);
    layout->addWidget(m_pages);
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    layout->addWidget(m_statusLine);
    // The pages must exist before connectPages and connectKeys wire them.
    buildPages();
    connectPages();
    connectKeys();
    // Closing asks for confirmation only when, after every page is stored, the entry still holds
    // an unsaved coupon.
    askBeforeClosing(
        [this] {
            storeAll();
            return m_entry->holdsUnsavedCoupon();
        },
        QStringLiteral("Статталон не сохранен. Закрыть окно без сохранения?"));
    // Fills every page from the new draft, then opens the user page on its user list.
    loadAll();
    showPage(User, m_user->userList());
    resize(1300, 720);
}

TFVvSt::~TFVvSt() = default;

void TFVvSt::buildPages()
{
    CouponEntry &e = *m_entry;
    m_patient = new PatientPage(e, m_pages);
    m_diagnosis = new DiagnosisPage(e, m_pages);
    m_companion = new CompanionPage(e, m_pages);
    m_sickLeave = new SickLeavePage(e, m_pages);
    m_prescriptions = new PrescriptionsPage(e, m_pages);
    m_user = new UserPage(e, m_pages);
    m_nonResident = new NonResidentPage(e, m_pages);
    m_referrals = new ReferralsPage(e, m_pages);
    // The tab order must match the Page enum, because showPage and currentPage use the enum value
    // as the tab index.
    m_pages->addTab(m_patient, QStringLiteral("Сведения о пациенте"));
    m_pages->addTab(m_diagnosis, QStringLiteral("Основной диагноз"));
    m_pages->addTab(m_companion, QStringLiteral("Сопутствующий диагноз"));
    m_pages->addTab(m_sickLeave, QStringLiteral("Больничный лист"));
    m_pages->addTab(m_prescriptions, QStringLiteral("Рецепты"));
    m_pages->addTab(m_user, QStringLiteral("Ввод пользователя"));
    m_pages->addTab(m_nonResident, QStringLiteral("Ввод данных по иногородним"));
    m_pages->addTab(m_referrals, QStringLiteral("ОНКО_Направления"));
}

QList<EntryPage *> TFVvSt::allPages() const
{
    // Every store, load and name display for the pages goes through this list.
    return { m_patient, m_diagnosis, m_companion, m_sickLeave, m_prescriptions, m_user, m_nonResident,
        m_referrals };
}

void TFVvSt::connectPages()
{
    for (EntryPage *page : allPages()) {
        connect(page, &EntryPage::draftWanted, this, &TFVvSt::storeAll);
        connect(page, &EntryPage::draftFilled, this, &TFVvSt::loadAll);
    }
    connect(m_user, &UserPage::userChosen, this, [this] {
        // Moves on only while the user page is showing, so choosing a user from elsewhere keeps
        // the current page.
        if (currentPage() == User)
            showPage(Patient, m_patient->fieldsInOrder().first());
    });
    connect(m_user, &UserPage::parentSaved, this, [this] { showPage(Patient, m_patient->area()); });
    connect(m_patient, &PatientPage::patientNameChanged, this, &TFVvSt::showPatientName);
    // A newborn's birth date opens the parent fields on the user page, with the focus on the
    // parent's surname.
    connect(m_patient, &PatientPage::newborn, this, [this] {
        m_user->showParentFields();
        showPage(User, m_user->parentSurname());
    });
    connect(m_patient, &PatientPage::veteranChanged, m_diagnosis, &DiagnosisPage::showVeteranServices);
    connect(m_patient, &PatientPage::insurerChosen, this, [this](bool nonResident) {
        if (nonResident)
            showPage(NonResident, m_nonResident->firstField());
        else
            showPage(MainDiagnosis, m_diagnosis->diagnosisField());
    });
    connect(m_nonResident, &NonResidentPage::finished, this,
        [this] { showPage(MainDiagnosis, m_diagnosis->diagnosisField()); });
    connect(m_prescriptions, &PrescriptionsPage::benefitWanted, this, [this] {
        showPage(Patient, m_patient->benefitCode());
        // The reminder text is the message of canAddPrescription.
        m_patient->showBenefitReminder(m_entry->canAddPrescription().message);
    });
    connect(m_prescriptions, &PrescriptionsPage::saveRequested, this, &TFVvSt::save);
    connect(m_prescriptions, &PrescriptionsPage::printRequested, this, &TFVvSt::printCard);
    connect(m_pages, &QTabWidget::currentChanged, this, &TFVvSt::pageChanged);
}

void TFVvSt::connectKeys()
{
    auto *save = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(save, &QShortcut::activated, this, &TFVvSt::save);
    auto *print = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(print, &QShortcut::activated, this, &TFVvSt::printCard);
}

void TFVvSt::showEvent(QShowEvent *event)
{
    OperationWindow::showEvent(event);
    // The outcome list is read once, the first time the window is shown with an entry.
    // m_outcomesRead is set before the read, so a failed read is not retried.
    if (m_entry && !m_outcomesRead) {
        m_outcomesRead = true;
        guarded([this] { m_patient->loadOutcomes(); });
    }
}

TFVvSt::Page TFVvSt::currentPage() const
{
    // Returns 0, the first tab, when the pages were never built.
    return Page(m_pages ? m_pages->currentIndex() : 0);
}

void TFVvSt::storeAll()
{
    for (EntryPage *page : allPages())
        page->store(m_entry->draft());
}

void TFVvSt::loadAll()
{
    for (EntryPage *page : allPages())
        page->load(m_entry->draft());
    showPatientName();
}

void TFVvSt::showPatientName()
{
    const QString name = m_patient->patientName();
    for (EntryPage *page : allPages())
        page->showPatientName(name);
}

void TFVvSt::showPage(Page page, QWidget *focus)
{
    m_pages->setCurrentIndex(page);
    // At once: a list that took the focus from the hidden page must not drop down.
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

void TFVvSt::pageChanged(int index)
{
    // Switching to the main diagnosis selects the English (US) keyboard layout.
    if (index == MainDiagnosis)
        KeyboardLayout::selectEnglishUs();
    // The dental mode is read when the user is chosen: the box stays on the
    // user page until the first page change away from it.
    if (index != User)
        m_user->hideDentalMode();
}

void TFVvSt::save()
{
    if (!m_entry)
        return;
    storeAll();
    // The status text is taken from the draft as it was stored before the save runs.
    const QString savedText = savedCouponText(m_entry->draft());
    m_statusLine->clear();
    SaveResult result;
    if (!guarded([&] { result = m_entry->save(); }))
        return; // the rows stay in the working tables; nothing is reset
    if (result.outcome == SaveResult::Saved)
        m_statusLine->setText(savedText);
    // NoUser and NoPurpose send the user to the missing field and keep the coupon. Saved,
    // NoConsent and Duplicate all end the coupon and return to the patient page.
    switch (result.outcome) {
    case SaveResult::NoUser:
        showPage(User, m_user->userList());
        break;
    case SaveResult::NoPurpose:
        showPage(Patient, m_patient->purposeChoice());
        break;
    case SaveResult::Saved:
    case SaveResult::NoConsent:
    case SaveResult::Duplicate:
        finishCoupon();
        break;
    }
    // A message takes precedence over a warning; at most one box is shown.
    const QString text = result.message.isEmpty() ? result.warning : result.message;
    if (!text.isEmpty())
        QMessageBox::warning(this, windowTitle(), text);
}

void TFVvSt::finishCoupon()
{
    // Reloads every page from the draft and then resets the patient choices. The focus goes to the
    // first field in Enter order.
    loadAll();
    m_patient->resetChoices();
    showPage(Patient, m_patient->fieldsInOrder().first());
}

void TFVvSt::printCard()
{
    if (!m_entry)
        return;
    // Prints from the freshly stored draft, so unsaved edits on every page are included.
    storeAll();
    guarded([&] { openWorkbook(printOutpatientCard(config(), m_entry->database(), m_entry->draft())); });
}
