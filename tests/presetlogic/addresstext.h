/*
 * Converts between addresses and their printed form, so that test tables can hold plain strings.
 */
#pragma once

#include "treeitemaddress.h"

#include <QRegularExpression>
#include <QStringList>

// "/device[0]/output[-1]/gain[0]" -> the address; lets data tables name
// addresses the way they are printed.
inline TreeItemAddress addressFromText(const QString &text)
{
    // Each piece needs a tag and a bracketed index: "output[-1]" matches with index -1, while a
    // bare "gain" trips the assertion below. Slashes and brackets cannot be part of a tag.
    static const QRegularExpression segment(QStringLiteral("^([^\\[\\]/]+)\\[(-?\\d+)\\]$"));
    TreeItemAddress address;
    const QStringList pieces = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QRegularExpressionMatch match = segment.match(piece);
        Q_ASSERT_X(match.hasMatch(), "addressFromText", qPrintable(piece));
        address.append(TreeItemAddress{match.captured(1), match.captured(2).toInt()});
    }
    return address;
}

inline QStringList addressTexts(const QList<TreeItemAddress> &addresses)
{
    QStringList texts;
    for (const TreeItemAddress &address : addresses)
        texts.append(address.toString());
    return texts;
}
