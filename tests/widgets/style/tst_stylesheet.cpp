/*
 * Checks the application's style sheet together with the colours, icons, pens and brushes that
 * accompany it. The sheet is read raw to see which colour placeholders it uses, then loaded to see
 * that they are all replaced and that its pictures can be read. Further tests compare icons with
 * the image files they come from and constants with literal values. The last group draws real
 * widgets: it measures the text contrast of marked boxes and saves pictures of a sample form and a
 * menu. These need an exposed window before anything is grabbed.
 */
#include "curvepens.h"
#include "fullcurveid.h"
#include "guitest.h"
#include "monochromeicon.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "repolish.h"
#include "textcontrast.h"
#include "widgetresources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>

namespace {

// The order matters: paletteColours_data pairs these 20 names by position with its texts and
// colours, so a name added or moved here has to be added or moved there as well.
const QStringList paletteNames = {
    QStringLiteral("baseColour"),       QStringLiteral("baseBright"),       QStringLiteral("baseWhite"),
    QStringLiteral("baseDark"),         QStringLiteral("baseBlack"),        QStringLiteral("complementColour"),
    QStringLiteral("complementBright"), QStringLiteral("complementWhite"),  QStringLiteral("complementDark"),
    QStringLiteral("complementBlack"),  QStringLiteral("alt1Colour"),       QStringLiteral("alt1Bright"),
    QStringLiteral("alt1White"),        QStringLiteral("alt1Dark"),         QStringLiteral("alt1Black"),
    QStringLiteral("alt2Colour"),       QStringLiteral("alt2Bright"),       QStringLiteral("alt2White"),
    QStringLiteral("alt2Dark"),         QStringLiteral("alt2Black"),
};

// Gives the sheet with its placeholders still in it, unlike loadStyleSheet. The resources are
// initialised before the file is opened from them. A failed open gives an empty string, which the
// caller has to check, since an empty sheet contains no placeholder at all.
QString rawStyleSheet()
{
    initWidgetResources();
    QFile file(QStringLiteral(":/style.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// QImage's equality also compares the pixel format, and a pixmap may hand back another format than
// the PNG loader. Converting both sides gives them one format and the same rounding of
// half-transparent pixels.
QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The glyphs that the windows ask of monochromeIcon.
const QStringList monochromeGlyphs = {
    QStringLiteral("bargraph32"), QStringLiteral("basic-link32"), QStringLiteral("box32"),
    QStringLiteral("boxupload32"), QStringLiteral("check32"),     QStringLiteral("download32"),
    QStringLiteral("exchange32"), QStringLiteral("factory32"),    QStringLiteral("gear32"),
    QStringLiteral("glitter32"),  QStringLiteral("linedpaper32"), QStringLiteral("minus32"),
    QStringLiteral("phaseinvert32"), QStringLiteral("plus32"),    QStringLiteral("recycle32"),
    QStringLiteral("smile32"),    QStringLiteral("spanner32"),    QStringLiteral("upload32"),
    QStringLiteral("wrench32"),
};

// A form with one of each widget kind the style sheet dresses.
QWidget *sampleForm()
{
    // Returned without a parent, so the caller owns it. The widgets below are created without one
    // too and get theirs when their layout is installed or they are added to it.
    auto *form = new QWidget;
    form->setWindowTitle(QStringLiteral("Style sample"));
    auto *grid = new QGridLayout(form);

    auto *box = new QGroupBox(QStringLiteral("Output 1"));
    auto *boxLayout = new QGridLayout(box);
    auto *label = new QLabel(QStringLiteral("Gain"));
    boxLayout->addWidget(label, 0, 0);
    auto *spin = new QDoubleSpinBox;
    spin->setRange(-60, 12);
    spin->setValue(-3.5);
    spin->setSuffix(QStringLiteral(" dB"));
    boxLayout->addWidget(spin, 0, 1);
    auto *violated = new QSpinBox;
    // Stands for the disabled look; 99 is the default maximum of QSpinBox, so the value is
    // accepted without setting a range.
    violated->setValue(99);
    violated->setEnabled(false);
    boxLayout->addWidget(violated, 0, 2);
    auto *chosen = new QLabel(QStringLiteral("AES (user choice)"));
    // Set before the form gets its style sheet, so no repolish is needed for a rule on this
    // property to apply. The same goes for the important and hasHeader properties further down.
    chosen->setProperty("isUserChoice", true);
    boxLayout->addWidget(chosen, 1, 0);
    auto *edit = new QLineEdit(QStringLiteral("Main left"));
    boxLayout->addWidget(edit, 1, 1, 1, 2);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Butterworth"), QStringLiteral("Linkwitz-Riley")});
    boxLayout->addWidget(combo, 2, 0);
    auto *check = new QCheckBox(QStringLiteral("Active"));
    check->setChecked(true);
    boxLayout->addWidget(check, 2, 1);
    auto *unchecked = new QCheckBox(QStringLiteral("Locked"));
    boxLayout->addWidget(unchecked, 2, 2);
    grid->addWidget(box, 0, 0);

    auto *buttons = new QWidget;
    auto *buttonLayout = new QGridLayout(buttons);
    auto *plain = new QPushButton(QStringLiteral("Refresh"));
    auto *checked = new QPushButton(QStringLiteral("Checked"));
    checked->setCheckable(true);
    checked->setChecked(true);
    auto *disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    auto *important = new QPushButton(QStringLiteral("Synchronize"));
    important->setProperty("important", true);
    important->setIcon(monochromeIcon(QStringLiteral("exchange32"), 0));
    auto *withIcon = new QPushButton(monochromeIcon(QStringLiteral("gear32"), 0), QString());
    auto *defaultButton = new QPushButton(QStringLiteral("OK"));
    defaultButton->setDefault(true);
    buttonLayout->addWidget(plain, 0, 0);
    buttonLayout->addWidget(checked, 0, 1);
    buttonLayout->addWidget(disabled, 0, 2);
    buttonLayout->addWidget(important, 1, 0);
    buttonLayout->addWidget(withIcon, 1, 1);
    buttonLayout->addWidget(defaultButton, 1, 2);
    auto *progress = new QProgressBar;
    progress->setValue(62);
    buttonLayout->addWidget(progress, 2, 0, 1, 3);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    buttonLayout->addWidget(slider, 3, 0, 1, 3);
    grid->addWidget(buttons, 0, 1);

    auto *tabs = new QTabWidget;
    // A view does not own its model, so the tab widget is made its parent and deletes it with the
    // form.
    auto *model = new QStandardItemModel(4, 3, tabs);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Connection")});
    for (int row = 0; row < 4; ++row) {
        model->setItem(row, 0, new QStandardItem(QStringLiteral("Device %1").arg(row + 1)));
        model->setItem(row, 1, new QStandardItem(QStringLiteral("R506")));
        model->setItem(row, 2, new QStandardItem(QStringLiteral("ttyUSB%1").arg(row)));
    }
    // Only the first cell of the last row is disabled, so the picture shows enabled and disabled
    // cells side by side, next to the selected row of Device 2.
    model->item(3, 0)->setEnabled(false);
    auto *table = new QTableView;
    table->setModel(model);
    table->setProperty("hasHeader", true);
    table->verticalHeader()->hide();
    table->selectRow(1);
    tabs->addTab(table, QStringLiteral("Devices"));
    auto *browser = new QTextBrowser;
    browser->setHtml(QStringLiteral("<b>Designer Project</b><br>4 presets"));
    tabs->addTab(browser, QStringLiteral("Summary"));
    tabs->addTab(new QWidget, QStringLiteral("Log"));
    grid->addWidget(tabs, 1, 0);

    auto *scrollSide = new QWidget;
    auto *scrollLayout = new QGridLayout(scrollSide);
    auto *scroll = new QScrollBar(Qt::Vertical);
    scroll->setRange(0, 100);
    scroll->setValue(30);
    scrollLayout->addWidget(scroll, 0, 0, 3, 1);
    auto *vertical = new QSlider(Qt::Vertical);
    vertical->setValue(70);
    scrollLayout->addWidget(vertical, 0, 1, 3, 1);
    auto *disabledEdit = new QLineEdit(QStringLiteral("read-only"));
    // Read-only but still enabled, unlike the combo box below it.
    disabledEdit->setReadOnly(true);
    scrollLayout->addWidget(disabledEdit, 0, 2);
    auto *disabledCombo = new QComboBox;
    disabledCombo->addItem(QStringLiteral("Disabled"));
    disabledCombo->setEnabled(false);
    scrollLayout->addWidget(disabledCombo, 1, 2);
    grid->addWidget(scrollSide, 1, 1);

    form->resize(760, 480);
    return form;
}

// How a box's text stands out from its fill as drawn: the fill is sampled
// inside the frame left of the text, the text is its most distinct pixel in
// the left part of the edit field (off the frame and the buttons).
struct BoxLook
{
    QColor fill;
    // 1.0 is the contrast of a colour with itself, the lowest value there can be.
    double textContrast = 1.0;
};

// Works on a grabbed picture instead of the palette, so it sees the colours that the style sheets
// really produce. The box must already be shown and laid out, as its size and the place of its
// edit field are read here.
BoxLook lookOf(QWidget *box)
{
    const QImage picture = box->grab().toImage();
    QRect field = box->rect().adjusted(6, 6, -6, -6);
    // A spin box holds a line edit, whose geometry is already in the box's coordinates. A combo
    // box that is not editable has none and keeps the rectangle inset by 6 pixels.
    if (auto *edit = box->findChild<QLineEdit *>())
        field = edit->geometry().adjusted(2, 2, -2, -2);
    // Drops the right third, where a combo box has its arrow: a field 90 pixels wide is searched
    // over its first 60.
    field.setWidth(field.width() * 2 / 3);
    BoxLook look;
    look.fill = picture.pixelColor(3, field.center().y());
    look.textContrast = GuiTest::strongestContrast(picture, field, look.fill);
    return look;
}

} // namespace

class TestStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void placeholdersOfTheSheet();
    void paletteColours_data();
    void paletteColours();
    void substitutionIsCaseSensitiveAndComplete();
    void everyPictureTheSheetNamesExists();
    void monochromeIconSchemes_data();
    void monochromeIconSchemes();
    void everyGlyphInEveryFolder();
    void unknownIconHasNoImage();
    void sharedConstants();
    void markedBoxesStayReadable_data();
    void markedBoxesStayReadable();
    void signalFlowShades();
    void screenshot();
};

// Ties the sheet to the palette in both directions. A placeholder that drops out of the sheet
// fails the test, and so does baseWhite coming into use, since it is the one name expected to be
// absent.
void TestStyleSheet::placeholdersOfTheSheet()
{
    const QString raw = rawStyleSheet();
    QVERIFY(!raw.isEmpty());
    for (const QString &name : paletteNames) {
        // The word boundary keeps a longer name that merely starts with this one from counting as
        // a use of it.
        const QRegularExpression placeholder(QLatin1Char('@') + name + QStringLiteral("\\b"));
        if (name == QLatin1String("baseWhite"))
            QVERIFY2(!raw.contains(placeholder), qPrintable(name));
        else
            QVERIFY2(raw.contains(placeholder), qPrintable(name));
    }

    const QString loaded = loadStyleSheet();
    QVERIFY(!loaded.isEmpty());
    for (const QString &name : paletteNames)
        QVERIFY2(!loaded.contains(QLatin1Char('@') + name), qPrintable(name));
    // Nothing that looks like a placeholder is left either.
    QVERIFY(!loaded.contains(QRegularExpression(QStringLiteral("@[A-Za-z]"))));
}

void TestStyleSheet::paletteColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    // Expected values in the order of paletteNames, five to a family: base, complement, alt1,
    // alt2. The alt1 family repeats the base colours.
    const QStringList texts = {
        "#ffac3a", "#ffc575", "#fff1dd", "#be740e", "#231503", "#808080", "#bebebe", "#ffffff", "#404040", "#000000",
        "#ffac3a", "#ffc575", "#fff1dd", "#be740e", "#231503", "#3278b3", "#6eabdd", "#dff0fe", "#114b7b", "#030e17",
    };
    // The constants used in C++ code, in the same order again, so that the sheet and the code are
    // held to the same value for each name.
    const QColor colours[] = {baseColour,  baseBright, baseWhite,  baseDark,  baseBlack, complementColour,
                              complementBright, complementWhite, complementDark, complementBlack,
                              alt1Colour,  alt1Bright, alt1White,  alt1Dark,  alt1Black, alt2Colour,
                              alt2Bright,  alt2White,  alt2Dark,   alt2Black};
    for (int i = 0; i < paletteNames.size(); ++i)
        QTest::newRow(qPrintable(paletteNames.at(i))) << paletteNames.at(i) << texts.at(i) << colours[i];
}

void TestStyleSheet::paletteColours()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // For baseColour this makes "a { color: @baseColour; }", which has to become "a { color:
    // #ffac3a; }" with the text around it untouched.
    QString sheet = QStringLiteral("a { color: @%1; }").arg(name);
    substituteStyleColours(sheet);
    QCOMPARE(sheet, QStringLiteral("a { color: %1; }").arg(text));
    QCOMPARE(colour.name(), text);
    // name() gives only #rrggbb and would hide a transparent colour, so the alpha is checked
    // separately.
    QCOMPARE(colour.alpha(), 255);
}

void TestStyleSheet::substitutionIsCaseSensitiveAndComplete()
{
    // Covers a name that occurs twice, one with the wrong case that must survive, and two
    // placeholders with nothing between them.
    QString sheet = QStringLiteral("@alt2Bright @BaseColour @alt2Bright;@baseColour@baseBlack");
    substituteStyleColours(sheet);
    QCOMPARE(sheet, QStringLiteral("#6eabdd @BaseColour #6eabdd;#ffac3a#231503"));
}

void TestStyleSheet::everyPictureTheSheetNamesExists()
{
    const QString sheet = loadStyleSheet();
    // Captures everything up to the next closing bracket. A path in quotes would keep its quote
    // and fail the prefix check below.
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    int pictures = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QString path = it.next().captured(1);
        QVERIFY2(path.startsWith(QLatin1String(":/")), qPrintable(path));
        // The image is null when the path is missing from the resources and also when its data
        // cannot be decoded.
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        ++pictures;
    }
    // Without a lower bound the test would pass if the expression matched nothing. A picture named
    // twice counts twice.
    QVERIFY(pictures >= 20);
}

void TestStyleSheet::monochromeIconSchemes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("disabled");
    // The last two columns are folder names: scheme 1 draws white and, when disabled, grey; scheme
    // 0 draws dark brown and, when disabled, black.
    QTest::newRow("spanner, scheme 1") << "spanner32" << 1 << "ffffff" << "808080";
    QTest::newRow("spanner, scheme 0") << "spanner32" << 0 << "2b1803" << "000000";
    QTest::newRow("gear, scheme 1") << "gear32" << 1 << "ffffff" << "808080";
}

void TestStyleSheet::monochromeIconSchemes()
{
    QFETCH(QString, name);
    QFETCH(int, scheme);
    QFETCH(QString, normal);
    QFETCH(QString, disabled);

    const QIcon icon = monochromeIcon(name, scheme);
    const QImage normalImage(QStringLiteral(":/resources/mono/col-%1/%2.png").arg(normal, name));
    const QImage disabledImage(QStringLiteral(":/resources/mono/col-%1/%2.png").arg(disabled, name));
    // A missing file gives a null image of size 0 by 0, so this also proves that the picture was
    // loaded.
    QCOMPARE(normalImage.size(), QSize(32, 32));
    // If the two files were equal, an icon with its normal and disabled pictures swapped would
    // pass the comparisons below.
    QVERIFY(normalImage != disabledImage);
    QCOMPARE(premultiplied(icon.pixmap(32, QIcon::Normal, QIcon::Off).toImage()), premultiplied(normalImage));
    QCOMPARE(premultiplied(icon.pixmap(32, QIcon::Disabled, QIcon::Off).toImage()), premultiplied(disabledImage));
    // Every drawn pixel has the folder's colour.
    const QColor drawn(QLatin1Char('#') + normal);
    bool anyDrawn = false;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor pixel = normalImage.pixelColor(x, y);
            // A fully transparent pixel shows no colour, so whatever it stores is ignored.
            if (pixel.alpha() == 0)
                continue;
            anyDrawn = true;
            // rgb() leaves out the alpha, so the half-transparent pixels at the edge of a glyph
            // must have the same colour as the solid ones.
            QCOMPARE(pixel.rgb(), drawn.rgb());
        }
    }
    // An entirely transparent picture would skip each pixel above and pass unnoticed.
    QVERIFY(anyDrawn);
}

void TestStyleSheet::everyGlyphInEveryFolder()
{
    // Reads the resource files directly, so it initialises them itself and can run alone.
    initWidgetResources();
    for (const QString &name : monochromeGlyphs) {
        for (const char *folder : {"2b1803", "000000", "ffffff", "808080"}) {
            const QString path = QStringLiteral(":/resources/mono/col-%1/%2.png").arg(QLatin1String(folder), name);
            QCOMPARE(QImage(path).size(), QSize(32, 32));
        }
    }
    // The glyphs differ from each other.
    QSet<QByteArray> distinct;
    for (const QString &name : monochromeGlyphs) {
        QFile file(QStringLiteral(":/resources/mono/col-ffffff/%1.png").arg(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        distinct.insert(file.readAll());
    }
    // The set drops equal contents, so one picture stored under two names makes it smaller than
    // the list. File bytes are compared, not pixels.
    QCOMPARE(distinct.size(), monochromeGlyphs.size());
}

void TestStyleSheet::unknownIconHasNoImage()
{
    const QIcon icon = monochromeIcon(QStringLiteral("no-such-icon32"), 1);
    // The pixmap is checked rather than the icon, since a QIcon can be non-null and still have
    // nothing to draw.
    QVERIFY(icon.pixmap(32).isNull());
}

void TestStyleSheet::sharedConstants()
{
    QCOMPARE(lightRowBackground, QColor::fromHsv(37, 5, 235));
    QCOMPARE(attentionColour, QColor(170, 0, 90));
    QVERIFY(attentionStyleSheet.contains(QLatin1String("rgb(170, 0, 90)")));
    // Compared as a whole, so any edit to this sheet has to be repeated here; the other sheets are
    // only searched for one telling fragment.
    QCOMPARE(overlayStyleSheet, QStringLiteral("QWidget {background: rgba(51,43,31,180);border-radius: 2;}"
                                               "QLabel {color: rgb(242, 240, 237);background: transparent;}"));
    QVERIFY(sectionButtonStyleSheet.startsWith(QLatin1String("QPushButton {\tborder-radius: 2;")));
    QVERIFY(plotControlStyleSheet.contains(QLatin1String("rgb(232, 249, 255)")));
    QVERIFY(developerWindowStyleSheet.contains(QLatin1String("QwtScaleWidget[isEdited=\"true\"]")));
    QCOMPARE(pickerTextColour, complementWhite);
    QCOMPARE(pickerBackgroundColour, QColor(0, 0, 0, 180));

    // Holds the ready-made constant to what curvePen gives for the same curve, so the two cannot
    // drift apart.
    QCOMPARE(totalInputCurvePen, curvePen(FullCurveId(CurveType::Net, ChannelKind::Input, 0)));
    QCOMPARE(totalInputCurvePen.color(), QColor::fromHsv(37, 5, 250));
    // Output 2 has hue 2 * 60 + 37 = 157.
    const QPen output2 = outputCurvePen(2);
    QCOMPARE(output2.color(), QColor::fromHsv(157, 245, 210));
    QCOMPARE(output2.width(), 2);
    QCOMPARE(output2.style(), Qt::SolidLine);
    // Output 6 and beyond come round to the hues of the first outputs.
    QCOMPARE(outputCurvePen(7).color(), outputCurvePen(1).color());
    QCOMPARE(lightOutlinePen.color(), QColor::fromHsv(37, 5, 240));
    QCOMPARE(lightOutlinePen.width(), 1);
    QCOMPARE(alt2Brush.color(), alt2Colour);
    QCOMPARE(styleRedBrush.color(), styleRed);
}

// The marks the designer puts on boxes (a value out of its recommended
// range, an unset vendor or model id) change the box's colours; its text
// must still read as body text (4.5:1) on what it is drawn on.
void TestStyleSheet::markedBoxesStayReadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("spin box out of range") << QStringLiteral("range") << true;
    QTest::newRow("combo box with an unset value") << QStringLiteral("attention combo") << true;
    QTest::newRow("spin box with an unset value") << QStringLiteral("attention spin") << true;
    QTest::newRow("disabled spin box with an unset value") << QStringLiteral("attention spin") << false;
}

void TestStyleSheet::markedBoxesStayReadable()
{
    QFETCH(QString, kind);
    QFETCH(bool, enabled);
    QWidget window;
    // Both sheets sit on the window and reach the box once the layout makes it a child. An
    // attention sheet is set on the box itself, where its rules take precedence over inherited
    // ones.
    window.setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    auto *layout = new QGridLayout(&window);
    QWidget *box = nullptr;
    if (kind == QLatin1String("attention combo")) {
        auto *combo = new QComboBox;
        combo->addItem(QStringLiteral("NOT SET"));
        combo->setStyleSheet(attentionStyleSheet);
        box = combo;
    } else {
        auto *spin = new QDoubleSpinBox;
        spin->setRange(0, 10);
        spin->setSuffix(QStringLiteral(" m"));
        spin->setValue(4);
        // The range mark is a property that the window's sheets react to, so it goes through the
        // repolishing helper. Any other kind that reaches this branch gets the attention sheet.
        if (kind == QLatin1String("range"))
            setBoolPropertyAndRepolish(spin, "isRangeViolated", true);
        else
            spin->setStyleSheet(attentionStyleSheet);
        box = spin;
    }
    box->setEnabled(enabled);
    // A focused spin box would show its text selected, in other colours.
    box->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(box, 0, 0);
    window.show();
    // Until the window is exposed, layout and polishing may be unfinished and the sampled pixels
    // would not be the final ones.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const BoxLook look = lookOf(box);
    // replace() changes kind itself, so nothing after this may compare it with the row's text. The
    // disabled row is saved as marked-box-attention-spin-disabled. Saving comes before the check,
    // so a failing row leaves its picture too.
    GuiTest::saveScreenshot(box, QStringLiteral("marked-box-%1%2").arg(kind.replace(QLatin1Char(' '), QLatin1Char('-')),
                                                                         enabled ? QString() : QStringLiteral("-disabled")));
    QVERIFY2(look.textContrast >= 4.5, qPrintable(QStringLiteral("text contrast %1:1 on %2")
                                                        .arg(look.textContrast, 0, 'f', 2)
                                                        .arg(look.fill.name())));
}

void TestStyleSheet::signalFlowShades()
{
    // The last argument is half the height: 7.5 makes a gradient centred on the origin, running
    // from y = -7.5 to y = 7.5.
    const QBrush brush = verticalGradientBrush(Qt::red, Qt::blue, 7.5);
    QCOMPARE(brush.style(), Qt::LinearGradientPattern);
    // The style check above has to come first: gradient() is null for a brush without a gradient,
    // and the cast is valid only for a linear one.
    const auto *gradient = static_cast<const QLinearGradient *>(brush.gradient());
    QCOMPARE(gradient->start(), QPointF(0, -7.5));
    QCOMPARE(gradient->finalStop(), QPointF(0, 7.5));
    QCOMPARE(gradient->stops(), (QGradientStops{{0, QColor(Qt::red)}, {1, QColor(Qt::blue)}}));

    // Expects a gradient brush, as it dereferences the pointer unchecked; the flat brushes further
    // down are compared by colour instead.
    const auto stopsOf = [](const QBrush &b) { return b.gradient()->stops(); };
    QCOMPARE(stopsOf(elementBrush), (QGradientStops{{0, QColor::fromHsv(37, 5, 230)}, {1, QColor::fromHsv(37, 10, 220)}}));
    QCOMPARE(static_cast<const QLinearGradient *>(elementBrush.gradient())->finalStop(), QPointF(0, 20));
    QCOMPARE(stopsOf(elementActiveBrush), (QGradientStops{{0, QColor(Qt::white)}, {1, QColor::fromHsv(54, 5, 253)}}));
    QCOMPARE(stopsOf(elementHighlightBrush),
             (QGradientStops{{0, QColor::fromHsv(37, 5, 240)}, {1, QColor::fromHsv(37, 10, 230)}}));
    QCOMPARE(elementDisabledBrush.color(), QColor::fromHsv(37, 5, 160));
    QCOMPARE(previewCustomLightBrush.color(), QColor::fromHsv(217, 217, 166, 100));
    QCOMPARE(previewOffBrush.color(), QColor::fromHsv(0, 217, 166, 200));
    QCOMPARE(signalFlowBackgroundBrush.style(), Qt::RadialGradientPattern);
}

void TestStyleSheet::screenshot()
{
    // The form has no parent, so the scoped pointer deletes it, also when a failed check leaves
    // the method early.
    QScopedPointer<QWidget> form(sampleForm());
    form->setStyleSheet(loadStyleSheet());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.data()));
    QVERIFY(!GuiTest::saveScreenshot(form.data(), QStringLiteral("style_sample_form")).isEmpty());

    // A menu of the sheet, with a disabled entry and a separator.
    QMenu menu;
    menu.setStyleSheet(loadStyleSheet());
    menu.addAction(monochromeIcon(QStringLiteral("linedpaper32"), 1), QStringLiteral("Show Device Info..."));
    menu.addSeparator();
    menu.addAction(monochromeIcon(QStringLiteral("upload32"), 1), QStringLiteral("Upload DDD..."))->setEnabled(false);
    menu.addAction(monochromeIcon(QStringLiteral("wrench32"), 1), QStringLiteral("Update Firmware..."));
    // The menu is never popped up, which would normally size it, so it is fitted to its entries
    // before the grab.
    menu.adjustSize();
    QVERIFY(!GuiTest::saveScreenshot(&menu, QStringLiteral("style_sample_menu")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestStyleSheet)
#include "tst_stylesheet.moc"
