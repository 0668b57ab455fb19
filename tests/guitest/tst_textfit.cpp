// The text-fit check on small windows of the toolkit's own widgets: a text
// that gets no room at all is cut like one that gets too little, whether a
// layout squeezes its widget to nothing or a parent cuts it away wholly;
// a hidden widget shows nothing and is left out.
#include "guitest.h"
#include "textfit.h"

#include <qwt_plot.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <algorithm>

class TestTextFit : public QObject
{
    Q_OBJECT

private slots:
    void textWithoutRoom_data();
    void textWithoutRoom();
};

void TestTextFit::textWithoutRoom_data()
{
    QTest::addColumn<QString>("arrangement");
    QTest::addColumn<QString>("cut"); // the text reported; empty: nothing is
    QTest::addColumn<QSize>("available");

    QTest::newRow("label with room") << "fits" << "" << QSize();
    QTest::newRow("label a layout squeezes to nothing") << "squeezed" << "Output Gain" << QSize(0, 0);
    QTest::newRow("label its parent cuts away wholly") << "outside" << "Output Gain" << QSize(0, 0);
    QTest::newRow("hidden label") << "hidden" << "" << QSize();
    QTest::newRow("axis title its parent cuts away wholly") << "plot outside" << "frequency [Hz]" << QSize(0, 0);
}

void TestTextFit::textWithoutRoom()
{
    QFETCH(QString, arrangement);
    QFETCH(QString, cut);
    QFETCH(QSize, available);

    QWidget window;
    window.resize(300, 200);
    auto *layout = new QHBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("Output Gain"));
    label->setObjectName(QStringLiteral("gainLabel"));
    if (arrangement == QLatin1String("squeezed")) {
        // A neighbour with a fixed width takes the whole row.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *neighbour = new QWidget;
        neighbour->setFixedWidth(300);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(label);
        layout->addWidget(neighbour);
    } else if (arrangement == QLatin1String("plot outside")) {
        label->setText(QString());
        auto *plot = new QwtPlot(&window);
        plot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("frequency [Hz]"));
        plot->enableAxis(QwtPlot::yLeft, false);
        plot->setGeometry(0, 400, 300, 150);
    } else {
        layout->addWidget(label);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (arrangement == QLatin1String("outside")) {
        // Out of the layout, below the window's lower edge.
        layout->removeWidget(label);
        label->setGeometry(10, 250, 150, 30);
    } else if (arrangement == QLatin1String("hidden")) {
        label->hide();
    }
    QCoreApplication::processEvents();
    if (arrangement == QLatin1String("squeezed"))
        QCOMPARE(label->width(), 0);

    const QList<GuiTest::ClippedText> clipped = GuiTest::TextFitCheck().clippedTexts(&window);
    QStringList lines;
    for (const GuiTest::ClippedText &text : clipped)
        lines << text.toString();
    if (cut.isEmpty()) {
        QCOMPARE(lines, QStringList());
        return;
    }
    // (A plot cut away takes its scale's labels with its title.)
    const auto text = std::find_if(clipped.cbegin(), clipped.cend(),
                                   [&cut](const GuiTest::ClippedText &text) { return text.text == cut; });
    QVERIFY2(text != clipped.cend(), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(text->available, available);
    QVERIFY(text->needed.width() > 0 && text->needed.height() > 0);
}

SORVANE_GUITEST_MAIN(TestTextFit)

#include "tst_textfit.moc"
