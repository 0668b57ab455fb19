#pragma once

#include <QAbstractListModel>
#include <QByteArray>

// The inputs a user may choose, one row per input code: the display role
// gives the input's name ("Off", "Analog", "AES", "Dante 1+2", "Dante 3+4",
// "?" for other codes), Qt::UserRole the code (0 to 255).
class InputSelectorModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit InputSelectorModel(QObject *parent = nullptr);

    // Resets the model only when the codes differ from the current ones, so
    // that a view keeps its selection.
    void setInputs(const QByteArray &inputs);
    QByteArray inputs() const { return m_inputs; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QByteArray m_inputs;
};
