#pragma once
// Small pieces the settings pages share: links made of labels, the closed Tab cycle of a page,
// password edits with a reveal toggle, the settings a page shows, and the refused look of a field.

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QString>

#include <QVariant>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
struct IConfig;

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

// The settings a page shows, each with the value its control last showed. A save writes only the
// settings whose control the user changed, so a choice made elsewhere while the window is open
// (the links window, the drop zone, a hot key) is never undone; Follow shows such a choice in a
// control the user left alone.
class TShownSettings {
public:
    struct TItem {
        std::function<QVariant()> Control;              // the control's value now
        std::function<void(const QVariant&)> Show;      // puts a value in the control
        std::function<QVariant(IConfig&)> Read;
        std::function<void(IConfig&, const QVariant&)> Write;
        // Whether the control's value may be stored (a refused value stays on screen only).
        std::function<bool(const QVariant&)> Storable;
    };
    void Add(TItem AItem);
    void AddCheck(QCheckBox* ABox, std::function<bool(IConfig&)> ARead, std::function<void(IConfig&, bool)> AWrite);
    void AddText(QLineEdit* AEdit, std::function<QString(IConfig&)> ARead, std::function<void(IConfig&, const QString&)> AWrite,
                 std::function<bool(const QString&)> AStorable = nullptr);
    // Every control from the settings.
    void Load(IConfig& AConfig);
    // Writes each storable setting whose control differs from what it showed.
    void Save(IConfig& AConfig);
    // Controls the user left alone show the stored values again.
    void Follow(IConfig& AConfig);

private:
    struct TEntry {
        TItem Item;
        QVariant Shown;
    };
    std::vector<TEntry> FItems;
};

// The refused look of an edit (the hot-key edit's red border) with the reason as its tip, shown
// at once while the edit has the focus; AReason empty gives the plain look back.
void ShowRefused(QLineEdit* AEdit, const QString& AReason);
bool IsShownRefused(const QLineEdit* AEdit);
