#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "cautiousspinbox.h"
#include "guitest.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

enum class Kind { Spin, DoubleSpin, Combo };

// Exposes the protected handler to see what the box does with the event
// itself. Every box of these tests is made as a probe.
template <typename Box>
class WheelProbe : public Box
{
public:
    using Box::wheelEvent;
};

QWidget *makeBox(Kind kind)
{
    switch (kind) {
    case Kind::Spin: {
        auto *box = new WheelProbe<CautiousSpinBox>;
        box->setRange(0, 100);
        box->setValue(50);
        return box;
    }
    case Kind::DoubleSpin: {
        auto *box = new WheelProbe<CautiousDoubleSpinBox>;
        box->setRange(0, 100);
        box->setValue(50);
        return box;
    }
    case Kind::Combo: {
        auto *box = new WheelProbe<CautiousComboBox>;
        for (int i = 0; i < 10; ++i)
            box->addItem(QStringLiteral("Item %1").arg(i));
        box->setCurrentIndex(5);
        return box;
    }
    }
    return nullptr;
}

double boxValue(QWidget *box)
{
    if (auto *spin = qobject_cast<QSpinBox *>(box))
        return spin->value();
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(box))
        return spin->value();
    return qobject_cast<QComboBox *>(box)->currentIndex();
}

// One notch of the wheel turned toward the user (down the page).
QWheelEvent wheelDown(QWidget *box)
{
    const QPointF centre = QRectF(box->rect()).center();
    return QWheelEvent(centre, box->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, -120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

// Delivers one notch as the window system does: only spontaneous wheel events
// travel on to the parents when the receiver leaves them unaccepted, and
// sendEvent would clear the flag.
void turnWheelOver(QWidget *box)
{
    QWheelEvent event = wheelDown(box);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(box, &event);
}

// A notch down steps a spin box down and a combo box to the next item.
int notchDownChange(Kind kind)
{
    return kind == Kind::Combo ? 1 : -1;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestCautiousInputs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void focusPolicyIsStrong_data();
    void focusPolicyIsStrong();
    void unfocusedWheelLeavesEventUnaccepted_data();
    void unfocusedWheelLeavesEventUnaccepted();
    void unfocusedWheelScrollsTheArea_data();
    void unfocusedWheelScrollsTheArea();
    void focusedWheelChangesTheValue_data();
    void focusedWheelChangesTheValue();
    void clickGivesTheWheelToTheBox_data();
    void clickGivesTheWheelToTheBox();
    void tabThenTypingSetsTheValue();

private:
    void addKinds();
    void placeInScrollArea(QWidget *box);

    std::unique_ptr<QScrollArea> m_area;
    QWidget *m_other = nullptr;
};

void TestCautiousInputs::addKinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("spin box") << Kind::Spin;
    QTest::newRow("double spin box") << Kind::DoubleSpin;
    QTest::newRow("combo box") << Kind::Combo;
}

void TestCautiousInputs::init()
{
    m_area = std::make_unique<QScrollArea>();
    m_area->resize(240, 160);
}

void TestCautiousInputs::cleanup()
{
    m_area.reset();
    m_other = nullptr;
}

// A long page: another focusable box, the box under test, then much more page.
void TestCautiousInputs::placeInScrollArea(QWidget *box)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_other = new QLineEdit;
    layout->addWidget(m_other);
    layout->addWidget(box);
    layout->addSpacing(1500);
    m_area->setWidget(page);
    QVERIFY(GuiTest::showActive(m_area.get()));
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
}

void TestCautiousInputs::focusPolicyIsStrong_data()
{
    addKinds();
}

void TestCautiousInputs::focusPolicyIsStrong()
{
    QFETCH(Kind, kind);
    std::unique_ptr<QWidget> box(makeBox(kind));
    QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
}

void TestCautiousInputs::unfocusedWheelLeavesEventUnaccepted_data()
{
    addKinds();
}

void TestCautiousInputs::unfocusedWheelLeavesEventUnaccepted()
{
    QFETCH(Kind, kind);
    std::unique_ptr<QWidget> box(makeBox(kind));
    const double before = boxValue(box.get());
    QWheelEvent event = wheelDown(box.get());
    event.accept();
    switch (kind) {
    case Kind::Spin:
        static_cast<WheelProbe<CautiousSpinBox> *>(box.get())->wheelEvent(&event);
        break;
    case Kind::DoubleSpin:
        static_cast<WheelProbe<CautiousDoubleSpinBox> *>(box.get())->wheelEvent(&event);
        break;
    case Kind::Combo:
        static_cast<WheelProbe<CautiousComboBox> *>(box.get())->wheelEvent(&event);
        break;
    }
    QVERIFY(!event.isAccepted());
    QCOMPARE(boxValue(box.get()), before);
}

void TestCautiousInputs::unfocusedWheelScrollsTheArea_data()
{
    addKinds();
}

void TestCautiousInputs::unfocusedWheelScrollsTheArea()
{
    QFETCH(Kind, kind);
    QWidget *box = makeBox(kind);
    placeInScrollArea(box);
    const double before = boxValue(box);
    QScrollBar *scrollBar = m_area->verticalScrollBar();
    QCOMPARE(scrollBar->value(), 0);
    turnWheelOver(box);

    QCOMPARE(boxValue(box), before);
    QVERIFY2(scrollBar->value() > 0, "the scroll area did not scroll");
    // The wheel does not take the focus either.
    QVERIFY(!box->hasFocus());
    QVERIFY(m_other->hasFocus());
}

void TestCautiousInputs::focusedWheelChangesTheValue_data()
{
    addKinds();
}

void TestCautiousInputs::focusedWheelChangesTheValue()
{
    QFETCH(Kind, kind);
    QWidget *box = makeBox(kind);
    placeInScrollArea(box);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    const double before = boxValue(box);

    turnWheelOver(box);

    QCOMPARE(boxValue(box), before + notchDownChange(kind));
    QCOMPARE(m_area->verticalScrollBar()->value(), 0);
}

// A click into a combo box opens its list, which takes the wheel itself; the
// spin boxes show the change of focus by the click.
void TestCautiousInputs::clickGivesTheWheelToTheBox_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("spin box") << Kind::Spin;
    QTest::newRow("double spin box") << Kind::DoubleSpin;
}

void TestCautiousInputs::clickGivesTheWheelToTheBox()
{
    QFETCH(Kind, kind);
    QWidget *box = makeBox(kind);
    placeInScrollArea(box);
    const double before = boxValue(box);

    turnWheelOver(box);
    QCOMPARE(boxValue(box), before);
    const int scrolled = m_area->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    // A click into the text, away from the arrows.
    QWidget *edit = box->findChild<QLineEdit *>();
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(8, edit->height() / 2));
    QTRY_VERIFY(box->hasFocus());

    turnWheelOver(box);
    QCOMPARE(boxValue(box), before + notchDownChange(kind));
    QCOMPARE(m_area->verticalScrollBar()->value(), scrolled);
}

void TestCautiousInputs::tabThenTypingSetsTheValue()
{
    auto *box = static_cast<CautiousDoubleSpinBox *>(makeBox(Kind::DoubleSpin));
    box->setKeyboardTracking(false);
    placeInScrollArea(box);
    QSignalSpy changed(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));

    QTest::keyClick(m_other, Qt::Key_Tab);
    QTRY_VERIFY(box->hasFocus());
    // Tab selects the whole number, so typing replaces it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12.5"));
    QCOMPARE(changed.count(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(box->value(), 12.5);
    QCOMPARE(changed.count(), 1);
}

SORVANE_GUITEST_MAIN(TestCautiousInputs)
#include "tst_cautiousinputs.moc"
