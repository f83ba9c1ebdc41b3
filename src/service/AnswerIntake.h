#pragma once

#include "platform/Feedback.h"

#include <QString>

class TableSet;

// The answers that come back for the clinic's coupons: the identification
// answer (who insures the patient, under which policy, to which clinic the
// patient is attached) and the MEK results (amounts refused). Each input is
// read whole and checked before anything is written; the coupons then change
// in short batches, and every write sets values, so that a run stopped
// half-way and run again ends as one whole run would.

struct IntakeRun
{
    int rows = 0;     // rows of the input read
    int coupons = 0;  // coupons changed
    int registry = 0; // registry records changed
    int collisions = 0; // registry records left alone, listed
};

// The caption every button of these operations takes when its run ends: "Все".
QString intakeDoneCaption();

// The file-name pattern of an answer: "pol" + code + "*i*.zip".
QString identificationAnswerPattern(const QString &clinicCode);

// The position (from 1) of "i_cs" in the answer's full path, 0 when absent.
int centralServiceMark(const QString &zipPath);

// A name as the clinic spells it: the first letter kept, the rest in lower
// case; after the first "-" the same again ("ИВАНОВА-ПЕТРОВА" → "Иванова-Петрова").
QString localSpelling(const QString &name);

// The refusals of an answer file before it is read: a path through a "BASE"
// or "base" folder ("Вы скопировали в каталог BASE, невозможно
// разархивировать"), a missing file ("Отсутствует файл (" + path + ")").
void requireAnswerFile(const QString &zipPath);

// "mek.dbf" of the folder, its letters in any case; "Отсутствует файл с
// МЭКами (mek.dbf)" when there is none.
QString requireMekFile(const QString &folder);

// Takes in the answer zip (refused as requireAnswerFile says). The zip is unpacked
// into a fresh folder of its own, removed afterwards; its stat table is read
// by field name. The listing "идентификация.prn" goes into listingDir.
IntakeRun acceptIdentification(const TableSet &clinic, const QString &zipPath, const QString &listingDir,
    Feedback &feedback = Feedback::none(), int batchSize = 10000);

// Takes in "mek.dbf" of the folder ("Отсутствует файл с МЭКами (mek.dbf)"
// when absent): each row's amount S_SUM goes to St_Mek of the first coupon
// (by key) of the same card, names, birth date, visit date, main diagnosis and
// clinic. The listing "mek.prn" goes into listingDir.
IntakeRun acceptMek(const TableSet &clinic, const QString &folder, const QString &listingDir,
    Feedback &feedback = Feedback::none(), int batchSize = 10000);
