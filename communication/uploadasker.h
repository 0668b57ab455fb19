#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// One modal message of the project upload: a question with a button that says
// yes beside Cancel, or a box with OK alone.
struct UploadMessage
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    // Rich texts hold escaped names only; plain texts show names as they are.
    Qt::TextFormat format = Qt::PlainText;
    // The yes button (accept role) of a question; empty for a box with OK
    // alone.
    QString acceptButton;
};

// How the project upload puts its questions and errors to the user. The
// upload lies below the prompt layer of the windows, so it owns this seam; the
// default shows message boxes, tests answer through a recording double.
class AbstractUploadAsker
{
public:
    virtual ~AbstractUploadAsker();

    // Shows the message modally over the parent and returns once it is
    // closed: true when the accept button was clicked. A box with OK alone
    // answers true when OK was clicked.
    virtual bool ask(QWidget *parent, const UploadMessage &message) = 0;
};

// Asks with a QMessageBox. GUI thread only.
class MessageBoxUploadAsker : public AbstractUploadAsker
{
public:
    bool ask(QWidget *parent, const UploadMessage &message) override;
};
