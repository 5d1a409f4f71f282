#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

namespace vantrel::ui {

// Text laid out once and drawn many times. The windows under "Tools" repaint at every poll, and
// most of what they write (captions, axis labels, the lines of a reply already shown) is the same
// as the last time; shaping it again each time costs more than all the rest of a repaint.
class StaticTextCache {
public:
    // `text` laid out in `font`, as plain text on one line.
    const QStaticText& get(const QString& text, const QFont& font)
    {
        // A few screens' worth; beyond that, or in another font, everything goes at once.
        if (m_texts.size() > kLimit || font != m_font) {
            m_texts.clear();
            m_font = font;
        }
        auto it = m_texts.find(text);
        if (it == m_texts.end()) {
            it = m_texts.insert(text, QStaticText(text));
            it->setTextFormat(Qt::PlainText);
            it->prepare(QTransform(), font);
        }
        return *it;
    }
    void clear() { m_texts.clear(); }

private:
    static constexpr qsizetype kLimit = 1024;
    QHash<QString, QStaticText> m_texts;
    QFont m_font;
};

} // namespace vantrel::ui
