#pragma once

#include <QStringListModel>

// The crossover types of the crossover page's type box; row = the preset's
// "xover-type" value: 0 "Off", 1 "FIR (no speaker compensation)", 2 "FIR
// (with speaker compensation)", 3 "IIR", 4 "Custom". Where the description
// allows no IIR filters on an output, the page restricts the choice to the
// two FIR rows: the other rows stay listed but are not enabled.
class XoverTypeListModel : public QStringListModel
{
    Q_OBJECT

public:
    explicit XoverTypeListModel(QObject *parent = nullptr);

    // True at construction; false leaves only rows 1 and 2 enabled.
    void setAllTypesSelectable(bool selectable);
    bool allTypesSelectable() const { return m_allTypesSelectable; }

    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool m_allTypesSelectable = true;
};
