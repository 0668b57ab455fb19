/*
 * Tests two translucent overlays that cover other widgets: one reports a running download or
 * computation with a title, a text and a movie, the other blocks a page with a message and a
 * button. Each test makes an overlay on a window or page, shows it through one of its show
 * functions and checks text, visibility and stacking. For the first overlay the movie must run
 * exactly while it is shown. The second only signals the button click and stays visible, leaving
 * the decision to hide it to its owner.
 */
#include "configurationglassoverlay.h"
#include "eventcounter.h"
#include "glassoverlay.h"
#include "guitest.h"

#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMovie>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Gives -1 for a widget without an opacity effect, a value no real opacity between 0 and 1 can
// have, so a missing effect fails the comparison.
double opacityOf(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : -1;
}

// Finds a label by its exact style sheet, since the labels are told apart here by font size alone.
// Returns the first match or null; a changed space in the style sheet is enough to miss it.
QLabel *labelWithStyle(QWidget *parent, const QString &styleSheet)
{
    for (QLabel *label : parent->findChildren<QLabel *>()) {
        if (label->styleSheet() == styleSheet)
            return label;
    }
    return nullptr;
}

// Something for the overlays to cover: a form of a configuration page.
QWidget *formPage()
{
    // Has no parent, so the caller has to hand it on or delete it: screenshots() gives one page to
    // a main window and deletes the other.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("Crossover"), page);
    auto *form = new QFormLayout(box);
    for (const QString &name : {QStringLiteral("Frequency"), QStringLiteral("Order"), QStringLiteral("Delay")}) {
        auto *spin = new QSpinBox(box);
        spin->setRange(0, 20000);
        spin->setValue(1200);
        form->addRow(name, spin);
    }
    form->addRow(QStringLiteral("Name"), new QLineEdit(QStringLiteral("Mid/High"), box));
    layout->addWidget(box);
    // Takes the height left over, so the form stays together at the top of the page.
    layout->addStretch();
    return page;
}

} // namespace

class TestGlassOverlay : public QObject
{
    Q_OBJECT

private slots:
    void glassConstruction();
    void glassShows_data();
    void glassShows();
    void presetNamesArePlainText();
    void showingAgainOnlyChangesTheText();
    void hideOverlayStopsTheMovie();
    void configurationConstruction();
    void versionMismatchMessage_data();
    void versionMismatchMessage();
    void recomputeButtonUnblocks();
    void screenshots();
};

void TestGlassOverlay::glassConstruction()
{
    QMainWindow window;
    auto *overlay = new GlassOverlay(&window);
    QCOMPARE(overlay->parentWidget(), &window);
    QVERIFY(overlay->isHidden());
    QVERIFY(overlay->autoFillBackground());
    // QCOMPARE compares doubles with a small relative tolerance, so 0.7 need not match bit for
    // bit.
    QCOMPARE(opacityOf(overlay), 0.7);
    QVERIFY(overlay->movie()->isValid());
    QCOMPARE(overlay->movie()->format(), QByteArray("gif"));
    QCOMPARE(overlay->movie()->fileName(), QStringLiteral("://resources/busy.gif"));

    // Stretch, title, text, movie, stretch; all centred.
    QLayout *layout = overlay->layout();
    QCOMPARE(layout->count(), 5);
    QVERIFY(layout->itemAt(0)->spacerItem());
    QVERIFY(layout->itemAt(4)->spacerItem());
    QLabel *title = labelWithStyle(overlay, QStringLiteral("QLabel { font-size: 30px; }"));
    QLabel *text = labelWithStyle(overlay, QStringLiteral("QLabel { font-size: 19px; }"));
    // Checked before use, because labelWithStyle() returns null when a style sheet differs and the
    // loop below dereferences both.
    QVERIFY(title && text);
    QCOMPARE(layout->itemAt(1)->widget(), title);
    QCOMPARE(layout->itemAt(2)->widget(), text);
    auto *movieLabel = qobject_cast<QLabel *>(layout->itemAt(3)->widget());
    QVERIFY(movieLabel);
    QCOMPARE(movieLabel->movie(), overlay->movie());
    for (QLabel *label : {title, text, movieLabel})
        QCOMPARE(label->alignment(), Qt::AlignCenter);
}

void TestGlassOverlay::glassShows_data()
{
    // Each row runs glassShows() once: the flag picks the show function, the name goes in and the
    // text is what must come out.
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("downloading") << true << "Club Mains" << "downloading \"Club Mains\" from device";
    QTest::newRow("computing FIR") << false << "Output 3" << "computing FIR for \"Output 3\"";
    // A name holding a place marker must come through unchanged. If the text were filled in by a
    // further arg() after the name, the %1 inside the name would be replaced as well.
    QTest::newRow("percent sign in the name") << true << "100% %1" << "downloading \"100% %1\" from device";
}

void TestGlassOverlay::glassShows()
{
    QFETCH(bool, downloading);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QMainWindow window;
    auto *overlay = new GlassOverlay(&window);
    // Made after the overlay and so stacked above it; without it the overlay would be the last
    // child even if it never raised itself.
    auto *sibling = new QWidget(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    if (downloading)
        overlay->showDownloading(name);
    else
        overlay->showComputingFir(name);
    QCOMPARE(overlay->text(), text);
    QCOMPARE(overlay->title(), QStringLiteral("Please Wait..."));
    QVERIFY(overlay->isVisible());
    // The show functions must start the movie themselves, as nothing else in this test does.
    QCOMPARE(overlay->movie()->state(), QMovie::Running);
    QCOMPARE(window.children().last(), overlay);
    Q_UNUSED(sibling)
}

void TestGlassOverlay::presetNamesArePlainText()
{
    QMainWindow window;
    auto *overlay = new GlassOverlay(&window);
    // QLabel guesses the text format by default and would render this name as rich text, loading
    // the image and printing in bold. The name must appear as typed, tags included.
    const QString name = QStringLiteral("<img src=\"/etc/passwd\"><b>Loud</b>");
    overlay->showDownloading(name);
    QLabel *text = labelWithStyle(overlay, QStringLiteral("QLabel { font-size: 19px; }"));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // The expected text is compared with its tags in place, so removing or escaping the markup
    // would fail too.
    QCOMPARE(text->text(), QStringLiteral("downloading \"%1\" from device").arg(name));
    QCOMPARE(labelWithStyle(overlay, QStringLiteral("QLabel { font-size: 30px; }"))->textFormat(), Qt::PlainText);
}

void TestGlassOverlay::showingAgainOnlyChangesTheText()
{
    QMainWindow window;
    auto *overlay = new GlassOverlay(&window);
    // Counts the overlay's own show events. Showing the window does not add one, because the
    // overlay is still explicitly hidden then.
    EventCounter counter(QEvent::Show);
    overlay->installEventFilter(&counter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    overlay->showDownloading(QStringLiteral("A"));
    QCOMPARE(counter.count, 1);
    // Created after the first start, so it would record only a restart. A restart would throw the
    // animation back to its first frame at each change of text.
    QSignalSpy started(overlay->movie(), &QMovie::started);
    overlay->showDownloading(QStringLiteral("B"));
    // Changes from one kind of message to the other while visible, which must not hide and show
    // the overlay in between.
    overlay->showComputingFir(QStringLiteral("C"));
    QCOMPARE(overlay->text(), QStringLiteral("computing FIR for \"C\""));
    QCOMPARE(counter.count, 1);
    QCOMPARE(started.count(), 0);
    QCOMPARE(overlay->movie()->state(), QMovie::Running);
}

void TestGlassOverlay::hideOverlayStopsTheMovie()
{
    QMainWindow window;
    auto *overlay = new GlassOverlay(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    overlay->showComputingFir(QStringLiteral("Output 1"));
    overlay->hideOverlay();
    QVERIFY(!overlay->isVisible());
    // Hiding has to stop the movie; the second half then checks that a stopped movie is started
    // again by the next show.
    QCOMPARE(overlay->movie()->state(), QMovie::NotRunning);
    // And it comes back.
    overlay->showDownloading(QStringLiteral("Club Mains"));
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->movie()->state(), QMovie::Running);
}

void TestGlassOverlay::configurationConstruction()
{
    QWidget page;
    auto *overlay = new ConfigurationGlassOverlay(&page);
    QCOMPARE(overlay->parentWidget(), &page);
    QVERIFY(overlay->isHidden());
    QVERIFY(overlay->autoFillBackground());
    // Denser than the 0.7 of the other overlay, so less of the covered page shows through.
    QCOMPARE(opacityOf(overlay), 0.9);
    QCOMPARE(overlay->recomputeButton()->text(), QStringLiteral("Recompute FIR"));

    // Stretch, message, 10 pixels, button, stretch.
    auto *layout = qobject_cast<QVBoxLayout *>(overlay->layout());
    // The cast doubles as a check that the layout is vertical, on which the order of the items
    // below depends.
    QVERIFY(layout);
    QCOMPARE(layout->count(), 5);
    QVERIFY(layout->itemAt(0)->spacerItem());
    auto *message = qobject_cast<QLabel *>(layout->itemAt(1)->widget());
    QVERIFY(message);
    QVERIFY(message->wordWrap());
    QCOMPARE(message->alignment(), Qt::AlignCenter);
    QCOMPARE(message->styleSheet(), QStringLiteral("QLabel { font-size: 19px; }"));
    // A fixed gap is a spacer item too, so its height is what tells it from the two stretches.
    QCOMPARE(layout->itemAt(2)->spacerItem()->sizeHint().height(), 10);
    QCOMPARE(layout->itemAt(3)->widget(), overlay->recomputeButton());
    QVERIFY(layout->itemAt(4)->spacerItem());
}

// Covers the three known kinds and values on either side of them: 1, 2 and 3 choose a wording,
// while 0, 4 and -1 must give an empty one and still show the overlay.
void TestGlassOverlay::versionMismatchMessage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("version");
    QTest::newRow("0: nothing in the gap") << 0 << "";
    QTest::newRow("1: older") << 1 << "an older version";
    QTest::newRow("2: newer") << 2 << "a newer version";
    QTest::newRow("3: different") << 3 << "a different version";
    QTest::newRow("4: nothing in the gap") << 4 << "";
    QTest::newRow("-1: nothing in the gap") << -1 << "";
}

void TestGlassOverlay::versionMismatchMessage()
{
    QFETCH(int, kind);
    QFETCH(QString, version);
    QWidget page;
    auto *overlay = new ConfigurationGlassOverlay(&page);
    auto *sibling = new QWidget(&page);
    Q_UNUSED(sibling)
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    overlay->showVersionMismatch(kind);
    // With an empty version the two spaces around the gap end up side by side, and the comparison
    // expects exactly that.
    QCOMPARE(overlay->message(), QStringLiteral("The FIR filters for this Preset were computed with %1 of the "
                                                "algorithm and may change if recomputed by this version.")
                                     .arg(version));
    QVERIFY(overlay->isVisible());
    QCOMPARE(page.children().last(), overlay);
}

void TestGlassOverlay::recomputeButtonUnblocks()
{
    QWidget page;
    auto *overlay = new ConfigurationGlassOverlay(&page);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    overlay->showVersionMismatch(1);
    // Watches from after the overlay is shown, so the one signal counted below can come only from
    // the click.
    QSignalSpy unblocked(overlay, &ConfigurationGlassOverlay::unblockedByUser);
    // QTest delivers the click before returning, so the signal can be counted without waiting.
    QTest::mouseClick(overlay->recomputeButton(), Qt::LeftButton);
    QCOMPARE(unblocked.count(), 1);
    // The page decides when to hide it.
    QVERIFY(overlay->isVisible());
}

void TestGlassOverlay::screenshots()
{
    QMainWindow window;
    window.setCentralWidget(formPage());
    window.resize(520, 340);
    auto *glass = new GlassOverlay(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The overlay is not part of the window's own layout here, so it is given the whole window
    // rectangle once the window has its size.
    glass->setGeometry(window.rect());
    // The angle brackets make the picture show that the name is drawn as plain text.
    glass->showDownloading(QStringLiteral("Club Mains <v2>"));
    QVERIFY(!GuiTest::saveScreenshot(&window, QStringLiteral("glassoverlay-downloading")).isEmpty());

    QWidget *page = formPage();
    page->resize(520, 340);
    auto *blocker = new ConfigurationGlassOverlay(page);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    blocker->setGeometry(page->rect());
    blocker->showVersionMismatch(2);
    QVERIFY(!GuiTest::saveScreenshot(page, QStringLiteral("configurationglassoverlay-version-mismatch")).isEmpty());
    // The page has no parent and is deleted here, which also deletes the blocker as its child.
    delete page;
}

SORVANE_GUITEST_MAIN(TestGlassOverlay)
#include "tst_glassoverlay.moc"
