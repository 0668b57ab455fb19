#pragma once

#include <QValidator>

// For the line edits where names of the project database are entered:
// refuses a text that the database would not give back as it is
// (StorableText), so that such a text is never shown as if it were taken.
class StorableTextValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override;
};
