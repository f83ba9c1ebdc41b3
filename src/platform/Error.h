#pragma once

#include <QString>
#include <stdexcept>

// The one error type operations throw: it carries the text the operator sees
// (the engine's or the platform's own words, or the operation's message).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) { }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
