#include "ocglassoverlay.h"

#include "device.h"
#include "monochromeicon.h"
#include "syncmanager.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

OcGlassOverlay::OcGlassOverlay(Device *device, SyncManager *syncManager, QWidget *parent)
    : QFrame(parent)
    , m_device(device)
    , m_syncManager(syncManager)
    , m_stateLabel(new QLabel(this))
    , m_progressBar(new QProgressBar(this))
    , m_syncButton(new QPushButton(tr("Synchronize"), this))
{
    setObjectName(QStringLiteral("OcGlassOverlay"));
    m_stateLabel->setObjectName(QStringLiteral("stateLabel"));
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_syncButton->setObjectName(QStringLiteral("syncButton"));

    QFont font = m_stateLabel->font();
    font.setPixelSize(30);
    m_stateLabel->setFont(font);
    m_stateLabel->setAlignment(Qt::AlignCenter);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_syncButton->setFixedWidth(100);
    m_syncButton->setIcon(monochromeIcon(QStringLiteral("exchange32"), 0));
    m_syncButton->setProperty("important", true);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_stateLabel);
    // A bar across the whole window reads as part of it rather than of the
    // message above.
    m_progressBar->setMaximumWidth(480);
    layout->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    layout->addWidget(m_syncButton, 0, Qt::AlignHCenter);
    layout->addStretch();

    if (m_syncManager) {
        connect(m_syncManager, &SyncManager::linkStateChanged, this, &OcGlassOverlay::updateState);
        connect(m_syncManager, &SyncManager::syncProgressed, this,
                [this](double progress) { m_progressBar->setValue(int(progress * 100)); });
        connect(m_syncManager, &SyncManager::presetSyncStarted, this, &OcGlassOverlay::cover);
        connect(m_syncButton, &QPushButton::clicked, m_syncManager, &SyncManager::resync);
    }
    if (m_device) {
        connect(m_device, &Device::onlineStateChanged, this,
                [this](Device *device) { m_syncButton->setEnabled(device->isOnline()); });
        m_syncButton->setEnabled(m_device->isOnline());
    }
    hide();
}

void OcGlassOverlay::cover()
{
    if (m_covering)
        return;
    m_covering = true;
    if (QWidget *window = parentWidget()) {
        setFixedSize(window->size());
        window->installEventFilter(this);
    }
    setFocus();
    show();
}

void OcGlassOverlay::uncover()
{
    if (!m_covering)
        return;
    m_covering = false;
    if (QWidget *window = parentWidget())
        window->removeEventFilter(this);
    hide();
}

void OcGlassOverlay::updateState()
{
    switch (m_syncManager->linkState()) {
    case SyncManager::LinkInSync:
        uncover();
        break;
    case SyncManager::LinkSynchronizing:
        m_stateLabel->setText(tr("Synchronizing..."));
        m_progressBar->show();
        m_syncButton->hide();
        break;
    default:
        cover();
        m_progressBar->hide();
        m_syncButton->show();
        if (m_device && m_device->isOnline())
            m_stateLabel->setText(tr("Lost Synchronization with \"%1\"").arg(deviceName()));
        else
            m_stateLabel->setText(tr("No Connection to \"%1\"").arg(deviceName()));
        break;
    }
}

bool OcGlassOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::Resize)
            setFixedSize(parentWidget()->size());
    }
    return QFrame::eventFilter(watched, event);
}

bool OcGlassOverlay::focusNextPrevChild(bool next)
{
    if (!m_covering)
        return QFrame::focusNextPrevChild(next);
    // Every step of the focus under the glass ends here: Tab and Backtab on
    // the glass, the arrows on its button, and the button going hidden or
    // disabled. Handed on to the window, the focus would land on a control
    // underneath, where the next key would change a value. The glass and
    // its button take turns instead.
    const bool buttonCanTakeFocus = m_syncButton->isVisibleTo(this) && m_syncButton->isEnabled();
    if (buttonCanTakeFocus && !m_syncButton->hasFocus())
        m_syncButton->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void OcGlassOverlay::showEvent(QShowEvent *event)
{
    raise();
    // The style sheet sets the important button's text in a larger bold
    // font, which at larger scale factors needs more than 100 pixels.
    m_syncButton->ensurePolished();
    m_syncButton->setFixedWidth(qMax(100, m_syncButton->sizeHint().width()));
    QFrame::showEvent(event);
}

QString OcGlassOverlay::deviceName() const
{
    return m_device ? m_device->name() : QString();
}
