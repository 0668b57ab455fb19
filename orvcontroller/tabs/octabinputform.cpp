/*
 * Builds the widget tree of an input tab and leaves it in public pointers, through which the tab
 * then sets scales and binds preset values. setupUi fills column 0 with the shared EQ view, then
 * builds a side grid of outputs, gain, inputs and delay and puts it into column 1. The visible
 * texts are set apart from this in retranslateUi, which uses the finished boxes and therefore runs
 * last.
 */
#include "octabinputform.h"

#include "delayeditor.h"
#include "oceqgui.h"
#include "octabformparts.h"
#include "scalelevelmeter.h"

#include <qwt_scale_widget.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>

using namespace OcTabForm;

namespace {

QGroupBox *makeGroupBox(QWidget *form, const char *name)
{
    auto *box = new QGroupBox(form);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

namespace Ui {

// Call this once for a form that has no layout yet, and before anything reads the pointers, which
// are null until then.
void OcTabInput::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("OcTabInput"));
    form->resize(1024, 768);
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    addEqView(form, gridLayout, 1, eqGui, eqTableView);

    // Made without a parent: addLayout further down hands it to the outer grid. The group boxes
    // placed in it get the form as their parent directly.
    gridLayout_2 = new QGridLayout;
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSizeConstraint(QLayout::SetMinimumSize);

    groupBox_4 = makeGroupBox(form, "groupBox_4");
    groupBox_4->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    horizontalLayout_5 = new QHBoxLayout(groupBox_4);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(4);
    horizontalLayout_5->setContentsMargins(3, 3, 3, 3);
    for (int k = 0; k < outputCount; ++k) {
        // Names count from 1 and the array from 0, so outLevelMeter[0] is "outLevelMeter1". The
        // first meter is wider because it carries the labels. The tab later replaces these widths
        // with fixed ones, but the minimum heights stay in force.
        outLevelMeter[k] = makeMeter(groupBox_4, numbered("outLevelMeter", k + 1),
                                     k == 0 ? QSize(28, 200) : QSize(13, 150));
        horizontalLayout_5->addWidget(outLevelMeter[k]);
    }
    gridLayout_2->addWidget(groupBox_4, 0, 0, 1, 2);

    groupBox = makeGroupBox(form, "groupBox");
    verticalLayout = new QVBoxLayout(groupBox);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(3, 3, 3, 3);
    horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(0);
    gainScale = new QwtScaleWidget(groupBox);
    gainScale->setObjectName(QStringLiteral("gainScale"));
    horizontalLayout_3->addWidget(gainScale);
    gainSlider = makeGainSlider(groupBox, QStringLiteral("gainSlider"));
    horizontalLayout_3->addWidget(gainSlider);
    verticalLayout->addLayout(horizontalLayout_3);
    gainBox = makeGainBox(groupBox, QStringLiteral("gainBox"));
    // The margins run top, right, bottom, left, so the box is set in 6 pixels on the left and 3 on
    // the right.
    gainBox->setStyleSheet(QStringLiteral("margin: 0 3px 3px 6px;"));
    // The value is written when the typing is done: written at each
    // keystroke, the preset's answer reformats the text under the cursor
    // ("-1" becomes "-1.0 dB" before the "2" of "-12.5" arrives).
    gainBox->setKeyboardTracking(false);
    verticalLayout->addWidget(gainBox);
    gridLayout_2->addWidget(groupBox, 1, 0, 1, 1);

    groupBox_2 = makeGroupBox(form, "groupBox_2");
    horizontalLayout = new QHBoxLayout(groupBox_2);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(1);
    horizontalLayout->setContentsMargins(3, 3, 3, 3);
    for (int i = 0; i < inputCount; ++i) {
        levelMeter[i] = makeMeter(groupBox_2, numbered("levelMeter", i + 1), QSize(10, 150));
        horizontalLayout->addWidget(levelMeter[i]);
    }
    gridLayout_2->addWidget(groupBox_2, 1, 1, 1, 1);

    groupBox_3 = makeGroupBox(form, "groupBox_3");
    groupBox_3->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Equal minimum and maximum widths hold the box at 230. The tab passes the same figure to
    // keepWideEnoughForContents, so change both together.
    groupBox_3->setMinimumSize(230, 0);
    groupBox_3->setMaximumSize(230, 16777215);
    horizontalLayout_2 = new QHBoxLayout(groupBox_3);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // The leading :: names the global widget class, even if namespace Ui has a form class of the
    // same name, as it does for OcTabInput.
    delayEditor = new ::DelayEditor(groupBox_3);
    delayEditor->setObjectName(QStringLiteral("delayEditor"));
    horizontalLayout_2->addWidget(delayEditor);
    gridLayout_2->addWidget(groupBox_3, 2, 0, 1, 2);

    // Spans both rows, so the side grid runs beside the plot and the table together.
    gridLayout->addLayout(gridLayout_2, 0, 1, 2, 1);
    gridLayout->setColumnStretch(0, 1);

    retranslateUi(form);
}

// Creates nothing and only sets texts, so it can be called again after a change of language.
void OcTabInput::retranslateUi(QWidget *form)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("OcTabInput", text); };
    form->setWindowTitle(tr("Form"));
    groupBox_4->setTitle(tr("Outputs"));
    groupBox->setTitle(tr("Gain"));
    // The suffix starts with a space, so 12.5 is shown as "12.5 dB".
    gainBox->setSuffix(tr(" dB"));
    groupBox_2->setTitle(tr("Inputs"));
    groupBox_3->setTitle(tr("Delay"));
}

} // namespace Ui
