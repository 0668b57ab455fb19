#pragma once

#include "measurementlistmodel.h"

// The project's list of speaker measurements with a leading built-in row
// "Flat, 94 dB" (id 0), which stands for a flat response of 1 Pa and is no
// stored measurement. The stored measurements follow from row 1 in id order.
class DefaultFlatMeasurementListModel : public MeasurementListModel
{
    Q_OBJECT

public:
    static constexpr int FlatId = 0;

    DefaultFlatMeasurementListModel(const QString &tableName, QSqlDatabase database,
                                    QObject *parent = nullptr);
    ~DefaultFlatMeasurementListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The flat row: 1 Pa at every bin of the default sampling.
    SampledResult curveForId(int measurementId) const override;
    // 0.0 for the flat row, else the stored value.
    double offsetMsForId(int measurementId) const override;
    double measurementVoltageForId(int measurementId) const override;
};
