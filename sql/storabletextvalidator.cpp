/*
 * Never answers Intermediate, so a line edit rejects an unstorable edit outright.
 */
#include "storabletextvalidator.h"

#include "storabletext.h"

QValidator::State StorableTextValidator::validate(QString &input, int &) const
{
    return StorableText::isStorable(input) ? Acceptable : Invalid;
}
