#pragma once

#include "treeitemaddress.h"

#include <QObject>
#include <QVariant>

// Answers the addresses whose first tag is "context": values that a preset
// reads from its surroundings (device type, available inputs, amplifier data,
// measurements) instead of from its own tree. A preset holds at most one
// context without owning it and forwards valueChanged as its own.
class PresetContext : public QObject
{
    Q_OBJECT

public:
    explicit PresetContext(QObject *parent = nullptr);
    ~PresetContext() override;

    // The value at a context address (first segment /context[0]); an invalid
    // value for an address that the context does not answer.
    virtual QVariant value(const TreeItemAddress &address) const = 0;
    // Whether the context answers the address.
    virtual bool has(const TreeItemAddress &address) const = 0;

signals:
    void valueChanged(const TreeItemAddress &addr);
};
