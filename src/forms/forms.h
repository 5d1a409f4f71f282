#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <span>

class QWidget;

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
};

// "Text10(3)" for an array element, "Text4" otherwise.
QString controlName(const char* name, int index = -1);

// Object name plus the same text as accessible description: Qt exposes no object name to
// assistive technology or to tools outside the process.
void setControlName(QWidget* widget, const QString& name);

// Builds one control under `parent`.
QWidget* build(QWidget* parent, const Control& control);

// Builds every control of the table in order; a control names its enclosing frame by window
// name (built earlier in the same table, or `root` itself), otherwise it is placed on `root`.
void buildAll(QWidget* root, std::span<const Control> controls);

} // namespace vantrel::forms
