#pragma once

#include <QWidget>

class QPushButton;

// A minus and a plus button side by side (58 x 24), for the top-right
// corner of a configuration page's output tabs: plus adds an output, minus
// removes one. The owner decides when each is enabled; the widget never
// changes that itself, and a disabled button emits nothing.
//
// Object names: PlusMinusWidget (unless named), minusButton, plusButton.
class PlusMinusWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlusMinusWidget(QWidget *parent = nullptr);
    ~PlusMinusWidget() override;

    QPushButton *plusButton() const { return m_plusButton; }
    QPushButton *minusButton() const { return m_minusButton; }

public slots:
    void setPlusEnabled(bool enabled);
    void setMinusEnabled(bool enabled);

signals:
    void plusClicked();
    void minusClicked();

private:
    QPushButton *m_minusButton;
    QPushButton *m_plusButton;
};
