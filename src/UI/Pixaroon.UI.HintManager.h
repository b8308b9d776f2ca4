#pragma once
// Hint call-outs of the windows: a bold title and up to five lines under a control, shown when
// the pointer has rested on it for 500 ms, hidden after 5000 ms, on leave or on a press.
// Main thread only. The manager holds no lock while it calls other code, so a handler (or an
// OnShowHint callback) may add or change hints freely.

#include "Classes.Base.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QTimer;
class THintManager;

// One control's hint: "Title|line 1|...|line 5".
class THint : public TInterfacedObjectADC {
public:
    THint(QWidget* AControl, const QString& AText);
    QWidget* GetControl() const { return FControl; }
    QString GetText() const { return FText; }
    void SetText(const QString& AValue) { FText = AValue; }
    // Lines 1 to 5.
    QString GetHint(int AIndex) const;
    void SetHint(int AIndex, const QString& AValue);
    // Splits S at "|" into the title and the five lines; further fields are dropped.
    void SetTexts(const QString& S);
private:
    friend class THintManager;
    ~THint() override;
    QPointer<QWidget> FControl;
    QString FText;
    QString FHints[5];
    QPointer<QObject> FFilter; // the manager's watcher on the control, removed with the hint
};

// The call-out panel: a rounded box with an arrow on its top or bottom side.
class TCalloutPanel : public QWidget {
    Q_OBJECT
public:
    enum TArrowSide { asTop, asBottom };
    explicit TCalloutPanel(QWidget* AParent);
    qreal ArrowWidth = 8;
    qreal ArrowLength = 6;
    TArrowSide ArrowSide = asTop;
    qreal ArrowOffset = 0; // 0: centred; else the arrow's left edge from the panel's left
protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

using TOnShowHint = std::function<void(THint* AHint, double& ADX, double& ADY)>;

class THintManager : public QObject {
    Q_OBJECT
public:
    explicit THintManager(QWidget* AParentForm);
    ~THintManager() override;

    // Registers (or re-texts) the hint of AControl.
    THint* Add(QWidget* AControl, const QString& AText);
    // Re-texts a registered hint; nullptr (and no change) for an unregistered control.
    THint* SetHint(QWidget* AControl, const QString& AText);
    // Frees every hint; each control is left as it was before registration.
    void Clear();
    int Count() const { return int(FItems.size()); }
    THint* Find(QWidget* AControl) const;

    TOnShowHint OnShowHint;

    THint* GetActiveHint() const { return FActiveHint; }
    TCalloutPanel* GetHintPanel() const { return FHintPanel; }
    QLabel* GetHintLabel() const { return FHintLabel; }
    QLabel* GetLineLabel(int AIndex) const { return FHintLabels[AIndex - 1]; }
    QTimer* GetTimer() const { return FTimer; }
    int GetPhase() const { return FPhase; }

    // The rest before a call-out shows and how long it stays (500 and 5000 ms).
    void SetDelays(int AShowDelay, int AShowTime) { FShowDelay = AShowDelay; FShowTime = AShowTime; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void MouseEnter(QWidget* AControl);
    void MouseLeave();
    void MouseDown();
    void TimerTick();
    void HideHint();
    void ShowHint();
    void Remove(THint* AHint);

    QPointer<QWidget> FParent;
    QTimer* FTimer;
    int FPhase = 0; // 0 waiting to show, 1 showing
    int FShowDelay = 500;
    int FShowTime = 5000;
    THint* FActiveHint = nullptr;
    TCalloutPanel* FHintPanel;
    QLabel* FHintLabel;
    QLabel* FHintLabels[5];
    std::vector<THint*> FItems;
};
