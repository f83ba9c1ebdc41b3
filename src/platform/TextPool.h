#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

// One copy of each repeated text, so that a month of rows read into memory stays small.
class TextPool
{
public:
    QString operator()(const QString &text)
    {
        const auto it = m_texts.constFind(text);
        if (it != m_texts.constEnd())
            return *it;
        m_texts.insert(text);
        return text;
    }

    // A stored text; NULL reads as empty.
    QString take(const QVariant &stored) { return stored.isNull() ? QString() : (*this)(stored.toString()); }

private:
    QSet<QString> m_texts;
};

// The same for texts read as UTF-8 bytes (RowCursor): a text met again costs
// one lookup and no conversion.
class Utf8TextPool
{
public:
    QString operator()(QByteArrayView utf8)
    {
        const auto it = m_texts.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
        if (it != m_texts.constEnd())
            return *it;
        return *m_texts.insert(utf8.toByteArray(), QString::fromUtf8(utf8));
    }

private:
    QHash<QByteArray, QString> m_texts;
};
