/*
 * Reads the case-file values that every operation takes the same way: companion diagnoses from the
 * DS2 elements, and the trimmed service and patient identifiers.
 */
#include "rmis/CaseValues.h"

#include "platform/XmlNode.h"

QStringList companionSlots(const XmlNode &episode)
{
    QStringList found;
    for (const XmlNode *ds2 : episode.repeated(u"DS2")) {
        const QString code = ds2->isGiven(u"CODE_DS") ? ds2->text(u"CODE_DS") : ds2->text();
        found << (isGiven(code) ? code : QString());
    }
    return found;
}

QStringList companionDiagnoses(const XmlNode &episode)
{
    QStringList codes = companionSlots(episode);
    // Drops every empty slot, so a DS2 without a code leaves no gap in the list.
    codes.removeAll(QString());
    return codes;
}

QString serviceNumber(const XmlNode &service)
{
    return service.trimmedText(u"IDSERV");
}

QString patientKey(const XmlNode &patient)
{
    return patient.trimmedText(u"ID_PAC");
}
