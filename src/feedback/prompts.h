#pragma once

#include <QString>

namespace vantrel {

// Every message box goes through here, so tests can answer them and record what was shown.
class Prompts {
public:
    virtual ~Prompts() = default;
    // OK only; no title of its own when `title` is empty.
    virtual void inform(const QString& text, const QString& title = {}) = 0;
    // OK and Cancel with the warning icon; either button just closes the box. `detail` is the
    // smaller explanatory line under the text, if any.
    virtual void warn(const QString& title, const QString& text, const QString& detail = {}) = 0;
    // Yes and No; true only for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
};

} // namespace vantrel
