#pragma once

#include <QString>

class DemoRandom;

// Made-up Russian names: surname, first name and patronymic agreeing in sex.
namespace DemoNames {

struct Name
{
    QString family, name, father;
    bool male = true;
};

Name make(DemoRandom &random, bool male);
QString fullName(const Name &n);  // "Смирнов Андрей Петрович"
QString shortName(const Name &n); // "Смирнов А.П."
// The female form of a surname given in the male form.
QString femaleSurname(const QString &male);

} // namespace DemoNames
