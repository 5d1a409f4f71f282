#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <span>

// Builds the window's controls from declarative tables: positions and sizes in twips as the
// layout documents give them, fonts by name, and each control's window name as its Qt object
// name and accessible description.
namespace vantrel::forms {

// Left, top (within the enclosing frame) and width, height, in twips.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kTwipsPerPixel = 15; // at 96 dots per inch

constexpr QRect toPixels(Twips t)
{
    return {t.left / kTwipsPerPixel, t.top / kTwipsPerPixel, t.width / kTwipsPerPixel,
            t.height / kTwipsPerPixel};
}

struct Font {
    const char* family; // UTF-8
    double points;
    bool bold;
};

inline constexpr Font kArial9{"Arial", 9, false};
inline constexpr Font kArial105Bold{"Arial", 10.5, true};
inline constexpr Font kArial12Bold{"Arial", 12, true};
inline constexpr Font kArial1425Bold{"Arial", 14.25, true};
inline constexpr Font kSongti9{"宋体", 9, false};
inline constexpr Font kSongti12{"宋体", 12, false};
inline constexpr Font kKaiti1425Bold{"楷体_GB2312", 14.25, true};

QFont makeFont(const Font& font);

// The two Chinese family names exist on no Debian system; map them (and Arial) to installed
// fonts with the same role. Call once, before the first widget is built.
void installFontSubstitutions();

enum class Kind {
    Frame,   // QGroupBox with a caption
    Label,   // QLabel
    Display, // read-only QLineEdit the program writes
    Entry,   // editable QLineEdit the user types into
    Option,  // QRadioButton, grouped by its frame
    Button,  // WrappingButton, a QPushButton whose caption wraps
};

enum class Colour { Default, Red };

struct Control {
    Kind kind;
    const char* name; // window name; with `index` >= 0 it is a control array element
    int index;
    const char* text; // caption or starting text, UTF-8
    Twips at;
    Font font = kArial12Bold;
    const char* parent = nullptr; // window name of the enclosing frame; nullptr: the root
    Colour colour = Colour::Default;
    int maxLength = 0; // Entry only; 0 means no limit
    int parentIndex = -1;

    // Modifiers, so that a table row reads as one line:
    // entry("Text1", "0", {2400, 4320, 1575, 405}).in("Frame4", 0).limit(6)
    constexpr Control element(int i) const
    {
        return with([i](Control& c) { c.index = i; });
    }
    constexpr Control in(const char* frame, int frameIndex = -1) const
    {
        return with([=](Control& c) {
            c.parent = frame;
            c.parentIndex = frameIndex;
        });
    }
    constexpr Control inFont(Font f) const
    {
        return with([f](Control& c) { c.font = f; });
    }
    constexpr Control red() const
    {
        return with([](Control& c) { c.colour = Colour::Red; });
    }
    constexpr Control limit(int n) const
    {
        return with([n](Control& c) { c.maxLength = n; });
    }

private:
    template <typename F> constexpr Control with(F change) const
    {
        Control c = *this;
        change(c);
        return c;
    }
};

// One constructor per kind: name, caption or starting text, place. Not an array element, in the
// root, in 12 point bold Arial until a modifier says otherwise.
constexpr Control frame(const char* name, const char* text, Twips at)
{
    return {Kind::Frame, name, -1, text, at};
}
constexpr Control label(const char* name, const char* text, Twips at)
{
    return {Kind::Label, name, -1, text, at};
}
constexpr Control display(const char* name, const char* text, Twips at)
{
    return {Kind::Display, name, -1, text, at};
}
constexpr Control entry(const char* name, const char* text, Twips at)
{
    return {Kind::Entry, name, -1, text, at};
}
constexpr Control option(const char* name, const char* text, Twips at)
{
    return {Kind::Option, name, -1, text, at};
}
constexpr Control button(const char* name, const char* text, Twips at)
{
    return {Kind::Button, name, -1, text, at};
}

// Any kind at once, for tables that are computed in loops.
constexpr Control control(Kind kind, const char* name, int index, const char* text, Twips at,
                          const char* parent = nullptr, int parentIndex = -1,
                          Font font = kArial12Bold)
{
    return Control{kind, name, index, text, at}.in(parent, parentIndex).inFont(font);
}

// "Text10(3)" for an array element, "Text4" otherwise.
QString controlName(const char* name, int index = -1);

// Object name plus the same text as accessible description: Qt exposes no object name to
// assistive technology or to tools outside the process.
void setControlName(QWidget* widget, const QString& name);

// Builds one control under `parent`.
QWidget* build(QWidget* parent, const Control& control);

// A control of `root` by its window name; it must exist (a table built it).
template <typename T> T* findControl(const QWidget* root, const char* name, int index = -1)
{
    T* widget = root->findChild<T*>(controlName(name, index));
    Q_ASSERT_X(widget != nullptr, "forms::findControl", name);
    return widget;
}

// Builds every control of the table in order; a control names its enclosing frame by window
// name (built earlier in the same table, or `root` itself), otherwise it is placed on `root`.
void buildAll(QWidget* root, std::span<const Control> controls);

} // namespace vantrel::forms
