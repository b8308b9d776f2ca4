/*
 * Edits a duration as five characters with a colon in the middle and offers presets in a drop-down
 * list. Text arrives from SetData, from typed digits that overwrite in place, or from a preset
 * chosen by mouse or keyboard. The list sits in a separate window that refuses focus, so keys keep
 * arriving at keyPressEvent, which also steers the list. Focus and mouse events open the
 * drop-down; losing focus, picking a row or Escape closes it.
 */
#include "Utils.Edit.Time.h"

#include "Pixaroon.Controls.StyleBook.h"
#include "Utils.Logger.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

TStyledTimeComboEdit::TStyledTimeComboEdit(QWidget* AParent) : QLineEdit(AParent)
{
    setProperty("styleLookup", QStringLiteral("TimeEdit-style"));
    setText(QStringLiteral("00:00"));
    setMaxLength(5);
    setAlignment(Qt::AlignCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragEnabled(false);
    setAcceptDrops(false);

    // A tool window that shows without activation and refuses the focus.
    FPopup = new QFrame(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                  Qt::WindowStaysOnTopHint);
    FPopup->setObjectName(QStringLiteral("FPopup"));
    FPopup->setAttribute(Qt::WA_ShowWithoutActivating, true);
    FPopup->setFocusPolicy(Qt::NoFocus);
    FPopup->setProperty("styleLookup", QStringLiteral("combopopupstyle"));
    auto* lay = new QVBoxLayout(FPopup);
    lay->setContentsMargins(0, 0, 0, 0);
    FListBox = new QListWidget(FPopup);
    FListBox->setObjectName(QStringLiteral("FListBox"));
    FListBox->setProperty("styleLookup", QStringLiteral("combopopupstyle"));
    FListBox->setFocusPolicy(Qt::NoFocus);
    FListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lay->addWidget(FListBox);
    connect(FListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem* AItem) { ItemClick(AItem); });
    // Matches the number of presets below, so all of them show without scrolling.
    FDropDownCount = 6;
    for (const char* preset : {"00:00", "00:05", "00:10", "00:20", "00:30", "01:00"})
        FListBox->addItem(QString::fromLatin1(preset));
    // Gives the arrow keys a row to start from, the one that matches the initial text.
    FListBox->setCurrentRow(0);
    FTimeStr = QStringLiteral("00:00");

    // The caret never rests directly before the colon after an edit.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (cursorPosition() == 2)
            setCursorPosition(3);
    });
}

TStyledTimeComboEdit::~TStyledTimeComboEdit()
{
    // The pop-up and the list are children of the edit and go with it.
    FListBox = nullptr;
    FPopup = nullptr;
}

// Ignores other keys and values not stored as int, such as a number in a string. FTime and
// FTimeStr change only here; typing or choosing a preset changes just the text.
void TStyledTimeComboEdit::SetData(const QString& AKey, const QVariant& AValue)
{
    if (AKey != QLatin1String("Time") || AValue.typeId() != QMetaType::Int)
        return;
    // Five characters show at most 99:59.
    FTime = std::clamp(AValue.toInt(), 0, MaxTime);
    // 125 gives "02:05"; 7000 is first clamped to 5999 and gives "99:59".
    FTimeStr = QString::asprintf("%.2d:%.2d", FTime / 60, FTime % 60);
    setText(FTimeStr);
}

bool TStyledTimeComboEdit::IsPopupOpen() const
{
    return FPopup && FPopup->isVisible();
}

// Takes the first row's height for every row: six rows of 18 with a frame of 1 give 6 * 18 + 2 =
// 110. Entries beyond FDropDownCount are reached by scrolling.
void TStyledTimeComboEdit::SizePopup()
{
    const int rowHeight = FListBox->count() > 0 ? FListBox->sizeHintForRow(0) : 0;
    const int rows = std::min(FDropDownCount, FListBox->count());
    const int border = 2 * FListBox->frameWidth();
    FPopup->resize(width(), rowHeight * rows + border);
}

void TStyledTimeComboEdit::PlacePopup()
{
    // The pop-up is a window of its own, so it is placed in screen coordinates, flush with the
    // edit's bottom left corner.
    if (FPopup)
        FPopup->move(mapToGlobal(QPoint(0, height())));
}

void TStyledTimeComboEdit::OpenPopup()
{
    // Size and position are settled before showing, so the list does not appear at its old place
    // first.
    SizePopup();
    PlacePopup();
    FPopup->show();
}

void TStyledTimeComboEdit::ClosePopup()
{
    FPopup->hide();
}

void TStyledTimeComboEdit::ItemClick(QListWidgetItem* AItem)
{
    if (!AItem)
        return;
    setText(AItem->text());
    ClosePopup();
}

// Puts the row's text into the edit at once, without waiting for Enter, and leaves the pop-up as
// it is.
void TStyledTimeComboEdit::SelectRow(int ARow)
{
    FListBox->setCurrentRow(ARow);
    if (QListWidgetItem* item = FListBox->currentItem())
        setText(item->text());
}

void TStyledTimeComboEdit::resizeEvent(QResizeEvent* AEvent)
{
    QLineEdit::resizeEvent(AEvent);
    // Only the width follows the edit; the height depends on the rows and is set by SizePopup.
    FPopup->resize(width(), FPopup->height());
}

void TStyledTimeComboEdit::moveEvent(QMoveEvent* AEvent)
{
    QLineEdit::moveEvent(AEvent);
    if (IsPopupOpen())
        PlacePopup();
}

void TStyledTimeComboEdit::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QLineEdit::mouseReleaseEvent(AEvent);
    // After a preset is picked the edit still has the focus, so no focus event would reopen the
    // list; a click does.
    if (!IsPopupOpen())
        OpenPopup();
}

void TStyledTimeComboEdit::focusInEvent(QFocusEvent* AEvent)
{
    QLineEdit::focusInEvent(AEvent);
    OpenPopup();
}

void TStyledTimeComboEdit::focusOutEvent(QFocusEvent* AEvent)
{
    QLineEdit::focusOutEvent(AEvent);
    if (FPopup)
        ClosePopup();
}

void TStyledTimeComboEdit::keyPressEvent(QKeyEvent* AEvent)
{
    const QString ch = AEvent->text();
    const int key = AEvent->key();
    // Control characters, such as the text of Backspace or Ctrl+A, are not printable and go on to
    // the switch below.
    const bool isChar = ch.size() == 1 && ch.at(0).isPrint() && key != Qt::Key_Return && key != Qt::Key_Enter;
    if (isChar) {
        // A character: digits overwrite the one after the caret; anything else is dropped.
        const QChar c = ch.at(0);
        if (!c.isDigit() || hasSelectedText())
            return;
        const int pos = cursorPosition();
        // Position 3 is the first digit after the colon. The field before it has no such limit and
        // runs to 99.
        if (pos == 3 && c > u'5')
            return; // the tens of the second field go up to 5
        if (pos <= 4) {
            QString t = text();
            if (pos < t.size())
                t[pos] = c;
            // setText moves the caret to the end, so the position saved above is needed to place
            // it afterwards.
            setText(t);
            // Typing 1, 2, 3, 4 from the start of "00:00" gives "12:34": the caret goes 0, 1, 3,
            // 4, 5, jumping the colon after the second digit. At 5 further digits are dropped.
            setCursorPosition(pos == 1 ? 3 : pos <= 3 ? pos + 1 : 5);
        }
        return;
    }
    const int row = FListBox->currentRow();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QListWidgetItem* item = FListBox->currentItem()) {
            setText(item->text());
            setCursorPosition(text().size());
            ClosePopup();
        }
        // Passed on so that QLineEdit still emits returnPressed.
        QLineEdit::keyPressEvent(AEvent);
        return;
    case Qt::Key_Escape:
        if (IsPopupOpen()) {
            // The key stays accepted, so the first Escape closes only the list and does not reach
            // the window.
            ClosePopup();
            return;
        }
        AEvent->ignore(); // reaches the window (a dialog closes on Escape)
        return;
    case Qt::Key_Left:
        // Stepping to 2 first lets the base class move on to 1, so one key press crosses the
        // colon. Key_Right mirrors this from 1 to 3.
        if (cursorPosition() == 3)
            setCursorPosition(2);
        QLineEdit::keyPressEvent(AEvent);
        return;
    case Qt::Key_Right:
        if (cursorPosition() == 1)
            setCursorPosition(2);
        QLineEdit::keyPressEvent(AEvent);
        return;
    case Qt::Key_Up:
        // Stops at the first row instead of wrapping round. A row of -1 means the list has no
        // current row.
        if (row >= 0)
            SelectRow(std::max(0, row - 1));
        else
            QLineEdit::keyPressEvent(AEvent);
        return;
    case Qt::Key_Down:
        // With the list closed, the first press only opens it; later ones move down and stop at
        // the last row.
        if (!IsPopupOpen())
            OpenPopup();
        else if (row >= 0)
            SelectRow(std::min(FListBox->count() - 1, row + 1));
        return;
    default:
        return; // Backspace, Delete and the other keys change nothing
    }
}
