/*
 * Covers a page with a message and a button, and reports the button's click as unblockedByUser().
 * The click does not hide the overlay: the receiver of the signal has to. The overlay sets no
 * geometry of its own either, so its owner must size it to the page.
 */
#include "configurationglassoverlay.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfigurationGlassOverlay::ConfigurationGlassOverlay(QWidget *page)
    : QWidget(page)
    , m_messageLabel(new QLabel(this))
    , m_button(new QPushButton(tr("Recompute FIR"), this))
{
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 19px; }"));
    // Without a filled background only the label and button would be drawn, and the page would
    // show through at full strength.
    setAutoFillBackground(true);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.9);
    setGraphicsEffect(effect);
    // An explicit hide keeps the overlay hidden when the page itself is shown.
    hide();

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_messageLabel);
    layout->addSpacing(10);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(m_button, &QPushButton::clicked, this, &ConfigurationGlassOverlay::unblockedByUser);
}

QString ConfigurationGlassOverlay::message() const
{
    return m_messageLabel->text();
}

void ConfigurationGlassOverlay::showVersionMismatch(int kind)
{
    QString version;
    switch (kind) {
    case 1:
        version = tr("an older version");
        break;
    case 2:
        version = tr("a newer version");
        break;
    case 3:
        version = tr("a different version");
        break;
    default:
        break;
    }
    m_messageLabel->setText(tr("The FIR filters for this Preset were computed with %1 of the algorithm and "
                               "may change if recomputed by this version.")
                                .arg(version));
    // Siblings created after the overlay lie above it until it is raised.
    raise();
    show();
}
