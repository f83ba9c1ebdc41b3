#pragma once

#include <QStringList>

class XmlNode;

// Values of an RMIS case file read the same way by every operation.

// The companion diagnoses of an episode (SL, SLUCH): each DS2 gives its
// CODE_DS, else its own text (federal files write <DS2>I10</DS2>); one that
// gives neither is left out.
QStringList companionDiagnoses(const XmlNode &episode);
// The same, one slot per DS2, an empty one for a DS2 that gives no code.
QStringList companionSlots(const XmlNode &episode);

// IDSERV of a service and ID_PAC of a patient, as trimmed text: the federal
// layout allows 36 characters (GUIDs).
QString serviceNumber(const XmlNode &service);
QString patientKey(const XmlNode &patient);
