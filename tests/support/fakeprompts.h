/*
 * Lets code that opens message boxes run in a test with nobody there to click. The three box calls
 * return at once and add to one list in call order, and a question gets the answer last set.
 */
#pragma once

#include "feedback/prompts.h"

#include <QList>
#include <QString>

namespace vantrel::test {

// Answers every message box at once and records what it showed.
class FakePrompts final : public Prompts {
public:
    enum class Kind { Inform, Warn, Ask };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
        QString detail; // the smaller line under the text of a warning
    };

    void inform(const QString& text, const QString& title) override
    {
        m_shown.append({Kind::Inform, title, text, {}});
    }
    void warn(const QString& title, const QString& text, const QString& detail) override
    {
        m_shown.append({Kind::Warn, title, text, detail});
    }
    bool askYesNo(const QString& title, const QString& text) override
    {
        m_shown.append({Kind::Ask, title, text, {}});
        return m_answerYes;
    }

    void setAnswerYes(bool yes) { m_answerYes = yes; }
    // The reference follows the live list: boxes shown later appear in it, and take() empties it.
    const QList<Shown>& shown() const { return m_shown; }
    QList<Shown> take() { return std::exchange(m_shown, {}); }
    QStringList texts() const
    {
        QStringList t;
        for (const Shown& s : m_shown)
            t.append(s.text);
        return t;
    }

private:
    QList<Shown> m_shown;
    // A test that sets no answer confirms each question.
    bool m_answerYes = true;
};

} // namespace vantrel::test
