#pragma once

#include <QWidget>

class QLabel;
class QMovie;

// A semi-transparent busy screen over a main window while a preset is
// downloaded from a device or FIR filters are computed. Hidden at first; the
// owner keeps it over the area it covers (the window's size on every resize).
class GlassOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit GlassOverlay(QWidget *window);

    // Preset names come from devices: they are shown as plain text.
    void showDownloading(const QString &presetName);
    void showComputingFir(const QString &name);
    void hideOverlay();

    QString title() const;
    QString text() const;
    QMovie *movie() const { return m_movie; }

private:
    void showWithText(const QString &text);

    QLabel *m_titleLabel;
    QLabel *m_textLabel;
    QLabel *m_movieLabel;
    QMovie *m_movie;
};
