#pragma once
// A combo-like edit for a duration "mm:ss"-style: two two-digit fields around a colon (the
// first counts whole sixties, the second the rest below 60) with a drop-down of presets.
// The drop-down never takes the keyboard focus: typing always goes to the edit.

#include <QFrame>
#include <QLineEdit>
#include <QVariant>

class QListWidget;
class QListWidgetItem;

class TStyledTimeComboEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TStyledTimeComboEdit(QWidget* AParent = nullptr);
    ~TStyledTimeComboEdit() override;

    // The model's named data; "Time" with an integer sets the duration and the text.
    void SetData(const QString& AKey, const QVariant& AValue);
    int GetTime() const { return FTime; }
    QString GetTimeStr() const { return FTimeStr; }

    QFrame* GetPopup() const { return FPopup; }
    QListWidget* GetListBox() const { return FListBox; }
    int GetDropDownCount() const { return FDropDownCount; }
    bool IsPopupOpen() const;
    void OpenPopup();
    void ClosePopup();

    // The largest duration the five characters can show (99:59).
    static constexpr int MaxTime = 99 * 60 + 59;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;

private:
    void SizePopup();
    void PlacePopup();
    void ItemClick(QListWidgetItem* AItem);
    void SelectRow(int ARow);

    int FTime = 0;
    QFrame* FPopup = nullptr;
    QListWidget* FListBox = nullptr;
    int FDropDownCount = 6;
    QString FTimeStr;
};
