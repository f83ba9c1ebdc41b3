#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class TableSet;

// The search keys of the browsers, each ordering the coupons by one index.
enum class CouponOrder {
    ByIden,        // "откл. поиск"
    ByCard,        // "№ амб.карты ": index Amk_Da
    ByPolicy,      // "Серия и № полиса ": index PolS
    ByFillingDate, // "По дате заполнения": index dzap
    BySurname      // "Фамилия" (the archive): index fio
};

// The coupons a browser grid shows: a coupon table (stat or arxstat), its
// order and the MEK filter. Every query here goes through the order's index.
struct CouponView
{
    QString table = QStringLiteral("stat");
    CouponOrder order = CouponOrder::ByIden;
    bool refusedOnly = false; // "Установить фильтр по МЭК": St_Mek > 0

    QString from() const;    // "stat s" with the filter's WHERE
    QString orderBy() const; // the index's columns, then Iden
    // The search key as the index compares it (none for the order by Iden).
    QString keyExpression() const;
    int count(const TableSet &db) const;
    // The row of the first coupon whose search key equals the value; none
    // when no coupon has it (or the order has no key).
    std::optional<int> position(const TableSet &db, const QVariant &key) const;
    // The Iden of every coupon whose search key equals the value, in order.
    QList<qint64> find(const TableSet &db, const QVariant &key) const;
    // The coupons from the first whose search key is not below the value, with
    // the value bound to its one parameter: a search reads its rows from there.
    QString fromKey() const;
    QVariant stored(const QVariant &key) const; // the value as the key column holds it

private:
    QString where(const QString &condition) const;
};

// What "Искать" writes into the search field when no condition is given.
QString noSearchConditionsMessage();
