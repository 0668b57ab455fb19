/*
 * Turns one table row into a filter object by reading its cells afresh on each call, so the result
 * does not follow later edits.
 */
#include "filterforeqitem.h"

#include "biquadfilter.h"
#include "bypassfilter.h"
#include "treetableroles.h"

#include <QAbstractItemModel>

namespace {

QVariant cell(const QAbstractItemModel &model, int row, int column)
{
    return model.data(model.index(row, column), TreeTable::CurrentDataRole);
}

} // namespace

std::unique_ptr<ZevAlgo::Filter> filterForEqItem(const QAbstractItemModel &eqTableModel, int row)
{
    // A missing value reads as false and gives the bypass.
    if (!cell(eqTableModel, row, 0).toBool())
        return std::make_unique<ZevAlgo::BypassFilter>();
    // The constructor takes quality before gain, so column 4 is read ahead of column 3.
    return std::make_unique<ZevAlgo::BiquadFilter>(cell(eqTableModel, row, 2).toDouble(),
                                                   cell(eqTableModel, row, 1).toInt(),
                                                   cell(eqTableModel, row, 4).toDouble(),
                                                   cell(eqTableModel, row, 3).toDouble());
}
