/*
 * Free functions for the small pricing rules: the specialty range, level digit to letter, whether
 * a service line is admitted, which price-column group applies, the column's name, and the
 * emergency amount. lineColumnGroup takes the letter that levelLetter gives, while caseColumnGroup
 * takes the digit itself. Either group then goes to priceColumnName.
 */
#include "billing/Pricing.h"

bool isDentalSpecialty(const QString &specialty)
{
    // The texts are compared lexicographically, not as numbers: "065" is inside the range and
    // "068" is not.
    return specialty >= QLatin1String("063") && specialty <= QLatin1String("067");
}

QString levelLetter(const QString &levelDigit)
{
    if (levelDigit == QLatin1String("3"))
        return QStringLiteral("Р");
    if (levelDigit == QLatin1String("4"))
        return QStringLiteral("Г");
    if (levelDigit == QLatin1String("5"))
        return QStringLiteral("К");
    return {};
}

bool serviceAdmitted(
    const QString &serviceCode, const QString &mainDiagnosis, const QString &sex, const QString &contract)
{
    // The mark may stand anywhere in the contract text.
    const bool licensed = contract.contains(QStringLiteral("Э"));
    const bool woman = sex == QStringLiteral("Ж");
    // The diagnosis test is a substring test, so "N97.1" also matches "N97". Every code not listed
    // here is admitted.
    if (serviceCode == QLatin1String("B03.001.004"))
        return licensed && mainDiagnosis.contains(QLatin1String("N97")) && woman;
    if (serviceCode == QLatin1String("B03.053.002"))
        return licensed && mainDiagnosis.contains(QLatin1String("N46")) && sex == QStringLiteral("М");
    if (serviceCode == QLatin1String("A04.30.001") || serviceCode == QLatin1String("A12.05.006.001"))
        return licensed && woman;
    return true;
}

std::optional<ColumnGroup> lineColumnGroup(const QString &letter, const QString &gs)
{
    // GS "2" moves level Р to S, and GS "3" moves Г to H and К to D. Any other letter, including
    // the empty one, gives no group.
    if (letter == QStringLiteral("Р"))
        return gs == QLatin1String("2") ? ColumnGroup::S : ColumnGroup::R;
    if (letter == QStringLiteral("Г"))
        return gs == QLatin1String("3") ? ColumnGroup::H : ColumnGroup::G;
    if (letter == QStringLiteral("К"))
        return gs == QLatin1String("3") ? ColumnGroup::D : ColumnGroup::K;
    return std::nullopt;
}

std::optional<ColumnGroup> caseColumnGroup(const QString &levelDigit, const QString &gs)
{
    // Level "3" gives R whatever the GS, since cases have no S column.
    if (levelDigit == QLatin1String("3"))
        return ColumnGroup::R;
    if (levelDigit == QLatin1String("4"))
        return gs == QLatin1String("3") ? ColumnGroup::H : ColumnGroup::G;
    if (levelDigit == QLatin1String("5"))
        return gs == QLatin1String("3") ? ColumnGroup::D : ColumnGroup::K;
    return std::nullopt;
}

QString priceColumnName(ColumnGroup group, bool child, bool stom)
{
    // The letters follow the enum order and int(group) indexes them, so reordering ColumnGroup
    // changes every name. For example, G with an adult and stom gives "Gvi".
    static const char letters[] = { 'R', 'S', 'G', 'K', 'H', 'D' };
    QString name(QLatin1Char(letters[int(group)]));
    name += QLatin1Char(child ? 'd' : 'v');
    if (stom)
        name += QLatin1Char('i');
    return name;
}

Money emergencyAmount(Money tarif)
{
    // For example, a tariff of 123.45 gives 135.795 exactly, which is cut to 135.79.
    return tarif.multipliedByRatio(11, 10).truncatedToKopecks();
}
