#pragma once

#include <QString>

class TableSet;

// The clinic's own data (first row of D_LPU) as the registers read it.
struct ClinicData
{
    QString ogrn;
    QString name;
    QString shortName; // Name_kr
    QString address;
    QString phone;
    QString inn;
    QString kpp;
    QString bik;
    QString account;          // Rach_Sh
    QString chief;            // GL_Vr
    QString accountant;       // GL_Bux
    QString contract;         // NDog: the letter "Э" admits the specially licensed services
    QString gs;               // column-group selector: "2" S at level Р, "3" H at Г and D at К
    QString mkod;             // the clinic's own code among the clinics of the region
    int perHeadFinancing = 0; // Pr_fin: 1 = financed per head of the attached population
    int roundTheClock = 0;    // pr_tr: at least 1 = the emergency surcharge applies
    int radiologyPerLine = 0; // rent: 1 = X-ray work is paid per line

    static ClinicData load(const TableSet &db); // empty when D_LPU has no row

    bool financedPerHead() const { return perHeadFinancing == 1; }
    bool hasEmergencyReception() const { return roundTheClock >= 1; }
};
