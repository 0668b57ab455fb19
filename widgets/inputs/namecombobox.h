#pragma once

#include "cautiouscombobox.h"

class QStyleOptionComboBox;

// A combo box of names the user chose (measurements, extra curves) whose
// width does not follow the names: it asks its layout for room for
// `shownCharacters` characters, shows a longer current name elided in the
// middle (beginning and end tell similar names apart), whole in its tool
// tip, and opens its list as wide as the longest name needs, within the
// screen. A plain combo box asks for the width of its longest entry, so that
// one long file name pushes everything beside it away. Takes the wheel as
// its base does.
class NameComboBox : public CautiousComboBox
{
    Q_OBJECT

public:
    // About what the toolkit asks for an empty box: a box of short names
    // keeps the width it had; layouts give it more where they have it.
    static constexpr int shownCharacters = 6;

    explicit NameComboBox(QWidget *parent = nullptr);

    // The text drawn for the current name at the present width.
    QString shownText() const;

    void showPopup() override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int textRoom(const QStyleOptionComboBox &option) const;
};
