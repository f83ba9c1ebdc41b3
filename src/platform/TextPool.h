#pragma once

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
