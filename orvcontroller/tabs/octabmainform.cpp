/*
 * Creates the widgets and layouts of the main tab and gives them their object names, leaving
 * ranges, bindings and enabling to the page that uses the form. setupUi fills the member arrays
 * strip by strip, places each strip in one grid column and finally calls retranslateUi, which
 * relies on the pointers being set. Layouts are created without a parent and receive one when
 * added to the grid or the outer layout, so nothing is deleted here.
 */
#include "octabmainform.h"

#include "connectionline.h"
#include "ocoutputmeterwidget.h"
#include "octabformparts.h"
#include "scalelevelmeter.h"

#include <qwt_scale_widget.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>

using namespace OcTabForm;

namespace {

// Expanding spacers on both sides centre scale and slider in their column.
QHBoxLayout *sliderLayout(QwtScaleWidget *scale, QSlider *slider)
{
    // Has no parent yet: the caller must add it to another layout, which then owns it. With zero
    // spacing the scale stands directly against its slider.
    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(scale);
    layout->addWidget(slider);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return layout;
}

} // namespace

namespace Ui {

void OcTabMain::setupUi(QWidget *form)
{
    // A name the caller has already given is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("OcTabMain"));
    form->resize(965, 531);
    // Passing the form installs this as its top-level layout. The grid below is created without a
    // parent and joins it only at the end of setupUi.
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(6, 6, 6, 6);
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSizeConstraint(QLayout::SetMinimumSize);

    formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    label = new QLabel(form);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("margin-top: 2px;"));
    formLayout->setWidget(0, QFormLayout::LabelRole, label);
    basePresetBox = new QLineEdit(form);
    basePresetBox->setObjectName(QStringLiteral("basePresetBox"));
    basePresetBox->setReadOnly(true);
    formLayout->setWidget(0, QFormLayout::FieldRole, basePresetBox);
    // Covers three columns and leaves the fourth, above input 4, to the button.
    gridLayout->addLayout(formLayout, 0, 0, 1, 3);

    brokenButton = new QPushButton(form);
    brokenButton->setObjectName(QStringLiteral("brokenButton"));
    gridLayout->addWidget(brokenButton, 0, 3, 1, 1);

    line = new QFrame(form);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    gridLayout->addWidget(line, 0, 4, 5, 1);

    for (int i = 0; i < inputCount; ++i) {
        // Object names count from 1, arrays and grid columns from 0: index 0 gives "levelMeter1"
        // in column 0.
        const int n = i + 1;
        auto *meterLayout = new QHBoxLayout;
        // A margin of -1 leaves that side at its default; only the right side is fixed, at 2
        // pixels.
        meterLayout->setContentsMargins(-1, -1, 2, -1);
        levelMeter[i] = makeMeter(form, numbered("levelMeter", n), QSize(0, 150));
        // Fixed vertically, so a taller window gives its extra height to other rows and not to the
        // meters.
        levelMeter[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        meterLayout->addWidget(levelMeter[i]);
        gridLayout->addLayout(meterLayout, 1, i, 1, 1);

        scale[i] = new QwtScaleWidget(form);
        scale[i]->setObjectName(numbered("scale", n));
        slider[i] = makeGainSlider(form, numbered("slider", n));
        gridLayout->addLayout(sliderLayout(scale[i], slider[i]), 2, i, 1, 1);

        auto *labelLayout = new QHBoxLayout;
        labelLayout->setContentsMargins(-1, -1, 0, -1);
        inLabel[i] = new QLabel(form);
        inLabel[i]->setObjectName(numbered("label", n));
        labelLayout->addWidget(inLabel[i]);
        typeLabel[i] = new QLabel(form);
        typeLabel[i]->setObjectName(numbered("typeLabel", n));
        typeLabel[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The input type ends an em before its column's right edge, beyond
        // which the next strip's "In n" starts: "Analog 1" and "In 2" do
        // not read as one label. (The tab has no width to spare for a wider
        // spacing between all columns.)
        typeLabel[i]->setIndent(typeLabel[i]->fontMetrics().horizontalAdvance(QLatin1Char('M')));
        labelLayout->addWidget(typeLabel[i]);
        gridLayout->addLayout(labelLayout, 3, i, 1, 1);

        gainBox[i] = makeGainBox(form, numbered("gainBox", n));
        gridLayout->addWidget(gainBox[i], 4, i, 1, 1);
    }
    // Only the fourth slider gets its policy here. The index is a literal, so this line needs at
    // least four inputs.
    slider[3]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto *linkLayout = new QHBoxLayout;
    linkLayout->setObjectName(QStringLiteral("linkLayout"));
    // The row spans the four input columns but is indented by 47 pixels at both ends, as the
    // groups belong between the strips and not under their outer edges.
    linkLayout->setContentsMargins(47, -1, 47, -1);
    // The digits name the two inputs joined, so entry k holds k+1 and k+2. Raising linkCount needs
    // another entry here and in linkTips, or the new one is a null pointer.
    static const char *const buttonNames[linkCount] = {"linkButton12", "linkButton23", "linkButton34"};
    // The order of the addWidget calls is the order on screen: left bracket, button, right
    // bracket.
    for (int k = 0; k < linkCount; ++k) {
        linkLeft[k] = new ConnectionLine(form);
        linkLeft[k]->setObjectName(QStringLiteral("cl%1left").arg(k + 1));
        linkLeft[k]->setMinimumSize(20, 0);
        linkLayout->addWidget(linkLeft[k]);
        linkButton[k] = new QPushButton(form);
        linkButton[k]->setObjectName(QLatin1String(buttonNames[k]));
        // The checked state is the link itself, and clicked(bool) passes the new state to the
        // page's handler.
        linkButton[k]->setCheckable(true);
        linkLayout->addWidget(linkButton[k]);
        linkRight[k] = new ConnectionLine(form);
        linkRight[k]->setObjectName(QStringLiteral("cl%1right").arg(k + 1));
        linkRight[k]->setMinimumSize(20, 0);
        linkLayout->addWidget(linkRight[k]);
    }
    gridLayout->addLayout(linkLayout, 5, 0, 1, 4);

    const QIcon speaker = muteIcon();
    for (int k = 0; k < outputCount; ++k) {
        const int n = k + 1;
        // Columns 0 to 3 hold the inputs and 4 the separator, so output 1 lands in column 5 and
        // output 6 in column 10.
        const int column = 5 + k;
        // The leading :: names the global class, whatever namespace Ui may hold under the same
        // name.
        outMeterWidget[k] = new ::OcOutputMeterWidget(form);
        outMeterWidget[k]->setObjectName(QStringLiteral("outMeterWidget_%1").arg(n));
        outMeterWidget[k]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        gridLayout->addWidget(outMeterWidget[k], 0, column, 2, 1);

        outScale[k] = new QwtScaleWidget(form);
        outScale[k]->setObjectName(numbered("outScale", n));
        // The output controls start disabled and stay so until the page's state functions find the
        // output active.
        outScale[k]->setEnabled(false);
        outSlider[k] = makeGainSlider(form, numbered("outSlider", n));
        outSlider[k]->setEnabled(false);
        gridLayout->addLayout(sliderLayout(outScale[k], outSlider[k]), 2, column, 1, 1);

        auto *labelLayout = new QHBoxLayout;
        labelLayout->setContentsMargins(-1, -1, 0, -1);
        outLabel[k] = new QLabel(form);
        outLabel[k]->setObjectName(numbered("outLabel", n));
        outLabel[k]->setEnabled(false);
        labelLayout->addWidget(outLabel[k]);
        gridLayout->addLayout(labelLayout, 3, column, 1, 1);

        outGainBox[k] = makeGainBox(form, numbered("outGainBox", n));
        outGainBox[k]->setEnabled(false);
        gridLayout->addWidget(outGainBox[k], 4, column, 1, 1);

        outMute[k] = new QPushButton(form);
        outMute[k]->setObjectName(numbered("outMute", n));
        outMute[k]->setEnabled(false);
        outMute[k]->setCheckable(true);
        outMute[k]->setStyleSheet(QStringLiteral("margin: 0 auto;"));
        // Only the first button has a minimum width; 0 sets no lower limit for the others.
        // Together with the next line the height stays between 20 and 26 pixels.
        outMute[k]->setMinimumSize(k == 0 ? 26 : 0, 20);
        outMute[k]->setMaximumHeight(26);
        outMute[k]->setIcon(speaker);
        gridLayout->addWidget(outMute[k], 5, column, 1, 1);
    }

    horizontalLayout->addLayout(gridLayout);
    // Has to come last, since it writes to widgets created throughout this method.
    retranslateUi(form);
}

// Sets the visible texts apart from the layout, so they can be set again. A later call also puts
// the type labels back to "User", so updateInputTypeLabels must then run once more.
void OcTabMain::retranslateUi(QWidget *form)
{
    // The context equals the one tr() uses in the page class of the same name, so both share one
    // set of translations.
    const auto tr = [](const char *text) { return QCoreApplication::translate("OcTabMain", text); };
    form->setWindowTitle(tr("Form"));
    label->setText(tr("Based on"));
    brokenButton->setText(tr("Broken Cmd"));
    for (int i = 0; i < inputCount; ++i) {
        // The pattern is translated before the number goes in, so one entry serves all inputs:
        // index 0 gives "In 1".
        inLabel[i]->setText(tr("In %1").arg(i + 1));
        typeLabel[i]->setText(tr("User"));
    }
    // The macro only marks the literals for the translation tools and leaves them unchanged; the
    // lookup happens in the loop below.
    static const char *const linkTips[linkCount] = {
        QT_TRANSLATE_NOOP("OcTabMain", "Link In 1 & 2"),
        QT_TRANSLATE_NOOP("OcTabMain", "Link In 2 & 3"),
        QT_TRANSLATE_NOOP("OcTabMain", "Link In 3 & 4"),
    };
    for (int k = 0; k < linkCount; ++k) {
        linkButton[k]->setToolTip(tr(linkTips[k]));
        // The button shows only the icon that the page sets on it, so the tool tip alone names the
        // inputs in words.
        linkButton[k]->setText(QString());
    }
    for (int k = 0; k < outputCount; ++k) {
        outLabel[k]->setText(tr("Out %1").arg(k + 1));
        outMute[k]->setToolTip(tr("Mute Out %1").arg(k + 1));
        outMute[k]->setText(QString());
        outMute[k]->setProperty("buttonstyle", tr("mute"));
    }
}

} // namespace Ui
