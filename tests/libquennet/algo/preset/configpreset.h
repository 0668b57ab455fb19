#pragma once

#include "builtinresources.h"
#include "presetdescription.h"
#include "treeitemaddress.h"

#include <QRegularExpression>
#include <QString>
#include <QtTest>

#include <memory>

// Fixtures of the preset-side algorithm tests: presets are made from the
// built-in ":/config" description and edited through DevicePreset writes.

// A fresh copy of the ":/config" description; tests may extend it.
inline std::unique_ptr<PresetDescription> loadConfigDescription()
{
    initBuiltinDescriptions();
    auto description = std::make_unique<PresetDescription>();
    QString error;
    if (!description->readFile(QStringLiteral(":/config"), &error))
        qFatal("cannot read :/config: %s", qPrintable(error));
    return description;
}

// "/device[0]/output[-1]/mute[0]" to an address; negative indices allowed.
inline TreeItemAddress parseAddress(const QString &text)
{
    static const QRegularExpression segment(QStringLiteral("/([\\w-]+)\\[(-?\\d+)\\]"));
    TreeItemAddress address;
    auto it = segment.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        address.append(TreeItemAddress{match.captured(1), match.captured(2).toInt()});
    }
    if (address.toString() != text)
        qFatal("unparsable address %s", qPrintable(text));
    return address;
}
