/*
 * Plays a movie below a text and keeps both centred on the parent. The position is worked out
 * again whenever the size of either side may change: on start, on a new text while visible, and on
 * the parent's resize, seen through an event filter.
 */
#include "extendedbusyanimation.h"

#include "widgetresources.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

ExtendedBusyAnimation::ExtendedBusyAnimation(const QString &movieFile, QWidget *parent)
    : QWidget(parent)
{
    Q_ASSERT(parent);
    initWidgetResources();
    m_movie = new QMovie(movieFile, QByteArrayLiteral("gif"), this);

    m_explanationLabel = new QLabel(this);
    m_movieLabel = new QLabel(this);
    m_movieLabel->setMovie(m_movie);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_explanationLabel);
    layout->addWidget(m_movieLabel, 0, Qt::AlignHCenter);
    // The widget takes its contents' size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    parent->installEventFilter(this);
    hide();
}

QString ExtendedBusyAnimation::explanation() const
{
    return m_explanationLabel->text();
}

void ExtendedBusyAnimation::setBusy(bool isBusy)
{
    if (isBusy) {
        raise();
        show();
        // Started before the centring, so that the movie's first frame can count in the size.
        m_movie->start();
        centreOnParent();
    } else {
        m_movie->stop();
        hide();
    }
}

void ExtendedBusyAnimation::setExplanation(QString text)
{
    m_explanationLabel->setText(text);
    // While hidden the position can wait, since setBusy(true) centres after showing.
    if (isVisible())
        centreOnParent();
}

void ExtendedBusyAnimation::centreOnParent()
{
    // A new text changes the size only at the next layout pass; take it now.
    layout()->activate();
    const QWidget *parent = parentWidget();
    // A 200 by 120 widget in an 800 by 600 parent goes to (300, 240); one larger than its parent
    // gets a negative position and overhangs both sides.
    move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
}

bool ExtendedBusyAnimation::eventFilter(QObject *watched, QEvent *event)
{
    // The parent already has its new size when this event arrives. The event is passed on, not
    // consumed, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centreOnParent();
    return QWidget::eventFilter(watched, event);
}

void ExtendedBusyAnimation::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass draws no style-sheet background by itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
