#pragma once

class QLineEdit;

namespace vantrel::forms {

// Keeps the box's text readable in full: a text wider than the box is written in a smaller size
// of the box's own font, down to 7 points, from now on whenever the text changes.
void keepFitted(QLineEdit* box);

} // namespace vantrel::forms
