#include "rmis/CaseValues.h"

#include "platform/XmlNode.h"

QStringList companionDiagnoses(const XmlNode &episode)
{
    QStringList codes;
    for (const XmlNode *ds2 : episode.repeated(u"DS2")) {
        const QString code = ds2->isGiven(u"CODE_DS") ? ds2->text(u"CODE_DS") : ds2->text();
        if (isGiven(code))
            codes << code;
    }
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
