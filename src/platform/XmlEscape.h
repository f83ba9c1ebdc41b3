#pragma once

#include <QString>

// Element text as written into an XML file: "&", "<" and ">" escaped.
QString escapeXmlText(QStringView text);
