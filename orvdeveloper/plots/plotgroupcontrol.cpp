/*
 * Builds a group box in which the user picks an input type and ticks curves. The ticks live in
 * m_checkedCurves, which outlasts the check boxes: setCurves() discards the boxes and restores new
 * ones from that set, while a toggled box or setCheckedCurves() changes it and emits
 * stateChanged(). Section headers are made empty by setCurves() and filled by setHeaders(), so
 * that call has to come second. Selector rows stand for input types, and currentInput() and
 * rowOfInput() translate between rows and input numbers through the preset.
 */
#include "plotgroupcontrol.h"

#include "abstractinputselection.h"
#include "devicepreset.h"
#include "editinputselectormodel.h"
#include "eqplot.h"
#include "widgetresources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

const QString PlotGroupControl::mutedIcon = QStringLiteral("://resources/mono/speakermute32.png");
const QString PlotGroupControl::unmutedIcon = QStringLiteral("://resources/mono/speaker32.png");

PlotGroupControl::PlotGroupControl(DevicePreset *preset, AbstractInputSelection *window, QWidget *parent)
    : QGroupBox(tr("Curves"), parent)
    , m_preset(preset)
    , m_inputSelector(new QComboBox(this))
    , m_followButton(new QPushButton(this))
    , m_content(new QWidget(this))
    , m_inputModel(nullptr)
    , m_window(window)
{
    initWidgetResources();
    setObjectName(QStringLiteral("PlotGroupControl"));
    m_inputSelector->setObjectName(QStringLiteral("inputSelector"));
    m_followButton->setObjectName(QStringLiteral("followButton"));
    m_followButton->setIcon(QIcon(QStringLiteral("://resources/mono/circleleft32.png")));
    m_followButton->setCheckable(true);
    m_followButton->setFixedWidth(24);
    m_followButton->setToolTip(tr("Follow the input selected on the editor pages"));
    m_content->setObjectName(QStringLiteral("content"));

    m_inputModel = new EditInputSelectorModel(preset, this);
    m_inputSelector->setModel(m_inputModel);

    auto *selectorRow = new QHBoxLayout;
    selectorRow->setContentsMargins(6, 6, 6, 0);
    selectorRow->addWidget(m_followButton);
    selectorRow->addWidget(m_inputSelector);

    auto *scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidget(m_content);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(selectorRow);
    layout->addWidget(scrollArea);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);

    // Connected after setModel(), so the row the combo box picks for its first model does not emit
    // currentInputChanged().
    connect(m_inputSelector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PlotGroupControl::currentInputChanged);
    // The slot drops the signal's bool and reads the button itself: switching on jumps to the
    // window's input at once, switching off returns early and leaves the row alone.
    connect(m_followButton, &QPushButton::toggled, this, &PlotGroupControl::followSelectedInput);
    if (m_window)
        m_window->connectCurrentlySelectedInputChanged(this, [this] { followSelectedInput(); });
}

PlotGroupControl::~PlotGroupControl() = default;

int PlotGroupControl::currentInput() const
{
    if (m_inputModel->rowCount() == 0)
        return 0;
    const int row = m_inputSelector->currentIndex();
    if (row < 0 || !m_preset)
        return -1;
    const int type = m_inputModel->types().at(row);
    // The order of the addresses does not matter, because the loop keeps the lowest input number.
    // If inputs 0 to 3 have the types 5, 7, 5, 7 and the row's type is 7, first becomes 1 and
    // input 3 does not replace it.
    const QList<TreeItemAddress> addresses = m_preset->expandAddresses({EditInputSelectorModel::inputTypePattern()});
    int first = -1;
    for (const TreeItemAddress &address : addresses) {
        const int input = address.indexAt(1);
        if (m_preset->value(address).toInt() == type && (first < 0 || input < first))
            first = input;
    }
    return first;
}

// Goes the opposite way to currentInput(), but is no exact inverse: inputs that share a type share
// a row. With the types 5, 7, 5, 7, following input 3 selects the row of type 7, for which
// currentInput() answers 1.
int PlotGroupControl::rowOfInput(int input) const
{
    if (!m_preset)
        return -1;
    const TreeItemAddress address{deviceAddress(), "input", input, "inputtype"};
    if (!m_preset->hasItem(address))
        return -1;
    return m_inputModel->types().indexOf(m_preset->value(address).toInt());
}

void PlotGroupControl::followSelectedInput()
{
    if (!m_followButton->isChecked() || !m_window)
        return;
    // A negative input means there is nothing to follow, so the selector keeps its row, as it does
    // below when the input's type has no row.
    const int input = m_window->currentlySelectedInput();
    if (input < 0)
        return;
    const int row = rowOfInput(input);
    if (row >= 0)
        m_inputSelector->setCurrentIndex(row);
}

QCheckBox *PlotGroupControl::checkBox(const FullCurveId &id) const
{
    for (QCheckBox *box : m_checkBoxes) {
        if (box->property("curveId").value<FullCurveId>() == id)
            return box;
    }
    return nullptr;
}

void PlotGroupControl::setCurves(const QMultiMap<int, FullCurveId> &curves, EqPlot *plot)
{
    // Both lists hold plain pointers to widgets that are deleted with the old layout, so they are
    // emptied first.
    m_checkBoxes.clear();
    m_headers.clear();
    if (m_curveLayout) {
        // A widget that takes the old layout takes its boxes and labels with
        // it, and deletes all of them with itself.
        QWidget().setLayout(m_curveLayout);
    }
    // A widget refuses a second layout while it has one, so m_content can take this one only
    // because the old layout was moved away above.
    auto *curveLayout = new QVBoxLayout;
    m_curveLayout = curveLayout;
    curveLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_content->setLayout(curveLayout);

    // The keys come in ascending order, which puts the group -1 before the outputs and sorts the
    // outputs by index.
    const QList<int> groups = curves.uniqueKeys();
    for (int group : groups) {
        QVBoxLayout *section = curveLayout;
        // A negative group gets neither header nor indent, so positions in m_headers count only
        // the output sections. The keys -1, 0 and 2 give two headers, and the second belongs to
        // output 2.
        if (group >= 0) {
            section = new QVBoxLayout;
            section->setContentsMargins(10, 0, 0, 0);
            section->setSpacing(3);
            auto *header = new QLabel(this);
            header->setTextFormat(Qt::RichText);
            m_headers.append(header);
            curveLayout->addWidget(header);
            curveLayout->addLayout(section);
        }
        // QMultiMap gives the values of one key with the latest inserted first, so the order in
        // which the caller inserts decides the order of the boxes.
        const QList<FullCurveId> ids = curves.values(group);
        for (const FullCurveId &id : ids) {
            auto *box = new QCheckBox(curveDisplayName(id), this);
            if (plot)
                box->setIcon(QIcon(plot->curveIcon(id)));
            box->setProperty("curveId", QVariant::fromValue(id));
            // The tick is restored before the connect below; the other way round, each restored
            // tick would run onCheckboxStateChanged() and emit stateChanged() during the rebuild.
            box->setChecked(m_checkedCurves.contains(id));
            connect(box, &QCheckBox::stateChanged, this, &PlotGroupControl::onCheckboxStateChanged);
            m_checkBoxes.append(box);
            section->addWidget(box);
        }
        curveLayout->addSpacing(10);
    }
    curveLayout->addStretch(0);

    const QList<FullCurveId> listed = curves.values();
    m_checkedCurves.intersect(QSet<FullCurveId>(listed.cbegin(), listed.cend()));
}

// Pairs headers and entries by position. Surplus entries are ignored, and a header without an
// entry gets an empty name and the unmuted look. Name and icon are filled in by one arg() call,
// which replaces both in a single pass, so a "%2" inside a name stays as it is.
void PlotGroupControl::setHeaders(const QList<QPair<QString, bool>> &headers)
{
    for (int i = 0; i < m_headers.size(); ++i) {
        const QString name = i < headers.size() ? headers.at(i).first : QString();
        const bool muted = i < headers.size() && headers.at(i).second;
        const QString icon = muted ? mutedIcon : unmutedIcon;
        // The name is escaped, so that an output named by the user shows as
        // typed rather than as markup.
        const QString text = QStringLiteral("<h3><img src=\"%2\" width=\"16\" height=\"16\"/>&nbsp;%1</h3>")
                                 .arg(name.toHtmlEscaped(), icon);
        qDebug().noquote() << text;
        QLabel *header = m_headers.at(i);
        header->setText(text);
        // A playing output's header in the sheet's text orange: the dark
        // brown meant for orange buttons vanished on the panel's black.
        header->setStyleSheet(muted ? QStringLiteral("color: #056a8c;") : QStringLiteral("color: #ffac3a;"));
        header->setToolTip(muted ? tr("%1 is muted").arg(name) : tr("Select curves to be shown for %1").arg(name));
    }
}

void PlotGroupControl::setCheckedCurves(const QSet<FullCurveId> &curves)
{
    for (QCheckBox *box : qAsConst(m_checkBoxes)) {
        // Blocks just this box for one turn of the loop, so that onCheckboxStateChanged() neither
        // edits the set box by box nor emits once per box.
        const QSignalBlocker blocker(box);
        box->setChecked(curves.contains(box->property("curveId").value<FullCurveId>()));
    }
    // A key without a box stays in the set only until the next setCurves(), which drops it unless
    // it is listed by then.
    m_checkedCurves = curves;
    emit stateChanged();
}

// Finds the curve through the "curveId" property of the sending box, so it has to run as the slot
// of such a box. A partially checked state leaves the set as it is but still emits.
void PlotGroupControl::onCheckboxStateChanged(int state)
{
    const QVariant property = sender() ? sender()->property("curveId") : QVariant();
    const FullCurveId id = property.canConvert<FullCurveId>() ? property.value<FullCurveId>() : FullCurveId();
    if (state == Qt::Unchecked)
        m_checkedCurves.remove(id);
    else if (state == Qt::Checked)
        m_checkedCurves.insert(id);
    emit stateChanged();
}
