/*
 * Makes the widgets that the tab forms have in common, already named, parented and configured, so
 * that a form has only to place them and set what differs. addEqView goes further and also puts
 * its two widgets into the caller's grid. Nothing is remembered between calls, and the widgets
 * belong to the Qt parent passed in.
 */
#include "octabformparts.h"

#include "numberdoublespinbox.h"
#include "ochelper.h"
#include "oceqgui.h"
#include "scalelevelmeter.h"
#include "widgetresources.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QIcon>
#include <QSlider>
#include <QTableView>

namespace OcTabForm {

QString numbered(const char *name, int number)
{
    return QLatin1String(name) + QString::number(number);
}

void addEqView(QWidget *form, QGridLayout *grid, int columns, OcEqGui *&plot, QTableView *&table)
{
    plot = new OcEqGui(form);
    plot->setObjectName(QStringLiteral("eqGui"));
    plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    plot->setMinimumSize(740, 0);
    plot->setFrameShape(QFrame::StyledPanel);
    plot->setFrameShadow(QFrame::Raised);
    grid->addWidget(plot, 0, 0, 1, columns);

    table = new QTableView(form);
    table->setObjectName(QStringLiteral("eqTableView"));
    table->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    table->setMinimumSize(740, 182);
    // 16777215 is Qt's largest widget size, so the width has no upper limit, while the equal
    // minimum and maximum of 182 fix the height.
    table->setMaximumSize(16777215, 182);
    grid->addWidget(table, 1, 0, 1, columns);
}

QSlider *makeGainSlider(QWidget *parent, const QString &name, Qt::Orientation orientation)
{
    auto *slider = new QSlider(parent);
    slider->setObjectName(name);
    slider->setOrientation(orientation);
    slider->setMinimum(OcHelper::sliderMinimum);
    slider->setMaximum(OcHelper::sliderMaximum);
    slider->setSingleStep(OcHelper::sliderSingleStep);
    slider->setPageStep(OcHelper::sliderPageStep);
    return slider;
}

// Sets no range. The caller must do so before binding a value, or the value is clipped to the
// box's initial range.
QDoubleSpinBox *makeGainBox(QWidget *parent, const QString &name)
{
    auto *box = new NumberDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setDecimals(1);
    return box;
}

ScaleLevelMeter *makeMeter(QWidget *parent, const QString &name, const QSize &minimum)
{
    auto *meter = new ScaleLevelMeter(parent);
    meter->setObjectName(name);
    meter->setMinimumSize(minimum);
    return meter;
}

QIcon muteIcon()
{
    // Must come before the ":/" paths below, which name resources compiled into the program.
    initWidgetResources();
    QIcon icon;
    // Qt picks the On images while a checkable button is checked, so checked means muted here.
    icon.addFile(QStringLiteral(":/speaker"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/speakermute"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(QStringLiteral(":/speaker-disabled"), QSize(), QIcon::Disabled, QIcon::Off);
    icon.addFile(QStringLiteral(":/speakermute-disabled"), QSize(), QIcon::Disabled, QIcon::On);
    return icon;
}

} // namespace OcTabForm
