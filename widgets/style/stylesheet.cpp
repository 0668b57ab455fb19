/*
 * Reads the style sheet from the resources and puts the palette's colours in place of its
 * placeholders, in one pass over the whole text for each table entry. An "@" word that matches no
 * entry stays in the text as it is.
 */
#include "stylesheet.h"

#include "stylecolours.h"
#include "widgetresources.h"

#include <QFile>
#include <QLoggingCategory>

#include <array>
#include <utility>

namespace {

// In the palette's order. No placeholder is a prefix of another, so the order
// does not change the result.
const std::array<std::pair<const char *, QColor>, 20> placeholders{{
    {"@baseColour", baseColour},
    {"@baseBright", baseBright},
    {"@baseWhite", baseWhite},
    {"@baseDark", baseDark},
    {"@baseBlack", baseBlack},
    {"@complementColour", complementColour},
    {"@complementBright", complementBright},
    {"@complementWhite", complementWhite},
    {"@complementDark", complementDark},
    {"@complementBlack", complementBlack},
    {"@alt1Colour", alt1Colour},
    {"@alt1Bright", alt1Bright},
    {"@alt1White", alt1White},
    {"@alt1Dark", alt1Dark},
    {"@alt1Black", alt1Black},
    {"@alt2Colour", alt2Colour},
    {"@alt2Bright", alt2Bright},
    {"@alt2White", alt2White},
    {"@alt2Dark", alt2Dark},
    {"@alt2Black", alt2Black},
}};

} // namespace

void substituteStyleColours(QString &styleSheet)
{
    // "@baseColour", for example, becomes "#ffac3a". The inserted text holds no "@", so a later
    // pass cannot match inside it.
    for (const auto &[placeholder, colour] : placeholders)
        styleSheet.replace(QLatin1String(placeholder), colour.name(), Qt::CaseSensitive);
}

QString loadStyleSheet()
{
    // Has to come before the file is opened, or the resource path may not exist yet.
    initWidgetResources();
    QFile file(QStringLiteral(":/style.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read the style sheet" << file.fileName() << file.errorString();
        return QString();
    }
    QString text = QString::fromUtf8(file.readAll());
    substituteStyleColours(text);
    return text;
}
