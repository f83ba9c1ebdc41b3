/*
 * The page that picks the coupons' author and the dental mode, and that edits a newborn's parent
 * data. Callers reach its widgets through the getters and learn of a choice or a saved parent
 * through its two signals.
 */
#pragma once

#include "widgets/Fields.h"
#include "entry/ui/EntryPage.h"

class DateField;
class LetterField;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;

// "Ввод пользователя": the author of the coupons, the dental mode, and the
// fields of a newborn's parent ("Родитель"), shown only for a newborn.
class UserPage : public EntryPage
{
    Q_OBJECT
public:
    explicit UserPage(CouponEntry &entry, QWidget *parent = nullptr);

    void load(const CouponDraft &draft) override;
    void store(CouponDraft &draft) const override;
    void showParentFields(); // a newborn
    // Only the box is hidden; its checked state is still passed to the entry with each choice.
    void hideDentalMode();

    QListWidget *userList() const { return m_users; }
    QCheckBox *dentalModeBox() const { return m_dental; }
    QLabel *userName() const { return m_userName; }
    QGroupBox *parentBox() const { return m_parent; }
    LetterField *parentSurname() const { return m_fam; }
    LetterField *parentName() const { return m_im; }
    LetterField *parentPatronymic() const { return m_ot; }
    DateField *parentBirth() const { return m_birth; }
    LetterField *parentPolicySeries() const { return m_policySeries; }
    QLineEdit *parentPolicyNumber() const { return m_policyNumber; }
    QLineEdit *motherAddress() const { return m_address; }
    QLineEdit *passportSeries() const { return m_passportSeries; }
    QLineEdit *passportNumber() const { return m_passportNumber; }
    QPushButton *saveParentButton() const { return m_saveParent; }

Q_SIGNALS:
    // Emitted only after the entry accepted the user.
    void userChosen();
    // Emitted after the entry saved the parent data and the group was hidden.
    void parentSaved();

private:
    void buildParentFields();
    // True forces the choice even when the user has not changed.
    void chooseUser(bool always);
    // Returns true in every case.
    bool leaveParentPolicy();
    void saveParent();

    // Each item's Qt::UserRole data is the user number.
    QListWidget *m_users;
    QCheckBox *m_dental;
    QLabel *m_userName;
    // Parent of all parent-data fields and of the save button.
    QGroupBox *m_parent;
    LetterField *m_fam;
    LetterField *m_im;
    LetterField *m_ot;
    DateField *m_birth;
    LetterField *m_policySeries;
    QLineEdit *m_policyNumber;
    QLineEdit *m_address;
    QLineEdit *m_passportSeries;
    QLineEdit *m_passportNumber;
    QPushButton *m_saveParent;
};
