#pragma once
// Small pieces the settings pages share: links made of labels, the closed Tab cycle of a page,
// and password edits with a reveal toggle.

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QLineEdit;

// A label that acts as a link: hand cursor, AOnClick on a left-button release over it.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* AParent = nullptr);
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
};

// A check box whose text wraps onto further lines where its width does not hold it in one.
class TWrapCheckBox : public QCheckBox {
public:
    explicit TWrapCheckBox(QWidget* AParent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int AWidth) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool hitButton(const QPoint& APos) const override { return rect().contains(APos); }
private:
    int TextLeft() const;
};

// Moves the focus to the next (or previous) control of AOrder after the focused one, wrapping
// round and skipping hidden and disabled controls. False when the focus is on none of them.
bool CycleFocus(const QList<QWidget*>& AOrder, bool ANext);

// Text of the localizer in the form widgets take (line breaks as "\n").
QString PageText(int AId);
// The service's page about the settings, in Russian for a Russian interface, else in English.
QString InfoPageLink();

// Masks AEdit and adds an eye at its right end that shows and masks the text again. Answers the
// checkable action (named AEdit's name + "Reveal").
QAction* AddRevealAction(QLineEdit* AEdit);
