/*
 * Builds made-up full names from the DemoData word lists and formats them. make draws the surname,
 * the father's entry and then the first name from one DemoRandom, so each name follows from the
 * random state it is given. The surname list holds male forms, and make passes them through
 * femaleSurname only for women.
 */
#include "demo/DemoNames.h"

#include "demo/DemoData.h"
#include "demo/DemoRandom.h"

namespace DemoNames {

QString femaleSurname(const QString &male)
{
    // Adjectival surnames drop their last two letters and take -ая, so "Вишневский" becomes
    // "Вишневская".
    if (male.endsWith(QStringLiteral("ский")) || male.endsWith(QStringLiteral("цкий")))
        return male.chopped(2) + QStringLiteral("ая");
    if (male.endsWith(QStringLiteral("ой")))
        return male.chopped(2) + QStringLiteral("ая");
    // Possessive surnames only append -а, so "Смирнов" becomes "Смирнова".
    if (male.endsWith(QStringLiteral("ов")) || male.endsWith(QStringLiteral("ев"))
        || male.endsWith(QStringLiteral("ёв")) || male.endsWith(QStringLiteral("ин"))
        || male.endsWith(QStringLiteral("ын")))
        return male + QStringLiteral("а");
    return male; // -ко, -их, -ых and the like do not change
}

Name make(DemoRandom &random, bool male)
{
    Name n;
    n.male = male;
    const QString family = QString::fromUtf8(DemoData::surnames[random.below(DemoData::surnameCount)]);
    n.family = male ? family : femaleSurname(family);
    const DemoData::MaleName &father = DemoData::maleNames[random.below(DemoData::maleNameCount)];
    // One father entry gives the patronymic in either sex, so it agrees with the person's sex.
    n.father = QString::fromUtf8(male ? father.sonOf : father.daughterOf);
    n.name = male ? QString::fromUtf8(DemoData::maleNames[random.below(DemoData::maleNameCount)].name)
                  : QString::fromUtf8(DemoData::femaleNames[random.below(DemoData::femaleNameCount)]);
    return n;
}

QString fullName(const Name &n)
{
    return n.family + QLatin1Char(' ') + n.name + QLatin1Char(' ') + n.father;
}

QString shortName(const Name &n)
{
    return n.family + QLatin1Char(' ') + n.name.left(1) + QLatin1Char('.') + n.father.left(1)
        + QLatin1Char('.');
}

} // namespace DemoNames
