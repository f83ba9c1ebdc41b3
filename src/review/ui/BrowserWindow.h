#pragma once

#include "review/CouponView.h"
#include "widgets/OperationWindow.h"

#include <memory>

class ChoiceGroup;
class CouponRows;
class DateField;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QGridLayout;
class QVBoxLayout;
class TableGrid;
class TableSet;
struct CouponColumn;

// What the two coupon browsers share: the coupon grid read a page at a time,
// the count label, the search choice with its fields and "Искать", and the
// grids that follow the selected coupon.
class BrowserWindow : public OperationWindow
{
    Q_OBJECT
public:
    ~BrowserWindow() override;

    QTableView *couponGrid() const { return m_grid; }
    CouponRows *coupons() const { return m_rows; }
    QLabel *countLabel() const { return m_count; }
    ChoiceGroup *searchChoice() const { return m_searchChoice; }
    QLineEdit *searchField() const { return m_searchText; }
    DateField *searchDateField() const { return m_searchDate; }
    QPushButton *searchButton() const { return m_search; }

    qint64 currentIden() const; // 0 when no coupon is selected
    void selectRow(int row);

protected:
    struct SearchChoice
    {
        QString caption;
        CouponOrder order;
    };
    BrowserWindow(const QString &caption, const QString &table, const QList<CouponColumn> &columns,
        const QList<SearchChoice> &choices, QWidget *parent);

    TableSet &database() { return *m_db; }
    QVBoxLayout *mainLayout() const { return m_layout; }
    // A titled grid of rows that follow the selected coupon, with its buttons.
    TableGrid *addDetailGrid(const QString &title, const QList<QPushButton *> &buttons = {});
    void setView(const CouponView &view); // the grid shows it from its first row
    // Reads the coupons anew after a change, keeping the selected row.
    void reloadCoupons();

    // The selected coupon changed (0 when none): the following grids and labels.
    virtual void couponSelected(qint64 iden) = 0;
    virtual QString countText(int count) const = 0;

private:
    void setColumnWidths(const QList<CouponColumn> &columns);
    void chooseSearch(int index);
    void search();
    void currentRowChanged();

    std::unique_ptr<TableSet> m_db;
    QList<SearchChoice> m_choices;
    CouponView m_view;
    QGridLayout *m_details;
    QVBoxLayout *m_layout;
    QTableView *m_grid;
    CouponRows *m_rows;
    QLabel *m_count;
    ChoiceGroup *m_searchChoice;
    QLineEdit *m_searchText;
    DateField *m_searchDate;
    QPushButton *m_search;
};
