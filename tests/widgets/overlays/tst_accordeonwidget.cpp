/*
 * Tests an accordion whose sections each pair a checkable header button with a content widget: its
 * layout, its collapsing and its drawn colours. Apart from the check of an empty accordion, the
 * tests build a Fixture of three sections, toggle headers or call setExpanded(), and read the
 * result back from the box layout's stretch factors and the widgets' geometry. Heights and
 * positions are read after the window is exposed, because the layout has not settled before that.
 * The last test renders the widget into a picture and measures header and content colours in it.
 */
#include "accordeonwidget.h"
#include "guitest.h"
#include "stylesheet.h"
#include "textcontrast.h"

#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Content that would take any height it is given.
QWidget *section(const QString &name)
{
    // Returned without a parent; addItem() places it under the new section, as
    // addItemBuildsASection() checks. The minimum height keeps an open section of stretch 0
    // visible next to sections that take the spare space.
    auto *content = new QWidget;
    content->setObjectName(name);
    content->setMinimumHeight(40);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return content;
}

QBoxLayout *layoutOf(AccordeonWidget &accordion)
{
    // The cast is unchecked, so these helpers hold only while the accordion's layout is a
    // QBoxLayout.
    return static_cast<QBoxLayout *>(accordion.layout());
}

int stretchOf(AccordeonWidget &accordion, AccordeonWidgetItem *item)
{
    QBoxLayout *layout = layoutOf(accordion);
    // An item that is not in the layout gives index -1, for which QBoxLayout::stretch() answers
    // -1, so a missing section cannot pass for a collapsed one with stretch 0.
    return layout->stretch(layout->indexOf(item));
}

// Three sections with stretch 1, 0 and 2.
struct Fixture
{
    Fixture()
    {
        // The order counts: tests address the sections by index, 0 for stretch 1, 1 for stretch 0
        // and 2 for stretch 2.
        items << accordion.addItem(section("amplitude"), QStringLiteral("Amplitude"), 1)
              << accordion.addItem(section("phase"), QStringLiteral("Phase"), 0)
              << accordion.addItem(section("delay"), QStringLiteral("Group Delay"), 2);
        // The height of 600 is what the limits in the geometry tests are measured against.
        accordion.resize(400, 600);
    }

    QList<int> stretches()
    {
        QList<int> result;
        for (AccordeonWidgetItem *item : items)
            result << stretchOf(accordion, item);
        return result;
    }

    AccordeonWidget accordion;
    QList<AccordeonWidgetItem *> items;
};

// A header as drawn: its fill (sampled inside, off the text) and the
// contrast of its most distinct pixel, the title's glyphs, against it.
struct HeaderLook
{
    QColor fill;
    double titleContrast = 1.0;
};

HeaderLook lookOf(const QImage &picture, const QRect &header)
{
    HeaderLook look;
    // Four pixels in from the right edge at mid-height, which stays clear of the border and of a
    // title that does not reach that far.
    look.fill = picture.pixelColor(header.right() - 4, header.center().y());
    // The outer 3 pixels on each side are skipped, so that a border line is not mistaken for the
    // title.
    for (int y = header.top() + 3; y <= header.bottom() - 3; ++y) {
        for (int x = header.left() + 3; x <= header.right() - 3; ++x) {
            look.titleContrast =
                std::max(look.titleContrast, GuiTest::contrastRatio(picture.pixelColor(x, y), look.fill));
        }
    }
    return look;
}

} // namespace

class TestAccordeonWidget : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void addItemBuildsASection();
    void collapsingGivesTheSpaceAway();
    void collapsedHeadersStackAtTheTop();
    void setExpandedFindsTheSection();
    void headersReadAsHeadersUnderTheSheet();
};

void TestAccordeonWidget::construction()
{
    AccordeonWidget accordion;
    QBoxLayout *layout = layoutOf(accordion);
    QCOMPARE(layout->direction(), QBoxLayout::TopToBottom);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 7, 0, 0));
    QCOMPARE(layout->spacing(), 7);
    // Even an empty accordion holds its final stretch, so new sections have to be inserted before
    // it rather than appended.
    QCOMPARE(layout->count(), 1);
    QVERIFY(layout->itemAt(0)->spacerItem());
}

void TestAccordeonWidget::addItemBuildsASection()
{
    Fixture f;
    QBoxLayout *layout = layoutOf(f.accordion);
    // In order, before the final stretch.
    QCOMPARE(layout->count(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(layout->itemAt(i)->widget(), f.items.at(i));
    QVERIFY(layout->itemAt(3)->spacerItem());
    // The section's stretch argument must arrive as the layout's stretch factor, since an open
    // section gets its share of the height from there.
    QCOMPARE(f.stretches(), (QList<int>{1, 0, 2}));

    AccordeonWidgetItem *item = f.items.first();
    QCOMPARE(item->parentWidget(), &f.accordion);
    QCOMPARE(item->content()->parentWidget(), item);
    QCOMPARE(item->header()->text(), QStringLiteral("Amplitude"));
    QVERIFY(item->header()->isCheckable());
    QVERIFY(item->header()->isChecked());
    auto *itemLayout = qobject_cast<QVBoxLayout *>(item->layout());
    QVERIFY(itemLayout);
    QCOMPARE(itemLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(itemLayout->spacing(), 4);
    QCOMPARE(itemLayout->itemAt(0)->widget(), item->header());
    QCOMPARE(itemLayout->itemAt(1)->widget(), item->content());
}

void TestAccordeonWidget::collapsingGivesTheSpaceAway()
{
    Fixture f;
    f.accordion.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.accordion));
    QWidget *amplitude = f.items.at(0)->content();
    QWidget *delay = f.items.at(2)->content();
    // Open sections share the space 1 : 2, headers included.
    QTRY_VERIFY(f.items.at(0)->height() > 100);
    // With stretches 1 and 2 the third section should be twice as high as the first; 2 pixels are
    // allowed for rounding, so a first height of 180 accepts 358 to 362.
    QVERIFY(qAbs(f.items.at(2)->height() - 2 * f.items.at(0)->height()) <= 2);

    // click() toggles the checkable header as a user would; the content's visibility and the
    // stretch change within the call, so both are checked without waiting.
    f.items.at(2)->header()->click();
    QVERIFY(!delay->isVisible());
    QCOMPARE(f.stretches(), (QList<int>{1, 0, 0}));
    // The heights follow only when the layout is activated again, hence the retrying check. The
    // second section keeps stretch 0, so the space freed by the third goes to the first.
    QTRY_VERIFY(amplitude->height() > 400);

    f.items.at(0)->header()->click();
    f.items.at(1)->header()->click();
    QCOMPARE(f.stretches(), (QList<int>{0, 0, 0}));
    QVERIFY(!amplitude->isVisible());

    // Opening one again gives it its stored stretch.
    f.items.at(2)->header()->click();
    QVERIFY(delay->isVisible());
    QCOMPARE(f.stretches(), (QList<int>{0, 0, 2}));
    QTRY_VERIFY(delay->height() > 400);
}

void TestAccordeonWidget::collapsedHeadersStackAtTheTop()
{
    Fixture f;
    f.accordion.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.accordion));
    // setChecked() is used here instead of click(), so collapsing has to follow the checked state
    // and not just a mouse click.
    for (AccordeonWidgetItem *item : f.items)
        item->header()->setChecked(false);
    QTRY_COMPARE(f.items.at(0)->height(), f.items.at(0)->header()->height());

    // Starts at the top margin of 7 and adds each section's height plus the spacing of 7. With
    // headers 25 high the sections would sit at 7, 39 and 71, and y would end at 103.
    int y = 7;
    for (AccordeonWidgetItem *item : f.items) {
        QCOMPARE(item->y(), y);
        QCOMPARE(item->height(), item->header()->height());
        y += item->height() + 7;
    }
    // The final stretch takes the rest.
    QVERIFY(y < 200);
    // QRect::bottom() is top plus height minus 1, so a spacer reaching the lower edge of the
    // 600-pixel accordion ends at 599.
    QCOMPARE(layoutOf(f.accordion)->itemAt(3)->geometry().bottom(), 599);
}

void TestAccordeonWidget::setExpandedFindsTheSection()
{
    Fixture f;
    QWidget *phase = f.items.at(1)->content();
    // Sections are looked up by their content widget, not by title or index. The window is never
    // shown here, so the test asks isHidden(); isVisible() would be false in both states.
    f.accordion.setExpanded(phase, false);
    QVERIFY(!f.items.at(1)->header()->isChecked());
    QVERIFY(phase->isHidden());
    f.accordion.setExpanded(phase, true);
    QVERIFY(f.items.at(1)->header()->isChecked());
    QVERIFY(!phase->isHidden());

    QWidget stranger;
    // Must come before the call that warns. QtTest also fails the test if the announced message
    // does not arrive, so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no section of this accordion")));
    f.accordion.setExpanded(&stranger, false);
    // A widget that belongs to no section must leave the sections as they were, with the second
    // one open again at its stretch of 0.
    QCOMPARE(f.stretches(), (QList<int>{1, 0, 2}));
}

void TestAccordeonWidget::headersReadAsHeadersUnderTheSheet()
{
    // The program's dark sheet around it: every title readable, an open
    // header set apart from its content and from a closed one.
    Fixture f;
    f.accordion.setStyleSheet(loadStyleSheet());
    QVERIFY(!f.accordion.styleSheet().isEmpty());
    // Closed before the window is shown, so a single picture holds an open header, item 0, and a
    // closed one, item 1.
    f.items.at(1)->header()->setChecked(false);
    f.accordion.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.accordion));
    const QImage picture = f.accordion.grab().toImage();
    // Maps a header into the accordion's coordinates. lookOf() uses them directly as pixel
    // positions, which fits a picture grabbed at a device pixel ratio of 1.
    const auto headerRect = [&f](int item) {
        QPushButton *header = f.items.at(item)->header();
        return QRect(header->mapTo(&f.accordion, QPoint(0, 0)), header->size());
    };
    const HeaderLook open = lookOf(picture, headerRect(0));
    const HeaderLook closed = lookOf(picture, headerRect(1));
    QWidget *content = f.items.at(0)->content();
    const QColor contentFill = picture.pixelColor(content->mapTo(&f.accordion, content->rect().center()));
    // Built before the checks so that a failure of any of them prints the measured colours and
    // ratios together.
    const QString report = QStringLiteral("open %1 title %2:1, closed %3 title %4:1, content %5")
                               .arg(open.fill.name())
                               .arg(open.titleContrast, 0, 'f', 2)
                               .arg(closed.fill.name())
                               .arg(closed.titleContrast, 0, 'f', 2)
                               .arg(contentFill.name());
    // 4.5:1 is the minimum contrast WCAG asks for normal text at level AA.
    QVERIFY2(open.titleContrast >= 4.5, qPrintable(report));
    QVERIFY2(closed.titleContrast >= 4.5, qPrintable(report));
    QVERIFY2(open.fill != contentFill, qPrintable(report));
    QVERIFY2(open.fill != closed.fill, qPrintable(report));
    // Not a white field in a dark window.
    QVERIFY2(GuiTest::relativeLuminance(open.fill) < 0.2, qPrintable(report));
    // A failed check returns from the test, so this picture is written only once the checks above
    // have passed.
    GuiTest::saveScreenshot(&f.accordion, QStringLiteral("accordeon-styled"));
}

SORVANE_GUITEST_MAIN(TestAccordeonWidget)
#include "tst_accordeonwidget.moc"
