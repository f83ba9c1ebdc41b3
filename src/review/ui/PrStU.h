#pragma once

#include "review/ui/BrowserWindow.h"

class EntryDirectory;
class QAction;
class QMenu;
class QModelIndex;

// "Просмотр введенных статталонов": the coupons of stat with their service
// lines, referrals, parent and companion diagnoses; search, corrections in
// place, lines added and deleted, coupons deleted, the MEK filter and
// re-submission of refused coupons.
class TFPrSt : public BrowserWindow
{
    Q_OBJECT
public:
    explicit TFPrSt(QWidget *parent = nullptr);
    ~TFPrSt() override;

    QLabel *identifiedLabel() const { return m_identified; }
    QPushButton *deleteCouponButton() const { return m_deleteCoupon; }
    TableGrid *mainServices() const { return m_mainServices; }
    TableGrid *referrals() const { return m_referrals; }
    TableGrid *parents() const { return m_parents; }
    TableGrid *companions() const { return m_companions; }
    TableGrid *companionServices() const { return m_companionServices; }
    QPushButton *deleteMainServiceButton() const { return m_deleteMainService; }
    QPushButton *addMainServiceButton() const { return m_addMainService; }
    QPushButton *deleteReferralButton() const { return m_deleteReferral; }
    QPushButton *deleteCompanionButton() const { return m_deleteCompanion; }
    QPushButton *addCompanionButton() const { return m_addCompanion; }
    QPushButton *deleteCompanionServiceButton() const { return m_deleteCompanionService; }
    QPushButton *addCompanionServiceButton() const { return m_addCompanionService; }
    QMenu *gridMenu() const { return m_menu; }
    QAction *menuAction(const QString &text) const;

protected:
    void couponSelected(qint64 iden) override;
    QString countText(int count) const override;

private:
    void buildDetails();
    void buildMenu();
    // A cell of the coupon grid passes the entry rule of its field before it is written.
    bool acceptsEdit(const QModelIndex &cell, const QString &typed);
    bool editField(qint64 iden, const CouponColumn &column, const QString &typed);
    void showCompanionServices();
    void showIdentification(qint64 iden);
    bool confirmDelete();
    void deleteCoupon();
    void addService(bool companion);
    void deleteService(TableGrid *grid);
    void deleteReferral();
    void addCompanion();
    void deleteCompanion();
    void setRefusedOnly(bool on);
    void setResubmission(bool on);
    // Runs a correction of the selected coupon and shows the coupon anew.
    void correct(const std::function<void(qint64 iden)> &change);

    std::unique_ptr<EntryDirectory> m_directory;
    QLabel *m_identified;
    QPushButton *m_deleteCoupon;
    TableGrid *m_mainServices;
    TableGrid *m_referrals;
    TableGrid *m_parents;
    TableGrid *m_companions;
    TableGrid *m_companionServices;
    QPushButton *m_deleteMainService;
    QPushButton *m_addMainService;
    QPushButton *m_deleteReferral;
    QPushButton *m_deleteCompanion;
    QPushButton *m_addCompanion;
    QPushButton *m_deleteCompanionService;
    QPushButton *m_addCompanionService;
    QMenu *m_menu;
};
