#pragma once

#include <QObject>
#include <QStringList>

class DevicePreset;

// A stored collection of presets, one per row, that a list model shows. The
// signals report a change after it happened.
class AbstractPresetLibrary : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual int presetCount() const = 0;
    // One name per row.
    virtual QStringList presetNames() const = 0;
    // The preset of a row, owned by the library; null outside the rows.
    virtual DevicePreset *preset(int row) const = 0;
    // The row of a preset; -1 when the library does not hold it. Compares
    // pointers only, so a preset deleted meanwhile is safely not found.
    virtual int rowOf(const DevicePreset *preset) const = 0;

signals:
    void presetDeleted(int row);
    void presetAdded(int row);
    void presetChanged(int row);
    // Rows first to last now stand where destination was before the move
    // (the numbering of QAbstractItemModel::beginMoveRows).
    void presetsMoved(int first, int last, int destination);
    void libraryResetted();
};
