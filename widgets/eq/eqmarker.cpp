/*
 * Converts between a band's values and the pixel position of a small label on the canvas, and
 * passes the user's input on to the plot. The plot sets the type, then places the marker; during a
 * drag it moves the marker itself and reads frequency and gain back from where it stands. Hovering
 * and menu choices are handed to the plot, which does the redrawing and the writing to the model.
 */
#include "eqmarker.h"

#include "eqgui.h"
#include "uistyle.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>

#include <cmath>

namespace {

// The band types by their position in the "eqtype" list.
bool isSixDbPass(int type) { return type == 0 || type == 2; }
bool isTwelveDbPass(int type) { return type == 1 || type == 3; }
bool isAllpass(int type) { return type == 9 || type == 10; }

} // namespace

// The style is kept by reference and must outlive the marker. The canvas is the parent, so
// positions count from its corner.
EqMarker::EqMarker(int index, const UiStyle &style, EqGui *plot)
    : QLabel(plot->canvas())
    , m_index(index)
    , m_plot(plot)
    , m_icon(style.markerIcons.value(index))
    , m_style(style)
{
    setObjectName(QStringLiteral("eqMarker%1").arg(index + 1));
    showNormalPicture();
    hide();
}

EqMarker::~EqMarker() = default;

// The margin makes up for the smaller icon: sizes of 21 and 15 give a margin of 3, again 21 in
// all, so the centre stays put when the hover picture takes over.
void EqMarker::showNormalPicture()
{
    setMargin((m_style.markerSize() - m_style.markerIconSize()) / 2);
    setPixmap(m_icon.pixmap(m_style.markerIconSize(), QIcon::Normal, QIcon::Off));
    resize(sizeHint());
}

void EqMarker::setTypeNames(const QStringList &names)
{
    // Deleting the group takes its actions and its connection with it.
    delete m_typeGroup;
    m_typeGroup = new QActionGroup(this);
    for (int i = 0; i < names.size(); ++i) {
        QAction *action = m_typeGroup->addAction(names.at(i));
        action->setCheckable(true);
        action->setProperty("typeId", i);
    }
    // Listens to triggered, which setChecked does not emit, so setType can check an action without
    // writing to the model.
    connect(m_typeGroup, &QActionGroup::triggered, this, [this](QAction *action) {
        m_plot->setBandType(m_index, action->property("typeId").toInt());
    });
    setType(m_type);
}

// The type is stored even before there are names; setTypeNames applies it to the new actions.
void EqMarker::setType(int type)
{
    m_type = type;
    if (!m_typeGroup)
        return;
    const QList<QAction *> actions = m_typeGroup->actions();
    if (type >= 0 && type < actions.size()) {
        actions.at(type)->setChecked(true);
    } else if (QAction *checked = m_typeGroup->checkedAction()) {
        checked->setChecked(false);
    }
}

QPoint EqMarker::centreOffset() const
{
    const QSize hint = sizeHint();
    return QPoint(qRound(hint.width() / 2.0), qRound(hint.height() / 2.0));
}

// A 12 dB pass with a gain of -12 still stands at -3 dB. Reading back adds the same centre offset
// that is subtracted here, so its rounding cancels out.
void EqMarker::placeAt(double frequency, double gain)
{
    double level = gain;
    if (isSixDbPass(m_type) || isTwelveDbPass(m_type))
        level = -3;
    else if (isAllpass(m_type))
        level = 0;
    const int x = int(m_plot->transform(QwtPlot::xBottom, frequency));
    const int y = int(m_plot->transform(m_plot->markerAxis(), level));
    move(QPoint(x, y) - centreOffset());
}

// The result is as fine as the pixels: with 600 of them across 20 Hz to 20 kHz, one step at 10 kHz
// is about 116 Hz.
double EqMarker::frequencyFromPosition() const
{
    return std::round(m_plot->invTransform(QwtPlot::xBottom, x() + centreOffset().x()));
}

double EqMarker::gainFromPosition() const
{
    double gain;
    if (isSixDbPass(m_type))
        gain = -6;
    else if (isTwelveDbPass(m_type))
        gain = -12;
    else if (isAllpass(m_type))
        gain = 0;
    else
        gain = m_plot->invTransform(m_plot->markerAxis(), y() + centreOffset().y());
    return std::round(gain * 10) * 0.1;
}

void EqMarker::enterEvent(QEvent *event)
{
    QLabel::enterEvent(event);
    // The flag must be set before refreshHover, which looks for hovered markers.
    m_hovered = true;
    setMargin(0);
    setPixmap(m_icon.pixmap(m_style.markerSize(), QIcon::Active, QIcon::Off));
    resize(sizeHint());
    repaint();
    m_plot->refreshHover();
}

void EqMarker::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    m_hovered = false;
    showNormalPicture();
    repaint();
    m_plot->refreshHover();
}

void EqMarker::contextMenuEvent(QContextMenuEvent *event)
{
    // Band actions are not kept up to date in between, so their check marks are set just before
    // the menu shows them.
    m_plot->updateBandActions();
    QMenu menu(this);
    if (m_activeAction)
        menu.addAction(m_activeAction);
    menu.addSeparator();
    if (m_typeGroup)
        menu.addActions(m_typeGroup->actions());
    menu.exec(event->globalPos());
}
