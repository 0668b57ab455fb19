/*
 * Puts a synthetic row in front of the stored measurements. Rows shift by one against the base
 * model and ids do not: rowCount() adds the extra row, data() answers row 0 itself, and the
 * getters by id answer FlatId without a query. The base's scans go through the virtual rowCount()
 * and data(), so they see the extra row as well.
 */
#include "defaultflatmeasurementlistmodel.h"

#include <QColor>

DefaultFlatMeasurementListModel::DefaultFlatMeasurementListModel(const QString &tableName,
                                                                 QSqlDatabase database,
                                                                 QObject *parent)
    : MeasurementListModel(tableName, database, parent)
{
}

DefaultFlatMeasurementListModel::~DefaultFlatMeasurementListModel() = default;

SampledResult DefaultFlatMeasurementListModel::curveForId(int measurementId) const
{
    if (measurementId != FlatId)
        return MeasurementListModel::curveForId(measurementId);
    const ZevAlgo::SamplingMetaData sampling;
    return {QVector<std::complex<float>>(sampling.pointCount, std::complex<float>(1.0f, 0.0f)), sampling};
}

int DefaultFlatMeasurementListModel::rowCount(const QModelIndex &parent) const
{
    // With an empty table this still answers 1; a valid parent has no children.
    return parent.isValid() ? 0 : MeasurementListModel::rowCount(parent) + 1;
}

QVariant DefaultFlatMeasurementListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Row 3 here is row 2 of the base model.
    if (index.row() > 0)
        return MeasurementListModel::data(
            MeasurementListModel::index(index.row() - 1, index.column()), role);

    // The built-in row is greyed so that it reads as no stored measurement.
    switch (role) {
    case Qt::DisplayRole:
        // The base's rowForId() reads column 0 in this role, so this value is what makes id 0
        // resolve to row 0.
        if (index.column() == 0)
            return FlatId;
        if (index.column() == 1)
            return tr("Flat, 94 dB");
        return {};
    case Qt::ForegroundRole:
        return QColor::fromHsv(37, 5, 70, 255);
    default:
        return {};
    }
}

double DefaultFlatMeasurementListModel::offsetMsForId(int measurementId) const
{
    return measurementId == FlatId ? 0.0 : MeasurementListModel::offsetMsForId(measurementId);
}

double DefaultFlatMeasurementListModel::measurementVoltageForId(int measurementId) const
{
    return measurementId == FlatId ? 0.0 : MeasurementListModel::measurementVoltageForId(measurementId);
}
