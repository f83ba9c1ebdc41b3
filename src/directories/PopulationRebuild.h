#pragma once

#include "platform/Feedback.h"

#include <QString>
#include <QStringList>

// "Пополнить данные": a new polis.dbf from the insurers' files of the database
// directory ("polis2778.dbf", "polis2779.dbf", "polis2989.dbf", in that order,
// those present; letters of the names in any case), each checked against the
// layout and copied field by field by name, with SnPol.ntx and Fio.ntx.
// The new file and its indexes are written under temporary names and put in
// place only when all three are complete (polis.dbf first); the insurers'
// files are deleted after that. A failure leaves the old population file, its
// indexes and the insurers' files as they were. With none of the insurers'
// files present nothing is rebuilt: an error names the three files.
// The feedback's phase is the caption of the button: the insurer's code +
// " загружен" after each file, "Закончено" at the end.
struct PopulationRebuild
{
    QStringList captions; // the phases shown, in order, "Закончено" last
    quint32 persons = 0;  // records of the new polis.dbf
};

PopulationRebuild rebuildPopulation(const QString &dbDir, Feedback &feedback = Feedback::none());

// The caption "Индексировать " sets when PolisFile::buildIndexes is done.
QString populationIndexedText();
