/*
 * Escapes the three markup characters of element text as entities and copies every other character
 * unchanged, quotes included.
 */
#include "platform/XmlEscape.h"

QString escapeXmlText(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            result += u"&amp;";
        else if (c == u'<')
            result += u"&lt;";
        else if (c == u'>')
            result += u"&gt;";
        else
            result += c;
    }
    return result;
}
