#pragma once

#include <QStringList>

class Config;
class Feedback;
class TableSet;

// "Загрузить  с проверкой формата": takes in an RMIS package of layout 2.1,
// checks its personal-data and case files and appends their persons to stat
// of the XML work folder (prepared by RmisWorkFolder::prepare). Returns the
// messages in the order found; none for a package in good order. Reports
// through the feedback ("Прервано" once cancelled).
QStringList checkPackageFormat(
    const Config &config, TableSet &clinic, const QString &packagePath, Feedback &feedback);
