#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A semi-transparent screen over a configuration page that blocks it until
// the user asks to recompute the FIR filters (unblockedByUser()). The page
// keeps it over itself and hides it when it no longer applies.
class ConfigurationGlassOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit ConfigurationGlassOverlay(QWidget *page);

    // Why the stored FIR filters may change: 1 an older, 2 a newer, 3 a
    // different version of the algorithm computed them. Raises and shows.
    void showVersionMismatch(int kind);

    QString message() const;
    QPushButton *recomputeButton() const { return m_button; }

signals:
    void unblockedByUser();

private:
    QLabel *m_messageLabel;
    QPushButton *m_button;
};
