#pragma once

class QLineEdit;

// Keeps the line edit's placeholder text dimmer than a typed text: its
// placeholder colour is the text colour at half opacity in every colour
// group (grey on the style sheet's black fields, 5.3:1). A style sheet that
// sets a text colour also gives it to the placeholder under Qt 5.15 and has
// no property of its own for it, so the colour is set again after every
// palette the sheet gives the edit. GUI thread only.
void dimPlaceholderText(QLineEdit *edit);
