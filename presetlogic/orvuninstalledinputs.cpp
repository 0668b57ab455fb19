/*
 * Checks a list of presets against one device and reports the input types that the device does not
 * have installed. One function collects pairs of preset name and input type, the other turns such
 * pairs into HTML. The pairs hold their own name and number, so the markup can be built without
 * the presets at hand.
 */
#include "orvuninstalledinputs.h"

#include "abstractpresetlist.h"
#include "commonconstants.h"
#include "device.h"
#include "devicepreset.h"
#include "orvderivedvalues.h"
#include "orvdevicehelpers.h"
#include "treeitemaddress.h"

#include <QCoreApplication>

namespace Orv {

UninstalledInputReferences uninstalledInputReferences(const AbstractPresetList &presets,
                                                      const Device &device)
{
    const HardwareInputList installed = installedInputs(device.deviceData());
    const QList<TreeItemAddress> inputTypes{
        TreeItemAddress{deviceAddress(), "input", -1, "inputtype", 0}};

    UninstalledInputReferences references;
    // The count is read again after every row: a database-backed list may
    // fetch further rows while it is read.
    for (int row = 0; row < presets.presetCount(); ++row) {
        const DevicePreset *preset = presets.presetAt(row);
        if (!preset) {
            qWarning() << "Cannot read the preset of row" << row << "to check its inputs";
            continue;
        }
        const QString name = presets.presetName(row);
        // Repeated types are kept here, so two inputs with the same missing type give two
        // references.
        const QVector<int> used = intValues(preset, inputTypes);
        for (int inputType : used) {
            if (!installed.contains(HardwareInput(inputType)))
                references.append({name, inputType});
        }
    }
    return references;
}

QString uninstalledInputReferencesHtml(const UninstalledInputReferences &references)
{
    QString html = QStringLiteral("<ul>");
    for (const UninstalledInputReference &reference : references) {
        const QString inputName = hardwareInputNames.value(HardwareInput(reference.second));
        // The two-argument arg() replaces both markers in one pass, so a preset name that contains
        // %2 stays as it is.
        html += QCoreApplication::translate("Orv",
                                            "<li>In preset \"%1\": Reference to uninstalled input \"%2\"</li>")
                    .arg(reference.first.toHtmlEscaped(), inputName.toHtmlEscaped());
    }
    return html + QStringLiteral("</ul>");
}

} // namespace Orv
