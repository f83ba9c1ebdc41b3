/*
 * Converts text between QString and the two code pages, choosing Qt's string codec by name. Each
 * call makes its own decoder or encoder, so no state carries over between calls.
 */
#include "platform/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const char *codecName(CodePage page)
{
    // Any page other than Cp866 is treated as windows-1251.
    return page == CodePage::Cp866 ? "IBM866" : "windows-1251";
}

} // namespace

QString decodeText(QByteArrayView bytes, CodePage page)
{
    QStringDecoder decoder(codecName(page));
    return decoder.decode(bytes);
}

QByteArray encodeText(QStringView text, CodePage page)
{
    QStringEncoder encoder(codecName(page));
    return encoder.encode(text);
}
