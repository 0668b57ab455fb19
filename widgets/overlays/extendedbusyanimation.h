#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QMovie;

// An animated picture under an explanation text, shown centred over its
// parent while something is computed. Hidden until setBusy(true); stays
// centred when the parent is resized. A style sheet on the widget gives its
// background and border.
class ExtendedBusyAnimation : public QWidget
{
    Q_OBJECT

public:
    // `movieFile` is a GIF ("://resources/busy.gif" is the one of this layer).
    // The parent is required: the animation centres itself on it.
    ExtendedBusyAnimation(const QString &movieFile, QWidget *parent);

    QMovie *movie() const { return m_movie; }
    QString explanation() const;

public slots:
    // True raises, shows and starts the animation centred on the parent;
    // false stops and hides it.
    void setBusy(bool isBusy);
    void setExplanation(QString text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void centreOnParent();

    QMovie *m_movie;
    QLabel *m_explanationLabel;
    QLabel *m_movieLabel;
};
