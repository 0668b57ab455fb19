#pragma once

#include <QHash>
#include <QWidget>

class AccordeonWidget;
class QPushButton;
class QVBoxLayout;

// One section of an AccordeonWidget: a checkable header button over the
// content widget, which the section's layout parents. The header carries its
// own style sheet in the program's dark colours: an open section's header is
// a lighter bar with a bright title, a closed one a dim outline.
class AccordeonWidgetItem : public QWidget
{
    Q_OBJECT

public:
    AccordeonWidgetItem(QWidget *content, const QString &title, AccordeonWidget *accordion);

    QPushButton *header() const { return m_header; }
    QWidget *content() const { return m_content; }

private:
    QPushButton *m_header;
    QWidget *m_content;
    AccordeonWidget *m_accordion;
};

// A vertical stack of collapsible sections. Unchecking a section's header
// hides its content and sets its stretch to 0, so the open sections share the
// space by their stretch factors; a final stretch takes what is left.
class AccordeonWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AccordeonWidget(QWidget *parent = nullptr);

    // Appends a section, open, holding `content` under a header with `title`;
    // `stretch` is the section's stretch factor while it is open.
    AccordeonWidgetItem *addItem(QWidget *content, const QString &title, int stretch);
    // Opens or closes the section that holds `content`.
    void setExpanded(QWidget *content, bool expanded);

private:
    friend class AccordeonWidgetItem;
    void onItemToggled(AccordeonWidgetItem *item, bool expanded);

    QVBoxLayout *m_layout;
    QHash<AccordeonWidgetItem *, int> m_stretch;
};
