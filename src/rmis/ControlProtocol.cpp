/*
 * Turns rows of the error table into the Windows-1251 control protocol and writes it beside a case
 * file. fromRecord reads each row's fields as text. controlProtocolBytes builds the XML with fixed
 * CRLF line breaks. writeControlProtocol hands it the bare names of both files and saves the
 * bytes, throwing an Error when any step of the save fails.
 */
#include "rmis/ControlProtocol.h"

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/XmlEscape.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlRecord>

namespace {

void appendElement(QString &out, const QString &name, const QString &value)
{
    // An empty value writes no element at all, so an absent field never shows up as an empty tag.
    if (value.isEmpty())
        return;
    // Upper-casing comes before escaping, so the entities that escaping adds stay lower case; only
    // the value is escaped, the element name is not.
    out += QStringLiteral("<%1>%2</%1>").arg(name, escapeXmlText(value.toUpper()));
}

} // namespace

ControlProtocolRow ControlProtocolRow::fromRecord(const QSqlRecord &record)
{
    // A NULL number reads as empty, not as the 0 its variant would print.
    const auto text = [&](const char *field) {
        const QVariant value = record.value(QLatin1StringView(field));
        return value.isNull() ? QString() : value.toString();
    };
    return { text("OSHIB"), text("IM_POL"), text("BAS_EL"), text("N_ZAP"), text("IDCASE"), text("IDSERV"),
        text("COMMENT") };
}

QByteArray controlProtocolBytes(
    const QString &protocolName, const QString &caseFileName, const QList<ControlProtocolRow> &rows)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<flk_p>\r\n");
    out += QStringLiteral("<fname>%1</fname>\r\n").arg(escapeXmlText(protocolName));
    out += QStringLiteral("<fname_1>%1</fname_1>\r\n").arg(escapeXmlText(caseFileName));
    for (const ControlProtocolRow &row : rows) {
        out += u"<pr>";
        appendElement(out, QStringLiteral("OSHIB"), row.oshib);
        appendElement(out, QStringLiteral("IM_POL"), row.imPol);
        appendElement(out, QStringLiteral("BAS_EL"), row.basEl);
        appendElement(out, QStringLiteral("N_ZAP"), row.nZap);
        appendElement(out, QStringLiteral("IDCASE"), row.idcase);
        appendElement(out, QStringLiteral("IDSERV"), row.idserv);
        appendElement(out, QStringLiteral("COMMENT"), row.comment);
        out += u"</pr>\r\n";
    }
    out += u"</flk_p>";
    return encodeText(out, CodePage::Cp1251);
}

void writeControlProtocol(
    const QString &protocolPath, const QString &caseFilePath, const QList<ControlProtocolRow> &rows)
{
    const QByteArray bytes
        = controlProtocolBytes(QFileInfo(protocolPath).fileName(), QFileInfo(caseFilePath).fileName(), rows);
    // QSaveFile writes to a temporary file and replaces the protocol only on commit, so a failed
    // write leaves any earlier protocol as it was.
    QSaveFile file(protocolPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw Error(QStringLiteral("Не удалось записать протокол контроля «%1»: %2")
                        .arg(QDir::toNativeSeparators(protocolPath), file.errorString()));
    }
}
