#pragma once

#include "fullcurveid.h"
#include "samplingmetadata.h"

#include <QGroupBox>
#include <QPointer>

#include <functional>

class MeasurementListModel;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;

// The box "Extra Curve" of the curve panel: the user imports measurement
// files as extra curves, picks one of them to show in every plot and offsets
// its gain.
class ExtraCurvePicker : public QGroupBox
{
    Q_OBJECT

public:
    // Imports a measurement file chosen by the user into the model and
    // answers the model row of the new curve, or -1 when nothing was
    // imported. The designer passes MeasurementImportUI's file import.
    using ImportFunction =
        std::function<int(const QString &title, MeasurementListModel *model, QWidget *parent)>;

    // `model`: the project's extra-measurement list (id in column 0, name in
    // column 1), not owned; null when the project has none.
    ExtraCurvePicker(MeasurementListModel *model, ImportFunction import, QWidget *parent = nullptr);
    ~ExtraCurvePicker() override;

    // The key of the extra curve in the plots: {ExtraCurve, Input, 0}.
    FullCurveId curveId() const { return m_curveId; }

    bool isCurveShown() const;
    // The chosen curve with its gain offset applied; no samples (on the
    // default sampling of 0 points) while none is shown.
    SampledResult curve() const;

signals:
    // The shown extra curve or its offset changed.
    void curveChanged();

private:
    void importCurve();
    void onCurrentIndexChanged(int index);

    QCheckBox *m_checkBox;
    QComboBox *m_curveSelector;
    QPushButton *m_newButton;
    QDoubleSpinBox *m_offsetGainBox;
    FullCurveId m_curveId{CurveType::ExtraCurve, ChannelKind::Input, 0};
    QPointer<MeasurementListModel> m_model;
    ImportFunction m_import;
};
