#include "limiterconfigurationwidget.h"

#include "devicepreset.h"
#include "limitereditor.h"
#include "orvpresetcontext.h"
#include "orvpresetcopy.h"
#include "presetmanager.h"
#include "zevexception.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

LimiterConfigurationWidget::LimiterConfigurationWidget(PresetManager *presetManager, QWidget *parent)
    : AbstractConfigurationWidget(presetManager, true, false, parent)
    , m_amplifierCharacteristic(presetManager->amplifierCharacteristic())
{
    setObjectName(QStringLiteral("LimiterConfigurationWidget"));
    // Direct: the panels reload before anyone else looks at them.
    connect(presetManager, &PresetManager::deviceTypeChanged, this, &LimiterConfigurationWidget::onDeviceTypeChanged,
            Qt::DirectConnection);
    connect(workingPreset(), &DevicePreset::valueChanged, this, &LimiterConfigurationWidget::onPresetValueChanged);
    // A panel with four bands needs about the whole width of the page for
    // its threshold rows (beside a scroll bar): no side margins, no frame
    // around the scroll area, and the tabs' frame close to the panel.
    scrollArea()->setFrameShape(QFrame::NoFrame);
    if (QLayout *content = scrollArea()->widget() ? scrollArea()->widget()->layout() : nullptr) {
        const QMargins margins = content->contentsMargins();
        content->setContentsMargins(0, margins.top(), 0, margins.bottom());
    }
    outputTabWidget()->setStyleSheet(QStringLiteral("QTabWidget::pane { padding: 1px; }"));
    // The panels differ much in height (a limiter switched off shows no
    // bands): the tabs take the current one's, so that a short panel does
    // not scroll over the empty height of a long one.
    connect(this, &AbstractConfigurationWidget::currentOutputTabChanged, this,
            &AbstractConfigurationWidget::adjustOutputTabHeight);
}

LimiterConfigurationWidget::~LimiterConfigurationWidget() = default;

QString LimiterConfigurationWidget::title() const
{
    return tr("Limiter");
}

const QList<TreeItemAddress> &LimiterConfigurationWidget::limiterValuePatterns()
{
    static const QList<TreeItemAddress> patterns{
        TreeItemAddress{deviceAddress(), "output", -1, "impedance"},
        TreeItemAddress{deviceAddress(), "output", -1, "limiter-type"},
    };
    return patterns;
}

const QList<TreeItemAddress> &LimiterConfigurationWidget::limiterItemPatterns()
{
    static const QList<TreeItemAddress> patterns{
        TreeItemAddress{deviceAddress(), "output", -1, "band-rmslimiter", -1},
        TreeItemAddress{deviceAddress(), "output", -1, "band-peaklimiter", -1},
        TreeItemAddress{deviceAddress(), "output", -1, "rmslimiter", -1},
        TreeItemAddress{deviceAddress(), "output", -1, "peaklimiter", -1},
    };
    return patterns;
}

void LimiterConfigurationWidget::buildOutputWidget(QWidget *container, int output)
{
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 6, 0, 0);
    auto *editor = new LimiterEditor(m_amplifierCharacteristic, workingPreset(), output, nullptr);
    layout->addWidget(editor);
    m_limiterEditors.append(editor);
}

void LimiterConfigurationWidget::updateOutputWidget(int output)
{
    // Another preset may hold band limiters where the last held the single
    // pair, or the other way round.
    if (LimiterEditor *editor = m_limiterEditors.value(output))
        editor->bindBandEditors();
}

void LimiterConfigurationWidget::updateGeneralWidgets()
{
    // Last in a refresh that may have added tabs.
    adjustOutputTabHeight();
}

QString LimiterConfigurationWidget::copyButtonText() const
{
    return tr("Copy Limiter Settings to ...");
}

void LimiterConfigurationWidget::copySettingsTo(DevicePreset *target)
{
    if (target->description() != workingPreset()->description())
        throw ZevException(tr("The preset is of another kind and cannot take these limiters."));
    Orv::copyValues(workingPreset(), target, limiterValuePatterns());
    Orv::copyItems(workingPreset(), target, limiterItemPatterns());
}

void LimiterConfigurationWidget::onDeviceTypeChanged()
{
    refreshAllEditors();
}

void LimiterConfigurationWidget::onPresetValueChanged(const TreeItemAddress &address)
{
    if (address == OrvPresetContext::amplifierCharacteristicAddress())
        refreshAllEditors();
}

void LimiterConfigurationWidget::refreshAllEditors()
{
    for (LimiterEditor *editor : qAsConst(m_limiterEditors))
        editor->refresh();
}
