/*
 * Shows a title, a text and a running movie over a window while work goes on. Both public show
 * calls end in showWithText(), which fills the labels, starts the movie and brings the overlay to
 * the front. Calls are not counted: a later one replaces the text, and a single hideOverlay() ends
 * them all.
 */
#include "glassoverlay.h"

#include "widgetresources.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

GlassOverlay::GlassOverlay(QWidget *window)
    : QWidget(window)
    , m_titleLabel(new QLabel(this))
    , m_textLabel(new QLabel(this))
    , m_movieLabel(new QLabel(this))
{
    initWidgetResources();
    // The path lies in Qt's resource system, so the movie is made here, after
    // initWidgetResources(), and not in the initialiser list.
    m_movie = new QMovie(QStringLiteral("://resources/busy.gif"), QByteArrayLiteral("gif"), this);
    m_movieLabel->setMovie(m_movie);

    setAutoFillBackground(true);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.7);
    setGraphicsEffect(effect);
    hide();

    m_titleLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 30px; }"));
    m_textLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 19px; }"));
    // By default a QLabel guesses the format, and a name holding tags would be rendered as rich
    // text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setTextFormat(Qt::PlainText);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    for (QLabel *label : {m_titleLabel, m_textLabel, m_movieLabel}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch();
}

QString GlassOverlay::title() const
{
    return m_titleLabel->text();
}

QString GlassOverlay::text() const
{
    return m_textLabel->text();
}

void GlassOverlay::showDownloading(const QString &presetName)
{
    showWithText(tr("downloading \"%1\" from device").arg(presetName));
}

void GlassOverlay::showComputingFir(const QString &name)
{
    showWithText(tr("computing FIR for \"%1\"").arg(name));
}

void GlassOverlay::showWithText(const QString &text)
{
    m_textLabel->setText(text);
    m_titleLabel->setText(QStringLiteral("Please Wait..."));
    m_movie->start();
    raise();
    show();
}

void GlassOverlay::hideOverlay()
{
    // A hidden movie left running would go on decoding frames.
    m_movie->stop();
    hide();
}
