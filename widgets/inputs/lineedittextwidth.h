#pragma once

class QLineEdit;
class QString;

// The width a line edit needs to show the text whole: the text, the line
// edit's text margins and the frame and padding of its style (style sheets
// included), measured as QLineEdit measures its own size hint. The line
// edit is polished first, so that an inherited style sheet counts.
int lineEditWidthForText(QLineEdit *edit, const QString &text);

// Raises the line edit's minimum width to what its text (its placeholder
// while empty) needs; never lowers it. For fields that show a value the
// user reads whole, such as a device's input configuration.
void widenLineEditToText(QLineEdit *edit);
