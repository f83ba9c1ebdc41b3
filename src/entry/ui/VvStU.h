#pragma once

#include "widgets/OperationWindow.h"

#include <memory>

class CompanionPage;
class CouponEntry;
class DiagnosisPage;
class EntryPage;
class NonResidentPage;
class PatientPage;
class PrescriptionsPage;
class QLabel;
class QTabWidget;
class ReferralsPage;
class SickLeavePage;
class UserPage;

// "Ввод статталона": the window in which operators enter visit coupons one
// after another. Its pages read and show the fields; the entry session holds
// the rules, the working tables and the save.
class TFVvSt : public OperationWindow
{
    Q_OBJECT
public:
    // The pages in tab order.
    enum Page { Patient, MainDiagnosis, Companion, SickLeave, Prescriptions, User, NonResident, Referrals };

    explicit TFVvSt(QWidget *parent = nullptr);
    ~TFVvSt() override;

    CouponEntry *entry() const { return m_entry.get(); } // null when the database could not be opened
    QTabWidget *pages() const { return m_pages; }
    Page currentPage() const;
    UserPage *userPage() const { return m_user; }
    PatientPage *patientPage() const { return m_patient; }
    DiagnosisPage *diagnosisPage() const { return m_diagnosis; }
    CompanionPage *companionPage() const { return m_companion; }
    SickLeavePage *sickLeavePage() const { return m_sickLeave; }
    PrescriptionsPage *prescriptionsPage() const { return m_prescriptions; }
    NonResidentPage *nonResidentPage() const { return m_nonResident; }
    ReferralsPage *referralsPage() const { return m_referrals; }
    QLabel *statusLine() const { return m_statusLine; } // what the last save did

    void save();      // "Сохранить статталон", F2
    void printCard(); // "Печать карты", F5

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPages();
    void connectPages();
    void connectKeys();
    QList<EntryPage *> allPages() const;
    void storeAll();
    void loadAll();
    void showPatientName();
    void showPage(Page page, QWidget *focus = nullptr);
    void pageChanged(int index);
    void finishCoupon();

    std::unique_ptr<CouponEntry> m_entry;
    QTabWidget *m_pages = nullptr;
    QLabel *m_statusLine = nullptr;
    UserPage *m_user = nullptr;
    PatientPage *m_patient = nullptr;
    DiagnosisPage *m_diagnosis = nullptr;
    CompanionPage *m_companion = nullptr;
    SickLeavePage *m_sickLeave = nullptr;
    PrescriptionsPage *m_prescriptions = nullptr;
    NonResidentPage *m_nonResident = nullptr;
    ReferralsPage *m_referrals = nullptr;
    bool m_outcomesRead = false;
};
